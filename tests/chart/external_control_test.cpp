// Host control over orvane.ctr: what a tick decides from the host's file, how it treats
// garbage, and the answers it writes back.
#include "chart/external_control.h"
#include "platform/ini.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace orvane::extctl;

namespace {

// Each fixture test works on a real control file in its own temporary folder. A test writes the
// host's text to `path`, takes a Snapshot of it, and passes that to PlanTick or to one of the Read
// functions, so a decision rests on the snapshot and not on the file as it is later. Tests of
// answers then read the file again. SetUp resets the module's state, because some of it outlives a
// single tick and would leak from one test into the next.
class ControlFile : public ::testing::Test {
public:
    void SetUp() override
    {
        // An invalid folder ends SetUp here, before `path` is built from an empty folder name.
        ASSERT_TRUE(dir.isValid());
        path = ControlFilePath(dir.path() + QStringLiteral("/"));
        // The state belongs to the module and not to the fixture. Without the reset, a Quellix key
        // read in one test would still hold in the next.
        ResetExternalControlState();
    }
    // Replaces the whole file, so nothing from an earlier write remains. The QFile closes when it
    // goes out of scope, which flushes the text before a following Snapshot opens the path. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    void write(const QByteArray& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A file that cannot be opened reads as empty, so a missing file and an empty one look the
    // same here.
    QByteArray contents() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes the text and plans one tick from a fresh snapshot. The second argument of PlanTick,
    // the first activation still running, is fixed to false, so a test of that state must call
    // PlanTick itself. By default the instance is already serving and no report request is
    // pending.
    TickPlan plan(const QByteArray& text, bool serving = true, bool pending = false)
    {
        write(text);
        const Snapshot s(path);
        return PlanTick(s, false, serving, pending);
    }
    QTemporaryDir dir;
    QString path;
};

}  // namespace

TEST(ExternalControl, OverlapColoursAreTheLegendColours)
{
    EXPECT_EQ(OverlapColour(1), 0x00E100);
    EXPECT_EQ(OverlapColour(2), 0xFF00FF);
    EXPECT_EQ(OverlapColour(3), 0x4080FF);
    // Codes outside 1 to 3 give black, negative and large ones too, so a series number from the
    // file needs no range check before the lookup.
    for (int other : {0, 4, -1, 1000})
        EXPECT_EQ(OverlapColour(other), 0x000000) << other;
}

TEST(ExternalControl, OnlyElementsThreeToNinetyFiveCanBeMarked)
{
    // Blanks around the number are dropped, but what remains must be a plain whole number in its
    // shortest form. "026", "+26", "26.0" and "2.6e1" all have the value 26 and are still refused,
    // as are 2 and 96 just outside the range.
    EXPECT_EQ(MarkableAtomicNumber(QStringLiteral("26")), 26);
    EXPECT_EQ(MarkableAtomicNumber(QStringLiteral(" 3 ")), 3);
    EXPECT_EQ(MarkableAtomicNumber(QStringLiteral("95")), 95);
    EXPECT_EQ(MarkableAtomicNumber(QStringLiteral(" 26 ")), 26);
    for (const char* bad : {"", "2", "96", "-26", "abc", "26.5", "nan", "inf", "1e9", "26abc", "26.0", "026",
                            "+26", "2.6e1", "2 6", "\t", "0", "00"})
        EXPECT_FALSE(MarkableAtomicNumber(QString::fromLatin1(bad))) << bad;
}

TEST(ExternalControl, FunctionNamesMatchExactly)
{
    EXPECT_EQ(ParseFunction(QStringLiteral("PSE")), Function::Pse);
    EXPECT_EQ(ParseFunction(QStringLiteral("PSE2")), Function::Pse2);
    EXPECT_EQ(ParseFunction(QStringLiteral("MDL")), Function::Mdl);
    EXPECT_EQ(ParseFunction(QStringLiteral("energy")), Function::Energy);
    EXPECT_EQ(ParseFunction(QStringLiteral("element")), Function::Element);
    EXPECT_EQ(ParseFunction(QStringLiteral("series")), Function::Series);
    EXPECT_EQ(ParseFunction(QStringLiteral("Simul")), Function::Simul);
    // Case counts: "pse" and "Energy" are no functions although they differ from valid names only
    // in case. An unknown name gives None and not the nearest match, so "PSE3" does not fall back
    // to "PSE".
    for (const char* other : {"pse", "Energy", "simul", "", "PSE3"})
        EXPECT_EQ(ParseFunction(QString::fromLatin1(other)), Function::None) << other;
}

TEST(ExternalControl, HideDelayHidesOnTheSixthTick)
{
    // The count starts at 1 and each step's result is fed into the next, as the caller must do
    // between ticks. Calls one to five leave the window shown; the sixth hides it and returns 0.
    int count = 1;
    for (int tick = 1; tick <= 5; ++tick) {
        const HideStep s = NextHideDelay(count);
        EXPECT_FALSE(s.hide) << tick;
        count = s.count;
    }
    const HideStep sixth = NextHideDelay(count);
    EXPECT_TRUE(sixth.hide);
    EXPECT_EQ(sixth.count, 0);
    // A count of 0 means no delay is running. Since the hiding step returns 0, the window is not
    // hidden again on the tick after it.
    EXPECT_FALSE(NextHideDelay(0).hide);
    // After ticks that met the first activation the window goes on the next tick.
    EXPECT_TRUE(NextHideDelay(20).hide);
}

TEST(ExternalControl, CutE0KeepsOneDecimal)
{
    EXPECT_EQ(CutE0Text(QStringLiteral("20")), QStringLiteral("20"));
    // The text is cut, not rounded: 20.55 gives 20.5 and not 20.6. A point without a decimal
    // stays, and a text without a point passes whole.
    EXPECT_EQ(CutE0Text(QStringLiteral("20.55")), QStringLiteral("20.5"));
    EXPECT_EQ(CutE0Text(QStringLiteral("20.")), QStringLiteral("20."));
    EXPECT_EQ(CutE0Text(QString()), QString());
}

TEST_F(ControlFile, TickSteps)
{
    // While the first activation runs every tick only answers, 100 ms apart.
    write("[Handles]\nStart=new\nFunction=PSE\n");
    {
        // PlanTick is called directly because plan() cannot set the first activation flag. The
        // file holds a valid new request, yet the flag wins over it.
        const Snapshot s(path);
        const TickPlan p = PlanTick(s, true, false, false);
        EXPECT_EQ(p.action, TickAction::AnswerOnly);
        EXPECT_EQ(p.intervalMs, 100);
    }
    // The first regular tick refuses a file another instance serves...
    TickPlan p = plan("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\n", false);
    // The instance is not serving yet and the file says Running=yes, so Start=new is not acted on.
    EXPECT_EQ(p.action, TickAction::Refuse);
    // ...and takes over any other.
    p = plan("[Flags]\nRunning=no\n[Handles]\nStart=new\nFunction=PSE\n", false);
    EXPECT_TRUE(p.firstTick);
    EXPECT_EQ(p.action, TickAction::Run);
    EXPECT_EQ(p.function, Function::Pse);
    // Once the tick runs regularly the interval is 1000 ms, against 100 ms during the first
    // activation.
    EXPECT_EQ(p.intervalMs, 1000);
    // Serving: Running is no longer looked at.
    p = plan("[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=energy\n");
    EXPECT_FALSE(p.firstTick);
    EXPECT_EQ(p.function, Function::Energy);

    // Close=yes wins over a waiting Start=new.
    EXPECT_EQ(plan("[Flags]\nClose=yes\n[Handles]\nStart=new\n").action, TickAction::Close);
    // Values are compared with their case: "Yes" is not "yes", and "New" in the next check is not
    // "new". Both leave the tick idle.
    EXPECT_EQ(plan("[Flags]\nClose=Yes\n").action, TickAction::Idle);
    EXPECT_EQ(plan("[Handles]\nStart=New\nFunction=PSE\n").action, TickAction::Idle);
    EXPECT_EQ(plan("[Handles]\nStart=no\nFunction=PSE\n").action, TickAction::Idle);
    // Sections and keys in any case, values exactly.
    EXPECT_EQ(plan("[handles]\nSTART=new\nfunction=pse\n").function, Function::None);
    // Start=new alone makes the tick run. The lower-case "pse" names no function, so this run
    // carries Function::None, and code acting on a Run must cope with that.
    EXPECT_EQ(plan("[handles]\nSTART=new\nfunction=pse\n").action, TickAction::Run);

    // A pending report request runs with Start = no, after the function the file names.
    p = plan("[Handles]\nStart=no\nFunction=PSE\n", true, true);
    EXPECT_EQ(p.action, TickAction::Run);
    EXPECT_EQ(p.function, Function::Pse);
    // The report is flagged apart from `function`, so one tick can carry both the PSE request and
    // the report.
    EXPECT_TRUE(p.runMdl);
}

// The left edge is Pos0_Left + Pos0_Width - 480. With 50 and 1000 that gives 570; with both
// missing it gives -480. Pos0_Top decides whether the window moves at all: absent, -1000 or no
// number leaves it where it is, while an empty value counts as 0. Huge numbers are limited, so
// 1e12 becomes a top of 100000.
TEST_F(ControlFile, PlacementOfTheMainWindow)
{
    struct Case {
        const char* flags;
        bool apply;
        int top, left;
    } cases[] = {
        {"", false, 0, 0},                                           // no Pos0_Top: stays
        {"Pos0_Top=-1000\nPos0_Left=10\nPos0_Width=900\n", false, 0, 0},
        {"Pos0_Top=\nPos0_Left=10\nPos0_Width=900\n", true, 0, -480}, // empty: 0 / -480
        {"Pos0_Top=100\nPos0_Left=50\nPos0_Width=1000\n", true, 100, 570},
        {"Pos0_Top=100\n", true, 100, -480},
        {"Pos0_Top=abc\nPos0_Left=x\nPos0_Width=\n", false, 0, 0},   // no number: as if absent
        {"Pos0_Top=1e12\nPos0_Left=-1e12\nPos0_Width=1e12\n", true, 100000, -480},
    };
    for (const Case& c : cases) {
        write(QByteArray("[Flags]\n") + c.flags);
        const Placement p = ReadPlacement(Snapshot(path));
        EXPECT_EQ(p.apply, c.apply) << c.flags;
        // Position values are compared only for a placement that applies; otherwise they carry no
        // meaning for the caller.
        if (c.apply) {
            EXPECT_EQ(p.top, c.top) << c.flags;
            EXPECT_EQ(p.left, c.left) << c.flags;
        }
    }
}

// Every numeric key of the host's requests: a value that is no number ("nan(0x7ff)", "inf",
// "abc", a number beyond the float range, a placeholder) reads as if the key were absent,
// with the default of the protocol's table, and is listed for the log.
TEST_F(ControlFile, ValuesThatAreNoNumbersReadAsIfAbsent)
{
    using Read = std::function<QString(const Snapshot&, QStringList&)>;
    // Numbers are turned into text so that each request can be flattened into one string and
    // compared with the `absent` column.
    const auto n = [](double v) { return QString::number(v); };
    const Read placement = [](const Snapshot& s, QStringList& f) {
        const Placement p = ReadPlacement(s);
        f = p.faults;
        return p.apply ? QStringLiteral("at %1,%2").arg(p.top).arg(p.left) : QStringLiteral("stays");
    };
    const Read labels = [](const Snapshot& s, QStringList& f) {
        const ResultLabels l = ReadResultLabels(s, true);
        f = l.faults;
        return QStringLiteral("E0 '%1' tilt '%2' type %3").arg(l.e0Text, l.tiltText).arg(l.showAnalysisType ? 1 : 0);
    };
    // Whether the file has a Conc1 value chooses the kind of mark request. Without it the colour
    // comes from SeriesElement1, with it from Series1, so the two table rows for these keys need
    // different files. A colour of -1 stands for no mark at all.
    const Read marks = [](const Snapshot& s, QStringList& f) {
        const MarkRequest r = ReadMarkRequest(s, s.text("Handles", QStringLiteral("Conc1")) != QString());
        f = r.faults;
        return QStringLiteral("count %1 colour %2").arg(r.count).arg(r.marks.empty() ? -1 : r.marks[0].colour);
    };
    const Read energy = [](const Snapshot& s, QStringList& f) {
        const EnergyRequest r = ReadEnergyRequest(s, false);
        f = r.faults;
        return QStringLiteral("%1,%2 '%3'").arg(r.top).arg(r.left).arg(r.energy);
    };
    const Read element = [](const Snapshot& s, QStringList& f) {
        const ElementRequest r = ReadElementRequest(s);
        f = r.faults;
        return QStringLiteral("series %1").arg(r.series);
    };
    // Joins the five general values and then the seven values of the first entry, in the order the
    // expected strings use.
    const Read mdl = [n](const Snapshot& s, QStringList& f) {
        const MdlRequestRead r = ReadMdlRequest(s);
        f = r.faults;
        const auto& q = r.request;
        // Read even when the count is 0, as in the NrElements row, so the first entry must exist
        // and hold zeros then.
        const auto& e = q.entries[0];
        return QStringList{n(q.count), n(q.sl), n(q.sa), n(q.channelWidthKeV), n(q.tiltDegrees),
                           n(e.lineEnergyKeV), n(e.concPercent), n(e.alphaCounts), n(e.channelContent),
                           n(e.backgroundContent), e.elementText, n(e.seriesCode)}
            .join(QLatin1Char(' '));
    };
    // Every key has a value other than its default, so a key that falls back shows up in the
    // joined text. Conversion is the one whose default is not 0: 0.02 here, 0.01 when absent.
    const QByteArray mdlFile = "[Handles]\nNrElements=1\nSL=2.54\nSA=3025\nConversion=0.02\nTilt=30\n"
                               "MDLLineEnergy1=6.4\nConc1=10\nMDLAlphaCounts1=10000\nMDLChannelContent1=1000\n"
                               "MDLBackgrContent1=200\nElement1=26\nSeriesElement1=1\n";
    struct Key {
        const char* key;     // its value in `file` is replaced
        QByteArray file;
        Read read;
        QString absent;      // what the request reads as when the key is absent
    };
    // Each row removes or spoils one key and leaves the others intact, so the expected text also
    // proves that one bad value does not disturb its neighbours. For Pos0_Left the result is 0 +
    // 900 - 480 = 420, for Pos0_Width it is 50 + 0 - 480 = -430.
    const Key keys[] = {
        {"Pos0_Top", "[Flags]\nPos0_Top=100\nPos0_Left=50\nPos0_Width=900\n", placement, "stays"},
        {"Pos0_Left", "[Flags]\nPos0_Top=100\nPos0_Left=50\nPos0_Width=900\n", placement, "at 100,420"},
        {"Pos0_Width", "[Flags]\nPos0_Top=100\nPos0_Left=50\nPos0_Width=900\n", placement, "at 100,-430"},
        {"ResultType", "[Flags]\nResultType=1\nE0=20\n[Handles]\nTilt=30\n", labels, "E0 '20' tilt '30' type 0"},
        {"E0", "[Flags]\nResultType=1\nE0=20\n[Handles]\nTilt=30\n", labels, "E0 '' tilt '30' type 1"},
        {"Tilt", "[Flags]\nResultType=1\nE0=20\n[Handles]\nTilt=30\n", labels, "E0 '20' tilt '' type 1"},
        {"NrElements", "[Handles]\nNrElements=1\nElement1=26\nSeriesElement1=1\n", marks, "count 0 colour -1"},
        {"SeriesElement1", "[Handles]\nNrElements=1\nElement1=26\nSeriesElement1=1\n", marks, "count 1 colour 0"},
        {"Series1", "[Handles]\nNrElements=1\nElement1=26\nSeries1=2\nConc1=5\n", marks, "count 1 colour 0"},
        {"Pos1_Top", "[Flags]\nPos1_Top=300\nPos1_Left=500\n[Handles]\nEnergy=6.4\n", energy, "0,352 '6.4'"},
        {"Pos1_Left", "[Flags]\nPos1_Top=300\nPos1_Left=500\n[Handles]\nEnergy=6.4\n", energy, "300,-148 '6.4'"},
        {"Energy", "[Flags]\nPos1_Top=300\nPos1_Left=500\n[Handles]\nEnergy=6.4\n", energy, "300,352 ''"},
        {"Series", "[Handles]\nElement=26\nSeries=2\n", element, "series 0"},
        {"NrElements", mdlFile, mdl, "0 2.54 3025 0.02 30 0 0 0 0 0 0 0"},
        {"SL", mdlFile, mdl, "1 0 3025 0.02 30 6.4 10 10000 1000 200 26 1"},
        {"SA", mdlFile, mdl, "1 2.54 0 0.02 30 6.4 10 10000 1000 200 26 1"},
        {"Conversion", mdlFile, mdl, "1 2.54 3025 0.01 30 6.4 10 10000 1000 200 26 1"},
        {"Tilt", mdlFile, mdl, "1 2.54 3025 0.02 0 6.4 10 10000 1000 200 26 1"},
        {"MDLLineEnergy1", mdlFile, mdl, "1 2.54 3025 0.02 30 0 10 10000 1000 200 26 1"},
        {"Conc1", mdlFile, mdl, "1 2.54 3025 0.02 30 6.4 0 10000 1000 200 26 1"},
        {"MDLAlphaCounts1", mdlFile, mdl, "1 2.54 3025 0.02 30 6.4 10 0 1000 200 26 1"},
        {"MDLChannelContent1", mdlFile, mdl, "1 2.54 3025 0.02 30 6.4 10 10000 0 200 26 1"},
        {"MDLBackgrContent1", mdlFile, mdl, "1 2.54 3025 0.02 30 6.4 10 10000 1000 0 26 1"},
        {"Element1", mdlFile, mdl, "1 2.54 3025 0.02 30 6.4 10 10000 1000 200 0 1"},
        {"SeriesElement1", mdlFile, mdl, "1 2.54 3025 0.02 30 6.4 10 10000 1000 200 26 0"},
    };
    // Some of these would slip past a loose parser: "12abc" and "1.2.3" start with a number,
    // "0x1A" is one in C, and 1e39 fits a double but not a float. The 300 nines are finite as
    // digits yet far beyond the float range.
    const QByteArray hostile[] = {"nan(0x7ff)", "nan", "NaN", "inf", "-INF", "infinity", "abc", "12abc",
                                  "0x1A", "1.2.3", "1e39", "-1e39", "1e400", QByteArray(300, '9'),
                                  "***", "all", "-", QByteArray("\x01\x02\xff", 3)};
    for (const Key& k : keys) {
        // The newline in front makes the match start at a line start. Without it "Element1=" would
        // also be found inside "SeriesElement1=". Adding 1 steps over the newline, and turns a
        // failed search (-1) into 0, which the ASSERT catches.
        const qsizetype at = k.file.indexOf("\n" + QByteArray(k.key) + "=") + 1;
        ASSERT_GT(at, 0) << k.key;
        const qsizetype end = k.file.indexOf('\n', at);
        // Swaps the key's whole line, its line end included, for `line`. An empty text therefore
        // removes the key, and a replacement must bring its own newline.
        const auto with = [&](const QByteArray& line) {
            return k.file.left(at) + line + k.file.mid(end + 1);
        };
        QStringList faults;
        write(with(""));
        EXPECT_EQ(k.read(Snapshot(path), faults), k.absent) << k.key << " absent";
        // An absent key is normal and must not be logged; only a value that is present and wrong
        // is a fault.
        EXPECT_TRUE(faults.isEmpty()) << k.key;
        for (const QByteArray& v : hostile) {
            write(with(QByteArray(k.key) + "=" + v + "\n"));
            faults.clear();
            EXPECT_EQ(k.read(Snapshot(path), faults), k.absent) << k.key << "=" << v.left(20).constData();
            // The space after the key keeps a fault about a longer name, such as Element10, from
            // passing as one about Element1.
            EXPECT_TRUE(faults.join(QLatin1Char(' ')).contains(QLatin1String(k.key) + QLatin1Char(' ')))
                << k.key << "=" << v.left(20).constData() << ": " << faults.join(QLatin1Char('|')).toStdString();
        }
    }
    // The beam energy is checked as the edit will hold it: cut behind the first decimal.
    write("[Flags]\nE0=1.e5\n");
    QStringList faults;
    // Cutting "1.e5" behind the first decimal leaves "1.e", which is no number, although the full
    // text would read as 100000. The label stays empty and one fault is listed.
    EXPECT_EQ(labels(Snapshot(path), faults), QStringLiteral("E0 '' tilt '' type 0"));
    EXPECT_EQ(faults.size(), 1);
    // Numbers pass as the host wrote them.
    write("[Flags]\nE0=20.\n[Handles]\nTilt= -2,5\n");
    faults.clear();
    // A comma is accepted as the decimal sign and kept in the label; only the blank in front is
    // dropped.
    EXPECT_EQ(labels(Snapshot(path), faults), QStringLiteral("E0 '20.' tilt '-2,5' type 0"));
    EXPECT_TRUE(faults.isEmpty());
}

TEST_F(ControlFile, MarkRequestKeepsOnlyValidEntries)
{
    write("[Handles]\nNrElements=6\noxy=yes\n"
          "Element1=26\nSeriesElement1=1\n"
          "Element2=28\nSeriesElement2=2\n"
          "Element3=79\nSeriesElement3=3\n"
          "Element4=14\nSeriesElement4=4\n"
          "Element5=96\nSeriesElement5=1\n"
          "Element6=abc\nSeriesElement6=1\n");
    // Six entries are announced, and those with 96 and "abc" fail the element check. `count` still
    // reports 6 while `marks` holds the four valid ones, so the two must not be used for each
    // other.
    const MarkRequest r = ReadMarkRequest(Snapshot(path), false);
    EXPECT_EQ(r.count, 6);
    EXPECT_TRUE(r.oxides);
    ASSERT_EQ(r.marks.size(), 4u);
    EXPECT_EQ(r.marks[0].atomicNumber, QStringLiteral("26"));
    EXPECT_EQ(r.marks[0].colour, 0x00E100);
    EXPECT_EQ(r.marks[1].colour, 0xFF00FF);
    EXPECT_EQ(r.marks[2].colour, 0x4080FF);
    EXPECT_EQ(r.marks[3].colour, 0x000000);  // series 4: black
    // Rows count from 0, so Element4 has row 3.
    EXPECT_EQ(r.marks[3].row, 3);
    EXPECT_EQ(r.faults.size(), 2);

    struct Count {
        const char* value;
        // The count is held between 0 and 30: -5 gives 0, while 31 and 1e9 give 30. A fraction is
        // accepted, and 2.4 reads as 2.
        int count;
    } counts[] = {{"", 0}, {"abc", 0}, {"-5", 0}, {"30", 30}, {"31", 30}, {"1e9", 30}, {"2.4", 2}};
    for (const Count& c : counts) {
        write(QByteArray("[Handles]\nNrElements=") + c.value + "\n");
        EXPECT_EQ(ReadMarkRequest(Snapshot(path), false).count, c.count) << c.value;
    }
    write("[Handles]\nElement1=26\n");  // no NrElements: nothing is marked
    EXPECT_TRUE(ReadMarkRequest(Snapshot(path), false).marks.empty());
}

TEST_F(ControlFile, ConcentrationsMustBeNumbers)
{
    write("[Handles]\nNrElements=6\n"
          "Element1=26\nSeries1=1\nConc1=12.5\n"
          "Element2=28\nSeries2=1\nConc2=abc\n"
          "Element3=29\nSeries3=1\nConc3=NaN\n"
          "Element4=30\nSeries4=1\nConc4=-3\n"
          "Element5=31\nSeries5=1\nConc5=inf\n"
          "Element6=32\nSeries6=1\n");
    // The second argument asks for concentrations, so the series comes from SeriesN and not from
    // SeriesElementN.
    const MarkRequest r = ReadMarkRequest(Snapshot(path), true);
    ASSERT_EQ(r.marks.size(), 6u);  // all are marked
    EXPECT_EQ(r.marks[0].conc, QStringLiteral("12.5"));
    // A bad concentration costs the entry only its number, not its mark. Negative values count as
    // bad too.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_TRUE(r.marks[i].conc.isEmpty()) << i;
    // Entries 2 to 6 give one fault each. Entry 6 has no Conc6 at all, so here a missing value is
    // reported as well.
    EXPECT_EQ(r.faults.size(), 5);
}

TEST_F(ControlFile, ResultLabels)
{
    write("[Flags]\nConcKind=atom\nResultType=3\nE0=20.55\n[Handles]\nTilt=45\n");
    // The second argument says whether the Quellix attachment is there; it changes the captions
    // chosen for a result type.
    ResultLabels l = ReadResultLabels(Snapshot(path), true);
    EXPECT_EQ(l.kindCaption, QStringLiteral("concentrations in atom%"));
    EXPECT_TRUE(l.atomUnits);
    EXPECT_EQ(l.barsAxisTitle, QStringLiteral("atom%"));
    EXPECT_TRUE(l.showAnalysisType);
    EXPECT_EQ(l.analysisCaption, QStringLiteral("Quellix-Quant (uXRF-results with known elements)"));
    EXPECT_EQ(l.kenoCaption, QStringLiteral("known elements"));
    EXPECT_EQ(l.e0Text, QStringLiteral("20.5"));
    EXPECT_EQ(l.tiltText, QStringLiteral("45"));

    write("[Flags]\nConcKind=mass\nResultType=4\n");
    l = ReadResultLabels(Snapshot(path), true);
    EXPECT_EQ(l.barsAxisTitle, QStringLiteral("mass%"));
    EXPECT_EQ(l.analysisCaption, QStringLiteral("Quellix-Quant (EPMA + uXRF-results combined)"));
    EXPECT_EQ(l.kenoCaption, QStringLiteral("EPMA-elements"));
    // This file has no E0 key, so the label is empty and nothing of the 20.5 read before is kept.
    EXPECT_TRUE(l.e0Text.isEmpty());

    write("[Flags]\nResultType=6\n");  // shown, caption unchanged
    l = ReadResultLabels(Snapshot(path), true);
    EXPECT_TRUE(l.showAnalysisType);
    EXPECT_TRUE(l.analysisCaption.isEmpty());

    write("[Flags]\nResultType=1\n");  // no Quellix attachment
    l = ReadResultLabels(Snapshot(path), false);
    EXPECT_EQ(l.analysisCaption, QStringLiteral("EPMA results"));
    EXPECT_TRUE(l.placeAnalysisType);

    // Only a positive result type shows the label; zero, negative, unreadable and empty values
    // hide it.
    for (const char* rt : {"0", "-2", "abc", ""}) {
        write(QByteArray("[Flags]\nResultType=") + rt + "\n");
        EXPECT_FALSE(ReadResultLabels(Snapshot(path), true).showAnalysisType) << rt;
    }
}

TEST_F(ControlFile, EnergyElementAndSimulRequests)
{
    write("[Flags]\nPos1_Top=300\nPos1_Left=500\n[Handles]\nEnergy=6.4\n");
    EnergyRequest e = ReadEnergyRequest(Snapshot(path), true);
    // The flag moves the window up by 75: 300 - 75 = 225, against 300 without it. The left edge is
    // shifted by 148 in either case, 500 - 148 = 352.
    EXPECT_EQ(e.top, 225);
    EXPECT_EQ(e.left, 352);
    EXPECT_EQ(e.energy, QStringLiteral("6.4"));
    e = ReadEnergyRequest(Snapshot(path), false);
    EXPECT_EQ(e.top, 300);

    write("[Handles]\nElement=26\nSeries=2\n");
    ElementRequest el = ReadElementRequest(Snapshot(path));
    EXPECT_TRUE(el.valid);
    EXPECT_EQ(el.atomicNumber, QStringLiteral("26"));
    EXPECT_EQ(el.series, 2);
    // The limits for marking hold here too, so 1 and 200 are refused although they are numbers.
    // Even an empty value is listed as a fault, since the request means nothing without an
    // element.
    for (const char* bad : {"", "0", "1", "200", "Fe", "-26"}) {
        write(QByteArray("[Handles]\nElement=") + bad + "\n");
        el = ReadElementRequest(Snapshot(path));
        EXPECT_FALSE(el.valid) << bad;
        EXPECT_FALSE(el.faults.isEmpty()) << bad;
    }

    struct Simul {
        const char* keys;
        bool oxides;
    } simuls[] = {{"oxy=yes\nxrf=yes\n", true},
                  {"oxy=yes\nxrf=no\n", false},
                  {"oxy=no\nxrf=yes\n", false},
                  {"", false}};
    for (const Simul& s : simuls) {
        write(QByteArray("[Handles]\n") + s.keys);
        EXPECT_EQ(ReadSimulOxides(Snapshot(path)), s.oxides) << s.keys;
    }
}

TEST_F(ControlFile, QuellixKeyIsReadOncePerRun)
{
    write("[Handles]\nNoQuellix=1\n");
    ApplyQuellixKey(Snapshot(path));
    EXPECT_EQ(QuellixEnabled, 0);
    // The key is now gone from the file, but the first reading stands until the state is reset.
    // After the reset the same file without the key enables Quellix.
    write("[Handles]\n");
    ApplyQuellixKey(Snapshot(path));
    EXPECT_EQ(QuellixEnabled, 0);
    ResetExternalControlState();
    ApplyQuellixKey(Snapshot(path));
    EXPECT_EQ(QuellixEnabled, 1);
}

TEST_F(ControlFile, AnswersKeepTheRestOfTheFile)
{
    write("; host file\r\n[Handles]\r\nStart=new\r\nFunction=PSE\r\nElement1=26\r\n");
    ASSERT_TRUE(WriteStartNo(path));
    // The file has no [Flags] section yet, so this answer has to add it as well as the key.
    ASSERT_TRUE(WriteRunningYes(path));
    const Snapshot s(path);
    EXPECT_EQ(s.text("Handles", QStringLiteral("Start")), QStringLiteral("no"));
    EXPECT_EQ(s.text("Handles", QStringLiteral("Function")), QStringLiteral("PSE"));
    EXPECT_EQ(s.text("Handles", QStringLiteral("Element1")), QStringLiteral("26"));
    EXPECT_EQ(s.text("Flags", QStringLiteral("Running")), QStringLiteral("yes"));
    // The host's comment and its CRLF line end must survive both answers.
    EXPECT_TRUE(contents().startsWith("; host file\r\n"));
}

TEST_F(ControlFile, VanishedOrUnwritableFiles)
{
    // No file: nothing to do, and no answer creates one.
    const Snapshot none(path);
    EXPECT_FALSE(none.exists());
    EXPECT_EQ(PlanTick(none, false, true, false).action, TickAction::Idle);
    EXPECT_FALSE(WriteStartNo(path));
    EXPECT_FALSE(WriteRunningYes(path));
    EXPECT_FALSE(QFile::exists(path));

    // The path is a folder: no crash, reads empty, the answer fails.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("orvane.ctr")));
    const Snapshot folder(path);
    EXPECT_EQ(PlanTick(folder, false, false, false).action, TickAction::Idle);
    EXPECT_FALSE(WriteStartNo(path));
    // The failed answer must not have replaced the folder with a file.
    EXPECT_TRUE(QFileInfo(path).isDir());

    // A folder that does not exist.
    EXPECT_FALSE(WriteStartNo(dir.path() + QStringLiteral("/gone/orvane.ctr")));
}

TEST_F(ControlFile, SnapshotIsOneReadingOfTheFile)
{
    write("[Handles]\nStart=new\nFunction=PSE\nNrElements=1\nElement1=26\nSeriesElement1=1\n");
    const Snapshot s(path);
    // The host rewrites the file while the tick runs.
    write("[Handles]\nStart=new\nFunction=energy\nNrElements=1\nElement1=abc\n");
    // Both the function and the marks come from the first text. Reading the file again would give
    // Energy here and no mark below, as the new Element1 is "abc", and could mix two requests in
    // one tick.
    EXPECT_EQ(PlanTick(s, false, true, false).function, Function::Pse);
    const MarkRequest r = ReadMarkRequest(s, false);
    ASSERT_EQ(r.marks.size(), 1u);
    EXPECT_EQ(r.marks[0].atomicNumber, QStringLiteral("26"));
}

TEST_F(ControlFile, HalfWrittenAndGarbageFiles)
{
    // The text with NUL bytes needs an explicit length, because a plain C string would end at its
    // first byte.
    const QByteArray cases[] = {
        "[Handles]\nStart=ne",                       // cut off in the middle of the value
        "[Handl",                                    // cut off in the section name
        QByteArray("\x00\xff\xfe[Handles]\x00Start=new\x00", 17),
        "[Handles]\nStart=new\nFunction=PSE\nNrElements=30\n",  // entries not yet written
        "=\n==\n[]\n[Handles\nStart\n",
    };
    for (const QByteArray& c : cases) {
        write(c);
        const Snapshot s(path);
        const TickPlan p = PlanTick(s, false, false, false);
        // A broken file may still run if Start=new arrived intact. It must then yield no marks and
        // a count within the limit, as with NrElements=30 and no entries written yet. Anything
        // else has to be idle; Close or Refuse would mean garbage was taken for a flag.
        if (p.action == TickAction::Run) {
            const MarkRequest r = ReadMarkRequest(s, false);
            EXPECT_LE(r.count, kMaxEntries);
            EXPECT_TRUE(r.marks.empty());
        } else {
            EXPECT_EQ(p.action, TickAction::Idle);
        }
    }
}

// An answer goes only into the request that was read. Each case changes the file between
// the read and the answer; `answered` says whether Start=no may go in.
TEST_F(ControlFile, AnswersGoOnlyIntoTheRequestThatWasRead)
{
    // The new request below differs only in 8.0 for 6.4 and has the same length, so the file size
    // alone cannot tell the two apart.
    const QByteArray request = "[Flags]\r\nRunning=yes\r\n[Handles]\r\nStart=new\r\nFunction=energy\r\nEnergy=6.4";
    struct Case {
        const char* what;
        std::function<void(ControlFile&)> meanwhile;
        bool answered;
    };
    const Case cases[] = {
        {"untouched", [](ControlFile&) {}, true},
        {"the program's own element signal",
         [](ControlFile& t) {
             // The program writes into the file itself between reading and answering. That changes
             // the file but not the host's request, so the answer must still go in.
             ASSERT_TRUE(orvane::ini::IniFile(t.path).writeStrings(
                 QStringLiteral("PSESet"), {{QStringLiteral("New"), QStringLiteral("yes")},
                                            {QStringLiteral("Element"), QStringLiteral("26")}}));
         },
         true},
        {"a new request of the same size",
         [](ControlFile& t) {
             t.write("[Flags]\r\nRunning=yes\r\n[Handles]\r\nStart=new\r\nFunction=energy\r\nEnergy=8.0");
         },
         false},
        {"a new request through a rename",
         [](ControlFile& t) {
             QFile f(t.path + QStringLiteral(".new"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Handles]\nStart=new\nFunction=PSE\n");
             f.close();
             // The rename puts a different file under the same path in one step, without the old
             // one being written to.
             ASSERT_TRUE(std::rename(QFile::encodeName(f.fileName()).constData(),
                                     QFile::encodeName(t.path).constData()) == 0);
         },
         false},
        {"removed", [](ControlFile& t) { ASSERT_TRUE(QFile::remove(t.path)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(request);
        Snapshot s(path);
        c.meanwhile(*this);
        // Taken after the change and before the answer, so it holds what the host left behind.
        const QByteArray before = contents();
        EXPECT_EQ(s.stillInPlace(), c.answered);
        EXPECT_EQ(s.answer("Handles", "Start", "no"), c.answered);
        if (c.answered) {
            EXPECT_EQ(orvane::ini::IniFile(path).readString("Handles", "Start", ""), "no");
            // A second answer of the same tick goes into the file as answered.
            EXPECT_TRUE(s.answer("Flags", "Running", "yes"));
        } else {
            EXPECT_EQ(contents(), before);  // a new request stays as the host wrote it
            // `before` is empty only in the removed case, so the file must be absent there and
            // present in the others.
            EXPECT_EQ(QFile::exists(path), !before.isEmpty());  // a removed file is not created
        }
    }
}

// A file larger than any request is not parsed: every value reads as its default and the
// tick only answers "no".
TEST_F(ControlFile, OversizedFileIsRefusedUnread)
{
    QByteArray big = "[Flags]\nRunning=yes\nClose=yes\n[Handles]\nStart=new\nFunction=PSE\n";
    // The padding alone has the size of the limit, so the flags and the request in front push the
    // file over it. They are valid, which shows that size decides before content: Running=yes
    // would otherwise give Refuse.
    big += QByteArray(kMaxRequestBytes, ';');
    write(big);
    const Snapshot s(path);
    EXPECT_TRUE(s.exists());
    EXPECT_TRUE(s.oversized());
    EXPECT_EQ(s.text("Handles", QStringLiteral("Start")), QString());
    const TickPlan p = PlanTick(s, false, false, false);
    EXPECT_EQ(p.action, TickAction::Reject);
    // A rejected file does not count as the first regular tick, so the instance does not take over
    // on its account.
    EXPECT_FALSE(p.firstTick);
    // Cutting to exactly the limit removes only padding, so Close=yes is now read and acted on.
    write(big.left(kMaxRequestBytes));  // at the limit: read
    EXPECT_EQ(PlanTick(Snapshot(path), false, true, false).action, TickAction::Close);
}

// The answer of a file too large to be held in memory is copied piece by piece: it must be
// the text the INI layer's write gives, for every place the key can be in.
TEST_F(ControlFile, PieceByPieceAnswerIsTheIniLayersText)
{
    // Lines and keys this long let the copy be tested where a line need not fit into one piece.
    const QByteArray longLine = QByteArray(200000, ';');
    const QByteArray longKey = QByteArray(70000, 'k') + "=1";
    // No row states an expected text: the INI layer's own write is the reference, so a change
    // there must be matched in AnsweredCopy.
    const struct { const char* name; QByteArray text; } cases[] = {
        {"key present", "[Flags]\nRunning=yes\n[Handles]\nStart=new\nFunction=PSE\n" + longLine + "\n"},
        {"key spelled otherwise", "[handles]\n  START = new \nFunction=PSE\n"},
        {"CRLF", "[Flags]\r\nRunning=yes\r\n[Handles]\r\nStart=new\r\n" + longLine + "\r\n"},
        {"no line end at the end", "[Handles]\nFunction=PSE\nStart=new"},
        {"key missing", "[Handles]\nFunction=PSE\n; note\n" + longKey + "\n\n[Other]\nA=1\n"},
        {"key missing, section last, no end", "[Other]\nA=1\n[Handles]\nFunction=PSE"},
        {"key in a repeated section", "[Handles]\nA=1\n[X]\nB=2\n[Handles]\nStart=new\n"},
        {"key only in another section", "[Flags]\nStart=new\n[Handles]\nA=1\n"},
        {"section missing", "[Flags]\nRunning=yes\n" + longLine},
        {"section missing, blank end", "[Flags]\nRunning=yes\n\n"},
        {"comment lines", "[Handles]\n;Start=new\n#Start=new\nStart=new\n"},
        {"unclosed bracket", "[Handles\nStart=new\n[Handles]\nx=1\n"},
        {"byte order mark", "\xEF\xBB\xBF[Handles]\r\nStart=new\r\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        write(c.text);
        const QString expectedPath = path + QStringLiteral(".ini");
        // QFile::copy does not overwrite, so the reference file of the previous case must go
        // first. The `.got` file is not removed, so from the second case on AnsweredCopy has to
        // replace an existing target.
        QFile::remove(expectedPath);
        ASSERT_TRUE(QFile::copy(path, expectedPath));
        ASSERT_TRUE(orvane::ini::IniFile(expectedPath).writeString(QStringLiteral("Handles"), QStringLiteral("Start"),
                                                                   QStringLiteral("no")))
            << c.name;
        const QString got = path + QStringLiteral(".got");
        ASSERT_TRUE(AnsweredCopy(path, got, "Handles", "Start", "no")) << c.name;
        QFile a(expectedPath), b(got);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // Compared as a plain condition, so a mismatch reports the case name and does not print
        // texts of some 200,000 bytes.
        EXPECT_TRUE(a.readAll() == b.readAll()) << c.name;
    }
}
