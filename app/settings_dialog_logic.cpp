// Decisions and texts of the settings dialog.
#include "app/settings_dialog_logic.h"

#include "app/web_links.h"
#include "platform/registry.h"

#include <cmath>

namespace orvane::settings {

namespace {

// The maker's service host and mailbox (its web sites: web_links).
const QString kServiceHost = QStringLiteral("https://service.kestrun.de/");
const QString kServiceMail = QStringLiteral("service@kestrun.de");

}  // namespace

// Both branches have to fill the same members: one set in a single language only would keep its
// default value in the other.
DialogTexts BuildDialogTexts(bool german)
{
    DialogTexts t;
    if (german) {
        t.groupBoxLang = QStringLiteral("Sprache");
        t.groupBoxMeth = QStringLiteral("Methode");
        t.groupBoxDetector = QStringLiteral("Detektor");
        t.label1 = QStringLiteral("Fenster");
        t.label2 = QStringLiteral("Impulsrate");
        t.label3 = QStringLiteral("Auflösung");
        t.labelTakeOff = QStringLiteral("Abnahmewinkel");
        t.checkBoxEsma = QStringLiteral("ESMA");
        t.checkBoxRfa = QStringLiteral("RFA");
        t.labelPopUpHint = QStringLiteral("Popup-Menü mit Basiseinstellungen und nützlichen Extras...");
        t.checkBoxAutostartHint = QStringLiteral("Start von Orvane mit jedem Hochfahren von Windows...");
        t.checkBoxMultiMonitorHint =
            QStringLiteral("Orvane in Multi-Monitor Umgebung nutzen (kein Windows-Docking)...");
        t.labelXrfCaption = QStringLiteral("Grober Untegrund, nicht quantitativ!");
        t.labelXrfHint = QStringLiteral("Die RFA ist nicht quantitativ! Auch der Composer berechnet "
                                        "keine realen Linienserienverhältnisse.");
    } else {
        t.groupBoxLang = QStringLiteral("Language");
        t.groupBoxMeth = QStringLiteral("Method");
        t.groupBoxDetector = QStringLiteral("Detector");
        t.label1 = QStringLiteral("Window");
        t.label2 = QStringLiteral("Count rate");
        t.label3 = QStringLiteral("Resolution");
        t.labelTakeOff = QStringLiteral("Elevation angle");
        t.checkBoxEsma = QStringLiteral("EPMA");
        t.checkBoxRfa = QStringLiteral("XRF");
        t.labelPopUpHint = QStringLiteral("Popup-menu with basic settings and utilities...");
        t.checkBoxAutostartHint = QStringLiteral("Launch Orvane with each Windows start...");
        t.checkBoxMultiMonitorHint =
            QStringLiteral("Use Orvane with multi monitor setup (no windows docking)...");
        t.labelXrfCaption = QStringLiteral("Rough background, not quantitative!");
        t.labelXrfHint = QStringLiteral("The XRF is not quantitative! Also the composer is not "
                                        "calculating real line series ratios.");
    }
    return t;
}

QString XrfMessage(bool german)
{
    return german ? QStringLiteral("RFA Berechnungen erfolgen nur mit einem groben Untergrund und "
                                   "sind nicht voll quantitativ! Die spezifische Anregung ist nicht "
                                   "einstellbar und wird nicht berücksichtigt.")
                  : QStringLiteral("XRF calcualtions are only with rough background estimations and "
                                   "not full quantitative. There is no possibility to setup and "
                                   "therefore not to consider specific excitation.");
}

QString DetectorOverrideQuestion(bool german)
{
    return german ? QStringLiteral("Im nächsten Schritt werden vielleicht Werte überschrieben. "
                                   "Wollen sie fortfahren?")
                  : QStringLiteral("Next step overrides likely some detector values. "
                                   "Do you like to go forward?");
}

QString ContactMaterialQuestion(bool german)
{
    // The answer carries the material, so the caller has to treat yes as gold and no as nickel,
    // matching DetectorKind::SiLiGold and SiLiNickel.
    return german ? QStringLiteral("Welches Frontkontaktmaterial?  Au -> Ja / Ni -> Nein")
                  : QStringLiteral("Which front contact material?  Au -> YES / Ni -> NO");
}

QString RestartMessage(bool german)
{
    return german ? QStringLiteral("Orvane startet automatisch neu...")
                  : QStringLiteral("Orvane is going to restart...");
}

QString DemoNeedsDatabaseMessage(bool german)
{
    return german ? QStringLiteral("Ein Datenbasis Update wird für die DEMO bemötigt.")
                  : QStringLiteral("The database update is required for DEMO.");
}

QString MailClientFailedMessage() { return QStringLiteral("Unable to start mail client!"); }

QString AutostartFailedMessage(bool german)
{
    return german ? QStringLiteral("Der Autostart-Eintrag konnte nicht geändert werden.")
                  : QStringLiteral("The autostart entry could not be changed.");
}

QString PositionResetFailedMessage(bool german)
{
    return german ? QStringLiteral("Die Fensterpositionen konnten nicht gespeichert werden.")
                  : QStringLiteral("The window positions could not be stored.");
}

// Expects a value that has already moved by the old step and returns the corrected pair. The
// limits are 6000, 20000, 50000 and 200000: from a limit upwards the larger step applies, below it
// the smaller one. The first four blocks handle moving down, the last four tests moving up.
SpinState CountRateSpinStep(SpinState c)
{
    int& v = c.value;
    int& s = c.step;
    // Order matters: a block may change the step that the next one tests.
    if (v <= 200000 && s == 50000) {
        s = 10000;
        // Going down from 200000 by 50000 arrives here as 150000 and becomes 190000, one new step
        // below the limit. Exactly 200000 keeps its value, and the last upward test gives it back
        // the step of 50000. The following blocks work the same way at their limits.
        if (v < 200000) v = 190000;
    }
    if (v <= 50000 && s == 10000) {
        s = 5000;
        if (v < 50000) v = 45000;
    }
    if (v <= 20000 && s == 5000) {
        s = 2000;
        if (v < 20000) v = 18000;
    }
    if (v <= 6000 && s == 2000) {
        s = 1000;
        if (v < 6000) v = 5000;
    }
    // The ascending order lets a value climb several stages in one call: 250000 with step 1000
    // passes through 2000, 5000 and 10000 and leaves with 50000. In reverse order it would gain
    // only one stage for each call.
    if (v >= 6000 && s == 1000) s = 2000;
    if (v >= 20000 && s == 2000) s = 5000;
    if (v >= 50000 && s == 5000) s = 10000;
    if (v >= 200000 && s == 10000) s = 50000;
    return c;
}

double CountRateAxisMaximum(int value, double countRateCps, bool pileUp)
{
    double factor = 8.0;
    // The factor falls as the rate rises and equals the plain 8 at 2000 counts per second; at 4000
    // it is 4, so a value of 100 gives 400 instead of 800. A rate of 0 or less keeps 8, which
    // avoids dividing by zero.
    if (pileUp && countRateCps > 0)
        factor = 8.0 * 2000.0 / countRateCps;
    return value * factor;
}

int ClampResolution(int valueEv)
{
    // Only the lower limit is enforced; large values pass unchanged.
    return valueEv < kMinimumResolutionEv ? kMinimumResolutionEv : valueEv;
}

WindowChoice ChooseDetectorWindow(const QString& comboText)
{
    WindowChoice w;  // beryllium, 10 µm
    // Only the first character decides, and case matters: 's' and 'S' are different windows.
    // Changing the wording of the combo box entries can therefore change the result. Empty text
    // yields a null character, which matches none of the tests and leaves the beryllium default.
    const QChar first = comboText.isEmpty() ? QChar() : comboText.at(0);
    float code = -1.0f;
    if (first == u's')
        code = 2.0f;
    else if (first == u'l')
        code = 6.0f;
    else if (first == u'S')
        code = 7.0f;
    // The initial -1 means no match. The codes are those of DetectorParams[5], and a thin window
    // also clears the beryllium thickness, so the two descriptions never apply together.
    if (code >= 0) {
        w.thinWindow = true;
        w.windowCode = code;
        w.berylliumUm = 0.0f;
        w.setsFactor = true;
        w.thicknessFactor = 1.0f;
    }
    return w;
}

DetectorPreset PresetFor(DetectorKind kind)
{
    // The values are given by position, so reordering the members of DetectorPreset would assign
    // them wrongly, possibly without a compiler error. The first is the atomic number of the
    // contact layer: 13, 79 or 28.
    switch (kind) {
    case DetectorKind::Sdd:
        return {13.0f, 2, 0.45f, 30.0f, -0.03f, true, 0.5f};
    case DetectorKind::SiLiGold:
        return {79.0f, 0, 3.0f, 27.0f, 0.085f, false, 3.0f};
    case DetectorKind::SiLiNickel:
        return {28.0f, 1, 3.0f, 10.0f, 0.085f, false, 3.0f};
    }
    // Reached only for a value outside the enumerators; returns a default preset.
    return {};
}

RadioDecision DecideRadioEvent(DetectorTypeState& st, bool sddChecked)
{
    // Events during the first activation or while the program itself sets the buttons are not user
    // choices. Returning before any flag changes keeps a pending refusal for the next real event.
    if (st.settingsFirstActivation || st.radioUpdating)
        return RadioDecision::Ignore;
    // With both flags set, the event is reverted whichever button is checked, and both flags are
    // used up.
    if (st.openedFromMainButton && st.revertPending) {
        st.openedFromMainButton = false;
        st.revertPending = false;
        return RadioDecision::RevertSilently;
    }
    // The main-button flag counts only for the first event that is not ignored.
    st.openedFromMainButton = false;
    if (st.revertPending) {
        // The refusal absorbs one radio event; after it the user is asked again, so a
        // refusal never locks the detector type.
        st.revertPending = false;
        // With typeSdd true and a refusal pending, an event with sddChecked false is reverted
        // silently, and the next one asks. An event that already agrees with the stored type asks
        // at once.
        if (sddChecked != st.typeSdd)
            return RadioDecision::RevertSilently;
    }
    return RadioDecision::Ask;
}

int NextDockingShift(int shift)
{
    // Runs 0, 2, 4 up to 20 and then back to 0: 18 gives 20, and 20 gives 22, which wraps.
    const int next = shift + 2;
    return next > 20 ? 0 : next;
}

QString DockingShiftCaption(int shift)
{
    return QStringLiteral("   Docking shift: ") + QString::number(shift);
}

Point PopupMenuPoint(int left, int top, int width, int height)
{
    // C++ integer division truncates toward zero, as the halves are meant to.
    return {left + width / 2 - 20, top + height / 2 - 30};
}

Point DialogPosition(int mainLeft, int mainTop, float screenScale)
{
    const double s = screenScale;
    // The offset grows with the screen scale, and the sum is truncated, not the offset alone. At
    // scale 1.25, a left edge of 100 gives 121.25 and so 121; a left edge of -100 gives -78.75 and
    // so -78.
    return {static_cast<int>(std::trunc(mainLeft + 17.0 * s)),
            static_cast<int>(std::trunc(mainTop + 30.0 * s))};
}

BlinkStep UpdateBlinkStep(int tag)
{
    // The caller passes the returned tag back in at the next tick. From 0 the results are 1, 2 and
    // 3 with true, then 0 with false, so the flag is on for three ticks out of four.
    ++tag;
    if (tag >= 4)
        return {0, false};
    return {tag, true};
}

QString LinkUrl(Link link, bool german)
{
    // Paths are appended without a separator, so the site text has to end with a slash.
    const QString site = WebSite(german);
    switch (link) {
    case Link::Forum:
        return site + QStringLiteral("scripte/forum.php");
    case Link::Service:
        // The blanks are already percent-encoded; encoding this text again would turn %20 into
        // %2520.
        return kServiceHost + (german ? QStringLiteral("service%20edx%20g.phtml")
                                      : QStringLiteral("service%20edx%20e.phtml"));
    case Link::Update:
        return site + QStringLiteral("registr.phtml#link4");
    }
    return {};
}

QString MailToUrl() { return QStringLiteral("mailto:") + kServiceMail; }

std::vector<NamedValue> ClosingRegistryValues(const ClosingValues& v)
{
    // Check boxes are stored as 0 or 1. Language follows the coding of LanguageGerman, so a
    // checked English box stores 0. The value names are the storage format: renaming one would
    // orphan the settings users have already saved.
    return {
        {QStringLiteral("Language"), v.englishChecked ? 0 : 1},
        {QStringLiteral("EPMA"), v.esmaChecked ? 1 : 0},
        {QStringLiteral("MultiMonitor"), v.multiMonitorChecked ? 1 : 0},
        {QStringLiteral("Adjustments"), v.adjustChecked ? 1 : 0},
        {QStringLiteral("FullSizeLogic"), v.fullSizeLogicChecked ? 1 : 0},
        {QStringLiteral("DockingShiftVal"), v.dockingShift},
        {QStringLiteral("TableFontsSmallerValue"), v.tableFontsSmaller},
    };
}

namespace {

// Returns true only when the key opened and no write threw. Values are written one by one without
// rollback, so after a failure in the middle the earlier ones may already be stored.
bool writeIntegers(const std::vector<NamedValue>& values)
{
    registry::Registry reg;
    try {
        if (!reg.openKey(QString::fromLatin1(registry::kProgramKey), true))
            return false;
        for (const NamedValue& nv : values)
            reg.writeInteger(nv.first, nv.second);
    } catch (const registry::RegistryError&) {
        return false;
    }
    return true;
}

}  // namespace

bool WriteClosingValues(const ClosingValues& v) { return writeIntegers(ClosingRegistryValues(v)); }

std::vector<NamedValue> DefaultWindowPositions(float screenScale)
{
    // Only this column follows the screen scale; the other positions are fixed. Scale 1.0 gives
    // 413 + 2 = 415, and 1.25 gives 516.25, cut to 516, plus 2 = 518. SpecSet then stands 200
    // further right, at 718.
    const int x = static_cast<int>(std::trunc(413.0 * static_cast<double>(screenScale))) + 2;
    return {
        {QStringLiteral("LeftPos"), 220},          {QStringLiteral("TopPos"), 30},
        {QStringLiteral("ElSelect_LeftPos"), 2},   {QStringLiteral("ElSelect_TopPos"), 180},
        {QStringLiteral("PChart_LeftPos"), 30},    {QStringLiteral("PChart_TopPos"), 30},
        {QStringLiteral("ElInten_LeftPos"), x},    {QStringLiteral("ElInten_TopPos"), 180},
        {QStringLiteral("Spect_LeftPos"), x},      {QStringLiteral("Spect_TopPos"), 180},
        {QStringLiteral("SpecSet_LeftPos"), x + 200}, {QStringLiteral("SpecSet_TopPos"), 180},
        {QStringLiteral("SpecSet_Color"), 3},
        {QStringLiteral("EnInput_LeftPos"), 20},   {QStringLiteral("EnInput_TopPos"), 20},
    };
}

bool WriteDefaultWindowPositions(float screenScale)
{
    // Changes stored values only; this call moves no open window. The list also sets SpecSet_Color
    // back to 3.
    return writeIntegers(DefaultWindowPositions(screenScale));
}

bool ApplyAutostart(bool on, const QString& programPath)
{
    // Switching on with an empty path falls through to the removal below, so no entry without a
    // program is written. The result is that of whichever registry call ran.
    if (on && !programPath.isEmpty())
        return registry::setAutostart(programPath);
    return registry::removeAutostart();
}

// Tests only that some command is stored; it does not compare the command with this program's
// path.
bool AutostartEntryPresent() { return !registry::autostartCommand().isEmpty(); }

}  // namespace orvane::settings
