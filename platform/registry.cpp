// The settings key as a typed store in a settings file of its own, the autostart entry as an XDG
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
#include <QElapsedTimer>
#include <QMap>
#include <QSysInfo>

#include <charconv>
#include <functional>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdio.h>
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

// Marks a key that exists without values (the file keeps no empty groups). The name holds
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

// The store's entries: "group/name" (the group's parts joined by '/') → stored text.
using Map = QMap<QString, QString>;

// The names one level below `group`: groups (that hold further entries) or values.
QStringList children(const Map& map, const QString& group, bool groups)
{
    const QString prefix = group.isEmpty() ? QString() : group + u'/';
    QStringList names;
    for (auto it = map.lowerBound(prefix); it != map.cend() && it.key().startsWith(prefix); ++it) {
        const QString rest = it.key().mid(prefix.size());
        const qsizetype slash = rest.indexOf(u'/');
        if (groups && slash > 0) {
            const QString name = rest.left(slash);
            if (names.isEmpty() || names.last() != name)
                names << name;
        } else if (!groups && slash < 0) {
            names << rest;
        }
    }
    return names;
}

// The stored group of a key, matching each part without regard to case; the parts not yet
// stored keep the spelling asked for. `exists` tells whether the whole path is stored.
QString resolveGroup(const Map& map, const QString& key, bool* exists)
{
    QString group;
    bool found = true;
    for (const QString& part : keyParts(key)) {
        QString name = part;
        if (found) {
            const QString stored = findNoCase(children(map, group, true), part);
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

// The file's layout: "[group]" lines and "name=value" lines, UTF-8, with '%', '=', '[', ']'
// and control characters written as %XX.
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

// The entries of the file's text; nothing when the text cannot be settings at all: it holds
// a zero byte (which neither the writer nor a text editor writes), or it has entries and
// not one of them is a value of the store (one of a kind, or a key's marker), so that
// nothing in it could be read. A damaged line of settings is skipped; the rest still reads.
std::optional<Map> parseConf(const QByteArray& data)
{
    if (data.contains('\0'))
        return std::nullopt;
    Map map;
    QString group;
    bool anyValue = false;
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
            continue;
        const QString name = unescapeConf(line.left(eq));
        const QString value = unescapeConf(line.mid(eq + 1));
        anyValue = anyValue || name == kKeyMarker || value.startsWith(kIntPrefix)
                   || value.startsWith(kFloatPrefix) || value.startsWith(kStrPrefix);
        map.insert(group.isEmpty() ? name : group + u'/' + name, value);
    }
    if (!map.isEmpty() && !anyValue)
        return std::nullopt;
    return map;
}

QByteArray formatConf(const Map& map)
{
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
        out += escapeConf(name) + '=' + escapeConf(it.value()) + '\n';
    }
    return out;
}

// The store as last read or written by this process, and the file it came from: the file is
// read again only when it is another file or has changed since.
struct Loaded {
    QString path;
    bool valid = false;
    struct stat file {};  // st_ino 0: there was no file to read
    Map map;
    int readError = 0;  // errno of a file that is there but could not be read; 0 when read
};

Loaded& loaded()
{
    static Loaded l;
    return l;
}

QString& setAsideFile()
{
    static QString path;
    return path;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Moves a file that is not settings out of the way, beside it as "<name>.not-settings"
// (", -2", "-3", ... when that is taken); never over another file.
QString setAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 1000; ++n) {
        const QString to = path + QStringLiteral(".not-settings")
                           + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        const QByteArray native = QFile::encodeName(to);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, native.constData(), RENAME_NOREPLACE) == 0)
            return to;
        if (errno == EEXIST)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return QString();
        // A file system without the no-replace rename.
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0)
            continue;
        return ::rename(from.constData(), native.constData()) == 0 ? to : QString();
    }
    return QString();
}

// The store's entries as the file holds them now. A file that is not settings is set aside
// (setAsideFile() tells where) and the store starts empty, so every value takes its default.
const Map& currentStore()
{
    Loaded& l = loaded();
    const QString path = storageFile();
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        l = Loaded{path, true, {}, {}};
        return l.map;
    }
    if (l.valid && l.path == path && l.file.st_ino != 0 && sameFile(l.file, st))
        return l.map;
    // A file that is there but cannot be read (no read permission, a read error) gives the
    // defaults to read, and is never written over: its values would be lost.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    QByteArray data;
    int readError = fd < 0 ? errno : 0;
    if (fd >= 0) {
        QFile f;
        if (f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            data = f.readAll();
            if (f.error() != QFileDevice::NoError)
                readError = EIO;
        } else {
            ::close(fd);
            readError = EIO;
        }
    }
    if (readError != 0) {
        qWarning("the settings file %s cannot be read: %s; the defaults are used and it is not written",
                 qUtf8Printable(path), qUtf8Printable(sys::writeErrorText(readError, false)));
        l = Loaded{path, true, st, {}, readError};
        return l.map;
    }
    std::optional<Map> map = parseConf(data);
    if (!map) {
        const QString aside = setAside(path);
        if (!aside.isEmpty())
            setAsideFile() = aside;
        qWarning("the settings file %s holds no settings: %s; the defaults are used",
                 qUtf8Printable(path),
                 aside.isEmpty() ? "it could not be set aside"
                                 : qUtf8Printable(QStringLiteral("set aside as ") + aside));
        map.emplace();
        if (::stat(native.constData(), &st) != 0)
            st = {};
    }
    l = Loaded{path, true, st, std::move(*map)};
    return l.map;
}

// The store's lock: a file beside it, "<store>.lock", held under an flock while a write
// reads, changes and replaces the store, so that two processes writing at once do not
// lose each other's values. The kernel frees the flock of a process that ends, so a lock
// left behind by a killed program never stands in the way. It holds the holder's process
// id, name and host, as other writers of the store expect of a lock.
class StoreLock {
public:
    explicit StoreLock(const QString& storePath)
        : path_(QFile::encodeName(storePath + QStringLiteral(".lock")))
    {
        take();
    }
    ~StoreLock()
    {
        if (fd_ < 0)
            return;
        struct stat now {};
        if (::lstat(path_.constData(), &now) == 0 && now.st_dev == key_.st_dev
            && now.st_ino == key_.st_ino)
            ::unlink(path_.constData());
        ::close(fd_);
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // 0 when held (or when the folder takes no lock file, and so no write of another
    // process either); else why not.
    int error() const { return error_; }

private:
    void take();

    QByteArray path_;
    int fd_ = -1;
    int error_ = 0;
    struct stat key_ {};
};

// A lock that another program keeps for longer than this is not waited for again in this
// run: a write of the store holds it for milliseconds, and a start must not hang on it.
constexpr int kLockWaitMs = 2000;

std::pair<dev_t, ino_t>& lockNotWaitedFor()
{
    static std::pair<dev_t, ino_t> key{0, 0};
    return key;
}

void StoreLock::take()
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int fd = ::open(path_.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) {
            // A folder that takes no new file cannot have a lock of another writer in it.
            if (errno == EACCES || errno == EROFS)
                return;
            error_ = (errno == EISDIR || errno == ELOOP || errno == ENXIO) ? ENOLCK : errno;
            return;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            error_ = ENOLCK;
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat now {};
            // Still the file of that name (its holder may have removed it meanwhile).
            if (::lstat(path_.constData(), &now) == 0 && now.st_dev == st.st_dev
                && now.st_ino == st.st_ino) {
                fd_ = fd;
                key_ = st;
                const QByteArray who = QByteArray::number(qint64(::getpid())) + "\nOrvane\n"
                                       + QSysInfo::machineHostName().toUtf8() + '\n';
                if (::ftruncate(fd, 0) == 0 && ::write(fd, who.constData(), size_t(who.size())) < 0) {
                    // An empty lock is still held: its flock is what counts.
                }
                return;
            }
            ::close(fd);
            continue;
        }
        ::close(fd);
        const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
        if (key == lockNotWaitedFor() || waited.elapsed() >= kLockWaitMs) {
            lockNotWaitedFor() = key;
            error_ = EWOULDBLOCK;
            return;
        }
        ::usleep(10000);
    }
}

// Reads the store under its lock, lets `change` change the entries and replaces the file
// with the result. false (file and entries unchanged, lastWriteError() set) when the store
// cannot be written.
bool changeStore(const std::function<void(Map&)>& change)
{
    const QString path = storageFile();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        sys::setLastWriteError(sys::probeWriteFailure(path));
        return false;
    }
    const StoreLock lock(path);
    if (lock.error() != 0) {
        sys::setLastWriteError(lock.error());
        qWarning("the settings %s cannot be written: %s", qUtf8Printable(path),
                 qUtf8Printable(sys::writeErrorText(lock.error(), false)));
        return false;
    }
    Map map = currentStore();
    if (const int e = loaded().readError; e != 0) {
        sys::setLastWriteError(e);
        return false;
    }
    change(map);
    if (!sys::writeFileAtomic(path, formatConf(map)))
        return false;
    Loaded& l = loaded();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        st = {};
    l = Loaded{path, true, st, std::move(map)};
    return true;
}

bool storeEntry(const QString& key, const std::optional<QString>& value)
{
    return changeStore([&](Map& map) {
        if (value)
            map.insert(key, *value);
        else
            map.remove(key);
    });
}

bool storeEntries(const QList<std::pair<QString, QString>>& entries)
{
    return changeStore([&](Map& map) {
        for (const auto& [key, value] : entries)
            map.insert(key, value);
    });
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

QString takeSetAsideFile()
{
    return std::exchange(setAsideFile(), QString());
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
    bool exists = false;
    const QString group = resolveGroup(currentStore(), key, &exists);
    if (!exists) {
        if (!create)
            return false;
        if (!storeEntry(group + u'/' + kKeyMarker, QString()))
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
    bool exists = false;
    resolveGroup(currentStore(), key, &exists);
    return exists;
}

namespace {

// The stored name of value `name` in `group`, or "" when there is none.
QString storedName(const Map& map, const QString& group, const QString& name)
{
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
        return QString();
    return findNoCase(children(map, group, false), name);
}

// The raw text of a value, or throws when the key is not open or the value is missing.
QString rawValue(bool open, const QString& group, const QString& name)
{
    if (!open)
        throw RegistryError(QStringLiteral("No key is open to read \"%1\"").arg(name));
    const Map& map = currentStore();
    const QString stored = storedName(map, group, name);
    if (stored.isEmpty())
        throw RegistryError(QStringLiteral("Value \"%1\" does not exist").arg(name));
    return map.value(group + u'/' + stored);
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
    return !storedName(currentStore(), group_, name).isEmpty();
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
    QStringList names = children(currentStore(), group_, false);
    names.removeAll(kKeyMarker);
    return names;
}

namespace {

// The entry key a value of `group` is stored under (the spelling stored first); throws for
// a closed key or a name the store cannot hold.
QString entryKey(const Map& map, bool open, const QString& group, const QString& name)
{
    if (!open)
        throw RegistryError(QStringLiteral("No key is open to write \"%1\"").arg(name));
    if (name.isEmpty() || name == kKeyMarker)
        throw RegistryError(QStringLiteral("Invalid value name \"%1\"").arg(name));
    checkValueName(name);
    QString stored = storedName(map, group, name);
    if (stored.isEmpty())
        stored = name;
    return group + u'/' + stored;
}

void writeRaw(bool open, const QString& group, const QString& name, const QString& raw)
{
    if (!storeEntry(entryKey(currentStore(), open, group, name), raw))
        throw RegistryError(
            QStringLiteral("Cannot store value \"%1\" in %2").arg(name, storageFile()));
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
    const Map& map = currentStore();
    QList<std::pair<QString, QString>> entries;
    entries.reserve(values.size());
    for (const auto& [name, value] : values)
        entries.append({entryKey(map, open_, group_, name), rawText(value)});
    if (!entries.isEmpty() && !storeEntries(entries))
        throw RegistryError(QStringLiteral("Cannot store %1 values in %2").arg(entries.size()).arg(storageFile()));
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
    const QString stored = storedName(currentStore(), group_, name);
    if (stored.isEmpty())
        return false;
    // The key itself stays when its last value goes.
    const QString marker = group_ + u'/' + kKeyMarker;
    const QString key = group_ + u'/' + stored;
    return changeStore([&](Map& map) {
        map.insert(marker, QString());
        map.remove(key);
    });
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
