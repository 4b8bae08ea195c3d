// Definitions of the program-wide state of the application frame, with initial values.
#include "app/program_state.h"

// Gives the program-wide variables their single definition and starting value; they are plain
// globals without locking or change signal, so code that writes one must itself refresh what
// depends on it.
int LanguageGerman = 0;
QString ProgramDir;
int MethodEpma = 1;
int ActiveFormCode = 0;
float ScreenScale = 1.0f;

int SmallBarHeight = 0;
int FullWindowHeight = 424;
int CompactWidth = 596;
int SavedTop = 0;
byte_flag LastWindowState = 1;
int IconBarAdjust = 0;
int TableFontsSmaller = 0;
int DockingShift = 0;
byte_flag MultiMonitor = 0;
byte_flag Adjustments = 0;
byte_flag FullSizeLogic = 1;

float CountRateCps = 2000.0f;
// Holds the same rate as CountRateCps times 0.001 (2000 gives 2.0); nothing links the two, so
// write both together.
float CountRateKcps = 2.0f;
// Starts as zeros, not as kDetectorDefaults, which have to be copied in at start.
std::array<float, 8> DetectorParams = {};
float PulsePairTimeUs = 0.5f;
float CarbonCoatThickness = 0.0f;
byte_flag ThinWindow = 1;
float TakeOffAngle = 35.0f;
float SpecimenTilt = 0.0f;

byte_flag PluginStart = 0;
byte_flag PluginMode = 0;
byte_flag ExternalControlMode = 0;
byte_flag ControlRequestPending = 0;

byte_flag Activating = 0;
byte_flag FirstActivation = 1;
byte_flag LayoutChanging = 0;
int TableViewState = 0;
byte_flag FirstSelection = 1;
int StartStep = 0;
byte_flag BannerShown = 0;
byte_flag UpdateReminderDue = 0;
byte_flag UpdateLabelDue = 0;
int UpdateYears = 0;
int UpdateYearStored = 0;
int DataErrorStep = 0;

QString VersionText;
QString VersionDateText;
int ReleaseMonth = 0;
int ReleaseYear = 0;
QString CreditLineText;
QString StoredE0Text;
QString StoredTiltText;

// The arrays from here on share one row index, 0 to 29.
std::array<QString, 30> MdlResultTextsA;
std::array<QString, 30> MdlResultTextsB;
std::array<int, 30> MdlColumnShift = {};
std::array<std::array<QString, 3>, 30> MdlRowTexts;
