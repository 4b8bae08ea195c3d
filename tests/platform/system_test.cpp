// Process services: tests can put their own in place, the random numbers are the standard
// Mersenne twister sequence, and nothing here blocks or crashes without a window system.
#include "platform/system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace orvane::sys;

namespace {

class RecordingServices : public Services {
public:
    std::vector<int> pauses;
    int pumps = 0;
    void pause(int ms) override { pauses.push_back(ms); }
    void processMessages() override { ++pumps; }
};

TEST(System, InstalledServicesReceiveTheCallsUntilRemoved)
{
    Services& real = services();
    RecordingServices fake;
    setServices(&fake);
    EXPECT_EQ(&services(), &fake);
    pause(3000);
    pause(500);
    processMessages();
    EXPECT_EQ(fake.pauses, std::vector<int>({3000, 500}));
    EXPECT_EQ(fake.pumps, 1);
    setServices(nullptr);
    EXPECT_EQ(&services(), &real);
}

TEST(System, SeededRandomNumbersAreTheStandardSequence)
{
    Services s;
    // The C++ standard fixes the 10000th output of a default-seeded mt19937: 4123659995.
    // With n = 2^30 no value is rejected, so the 10000th number is that output mod 2^30.
    s.seedRandom(5489);
    int v = 0;
    for (int i = 0; i < 10000; ++i)
        v = s.random(1 << 30);
    EXPECT_EQ(v, 4123659995u % (1u << 30));

    std::vector<int> first;
    std::vector<double> firstUnit;
    s.seedRandom(12345);
    for (int i = 0; i < 50; ++i) {
        first.push_back(s.random(6));
        firstUnit.push_back(s.randomUnit());
    }
    s.seedRandom(12345);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(s.random(6), first[i]);
        EXPECT_EQ(s.randomUnit(), firstUnit[i]);
    }
}

TEST(System, RandomNumbersStayInTheirRange)
{
    Services s;
    s.seedRandom(1);
    EXPECT_EQ(s.random(0), 0);
    EXPECT_EQ(s.random(-5), 0);
    for (int i = 0; i < 10000; ++i) {
        const int r = s.random(7);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 7);
        EXPECT_EQ(s.random(1), 0);
        const double u = s.randomUnit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    const int big = s.random(2147483647);
    EXPECT_GE(big, 0);
}

TEST(System, RealServicesWorkWithoutAnApplication)
{
    Services& s = services();
    s.pause(0);          // lets messages through once; returns at once
    s.processMessages();
    s.beep();            // no window system: silent
    const auto t1 = s.tickCount();
    const auto t2 = s.tickCount();
    EXPECT_GE(t2, t1);
    EXPECT_TRUE(s.now().isValid());
    EXPECT_FALSE(s.openUrl("https://example.org/"));  // no desktop to hand it to
    EXPECT_FALSE(s.openUrl(""));
}

TEST(System, StartingAProgramThatIsNotThereFails)
{
    QTemporaryDir dir;
    EXPECT_FALSE(services().startProgram("", dir.path(), {}));
    EXPECT_FALSE(services().startProgram(dir.filePath("Orvane.exe"), dir.path(),
                                         {"ORVANE_PROGRAM_DIR=" + dir.path()}));
}

TEST(System, AtomicWriteReplacesCompletelyOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("OrvaneData3.dat");
    ASSERT_TRUE(writeFileAtomic(path, "first"));
    ASSERT_TRUE(writeFileAtomic(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");
    EXPECT_FALSE(writeFileAtomic(dir.filePath("missing/x.dat"), "x"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.dat"));
    EXPECT_FALSE(writeFileAtomic(dir.filePath("folder.dat"), "x"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"OrvaneData3.dat"}));
}

}  // namespace
