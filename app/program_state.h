// Program-wide state of the application frame: settings, language, program folder,
// plug-in flags and version texts. Every window reads and writes these directly.
#pragma once

#include <QString>

// 0 English texts, otherwise German.
extern int LanguageGerman;

// Version and build-date texts, set by SetVersionTexts().
extern QString VersionText;
extern QString VersionDateText;
extern int ReleaseMonth;
extern int ReleaseYear;
