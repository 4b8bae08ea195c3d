// The program's settings key (Software\Kestrun\Orvane under the current user) as a typed
// store. Values are 32-bit integers, doubles or strings; reading a missing value or a value
// of another kind throws RegistryError, as the program's settings readers expect.
// The store is a file under the user's XDG config folder; tests redirect it. It is an
// INI-like UTF-8 file with one section per key path ('\' → '/'); each value is stored as
// text with its kind in front ("int:7", "float:2.5", "str:text"), doubles exactly. Key and
// value names are matched without regard to case. The file is read once and again only when
// it has changed; a write either replaces the file completely or leaves it as it was. A file
// that is not settings at all (a zero byte, text that is not UTF-8) is set aside, beside it
// as "<name>.not-settings" (see takeSetAsideFile), and the store starts empty.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace orvane::registry {

class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const QString& message);
};

// The key path the program uses for its settings.
inline constexpr const char* kProgramKey = "Software\\Kestrun\\Orvane";

// Where the settings live. Default: $XDG_CONFIG_HOME/Kestrun/Orvane.conf ($XDG_CONFIG_HOME
// unset or relative: ~/.config); missing folders are created by the first write.
// Tests call setStorageFile() with a path in a temporary folder.
void setStorageFile(const QString& path);
QString storageFile();

// One open key, as the program's registry object: open, read/write values, close.
class Registry {
public:
    Registry();
    ~Registry();

    // Opens `key` (for example kProgramKey). With create = false a key that does not
    // exist yet is not opened and the call returns false.
    bool openKey(const QString& key, bool create);
    void closeKey();
    bool keyExists(const QString& key) const;

    bool valueExists(const QString& name) const;
    int readInteger(const QString& name) const;     // throws RegistryError
    double readFloat(const QString& name) const;    // throws RegistryError
    QString readString(const QString& name) const;  // throws RegistryError
    // A yes/no value, stored as an integer (yes = 1, any nonzero reads as yes).
    bool readBool(const QString& name) const;       // throws RegistryError
    QStringList valueNames() const;

    // Writes are stored at once; a failure (no key open, empty name or a name with '/' or
    // '\', store not writable) throws RegistryError.
    void writeInteger(const QString& name, int value);
    void writeFloat(const QString& name, double value);
    void writeString(const QString& name, const QString& value);
    void writeBool(const QString& name, bool value);
    // Several values in one replacement of the store: after a failure, or a kill while it
    // is written, the store holds either all of them or none (values that belong together,
    // such as a window's left and top, never come from two different writes). Each value
    // is stored with the kind of its alternative (int, double, text); the names follow the
    // rules of the single writes. Throws RegistryError and stores nothing on failure.
    using Value = std::variant<int, double, QString>;
    void writeValues(const QList<std::pair<QString, Value>>& values);
    // false when there was no such value or the store could not be written.
    bool deleteValue(const QString& name);

private:
    QString group_;
    bool open_ = false;
};

// A write of the store takes a lock file beside it (storageFile() + ".lock", holding the
// holder's process id, name and host, and kept under an flock while held; it is removed when
// the write is done). The flock is what counts: a lock file no process holds is taken over at
// once. A lock another program keeps is waited for about two seconds, once in a run; then,
// as for a lock file that cannot be made (a folder of that name), the write fails at once
// with lastWriteError() EWOULDBLOCK or ENOLCK.
//
// A lock that no living process holds is stale at once: one left empty or garbled by a
// program killed while it took the lock, or one naming a process of this host that is gone.
// removeDeadLock removes such a lock; true when it did. A lock some process holds, or one
// naming a living process or another host, stays.
bool removeDeadLock(const QString& lockPath);

// Where a settings file that was not settings went, once: the path it was set aside as, or
// "" (nothing set aside since the last call).
QString takeSetAsideFile();

// The program's autostart entry (an XDG autostart .desktop file named Orvane.desktop in
// $XDG_CONFIG_HOME/autostart, default ~/.config/autostart). `command` is the program path
// to start; it is quoted as the desktop-entry format requires. An empty command removes
// the entry. The file is replaced atomically; false when it cannot be written or removed.
bool setAutostart(const QString& command);
bool removeAutostart();
// The command of the autostart entry, or "" when there is none.
QString autostartCommand();

// The screen's logical font resolution, standing in for the system "LogPixels" value;
// 0 when it cannot be read (no screen). Tests override it.
int logPixels();
void setLogPixelsOverride(int dpi);  // 0 or negative removes the override

}  // namespace orvane::registry

namespace orvane::registry {

// A tool window's stored position under the program's key: the integer values
// `prefix` + "_LeftPos" and `prefix` + "_TopPos" (for example "ElSelect"). No value when
// either is missing or of another kind.
std::optional<std::pair<int, int>> readWindowPosition(const QString& prefix);
// Stores the position; false (nothing reported to the user) when the store fails, since a
// position only costs the place next time.
bool writeWindowPosition(const QString& prefix, int left, int top);

}  // namespace orvane::registry
