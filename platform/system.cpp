// The real process services, and the switch that lets tests put their own in place.
#include "platform/system.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <thread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orvane::sys {

namespace {

Services*& installed()
{
    static Services* s = nullptr;
    return s;
}

Services& realServices()
{
    static Services s;
    return s;
}

std::uint32_t clockSeed()
{
    const auto t = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return static_cast<std::uint32_t>(t) ^ static_cast<std::uint32_t>(t >> 32);
}

}  // namespace

Services::Services() : rng_(clockSeed()) {}

void Services::pause(int ms)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (ms <= 0) {
        processMessages();
        return;
    }
    if (!app) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // A local event loop keeps paints and timers going. User input is held back as it is
    // while the program sleeps, so a click cannot start a second action in the middle of
    // the one that paused.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void Services::processMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void Services::beep()
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::beep();
}

QDateTime Services::now()
{
    return QDateTime::currentDateTime();
}

std::int64_t Services::tickCount()
{
    QElapsedTimer t;
    t.start();
    return t.msecsSinceReference();
}

void Services::seedRandom(std::uint32_t seed)
{
    rng_.seed(seed);
}

int Services::random(int n)
{
    if (n <= 0)
        return 0;
    // Rejection sampling instead of a std:: distribution: the distributions differ between
    // standard libraries, and a seeded sequence must be the same everywhere.
    const std::uint32_t range = static_cast<std::uint32_t>(n);
    const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % range + 1) % range;
    std::uint32_t r;
    do {
        r = static_cast<std::uint32_t>(rng_());
    } while (r > limit);
    return static_cast<int>(r % range);
}

double Services::randomUnit()
{
    // 53 random bits: every double of the form k / 2^53, never 1.
    const std::uint64_t a = static_cast<std::uint32_t>(rng_()) >> 5;
    const std::uint64_t b = static_cast<std::uint32_t>(rng_()) >> 6;
    return static_cast<double>((a << 26) | b) / 9007199254740992.0;
}

bool Services::startProgram(const QString& program, const QString& workingDir,
                            const QStringList& extraEnv)
{
    if (program.isEmpty())
        return false;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnv) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq > 0)
            env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    return process.startDetached();
}

bool Services::openUrl(const QString& urlOrPath)
{
    if (urlOrPath.trimmed().isEmpty())
        return false;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QUrl url = QUrl::fromUserInput(urlOrPath, QString(), QUrl::AssumeLocalFile);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

namespace {

int& lastError()
{
    static int error = 0;
    return error;
}

int& injectedFailure()
{
    static int error = 0;
    return error;
}

mode_t newFileMode()
{
    // The umask can only be read by setting it; put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666 & ~mask;
}

// The characters of a temporary's name between its prefix and suffix.
constexpr char kNameDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// The check part of a temporary's name: four characters that follow from its random part,
// so that a name of the temporaries' form that a person or another program made (by hand,
// by copying) is not taken for one of ours.
QByteArray temporaryCheck(QByteArrayView random)
{
    std::uint32_t h = 2166136261u;  // FNV-1a over a fixed key and the random part
    for (const char c : QByteArrayView("orvane temporary "))
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    for (const char c : random)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    QByteArray check;
    for (int i = 0; i < 4; ++i) {
        check += kNameDigits[h % 36];
        h /= 36;
    }
    return check;
}

constexpr QByteArrayView kTemporaryPrefix(".orvane-");
constexpr QByteArrayView kTemporarySuffix(".tmp");
constexpr int kTemporaryRandom = 8;

QByteArray newTemporaryName()
{
    static std::mt19937 rng(std::random_device{}() ^ clockSeed() ^ static_cast<std::uint32_t>(::getpid()));
    QByteArray random;
    for (int i = 0; i < kTemporaryRandom; ++i)
        random += kNameDigits[rng() % 36];
    return kTemporaryPrefix.toByteArray() + random + temporaryCheck(random)
           + kTemporarySuffix.toByteArray();
}

// The extended attributes of `from` (user notes, access lists) go to `to` as far as this
// user may set them.
void copyAttributes(const char* from, int to)
{
    const ssize_t size = ::listxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, '\0');
    const ssize_t got = ::listxattr(from, names.data(), names.size());
    if (got <= 0)
        return;
    for (const QByteArray& name : names.left(got).split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t n = ::getxattr(from, name.constData(), nullptr, 0);
        if (n < 0)
            continue;
        QByteArray value(n, '\0');
        const ssize_t m = ::getxattr(from, name.constData(), value.data(), value.size());
        if (m >= 0)
            ::fsetxattr(to, name.constData(), value.constData(), static_cast<size_t>(m), 0);
    }
}

// Writes `data` into the existing file itself, for a file that cannot be replaced without
// changing what it is (it has further names, its folder takes no new files, or its owner
// could not be kept). The room is reserved first, so that a full disk or the file-size limit
// stop the write before a byte of the old content changes. Returns 0 or the errno.
int writeInPlace(const QByteArray& target, const struct stat& old, const QByteArray& data)
{
    const int fd = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno;
    struct stat now {};
    int error = 0;
    if (::fstat(fd, &now) != 0)
        error = errno;
    else if (now.st_dev != old.st_dev || now.st_ino != old.st_ino || !S_ISREG(now.st_mode))
        error = EBUSY;  // replaced under our hands: nothing written
    if (error == 0 && data.size() > now.st_size
        && ::fallocate(fd, 0, 0, static_cast<off_t>(data.size())) != 0 && errno != EOPNOTSUPP
        && errno != ENOSYS && errno != EINVAL)
        error = errno;
    if (error == 0 && !writeAll(fd, data.constData(), data.size()))
        error = errno;
    if (error == 0 && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    return error;
}

// Writes `data` to a new temporary and renames it over `target`; `old` is the file replaced
// (nullptr: there is none). Returns 0, the errno, or -1 when the file is to be written in
// place instead (the folder takes no new file, or the old owner cannot be kept).
int writeReplacing(const QByteArray& target, const struct stat* old, const QByteArray& data)
{
    QByteArray temp;
    const int fd = createTemporaryBeside(target, &temp);
    if (fd < 0)
        return old && (errno == EACCES || errno == EPERM) ? -1 : errno;
    int error = 0;
    if (old) {
        struct stat mine {};
        if (::fstat(fd, &mine) == 0 && (mine.st_uid != old->st_uid || mine.st_gid != old->st_gid)
            && ::fchown(fd, old->st_uid, old->st_gid) != 0)
            error = -1;
        if (error == 0)
            copyAttributes(target.constData(), fd);
    }
    // After the owner: a change of owner clears the set-id bits.
    if (error == 0 && ::fchmod(fd, old ? (old->st_mode & 07777) : newFileMode()) != 0 && !old)
        error = errno;
    if (error == 0 && !writeAll(fd, data.constData(), data.size()))
        error = errno;
    // A full disk may show only when the data reach it.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error == 0 && ::rename(temp.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0)
        ::unlink(temp.constData());
    return error;
}

}  // namespace

QString writeTarget(const QString& path)
{
    QFileInfo info(path);
    int depth = 40;  // the kernel's own limit of links followed in one look-up
    while (info.isSymLink()) {
        if (--depth < 0)
            return QString();
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

bool writeAll(int fd, const char* p, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(std::min<qint64>(size, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= n;
    }
    return true;
}

int createTemporaryBeside(const QByteArray& target, QByteArray* temp)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = folder + newTemporaryName();
        const int fd = ::open(temp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

bool isTemporaryName(const QString& name)
{
    const QByteArray n = QFile::encodeName(name);
    const qsizetype length = kTemporaryPrefix.size() + kTemporaryRandom + 4 + kTemporarySuffix.size();
    if (n.size() != length || !n.startsWith(kTemporaryPrefix) || !n.endsWith(kTemporarySuffix))
        return false;
    const QByteArray random = n.mid(kTemporaryPrefix.size(), kTemporaryRandom);
    for (const char c : n.mid(kTemporaryPrefix.size(), kTemporaryRandom + 4))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return n.mid(kTemporaryPrefix.size() + kTemporaryRandom, 4) == temporaryCheck(random);
}

QString temporaryNameForTests()
{
    return QFile::decodeName(newTemporaryName());
}

bool writeFileAtomic(const QString& path, const QByteArray& data)
{
    if (injectedFailure() != 0) {
        lastError() = injectedFailure();
        return false;
    }
    if (path.isEmpty()) {
        lastError() = ENOENT;
        return false;
    }
    const QString target = writeTarget(path);
    if (target.isEmpty()) {
        lastError() = ELOOP;
        return false;
    }
    const QByteArray native = QFile::encodeName(target);
    struct stat old {};
    const bool exists = ::lstat(native.constData(), &old) == 0;
    int error = 0;
    if (!exists) {
        error = errno == ENOENT ? writeReplacing(native, nullptr, data) : errno;
    } else if (S_ISDIR(old.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(old.st_mode)) {
        error = kNotAFile;  // a pipe, device or socket: writing could block or go anywhere
    } else if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0) {
        error = errno;  // a file this user may not write is not replaced either
    } else if (old.st_nlink > 1) {
        error = writeInPlace(native, old, data);  // every name keeps showing the file
    } else {
        error = writeReplacing(native, &old, data);
        if (error == -1)
            error = writeInPlace(native, old, data);
    }
    if (error != 0) {
        lastError() = error;
        return false;
    }
    return true;
}

int lastWriteError() { return lastError(); }
void setLastWriteError(int error) { lastError() = error; }
void setWriteFailureForTests(int error) { injectedFailure() = error; }

int probeWriteFailure(const QString& path)
{
    const QString target = writeTarget(path);
    if (target.isEmpty())
        return ELOOP;
    const QFileInfo info(target);
    if (info.isDir())
        return EISDIR;
    const QByteArray file = QFile::encodeName(target);
    struct stat self {};
    if (::lstat(file.constData(), &self) == 0) {
        if (!S_ISREG(self.st_mode))
            return kNotAFile;
        if (::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) != 0)
            return errno;
    }
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    struct stat st {};
    if (::stat(folder.constData(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (::access(folder.constData(), W_OK) != 0)
        return errno;  // EACCES, EROFS
    struct statvfs fs {};
    if (::statvfs(folder.constData(), &fs) == 0 && fs.f_bavail == 0)
        return ENOSPC;
    return 0;
}

QString writeErrorText(int error, bool german)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return german ? QStringLiteral("kein Platz mehr auf dem Datenträger")
                      : QStringLiteral("no space is left on the disk");
    case EFBIG:
        return german ? QStringLiteral("die Datei würde größer als die zulässige Dateigröße werden")
                      : QStringLiteral("the file would exceed the file-size limit");
    case EACCES:
    case EPERM:
        return german ? QStringLiteral("keine Schreibberechtigung für diesen Ordner oder diese Datei")
                      : QStringLiteral("no permission to write to this folder or file");
    case EROFS:
        return german ? QStringLiteral("der Datenträger ist schreibgeschützt")
                      : QStringLiteral("the disk is read-only");
    case ENOENT:
    case ENOTDIR:
        return german ? QStringLiteral("der Ordner existiert nicht")
                      : QStringLiteral("the folder does not exist");
    case EISDIR:
        return german ? QStringLiteral("ein Ordner dieses Namens steht im Weg")
                      : QStringLiteral("a folder of this name is in the way");
    case kNotAFile:
        return german ? QStringLiteral("unter diesem Namen steht keine gewöhnliche Datei (eine Pipe, ein Gerät oder ein Socket)")
                      : QStringLiteral("the name is not that of an ordinary file (it is a pipe, device or socket)");
    case ELOOP:
        return german ? QStringLiteral("die symbolischen Verknüpfungen dieses Namens führen im Kreis")
                      : QStringLiteral("the symbolic links of this name go round in a loop");
    case ENOLCK:
        return german ? QStringLiteral("ihre Sperrdatei kann nicht angelegt werden (ein Ordner oder eine andere Art Datei dieses Namens steht im Weg)")
                      : QStringLiteral("its lock file cannot be made (a folder or another kind of file of that name is in the way)");
    case EWOULDBLOCK:
        return german ? QStringLiteral("ein anderes Programm hält ihre Sperre")
                      : QStringLiteral("another program holds its lock");
    case EIO:
        return german ? QStringLiteral("Ein-/Ausgabefehler des Datenträgers")
                      : QStringLiteral("the disk reported an input/output error");
    case 0:
        return german ? QStringLiteral("Grund unbekannt") : QStringLiteral("the reason is not known");
    default:
        return (german ? QStringLiteral("Systemfehler: ") : QStringLiteral("system error: "))
               + QString::fromLocal8Bit(std::strerror(error));
    }
}

Services& services()
{
    Services* s = installed();
    return s ? *s : realServices();
}

void setServices(Services* s)
{
    installed() = s;
}

}  // namespace orvane::sys
