// The overlap search: classic EDX overlaps in the generated tables, escape peaks, the
// searched line left out, exact tolerance bounds and eV differences on small tables,
// which lines each atomic number contributes, separators, chart marks and data errors.
#include "elements/overlap_search.h"
#include "platform/dbase.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <shapefil.h>
#include <xraylib/xraylib.h>

#include <utime.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ov = orvane::overlap;

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace orvane::overlap {
// GoogleTest finds a PrintTo by argument-dependent lookup, so this overload has to stand in the
// namespace of ElementColour. Moved elsewhere, a failed comparison of marks would print raw bytes
// instead of, say, 26:colour.
void PrintTo(const ElementColour& c, std::ostream* os)
{
    *os << c.atomicNumber.toStdString() << ":" << c.colour;
}
}  // namespace orvane::overlap

namespace {

// writeTable creates one column per name, in this order, after the two element columns. The names
// have at most ten characters, the limit for a dBase field name. The order is that of the file
// alone and differs from the order in which the search lists the lines of an element.
const char* const kLineFields[] = {
    "K_ALPHA1", "K_ALPHA2", "K_BETA1", "K_BETA2", "K_BETA3", "L_ALPHA1", "L_ALPHA2",
    "L_BETA2_15", "L_L", "L_BETA6", "L_BETA1", "L_GAMMA1", "L_ETA", "L_BETA3", "L_BETA4",
    "L_GAMMA2", "L_GAMMA3", "M_ALPHA1_2", "M_Z", "M_BETA", "M_GAMMA", "M_N4_M2", "M_N3_M1",
    "M_Z2", "M_O4_M3", "M_N1_M3"};

// One element row of a small table. A line that is missing from the map is written as blank text,
// and a key that is not in kLineFields is never looked up, so a misspelt field name leaves that
// line blank without a message.
struct FixtureRecord {
    int z;
    const char* symbol;
    std::map<std::string, std::string> lines;  // field -> energy text
};

// Writes EdxData1.DBF with the given records into `folder`; `skipField` leaves one line
// field out of the table.
void writeTable(const QString& folder, const std::vector<FixtureRecord>& records,
                const std::string& skipField = {})
{
    // The table is first written under a provisional name because DBFCreate puts its own
    // lower-case .dbf extension on the path. The name the search opens has an upper-case
    // extension, which matters on a case-sensitive file system, so the finished file is renamed at
    // the end.
    const QByteArray base = QFile::encodeName(QDir(folder).filePath(QStringLiteral("fixture")));
    DBFHandle h = DBFCreate(base.constData());
    ASSERT_NE(h, nullptr);
    DBFAddNativeFieldType(h, "ATOMIC_NR", 'N', 3, 0);
    DBFAddNativeFieldType(h, "EL_SYMB", 'C', 2, 0);
    std::vector<std::string> fields;
    for (const char* f : kLineFields) {
        // The default empty skipField equals no field name, so without the argument the table gets
        // the full set of columns.
        if (f == skipField)
            continue;
        // Records the columns really created. The position in this list plus two is the column
        // number below, so a skipped field shifts the later ones consistently.
        fields.push_back(f);
        DBFAddNativeFieldType(h, f, 'C', 7, 0);
    }
    for (size_t r = 0; r < records.size(); ++r) {
        const int row = static_cast<int>(r);
        DBFWriteIntegerAttribute(h, row, 0, records[r].z);
        DBFWriteStringAttribute(h, row, 1, records[r].symbol);
        for (size_t f = 0; f < fields.size(); ++f) {
            // The lookup uses find and not the bracket operator, because the records are const and
            // a missing line is an ordinary case that becomes an empty text. Columns 0 and 1 hold
            // number and symbol, hence the offset of 2.
            const auto it = records[r].lines.find(fields[f]);
            DBFWriteStringAttribute(h, row, static_cast<int>(f) + 2,
                                    it == records[r].lines.end() ? "" : it->second.c_str());
        }
    }
    // Closing writes the header and the last record to disk, so it has to come before the rename
    // and before a search opens the file.
    DBFClose(h);
    // QFile::rename does not overwrite. The folder must not yet hold an EdxData1.DBF, so a caller
    // that wants a new table in the same folder removes the old one first.
    ASSERT_TRUE(QFile::rename(QDir(folder).filePath(QStringLiteral("fixture.dbf")),
                              QDir(folder).filePath(QStringLiteral("EdxData1.DBF"))));
}

// ORVANE_BIN_DIR comes from the build as a string literal and names the folder in which the target
// orvane_tables leaves its tables.
QString generatedTables()
{
    return QStringLiteral(ORVANE_BIN_DIR);
}

void requireGeneratedTables()
{
    // A fatal assertion returns from the function it stands in, which is this helper and not the
    // test that called it. A missing table therefore shows this message first, followed by the
    // failures of the test itself.
    ASSERT_TRUE(QFileInfo::exists(generatedTables() + QStringLiteral("/EdxData1.DBF")))
        << "build the target orvane_tables first";
}

// A search for a typed energy.
ov::SearchInput typedEnergy(const QString& folder, const QString& energy, const QString& tolerance)
{
    // The typed energy stands in for both the line name and the energy text. The current element
    // is still set to 26, so that tests can check that a typed search does not mark iron as the
    // searched element.
    ov::SearchInput in;
    in.tableFolder = folder;
    in.searchedCaption = QStringLiteral(" ?");
    in.selectedLineName = energy;
    in.selectedLineEnergyText = energy;
    // toFloat reads the C locale, so a decimal comma as in 1,005 yields 0 here. The bound test
    // uses such a text and still expects a difference of 5 eV, which works only when the search
    // goes by the energy text.
    in.selectedLineEnergy = energy.toFloat();
    in.currentAtomicNumber = QStringLiteral("26");
    in.toleranceText = tolerance;
    in.escapePeaks = false;
    return in;
}

// A search for a line of the current element, as the line pickers set it up.
ov::SearchInput pickedLine(const QString& folder, int z, const QString& symbol, const QString& line,
                           const QString& energy, const QString& tolerance)
{
    // The caption has four blanks between symbol and line and comes back unchanged as the chart's
    // panel text, while the line name has one blank. escapePeaks and allLines keep the defaults of
    // SearchInput, so a test that depends on either sets it itself.
    ov::SearchInput in;
    in.tableFolder = folder;
    in.searchedCaption = symbol + QStringLiteral("    ") + line;
    in.selectedLineName = symbol + QLatin1Char(' ') + line;
    in.selectedLineEnergyText = energy;
    in.selectedLineEnergy = energy.toFloat();
    in.currentAtomicNumber = QString::number(z);
    in.toleranceText = tolerance;
    return in;
}

// One line of the result list, with the texts as they are displayed. A separator row carries five
// dashes in each of the four columns.
struct Row {
    QString number, name, energy, difference;
};

// Joins the four parallel columns of a result by index. The size checks come first because one
// index is used for all of them, and the texts are copied, so the returned rows do not depend on
// the SearchResult.
std::vector<Row> rows(const ov::SearchResult& r)
{
    EXPECT_EQ(r.names.size(), r.numbers.size());
    EXPECT_EQ(r.energies.size(), r.numbers.size());
    EXPECT_EQ(r.differences.size(), r.numbers.size());
    std::vector<Row> out;
    for (int i = 0; i < r.numbers.size(); ++i)
        out.push_back({r.numbers[i], r.names[i], r.energies[i], r.differences[i]});
    return out;
}

// Returns the first match as a pointer into the given vector, so the vector has to outlive its
// use. Where the rows are a temporary, the result may only be compared with nullptr within the
// same expression.
const Row* findRow(const std::vector<Row>& rs, const QString& number, const QString& name)
{
    for (const Row& row : rs)
        if (row.number == number && row.name == name)
            return &row;
    return nullptr;
}

// Turns a text such as 6.308 keV back into the number 6.308 by cutting the four characters of the
// unit. Separator rows have no unit, so callers must sort them out first.
double keV(const QString& energyColumn)
{
    EXPECT_TRUE(energyColumn.endsWith(QStringLiteral(" keV"))) << energyColumn.toStdString();
    return energyColumn.chopped(4).toDouble();
}

// Three decimals, the precision of the energies in the list. A target formatted this way can be
// compared with the listed energies to the electronvolt.
QString keVText(double value)
{
    return QString::number(value, 'f', 3);
}

// ---- the generated tables --------------------------------------------------------------

struct Partner {
    // A hit that must appear. The number column is the displayed text with number and symbol,
    // while z is used for the xraylib lookup and for the chart mark, which carries the bare
    // number.
    int z;
    const char* number;  // list column
    const char* name;
    int xrlLine;
    int colour;
};

// An element whose Ka1 line is searched, with the lines of other elements that are known to lie
// within 50 eV of it.
struct ClassicCase {
    int z;
    const char* symbol;
    std::vector<Partner> partners;
};

// Takes each target energy from xraylib and searches the generated table with it, so the table is
// checked against an independent source. Besides the required partners, the test checks that the
// other rows are main lines within the tolerance and that the marks and captions fit a picked
// line.
TEST(OverlapSearchTables, ClassicOverlapsWithTheMainLinesAt50eV)
{
    requireGeneratedTables();
    const std::vector<ClassicCase> cases = {
        {16, "S", {{42, "42   Mo", "La1", LA1_LINE, ov::kColourL}, {82, "82   Pb", "Ma1/2", MA1_LINE, ov::kColourMN}}},
        {22, "Ti", {{56, "56   Ba", "La1", LA1_LINE, ov::kColourL}}},
        {14, "Si", {{74, "74   W", "Ma1/2", MA1_LINE, ov::kColourMN}, {73, "73   Ta", "Ma1/2", MA1_LINE, ov::kColourMN}}},
        {13, "Al", {{35, "35   Br", "La1", LA1_LINE, ov::kColourL}}},
    };
    const QStringList mainNames = {QStringLiteral("Ka1"), QStringLiteral("Ll"), QStringLiteral("La1"),
                                   QStringLiteral("Mz1"), QStringLiteral("Ma1/2"), QStringLiteral("N4-N6")};
    for (const ClassicCase& c : cases) {
        // Energy in keV. The last argument would receive an xraylib error; with nullptr a failed
        // lookup just yields 0, and the partner checks below would then fail.
        const double target = LineEnergy(c.z, KA1_LINE, nullptr);
        const QString targetText = keVText(target);
        SCOPED_TRACE(std::string(c.symbol) + " Ka1 at " + targetText.toStdString());
        const ov::SearchResult r = ov::RunOverlapSearch(
            pickedLine(generatedTables(), c.z, QString::fromLatin1(c.symbol), QStringLiteral("Ka1"), targetText,
                       QStringLiteral("50")));
        ASSERT_FALSE(r.dataError) << r.errorDetail.toStdString();
        const std::vector<Row> rs = rows(r);

        for (const Partner& p : c.partners) {
            const Row* row = findRow(rs, QString::fromLatin1(p.number), QString::fromLatin1(p.name));
            // Fatal, because the row is dereferenced next. The number and the name are streamed so
            // that the missing partner can be identified.
            ASSERT_NE(row, nullptr) << p.number << " " << p.name;
            // The listed energy is that line's (combined M-alpha within a few eV).
            EXPECT_NEAR(keV(row->energy), LineEnergy(p.z, p.xrlLine, nullptr), 0.005);
            // Marks use the bare atomic number, so 42 here against 42   Mo in the list. The search
            // is for any equal mark, since an element can be marked more than once with different
            // colours.
            const ov::ElementColour mark{QString::number(p.z), p.colour};
            EXPECT_NE(std::find(r.chart.colours.begin(), r.chart.colours.end(), mark), r.chart.colours.end());
        }
        const QString self = QString::number(c.z).rightJustified(2, QLatin1Char(' ')) + QStringLiteral("   ") +
                             QString::fromLatin1(c.symbol);
        EXPECT_EQ(findRow(rs, self, QStringLiteral("Ka1")), nullptr) << "the searched line itself";
        // A separator row would fail both checks, its name being no main line. The test therefore
        // also relies on 50 eV giving fewer than twenty-one rows for these elements.
        for (const Row& row : rs) {
            // An escape peak is judged by the line it comes from, so Ka1-Esc counts as Ka1.
            const QString base = row.name.endsWith(QStringLiteral("-Esc")) ? row.name.chopped(4) : row.name;
            EXPECT_TRUE(mainNames.contains(base)) << row.name.toStdString();
            EXPECT_LE(std::fabs(keV(row.energy) - targetText.toDouble()), 0.050 + 1e-6) << row.number.toStdString();
        }
        // The element of the searched line is red and keeps it.
        ASSERT_FALSE(r.chart.colours.empty());
        // The mark of the searched element comes first. The loop after it makes sure that no later
        // mark names the same element, which would put a series colour in place of the red.
        EXPECT_EQ(r.chart.colours.front(), (ov::ElementColour{QString::number(c.z), ov::kColourCurrentElement}));
        for (size_t i = 1; i < r.chart.colours.size(); ++i)
            EXPECT_NE(r.chart.colours[i].atomicNumber, QString::number(c.z));
        EXPECT_EQ(r.chart.panelOverlap, QString::fromLatin1(c.symbol) + QStringLiteral("    Ka1"));
        EXPECT_EQ(r.chart.panelOverlap2, QStringLiteral("Overlap (+- 50 eV)"));
        EXPECT_FALSE(r.chart.withAllLines);
    }
}

// The escape peak of a line lies one Si K-alpha photon (xraylib: K-alpha1 1.740 keV,
// K-alpha2 0.6 eV below) under the line: Cu Ka1 8.048 keV escapes to 6.308 keV, Ta La1
// 8.146 keV to 6.406 keV, both within 100 eV of Fe Ka1.
TEST(OverlapSearchTables, EscapePeaksOneSiliconKalphaBelowTheLine)
{
    requireGeneratedTables();
    const double siKalpha = LineEnergy(14, KA1_LINE, nullptr);
    // The expected texts below are built on this value: 8.048 - 1.740 = 6.308 and 8.146 - 1.740 =
    // 6.406. If xraylib supplied another energy, the test stops here instead of failing in the
    // rows.
    ASSERT_NEAR(siKalpha, 1.7400, 0.0005);
    const struct {
        const char* number;
        const char* name;
        int z;
        int xrlLine;
        const char* energy;
        // A sign followed by the whole eV padded to three places: 6.308 - 6.404 = -0.096 keV gives
        // "- 96", and 6.406 - 6.404 = 0.002 keV gives "+  2".
        const char* difference;  // from Fe Ka1 6.404 keV
    } cases[] = {
        {"29   Cu", "Ka1-Esc", 29, KA1_LINE, "6.308 keV", "- 96"},
        {"73   Ta", "La1-Esc", 73, LA1_LINE, "6.406 keV", "+  2"},
    };
    ov::SearchInput in = pickedLine(generatedTables(), 26, QStringLiteral("Fe"), QStringLiteral("Ka1"),
                                    QStringLiteral("6.404"), QStringLiteral("100"));
    in.escapePeaks = true;
    const ov::SearchResult with = ov::RunOverlapSearch(in);
    ASSERT_FALSE(with.dataError);
    const std::vector<Row> rs = rows(with);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const Row* row = findRow(rs, QString::fromLatin1(c.number), QString::fromLatin1(c.name));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->energy, QString::fromLatin1(c.energy));
        EXPECT_EQ(row->difference, QString::fromLatin1(c.difference));
        // Against the physics: 0.5 eV for the three decimals, 1 eV for the K-alpha pair.
        EXPECT_NEAR(keV(row->energy), LineEnergy(c.z, c.xrlLine, nullptr) - siKalpha, 0.0015 + 0.001);
    }
    // An escape hit is marked in the colour of the series of its parent line, here K for copper's
    // Ka1.
    EXPECT_NE(std::find(with.chart.colours.begin(), with.chart.colours.end(),
                        ov::ElementColour{QStringLiteral("29"), ov::kColourK}),
              with.chart.colours.end());

    // A typed energy at the escape peak: listed, no element red.
    ov::SearchInput typed = typedEnergy(generatedTables(), QStringLiteral("6.308"), QStringLiteral("10"));
    typed.escapePeaks = true;
    const ov::SearchResult t = ov::RunOverlapSearch(typed);
    const std::vector<Row> typedRows = rows(t);
    const Row* cu = findRow(typedRows, QStringLiteral("29   Cu"), QStringLiteral("Ka1-Esc"));
    ASSERT_NE(cu, nullptr);
    // A difference of zero is shown with a minus sign. The plus sign is kept for lines above the
    // searched energy.
    EXPECT_EQ(cu->difference, QStringLiteral("-  0"));
    for (const ov::ElementColour& c : t.chart.colours)
        EXPECT_NE(c.colour, ov::kColourCurrentElement) << "a typed energy marks no element red";
    // For a typed energy the panel shows the energy with its unit, not the caption " ?" that was
    // passed in.
    EXPECT_EQ(t.chart.panelOverlap, QStringLiteral("6.308 keV"));
    EXPECT_EQ(t.labelEnergy, QStringLiteral("6.308 keV +- "));

    // Escape peaks off: no escape rows at all.
    in.escapePeaks = false;
    // The rows own their texts, so the loop can run over them although the SearchResult they were
    // made from is destroyed before the first pass.
    for (const Row& row : rows(ov::RunOverlapSearch(in)))
        EXPECT_FALSE(row.name.endsWith(QStringLiteral("-Esc"))) << row.name.toStdString();
}

// A silicon escape peak needs a line that can ionise the silicon K shell: a search near 0
// keV lists no escape rows of lines below the Si K edge (Si Ka1 would give -0.012 keV,
// W Ma1/2 0.021, Sr La1 0.054), and every escape row listed anywhere comes from a line
// above the edge (xraylib's Si K edge energy), shifted down by the Si K-alpha energy.
TEST(OverlapSearchTables, EscapeRowsOnlyFromLinesAboveTheSiliconKEdge)
{
    requireGeneratedTables();
    const double edge = EdgeEnergy(14, K_SHELL, nullptr);
    // The edge lies about 0.1 keV above the Si K-alpha energy of 1.740 keV. This gap is why a
    // permitted escape peak never falls at or below 0 keV.
    ASSERT_NEAR(edge, 1.839, 0.001);
    const struct {
        const char* target;
        const char* tolerance;
        // Expected and forbidden escape rows. In the case 0.273 the phosphorus line gives 2.013 -
        // 1.740 = 0.273 keV and must be found. Around 0.03 with 100 eV, the 0.021 keV of tungsten
        // would be inside the window, so just the edge condition keeps it out.
        std::vector<std::pair<const char*, const char*>> listed;     // number column, name
        std::vector<std::pair<const char*, const char*>> notListed;
    } cases[] = {
        {"0.03", "100", {}, {{"14   Si", "Ka1-Esc"}, {"38   Sr", "La1-Esc"}, {"74   W", "Ma1/2-Esc"}}},
        {"0.0", "80", {}, {{"14   Si", "Ka1-Esc"}, {"13   Al", "Ka1-Esc"}}},
        {"0.273", "10", {{"15   P", "Ka1-Esc"}}, {}},  // P Ka1 2.013 keV
        {"6.308", "10", {{"29   Cu", "Ka1-Esc"}}, {}},  // Cu Ka1 8.048 keV
        {"4.0", "2000", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " +- " + c.tolerance + " eV");
        // The edge condition has to hold with the main lines and with all lines alike, and the
        // named rows must come out the same in both modes.
        for (const bool all : {false, true}) {
            ov::SearchInput in = typedEnergy(generatedTables(), QString::fromLatin1(c.target),
                                             QString::fromLatin1(c.tolerance));
            in.escapePeaks = true;
            in.allLines = all;
            const ov::SearchResult r = ov::RunOverlapSearch(in);
            ASSERT_FALSE(r.dataError) << r.errorDetail.toStdString();
            const std::vector<Row> rs = rows(r);
            for (const Row& row : rs) {
                // This also passes over the separator rows, which the energy conversion below
                // cannot read.
                if (!row.name.endsWith(QStringLiteral("-Esc")))
                    continue;
                // Adds back the shift to recover the energy of the parent line. For a listed 6.308
                // keV that is about 8.048 keV, far above the edge.
                const double line = keV(row.energy) + ov::kSiliconEscapeKeV;
                // The listed energy is rounded to three decimals and so can be off by half an eV.
                // The slack of 1.5 eV covers this rounding and small differences between the
                // table's and xraylib's values.
                EXPECT_GT(line, edge - 0.0015) << row.number.toStdString() << " " << row.name.toStdString();
                EXPECT_GT(keV(row.energy), 0.0) << row.number.toStdString() << " " << row.name.toStdString();
            }
            for (const auto& [number, name] : c.listed)
                EXPECT_NE(findRow(rs, QString::fromLatin1(number), QString::fromLatin1(name)), nullptr) << name;
            for (const auto& [number, name] : c.notListed)
                EXPECT_EQ(findRow(rs, QString::fromLatin1(number), QString::fromLatin1(name)), nullptr) << name;
        }
    }
}

// With all lines on, a neighbouring line of the searched element itself is listed, and just the
// searched line is left out. The element nevertheless has one red mark and no mark for its own
// hits.
TEST(OverlapSearchTables, IronKalpha1WithAllLines)
{
    requireGeneratedTables();
    ov::SearchInput in = pickedLine(generatedTables(), 26, QStringLiteral("Fe"), QStringLiteral("Ka1"),
                                    QStringLiteral("6.404"), QStringLiteral("100"));
    in.allLines = true;
    const ov::SearchResult r = ov::RunOverlapSearch(in);
    ASSERT_FALSE(r.dataError);
    const std::vector<Row> rs = rows(r);
    // Fe Ka2 lies 13 eV below Ka1 (6.391 and 6.404 keV).
    const Row* ka2 = findRow(rs, QStringLiteral("26   Fe"), QStringLiteral("Ka2"));
    ASSERT_NE(ka2, nullptr);
    EXPECT_EQ(ka2->energy, QStringLiteral("6.391 keV"));
    EXPECT_EQ(ka2->difference, QStringLiteral("- 13"));
    EXPECT_EQ(findRow(rs, QStringLiteral("26   Fe"), QStringLiteral("Ka1")), nullptr);
    EXPECT_TRUE(r.chart.withAllLines);
    EXPECT_EQ(r.chart.colours.front(), (ov::ElementColour{QStringLiteral("26"), ov::kColourCurrentElement}));
    for (size_t i = 1; i < r.chart.colours.size(); ++i)
        EXPECT_NE(r.chart.colours[i].atomicNumber, QStringLiteral("26")) << "Fe stays red";
}

// With all lines every line of the table within the tolerance is listed, whatever the
// atomic number: the rows are compared with the table read directly. With the main lines
// the atomic-number conditions still pick one line per series (La's M line below Ce is
// M-zeta, W's above La M-alpha, Tm's L line above Fe L-alpha).
TEST(OverlapSearchTables, AllLinesListEveryLineOfTheTable)
{
    requireGeneratedTables();
    // The order counts: the test compares ordered lists, so this is the order in which the search
    // has to list the lines of one element. The names contain the letter ß in narrow literals and
    // must be read as UTF-8; read as Latin-1 they would match no row.
    static const std::pair<const char*, const char*> kNames[] = {
        {"K_ALPHA1", "Ka1"},   {"K_ALPHA2", "Ka2"},         {"K_BETA1", "Kß1"},      {"K_BETA2", "Kß2"},
        {"K_BETA3", "Kß3"},    {"L_L", "Ll"},               {"L_ALPHA1", "La1"},     {"L_ALPHA2", "La2"},
        {"L_BETA2_15", "Lß2/15"}, {"L_BETA6", "Lß6"},       {"L_BETA1", "Lß1"},      {"L_GAMMA1", "Lg1"},
        {"L_ETA", "Leta"},     {"L_BETA3", "Lß3"},          {"L_BETA4", "Lß4"},      {"L_GAMMA2", "Lg2"},
        {"L_GAMMA3", "Lg3"},   {"M_Z", "Mz1"},              {"M_ALPHA1_2", "Ma1/2"}, {"M_Z2", "Mz2"},
        {"M_BETA", "Mß"},      {"M_N4_M2", "M(N4-M2)"},     {"M_GAMMA", "Mg"},       {"M_N3_M1", "M(N3-M1)"},
        {"M_O4_M3", "M(O4-M3)"}, {"M_N1_M3", "M(N1-M3)"}};
    // A line as it should appear in the list, with its energy kept as a number for the test's own
    // tolerance check.
    struct TableLine {
        QString number, name;
        double energy;
    };
    std::vector<TableLine> table;
    {
        // The table is read here with shapelib directly, so the expected rows do not pass through
        // the code under test. The block ends the use of the handle before the first search opens
        // the same file.
        const QByteArray path = QFile::encodeName(generatedTables() + QStringLiteral("/EdxData1.DBF"));
        DBFHandle h = DBFOpen(path.constData(), "rb");
        ASSERT_NE(h, nullptr);
        const int zField = DBFGetFieldIndex(h, "ATOMIC_NR");
        const int symbolField = DBFGetFieldIndex(h, "EL_SYMB");
        for (int r = 0; r < DBFGetRecordCount(h); ++r) {
            const int z = DBFReadIntegerAttribute(h, r, zField);
            // shapelib returns a pointer into a buffer it reuses, so the text is copied into a
            // QString before the next read from the table.
            const QString symbol = QString::fromLatin1(DBFReadStringAttribute(h, r, symbolField)).trimmed();
            // Builds the number column by the rule of the list: a one-digit number gets two
            // leading blanks, so oxygen reads "  8   O" and iron "26   Fe".
            const QString number = (z < 10 ? QStringLiteral("  ") : QString()) + QString::number(z) +
                                   QStringLiteral("   ") + symbol;
            for (const auto& [field, name] : kNames) {
                const int f = DBFGetFieldIndex(h, field);
                ASSERT_GE(f, 0) << field;
                const QString text = QString::fromLatin1(DBFReadStringAttribute(h, r, f)).trimmed();
                if (!text.isEmpty())
                    table.push_back({number, QString::fromUtf8(name), QString(text).replace(u',', u'.').toDouble()});
            }
        }
        DBFClose(h);
    }
    // Guards against a table that opens but yields few lines, with which the comparisons below
    // would prove little.
    ASSERT_GT(table.size(), 500u);

    const struct {
        const char* target;
        const char* tolerance;
        // Null in the last case, which compares the whole list and names no single line.
        const char* number;  // a line the main lines leave out
        const char* name;
    } cases[] = {
        {"0.833", "5", "57   La", "Ma1/2"},
        {"1.384", "5", "74   W", "Mz1"},
        {"6.341", "5", "69   Tm", "Ll"},
        {"0.640", "2", "57   La", "Mz1"},  // the main M line of La: listed either way
        {"2.3", "60", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " +- " + c.tolerance + " eV");
        ov::SearchInput in = typedEnergy(generatedTables(), QString::fromLatin1(c.target), QString::fromLatin1(c.tolerance));
        in.allLines = true;
        const ov::SearchResult all = ov::RunOverlapSearch(in);
        ASSERT_FALSE(all.dataError);
        std::vector<std::pair<QString, QString>> listed;
        // Separators are no hits, and the N lines are built into the search and not stored in the
        // table, so neither can occur in the expected list.
        for (const Row& row : rows(all))
            if (row.number != QStringLiteral("-----") && row.name != QStringLiteral("N4-N6") &&
                row.name != QStringLiteral("N5-N6"))
                listed.emplace_back(row.number, row.name);
        std::vector<std::pair<QString, QString>> expected;
        const double target = QString::fromLatin1(c.target).toDouble();
        // The tolerance is given in eV and the energies in keV: 5 eV becomes 0.005. The added 1e-9
        // keeps a line exactly at the bound inside despite rounding in the subtraction.
        const double bound = 0.001 * QString::fromLatin1(c.tolerance).toDouble() + 1e-9;
        for (const TableLine& t : table)
            if (std::fabs(t.energy - target) <= bound)
                expected.emplace_back(t.number, t.name);
        // Two empty lists would compare equal, so each case must have at least one line to find.
        ASSERT_FALSE(expected.empty());
        // Compares content and order: records as they stand in the table and, within a record, the
        // order of kNames.
        EXPECT_EQ(listed, expected);

        if (c.number) {
            const QString number = QString::fromLatin1(c.number), name = QString::fromUtf8(c.name);
            EXPECT_NE(findRow(rows(all), number, name), nullptr);
            in.allLines = false;
            // Of the named lines, lanthanum's Mz1 is the one that belongs to the main lines. The
            // other three have to disappear when all lines are switched off.
            const bool mainLine = name == QStringLiteral("Mz1") && number.startsWith(QStringLiteral("57"));
            EXPECT_EQ(findRow(rows(ov::RunOverlapSearch(in)), number, name) != nullptr, mainLine);
        }
    }
}

// Uses a window of 400 eV with all lines and escape peaks to obtain a list long enough for several
// separators, then checks the position of each row in it.
TEST(OverlapSearchTables, SeparatorAfterEveryTwentyRows)
{
    requireGeneratedTables();
    ov::SearchInput in = pickedLine(generatedTables(), 26, QStringLiteral("Fe"), QStringLiteral("Ka1"),
                                    QStringLiteral("6.404"), QStringLiteral("400"));
    in.allLines = true;
    in.escapePeaks = true;
    const ov::SearchResult r = ov::RunOverlapSearch(in);
    ASSERT_FALSE(r.dataError);
    const std::vector<Row> rs = rows(r);
    int hits = 0;
    int separators = 0;
    for (size_t i = 0; i < rs.size(); ++i) {
        // A block is twenty hits and one separator, so separators stand at the zero-based indices
        // 20, 41, 62 and so on.
        const bool separatorPlace = (i + 1) % 21 == 0;
        const bool separator = rs[i].number == QStringLiteral("-----");
        EXPECT_EQ(separator, separatorPlace) << "row " << i;
        if (separator) {
            ++separators;
            EXPECT_EQ(rs[i].name, QStringLiteral("-----"));
            EXPECT_EQ(rs[i].energy, QStringLiteral("-----"));
            EXPECT_EQ(rs[i].difference, QStringLiteral("-----"));
            // Without a number, choosing a separator row cannot select an element.
            EXPECT_EQ(ov::RowAtomicNumber(rs[i].number), std::nullopt);
        } else {
            ++hits;
            EXPECT_LE(std::fabs(keV(rs[i].energy) - 6.404), 0.4 + 1e-6);
        }
        if (rs[i].name.endsWith(QStringLiteral("-Esc"))) {
            // Even with all lines switched on, escape rows come from the strongest line of a
            // series only: Ka1, La1 or Ma1/2.
            const QString base = rs[i].name.chopped(4);
            EXPECT_TRUE(base == QStringLiteral("Ka1") || base == QStringLiteral("La1") ||
                        base == QStringLiteral("Ma1/2"))
                << rs[i].name.toStdString();
        }
    }
    ASSERT_GT(hits, 40) << "the case needs more than two blocks";
    // The separator follows its twentieth hit directly. Exactly 60 hits would thus give three
    // separators, the last one closing the list, and 59 hits would give two.
    EXPECT_EQ(separators, hits / 20);
}

// ---- small tables with exact values -----------------------------------------------------

struct BoundCase {
    // A table with a single K-alpha1 line, searched with one target and tolerance. The difference
    // is null where the line must not be listed.
    const char* target;
    const char* line;
    const char* tolerance;
    bool listed;
    const char* difference;
};

TEST(OverlapSearchFixture, ToleranceBoundIsInclusiveAndDifferencesAreWholeElectronvolts)
{
    // The first four cases put the line at the bound and 1 eV beyond it on both sides. The last
    // two lie 5.4 eV off and must give 5 with either sign, which rules out rounding down, as -5.4
    // would then become -6. A four-digit difference such as -1500 simply widens the text.
    const std::vector<BoundCase> cases = {
        {"6.404", "6.354", "50", true, "- 50"},
        {"6.404", "6.454", "50", true, "+ 50"},
        {"6.404", "6.353", "50", false, nullptr},
        {"6.404", "6.455", "50", false, nullptr},
        {"0.2", "0.3", "100", true, "+100"},
        {"6.404", "6.391", "100", true, "- 13"},
        {"6.404", "6.404", "0", true, "-  0"},
        {"2.293", "2.416", "200", true, "+123"},
        {"3.0", "1.5", "2000", true, "-1500"},
        {"1.0", "1.005", "10", true, "+  5"},
        {"1,005", "1.0", "10", true, "-  5"},
        {"1.0", "1.0054", "10", true, "+  5"},
        {"1.0", "0.9946", "10", true, "-  5"},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " against " + c.target + " +- " + c.tolerance);
        // Each case gets its own folder, both because writeTable does not overwrite a table and so
        // that a table kept from an earlier case cannot answer the search.
        QTemporaryDir dir;
        writeTable(dir.path(), {{30, "Zn", {{"K_ALPHA1", c.line}}}});
        const ov::SearchResult r = ov::RunOverlapSearch(
            typedEnergy(dir.path(), QString::fromLatin1(c.target), QString::fromLatin1(c.tolerance)));
        ASSERT_FALSE(r.dataError) << r.errorDetail.toStdString();
        if (!c.listed) {
            EXPECT_TRUE(r.numbers.isEmpty());
            continue;
        }
        // Fatal, because the columns are indexed right after it.
        ASSERT_EQ(r.numbers.size(), 1);
        EXPECT_EQ(r.numbers[0], QStringLiteral("30   Zn"));
        EXPECT_EQ(r.names[0], QStringLiteral("Ka1"));
        EXPECT_EQ(r.differences[0], QString::fromLatin1(c.difference));
    }
}

TEST(OverlapSearchFixture, EscapeRowOnlyAboveTheSiliconKEdge)
{
    // Each target is the place where the escape peak would lie, for example 1.838 - 1.740 = 0.098
    // keV. The tolerance would admit the row in each case, so when it is absent the edge condition
    // is the cause.
    const struct {
        const char* line;    // K_ALPHA1 of the one record
        const char* target;  // searched with 20 eV
        bool escapeRow;
        const char* energy;  // of the escape row
    } cases[] = {
        {"1.740", "0.0", false, nullptr},   // Si Ka1 itself: below its own edge
        {"1.838", "0.098", false, nullptr},  // at the edge
        {"1.850", "0.110", true, "0.110 keV"},
        {"8.048", "6.308", true, "6.308 keV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QTemporaryDir dir;
        writeTable(dir.path(), {{30, "Zn", {{"K_ALPHA1", c.line}}}});
        ov::SearchInput in = typedEnergy(dir.path(), QString::fromLatin1(c.target), QStringLiteral("20"));
        in.escapePeaks = true;
        const std::vector<Row> rs = rows(ov::RunOverlapSearch(in));
        const Row* escape = findRow(rs, QStringLiteral("30   Zn"), QStringLiteral("Ka1-Esc"));
        // Compares presence with expectation in both directions. When the row is rightly absent,
        // the energy check is skipped.
        ASSERT_EQ(escape != nullptr, c.escapeRow);
        if (escape) {
            EXPECT_EQ(escape->energy, QString::fromLatin1(c.energy));
        }
    }
}

TEST(OverlapSearchFixture, LinesTestedPerAtomicNumber)
{
    QTemporaryDir dir;
    // The elements sit on both sides of the limits: Fe and Co for the Ll line, La and Ce for the
    // change from Mz1 to Ma1/2. Tm and Yb have no table lines at all, so their hits can come from
    // the built-in N lines alone. The blank M_Z of vanadium must act like a missing line.
    writeTable(dir.path(), {
        {3, "Li", {{"K_ALPHA1", "0.054"}, {"K_ALPHA2", "0.054"}}},
        {23, "V", {{"L_L", "0.446"}, {"L_ALPHA1", "0.511"}, {"M_Z", ""}}},
        {26, "Fe", {{"L_L", "0.615"}}},
        {27, "Co", {{"L_L", "0.678"}}},
        {57, "La", {{"M_Z", "0.640"}, {"M_ALPHA1_2", "0.833"}}},
        {58, "Ce", {{"M_Z", "0.676"}, {"M_ALPHA1_2", "0.883"}}},
        {69, "Tm", {}},
        {70, "Yb", {}},
    });
    // Built-in N lines: Ce N4-N6 0.11, Tm 0.175, Yb N4-N6 0.191 and N5-N6 0.178 keV.
    ov::SearchInput in = typedEnergy(dir.path(), QStringLiteral("0.5"), QStringLiteral("1000"));
    const std::vector<Row> mainLines = rows(ov::RunOverlapSearch(in));
    const std::vector<std::pair<QString, QString>> expectedMain = {
        {QStringLiteral("  3   Li"), QStringLiteral("Ka1")},  {QStringLiteral("23   V"), QStringLiteral("Ll")},
        {QStringLiteral("23   V"), QStringLiteral("La1")},    {QStringLiteral("26   Fe"), QStringLiteral("Ll")},
        {QStringLiteral("57   La"), QStringLiteral("Mz1")},   {QStringLiteral("58   Ce"), QStringLiteral("Ma1/2")},
        {QStringLiteral("58   Ce"), QStringLiteral("N4-N6")}, {QStringLiteral("69   Tm"), QStringLiteral("N4-N6")},
        {QStringLiteral("70   Yb"), QStringLiteral("N4-N6")},
    };
    // Fatal, because the loop and the checks after it index both lists by the same position.
    ASSERT_EQ(mainLines.size(), expectedMain.size());
    for (size_t i = 0; i < expectedMain.size(); ++i) {
        EXPECT_EQ(mainLines[i].number, expectedMain[i].first) << i;
        EXPECT_EQ(mainLines[i].name, expectedMain[i].second) << i;
    }
    EXPECT_EQ(mainLines[0].energy, QStringLiteral("0.054 keV"));
    EXPECT_EQ(mainLines[6].energy, QStringLiteral("0.110 keV"));
    EXPECT_EQ(mainLines[7].energy, QStringLiteral("0.175 keV"));
    EXPECT_EQ(mainLines[8].energy, QStringLiteral("0.191 keV"));

    in.allLines = true;
    const ov::SearchResult all = ov::RunOverlapSearch(in);
    const std::vector<Row> allLines = rows(all);
    EXPECT_NE(findRow(allLines, QStringLiteral("  3   Li"), QStringLiteral("Ka2")), nullptr);
    // The atomic-number conditions pick the main lines only: all lines test every Z.
    EXPECT_NE(findRow(allLines, QStringLiteral("27   Co"), QStringLiteral("Ll")), nullptr);
    EXPECT_NE(findRow(allLines, QStringLiteral("57   La"), QStringLiteral("Ma1/2")), nullptr);
    EXPECT_NE(findRow(allLines, QStringLiteral("58   Ce"), QStringLiteral("Mz1")), nullptr);
    // Tm has no N5-N6 line in the built-in table.
    EXPECT_EQ(findRow(allLines, QStringLiteral("69   Tm"), QStringLiteral("N5-N6")), nullptr);
    const Row* yb = findRow(allLines, QStringLiteral("70   Yb"), QStringLiteral("N5-N6"));
    ASSERT_NE(yb, nullptr);
    EXPECT_EQ(yb->energy, QStringLiteral("0.178 keV"));

    // Colours by series, in table order; no red for a typed energy, and every hit element
    // marked (Fe, the current element, too).
    const std::vector<ov::ElementColour> expectedColours = {
        {QStringLiteral("3"), ov::kColourK},   {QStringLiteral("3"), ov::kColourK},
        {QStringLiteral("23"), ov::kColourL},  {QStringLiteral("23"), ov::kColourL},
        {QStringLiteral("26"), ov::kColourL},  {QStringLiteral("27"), ov::kColourL},
        {QStringLiteral("57"), ov::kColourMN}, {QStringLiteral("57"), ov::kColourMN},
        {QStringLiteral("58"), ov::kColourMN}, {QStringLiteral("58"), ov::kColourMN},
        {QStringLiteral("58"), ov::kColourMN}, {QStringLiteral("69"), ov::kColourMN},
        {QStringLiteral("70"), ov::kColourMN}, {QStringLiteral("70"), ov::kColourMN},
    };
    // The vector is compared as a whole, so there is one mark per hit, with repeats kept. Cerium,
    // for example, has three: Mz1, Ma1/2 and N4-N6.
    EXPECT_EQ(all.chart.colours, expectedColours);
}

TEST(OverlapSearchFixture, SearchedLineLeftOutAndElementMarks)
{
    QTemporaryDir dir;
    // The energies are made up to fall within 100 eV of 6.404 keV. Iron's La1 at 6.400 adds a hit
    // from another series of the searched element, which would show as an L mark if its own hits
    // were marked.
    writeTable(dir.path(), {
        {26, "Fe", {{"K_ALPHA1", "6.404"}, {"K_ALPHA2", "6.391"}, {"L_ALPHA1", "6.400"}}},
        {63, "Eu", {{"L_BETA1", "6.457"}, {"M_ALPHA1_2", "6.41"}}},
    });
    ov::SearchInput in = pickedLine(dir.path(), 26, QStringLiteral("Fe"), QStringLiteral("Ka1"),
                                    QStringLiteral("6.404"), QStringLiteral("100"));
    in.allLines = true;
    const ov::SearchResult r = ov::RunOverlapSearch(in);
    const std::vector<Row> rs = rows(r);
    // Five lines lie within the tolerance, and the searched Ka1 is the one left out.
    ASSERT_EQ(rs.size(), 4u);
    EXPECT_EQ(rs[0].name, QStringLiteral("Ka2"));
    EXPECT_EQ(rs[1].name, QStringLiteral("La1"));
    EXPECT_EQ(rs[2].name, QStringLiteral("Lß1"));
    EXPECT_EQ(rs[3].name, QStringLiteral("Ma1/2"));
    // Fe red, its own hits unmarked; Eu hit in L then M ends orange.
    const std::vector<ov::ElementColour> expected = {
        {QStringLiteral("26"), ov::kColourCurrentElement},
        {QStringLiteral("63"), ov::kColourL},
        {QStringLiteral("63"), ov::kColourMN},
    };
    EXPECT_EQ(r.chart.colours, expected);

    // The same energy typed: nothing is left out and Fe is marked like any hit.
    ov::SearchInput typed = typedEnergy(dir.path(), QStringLiteral("6.404"), QStringLiteral("100"));
    typed.allLines = true;
    const ov::SearchResult t = ov::RunOverlapSearch(typed);
    ASSERT_EQ(t.numbers.size(), 5);
    EXPECT_EQ(t.names[0], QStringLiteral("Ka1"));
    // Iron is again the current element of the input, yet a typed energy gives it the ordinary K
    // colour.
    EXPECT_EQ(t.chart.colours.front(), (ov::ElementColour{QStringLiteral("26"), ov::kColourK}));
}

TEST(OverlapSearchFixture, ToleranceTextThatIsNotANumberSearchesWith100eV)
{
    QTemporaryDir dir;
    // Seen from 1.0 keV, zinc lies exactly at 100 eV and gallium at 101 eV. Finding zinc alone
    // proves that the replacement tolerance is 100 eV and not merely something close to it.
    writeTable(dir.path(), {{30, "Zn", {{"K_ALPHA1", "1.100"}}}, {31, "Ga", {{"K_ALPHA1", "1.101"}}}});
    // Texts that are no tolerance in eV, and the hint the window shows beside the edit.
    const struct {
        const char* text;
        const char* hint;
        const char* germanHint;
    } cases[] = {
        {"abc", "no tolerance: 100 eV", "keine Toleranz: 100 eV"},
        {"", "empty: 100 eV", "leer: 100 eV"},
        {" ", "empty: 100 eV", "leer: 100 eV"},
        {"-", "no tolerance: 100 eV", "keine Toleranz: 100 eV"},
        {"-50", "no tolerance: 100 eV", "keine Toleranz: 100 eV"},
        {"inf", "no tolerance: 100 eV", "keine Toleranz: 100 eV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ov::SearchInput in = typedEnergy(dir.path(), QStringLiteral("1.0"), QString::fromLatin1(c.text));
        const ov::SearchResult r = ov::RunOverlapSearch(in);
        // The result reports the replacement in three ways: the flag, the text actually used, and
        // the hint. The chart caption must show the replaced value too, not the text that was
        // typed.
        EXPECT_TRUE(r.toleranceReplaced);
        EXPECT_EQ(r.toleranceText, QStringLiteral("100"));
        EXPECT_EQ(r.toleranceHint, QString::fromLatin1(c.hint));
        EXPECT_EQ(r.chart.panelOverlap2, QStringLiteral("Overlap (+- 100 eV)"));
        EXPECT_EQ(r.numbers, QStringList{QStringLiteral("30   Zn")});
        // The same input is searched again with just the language changed, so the hint is the only
        // thing compared.
        in.languageGerman = 1;
        EXPECT_EQ(ov::RunOverlapSearch(in).toleranceHint, QString::fromLatin1(c.germanHint));
    }
    // 0 eV is a tolerance: exact hits only.
    const ov::SearchResult exact = ov::RunOverlapSearch(typedEnergy(dir.path(), QStringLiteral("1.1"), QStringLiteral("0")));
    EXPECT_FALSE(exact.toleranceReplaced);
    EXPECT_TRUE(exact.toleranceHint.isEmpty());
    EXPECT_EQ(exact.numbers, QStringList{QStringLiteral("30   Zn")});
    ov::SearchInput german = typedEnergy(dir.path(), QStringLiteral("1.0"), QStringLiteral("50,5"));
    german.languageGerman = 1;
    const ov::SearchResult g = ov::RunOverlapSearch(german);
    EXPECT_FALSE(g.toleranceReplaced);
    // A tolerance with a decimal comma is a valid number and appears in the caption as typed. Zinc
    // is 100 eV away, so 50.5 eV finds nothing.
    EXPECT_EQ(g.chart.panelOverlap2, QStringLiteral("Überlagerung (+- 50,5 eV)"));
    EXPECT_TRUE(g.numbers.isEmpty());
}

TEST(OverlapSearchFixture, UnreadableTableIsDataError4b)
{
    const std::vector<FixtureRecord> good = {{30, "Zn", {{"K_ALPHA1", "1.000"}}},
                                             {31, "Ga", {{"K_ALPHA1", "1.001"}}}};
    // rowsKept is the number of hits that remain in the result although the search ended in an
    // error.
    struct ErrorCase {
        const char* what;
        std::vector<FixtureRecord> records;
        std::string skipField;
        bool writeFile;
        int rowsKept;
    };
    // A missing column fails the search before the first hit, although both records lie within the
    // tolerance. A bad value fails at its record: zinc before it stays listed, and germanium after
    // it is not reached even though its 1.002 keV would be a hit.
    const std::vector<ErrorCase> cases = {
        {"no table", {}, {}, false, 0},
        {"a line field missing", good, "M_Z2", true, 0},
        {"a line value that is not a number",
         {{30, "Zn", {{"K_ALPHA1", "1.000"}}}, {31, "Ga", {{"K_ALPHA1", "1.0x1"}}}, {32, "Ge", {{"K_ALPHA1", "1.002"}}}},
         {}, true, 1},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        if (c.writeFile)
            writeTable(dir.path(), c.records, c.skipField);
        const ov::SearchResult r = ov::RunOverlapSearch(typedEnergy(dir.path(), QStringLiteral("1.0"), QStringLiteral("10")));
        EXPECT_TRUE(r.dataError);
        EXPECT_FALSE(r.errorDetail.isEmpty());
        EXPECT_EQ(r.numbers.size(), c.rowsKept);
        // The columns must stay equally long after an error as well, since the list is read by a
        // common index.
        EXPECT_EQ(r.differences.size(), c.rowsKept);
    }
    EXPECT_EQ(ov::DataErrorText(), QStringLiteral("*** Data Error #4b *** "));
}

TEST(OverlapSearch, NumberTextsReadAtFullPrecision)
{
    // Compared without a margin on purpose: 6.404 read in single precision and widened to double
    // is a different number and would fail here.
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("6.404")), 6.404);
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("0,11")), 0.11);
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("26")), 26.0);
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("-0.5")), -0.5);
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("1E3")), 1000.0);
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("-")), 0.0);  // a placeholder
    EXPECT_EQ(ov::NumberFromText(QString()), 0.0);
    // The two kinds of result must be kept apart: a dash or an empty text counts as the number 0,
    // whereas a text that cannot be read gives no value.
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("1.2.3")), std::nullopt);
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("1.")), 1.0);
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("abc")), std::nullopt);
    EXPECT_EQ(ov::NumberFromText(QStringLiteral("1e39")), std::nullopt);  // beyond single precision
}

TEST(OverlapSearch, RowSelectionReadsTheAtomicNumber)
{
    // The padding of the list column is removed, so the result has the same form as the numbers in
    // the chart marks.
    EXPECT_EQ(ov::RowAtomicNumber(QStringLiteral("  8   O")), QStringLiteral("8"));
    EXPECT_EQ(ov::RowAtomicNumber(QStringLiteral("26   Fe")), QStringLiteral("26"));
    EXPECT_EQ(ov::RowAtomicNumber(QStringLiteral("-----")), std::nullopt);
    EXPECT_EQ(ov::RowAtomicNumber(QString()), std::nullopt);
}

// ---- the table kept in memory between searches -----------------------------------------

// A clock an hour ahead of the file times: every table counts as read long after its last
// change, so the search keeps it in memory until the file changes.
class LaterClock : public orvane::sys::Services {
public:
    // The object registers its own address with the process-wide services and withdraws it when
    // destroyed. It must therefore live as long as the searches that need it, must not be copied
    // or moved, and two of them must not overlap.
    LaterClock() { orvane::sys::setServices(this); }
    ~LaterClock() override { orvane::sys::setServices(nullptr); }
    QDateTime now() override { return QDateTime::currentDateTime().addSecs(3600); }
};

void setFileTime(const QString& path, qint64 secsSinceEpoch)
{
    // Sets access and modification time in whole seconds. With it a test can give a changed file
    // the modification time of the old one, or a clearly different one.
    struct utimbuf times;
    times.actime = times.modtime = static_cast<time_t>(secsSinceEpoch);
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

// Zinc's K-alpha1 as the table in `folder` holds it now, through a search for 1 keV.
QString zincLine(const QString& folder, orvane::dbase::Query& query)
{
    // The query is handed in so that a test can see afterwards whether the search used it. The
    // tolerance is 10 eV, so the energies the tests write, 1.000 to 1.008 keV, are all found. An
    // empty result means that zinc was not listed.
    const ov::SearchResult r = ov::RunOverlapSearch(typedEnergy(folder, QStringLiteral("1.0"), QStringLiteral("10")), query);
    if (r.dataError)
        return QStringLiteral("data error");
    return r.energies.isEmpty() ? QString() : r.energies.first();
}

void editZinc(const QString& table, const char* energy)
{
    // Changes the table through the application's own table class, in place. Zinc must be the
    // first record, as no search for it is made, and the new energy has as many characters as the
    // old one, so the file keeps its size.
    orvane::dbase::Table t;
    t.setTableName(table);
    t.open();
    t.first();
    t.edit();
    t.setFieldText(QStringLiteral("K_ALPHA1"), QString::fromLatin1(energy));
    t.post();
}

TEST(OverlapSearchTableInMemory, KeptWhileTheFileIsUnchanged)
{
    // Created before the table and the first search, since the clock decides whether the table
    // just read may be kept.
    LaterClock clock;
    QTemporaryDir dir;
    writeTable(dir.path(), {{30, "Zn", {{"K_ALPHA1", "1.000"}}}});
    orvane::dbase::Query first;
    EXPECT_EQ(zincLine(dir.path(), first), QStringLiteral("1.000 keV"));
    EXPECT_FALSE(first.sql().isEmpty());  // read through the query
    // A fresh query, because the first one still holds its SQL text. If this one stays empty and
    // inactive, the energy can only have come from memory.
    orvane::dbase::Query second;
    EXPECT_EQ(zincLine(dir.path(), second), QStringLiteral("1.000 keV"));
    EXPECT_TRUE(second.sql().isEmpty());  // served from memory
    EXPECT_FALSE(second.active());
}

// Every change of the file is seen by the very next search.
TEST(OverlapSearchTableInMemory, ChangedFileIsReadAgain)
{
    // One way in which the file can change between two searches. apply receives the folder and the
    // full path of the table, and expected is what the next search must return.
    struct Change {
        const char* what;
        bool laterClock;  // false: the real clock, the table was just written
        std::function<void(const QString& folder, const QString& table)> apply;
        const char* expected;
    };
    const std::vector<Change> changes = {
        // A grid edit right after the table was read: same size, same file, and the file
        // times may not have moved on yet.
        {"edited in place at once", false,
         [](const QString&, const QString& table) { editZinc(table, "1.005"); }, "1.005 keV"},
        {"edited in place, with a new file time", true,
         [](const QString&, const QString& table) {
             editZinc(table, "1.006");
             // Differs from the time set before the first search, so the modification time alone
             // gives this change away while the size stays the same.
             setFileTime(table, 1500000000);
         },
         "1.006 keV"},
        // As a program that saves through a temporary file replaces it.
        {"replaced by a table of the same size and time", true,
         [](const QString&, const QString& table) {
             // The replacement is built in a second folder because writeTable always produces the
             // same file name and needs it to be free.
             QTemporaryDir other;
             writeTable(other.path(), {{30, "Zn", {{"K_ALPHA1", "1.007"}}}});
             const QString replacement = table + QStringLiteral(".new");
             ASSERT_TRUE(QFile::copy(other.filePath(QStringLiteral("EdxData1.DBF")), replacement));
             // The same time as the original table was given, and with one record of the same
             // layout the size is equal too. Neither of the two can reveal the replacement.
             setFileTime(replacement, 1349604000);
             // std::rename replaces an existing file in one step on POSIX systems, whereas
             // QFile::rename would refuse because the target exists.
             ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(table).constData()), 0);
         },
         "1.007 keV"},
        {"a record added", true,
         [](const QString& folder, const QString& table) {
             ASSERT_TRUE(QFile::remove(table));
             writeTable(folder, {{30, "Zn", {{"K_ALPHA1", "1.008"}}}, {31, "Ga", {}}});
             // Puts the old time back, so that the added record shows in the size and not in the
             // modification time.
             setFileTime(table, 1349604000);
         },
         "1.008 keV"},
        {"removed", true, [](const QString&, const QString& table) { ASSERT_TRUE(QFile::remove(table)); },
         "data error"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Built in place inside the optional, because the clock registers its own address.
        // Declared before the folder and the query, it is destroyed after them, and the next case
        // starts without it.
        std::optional<LaterClock> clock;
        if (c.laterClock)
            clock.emplace();
        QTemporaryDir dir;
        writeTable(dir.path(), {{30, "Zn", {{"K_ALPHA1", "1.000"}}}});
        const QString table = dir.filePath(QStringLiteral("EdxData1.DBF"));
        setFileTime(table, 1349604000);
        orvane::dbase::Query query;
        // Loads the table before the change. Without this first search there would be nothing in
        // memory that could be out of date.
        ASSERT_EQ(zincLine(dir.path(), query), QStringLiteral("1.000 keV"));
        c.apply(dir.path(), table);
        // The old energy here would mean that the search answered from the kept table. For the
        // removed file, an error is required even though a readable copy had been loaded before.
        EXPECT_EQ(zincLine(dir.path(), query), QString::fromLatin1(c.expected));
    }
}

}  // namespace
