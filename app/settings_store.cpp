// Settings of the main window in the registry. Each value is read under its own guard, so
// that values the settings dialog writes later do not hold back the ones written at close.
#include "app/settings_store.h"

#include "engine/engine.h"
#include "app/program_state.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/system.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <optional>

using orvane::registry::Registry;

namespace {

// Whatever the read throws ends here as an empty optional. Callers assign only when a value is
// present, so a variable keeps what it held before the call and the reads after it still run.
std::optional<int> readInt(const Registry& reg, const char* name)
{
    try {
        return reg.readInteger(QString::fromLatin1(name));
    } catch (...) {
        return std::nullopt;
    }
}

// Takes a QString because the detector names are put together at run time ("det0" to "det7").
std::optional<double> readFloat(const Registry& reg, const QString& name)
{
    try {
        return reg.readFloat(name);
    } catch (...) {
        return std::nullopt;
    }
}

// Folds any stored non-zero number to 1, so 2 or -1 also count as on.
byte_flag asFlag(int v) { return v != 0 ? 1 : 0; }

}  // namespace

MainWindowSettings ReadStartSettings(bool pluginStart)
{
    MainWindowSettings s;
    // Set before the key is opened, so that the early return below still leaves usable detector
    // values.
    DetectorParams = kDetectorDefaults;

    Registry reg;
    bool opened = false;
    try {
        opened = reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), true);
    } catch (...) {
        opened = false;
    }
    // On this path placementRead stays false and, apart from DetectorParams, the program-wide
    // variables are left untouched; the resets of SmallBarHeight, PulsePairTimeUs and the update
    // years come later.
    if (!opened)
        return s;

    SmallBarHeight = 0;
    if (auto v = readInt(reg, "SmallBarHeight")) SmallBarHeight = *v;
    if (auto v = readInt(reg, "FullSizeLogic")) FullSizeLogic = asFlag(*v);
    if (!pluginStart) {
        // Says only that the position was looked for. It is set even when none of the values
        // exists; positionStored tells whether one was found.
        s.placementRead = true;
        if (auto v = readInt(reg, "Small")) s.small = *v != 0;
        if (auto v = readInt(reg, "LeftPos")) {
            // A stored -8 becomes 0. There is no upper limit here, so a position beyond the right
            // edge of the screen is passed on as it is.
            s.left = *v < 0 ? 0 : *v;
            s.positionStored = true;
        }
        if (auto v = readInt(reg, "TopPos")) {
            s.top = *v < 0 ? 0 : *v;
            // One of the two coordinates is enough: with only "TopPos" stored, left stays at 220
            // and the window still counts as placed.
            s.positionStored = true;
        }
        if (auto v = readInt(reg, "WindowState")) s.windowState = *v;
    }
    for (int i = 0; i < 8; ++i)
        if (auto v = readFloat(reg, QStringLiteral("det%1").arg(i)))
            DetectorParams[i] = static_cast<float>(*v);
    // Must follow the loop, which has just filled both entries from "det5" and "det0". A stored
    // window code of 7 is replaced by 2 here, while the thickness factor in entry 6 keeps its
    // stored value.
    DetectorParams[5] = 2.0f;
    DetectorParams[0] = 0.0f;
    if (auto v = readInt(reg, "IconBarAdj")) IconBarAdjust = *v;
    if (auto v = readInt(reg, "MultiMonitor")) MultiMonitor = asFlag(*v);
    if (auto v = readInt(reg, "Adjustments")) Adjustments = asFlag(*v);
    if (auto v = readInt(reg, "DockingShiftVal")) DockingShift = *v;
    if (auto v = readInt(reg, "TableFontsSmallerValue")) TableFontsSmaller = *v;
    if (auto v = readInt(reg, "Language")) s.language = *v;
    if (auto v = readInt(reg, "EPMA")) s.method = *v;

    // The default goes in first because a missing "det8" assigns nothing.
    PulsePairTimeUs = 0.5f;
    if (auto v = readFloat(reg, QStringLiteral("det8"))) PulsePairTimeUs = static_cast<float>(*v);

    UpdateYears = 0;
    UpdateYearStored = 0;
    if (auto v = readInt(reg, "UpdateY")) UpdateYears = *v;
    // WriteCloseSettings puts ReleaseYear under this name, so the value read is the release year
    // of the program that last closed with these settings.
    if (auto v = readInt(reg, "UpdateYY")) UpdateYearStored = *v;

    // Zero, negative or missing values leave both the variable and the engine as they were. A
    // stored 20 gives CarbonCoatThickness 20 and hands 0.02 to the engine.
    if (auto v = readFloat(reg, QStringLiteral("CarbonCoat")); v && *v > 0.0) {
        CarbonCoatThickness = static_cast<float>(*v);
        orvane::SET_CARBON_COAT_THICKNESS_P(static_cast<float>(*v * 0.001));
    }
    return s;
}

bool WriteRunningPath()
{
    namespace sys = orvane::sys;
    // Cleared first, so that a non-zero error found further down belongs to this write and not to
    // an earlier one.
    sys::setLastWriteError(0);
    bool stored = false;
    try {
        Registry reg;
        if (reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), true)) {
            reg.writeString(QStringLiteral("RunningPath"), ProgramDir);
            // Reached only when writeString returned normally. A key that does not open and an
            // exception both leave the flag false, and the report below handles them alike.
            stored = true;
        }
    } catch (...) {
    }
    const bool german = LanguageGerman != 0;
    QStringList told;
    // Asked whether or not the write succeeded, so both notices can end up in the same box.
    const QString aside = orvane::registry::takeSetAsideFile();
    if (!aside.isEmpty())
        told << (german ? QStringLiteral("Die Einstellungsdatei enthielt keine Einstellungen und wurde als "
                                         "\"%1\" beiseitegelegt; es gelten die Voreinstellungen.")
                        : QStringLiteral("The settings file held no settings and was set aside as \"%1\"; "
                                         "the defaults are used."))
                       .arg(aside);
    if (!stored) {
        const QString file = orvane::registry::storageFile();
        // The probe runs only when no error was recorded, for instance when the key did not open
        // and no write was tried.
        const int error = sys::lastWriteError() != 0 ? sys::lastWriteError() : sys::probeWriteFailure(file);
        told << orvane::dialogs::writeFailureText(
            (german ? QStringLiteral("Die Einstellungen können nicht in \"%1\" gespeichert werden.")
                    : QStringLiteral("The settings cannot be stored in \"%1\"."))
                .arg(file),
            error, german);
    }
    // An empty list implies that the value was stored, since a failure has just added its text.
    if (told.isEmpty())
        return stored;
    const QString text = told.join(QStringLiteral("\r\r"));
    // The text goes through "%s" because it contains file paths, and a percent sign in one must
    // not be read as a format.
    qWarning("%s", qUtf8Printable(orvane::dialogs::displayText(text)));
    // A host drives a plug-in start: no box waits there for a user; the log tells.
    if (!PluginStart)
        orvane::dialogs::messageBox(text, QString(), orvane::dialogs::Buttons::Ok,
                                    orvane::dialogs::Icon::Warning);
    return stored;
}

bool PluginCloseCleanup()
{
    // The result reports the mode, not the deletion: it is true even when no file was there or a
    // removal failed.
    if (!PluginMode)
        return false;
    // "orvane.ctr" decides for all three files; without it the two bitmaps stay. The names are
    // appended directly, so ProgramDir has to end with a slash.
    if (QFileInfo::exists(ProgramDir + QStringLiteral("orvane.ctr"))) {
        QFile::remove(ProgramDir + QStringLiteral("orvane.ctr"));
        QFile::remove(ProgramDir + QStringLiteral("pse.bmp"));
        QFile::remove(ProgramDir + QStringLiteral("mdl.bmp"));
    }
    return true;
}

bool WriteCloseSettings(const MainWindowCloseState& state)
{
    // One replacement of the store: a program killed while it closes leaves the values of
    // the last close or of this one, never a mix (a left of one close with a top of another).
    QList<std::pair<QString, Registry::Value>> values;
    values.append({QStringLiteral("Small"), state.small ? 1 : 0});
    // Leaving the two names out keeps the position of an earlier close in the store, so the next
    // start still has one for the unmaximised window.
    if (!state.maximised) {
        values.append({QStringLiteral("LeftPos"), state.left});
        values.append({QStringLiteral("TopPos"), state.top});
    }
    values.append({QStringLiteral("IconBarAdj"), IconBarAdjust});
    values.append({QStringLiteral("WindowState"), state.windowState});
    values.append({QStringLiteral("SmallBarHeight"), SmallBarHeight});
    values.append({QStringLiteral("UpdateY"), UpdateYears});
    // Writes the year of the running program, not the UpdateYearStored that was read at start.
    values.append({QStringLiteral("UpdateYY"), ReleaseYear});
    // Index and name have to match the loop in ReadStartSettings. Entries 0 and 5 are written too,
    // although the start replaces them after reading.
    for (int i = 0; i < 8; ++i)
        values.append({QStringLiteral("det%1").arg(i), static_cast<double>(DetectorParams[i])});
    values.append({QStringLiteral("det8"), static_cast<double>(PulsePairTimeUs)});
    values.append({QStringLiteral("CarbonCoat"), static_cast<double>(CarbonCoatThickness)});
    try {
        Registry reg;
        if (!reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), true))
            return false;
        // The only write in this function. Everything before it just fills the list, so a key that
        // does not open leaves the stored values unchanged.
        reg.writeValues(values);
    } catch (...) {
        return false;
    }
    return true;
}
