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
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <thread>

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

bool writeFileAtomic(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    // Unbuffered, so that a short write (disk full, size limit) shows in write()'s result;
    // a buffered QSaveFile loses that error on flush and commits a truncated file.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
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
