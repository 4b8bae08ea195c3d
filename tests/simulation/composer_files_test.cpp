// The composer's state file orvane.cmp and its composition store composer.ini: host
// requests taken once, round trips, the listing, and damaged or hostile file contents.
#include "simulation/composer_files.h"

#include "platform/ini.h"
#include "simulation/simulation_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane::composer;

namespace {

// Each test runs on a new fixture object and so in its own empty temporary folder, which is
// removed afterwards; no test sees another's files. The specimen record is global and lies outside
// this, so the tests that set SpecimenElementCount put it back to 0 at their end.
class ComposerFiles : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Ends in a slash so that tests can append a relative path directly, as the missing-folder
    // cases do.
    QString dir() const { return tmp.path() + QLatin1Char('/'); }
    QString cmp() const { return StateFilePath(dir()); }
    QString store() const { return StoreFilePath(dir()); }

    // Opened without the Text flag, so line ends reach the disk exactly as given, which the byte
    // comparisons depend on. The ASSERT leaves just this helper: a test carries on after a failed
    // write, although it is marked as failed.
    void write(const QString& path, const QByteArray& text) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // An unreadable file and an empty one both give an empty array; tests that care about the
    // difference use QFile::exists. The bytes come back untranslated, so "\r\n" can be compared.
    QByteArray read(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString value(const QString& path, const char* section, const char* key) const
    {
        return orvane::ini::IniFile(path).readString(QString::fromLatin1(section),
                                                     QString::fromLatin1(key), QStringLiteral("<none>"));
    }
};

// A composition as a host leaves it, with a simulation request.
const QByteArray kHostRequest =
    "[Data]\r\n"
    "CompName=Steel sample\r\n"
    "CompElements=3\r\n"
    "Z1=Fe\r\nC1=70\r\nZ2=Cr\r\nC2=18\r\nZ3=26\r\nC3=12\r\n"
    "atom=no\r\nsymb=yes\r\nE0=20\r\nTilt=0\r\n"
    "Simul=yes\r\nSimulOx=no\r\n";

}  // namespace

// A missing file gives no state at all, which a caller can tell apart from a state with empty
// fields.
TEST_F(ComposerFiles, MissingStateFileIsAFirstStart)
{
    EXPECT_FALSE(ReadComposerState(cmp()).has_value());
}

// Reading the state is not free of side effects: the call that reports the request also rewrites
// Simul to "no" on disk. That is why the first read returns true and the second, on the same path,
// returns false.
TEST_F(ComposerFiles, HostRequestIsTakenOnceAndTheFileSaysNoAtOnce)
{
    write(cmp(), kHostRequest);
    const auto s = ReadComposerState(cmp());
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->compName, QStringLiteral("Steel sample"));
    EXPECT_TRUE(s->compositionGiven);
    ASSERT_EQ(s->rowCount, 3);
    // Cells hold the text of the file unchanged: row 1 keeps the symbol "Fe" and row 3 the atomic
    // number "26", with no conversion between the two forms.
    EXPECT_EQ(s->elementCells[0], QStringLiteral("Fe"));
    EXPECT_EQ(s->concCells[1], QStringLiteral("18"));
    EXPECT_EQ(s->elementCells[2], QStringLiteral("26"));
    EXPECT_TRUE(s->elementCells[3].isEmpty());
    EXPECT_FALSE(s->atomPercent);
    EXPECT_TRUE(s->alwaysSymbols);
    EXPECT_EQ(s->e0Text, QStringLiteral("20"));
    EXPECT_EQ(s->tiltText, QStringLiteral("0"));
    EXPECT_TRUE(s->simulationRequested);
    EXPECT_FALSE(s->simulOxides);
    EXPECT_FALSE(s->requestResetFailed);
    EXPECT_EQ(value(cmp(), "Data", "Simul"), QStringLiteral("no"));
    // The rest of the file, line ends included, is as the host wrote it.
    QByteArray expected = kHostRequest;
    // QByteArray::replace changes every match, but "Simul=yes" occurs once here, since the oxide
    // key reads "SimulOx=no". The file must therefore differ from the request by this one value.
    expected.replace("Simul=yes", "Simul=no");
    EXPECT_EQ(read(cmp()), expected);

    const auto again = ReadComposerState(cmp());
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->simulationRequested);
}

TEST_F(ComposerFiles, OxideRequestWrittenByTheHostFunctionIsSeenByTheComposer)
{
    // The file starts without Simul and SimulOx, so the write has to add both keys. Passing true
    // asks for the oxide variant.
    write(cmp(), "[Data]\nCompElements=1\nZ1=Si\nC1=100\n");
    ASSERT_TRUE(WriteSimulationRequest(cmp(), true));
    auto s = ReadComposerState(cmp());
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->simulationRequested);
    EXPECT_TRUE(s->simulOxides);

    // The second request must write SimulOx=no explicitly; leaving the key alone would let the
    // earlier "yes" turn a plain request into an oxide one. The composition rows have to survive
    // both writes.
    ASSERT_TRUE(WriteSimulationRequest(cmp(), false));
    EXPECT_EQ(value(cmp(), "Data", "SimulOx"), QStringLiteral("no"));
    EXPECT_EQ(value(cmp(), "Data", "Z1"), QStringLiteral("Si"));
}

TEST_F(ComposerFiles, WithoutCompositionOnlyTheNameIsReadAndTheRequestStays)
{
    // With CompElements empty, the values after it are ignored: atom=yes still gives false and
    // E0=30 gives an empty text. Simul=yes is neither reported nor reset, so the request is still
    // in the file for a later read.
    write(cmp(), "[Data]\nCompName=kept\nCompElements=\natom=yes\nsymb=no\nE0=30\nSimul=yes\n");
    const auto s = ReadComposerState(cmp());
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->compName, QStringLiteral("kept"));
    EXPECT_FALSE(s->compositionGiven);
    EXPECT_EQ(s->rowCount, 0);
    EXPECT_FALSE(s->atomPercent);
    EXPECT_TRUE(s->e0Text.isEmpty());
    EXPECT_FALSE(s->simulationRequested);
    EXPECT_EQ(value(cmp(), "Data", "Simul"), QStringLiteral("yes"));
}

TEST_F(ComposerFiles, RowCountFromHostIsRoundedAndHeldToTheGrid)
{
    // Halves round up, so "2.5" gives 3, where rounding to even would give 2. "2147483648" is one
    // more than a 32-bit int holds, so the limit has to apply before the conversion to int. "inf"
    // gives 0 and is not cut to 30, as "500" is.
    struct Case {
        const char* count;
        int rows;
    } cases[] = {{"3", 3}, {"2.5", 3}, {"11", 11}, {"30", 30}, {"31", 30}, {"500", 30},
                 {"2147483648", 30}, {"-3", 0}, {"abc", 0}, {"nan", 0}, {"inf", 0}};
    // Forty filled rows are more than the grid takes, so a result of 30 comes from the limit and
    // not from keys running out.
    QByteArray rows;
    for (int i = 1; i <= 40; ++i)
        rows += "Z" + QByteArray::number(i) + "=Fe\nC" + QByteArray::number(i) + "=1\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        write(cmp(), "[Data]\nCompElements=" + QByteArray(c.count) + "\n" + rows);
        const auto s = ReadComposerState(cmp());
        ASSERT_TRUE(s.has_value());
        // A count that is negative or unreadable still means a composition was given, with 0 rows.
        // This differs from an empty CompElements, which means none was given.
        EXPECT_TRUE(s->compositionGiven);
        EXPECT_EQ(s->rowCount, c.rows);
        // Checks both sides of the boundary: cells below the row count are filled, and the rest
        // stay empty even though the file has values for them.
        for (int i = 0; i < kMaxRows; ++i)
            EXPECT_EQ(s->elementCells[i].isEmpty(), i >= c.rows);
    }
}

TEST_F(ComposerFiles, SwitchesCompareTheWordYesExactly)
{
    // An empty "symb=" gives false while an absent symb gives true, so the default stands in for a
    // missing key and not for an empty value.
    struct Case {
        const char* lines;
        bool atom;
        bool symbols;
    } cases[] = {
        {"", false, true},                        // symb missing counts "yes"
        {"atom=yes\nsymb=yes\n", true, true},
        {"atom=Yes\nsymb=no\n", false, false},
        {"atom=1\nsymb=\n", false, false},
        {"ATOM=yes\nSYMB=YES\n", true, false},    // key names are case-insensitive, values not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // Section and count key are in lower case here, so each case also needs names to match
        // without regard to case.
        write(cmp(), "[data]\ncompelements=1\n" + QByteArray(c.lines));
        const auto s = ReadComposerState(cmp());
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->atomPercent, c.atom);
        EXPECT_EQ(s->alwaysSymbols, c.symbols);
    }
}

// Beam energy and tilt go into the spectrum window's edits: a file that holds something
// else there (a host wrote it, or an older version stored a host's "nan(0x7ff)") gives
// them nothing, and says so for the log; the rest of the state is read as usual.
TEST_F(ComposerFiles, BeamEnergyAndTiltAreTakenOnlyAsNumbers)
{
    // Accepted text is handed on as written: "-2,5" keeps its comma. Empty text is no problem and
    // counts 0. "1e39" is a well-formed number but exceeds the float range of about 3.4e38, so it
    // is refused. Each refused field adds one problem, and the other field is still taken.
    struct Case {
        const char* e0;
        const char* tilt;
        const char* e0Taken;
        const char* tiltTaken;
        int problems;
    } cases[] = {
        {"20", "45", "20", "45", 0},
        {"15.5", "-2,5", "15.5", "-2,5", 0},
        {"", "", "", "", 0},
        {"inf", "nan(0x7ff)", "", "", 2},
        {"20", "0x7ff)", "20", "", 1},
        {"1e39", "30", "", "30", 1},
        {"abc", "***", "", "", 2},
    };
    for (const Case& c : cases) {
        write(cmp(), QByteArray("[Data]\r\nCompElements=1\r\nZ1=Fe\r\nC1=100\r\nE0=") + c.e0 +
                         "\r\nTilt=" + c.tilt + "\r\nSimul=yes\r\n");
        const auto s = ReadComposerState(cmp());
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->e0Text, QLatin1String(c.e0Taken)) << c.e0;
        EXPECT_EQ(s->tiltText, QLatin1String(c.tiltTaken)) << c.tilt;
        EXPECT_EQ(s->problems.size(), c.problems) << c.e0 << " " << c.tilt;
        // A refused energy or tilt must not cost the rows or the pending request.
        EXPECT_EQ(s->rowCount, 1);
        EXPECT_TRUE(s->simulationRequested);
    }
}

TEST_F(ComposerFiles, SavedStateReadsBackAndLeavesTheRequestKeys)
{
    // The file already holds a comment line, request keys and a foreign section. Saving has to
    // merge into it; writing a new file from the state alone would lose all three.
    write(cmp(), "; written by the host\r\n[Data]\r\nSimul=yes\r\nSimulOx=yes\r\n[Other]\r\nx=1\r\n");
    ComposerState s;
    s.compName = QStringLiteral("glass");
    s.rowCount = 4;  // the fourth row is the carbon row of a coat: empty cells
    s.elementCells[0] = QStringLiteral("Si");
    s.concCells[0] = QStringLiteral("46.74");
    s.elementCells[1] = QStringLiteral("O ");
    s.concCells[1] = QStringLiteral("53.26");
    s.elementCells[2] = QStringLiteral("11");
    s.concCells[2] = QStringLiteral("0.100");
    s.atomPercent = true;
    s.alwaysSymbols = false;
    s.e0Text = QStringLiteral("15");
    s.tiltText = QStringLiteral("30");
    ASSERT_TRUE(SaveComposerState(cmp(), s));

    const QByteArray text = read(cmp());
    EXPECT_TRUE(text.startsWith("; written by the host\r\n"));
    // An empty row is still written, with both keys present, so that four rows are in the file to
    // match the count of 4.
    EXPECT_TRUE(text.contains("Z4=\r\nC4=\r\n"));
    EXPECT_TRUE(text.contains("[Other]\r\nx=1\r\n"));
    // Checked before the state is read back, because reading takes the pending request and
    // rewrites the file.
    EXPECT_EQ(value(cmp(), "Data", "SimulOx"), QStringLiteral("yes"));

    const auto back = ReadComposerState(cmp());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->compName, s.compName);
    EXPECT_EQ(back->rowCount, 4);
    // The whole array is compared, so the cells after row 4 must come back empty as well.
    std::array<QString, kMaxRows> cells = s.elementCells;
    cells[1] = QStringLiteral("O");  // INI values are trimmed
    EXPECT_EQ(back->elementCells, cells);
}

TEST_F(ComposerFiles, SavedStateReadsBackWithPaddedSymbolTrimmed)
{
    // No file exists yet, so saving must create it. The units and symbol switches are left at
    // their defaults, false and true, and have to return unchanged.
    ComposerState s;
    s.rowCount = 2;
    s.elementCells[0] = QStringLiteral("C ");
    s.elementCells[1] = QStringLiteral("Fe");
    ASSERT_TRUE(SaveComposerState(cmp(), s));
    const auto back = ReadComposerState(cmp());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->elementCells[0], QStringLiteral("C"));
    // In Qt a null QString equals an empty one, so this passes for either kind of empty cell.
    EXPECT_EQ(back->concCells[0], QString());
    EXPECT_EQ(back->atomPercent, false);
    EXPECT_EQ(back->alwaysSymbols, true);
}

// The row count is still 0, and saving then returns true without creating a file. A true result
// therefore does not prove that a file exists.
TEST_F(ComposerFiles, EmptyCompositionIsNotSaved)
{
    ComposerState s;
    s.compName = QStringLiteral("x");
    EXPECT_TRUE(SaveComposerState(cmp(), s));
    EXPECT_FALSE(QFile::exists(cmp()));
}

TEST_F(ComposerFiles, FailedWritesAreReportedAndLeaveNothingBehind)
{
    // The parent folders do not exist, and none of the writers may create them; each has to return
    // false.
    const QString missingFolder = dir() + QStringLiteral("no/such/folder/orvane.cmp");
    ComposerState s;
    s.rowCount = 1;
    s.elementCells[0] = QStringLiteral("Fe");
    EXPECT_FALSE(SaveComposerState(missingFolder, s));
    EXPECT_FALSE(WriteSimulationRequest(missingFolder, false));
    EXPECT_FALSE(WriteAlwaysSymbols(missingFolder, true));
    EXPECT_FALSE(WriteBeamEnergyText(missingFolder, QStringLiteral("20")));
    EXPECT_FALSE(WriteTiltText(missingFolder, QStringLiteral("0")));
    EXPECT_FALSE(QFile::exists(missingFolder));

    // A folder where the file should be: nothing is written, and a request in such a
    // "file" cannot be reset (it reads as empty, so none is seen).
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("orvane.cmp")));
    EXPECT_FALSE(SaveComposerState(cmp(), s));
    const auto r = ReadComposerState(cmp());
    // Unlike a missing file, a folder at this path yields a state, just one without a composition.
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->compositionGiven);
}

TEST_F(ComposerFiles, SingleKeysChangeOnlyTheirValue)
{
    write(cmp(), kHostRequest);
    ASSERT_TRUE(WriteAlwaysSymbols(cmp(), false));
    ASSERT_TRUE(WriteBeamEnergyText(cmp(), QStringLiteral("25")));
    ASSERT_TRUE(WriteTiltText(cmp(), QStringLiteral("45")));
    QByteArray expected = kHostRequest;
    // Compared as raw bytes and not through ReadComposerState, which would reset Simul. The
    // pending "Simul=yes" must survive the three single-key writes.
    expected.replace("symb=yes", "symb=no").replace("E0=20", "E0=25").replace("Tilt=0", "Tilt=45");
    EXPECT_EQ(read(cmp()), expected);
}

// ---- composer.ini -------------------------------------------------------------------

namespace {

// Fractions run from 0 to 1, not in percent, and add up to 1 in both units: 0.777 and 0.223 by
// mass, 0.5 and 0.5 by atoms. Element order is 26, then 8.
StoredComposition FeO(const char* name, bool atom)
{
    StoredComposition c;
    c.name = QString::fromLatin1(name);
    c.count = 2;
    c.z = {26, 8};
    c.atomUnits = atom;
    if (atom)
        c.fractions = {0.5f, 0.5f};
    else
        c.fractions = {0.777f, 0.223f};
    return c;
}

}  // namespace

TEST_F(ComposerFiles, SameNameTwiceGivesTwoEntriesAndBothAreListed)
{
    // The result is the one-based number of the new section, and 0 stands for failure.
    // LoadComposition counts from zero, so entry 1 is loaded with index 0.
    EXPECT_EQ(AppendComposition(store(), FeO("oxide", false)), 1);
    EXPECT_EQ(AppendComposition(store(), FeO("oxide", true)), 2);
    EXPECT_EQ(value(store(), "ROOT", "NrComposed"), QStringLiteral("2"));

    // The second argument picks the language of the closing "delete all" entry: 0 for English, 1
    // for German. That entry makes the list one longer than the store.
    CompositionList en = ListCompositions(store(), 0);
    EXPECT_TRUE(en.fileExists);
    EXPECT_TRUE(en.replaceEntries);
    EXPECT_EQ(en.entries, (QStringList{QStringLiteral("oxide"), QStringLiteral("oxide"),
                                       QStringLiteral("--> delete all")}));
    CompositionList de = ListCompositions(store(), 1);
    EXPECT_EQ(de.entries.last(), QStringLiteral("--> alle löschen"));
}

TEST_F(ComposerFiles, StoredCompositionLoadsWithItsUnitsAndPercentTexts)
{
    ASSERT_EQ(AppendComposition(store(), FeO("mass", false)), 1);
    ASSERT_EQ(AppendComposition(store(), FeO("atom", true)), 2);

    const LoadedComposition mass = LoadComposition(store(), 0);
    ASSERT_EQ(mass.status, LoadStatus::Loaded);
    EXPECT_EQ(mass.composition.name, QStringLiteral("mass"));
    EXPECT_FALSE(mass.composition.atomUnits);
    EXPECT_EQ(mass.composition.count, 2);
    EXPECT_EQ(mass.composition.z[0], 26);
    EXPECT_EQ(mass.composition.fractions[1], 0.223f);  // float written with 15 digits reads back exactly
    EXPECT_EQ(mass.elementCells[0], QStringLiteral("26"));
    EXPECT_EQ(mass.elementCells[1], QStringLiteral("8"));
    // The cells are display texts made from the fractions, times 100 with two decimals here: 0.777
    // becomes "77.70". The composition itself keeps the fraction.
    EXPECT_EQ(mass.concCells[0], QStringLiteral("77.70"));
    EXPECT_EQ(mass.concCells[1], QStringLiteral("22.30"));

    const LoadedComposition atom = LoadComposition(store(), 1);
    ASSERT_EQ(atom.status, LoadStatus::Loaded);
    EXPECT_TRUE(atom.composition.atomUnits);
    EXPECT_EQ(atom.concCells[0], QStringLiteral("50.00"));
    EXPECT_EQ(value(store(), "COMPOSED2", "AtomUnits"), QStringLiteral("yes"));
    EXPECT_EQ(value(store(), "COMPOSED2", "C1"), QStringLiteral("0.5"));

    // The "delete all" entry and anything past the store have no elements.
    EXPECT_EQ(LoadComposition(store(), 2).status, LoadStatus::NoElements);
    EXPECT_EQ(LoadComposition(store(), -1).status, LoadStatus::NoElements);
    EXPECT_EQ(LoadComposition(store(), 1 << 30).status, LoadStatus::NoElements);
}

TEST_F(ComposerFiles, SpecimenRecordGoesIntoTheStoreAndBack)
{
    // The two concentration arrays hold different numbers so that the test can tell which one was
    // used: atom units take SpecimenConcAlt (0.4), mass units take SpecimenConc (0.7).
    SpecimenElementCount = 3;
    SpecimenZ[0] = 26; SpecimenZ[1] = 8; SpecimenZ[2] = 6;
    SpecimenConc[0] = 0.7f; SpecimenConc[1] = 0.3f; SpecimenConc[2] = 0.0f;
    SpecimenConcAlt[0] = 0.4f; SpecimenConcAlt[1] = 0.6f; SpecimenConcAlt[2] = 0.0f;

    const StoredComposition atom = CompositionFromSpecimen(QStringLiteral("a"), true, 3);
    EXPECT_EQ(atom.count, 3);
    EXPECT_EQ(atom.fractions[0], 0.4f);
    const StoredComposition mass = CompositionFromSpecimen(QStringLiteral("m"), false, 3);
    // A record that ends in a carbon row added for a coat: only the typed rows are stored.
    EXPECT_EQ(CompositionFromSpecimen(QStringLiteral("m"), false, 2).count, 2);
    EXPECT_EQ(mass.fractions[0], 0.7f);
    ASSERT_EQ(AppendComposition(store(), atom), 1);

    // Clears the record so that the values checked below can only have come through the store.
    SpecimenElementCount = 0;
    SpecimenZ = {};
    SpecimenConc = {};
    const LoadedComposition loaded = LoadComposition(store(), 0);
    ASSERT_EQ(loaded.status, LoadStatus::Loaded);
    ApplyToSpecimen(loaded.composition);
    EXPECT_EQ(SpecimenElementCount, 3);
    EXPECT_EQ(SpecimenZ[2], 6);
    EXPECT_EQ(SpecimenConc[1], 0.6f);  // atom fractions until the next normalisation

    // The stored count is the smallest of the rows asked for, the record's count and kMaxRows, and
    // not below 0: 2 of 3 rows gives 2, 500 of 500 gives kMaxRows, and 3 rows of a record with
    // count -2 gives 0.
    SpecimenElementCount = 500;  // never read past the record
    EXPECT_EQ(CompositionFromSpecimen(QString(), false, 500).count, kMaxRows);
    SpecimenElementCount = -2;
    EXPECT_EQ(CompositionFromSpecimen(QString(), false, 3).count, 0);
    SpecimenElementCount = 0;
}

TEST_F(ComposerFiles, EntryValuesFromOutsideAreCheckedBeforeTheyReachTheSpecimen)
{
    // Unreadable values are treated by what they are. A bad count gives NoElements and a bad
    // concentration becomes 0, but a bad or missing element number also becomes 0, which lies
    // outside 1 to 95 and makes the entry Damaged. A count above 30 is refused, not cut down as in
    // the state file.
    struct Case {
        const char* section;
        LoadStatus status;
    } cases[] = {
        {"NrElements=2\nZ1=26\nC1=0.5\nZ2=8\nC2=0.5\n", LoadStatus::Loaded},
        {"NrElements=2\nZ1=26\nC1=0,5\nZ2=26\nC2=0.5\n", LoadStatus::Loaded},  // comma, duplicate
        {"NrElements=1\nZ1=1\nC1=1\n", LoadStatus::Loaded},                    // hydrogen is allowed
        {"NrElements=1\nZ1=95\nC1=abc\n", LoadStatus::Loaded},                 // not a number: 0
        {"NrElements=1\nZ1=26\nC1=nan\n", LoadStatus::Loaded},                 // not a number: 0
        {"NrElements=1\nZ1=26\n", LoadStatus::Loaded},                         // missing: 0
        {"NrElements=0\nZ1=26\nC1=1\n", LoadStatus::NoElements},
        {"NrElements=-4\n", LoadStatus::NoElements},
        {"NrElements=abc\nZ1=26\nC1=1\n", LoadStatus::NoElements},
        {"ComposeName=only a name\n", LoadStatus::NoElements},
        {"NrElements=31\n", LoadStatus::Damaged},
        {"NrElements=500\nZ1=26\nC1=1\n", LoadStatus::Damaged},
        {"NrElements=1\nZ1=0\nC1=1\n", LoadStatus::Damaged},
        {"NrElements=1\nZ1=96\nC1=1\n", LoadStatus::Damaged},
        {"NrElements=1\nZ1=120\nC1=1\n", LoadStatus::Damaged},
        {"NrElements=1\nZ1=-26\nC1=1\n", LoadStatus::Damaged},
        {"NrElements=1\nZ1=Fe\nC1=1\n", LoadStatus::Damaged},  // not a number: 0
        {"NrElements=2\nZ1=26\nC1=1\n", LoadStatus::Damaged},  // second row missing
        {"NrElements=1\nZ1=26\nC1=-0.1\n", LoadStatus::Damaged},
        {"NrElements=1\nZ1=26\nC1=1.5\n", LoadStatus::Damaged},
        {"NrElements=1\nZ1=26\nC1=1e400\n", LoadStatus::Loaded},  // overflows: not a number, 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        write(store(), "[ROOT]\nNrComposed=1\n[COMPOSED1]\n" + QByteArray(c.section));
        SpecimenElementCount = 7;
        const LoadedComposition r = LoadComposition(store(), 0);
        EXPECT_EQ(r.status, c.status);
        if (r.status == LoadStatus::Damaged) {
            EXPECT_FALSE(r.problem.isEmpty());
        }
        if (r.status == LoadStatus::Loaded) {
            // Whatever text the file held, a loaded entry must keep to these ranges, because its
            // values can go straight into the specimen record.
            for (int i = 0; i < r.composition.count; ++i) {
                EXPECT_GE(r.composition.z[i], 1);
                EXPECT_LE(r.composition.z[i], 95);
                EXPECT_GE(r.composition.fractions[i], 0.0f);
                EXPECT_LE(r.composition.fractions[i], 1.0f);
            }
        }
    }
    SpecimenElementCount = 0;
}

TEST_F(ComposerFiles, ListingFollowsTheCountAndShowsMissingEntriesEmpty)
{
    EXPECT_FALSE(ListCompositions(store(), 0).fileExists);

    // The count decides, not the sections: COMPOSED1 is present, yet with a count of 0 there is
    // nothing to put in the list.
    write(store(), "[ROOT]\nNrComposed=0\n[COMPOSED1]\nComposeName=a\nNrElements=1\n");
    CompositionList none = ListCompositions(store(), 0);
    EXPECT_TRUE(none.fileExists);
    EXPECT_FALSE(none.replaceEntries);

    // Section 2 is left out on purpose. Its empty line keeps "c" at index 2, which loads section
    // 3; skipping the gap would shift every later entry onto the wrong section.
    write(store(), "[ROOT]\nNrComposed=3\n[COMPOSED1]\nComposeName=a\nNrElements=1\nZ1=26\nC1=1\n"
                   "[composed3]\nComposeName=c\nNrElements=1\nZ1=8\nC1=1\n");
    CompositionList list = ListCompositions(store(), 0);
    EXPECT_EQ(list.entries, (QStringList{QStringLiteral("a"), QString(), QStringLiteral("c"),
                                         QStringLiteral("--> delete all")}));
    EXPECT_EQ(LoadComposition(store(), 1).status, LoadStatus::NoElements);  // missing section
    EXPECT_EQ(LoadComposition(store(), 2).composition.z[0], 8);
}

TEST_F(ComposerFiles, HugeCountNeitherHangsNorOverflows)
{
    // The list ends after the last section that exists, so a count of 2147483647 gives one name
    // plus the closing entry, not billions of empty lines.
    write(store(), "[ROOT]\nNrComposed=2147483647\n[COMPOSED1]\nComposeName=a\n");
    CompositionList list = ListCompositions(store(), 0);
    EXPECT_EQ(list.entries, (QStringList{QStringLiteral("a"), QStringLiteral("--> delete all")}));
    // The count is repaired by the next entry.
    EXPECT_EQ(AppendComposition(store(), FeO("new", false)), 2);
    EXPECT_EQ(value(store(), "ROOT", "NrComposed"), QStringLiteral("2"));

    // A store that is full refuses the entry and stays as it was.
    write(store(), "[ROOT]\nNrComposed=1000\n[COMPOSED1000]\nComposeName=last\n");
    const QByteArray before = read(store());
    EXPECT_EQ(AppendComposition(store(), FeO("new", false)), 0);
    EXPECT_EQ(read(store()), before);
    EXPECT_EQ(ListCompositions(store(), 0).entries.size(), kMaxStoredCompositions + 1);
}

TEST_F(ComposerFiles, DamagedCountNeverOverwritesAStoredComposition)
{
    write(store(), "[ROOT]\nNrComposed=abc\n[COMPOSED1]\nComposeName=first\nNrElements=1\nZ1=26\nC1=1\n"
                   "[COMPOSED2]\nComposeName=second\nNrElements=1\nZ1=8\nC1=1\n");
    // With an unreadable count, the new number comes from the highest existing section, 2, plus
    // one. Relying on a count of 0 would write over COMPOSED1.
    EXPECT_EQ(AppendComposition(store(), FeO("third", false)), 3);
    EXPECT_EQ(value(store(), "COMPOSED1", "ComposeName"), QStringLiteral("first"));
    EXPECT_EQ(value(store(), "COMPOSED2", "ComposeName"), QStringLiteral("second"));
    EXPECT_EQ(value(store(), "ROOT", "NrComposed"), QStringLiteral("3"));

    write(store(), "[ROOT]\nNrComposed=-4\n");
    EXPECT_EQ(AppendComposition(store(), FeO("x", false)), 1);
}

TEST_F(ComposerFiles, FailedAppendChangesNothing)
{
    // A missing folder is not created for the store; the append returns 0, its failure value.
    EXPECT_EQ(AppendComposition(dir() + QStringLiteral("missing/composer.ini"), FeO("x", false)), 0);
    ASSERT_TRUE(QDir(dir()).mkdir(QStringLiteral("composer.ini")));
    EXPECT_EQ(AppendComposition(store(), FeO("x", false)), 0);
    EXPECT_FALSE(DeleteCompositionStore(store()));  // a folder is not removed
}

TEST_F(ComposerFiles, DeletingTheStore)
{
    EXPECT_TRUE(DeleteCompositionStore(store()));  // nothing there
    ASSERT_EQ(AppendComposition(store(), FeO("x", false)), 1);
    EXPECT_TRUE(DeleteCompositionStore(store()));
    EXPECT_FALSE(QFile::exists(store()));
    EXPECT_FALSE(ListCompositions(store(), 0).fileExists);
}

// The largest store the program writes (1000 compositions of 30 rows, long names, every
// fraction with 15 digits) stays within the size limit and lists completely; anything
// larger is refused as damaged at once and stays as it was.
TEST_F(ComposerFiles, StoreSizeLimitLiesAboveTheLargestStoreWeWrite)
{
    // Builds the text by hand, with names of 120 characters and two-digit element numbers, to
    // reach the largest size quickly: about 1.1 million bytes.
    QByteArray full = "[ROOT]\r\nNrComposed=1000\r\n";
    for (int k = 1; k <= kMaxStoredCompositions; ++k) {
        full += "[COMPOSED" + QByteArray::number(k) + "]\r\nComposeName=" + QByteArray(120, 'n')
                + "\r\nNrElements=30\r\nAtomUnits=yes\r\n";
        for (int i = 1; i <= kMaxRows; ++i)
            full += "Z" + QByteArray::number(i) + "=95\r\nC" + QByteArray::number(i) + "="
                    + orvane::ini::formatIniFloat(0.0123456789012345).toLatin1() + "\r\n";
    }
    // The factor of two leaves room above the largest regular store. Raising the row or entry
    // limits, or writing longer values, uses up this margin.
    ASSERT_LT(full.size(), kMaxStoreBytes / 2);
    write(store(), full);
    const CompositionList list = ListCompositions(store(), 0);
    EXPECT_FALSE(list.damaged);
    EXPECT_EQ(list.entries.size(), kMaxStoredCompositions + 1);
    EXPECT_EQ(LoadComposition(store(), kMaxStoredCompositions - 1).status, LoadStatus::Loaded);

    // A damaged store: one huge section of garbage lines behind a valid start.
    QByteArray damaged = "[ROOT]\nNrComposed=1000000\n[COMPOSED1]\nComposeName=a\nNrElements=1\nZ1=26\nC1=1\n";
    // Each pass adds a section named after the current byte size, which keeps the names distinct.
    // The loop ends with the first size above kMaxStoreBytes.
    while (damaged.size() <= kMaxStoreBytes)
        damaged += "[COMPOSED" + QByteArray::number(damaged.size()) + "]\nx=y\n";
    write(store(), damaged);
    const CompositionList refused = ListCompositions(store(), 0);
    EXPECT_TRUE(refused.fileExists);
    EXPECT_TRUE(refused.damaged);
    // The file is reported as existing but damaged, with no entries, not even the "delete all"
    // line. Its first section would be valid alone, yet loading it is refused too, because the
    // size rules out the whole file.
    EXPECT_FALSE(refused.replaceEntries);
    EXPECT_TRUE(refused.entries.isEmpty());
    EXPECT_FALSE(refused.problem.isEmpty());
    const LoadedComposition load = LoadComposition(store(), 0);
    EXPECT_EQ(load.status, LoadStatus::Damaged);
    EXPECT_FALSE(load.problem.isEmpty());
    EXPECT_EQ(AppendComposition(store(), FeO("x", false)), 0);
    EXPECT_EQ(read(store()), damaged);
}
