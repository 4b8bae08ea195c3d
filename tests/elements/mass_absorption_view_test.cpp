// Mass absorption window content against xraylib: mu/rho values, the transmission of a
// foil, the steps of the curve at the element's edges, the energy steps and the texts for
// energies and inputs that have no value.
#include "elements/engine_data_file.h"
#include "elements/mass_absorption_view.h"
#include "engine/n_shell_tables.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <QRegularExpression>
#include <cmath>
#include <set>

using namespace orvane::elements;
namespace ed = orvane::enginedata;

namespace {

// The element's edges and density as the program has them: edges K..M1 and the density
// from the generated tables (through the engine data image, which carries the same texts),
// N edges from the built-in N table, each as single precision.
struct TableElement {
    EdgeVector edges{};
    float density = 0;
};

const ed::ParsedData& TableData()
{
    static const ed::ParsedData data = [] {
        const ed::BuildResult built = ed::BuildEngineDataImage(QStringLiteral(ORVANE_BIN_DIR), {});
        const auto parsed = ed::ParseEngineDataImage(built.image);
        if (!built.complete || !parsed)
            throw std::runtime_error("generated tables missing: build orvane_tables first");
        return *parsed;
    }();
    return data;
}

TableElement Element(int z)
{
    const ed::Record& rec = TableData().records.at(z);
    std::array<float, 16> edges{};
    for (int i = 0; i < 9; ++i)
        edges[i] = rec[1 + i];  // K, L3, L2, L1, M5..M1
    if (const orvane::NEdgeRow* n = orvane::nEdgeRow(z)) {
        const double row[7] = {n->n7, n->n6, n->n5, n->n4, n->n3, n->n2, n->n1};
        for (int i = 0; i < 7; ++i)
            edges[9 + i] = static_cast<float>(row[i]);
    }
    return {WidenEdges(edges), rec[37]};
}

MascoInput Input(int z, const QString& energy, const QString& density = {},
                 const QString& thickness = {})
{
    MascoInput in;
    in.z = z;
    in.edges = Element(z).edges;
    in.energyText = energy;
    in.densityText = density;
    in.thicknessText = thickness;
    return in;
}

// The number in front of a result text.
double Leading(const QString& text)
{
    bool ok = false;
    const double v = text.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return v;
}

}  // namespace

TEST(MascoValue, AgreesWithXraylibTotalCrossSection)
{
    struct Case {
        int z;
        const char* energy;
        double tolerance;
    };
    // Below and above the iron K edge, copper just below its K edge: within 15 %. Near the
    // L edges the power law is coarser: 20 %.
    const Case cases[] = {{26, "6.404", 0.15}, {26, "8.048", 0.15}, {29, "8.048", 0.15},
                          {26, "2.0", 0.15},   {26, "0.8", 0.20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Z ") + std::to_string(c.z) + " at " + c.energy);
        const MascoResult r = ComputeMasco(Input(c.z, QString::fromLatin1(c.energy)));
        ASSERT_TRUE(r.ran);
        ASSERT_TRUE(r.massText);
        const double reference = CS_Total(c.z, std::atof(c.energy), nullptr);
        const double mu = Leading(*r.massText);
        EXPECT_NEAR(mu / reference, 1.0, c.tolerance);
        // One decimal below 10000 cm2/g, none from there on.
        const QString pattern = reference < 10000 ? QStringLiteral("^\\d{1,4}\\.\\d cm2/g$")
                                                  : QStringLiteral("^\\d{5,} cm2/g$");
        EXPECT_TRUE(QRegularExpression(pattern).match(*r.massText).hasMatch())
            << r.massText->toStdString();
        EXPECT_EQ(r.cursor, CursorAction::Show);
        EXPECT_NEAR(r.cursorEnergy, std::atof(c.energy), 1e-6);
    }
}

TEST(MascoTransmission, TenMicrometresOfAluminiumAtCopperKAlpha)
{
    const TableElement al = Element(13);
    // Published density of aluminium: 2.699 g/cm3. (xraylib's own density function shares
    // its name with the program's element density and cannot be called here.)
    ASSERT_NEAR(al.density, 2.699, 0.01);
    const QString density = MascoDensityText(al.density);
    EXPECT_EQ(density, QStringLiteral("2.70"));

    const double mu = CS_Total(13, 8.048, nullptr);
    const double attenuation = mu * 2.70 * 10e-4;  // mu rho t, t = 10 um in cm
    const double reference = 100 * std::exp(-attenuation);

    for (int german : {0, 1}) {
        MascoInput in = Input(13, QStringLiteral("8.048"), density, QStringLiteral("10"));
        in.languageGerman = german;
        const MascoResult r = ComputeMasco(in);
        ASSERT_TRUE(r.transText);
        EXPECT_TRUE(QRegularExpression(german ? QStringLiteral("^\\d+\\.\\d\\d %  Transmission$")
                                              : QStringLiteral("^\\d+\\.\\d\\d %  transmission$"))
                        .match(*r.transText)
                        .hasMatch())
            << r.transText->toStdString();
        // A coefficient within 15 % moves the transmission by at most 15 % of mu rho t.
        EXPECT_NEAR(std::log(Leading(*r.transText) / reference), 0.0, 0.15 * attenuation);
        ASSERT_TRUE(r.density);
        EXPECT_FLOAT_EQ(*r.density, 2.70f);
    }
}

TEST(MascoTransmission, NoMatterLetsEverythingThrough)
{
    // Zero thickness, or no density: 100 %. No thickness text: no transmission at all.
    EXPECT_EQ(ComputeMasco(Input(26, "6.404", "7.86", "0")).transText,
              QStringLiteral("100.00 %  transmission"));
    const MascoResult noDensity = ComputeMasco(Input(26, "6.404", "", "25"));
    EXPECT_EQ(noDensity.transText, QStringLiteral("100.00 %  transmission"));
    EXPECT_EQ(noDensity.density, 0.0f);
    const MascoResult noThickness = ComputeMasco(Input(26, "6.404", "7.86", ""));
    EXPECT_TRUE(noThickness.massText);
    EXPECT_FALSE(noThickness.transText);
}

// Intervals between neighbouring curve points where the curve leaves its local power law
// by more than 1 %: each interval is compared with the log-log slope of its neighbours
// that hold no edge, and the better of the two predictions counts (so a bend where a
// low-energy factor ends is no step). An interval whose neighbours both hold an edge
// cannot be judged and is left out of `judged`.
std::set<std::size_t> Steps(const MascoCurvePoints& c, const std::set<std::size_t>& edgeIntervals,
                            std::set<std::size_t>& judged)
{
    const std::size_t n = c.energies.size() - 1;
    std::vector<double> rise(n), span(n);
    for (std::size_t i = 0; i < n; ++i) {
        rise[i] = std::log(c.values[i + 1] / c.values[i]);
        span[i] = std::log(c.energies[i + 1] / c.energies[i]);
    }
    std::set<std::size_t> steps;
    for (std::size_t i = 0; i < n; ++i) {
        double best = INFINITY;
        for (std::size_t k : {i - 1, i + 1})
            if (k < n && !edgeIntervals.count(k))
                best = std::min(best, std::fabs(rise[i] - rise[k] / span[k] * span[i]));
        if (std::isinf(best))
            continue;
        judged.insert(i);
        if (best > 0.01)
            steps.insert(i);
    }
    return steps;
}

TEST(MascoCurve, HasItsPointsAndStepsExactlyAtTheEdges)
{
    for (int z : {13, 26, 29, 47, 57, 92}) {
        SCOPED_TRACE("Z " + std::to_string(z));
        const TableElement el = Element(z);
        const MascoCurvePoints c = MascoCurve(z, el.edges);
        ASSERT_EQ(c.energies.size(), 4990u);
        ASSERT_EQ(c.values.size(), 4990u);
        EXPECT_EQ(c.energies.front(), static_cast<double>(0.10f));
        EXPECT_EQ(c.energies.back(), static_cast<double>(49.99f));
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            ASSERT_GT(c.values[i], 0.0);
            if (i > 0) {
                ASSERT_GT(c.energies[i], c.energies[i - 1]);
            }
        }

        // Each edge in range lies in one interval: above the lower point, at or below the
        // upper one (an edge on a point belongs to the interval that ends there).
        std::set<std::size_t> edgeIntervals;
        for (double edge : el.edges) {
            if (edge <= 0)
                continue;
            for (std::size_t i = 0; i + 1 < c.energies.size(); ++i)
                if (c.energies[i] < edge && edge <= c.energies[i + 1])
                    edgeIntervals.insert(i);
        }
        std::set<std::size_t> judged;
        const std::set<std::size_t> steps = Steps(c, edgeIntervals, judged);
        std::set<std::size_t> expected;
        for (std::size_t i : edgeIntervals)
            if (judged.count(i))
                expected.insert(i);
        EXPECT_FALSE(expected.empty());
        EXPECT_GE(judged.size(), c.energies.size() - 3);
        EXPECT_EQ(steps, expected);
    }
}

TEST(MascoValue, NoValueWithoutAPositiveEnergy)
{
    // Empty: nothing happens at all.
    EXPECT_FALSE(ComputeMasco(Input(26, "")).ran);
    // 0, negative and blank energies have no coefficient: both labels empty, no cursor.
    for (const char* energy : {"0", "-1.5", " ", "0,0"}) {
        SCOPED_TRACE(energy);
        const MascoResult r = ComputeMasco(Input(26, energy, "7.86", "10"));
        EXPECT_TRUE(r.ran);
        EXPECT_EQ(r.massText, QString());
        EXPECT_EQ(r.transText, QString());
        EXPECT_EQ(r.cursor, CursorAction::Hide);
        EXPECT_TRUE(r.errorText.isEmpty());
        EXPECT_EQ(r.density, 7.86f);
    }
}

TEST(MascoValue, TextThatIsNotANumberEndsTheComputation)
{
    // Energy: nothing is set. Density: nothing is set. Thickness: the value stands, the
    // transmission and the cursor stay as they were.
    const MascoResult energy = ComputeMasco(Input(26, "6.4a", "7.86", "10"));
    EXPECT_EQ(energy.errorText, QStringLiteral("'6.4a' is not a valid floating point value"));
    EXPECT_FALSE(energy.density || energy.massText || energy.transText);
    EXPECT_EQ(energy.cursor, CursorAction::Keep);

    const MascoResult density = ComputeMasco(Input(26, "6.404", "iron", "10"));
    EXPECT_FALSE(density.errorText.isEmpty());
    EXPECT_FALSE(density.density || density.massText || density.transText);

    const MascoResult thickness = ComputeMasco(Input(26, "6.404", "7.86", "10 um"));
    EXPECT_EQ(thickness.errorText, QStringLiteral("'10 um' is not a valid floating point value"));
    EXPECT_TRUE(thickness.massText);
    EXPECT_FALSE(thickness.transText);
    EXPECT_EQ(thickness.cursor, CursorAction::Keep);
}

TEST(MascoEnergyStep, StepsByFiveHundredthsAndStopsAtTheLowest)
{
    struct Case {
        const char* text;
        bool up;
        const char* expected;
    };
    const Case cases[] = {
        {"0.08", false, "0.05"}, {"0.05", false, "0.05"}, {"0.1", false, "0.05"},
        {"6.404", false, "6.35"}, {"6.40", true, "6.45"}, {"1,5", true, "1.55"},
        {"", true, "0.05"},      {"", false, "0.05"},     {"49.99", true, "50.04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.up ? " up" : " down"));
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(c.up ? StepEnergyUp(text) : StepEnergyDown(text), QString::fromLatin1(c.expected));
    }
}

TEST(MascoWindowPlace, DocksBesideTheElementWindowOnlyWhenFree)
{
    const QPoint el(100, 50);
    EXPECT_EQ(MascoDockPosition(true, false, false, false, 428, el, 420, 3), QPoint(523, 50));
    EXPECT_FALSE(MascoDockPosition(false, false, false, false, 428, el, 420, 3));
    EXPECT_FALSE(MascoDockPosition(true, true, false, false, 428, el, 420, 3));
    EXPECT_FALSE(MascoDockPosition(true, false, true, false, 428, el, 420, 3));
    EXPECT_FALSE(MascoDockPosition(true, false, false, true, 428, el, 420, 3));
    EXPECT_FALSE(MascoDockPosition(true, false, false, false, 500, el, 420, 3));
}

TEST(MascoWindowPlace, ControlsOnTheChartFollowTheScaledWidth)
{
    const MascoChartControls c = MascoResizeLayout(459, 348, 1.5f);
    EXPECT_EQ(c.freezeLeft, 294);   // 459 - 165
    EXPECT_EQ(c.densityLeft, 294);
    EXPECT_EQ(c.logLeft, 391);      // 459 - 67.5, truncated
    EXPECT_EQ(c.logTop, 324);       // 348 - 24
    EXPECT_EQ(c.elementTop, 312);   // 348 - 36
}
