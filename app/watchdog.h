// The data watchdog's decisions and the program's process starter.
//
// The watchdog is a one-shot timer of the main window with a tag: 0 probes the atomic
// data, 1 restarts (the probe failed), 2 shows a notice and restarts (a data-access error
// armed it). Automatic restarts are counted across processes through the environment
// (ORVANE_RESTART_COUNT, ORVANE_RESTART_SINCE); after three restarts within a minute the
// program stops restarting itself and tells the user.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Starts the executable at `path` as a new process, without waiting, with the folder of
// the path as working folder and `extraEnv` ("NAME=value") added to its environment.
// An empty path does nothing; a path without a file shows "This program path does not
// exist:" and the path.
void StartProgram(const QString& path, const QStringList& extraEnv = {});

inline constexpr int kMaxAutomaticRestarts = 3;
inline constexpr qint64 kRestartWindowMs = 60 * 1000;

// The environment for the next automatic restart, from this process's restart count and
// the time (ms since the epoch) of the first restart of the series; nullopt when three
// restarts already happened within a minute. A count older than a minute starts a new
// series. Unreadable values count as no earlier restart.
std::optional<QStringList> NextRestartEnvironment(const QString& countText,
                                                  const QString& sinceText, qint64 nowMs);

// Notices of the watchdog.
QString RestartNoticeText();         // "Automatic restart of Orvane. Please wait some seconds!"
QString RestartsStoppedText();       // shown instead of a fourth restart within a minute

enum class WatchdogOutcome {
    Idle,            // nothing more to do (plug-in mode, or the probe succeeded)
    Restarted,       // a new instance was started; end this one without the close-time writes
    RestartRefused,  // too many restarts: the user was told; end this one all the same
};

// One tick of the watchdog (the timer is already disabled). `tag` is the timer's tag;
// `probe` runs the data probe, which sets the tag to 1 when it fails. Restarts
// ProgramDir + `executableName`, after a 3000 ms pause, with the restart count in its
// environment.
WatchdogOutcome RunWatchdogTick(int& tag, const std::function<void()>& probe,
                                const QString& executableName);
