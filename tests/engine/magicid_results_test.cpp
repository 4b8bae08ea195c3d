// What the automatic identification hands back, on spectra of the program's own simulator with
// the detector the engine is told about: the concentrations of the list it returns, and what the
// host's sensitivity level and switches decide.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using simspec::Part;
using simspec::Window;

class MagicIdResults : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

struct Returned {
    std::vector<std::pair<int, int>> list;  // (Z, series)
    std::vector<float> conc;                // normalised
    std::vector<float> error;
};

Returned TransferBack(orvane::Engine& e)
{
    std::int32_t n = 0, z[30] = {}, series[30] = {};
    float conc[30] = {}, error[30] = {};
    e.ELEMENT_MagicID_TRANSFER_BACK_P(n, z, series, conc, error);
    Returned r;
    float total = 0;
    for (int i = 0; i < n; ++i) total += conc[i];
    for (int i = 0; i < n; ++i) {
        r.list.emplace_back(z[i], series[i]);
        r.conc.push_back(total > 0 ? conc[i] / total : 0.0f);
        r.error.push_back(error[i]);
    }
    return r;
}

std::string Text(const Returned& r)
{
    std::string s;
    for (size_t i = 0; i < r.list.size(); ++i)
        s += " Z" + std::to_string(r.list[i].first) + " " + std::to_string(r.conc[i]) + " (" +
             std::to_string(r.error[i]) + ")";
    return s;
}

// A host's evaluation of a list on a fresh engine: passes until the warning clears (at most 40).
simspec::Evaluation HostEvaluation(const std::vector<float>& spectrum, float e0, Window window,
                                   const std::vector<std::pair<int, int>>& list)
{
    auto e = simspec::FreshEngine();
    simspec::Transfer(*e, spectrum, e0, window);
    simspec::List(*e, list);
    return simspec::EvaluateUntilSettled(*e).result;
}

struct ReturnedCase {
    const char* name;
    std::vector<Part> specimen;
    float e0;
    Window window;
    float seconds;
};

// The concentrations and errors handed back belong to the list handed back, also where the
// run's closing checks changed the list after its last evaluation: they are what a host's
// evaluation of that list gives, and every entry carries an error.
TEST_F(MagicIdResults, ConcentrationsBelongToTheListReturned)
{
    const ReturnedCase cases[] = {
        {"CaCO3, thin, 15 kV", {{20, 0.40f}, {6, 0.12f}, {8, 0.48f}}, 15, Window::Thin, 100},
        {"PbMoO4, thin, 20 kV", {{82, 0.564f}, {42, 0.261f}, {8, 0.175f}}, 20, Window::Thin, 100},
        {"steel, Be, 20 kV, 4 s", {{26, 0.72f}, {24, 0.18f}, {28, 0.08f}, {25, 0.02f}}, 20, Window::Be, 4},
    };
    unsigned seed = 31000;
    for (const ReturnedCase& c : cases)
        for (int k = 0; k < 2; ++k) {
            const auto spectrum = simspec::Simulate(c.specimen, c.e0, c.window, ++seed, c.seconds);
            auto e = simspec::FreshEngine();
            simspec::Transfer(*e, spectrum, c.e0, c.window);
            simspec::Identify(*e);
            const Returned back = TransferBack(*e);
            ASSERT_FALSE(back.list.empty()) << c.name;
            const simspec::Evaluation host = HostEvaluation(spectrum, c.e0, c.window, back.list);
            ASSERT_EQ(host.conc.size(), back.conc.size()) << c.name;
            std::printf("%s seed %u:%s\n host:", c.name, seed, Text(back).c_str());
            for (float v : host.conc) std::printf(" %.3f", v);
            std::printf("\n");
            for (size_t i = 0; i < back.conc.size(); ++i) {
                EXPECT_NEAR(back.conc[i], host.conc[i], 0.03)
                    << c.name << ", seed " << seed << ", Z " << back.list[i].first << ":" << Text(back);
                EXPECT_GT(back.error[i], 0.0f) << c.name << ", seed " << seed << ", Z " << back.list[i].first;
            }
        }
}

bool Listed(const orvane::Engine& e, int z)
{
    for (int i = 1; i <= std::clamp(e.element_count, 0, orvane::kListSize); ++i)
        if (e.element_list[i].z == z) return true;
    return false;
}

struct TraceCase {
    const char* name;
    std::vector<Part> specimen;
    float e0;
    Window window;
    int trace;
    float seconds;
};

// Traces of 1-2 wt% are the host's to ask for with the sensitivity level: levels 0 and 1 list
// what stands clearly in the spectrum, levels 3 and 5 find the trace as well.
TEST_F(MagicIdResults, TheLevelDecidesWhetherTracesAreListed)
{
    const TraceCase cases[] = {
        {"Pb 2 wt% in ZnO, thin, 25 kV, 60 s", {{30, 0.787f}, {8, 0.193f}, {82, 0.02f}}, 25, Window::Thin, 82, 60},
        {"Cr 1 wt% in Nb2O5, thin, 15 kV, 20 s", {{41, 0.692f}, {8, 0.298f}, {24, 0.01f}}, 15, Window::Thin, 24, 20},
        {"Ni 1 wt% in Cu, Be, 20 kV, 10 s", {{29, 0.99f}, {28, 0.01f}}, 20, Window::Be, 28, 10},
    };
    const struct {
        int level;
        bool listed;
    } levels[] = {{0, false}, {1, false}, {3, true}, {5, true}};
    unsigned seed = 32000;
    for (const TraceCase& c : cases)
        for (int k = 0; k < 2; ++k) {
            const auto spectrum = simspec::Simulate(c.specimen, c.e0, c.window, ++seed, c.seconds);
            for (const auto& [level, listed] : levels) {
                auto e = simspec::FreshEngine();
                simspec::Transfer(*e, spectrum, c.e0, c.window);
                simspec::Identify(*e, level);
                EXPECT_EQ(Listed(*e, c.trace), listed) << c.name << ", seed " << seed << ", level " << level;
                for (const Part& p : c.specimen) {
                    if (p.z != c.trace) {
                        EXPECT_TRUE(Listed(*e, p.z)) << c.name << ", level " << level << ": Z " << p.z;
                    }
                }
            }
        }
}

// Beside La-Nd the identification takes silver for thorium and uranium while switch 7 is on;
// the run's closing checks keep that exchange. With the switch off, silver is listed.
TEST_F(MagicIdResults, SwitchSevenDecidesSilverBesideLightRareEarths)
{
    const struct {
        const char* name;
        std::vector<Part> specimen;
        float e0;
    } cases[] = {
        {"La 60 / Ag 25 / Fe 15, Be, 16 kV", {{57, 0.60f}, {47, 0.25f}, {26, 0.15f}}, 16},
        {"La 40 / Ag 20 / O 15 / Cu 25, Be, 20 kV", {{57, 0.40f}, {47, 0.20f}, {8, 0.15f}, {29, 0.25f}}, 20},
    };
    unsigned seed = 33000;
    for (const auto& c : cases)
        for (int k = 0; k < 2; ++k) {
            const auto spectrum = simspec::Simulate(c.specimen, c.e0, Window::Be, ++seed);
            for (const bool on : {true, false}) {
                auto e = simspec::FreshEngine();
                if (!on) e->ELEMENT_MagicID_ModifReset_P(7);
                simspec::Transfer(*e, spectrum, c.e0, Window::Be);
                simspec::Identify(*e);
                const char* what = on ? "switch 7 on" : "switch 7 off";
                EXPECT_EQ(Listed(*e, 90), on) << c.name << ", seed " << seed << ", " << what;
                EXPECT_EQ(Listed(*e, 47), !on) << c.name << ", seed " << seed << ", " << what;
                EXPECT_TRUE(Listed(*e, 57)) << c.name << ", " << what;
            }
        }
}

// The list handed back is evaluated to its settled end on a background fitted for it: a host that
// evaluates the spectrum afterwards, on the engine as the identification left it or after handing
// the spectrum over again (before every pass), ends its loop and finds the values handed back.
// The closing checks change the layer's list after the quantitative assessment froze its
// background; its copper K line, barely excited at 10 kV, stands near the end of the continuum,
// where the background depends on the E0 it is modelled for.
TEST_F(MagicIdResults, AHostEvaluatingAfterwardsFindsTheValuesHandedBack)
{
    const struct {
        const char* name;
        std::vector<Part> specimen;
        float e0;
        Window window;
        float seconds;
    } cases[] = {
        {"C/O/Al/Mn/Cu/Zr layer, thin, 10 kV",
         {{6, 0.16f}, {8, 0.02f}, {13, 0.05f}, {25, 0.41f}, {29, 0.16f}, {40, 0.20f}}, 10, Window::Thin, 100},
        {"CaCO3, thin, 15 kV", {{20, 0.40f}, {6, 0.12f}, {8, 0.48f}}, 15, Window::Thin, 100},
        {"PbMoO4, thin, 20 kV", {{82, 0.564f}, {42, 0.261f}, {8, 0.175f}}, 20, Window::Thin, 100},
        {"steel, Be, 20 kV, 4 s", {{26, 0.72f}, {24, 0.18f}, {28, 0.08f}, {25, 0.02f}}, 20, Window::Be, 4},
    };
    unsigned seed = 34000;
    for (const auto& c : cases)
        for (int k = 0; k < 3; ++k) {
            const auto spectrum = simspec::Simulate(c.specimen, c.e0, c.window, ++seed, c.seconds);
            auto e = simspec::FreshEngine();
            auto hand_over = [&] { simspec::Transfer(*e, spectrum, c.e0, c.window, simspec::kGain, 0, true); };
            hand_over();
            simspec::Identify(*e);
            const Returned back = TransferBack(*e);
            ASSERT_FALSE(back.list.empty()) << c.name;
            EXPECT_FALSE(e->result_warning) << c.name << ", seed " << seed << ":" << Text(back);
            const orvane::Engine identified = *e;

            const struct {
                const char* how;
                bool again;
            } hosts[] = {{"without a new transfer", false}, {"with the spectrum handed over again", true}};
            for (const auto& h : hosts) {
                *e = identified;
                if (h.again) hand_over();
                const simspec::HostLoop loop =
                    simspec::EvaluateUntilSettled(*e, 40, h.again ? std::function<void()>(hand_over) : nullptr);
                const std::string where = std::string(c.name) + ", seed " + std::to_string(seed) + ", " + h.how;
                EXPECT_TRUE(loop.ended) << where;
                ASSERT_EQ(loop.result.conc.size(), back.conc.size()) << where;
                for (size_t i = 0; i < back.conc.size(); ++i)
                    EXPECT_NEAR(loop.result.conc[i], back.conc[i], 0.01)
                        << where << ", Z " << back.list[i].first << ":" << Text(back);
            }
        }
}

// The cut-off of the continuum is estimated only where the handed range shows it. A spectrum
// recorded to 10 or 8 keV at 15 kV keeps the stated E0 (no deviation, no +100 in the result code)
// and reads as the same spectrum handed over to 40 keV; where the range covers E0 a stated E0
// that the continuum contradicts is still replaced by the estimate. Five seconds leave few counts
// at the end of the shorter ranges, where a line fitted to them ends just past the range.
TEST_F(MagicIdResults, E0IsEstimatedOnlyWhereTheRangeShowsTheCutOff)
{
    const std::vector<Part> specimen = {{26, 0.31f}, {16, 0.30f}, {29, 0.36f}, {8, 0.03f}};
    auto identify = [](const std::vector<float>& s, int channels, float stated, std::int32_t& code) {
        auto e = simspec::FreshEngine();
        e->SPECTRUM_TRANSFER_P(s.data(), channels, 0, simspec::kGain, simspec::kNoise, simspec::kFano, stated, false,
                               simspec::kAngles, simspec::kThin.data(), true, true, true, true, true);
        std::int32_t trial_z = 0, added_z = 0, stage_code = 0;
        float gain = 0, quality = 1, excess = 0;
        bool stays_removed = false, changed = false, refresh = false, done = true;
        code = 0;
        e->ELEMENT_MagicID_Auto_P(1, 3, 0.2f, 0.2f, 0.5f, false, true, true, false, code, gain, trial_z,
                                  stays_removed, added_z, quality, excess, stage_code, changed, refresh, done);
        return e;
    };
    unsigned seed = 35000;
    for (int k = 0; k < 4; ++k) {
        const auto spectrum = simspec::Simulate(specimen, 15, Window::Thin, ++seed, 5);
        std::int32_t code_full = 0;
        const auto full = identify(spectrum, simspec::kChannels, 15, code_full);
        EXPECT_LT(code_full, 100) << "seed " << seed;
        EXPECT_FLOAT_EQ(full->beam_energy, 15.0f) << "seed " << seed;
        const Returned whole = TransferBack(*full);
        for (int channels : {1001, 801}) {
            std::int32_t code = 0;
            const auto e = identify(spectrum, channels, 15, code);
            const std::string where = "seed " + std::to_string(seed) + ", " + std::to_string(channels) + " channels";
            EXPECT_LT(code, 100) << where;
            EXPECT_FLOAT_EQ(e->beam_energy, 15.0f) << where;
            EXPECT_FALSE(e->e0_deviation) << where;
            if (channels == 1001) {
                const Returned part = TransferBack(*e);
                ASSERT_EQ(part.list, whole.list) << where << ":" << Text(part);
                for (size_t i = 0; i < part.conc.size(); ++i)
                    EXPECT_NEAR(part.conc[i], whole.conc[i], 0.03) << where << ", Z " << part.list[i].first;
            }
        }
        // A spectrum taken at 10 kV, stated as 15 kV, handed over to 40 keV.
        const auto at10 = simspec::Simulate(specimen, 10, Window::Thin, seed, 100);
        std::int32_t code = 0;
        const auto e = identify(at10, simspec::kChannels, 15, code);
        EXPECT_GE(code, 100) << "seed " << seed;
        EXPECT_NEAR(e->beam_energy, 10.0f, 0.5f) << "seed " << seed;
    }
}

}  // namespace
