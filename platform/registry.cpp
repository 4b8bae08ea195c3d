// The settings key as a typed store in a QSettings file, the autostart entry as an XDG
// autostart desktop file, and the screen's font resolution.
//
// A settings file does not keep the type of a value, but the program's settings readers
// rely on a read of the wrong kind failing. So every value is stored as text with
// its kind in front: "int:7", "float:2.5", "str:some text". Doubles are written in the
// shortest form that reads back to the same bits. Anything else in the file (hand edits,
// other programs) reads as a value of no kind, which fails every typed read.
//
// Registry key and value names are case-insensitive; the store looks names up without
// regard to case and keeps the spelling that was written first.
#include "platform/registry.h"

#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSysInfo>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::registry {

namespace {

QString& storageOverride()
{
    static QString path;
    return path;
}

int& logPixelsOverrideValue()
{
    static int dpi = 0;
    return dpi;
}

// Marks a key that exists without values (QSettings keeps no empty groups). The name holds
// a character registry value names of the program never hold.
const QString kKeyMarker = QStringLiteral("\x01key");

constexpr QStringView kIntPrefix = u"int:";
constexpr QStringView kFloatPrefix = u"float:";
constexpr QStringView kStrPrefix = u"str:";

QString configHome()
{
    const QByteArray env = qgetenv("XDG_CONFIG_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(env)))
        return QString::fromLocal8Bit(env);
    return QDir::homePath() + QStringLiteral("/.config");
}

// "Software\Kestrun\Orvane" → ["Software", "Kestrun", "Orvane"]
QStringList keyParts(const QString& key)
{
    QString k = key;
    k.replace(u'/', u'\\');
    return k.split(u'\\', Qt::SkipEmptyParts);
}

QString findNoCase(const QStringList& names, const QString& name)
{
    for (const QString& n : names)
        if (QString::compare(n, name, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

// The stored group of a key, matching each part without regard to case; the parts not yet
// stored keep the spelling asked for. `exists` tells whether the whole path is stored.
QString resolveGroup(QSettings& s, const QString& key, bool* exists)
{
    QString group;
    bool found = true;
    for (const QString& part : keyParts(key)) {
        QString name = part;
        if (found) {
            s.beginGroup(group);
            const QString stored = findNoCase(s.childGroups(), part);
            s.endGroup();
            if (stored.isEmpty())
                found = false;
            else
                name = stored;
        }
        group += (group.isEmpty() ? QString() : QStringLiteral("/")) + name;
    }
    if (exists)
        *exists = found && !group.isEmpty();
    return group;
}

// The store's own file format. QSettings' INI writer fills a buffered QSaveFile and commits
// it even when the disk is full and only part of the data reached it (Qt 6.4), which would
// replace good settings with a cut-off file. Our writer flushes and checks before QSettings
// commits; on a failed flush QSettings drops the temporary file and reports AccessError.
// Layout: "[group]" lines and "name=value" lines, UTF-8, with '%', '=', '[', ']' and
// control characters written as %XX.
QByteArray escapeConf(const QString& text)
{
    QByteArray out;
    for (char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '%' || c == '=' || c == '[' || c == ']')
            out += '%' + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

QString unescapeConf(const QByteArray& bytes)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

bool readConf(QIODevice& device, QSettings::SettingsMap& map)
{
    QString group;
    const QByteArray data = device.readAll();
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            group = unescapeConf(line.mid(1, line.size() - 2));
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;  // a damaged line is skipped; the rest still reads
        const QString name = unescapeConf(line.left(eq));
        map.insert(group.isEmpty() ? name : group + u'/' + name, unescapeConf(line.mid(eq + 1)));
    }
    return true;
}

// errno of the last failed write of the store's text, 0 when the text was written.
int& confWriteError()
{
    static int error = 0;
    return error;
}

bool writeConf(QIODevice& device, const QSettings::SettingsMap& map)
{
    confWriteError() = 0;
    QByteArray out;
    QString group;
    bool first = true;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(u'/');
        const QString g = slash < 0 ? QString() : it.key().left(slash);
        const QString name = it.key().mid(slash + 1);
        if (first || g != group) {
            if (!first)
                out += '\n';
            out += '[' + escapeConf(g) + "]\n";
            group = g;
            first = false;
        }
        out += escapeConf(name) + '=' + escapeConf(it.value().toString()) + '\n';
    }
    errno = 0;
    if (device.write(out) != out.size()) {
        confWriteError() = errno != 0 ? errno : EIO;
        return false;
    }
    auto* file = qobject_cast<QFileDevice*>(&device);
    if (file && !file->flush()) {
        confWriteError() = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

// A store that could not be written: why, for lastWriteError(). The store's writer knows
// the error of a write it made; a file that could not even be opened or put in place is
// judged by its folder.
void noteStoreFailure(const QSettings& s)
{
    const int error = confWriteError();
    sys::setLastWriteError(error != 0 ? error : sys::probeWriteFailure(s.fileName()));
}

QSettings::Format confFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readConf, writeConf);
    return format;
}

std::unique_ptr<QSettings> openStore()
{
    auto s = std::make_unique<QSettings>(storageFile(), confFormat());
    s->setFallbacksEnabled(false);
    return s;
}

// Sets (or, with an invalid `value`, removes) one entry and stores the file. When the file
// cannot be written, the entry is put back as it was: QSettings keeps unsaved changes in a
// cache shared by all its objects, and a failed write must not show up in later reads nor
// be written by a later, successful one.
// The store's lock file: a program killed while it took the lock leaves an empty one behind,
// which the store's own locking would only take as stale after half a minute.
void clearDeadLock(const QSettings& s)
{
    removeDeadLock(s.fileName() + QStringLiteral(".lock"));
}

bool storeEntry(QSettings& s, const QString& key, const QVariant& value)
{
    clearDeadLock(s);
    confWriteError() = 0;
    const bool had = s.contains(key);
    const QVariant old = s.value(key);
    if (value.isValid())
        s.setValue(key, value);
    else
        s.remove(key);
    s.sync();
    if (s.status() == QSettings::NoError)
        return true;
    noteStoreFailure(s);
    if (had)
        s.setValue(key, old);
    else
        s.remove(key);
    return false;
}

// Sets several entries and stores the file once; when it cannot be written every entry is
// put back as it was (see storeEntry).
bool storeEntries(QSettings& s, const QList<std::pair<QString, QString>>& entries)
{
    struct Old {
        QString key;
        bool had;
        QVariant value;
    };
    clearDeadLock(s);
    confWriteError() = 0;
    std::vector<Old> old;
    old.reserve(size_t(entries.size()));
    for (const auto& [key, value] : entries) {
        old.push_back({key, s.contains(key), s.value(key)});
        s.setValue(key, value);
    }
    s.sync();
    if (s.status() == QSettings::NoError)
        return true;
    noteStoreFailure(s);
    // Backwards, so that a key given twice gets its first old value back.
    for (auto it = old.rbegin(); it != old.rend(); ++it) {
        if (it->had)
            s.setValue(it->key, it->value);
        else
            s.remove(it->key);
    }
    return false;
}

// Names are not allowed to hold the group separator: it would make them a subkey.
void checkValueName(const QString& name)
{
    if (name.contains(u'/') || name.contains(u'\\'))
        throw RegistryError(QStringLiteral("Invalid value name \"%1\"").arg(name));
}

QString formatDouble(double v)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, res.ptr - buf);
}

std::optional<double> parseDouble(QStringView text)
{
    const QByteArray b = text.toLatin1();
    double v = 0;
    const auto res = std::from_chars(b.constData(), b.constData() + b.size(), v);
    if (res.ec != std::errc() || res.ptr != b.constData() + b.size())
        return std::nullopt;
    return v;
}

// Desktop Entry "Exec" quoting: an argument with reserved characters is put in double
// quotes with '"', '`', '$' and '\' escaped; '%' is doubled (field codes). The whole value
// then gets the string escapes of the format, which double every backslash again.
QString quoteExecArgument(const QString& arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString a = arg;
    a.replace(u'%', QStringLiteral("%%"));
    bool needsQuotes = a.isEmpty();
    for (QChar c : a)
        if (reserved.contains(c))
            needsQuotes = true;
    if (!needsQuotes)
        return a;
    QString q = QStringLiteral("\"");
    for (QChar c : a) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            q += u'\\';
        q += c;
    }
    q += u'"';
    return q;
}

QString escapeDesktopString(const QString& s)
{
    QString out;
    for (QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeDesktopString(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const QChar n = s[++i];
            switch (n.unicode()) {
            case 's': out += u' '; break;
            case 'n': out += u'\n'; break;
            case 't': out += u'\t'; break;
            case 'r': out += u'\r'; break;
            default: out += n;  // "\\" and anything unknown
            }
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits an unescaped Exec value into its arguments.
QStringList splitExec(const QString& exec)
{
    QStringList args;
    QString cur;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                cur += exec[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == u'"') {
            quoted = true;
            inArg = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArg)
                args << cur;
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg)
        args << cur;
    for (QString& a : args)
        a.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

QString autostartFile()
{
    return configHome() + QStringLiteral("/autostart/Orvane.desktop");
}

}  // namespace

RegistryError::RegistryError(const QString& message) : std::runtime_error(message.toStdString())
{
}

bool removeDeadLock(const QString& lockPath)
{
    const QByteArray native = QFile::encodeName(lockPath);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held {};
    // A holder keeps an flock on its lock from the moment it created it; the kernel drops it
    // when the holder dies. While we hold the flock, no one can take the file over.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        char buf[1024];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        const QList<QByteArray> lines =
            n > 0 ? QByteArray(buf, n).split('\n') : QList<QByteArray>();
        bool ok = false;
        const qint64 pid = lines.isEmpty() ? 0 : lines[0].trimmed().toLongLong(&ok);
        const QByteArray host = lines.size() > 2 ? lines[2].trimmed() : QByteArray();
        bool living = false;
        if (ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max()) {
            if (!host.isEmpty() && QString::fromUtf8(host) != QSysInfo::machineHostName())
                living = true;  // another host's process: not ours to judge
            else
                living = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
        }
        struct stat now {};
        if (!living && ::lstat(native.constData(), &now) == 0 && now.st_dev == held.st_dev
            && now.st_ino == held.st_ino)
            removed = ::unlink(native.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

void setStorageFile(const QString& path)
{
    storageOverride() = path;
}

QString storageFile()
{
    if (!storageOverride().isEmpty())
        return storageOverride();
    return configHome() + QStringLiteral("/Kestrun/Orvane.conf");
}

Registry::Registry() = default;
Registry::~Registry() = default;

bool Registry::openKey(const QString& key, bool create)
{
    closeKey();
    if (keyParts(key).isEmpty())
        return false;
    auto s = openStore();
    bool exists = false;
    const QString group = resolveGroup(*s, key, &exists);
    if (!exists) {
        if (!create)
            return false;
        if (!storeEntry(*s, group + u'/' + kKeyMarker, QString()))
            return false;
    }
    group_ = group;
    open_ = true;
    return true;
}

void Registry::closeKey()
{
    group_.clear();
    open_ = false;
}

bool Registry::keyExists(const QString& key) const
{
    auto s = openStore();
    bool exists = false;
    resolveGroup(*s, key, &exists);
    return exists;
}

namespace {

// The stored name of value `name` in `group`, or "" when there is none.
QString storedName(QSettings& s, const QString& group, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
        return QString();
    s.beginGroup(group);
    const QString found = findNoCase(s.childKeys(), name);
    s.endGroup();
    return found;
}

// The raw text of a value, or throws when the key is not open or the value is missing.
QString rawValue(bool open, const QString& group, const QString& name)
{
    if (!open)
        throw RegistryError(QStringLiteral("No key is open to read \"%1\"").arg(name));
    auto s = openStore();
    const QString stored = storedName(*s, group, name);
    if (stored.isEmpty())
        throw RegistryError(QStringLiteral("Value \"%1\" does not exist").arg(name));
    const QVariant v = s->value(group + u'/' + stored);
    return v.toString();
}

[[noreturn]] void wrongKind(const QString& name, const char* kind)
{
    throw RegistryError(QStringLiteral("Value \"%1\" is not of kind %2")
                            .arg(name, QString::fromLatin1(kind)));
}

}  // namespace

bool Registry::valueExists(const QString& name) const
{
    if (!open_ || name == kKeyMarker)
        return false;
    auto s = openStore();
    return !storedName(*s, group_, name).isEmpty();
}

int Registry::readInteger(const QString& name) const
{
    const QString raw = rawValue(open_, group_, name);
    if (!raw.startsWith(kIntPrefix))
        wrongKind(name, "integer");
    bool ok = false;
    const int v = QStringView(raw).mid(kIntPrefix.size()).toInt(&ok, 10);
    if (!ok)
        wrongKind(name, "integer");
    return v;
}

double Registry::readFloat(const QString& name) const
{
    const QString raw = rawValue(open_, group_, name);
    if (!raw.startsWith(kFloatPrefix))
        wrongKind(name, "float");
    const auto v = parseDouble(QStringView(raw).mid(kFloatPrefix.size()));
    if (!v)
        wrongKind(name, "float");
    return *v;
}

QString Registry::readString(const QString& name) const
{
    const QString raw = rawValue(open_, group_, name);
    if (!raw.startsWith(kStrPrefix))
        wrongKind(name, "string");
    return raw.mid(kStrPrefix.size());
}

bool Registry::readBool(const QString& name) const
{
    return readInteger(name) != 0;
}

QStringList Registry::valueNames() const
{
    if (!open_)
        return {};
    auto s = openStore();
    s->beginGroup(group_);
    QStringList names = s->childKeys();
    s->endGroup();
    names.removeAll(kKeyMarker);
    return names;
}

namespace {

// The entry key a value of `group` is stored under (the spelling stored first); throws for
// a closed key or a name the store cannot hold.
QString entryKey(QSettings& s, bool open, const QString& group, const QString& name)
{
    if (!open)
        throw RegistryError(QStringLiteral("No key is open to write \"%1\"").arg(name));
    if (name.isEmpty() || name == kKeyMarker)
        throw RegistryError(QStringLiteral("Invalid value name \"%1\"").arg(name));
    checkValueName(name);
    QString stored = storedName(s, group, name);
    if (stored.isEmpty())
        stored = name;
    return group + u'/' + stored;
}

void writeRaw(bool open, const QString& group, const QString& name, const QString& raw)
{
    auto s = openStore();
    if (!storeEntry(*s, entryKey(*s, open, group, name), raw))
        throw RegistryError(
            QStringLiteral("Cannot store value \"%1\" in %2").arg(name, s->fileName()));
}

QString rawText(const Registry::Value& value)
{
    if (const int* i = std::get_if<int>(&value))
        return kIntPrefix.toString() + QString::number(*i);
    if (const double* d = std::get_if<double>(&value))
        return kFloatPrefix.toString() + formatDouble(*d);
    return kStrPrefix.toString() + std::get<QString>(value);
}

}  // namespace

void Registry::writeValues(const QList<std::pair<QString, Value>>& values)
{
    auto s = openStore();
    QList<std::pair<QString, QString>> entries;
    entries.reserve(values.size());
    for (const auto& [name, value] : values)
        entries.append({entryKey(*s, open_, group_, name), rawText(value)});
    if (!entries.isEmpty() && !storeEntries(*s, entries))
        throw RegistryError(QStringLiteral("Cannot store %1 values in %2").arg(entries.size()).arg(s->fileName()));
}

void Registry::writeInteger(const QString& name, int value)
{
    writeRaw(open_, group_, name, kIntPrefix.toString() + QString::number(value));
}

void Registry::writeFloat(const QString& name, double value)
{
    writeRaw(open_, group_, name, kFloatPrefix.toString() + formatDouble(value));
}

void Registry::writeString(const QString& name, const QString& value)
{
    writeRaw(open_, group_, name, kStrPrefix.toString() + value);
}

void Registry::writeBool(const QString& name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

bool Registry::deleteValue(const QString& name)
{
    if (!open_ || name == kKeyMarker)
        return false;
    auto s = openStore();
    const QString stored = storedName(*s, group_, name);
    if (stored.isEmpty())
        return false;
    // Keep the key itself when its last value goes.
    if (!s->contains(group_ + u'/' + kKeyMarker)
        && !storeEntry(*s, group_ + u'/' + kKeyMarker, QString()))
        return false;
    return storeEntry(*s, group_ + u'/' + stored, QVariant());
}

bool setAutostart(const QString& command)
{
    if (command.isEmpty())
        return removeAutostart();
    const QString path = autostartFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QString exec = escapeDesktopString(quoteExecArgument(command));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Orvane\n"
                                        "Exec=%1\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(exec);
    return sys::writeFileAtomic(path, text.toUtf8());
}

bool removeAutostart()
{
    const QString path = autostartFile();
    QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

QString autostartCommand()
{
    QFile f(autostartFile());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray data = f.read(1024 * 1024);
    bool inEntry = false;
    QString exec;
    bool hidden = false;
    for (QByteArray line : data.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inEntry = (line == "[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QString value = QString::fromUtf8(line.mid(eq + 1).trimmed());
        if (key == "Exec")
            exec = unescapeDesktopString(value);
        else if (key == "Hidden")
            hidden = (value == u"true");
        else if (key == "X-GNOME-Autostart-enabled")
            hidden = hidden || (value == u"false");
    }
    if (hidden)
        return QString();
    return splitExec(exec).join(u' ');
}

int logPixels()
{
    if (logPixelsOverrideValue() > 0)
        return logPixelsOverrideValue();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const double dpi = screen->logicalDotsPerInch();
    if (!std::isfinite(dpi) || dpi <= 0 || dpi > 10000)
        return 0;
    return static_cast<int>(std::lround(dpi));
}

void setLogPixelsOverride(int dpi)
{
    logPixelsOverrideValue() = dpi > 0 ? dpi : 0;
}

}  // namespace orvane::registry

namespace orvane::registry {

std::optional<std::pair<int, int>> readWindowPosition(const QString& prefix)
{
    try {
        Registry reg;
        if (!reg.openKey(QString::fromLatin1(kProgramKey), false))
            return std::nullopt;
        const int left = reg.readInteger(prefix + QStringLiteral("_LeftPos"));
        const int top = reg.readInteger(prefix + QStringLiteral("_TopPos"));
        return std::make_pair(left, top);
    } catch (const RegistryError&) {
        return std::nullopt;
    }
}

bool writeWindowPosition(const QString& prefix, int left, int top)
{
    try {
        Registry reg;
        if (!reg.openKey(QString::fromLatin1(kProgramKey), true))
            return false;
        reg.writeValues({{prefix + QStringLiteral("_LeftPos"), left}, {prefix + QStringLiteral("_TopPos"), top}});
        return true;
    } catch (const RegistryError&) {
        return false;
    }
}

}  // namespace orvane::registry
