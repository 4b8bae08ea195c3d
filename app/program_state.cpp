// Definitions of the program-wide state of the application frame, with initial values.
#include "app/program_state.h"

int LanguageGerman = 0;

QString VersionText;
QString VersionDateText;
int ReleaseMonth = 0;
int ReleaseYear = 0;
