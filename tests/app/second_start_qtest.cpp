// A second start on an installation that already serves a host program: it is refused
// before it reads or writes anything, so every file of the serving instance (control file,
// composer state with its pending simulation request, composition store, chart picture,
// settings, tables) keeps its bytes and its modification time.
#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/windows.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "support/window_program.h"

#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <map>

#include <sys/stat.h>

namespace {

struct FileState {
    QByteArray bytes;
    qint64 modifiedNs = 0;
    bool operator==(const FileState&) const = default;
};

// Every file under `dir` by its relative name.
std::map<QString, FileState> FilesUnder(const QString& dir)
{
    std::map<QString, FileState> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        FileState s;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s.bytes = f.readAll();
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            s.modifiedNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        files[path.mid(dir.size())] = s;
    }
    return files;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace

class SecondStartTest : public QObject {
    Q_OBJECT

private slots:
    void refusedStartTouchesNoFileOfTheServingInstance()
    {
        apptest::WindowProgram program(true, false);
        QVERIFY2(program.tablesBuilt(), program.missingTables().constData());
        // The serving instance: it took the control file over (Running=yes); a host has
        // asked it for a simulation that its composer takes at its next start, and the
        // user's element pick is waiting in [PSESet].
        WriteFile(program.path(QStringLiteral("orvane.ctr")),
                  "[Flags]\r\nRunning=yes\r\nPos0_Top=100\r\nPos0_Left=0\r\nPos0_Width=800\r\n"
                  "[Handles]\r\nStart=no\r\nFunction=Simul\r\noxy=no\r\n[PSESet]\r\nNew=no\r\nElement=26\r\n");
        WriteFile(program.path(QStringLiteral("orvane.cmp")),
                  "[Data]\r\nCompName=steel\r\nCompElements=2\r\nZ1=Fe\r\nC1=70\r\nZ2=Ni\r\nC2=30\r\n"
                  "atom=no\r\nsymb=yes\r\nE0=15\r\nTilt=30\r\nSimul=yes\r\nSimulOx=no\r\n");
        WriteFile(program.path(QStringLiteral("composer.ini")),
                  "[ROOT]\r\nNrComposed=1\r\n[COMPOSED1]\r\nComposeName=steel\r\nNrElements=1\r\n"
                  "AtomUnits=no\r\nZ1=26\r\nC1=1\r\n");
        WriteFile(program.path(QStringLiteral("pse.bmp")), QByteArray("BM") + QByteArray(64, '\0'));
        {
            orvane::registry::Registry reg;
            QVERIFY(reg.openKey(QLatin1String(orvane::registry::kProgramKey), true));
            reg.writeString(QStringLiteral("RunningPath"), program.folder.dir());
        }
        // All files an hour old, so that a rewrite shows in the time even with equal bytes.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        QDirIterator files(program.folder.dir(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        const std::map<QString, FileState> before = FilesUnder(program.folder.dir());
        QVERIFY(before.size() >= 7);

        // The second instance's start, as the program entry runs it.
        const bool created = CreateAllWindows();
        if (created && !ORVANE->TerminateRequested) {
            ORVANE->FormActivate(ORVANE);
            Activating = 0;
            ORVANE->TimerExternControlTimer(ORVANE);
        }
        QCoreApplication::processEvents();

        const std::map<QString, FileState> after = FilesUnder(program.folder.dir());
        QCOMPARE(after.size(), before.size());
        QStringList changed;
        for (const auto& [name, state] : before) {
            const auto it = after.find(name);
            if (it == after.end())
                changed << name + QStringLiteral(" is gone");
            else if (it->second.bytes != state.bytes)
                changed << name + QStringLiteral(" was rewritten");
            else if (it->second.modifiedNs != state.modifiedNs)
                changed << name + QStringLiteral(" was touched");
        }
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QStringLiteral(", "))));
        QVERIFY(!created);
        QVERIFY(ORVANE == nullptr);
        QCOMPARE(program.responder.shown().size(), size_t(1));
        QCOMPARE(program.responder.shown()[0].text,
                 QStringLiteral("This Orvane installation is already running as a plugin!"));
    }

    void startWithoutAServedFileIsNotRefused_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::newRow("host waiting for a first instance") << QByteArray("[Handles]\nStart=new\nFunction=PSE\n");
        QTest::newRow("Running not yes") << QByteArray("[Flags]\nRunning=no\n");
        QTest::newRow("Running in another case") << QByteArray("[Flags]\nRunning=Yes\n");
        QTest::newRow("Running in another section") << QByteArray("[Handles]\nRunning=yes\n");
    }

    void startWithoutAServedFileIsNotRefused()
    {
        QFETCH(QByteArray, control);
        apptest::WindowProgram program(true, false);
        QVERIFY2(program.tablesBuilt(), program.missingTables().constData());
        WriteFile(program.path(QStringLiteral("orvane.ctr")), control);
        QVERIFY(CreateAllWindows());
        QVERIFY(ORVANE != nullptr);
        QCOMPARE(PluginStart, byte_flag(1));
        QVERIFY(program.responder.shown().empty());
    }
};

QTEST_MAIN(SecondStartTest)
#include "second_start_qtest.moc"
