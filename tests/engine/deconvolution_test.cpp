// The deconvolution driver on spectra built from known line sets: net intensities, the
// model left for the working spectrum, an untouched working spectrum, groups, and the
// edge cases of lists, calibrations and switches.
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using orvane::Engine;
using orvane::kLineSetSize;

namespace {

constexpr float kGain = 0.01f;
const float kAngles[5] = {0, static_cast<float>(35.0 * std::numbers::pi / 180.0), 0, 0, 0};
constexpr float kDetector[8] = {8, 13, 3, 0, 0, 0, 1, 0};

struct Line {
    int z;
    int series;
    double amplitude;
};

// A spectrum of 100 counts per channel plus the given series, each drawn from its line set
// with the model's own line shape; the element list holds `listed`.
std::unique_ptr<Engine> Specimen(const std::vector<Line>& drawn, const std::vector<Line>& listed, float e0 = 20.0f,
                                 bool artefacts_removed = true, float gain = kGain)
{
    auto e = engine_test::makeXraylibEngine();
    std::vector<float> flat(4096, 0.0f);
    e->SPECTRUM_TRANSFER_P(flat.data(), 4096, 0, gain, 3025, 2.54f, e0, false, kAngles, kDetector,
                           artefacts_removed, artefacts_removed, artefacts_removed, artefacts_removed, true);
    e->work_last_channel = 4094;
    std::vector<double> s(4096, 100.0);
    for (const Line& l : drawn) {
        float pos[13], inten[13], width[13];
        std::int32_t series = l.series;
        e->PEAK_MODEL(l.z, series, pos, inten, width, false);
        for (int c = 1; c < 4095; ++c) s[c] += e->element_model_value(l.amplitude, pos, inten, width, c, 1e9);
    }
    for (int c = 0; c < 4096; ++c) e->spec_work[c] = static_cast<float>(s[c]);
    e->spec_work[0] = 0;
    e->spec_work[4095] = 0;
    std::int32_t z[30] = {}, ser[30] = {};
    float ea[30] = {-1}, eb[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < listed.size(); ++i) {
        z[i] = listed[i].z;
        ser[i] = listed[i].series;
    }
    e->ELEMENTS_TRANSFER_P(static_cast<int>(listed.size()), z, ser, ea, eb, ex, false, nullptr, fx, fc);
    for (float& v : e->spec_background) v = 100.0f;
    return e;
}

const std::vector<Line> kCrMnFe = {{24, 1, 5e4}, {25, 1, 2e4}, {26, 1, 8e4}};

}  // namespace

TEST(BayesDeconv, RecoversTheNetIntensitiesOfOverlappingSeries)
{
    for (bool group_mode : {false, true}) {
        SCOPED_TRACE(group_mode ? "group mode" : "own series");
        auto e = Specimen(kCrMnFe, kCrMnFe);
        const std::vector<float> before(e->spec_work, e->spec_work + 4096);
        e->BAYES_DECONV_P(0, group_mode, true, false);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(e->element_list[i + 1].deconv_a[1] / kCrMnFe[i].amplitude, 1.0, 0.01) << kCrMnFe[i].z;
            EXPECT_TRUE(e->element_list[i + 1].deconvolved);
            EXPECT_GT(e->element_list[i + 1].deconv_b[1], 0.0f);
            EXPECT_LT(e->element_list[i + 1].deconv_b[1], 0.05f);
        }
        // The model left in spec_second describes spec_work.
        double diff = 0;
        for (int c = 450; c <= 800; ++c) diff += std::fabs(e->spec_work[c] - e->spec_second[c]);
        EXPECT_LE(diff, 0.001 * (5e4 + 2e4 + 8e4));
        EXPECT_EQ(std::memcmp(before.data(), e->spec_work, sizeof e->spec_work), 0);
    }

    // Without manganese in the list its counts stay unexplained.
    auto e = Specimen(kCrMnFe, {{24, 1, 0}, {26, 1, 0}});
    e->BAYES_DECONV_P(0, false, true, false);
    double diff = 0;
    for (int c = 450; c <= 800; ++c) diff += std::fabs(e->spec_work[c] - e->spec_second[c]);
    EXPECT_GT(diff, 0.2 * 2e4);
}

TEST(BayesDeconv, CountingNoiseStaysWithinItsStatistics)
{
    auto e = Specimen(kCrMnFe, kCrMnFe);
    std::mt19937 rng(3);
    for (float& v : e->spec_work)
        if (v > 0) v = static_cast<float>(std::poisson_distribution<long>(v)(rng));
    e->BAYES_DECONV_P(0, false, true, false);
    // Counting statistics of the series, plus the net channels that the background's own
    // noise leaves above 0 (negative net counts are cut): about 0.4 sqrt(100) per channel
    // over the group's 220 channels, shared by the three series.
    const double clipped = 0.4 * std::sqrt(100.0) * 220 / 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(e->element_list[i + 1].deconv_a[1], kCrMnFe[i].amplitude,
                    3 * std::sqrt(kCrMnFe[i].amplitude) + clipped)
            << kCrMnFe[i].z;
}

TEST(BayesDeconv, SeparateGroupsDoNotInfluenceEachOther)
{
    auto alone = Specimen({{13, 1, 3e4}}, {{13, 1, 0}});
    alone->BAYES_DECONV_P(0, false, true, false);
    auto both = Specimen({{13, 1, 3e4}, {26, 1, 5e4}}, {{13, 1, 0}, {26, 1, 0}});
    both->BAYES_DECONV_P(0, false, true, false);
    EXPECT_NEAR(both->element_list[1].deconv_a[1] / alone->element_list[1].deconv_a[1], 1.0, 1e-6);
    EXPECT_NEAR(alone->element_list[1].deconv_a[1], 3e4, 0.01 * 3e4);
}

TEST(BayesDeconv, WorkingSpectrumIsNeverChanged)
{
    auto e = Specimen(kCrMnFe, kCrMnFe, 20.0f, false);
    for (int c = 1; c < 1000; ++c) {
        e->escape_part[c] = 3.0f;
        e->shelf_tail_part[c] = 2.0f;
    }
    e->escape_model_valid = e->shelf_tail_model_valid = true;
    e->escape_on = e->shift_on = false;
    const std::vector<float> before(e->spec_work, e->spec_work + 4096);
    for (int k = 0; k < 100; ++k) e->BAYES_DECONV_P(0, k % 2 == 0, k % 3 == 0, true);
    EXPECT_EQ(std::memcmp(before.data(), e->spec_work, sizeof e->spec_work), 0);
    // The artefact parts are taken off the net spectrum and put back into the model.
    e->BAYES_DECONV_P(0, false, true, true);
    EXPECT_NEAR(e->spec_second[200], 100.0 + 3.0 + 2.0, 0.5);
}

TEST(BayesDeconv, EdgeCases)
{
    {
        SCOPED_TRACE("E0 below the edge");
        auto e = Specimen({{26, 1, 5e4}}, {{26, 1, 0}}, 6.0f);
        e->BAYES_DECONV_P(0, false, true, false);
        EXPECT_EQ(e->element_list[1].deconv_a[1], 0.0f);
        EXPECT_EQ(e->element_list[1].deconv_b[1], 1.0f);
        EXPECT_FALSE(e->element_list[1].deconvolved);
    }
    {
        SCOPED_TRACE("30 elements in group mode");
        std::vector<Line> list;
        for (int z = 20; z < 50; ++z) list.push_back({z, 1, 0});
        auto e = Specimen(kCrMnFe, list);
        e->BAYES_DECONV_P(0, true, true, false);
        for (int i = 1; i <= 30; ++i)
            for (int s = 1; s <= 3; ++s) {
                ASSERT_TRUE(std::isfinite(e->element_list[i].deconv_a[s]));
                ASSERT_TRUE(std::isfinite(e->element_list[i].deconv_b[s]));
            }
        EXPECT_NEAR(e->element_list[26 - 20 + 1].deconv_a[1] / 8e4, 1.0, 0.05);
    }
    {
        SCOPED_TRACE("gain 0.001 and option -5");
        auto e = Specimen(kCrMnFe, kCrMnFe, 20.0f, false, 0.001f);
        e->BAYES_DECONV_P(-5, false, true, true);
        EXPECT_EQ(e->deconv_option, 0);
        for (float v : e->spec_second) ASSERT_TRUE(std::isfinite(v));
    }
    {
        SCOPED_TRACE("a change of group mode clears");
        auto e = Specimen(kCrMnFe, kCrMnFe);
        e->BAYES_DECONV_P(0, false, false, false);
        e->intern_count = 3;
        for (int x = 0; x < 3; ++x) {
            const float line[4] = {static_cast<float>(24 + x), 2, 0, 10};
            std::copy(line, line + 4, e->extra_lines[e->extern_count + x]);
        }
        e->element_list[2].series_work[2] = 55;
        e->BAYES_DECONV_P(0, false, false, false);
        EXPECT_EQ(e->intern_count, 3);
        e->element_list[2].series_work[2] = 55;
        e->BAYES_DECONV_P(0, true, false, false);
        EXPECT_EQ(e->intern_count, 0);
    }
    {
        SCOPED_TRACE("an internal line of an element that left the list goes; the host's lines stay");
        auto e = Specimen(kCrMnFe, kCrMnFe);
        const std::int32_t z[2] = {25, 26}, series[2] = {2, 2}, mode[2] = {0, 0};
        const float intensity[2] = {10, 10};
        e->SET_EXTERN_NETTO_P(2, z, series, mode, intensity);
        e->BAYES_DECONV_P(0, false, false, false);
        e->intern_count = 3;
        for (int x = 0; x < 3; ++x) {
            const float line[4] = {static_cast<float>(x == 1 ? 30 : 24 + x), 2, 0, 10};
            std::copy(line, line + 4, e->extra_lines[2 + x]);
        }
        e->BAYES_DECONV_P(0, false, false, false);
        EXPECT_EQ(e->extern_count, 2);
        ASSERT_EQ(e->intern_count, 2);
        EXPECT_EQ(e->extra_lines[0][0], 25.0f);
        EXPECT_EQ(e->extra_lines[1][0], 26.0f);
        EXPECT_EQ(e->extra_lines[2][0], 24.0f);
        EXPECT_EQ(e->extra_lines[3][0], 26.0f);
    }
    {
        SCOPED_TRACE("hostile list and spectrum");
        auto e = Specimen(kCrMnFe, {{2147483647, 1, 0}, {-7, 2, 0}, {26, 9, 0}, {26, 1, 0}});
        e->spec_work[640] = std::numeric_limits<float>::quiet_NaN();
        e->spec_background[700] = std::numeric_limits<float>::infinity();
        e->BAYES_DECONV_P(0, true, true, true);
        for (int i = 1; i <= 4; ++i)
            for (int s = 1; s <= 3; ++s) ASSERT_TRUE(std::isfinite(e->element_list[i].deconv_a[s]));
        for (float v : e->spec_second) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(ModelSpectrum, ResidualOfTheModelAndItsValidity)
{
    float change = 0, excess = 0, quality = 0, energy = 0;
    {
        SCOPED_TRACE("given background, own deconvolution");
        auto e = Specimen(kCrMnFe, kCrMnFe);
        e->method = 2;
        e->background_kind = 0;
        e->model_spectrum(false, false, false, false, 0, 0.5f, change, excess, quality, energy, false, 0);
        EXPECT_TRUE(e->model_residual_valid);
        EXPECT_LE(e->model_residual, 0.001 * (5e4 + 2e4 + 8e4));
        EXPECT_EQ(change, 0.0f);  // no previous residual
        EXPECT_EQ(e->model_spectrum_calls, 1);
    }
    {
        SCOPED_TRACE("a missing element leaves its counts and is found as the excess");
        auto e = Specimen(kCrMnFe, {{24, 1, 0}, {26, 1, 0}});
        e->method = 2;
        e->model_spectrum(true, false, false, false, 0, 0.5f, change, excess, quality, energy, false, 0);
        EXPECT_TRUE(e->model_residual_valid);
        EXPECT_GT(e->model_residual, 0.2 * 2e4);
        EXPECT_NEAR(energy, 5.9, 0.15);  // manganese K-alpha
        EXPECT_GT(excess, 0.0f);
        const double first = e->model_residual;
        e->model_spectrum(true, false, false, false, 0, 0.5f, change, excess, quality, energy, false, 0);
        EXPECT_NEAR(change, 0.0, 1e-6);
        EXPECT_EQ(e->model_residual_previous, first);
    }
    {
        SCOPED_TRACE("E0 1.5 kV: no channels");
        auto e = Specimen(kCrMnFe, kCrMnFe, 1.5f);
        e->method = 2;
        e->model_residual_previous = 77;
        e->model_spectrum(false, false, false, false, 0, 0.5f, change, excess, quality, energy, false, 0);
        EXPECT_FALSE(e->model_residual_valid);
        EXPECT_EQ(change, 0.0f);
        EXPECT_EQ(e->model_residual_previous, 77);
    }
    {
        SCOPED_TRACE("weighted high energies on many counts");
        auto e = Specimen({{24, 1, 5e5}, {25, 1, 2e5}, {26, 1, 8e5}}, {{24, 1, 0}, {26, 1, 0}});
        e->method = 2;
        e->model_spectrum(false, true, false, true, 0, 0.5f, change, excess, quality, energy, false, 0);
        EXPECT_TRUE(e->model_residual_valid);
        EXPECT_TRUE(std::isfinite(e->model_residual));
        EXPECT_GT(e->model_residual, 1e12);
    }
    {
        SCOPED_TRACE("peak windows");
        auto e = Specimen(kCrMnFe, kCrMnFe);
        e->method = 2;
        e->model_spectrum(false, false, false, false, 0, 0.5f, change, excess, quality, energy, true, 134.0f);
        EXPECT_FALSE(e->model_residual_valid);
        e->model_spectrum(false, false, false, false, 0, 0.5f, change, excess, quality, energy, true, 6.4f);
        EXPECT_TRUE(e->model_residual_valid);
    }
}

TEST(BayesDeconv, StartAmplitudeSystem)
{
    Engine e;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> m, r;
        bool accepted;
        std::vector<double> a;
    };
    const Case cases[] = {
        {"2x2", {2, 1, 1, 3}, {5, 10}, true, {1, 3}},
        {"zero first pivot", {0, 2, 3, 1}, {4, 5}, true, {1, 2}},
        {"identical lines", {1, 1, 1, 1}, {2, 2}, false, {}},
        {"far tail", {1, 1e-200, 1e-200, 1}, {4, 7}, true, {4, 7}},
        {"not a number", {1, 0, 0, 1}, {nan, 1}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> m = c.m, r = c.r, a;
        const int n = static_cast<int>(c.r.size());
        ASSERT_EQ(e.diagonalisierung(n, m, r, a), c.accepted);
        if (c.accepted) {
            for (int i = 0; i < n; ++i) EXPECT_NEAR(a[i], c.a[i], 1e-12);
        }
    }
}

TEST(BayesDeconv, AnElementListedTwiceIsOneSeries)
{
    // The same element twice in the list is one series: both records get its intensity.
    auto e = Specimen({{26, 1, 8e4}}, {{26, 1, 0}, {26, 1, 0}});
    e->BAYES_DECONV_P(0, false, true, false);
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(std::isfinite(e->element_list[i].deconv_a[1]));
        EXPECT_NEAR(e->element_list[i].deconv_a[1], 8e4, 0.01 * 8e4);
    }
}

TEST(BayesDeconv, SecondarySeriesEntryInGroupMode)
{
    // Mo analysed in K at 25 kV with strong L lines over 1 count per channel: in group mode
    // the L series gets an internal extra line of 1.1 X, X the intensity its generation
    // factor and the background imply.
    for (bool group_mode : {true, false}) {
        SCOPED_TRACE(group_mode ? "group mode" : "own series");
        auto e = Specimen({{42, 1, 5e4}, {42, 2, 2e5}}, {{42, 1, 0}}, 25.0f);
        for (float& v : e->spec_work) v = std::max(0.0f, v - 99.0f);
        for (float& v : e->spec_background) v = 1.0f;
        e->window_present = true;
        e->magicid_running = false;
        e->BAYES_DECONV_P(0, group_mode, true, false);

        float edges[30] = {e->kant_energy(42, 2)}, weighted[30] = {}, factors[30] = {};
        e->element_list[1].series = 2;
        e->line_generation_factor(1, edges, weighted, factors);
        e->element_list[1].series = 1;
        const double x = factors[0] * 0.02 / kGain * 1.0;

        int found = -1;
        for (int i = 0; i < e->extern_count + e->intern_count; ++i)
            if (e->extra_lines[i][0] == 42 && e->extra_lines[i][1] == 2 && e->extra_lines[i][2] == 0) found = i;
        if (group_mode) {
            ASSERT_GE(found, 0);
            EXPECT_NEAR(e->extra_lines[found][3] / (1.1 * x), 1.0, 1e-5);
            EXPECT_NEAR(e->element_list[1].deconv_a[2] / (1.1 * x), 1.0, 1e-5);
        } else {
            EXPECT_EQ(found, -1);
            EXPECT_EQ(e->element_list[1].series_work[2], 0.0f);
        }
    }
}

TEST(BayesDeconv, NLineEntryOfAHeavyElementAnalysedInL)
{
    const float window[8] = {0, 13, 3, 0, 0, 2, 1, 0};
    struct Case {
        const char* name;
        int z;
        bool thin, carbon;
        float own, carbon_counts;
        bool entry;
    };
    const Case cases[] = {
        {"gold, generation law", 79, false, false, 5000, 0, true},
        {"gold, bounded by its counts", 79, false, false, 5, 0, true},
        {"gold with carbon", 79, false, true, 5, 3, true},
        {"hafnium", 72, false, false, 5000, 0, false},
        {"thin film", 79, true, false, 5000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = engine_test::makeXraylibEngine();
        e->SET_TEM_MODE_USE_P(c.thin);
        std::vector<float> flat(4096, 100.0f);
        e->SPECTRUM_TRANSFER_P(flat.data(), 4096, 0, kGain, 3025, 2.54f, 25.0f, false, kAngles, window, true, true,
                               true, true, true);
        std::int32_t z[30] = {c.z, 6}, ser[30] = {2, 1};
        float ea[30] = {-1}, eb[30] = {}, fc[30] = {};
        bool ex[30] = {}, fx[30] = {};
        e->ELEMENTS_TRANSFER_P(c.carbon ? 2 : 1, z, ser, ea, eb, ex, false, nullptr, fx, fc);
        for (float& v : e->spec_background) v = 100.0f;
        e->element_list[1].series_work[1] = c.own;
        e->element_list[2].series_work[1] = c.carbon_counts;
        e->secondary_series_search(false);

        int found = -1;
        for (int i = 0; i < e->extern_count + e->intern_count; ++i)
            if (e->extra_lines[i][0] == c.z && e->extra_lines[i][1] == 1) found = i;
        EXPECT_EQ(found >= 0, c.entry);
        if (found < 0) continue;
        const double u = 25.0 / e->kant_energy(c.z, 4);
        const double x = 1.3761385e-5 * std::pow(u - 1, 0.67) / (c.z * c.z) * 1084208.81787 * (0.02 / kGain * 100);
        const double expected = std::min(x, static_cast<double>(c.own + c.carbon_counts));
        EXPECT_NEAR(e->extra_lines[found][3], expected < 1 ? 0 : expected, 1e-4 * expected);
    }
}

TEST(BayesDeconv, OverlappingSeriesShareTheCountsOfTheirRange)
{
    // S K-alpha, Mo L-alpha and Pb M-alpha lie within 60 eV: one group, whose amplitudes
    // together hold the net counts of its range.
    const std::vector<Line> list = {{16, 1, 5e4}, {42, 2, 2e4}, {82, 3, 8e4}};
    auto e = Specimen(list, list);
    e->BAYES_DECONV_P(0, false, true, false);
    double sum = 0, net = 0;
    for (int i = 1; i <= 3; ++i) sum += e->element_list[i].deconv_a[list[i - 1].series];
    for (int c = 1; c < 4095; ++c) net += e->spec_net[c];
    EXPECT_NEAR(sum / net, 1.0, 1e-4);
    EXPECT_NEAR(sum / (5e4 + 2e4 + 8e4), 1.0, 0.01);
}

TEST(BayesDeconv, ListBookkeepingFaults)
{
    {
        // A spectrum ending at 7.0 keV: the Fe K edge (7.11 keV) lies above it, yet Fe
        // K-alpha lies beside Mn K-beta. In group mode Fe K must not join the Mn group
        // through the overlap and come back with an intensity of its own.
        SCOPED_TRACE("series with its edge above the spectrum beside a group");
        auto e = Specimen({{25, 1, 5e4}}, {{25, 1, 0}, {26, 1, 0}});
        e->spectrum_last_channel = 701;
        e->BAYES_DECONV_P(0, true, true, false);
        EXPECT_NEAR(e->element_list[1].deconv_a[1] / 5e4, 1.0, 0.01);
        EXPECT_EQ(e->element_list[2].deconv_a[1], 0.0f);
        EXPECT_EQ(e->element_list[2].deconv_b[1], 1.0f);
        EXPECT_FALSE(e->element_list[2].deconvolved);
    }
    {
        // A change of group mode clears the series fields of every record, also of those
        // past the list (they are read back by the host).
        SCOPED_TRACE("group mode change clears records past the list");
        auto e = Specimen(kCrMnFe, kCrMnFe);
        e->BAYES_DECONV_P(0, false, false, false);
        e->element_list[30].series_work[2] = 55;
        e->element_list[30].deconv_a[1] = 7;
        e->BAYES_DECONV_P(0, false, false, false);
        EXPECT_EQ(e->element_list[30].series_work[2], 55.0f);
        e->BAYES_DECONV_P(0, true, false, false);
        EXPECT_EQ(e->element_list[30].series_work[2], 0.0f);
        EXPECT_EQ(e->element_list[30].deconv_a[1], 0.0f);
    }
    {
        // The pile-up and escape sums around the principal line are taken over channels
        // inside the spectrum only, whatever the principal energy says.
        SCOPED_TRACE("principal energy beyond the spectrum");
        for (float energy : {80.0f, -3.0f}) {
            auto e = Specimen(kCrMnFe, kCrMnFe);
            e->pileup_applied = true;
            e->escape_model_valid = true;
            for (int c = 0; c < 4096; ++c) e->spec_pileup[c] = e->escape_part[c] = 1.0f;
            e->escape_on = true;  // the escape part is known but not taken off the spectrum
            e->element_list[3].principal_energy = energy;
            e->BAYES_DECONV_P(0, false, true, false);
            EXPECT_TRUE(std::isfinite(e->element_list[3].deconv_b[1]));
            EXPECT_LE(e->element_list[3].deconv_b[1], 1.0f);
            EXPECT_NEAR(e->element_list[3].deconv_a[1] / 8e4, 1.0, 0.01);
        }
    }
}

TEST(BayesDeconv, ModelDescribesThePileUpCorrectedSpectrum)
{
    // A pile-up correction already made acts on spec_work itself (the background run makes
    // it), so the model left in spec_second is compared with the corrected spectrum: the
    // pile-up spectrum is neither added nor taken off again. Only the error of a line grows
    // by the pile-up under it.
    auto plain = Specimen(kCrMnFe, kCrMnFe);
    plain->BAYES_DECONV_P(0, false, true, false);
    auto e = Specimen(kCrMnFe, kCrMnFe);
    e->pileup_applied = true;
    for (int c = 1200; c < 1300; ++c) e->spec_pileup[c] = 50.0f;  // sum peak near 12.5 keV
    for (int c = 630; c < 650; ++c) e->spec_pileup[c] = 20.0f;    // a sum peak under Fe K-alpha
    e->BAYES_DECONV_P(0, false, true, false);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(e->element_list[i].deconv_a[1], plain->element_list[i].deconv_a[1]) << i;
    for (int c = 1; c < 4095; ++c) ASSERT_EQ(e->spec_second[c], plain->spec_second[c]) << c;
    EXPECT_GT(e->element_list[3].deconv_b[1], plain->element_list[3].deconv_b[1]);
}

TEST(BayesDeconv, LowEnergyLinearPartBelongsToTheBackground)
{
    // Counts the low-energy linear part of the background describes are background, not
    // net counts of the lines there.
    const std::vector<Line> list = {{8, 1, 2e4}, {14, 1, 5e4}};
    auto plain = Specimen(list, list);
    plain->BAYES_DECONV_P(0, false, true, false);
    auto e = Specimen(list, list);
    e->low_energy_linear = true;
    for (int c = 1; c < 300; ++c) {
        e->low_energy_linear_part[c] = 0.2f * static_cast<float>(300 - c);
        e->spec_work[c] += e->low_energy_linear_part[c];
    }
    e->BAYES_DECONV_P(0, false, true, false);
    for (int i = 1; i <= 2; ++i)
        EXPECT_NEAR(e->element_list[i].deconv_a[1] / plain->element_list[i].deconv_a[1], 1.0, 1e-4) << i;
}
