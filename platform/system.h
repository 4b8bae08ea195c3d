// Process services: pauses with message pumping, beep, clock, seeded random numbers,
// restarting the program and opening pages or documents. Tests install their own
// Services so that nothing waits in real time and every effect is recorded.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdint>
#include <random>

namespace orvane::sys {

class Services {
public:
    Services();
    virtual ~Services() = default;
    // Waits `ms` milliseconds while window messages keep being processed (paints, timers);
    // user input waits until the pause is over. ms <= 0 lets pending messages through once.
    virtual void pause(int ms);
    // Lets pending window messages through once.
    virtual void processMessages();
    virtual void beep();
    virtual QDateTime now();
    // Milliseconds of a monotonic clock.
    virtual std::int64_t tickCount();
    // Seeds the random numbers (a Mersenne twister, the same sequence on every build);
    // without a call the seed comes from the clock.
    virtual void seedRandom(std::uint32_t seed);
    // A uniformly distributed integer in [0, n); 0 when n <= 0.
    virtual int random(int n);
    // A uniformly distributed double in [0, 1).
    virtual double randomUnit();
    // Starts `program` as a new, detached process with `workingDir` as its working folder
    // and `extraEnv` ("NAME=value" entries) added to its environment. false on failure.
    virtual bool startProgram(const QString& program, const QString& workingDir,
                              const QStringList& extraEnv);
    // Opens a web page, "mailto:" address or document with the desktop's handler.
    // false when it cannot be opened or there is no GUI application.
    virtual bool openUrl(const QString& urlOrPath);

private:
    std::mt19937 rng_;
};

// Replaces the file at `path` with `data` completely or not at all: the data go to a
// temporary file in the same folder (see isTemporaryName), which is synced and renamed over
// the old file only when every byte was written. A symbolic link is followed: its target is
// replaced. A new file gets the umask's permissions. An existing file is replaced only where
// this user may write it, and keeps its permissions, owner, group and extended attributes;
// where the replacement could not keep what the file is (it has further names, its folder
// takes no new files, its owner or group cannot be given to a new file) the file is written
// in place, with its room reserved before the first byte changes. false (old file untouched,
// the temporary removed, lastWriteError() set) when the folder is missing or not writable,
// the file may not be written (EACCES), the path is a folder (EISDIR), a pipe, device or
// socket (kNotAFile) or a loop of links (ELOOP), or the disk or the file-size limit stops
// the write.
bool writeFileAtomic(const QString& path, const QByteArray& data);

// The file a write of `path` replaces: a symbolic link's target (followed as far as it
// goes, even to a file that does not exist yet). Empty when the links go round in a loop.
QString writeTarget(const QString& path);

// lastWriteError() of a write to a name that holds no ordinary file (a pipe, device, socket).
inline constexpr int kNotAFile = ENODEV;

// The program's temporaries: ".orvane-" + eight letters or digits + four that follow from
// them + ".tmp", 24 bytes whatever the target's name. Only a name of exactly this form, its
// four check characters right, is one; the start-up clean-up relies on that.
bool isTemporaryName(const QString& name);
// Writes all `size` bytes at `p` to the descriptor `fd` (again after an interruption);
// false with errno set when the write fails (ENOSPC where the device takes no more).
bool writeAll(int fd, const char* p, qint64 size);
// Creates a new temporary of that form beside `target` (in its folder, mode 0600, opened for
// writing); its path in `temp`. The descriptor, or -1 with errno set.
int createTemporaryBeside(const QByteArray& target, QByteArray* temp);
// A fresh temporary's name, as a write would take it (tests plant leftovers with it).
QString temporaryNameForTests();

// Why the last failed write of the program's files failed: an errno value (ENOSPC,
// EDQUOT, EFBIG, EACCES, EROFS, ENOENT, EISDIR, ...), 0 when it is not known. Set by
// writeFileAtomic and by the other writers of the platform layer (the settings store).
int lastWriteError();
void setLastWriteError(int error);
// For a write of `path` that failed for a reason not known: what its folder shows (it is
// missing, not writable, read-only, or its disk is full), else 0.
int probeWriteFailure(const QString& path);
// The reason of a failed write as the user reads it, in English or German, without a
// final full stop: "no space is left on the disk", "kein Platz mehr auf dem Datenträger".
QString writeErrorText(int error, bool german);

// Test support: while `error` is nonzero, every writeFileAtomic fails with it before it
// touches any file (as a full disk would); 0 ends it.
void setWriteFailureForTests(int error);

// The services in use; the real ones unless a test installed others.
Services& services();
// Installs `s` (not owned); nullptr restores the real services.
void setServices(Services* s);

// Short forms.
inline void pause(int ms) { services().pause(ms); }
inline void processMessages() { services().processMessages(); }

}  // namespace orvane::sys
