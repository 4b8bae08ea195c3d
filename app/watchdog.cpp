// The data watchdog and the process starter. Restarts go through platform/system so that
// tests see them without starting anything, and the count of automatic restarts travels
// to the new process in its environment.
#include "app/watchdog.h"

#include "app/program_state.h"
#include "platform/dialogs.h"
#include "platform/system.h"

#include <QFileInfo>
#include <QtGlobal>

// Starts programs and decides whether this instance may replace itself with a new one.
// RunWatchdogTick runs the probe, reads the outcome from the shared tag, asks
// NextRestartEnvironment for permission and then calls StartProgram. The restart count and series
// start pass from process to process in two environment variables, so the limit holds although
// each instance starts with fresh memory.
void StartProgram(const QString& path, const QStringList& extraEnv)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (!info.exists()) {
        orvane::dialogs::showMessage(QStringLiteral("This program path does not exist:")
                                     + QStringLiteral("\r") + path);
        return;
    }
    orvane::sys::services().startProgram(info.absoluteFilePath(), info.absolutePath(),
                                         extraEnv);
}

std::optional<QStringList> NextRestartEnvironment(const QString& countText,
                                                  const QString& sinceText, qint64 nowMs)
{
    bool countOk = false, sinceOk = false;
    int count = countText.toInt(&countOk);
    qint64 since = sinceText.toLongLong(&sinceOk);
    // A start time in the future, as after the clock was set back, also begins a new series.
    // Exactly 60000 ms still belongs to the old one.
    if (!countOk || !sinceOk || count < 0 || since > nowMs || nowMs - since > kRestartWindowMs) {
        count = 0;
        since = nowMs;
    }
    if (count >= kMaxAutomaticRestarts)
        return std::nullopt;
    // The start time is passed on unchanged, so the minute runs from the first restart, not the
    // latest. Count 2 from 30 s ago becomes 3, and the next request within the minute is refused.
    return QStringList{QStringLiteral("ORVANE_RESTART_COUNT=%1").arg(count + 1),
                       QStringLiteral("ORVANE_RESTART_SINCE=%1").arg(since)};
}

QString RestartNoticeText()
{
    return QStringLiteral("Automatic restart of Orvane. Please wait some seconds!");
}

QString RestartsStoppedText()
{
    const QString br = QStringLiteral("\r");
    return QStringLiteral("The atomic data could not be read after three automatic restarts.")
         + br + QStringLiteral("Orvane closes now; please check the files EdxData1.DBF and "
                               "EdxData2.DBF in the program folder.")
         + br + br
         + QStringLiteral("Die Atomdaten waren nach drei automatischen Neustarts nicht lesbar.")
         + br + QStringLiteral("Orvane wird beendet; bitte die Dateien EdxData1.DBF und "
                               "EdxData2.DBF im Programmordner prüfen.");
}

WatchdogOutcome RunWatchdogTick(int& tag, const std::function<void()>& probe,
                                const QString& executableName)
{
    using namespace orvane;
    if (PluginMode)
        return WatchdogOutcome::Idle;
    if (tag == 0 && probe)
        probe();
    // The tag is read again because the probe reports failure by changing it; the caller must pass
    // the same variable the probe writes.
    if (tag <= 0)
        return WatchdogOutcome::Idle;

    const auto env = NextRestartEnvironment(qEnvironmentVariable("ORVANE_RESTART_COUNT"),
                                            qEnvironmentVariable("ORVANE_RESTART_SINCE"),
                                            sys::services().now().toMSecsSinceEpoch());
    // Checked before the notice and the pause, so a refused restart shows just the final message.
    if (!env) {
        dialogs::showMessage(RestartsStoppedText());
        return WatchdogOutcome::RestartRefused;
    }
    if (tag == 2)
        dialogs::showMessage(RestartNoticeText());
    sys::pause(3000);
    // The two parts are joined without a separator, so ProgramDir has to end with one.
    StartProgram(ProgramDir + executableName, *env);
    return WatchdogOutcome::Restarted;
}
