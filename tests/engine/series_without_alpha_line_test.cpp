// Series whose principal line the table does not hold: potassium and calcium have no 3d
// electrons, so their L series has no L-alpha line (its lines are L_L and L_ETA near 0.30 keV
// for calcium); rubidium to barium have no 4f electrons and no M-alpha line (their M series
// is M_Z). A host lists such an element by that series at low E0 (calcium by L below 6.06 kV,
// where its K edge is not excited 1.5 times over). Spectra of the program's own simulator
// (expected counts, no artefacts, handed as free of them, the simulator's detector handed to
// the engine), evaluated in a host's loop.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using simspec::Part;
using simspec::Window;

class SeriesWithoutAlphaLine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// The expected counts of the simulator's run: the mean of the spectra a measurement gives.
std::vector<float> ExpectedSpectrum(const std::vector<Part>& specimen, float e0)
{
    const auto out = simspec::Run(specimen, e0, Window::Thin, false, 0);
    std::vector<float> s(simspec::kChannels, 0.0f);
    for (int c = 1; c < simspec::kChannels && c < static_cast<int>(out.spectrum.size()); ++c)
        s[c] = static_cast<float>(out.spectrum[c]);
    return s;
}

struct SpecimenCase {
    const char* name;
    std::vector<Part> specimen;
    float e0;
};

// Every element the host lists by L or M reads, before normalisation, within three times the
// engine's own statistical error of its content, and that error says the content is measured
// (three times it below the content itself). Calcium by L read 0 (the entry's line energy was
// the table's empty L-alpha field, its background level that of channel 0), and carbon and
// oxygen took the whole of CaCO3 (C 19.0-19.5 wt% for 12.0); potassium by L and barium and tin
// by M read 0 alike. Scandium, titanium and lanthanum, whose alpha lines the table holds, are
// the neighbours the others must match.
TEST_F(SeriesWithoutAlphaLine, ReadsTheContentOfTheElement)
{
    const std::vector<Part> caco3 = {{20, 0.400f}, {6, 0.120f}, {8, 0.480f}};
    const SpecimenCase cases[] = {
        {"CaCO3, 5 kV", caco3, 5.0f},
        {"CaCO3, 5.5 kV", caco3, 5.5f},
        {"CaCO3, 6 kV", caco3, 6.0f},
        {"CaF2, 5 kV", {{20, 0.5133f}, {9, 0.4867f}}, 5.0f},
        {"CaSiO3, 5 kV", {{20, 0.3450f}, {14, 0.2418f}, {8, 0.4132f}}, 5.0f},
        {"CaO, 5 kV", {{20, 0.7147f}, {8, 0.2853f}}, 5.0f},
        {"Ca, 5.5 kV", {{20, 1.0f}}, 5.5f},
        {"KCl, 5 kV", {{19, 0.5244f}, {17, 0.4756f}}, 5.0f},
        {"K, 4 kV", {{19, 1.0f}}, 4.0f},
        {"BaF2, 6 kV", {{56, 0.7833f}, {9, 0.2167f}}, 6.0f},
        {"Sn, 5 kV", {{50, 1.0f}}, 5.0f},
        {"Sc, 5 kV (L-alpha held)", {{21, 1.0f}}, 5.0f},
        {"TiO2, 6 kV (L-alpha held)", {{22, 0.5995f}, {8, 0.4005f}}, 6.0f},
        {"La, 7 kV (M-alpha held)", {{57, 1.0f}}, 7.0f},
    };
    for (const SpecimenCase& c : cases) {
        const auto spectrum = ExpectedSpectrum(c.specimen, c.e0);
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, spectrum, c.e0, Window::Thin, simspec::kGain, 0, true);
        std::vector<std::pair<int, int>> list;
        for (const Part& p : c.specimen) list.push_back({p.z, p.z < 11 ? 1 : simspec::HostSeries(*e, p.z, c.e0)});
        simspec::List(*e, list);
        const auto loop = simspec::EvaluateUntilSettled(*e);
        ASSERT_TRUE(loop.ended) << c.name;
        ASSERT_EQ(loop.result.conc.size(), c.specimen.size()) << c.name;
        int checked = 0;
        for (size_t i = 0; i < c.specimen.size(); ++i) {
            if (list[i].second == 1) continue;  // K lines are checked elsewhere
            ++checked;
            const std::string what = std::string(c.name) + ", Z " + std::to_string(c.specimen[i].z);
            const double raw = loop.result.conc[i] * loop.result.total;
            const double truth = c.specimen[i].conc;
            const double sigma = e->result_error_stat[i + 1];  // relative, of one measurement
            EXPECT_LT(3 * sigma, 1.0) << what << ": the content is not measured (statistical error " << sigma << ")";
            EXPECT_NEAR(raw, truth, 3 * sigma * truth) << what << " (statistical error " << sigma << ")";
        }
        EXPECT_GT(checked, 0) << c.name << ": no element is listed by L or M";
    }
}

struct LineCase {
    const char* name;
    int z, series, line;
};

// The line an entry is read at, by the list of a host and by the P/B calculation of the
// simulation: the series' principal line, or where the table holds none, the line the peak
// model and the simulation refer the series to (L_L for L, M_Z for M).
TEST_F(SeriesWithoutAlphaLine, AnEntryIsReadAtTheLineOfItsSeries)
{
    using orvane::L_ALPHA1;
    using orvane::L_L;
    using orvane::M_ALPHA1_2;
    using orvane::M_Z;
    const LineCase cases[] = {
        {"Ca L", 20, 2, L_L},       {"K L", 19, 2, L_L},   {"Na L", 11, 2, L_L},
        {"Ba M", 56, 3, M_Z},       {"Rb M", 37, 3, M_Z},  {"Sc L", 21, 2, L_ALPHA1},
        {"La M", 57, 3, M_ALPHA1_2}, {"Ca K", 20, 1, orvane::K_ALPHA1},
    };
    for (const LineCase& c : cases) {
        auto e = simspec::FreshEngine();
        const float expected = e->line_energy(c.z, c.line);
        ASSERT_GT(expected, 0.0f) << c.name;

        simspec::List(*e, {{c.z, c.series}});
        EXPECT_EQ(e->element_list[1].principal_energy, expected) << c.name << ", host list";
        EXPECT_EQ(e->element_list[1].line_energy_b, expected) << c.name << ", host list";

        const std::int32_t z[30] = {c.z}, series[30] = {c.series};
        const float conc[30] = {1.0f}, bg[30] = {1.0f};
        float light[30] = {}, pb[30] = {};
        e->PU_ZAF_PBCalc_P(1, z, series, conc, bg, 20.0f, 0, simspec::kAngles[1], 0, simspec::kThin.data(), light,
                           pb, 0);
        EXPECT_EQ(e->element_list[1].principal_energy, expected) << c.name << ", P/B calculation";

        // The identification's own list, at a beam energy that barely excites the shell above
        // the series (so that the series is the one the identification lists).
        auto id = simspec::FreshEngine();
        id->beam_energy = c.series > 1 ? 1.05f * id->kant_energy(c.z, c.series - 1) : 20.0f;
        ASSERT_TRUE(id->add_list_element(c.z)) << c.name;
        if (id->element_list[1].series == c.series)
            EXPECT_EQ(id->element_list[1].principal_energy, expected) << c.name << ", identification list";
        else
            ADD_FAILURE() << c.name << ": the identification lists series " << id->element_list[1].series;
    }
}

}  // namespace
