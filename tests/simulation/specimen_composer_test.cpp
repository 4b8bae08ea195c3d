// The composer's composition logic: normalisation into the specimen record (and its refusal
// of invalid rows), atom % weighting, the atom %/mass % conversion of the grid, the random
// specimen and the carbon-coat thickness text. Symbols and atomic weights come from xraylib.
#include "simulation/specimen_composer.h"

#include "simulation/random_source.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <vector>

using namespace orvane::composer;

namespace {

// Both lambdas pass a null error pointer, so a failed lookup comes back as a plain value, an empty
// string or a weight of 0, and callers test for that.
ElementLookup XraylibElements()
{
    ElementLookup e;
    e.symbol = [](int z) {
        // The returned string belongs to the caller. It is copied into the QString before xrlFree
        // releases it, so these steps must keep their order.
        char* s = AtomicNumberToSymbol(z, nullptr);
        QString out = s ? QString::fromLatin1(s) : QString();
        xrlFree(s);
        return out;
    };
    e.atomicWeight = [](int z) { return AtomicWeight(z, nullptr); };
    return e;
}

// The rounded weights the composer's examples are worked with (Fe 55.85, Ni 58.69, O 16.00).
ElementLookup RoundedWeights()
{
    // Only the weights are replaced; symbols still come from xraylib. Every element other than O,
    // Fe and Ni gets weight 0, which the refused conversions use to stand for an unknown weight.
    ElementLookup e = XraylibElements();
    e.atomicWeight = [](int z) {
        switch (z) {
        case 8: return 16.00;
        case 26: return 55.85;
        case 28: return 58.69;
        default: return 0.0;
        }
    };
    return e;
}

// Fills the grid from the top and leaves the remaining rows empty. Rows beyond the grid's size are
// dropped without a failure.
ComposerGrid Grid(std::vector<ComposerRow> rows)
{
    ComposerGrid g{};
    for (size_t i = 0; i < rows.size() && i < g.size(); ++i)
        g[i] = rows[i];
    return g;
}

}  // namespace

struct NormCase {
    // Used as the suffix of the generated test name, so it must be unique within the suite and
    // free of spaces and punctuation.
    const char* name;
    std::vector<ComposerRow> rows;
    bool alwaysSymbols;
    // Rows expected in the record. The two lists below are indexed up to this number without a
    // bounds check, so each needs at least that many entries.
    int count;
    std::vector<QString> elements;        // expected element cells of the counted rows
    std::vector<QString> concentrations;  // expected concentration cells
};

class NormExamples : public ::testing::TestWithParam<NormCase> {};

TEST_P(NormExamples, GridAndRecord)
{
    const NormCase& c = GetParam();
    ComposerGrid g = Grid(c.rows);
    SpecimenRecord r;
    // Normalise rewrites the grid in place as well as filling the record, which is why both are
    // checked afterwards.
    const NormResult res = Normalise(g, r, NormOptions{c.alwaysSymbols, false, false},
                                     XraylibElements());
    ASSERT_EQ(res.status, NormStatus::Done);
    EXPECT_EQ(r.count, c.count);
    double sum = 0.0;
    for (int i = 0; i < c.count; ++i) {
        EXPECT_EQ(g[i].element, c.elements[i]) << "row " << i;
        EXPECT_EQ(g[i].concentration, c.concentrations[i]) << "row " << i;
        // The stored fraction is the displayed, rounded percentage.
        EXPECT_FLOAT_EQ(r.conc[i], g[i].concentration.toFloat() * 0.01f) << "row " << i;
        EXPECT_TRUE(std::isfinite(r.conc[i]));
        sum += r.conc[i];
    }
    // The tolerance leaves room for rounded cells. With Fe 50, Ni 50 and an empty Cu cell the
    // fractions are 0.5, 0.5 and 0.0001, so the sum is 1.0001.
    EXPECT_NEAR(sum, 1.0, 1e-3);
    // Rows past the counted ones must be blanked, including typed ones: in EmptyRowEndsList the Ni
    // below the gap disappears from the grid.
    for (int i = c.count; i < kComposerRows; ++i) {
        EXPECT_TRUE(g[i].element.isEmpty()) << "row " << i;
        EXPECT_TRUE(g[i].concentration.isEmpty()) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Composer, NormExamples,
    ::testing::Values(
        NormCase{"SmallValuesThreeDecimals", {{"Fe", "1"}, {"Ni", "1"}, {"Cu", "2"}}, false, 3,
                 {"Fe", "Ni", "Cu"}, {"25.000", "25.000", "50.000"}},
        NormCase{"LargeValuesTwoDecimals", {{"Fe", "30"}, {"Ni", "30"}, {"Cu", "40"}}, false, 3,
                 {"Fe", "Ni", "Cu"}, {"30.00", "30.00", "40.00"}},
        NormCase{"EmptyRowEndsList", {{"Fe", "50"}, {"", ""}, {"Ni", "50"}}, false, 1,
                 {"Fe"}, {"100.00"}},
        NormCase{"SymbolCaseMended", {{"fe", "50"}, {"NI", "50"}}, false, 2, {"Fe", "Ni"},
                 {"50.00", "50.00"}},
        NormCase{"OneLetterSymbolPadded", {{"c", "50"}, {"o", "50"}}, false, 2, {"C ", "O "},
                 {"50.00", "50.00"}},
        NormCase{"NumberKept", {{"26", "50"}, {"28", "50"}}, false, 2, {"26", "28"},
                 {"50.00", "50.00"}},
        NormCase{"NumberToSymbolWhenAlways", {{"26", "50"}, {"28", "50"}}, true, 2,
                 {"Fe", "Ni"}, {"50.00", "50.00"}},
        // An empty cell adds 0 to the sum and rescales as 0.01.
        NormCase{"EmptyConcentration", {{"Fe", "50"}, {"Ni", "50"}, {"Cu", ""}}, false, 3,
                 {"Fe", "Ni", "Cu"}, {"50.00", "50.00", "0.010"}},
        NormCase{"HydrogenPassesAsNumber", {{"1", "50"}, {"Fe", "50"}}, true, 2, {"??", "Fe"},
                 {"50.00", "50.00"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComposerNorm, CountAndZOfRecord)
{
    // Ni lies below an empty row and is left out of the sum too, so Fe becomes 50/50 = 1.0 and not
    // 0.5.
    ComposerGrid g = Grid({{"Fe", "50"}, {"", ""}, {"Ni", "50"}});
    SpecimenRecord r;
    ASSERT_EQ(Normalise(g, r, {}, XraylibElements()).status, NormStatus::Done);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.z[0], 26);
    EXPECT_FLOAT_EQ(r.conc[0], 1.0f);
}

// A zero sum cannot be divided by, yet it counts as Done. The cells stay as typed, so the empty
// one does not turn into 0.010 as it would beside non-zero rows.
TEST(ComposerNorm, AllZeroGivesZeroFractionsAndKeepsCells)
{
    ComposerGrid g = Grid({{"Fe", "0"}, {"Ni", ""}});
    SpecimenRecord r;
    // Stale fractions, so that the zeros below prove they were overwritten.
    r.conc = {0.3f, 0.7f};
    ASSERT_EQ(Normalise(g, r, {}, XraylibElements()).status, NormStatus::Done);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.conc[0], 0.0f);
    EXPECT_EQ(r.conc[1], 0.0f);
    EXPECT_EQ(g[0].concentration, "0");
    EXPECT_EQ(g[1].concentration, "");
}

TEST(ComposerNorm, EmptyGridLeavesRecord)
{
    ComposerGrid g{};
    SpecimenRecord r;
    // A non-zero count shows whether an empty grid wrongly resets the record.
    r.count = 2;
    EXPECT_EQ(Normalise(g, r, {}, XraylibElements()).status, NormStatus::Empty);
    EXPECT_EQ(r.count, 2);
}

// A refused normalisation leaves the record of the last good one: no mix of new and stale
// rows, no negative fractions.
struct RefusedCase {
    const char* name;
    std::vector<ComposerRow> rows;
    // Zero-based index of the row that Normalise should report.
    int invalidRow;
};
class NormRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(NormRefused, RecordUnchanged)
{
    const ElementLookup el = XraylibElements();
    // A good normalisation comes first, giving 0.6 and 0.4, so that the refused one has something
    // to spoil.
    ComposerGrid g = Grid({{"Cu", "60"}, {"Zn", "40"}});
    SpecimenRecord r;
    ASSERT_EQ(Normalise(g, r, {}, el).status, NormStatus::Done);
    const SpecimenRecord before = r;

    g = Grid(GetParam().rows);
    // Copy of the cells as typed, needed because Normalise may write to g. A pass that stopped
    // halfway would show up as, for example, 30 turned into 30.00.
    const ComposerGrid typed = g;
    const NormResult res = Normalise(g, r, NormOptions{true, false, false}, el);
    EXPECT_EQ(res.status, NormStatus::InvalidRow);
    EXPECT_EQ(res.invalidRow, GetParam().invalidRow);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.z, before.z);
    EXPECT_EQ(r.conc, before.conc);
    EXPECT_FLOAT_EQ(r.conc[0], 0.6f);
    EXPECT_FLOAT_EQ(r.conc[1], 0.4f);
    for (int i = 0; i < 3; ++i) {   // the typed cells stay for the user to mend
        EXPECT_EQ(g[i].element, typed[i].element);
        EXPECT_EQ(g[i].concentration, typed[i].concentration);
    }
}

// The text xx matches no symbol and so reads as Z 0. In the negative case 30 - 10 + 80 is still
// 100, so checking the sum alone would miss it; each row's sign matters.
INSTANTIATE_TEST_SUITE_P(
    Composer, NormRefused,
    ::testing::Values(RefusedCase{"ZAbove95", {{"Fe", "30"}, {"96", "30"}, {"Ni", "40"}}, 1},
                      RefusedCase{"ZZero", {{"Fe", "30"}, {"Ni", "30"}, {"xx", "40"}}, 2},
                      RefusedCase{"NegativeConcentration",
                                  {{"Fe", "30"}, {"Ni", "-10"}, {"Co", "80"}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Atom fractions become mass fractions as a·A/T, where T is the sum of a·A over the rows.
// atomToMass holds A/T, so concAlt times atomToMass gives conc: 0.5 · 1.555 = 0.777. The grid goes
// on showing the typed atom %.
TEST(ComposerNorm, AtomPercentGivesMassFractionsAndFactors)
{
    ComposerGrid g = Grid({{"Fe", "50"}, {"O", "50"}});
    SpecimenRecord r;
    ASSERT_EQ(Normalise(g, r, NormOptions{false, false, true}, RoundedWeights()).status,
              NormStatus::Done);
    // T = 0.5·55.85 + 0.5·16.00 = 35.925
    EXPECT_NEAR(r.conc[0], 0.5 * 55.85 / 35.925, 1e-5);   // 0.7773
    EXPECT_NEAR(r.conc[1], 0.5 * 16.00 / 35.925, 1e-5);   // 0.2227
    EXPECT_NEAR(r.atomToMass[0], 55.85 / 35.925, 1e-5);   // 1.555
    EXPECT_NEAR(r.atomToMass[1], 16.00 / 35.925, 1e-5);   // 0.4454
    EXPECT_FLOAT_EQ(r.concAlt[0], 0.5f);
    EXPECT_FLOAT_EQ(r.concAlt[1], 0.5f);
    EXPECT_EQ(g[0].concentration, "50.00");
    EXPECT_EQ(g[1].concentration, "50.00");
}

// With all weights 0 the divisor T would be 0, so the call must refuse before it touches the
// record.
TEST(ComposerNorm, AtomPercentRefusedWithoutWeights)
{
    ElementLookup noWeights = XraylibElements();
    noWeights.atomicWeight = [](int) { return 0.0; };
    ComposerGrid g = Grid({{"Fe", "50"}, {"O", "50"}});
    SpecimenRecord r;
    // A copper record set by hand, different from the typed Fe and O, so that any partial write is
    // visible.
    r.count = 1;
    r.z[0] = 29;
    r.conc[0] = 1.0f;
    const SpecimenRecord before = r;
    EXPECT_EQ(Normalise(g, r, NormOptions{false, false, true}, noWeights).status,
              NormStatus::NoWeights);
    EXPECT_EQ(r.count, before.count);
    EXPECT_EQ(r.z, before.z);
    EXPECT_EQ(r.conc, before.conc);
    EXPECT_EQ(r.atomToMass, before.atomToMass);
}

struct CoatCase {
    const char* name;
    std::vector<ComposerRow> rows;
    int count;   // record rows, the hidden carbon row included
    // When true, the last record row must be carbon with fraction 0, which leaves the sum of the
    // others unchanged.
    bool carbonRowAdded;
};
class NormCoat : public ::testing::TestWithParam<CoatCase> {};

TEST_P(NormCoat, HiddenCarbonRow)
{
    const CoatCase& c = GetParam();
    ComposerGrid g = Grid(c.rows);
    SpecimenRecord r;
    ASSERT_EQ(Normalise(g, r, NormOptions{false, true, false}, XraylibElements()).status,
              NormStatus::Done);
    EXPECT_EQ(r.count, c.count);
    if (c.carbonRowAdded) {
        EXPECT_EQ(r.z[c.count - 1], 6);
        EXPECT_EQ(r.conc[c.count - 1], 0.0f);
        // The carbon row exists only in the record; the grid row with the same index stays blank.
        EXPECT_TRUE(g[c.count - 1].element.isEmpty());   // the grid does not show it
    }
}

// Z 10 to 39 in equal parts: thirty valid elements without carbon, so that only the lack of a free
// row can keep the hidden one out.
std::vector<ComposerRow> ThirtyRows()
{
    std::vector<ComposerRow> rows;
    for (int z = 10; z < 40; ++z)
        rows.push_back({QString::number(z), "1"});
    return rows;
}

// Carbon already typed is not added a second time, and a full grid gets no extra row.
INSTANTIATE_TEST_SUITE_P(
    Composer, NormCoat,
    ::testing::Values(CoatCase{"NoCarbon", {{"Fe", "50"}, {"Ni", "50"}}, 3, true},
                      CoatCase{"CarbonInGrid", {{"C", "10"}, {"Fe", "90"}}, 2, false},
                      CoatCase{"GridFull", ThirtyRows(), 30, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Mass to atom % divides by the weight and rescales: 50/55.85 = 0.8953 and 50/58.69 = 0.8519, so
// Fe is 0.8953/1.7472 = 51.24 %. The third argument picks the direction: false for mass to atom,
// true for the way back.
TEST(ComposerConvert, MassToAtomAndBack)
{
    const ElementLookup el = RoundedWeights();
    ComposerGrid g = Grid({{"Fe", "50"}, {"Ni", "50"}});
    SpecimenRecord r;
    ASSERT_EQ(ConvertAtomMass(g, r, false, el), ConvertStatus::Done);
    EXPECT_EQ(g[0].concentration, "51.24");
    EXPECT_EQ(g[1].concentration, "48.76");
    // The conversion updates the record's fractions along with the cells.
    EXPECT_NEAR(r.conc[0], 0.5124, 1e-4);
    ASSERT_EQ(ConvertAtomMass(g, r, true, el), ConvertStatus::Done);
    EXPECT_EQ(g[0].concentration, "50.00");
    EXPECT_EQ(g[1].concentration, "50.00");
}

// The elements come from the cells, not from the record of an earlier normalisation.
TEST(ComposerConvert, UsesTypedElements)
{
    const ElementLookup el = RoundedWeights();
    ComposerGrid g = Grid({{"O", "50"}, {"Fe", "50"}});
    SpecimenRecord r;
    // Leaves O and Fe in the record. Were those used for the conversion, the first row would come
    // out as 77.73 instead of 51.24.
    ASSERT_EQ(Normalise(g, r, {}, el).status, NormStatus::Done);
    g = Grid({{"Fe", "50"}, {"Ni", "50"}});
    ASSERT_EQ(ConvertAtomMass(g, r, false, el), ConvertStatus::Done);
    EXPECT_EQ(g[0].concentration, "51.24");
}

struct RefusedConversion {
    const char* name;
    std::vector<ComposerRow> rows;
};
class ConvertRefused : public ::testing::TestWithParam<RefusedConversion> {};

TEST_P(ConvertRefused, CellsAndRecordUnchanged)
{
    ComposerGrid g = Grid(GetParam().rows);
    const ComposerGrid typed = g;
    SpecimenRecord r;
    // Marker values that match none of the typed rows, so any write to the record shows.
    r.conc[0] = 0.25f;
    r.conc[1] = 0.75f;
    EXPECT_EQ(ConvertAtomMass(g, r, false, RoundedWeights()), ConvertStatus::Refused);
    for (int i = 0; i < kComposerRows; ++i) {
        EXPECT_EQ(g[i].element, typed[i].element);
        EXPECT_EQ(g[i].concentration, typed[i].concentration);
    }
    EXPECT_EQ(r.conc[0], 0.25f);
    EXPECT_EQ(r.conc[1], 0.75f);
}

// Cu is a valid element, but RoundedWeights gives it weight 0, by which mass to atom would divide.
// An empty cell counts as 0, so ZeroSum has nothing to scale.
INSTANTIATE_TEST_SUITE_P(
    Composer, ConvertRefused,
    ::testing::Values(RefusedConversion{"ZeroZ", {{"Fe", "50"}, {"0", "50"}}},
                      RefusedConversion{"UnknownWeight", {{"Fe", "50"}, {"Cu", "50"}}},
                      RefusedConversion{"ZeroSum", {{"Fe", "0"}, {"Ni", ""}}},
                      RefusedConversion{"Negative", {{"Fe", "-50"}, {"Ni", "50"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComposerRandom, TenEqualSharesNormaliseToTenPercent)
{
    orvane::sim::SeededRandom rng(7);
    // Twelve rows are filled although only ten are asked for, so Ca and K prove that leftover rows
    // get cleared.
    ComposerGrid g = Grid({{"Fe", "1"}, {"Ni", "1"}, {"Cu", "1"}, {"Zn", "1"}, {"Co", "1"},
                           {"Cr", "1"}, {"Mn", "1"}, {"Ti", "1"}, {"V", "1"}, {"Sc", "1"},
                           {"Ca", "1"}, {"K", "1"}});
    // With equal shares each row gets 100/10 = 10. The fixed seed keeps the drawn elements the
    // same from run to run.
    FillRandomSpecimen(g, 10, true, rng);
    int last = 0;
    for (int i = 0; i < 10; ++i) {
        // The element cells hold atomic numbers as text, not symbols; a symbol would read as 0
        // here and fail the range check.
        const int z = g[i].element.toInt();
        EXPECT_GE(z, 6);
        EXPECT_LE(z, 93);
        // Equal neighbours pass, so this checks the order but not that the elements differ.
        EXPECT_GE(z, last) << "ascending";
        last = z;
        EXPECT_EQ(g[i].concentration, "10");
    }
    for (int i = 10; i < kComposerRows; ++i)
        EXPECT_TRUE(g[i].element.isEmpty());
    SpecimenRecord r;
    ASSERT_EQ(Normalise(g, r, {}, XraylibElements()).status, NormStatus::Done);
    EXPECT_EQ(r.count, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(g[i].concentration, "10.00");
}

TEST(ComposerRandom, RandomSharesInRange)
{
    for (const int n : {10, 5}) {
        orvane::sim::SeededRandom rng(11);
        ComposerGrid g{};
        FillRandomSpecimen(g, n, false, rng);
        // Shares run from 0.5 to just under twice the equal share. The middle of the range is 10
        // for ten rows and 20 for five, which is 100/n.
        const double top = n == 10 ? 19.5 : 39.5;
        for (int i = 0; i < n; ++i) {
            const double c = g[i].concentration.toDouble();
            EXPECT_GE(c, 0.5);
            EXPECT_LE(c, top);
            // Each share is a whole number plus one half, which a double holds exactly.
            EXPECT_DOUBLE_EQ(c - std::floor(c), 0.5);
        }
        EXPECT_TRUE(g[n].element.isEmpty());
    }
}

// A decimal comma is accepted; negative, unreadable and empty text give 0. So do inf and nan,
// which must not reach the thickness as non-finite numbers.
TEST(ComposerCoat, ThicknessText)
{
    struct Case {
        const char* text;
        float nm;
    };
    for (const Case& c : {Case{"20", 20.0f}, Case{"12,5", 12.5f}, Case{"-5", 0.0f},
                          Case{"abc", 0.0f}, Case{"", 0.0f}, Case{"inf", 0.0f},
                          Case{"nan", 0.0f}})
        EXPECT_EQ(CoatThicknessFromText(QString::fromLatin1(c.text)), c.nm) << c.text;
    EXPECT_EQ(CoatLabelText(20.0f), "20 nm Carbon coat");
}

TEST(ComposerSymbols, LookupBothWays)
{
    const ElementLookup el = XraylibElements();
    EXPECT_EQ(SymbolOfZ(26, el), "Fe");
    // One-letter symbols carry a trailing space, and ZOfText must read that padded form back, as
    // checked below.
    EXPECT_EQ(SymbolOfZ(6, el), "C ");
    EXPECT_EQ(SymbolOfZ(2, el), "??");
    EXPECT_EQ(SymbolOfZ(96, el), "??");
    EXPECT_EQ(ZOfText("fE", el), 26);
    EXPECT_EQ(ZOfText("C ", el), 6);
    // A decimal number is cut, not rounded, to its whole part.
    EXPECT_EQ(ZOfText("26.9", el), 26);
    EXPECT_EQ(ZOfText("H", el), 0);   // hydrogen has no symbol here
    // Far beyond the range of int, so it has to be refused rather than converted.
    EXPECT_EQ(ZOfText("1e30", el), 0);
}

// Tab through the composition grid: element, concentration, next row's element; the row
// numbers and the header are never entered; past the last or first cell the focus leaves.
TEST(ComposerGrid, TabOrder)
{
    struct Case {
        const char* what;
        // Row 0 is the header and entry rows count from 1, unlike the zero-based ComposerGrid.
        // Column 0 is the row number, 1 the element and 2 the concentration.
        GridCell from;
        bool backward;
        // Empty when the focus should leave the grid.
        std::optional<GridCell> to;
    };
    const Case cases[] = {
        {"element to its concentration", {1, 1}, false, GridCell{1, 2}},
        {"concentration to the next row's element", {1, 2}, false, GridCell{2, 1}},
        {"row 10 into row 11", {10, 2}, false, GridCell{11, 1}},
        {"last cell: leaves the grid", {kComposerRows, 2}, false, std::nullopt},
        {"last element to its concentration", {kComposerRows, 1}, false, GridCell{kComposerRows, 2}},
        {"row number to the row's element", {4, 0}, false, GridCell{4, 1}},
        {"header to row 1's element", {0, 2}, false, GridCell{1, 1}},
        {"back: concentration to its element", {3, 2}, true, GridCell{3, 1}},
        {"back: element to the row above's concentration", {3, 1}, true, GridCell{2, 2}},
        {"back from the first cell: leaves the grid", {1, 1}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<GridCell> to = NextEntryCell(c.from, c.backward);
        // Has to come before the cells are compared: once both sides agree, a value in to
        // guarantees one in c.to. A mismatch ends the whole test, so later cases are not run.
        ASSERT_EQ(to.has_value(), c.to.has_value());
        if (to) {
            EXPECT_EQ(to->row, c.to->row);
            EXPECT_EQ(to->column, c.to->column);
        }
    }
}
