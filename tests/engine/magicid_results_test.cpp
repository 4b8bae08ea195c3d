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
    simspec::Evaluation r;
    for (int pass = 0; pass < 40; ++pass) {
        r = simspec::Evaluate(*e);
        if (!r.warning) break;
    }
    return r;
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

}  // namespace
