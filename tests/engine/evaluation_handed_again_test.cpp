// A host that hands its spectrum and list again before every pass of its loop evaluates one
// spectrum and one list: the loop gives what the loop that hands them once gives. A new list
// after the same spectrum starts from its own start concentrations, not from the fractions the
// list before it left. Spectra of the program's own simulator, handed as free of artefacts
// with the simulator's detector, and the host's list (K while the K edge is excited 1.5 times
// over, else L, else M).
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using simspec::Part;
using simspec::Window;

using List = std::vector<std::pair<int, int>>;

constexpr int kPassCap = 40;
constexpr double kSame = 1e-4;  // 0.01 wt%

List HostList(const std::vector<Part>& specimen, float e0)
{
    const auto e = simspec::FreshEngine();
    List list;
    for (const Part& p : specimen) list.emplace_back(p.z, simspec::HostSeries(*e, p.z, e0));
    return list;
}

void Hand(orvane::Engine& e, const std::vector<float>& spectrum, float e0, Window window, const List& list)
{
    simspec::Transfer(e, spectrum, e0, window, simspec::kGain, 0.0f, true);
    simspec::List(e, list);
}

void ExpectSameLoop(const simspec::HostLoop& got, const simspec::HostLoop& want, const std::string& what)
{
    EXPECT_TRUE(got.ended) << what;
    EXPECT_EQ(got.passes, want.passes) << what;
    ASSERT_EQ(got.result.conc.size(), want.result.conc.size()) << what;
    for (size_t i = 0; i < want.result.conc.size(); ++i)
        EXPECT_NEAR(got.result.conc[i], want.result.conc[i], kSame) << what << ", entry " << i + 1;
}

struct Case {
    const char* name;
    std::vector<Part> specimen;
    float e0;
    Window window;
    unsigned seed;
};

TEST(EvaluationHandedAgain, TheSameSpectrumAndListBeforeEveryPassChangeNothing)
{
    enginetest::TransferGeneratedTablesToEngine();
    const std::vector<Part> ilmenite = {{26, 0.3681f}, {22, 0.3155f}, {8, 0.3164f}};
    const Case cases[] = {
        {"ilmenite, 10 kV", ilmenite, 10, Window::Be, 501},
        {"ilmenite, 10 kV, another seed", ilmenite, 10, Window::Be, 503},
        {"steel, 20 kV", {{26, 0.72f}, {24, 0.18f}, {28, 0.08f}, {25, 0.02f}}, 20, Window::Be, 502},
        {"Ni/Cr/Co/Mo/Fe/Ti, 20 kV", {{28, 0.5f}, {24, 0.2f}, {27, 0.12f}, {42, 0.08f}, {26, 0.06f}, {22, 0.04f}},
         20, Window::Be, 503},
        {"MgO, 15 kV, thin window", {{12, 0.603f}, {8, 0.397f}}, 15, Window::Thin, 502},
    };
    for (const Case& c : cases) {
        const auto spectrum = simspec::Simulate(c.specimen, c.e0, c.window, c.seed);
        const List list = HostList(c.specimen, c.e0);
        auto once = simspec::FreshEngine();
        Hand(*once, spectrum, c.e0, c.window, list);
        const auto want = simspec::EvaluateUntilSettled(*once, kPassCap);
        ASSERT_TRUE(want.ended) << c.name;

        // What the host hands again before each pass: spectrum and list, the list first, or the
        // spectrum alone.
        auto again = simspec::FreshEngine();
        const std::pair<const char*, std::function<void()>> resends[] = {
            {"spectrum and list", [&] { Hand(*again, spectrum, c.e0, c.window, list); }},
            {"list and spectrum",
             [&] {
                 simspec::List(*again, list);
                 simspec::Transfer(*again, spectrum, c.e0, c.window, simspec::kGain, 0.0f, true);
             }},
            {"spectrum alone", [&] { simspec::Transfer(*again, spectrum, c.e0, c.window, simspec::kGain, 0.0f, true); }},
        };
        for (const auto& [what, resend] : resends) {
            again = simspec::FreshEngine();
            Hand(*again, spectrum, c.e0, c.window, list);
            ExpectSameLoop(simspec::EvaluateUntilSettled(*again, kPassCap, resend), want,
                           std::string(c.name) + ", " + what);
        }
    }
}

// The alloy's list after a loop over another list of the same spectrum (without Ti), the
// spectrum handed again with it, reads as the list alone.
TEST(EvaluationHandedAgain, ANewListAfterTheSameSpectrumStartsAsAlone)
{
    enginetest::TransferGeneratedTablesToEngine();
    const std::vector<Part> alloy = {{28, 0.5f}, {24, 0.2f}, {27, 0.12f}, {42, 0.08f}, {26, 0.06f}, {22, 0.04f}};
    const List list = HostList(alloy, 20);
    List other = list;
    other.pop_back();
    for (const unsigned seed : {901u, 902u}) {
        const auto spectrum = simspec::Simulate(alloy, 20, Window::Be, seed);
        auto alone = simspec::FreshEngine();
        Hand(*alone, spectrum, 20, Window::Be, list);
        const auto want = simspec::EvaluateUntilSettled(*alone, kPassCap);
        ASSERT_TRUE(want.ended) << seed;

        auto e = simspec::FreshEngine();
        Hand(*e, spectrum, 20, Window::Be, other);
        ASSERT_TRUE(simspec::EvaluateUntilSettled(*e, kPassCap).ended) << seed;
        Hand(*e, spectrum, 20, Window::Be, list);
        ExpectSameLoop(simspec::EvaluateUntilSettled(*e, kPassCap), want,
                       "after the list without Ti, seed " + std::to_string(seed));
    }
}

// The same spectrum handed with reset_elements set drops the host's regions: an almandine
// evaluated on regions the host placed on its Al K, Si K and Fe K peaks, then handed again
// with reset_elements set and its list, reads as on a fresh engine, within the statistical
// error of the fresh engine's results (the loop goes on from the composition it had, which
// the host did not ask to drop).
struct Settled {
    bool ended = false;
    std::vector<float> conc, error_stat;  // wt%, relative
};

Settled SettledResult(orvane::Engine& e)
{
    Settled s;
    s.ended = simspec::EvaluateUntilSettled(e, kPassCap).ended;
    float conc[30] = {}, pb[30] = {}, bs[30] = {}, ab[30] = {}, fl[30] = {}, er[30] = {}, es[30] = {}, et[30] = {};
    std::int32_t iterations = 0, by_difference = 0;
    bool warning = false;
    e.PUZAF_RESULT_TRANSFER_BACK_P(conc, pb, iterations, warning, by_difference, bs, ab, fl, er, es, et);
    s.conc.assign(conc, conc + e.element_count);
    s.error_stat.assign(et, et + e.element_count);
    return s;
}

TEST(EvaluationHandedAgain, ResetElementsDropsTheHostRegionsOfTheSameSpectrum)
{
    enginetest::TransferGeneratedTablesToEngine();
    const std::vector<Part> almandine = {{26, 0.337f}, {13, 0.108f}, {14, 0.169f}, {8, 0.386f}};
    const List list = HostList(almandine, 15);
    for (const Window window : {Window::Thin, Window::Be}) {
        const std::string name = window == Window::Thin ? "thin window" : "beryllium window";
        const auto spectrum = simspec::Simulate(almandine, 15, window, 611);
        auto fresh = simspec::FreshEngine();
        Hand(*fresh, spectrum, 15, window, list);
        const Settled want = SettledResult(*fresh);
        ASSERT_TRUE(want.ended) << name;

        auto e = simspec::FreshEngine();
        Hand(*e, spectrum, 15, window, list);
        std::int32_t a[orvane::kMaxRegions] = {}, b[orvane::kMaxRegions] = {};
        int n = 0;
        for (const int z : {13, 14, 26}) {
            const int c = static_cast<int>(std::lround(e->line_energy(z, orvane::K_ALPHA1) / simspec::kGain));
            a[n] = c - 5;
            b[n] = c + 5;
            ++n;
        }
        e->REGIONS_TRANSFER_P(a, b, a, b, n);
        simspec::EvaluateUntilSettled(*e, kPassCap);
        Hand(*e, spectrum, 15, window, list);
        EXPECT_EQ(e->region_count, 0) << name;
        const Settled got = SettledResult(*e);
        EXPECT_TRUE(got.ended) << name;
        ASSERT_EQ(got.conc.size(), want.conc.size()) << name;
        for (size_t i = 0; i < want.conc.size(); ++i)
            EXPECT_NEAR(got.conc[i], want.conc[i], want.conc[i] * want.error_stat[i]) << name << ", entry " << i + 1;
    }
}

}  // namespace
