// Evaluation driver: errors and hints, known and blind concentrations, lines above E0,
// empty lists and zero counts.
#include "quant_support.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>

using orvane::Engine;
using quant_test::Specimen;

namespace {

std::unique_ptr<Engine> prepared(const Specimen& s, float e0)
{
    auto e = engine_test::makeXraylibEngine();
    const auto pb = quant_test::simulate(*e, s, e0);
    quant_test::prepare_evaluation(*e, s, pb, e0);
    return e;
}

const Specimen kFeNi{{26, 28}, {1, 1}, {0.7f, 0.3f}};

}  // namespace

TEST(Evaluation, StatisticalErrorFromTheLineAndTheBackgroundRegion)
{
    for (int mode : {1, 2}) {
        auto e = prepared({{29}, {1}, {1.0f}}, 20);
        e->element_list[1].deconv_a[1] = 1e5f;
        e->element_list[1].deconv_b[1] = 0.01f;
        const std::int32_t a[50] = {700}, b[50] = {900}, cc[50] = {}, d[50] = {};
        e->REGIONS_TRANSFER_P(a, b, cc, d, 1);
        e->SET_STAT_ERROR_P(mode);
        e->PU_ZAF_P(false, false);
        const double s = 201 * quant_test::kBackground;   // background summed over the region
        const double expected = mode * (0.01 + std::sqrt(s) / s * (1e5 + s) / 1e5);
        EXPECT_NEAR(e->result_error_stat[1], expected, 1e-6) << mode;
        // Systematic: 0.1 x 0.67 / (E0 - Ec) plus 0.05 x (F - 1).
        const double sys = 0.1 * 0.67 / (20 - EdgeEnergy(29, K_SHELL, nullptr)) +
                           0.05 * (e->result_fluorescence[1] - 1.0);
        EXPECT_NEAR(e->result_error_sys[1], sys, 1e-5);
        EXPECT_NEAR(e->result_error[1], expected + sys, 1e-5);
    }
}

TEST(Evaluation, LowOvervoltageGivesHintOne)
{
    auto e = prepared({{29}, {1}, {1.0f}}, 12);   // 12 / 8.98 = 1.34
    e->PU_ZAF_P(false, false);
    EXPECT_EQ(e->result_hint[1], 1);
    std::int32_t hints[30] = {};
    e->GET_PUZAF_ERROR_HINTS_P(hints);
    EXPECT_EQ(hints[0], 1);
}

// An entry whose line needs more than E0 is left out: 0 with hint 1; the others are evaluated.
TEST(Evaluation, LineAboveE0LeavesOnlyThatEntryOut)
{
    auto e = prepared(kFeNi, 20);
    e->beam_energy = 8;   // below the Ni K edge
    e->PU_ZAF_P(false, false);
    EXPECT_GT(e->result_conc[1], 0.0f);
    EXPECT_EQ(e->element_list[1].conc, 1.0f);
    EXPECT_EQ(e->result_conc[2], 0.0f);
    EXPECT_EQ(e->element_list[2].conc, 0.0f);
    EXPECT_EQ(e->result_hint[2], 1);
    EXPECT_EQ(e->result_error[2], 0.0f);
    EXPECT_GE(e->result_iterations, 1);
    EXPECT_FALSE(e->evaluation_running);
}

TEST(Evaluation, ZeroCountsAndEmptyListsGiveZeroNotNaN)
{
    auto e = prepared(kFeNi, 20);
    e->element_list[1].deconv_a[1] = 0;
    e->element_list[2].deconv_a[1] = 0;
    e->PU_ZAF_P(false, false);
    EXPECT_EQ(e->result_iterations, 1);   // no fraction above 0.01: converged at once
    for (int i = 1; i <= 2; ++i) {
        EXPECT_TRUE(std::isfinite(e->element_list[i].conc)) << i;
        EXPECT_TRUE(std::isfinite(e->result_error[i])) << i;
        EXPECT_LE(e->result_error[i], 9.99f) << i;
    }

    auto empty = engine_test::makeXraylibEngine();
    empty->PU_ZAF_P(false, false);
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(empty->result_conc[i], 0.0f);
}

TEST(Evaluation, GivenFractionsFollowTheResult)
{
    auto e = prepared(kFeNi, 20);
    e->PU_ZAF_P(false, false);
    EXPECT_NEAR(e->given_fractions[26], 0.7, 0.005);
    EXPECT_NEAR(e->given_fractions[28], 0.3, 0.005);
}

TEST(Evaluation, KnownConcentrationIsKeptWithItsError)
{
    auto e = prepared(kFeNi, 20);
    const std::int32_t z[30] = {28};
    const float c[30] = {0.25f}, extra[30] = {0.02f};
    e->KNOWN_CONCENTRATIONS_P(1, z, c, extra);
    EXPECT_TRUE(e->fixed_flags_any);
    EXPECT_TRUE(e->elem_fixed[2]);
    EXPECT_FALSE(e->elem_fixed[1]);
    e->PU_ZAF_P(false, false);
    EXPECT_FLOAT_EQ(e->result_conc[2], 0.25f);
    EXPECT_FLOAT_EQ(e->result_error[2], 0.02f);

    // An atomic number not in the list only clears the flag.
    const std::int32_t other[30] = {79};
    e->KNOWN_CONCENTRATIONS_P(1, other, c, extra);
    EXPECT_FALSE(e->fixed_flags_any);
    EXPECT_TRUE(e->elem_fixed[2]);
    e->KNOWN_CONCENTRATIONS_P(45, nullptr, c, extra);   // ignored
}

TEST(Evaluation, BlindElementIsRemovedFromTheResult)
{
    // A blind share at least as large as nickel's result removes nickel; iron normalises
    // to the whole.
    auto e = prepared(kFeNi, 20);
    const std::int32_t z[10] = {28};
    const float c[10] = {5.0f};
    e->SET_BLIND_ELEMENT_CONC_P(1, z, c);
    e->PU_ZAF_P(false, false);
    EXPECT_EQ(e->result_conc[2], 0.0f);
    EXPECT_NEAR(e->element_list[1].conc, 1.0, 1e-5);
    EXPECT_NEAR(e->element_list[2].conc, 0.0, 1e-6);

    // A small blind share lowers nickel's share by about that amount.
    auto f = prepared(kFeNi, 20);
    f->PU_ZAF_P(false, false);
    const double before = f->result_conc[2];
    const float small[10] = {0.1f};
    f->SET_BLIND_ELEMENT_CONC_P(1, z, small);
    f->PU_ZAF_P(false, false);
    EXPECT_GT(before, 0.1);
    EXPECT_NEAR(f->element_list[2].conc, (0.3 - 0.1) / 0.9, 0.02);
}

TEST(Evaluation, ResultsBackInPercent)
{
    auto e = prepared(kFeNi, 20);
    e->PU_ZAF_P(false, false);
    float conc[30], pb[30], bs[30], ab[30], fl[30], err[30], es[30], est[30];
    std::int32_t it = 0, by = -1;
    bool warn = true;
    e->PUZAF_RESULT_TRANSFER_BACK_P(conc, pb, it, warn, by, bs, ab, fl, err, es, est);
    EXPECT_NEAR(conc[0] + conc[1], 100.0, 0.01);
    EXPECT_GT(pb[0], 0.0f);
    EXPECT_EQ(by, 0);
    EXPECT_GT(fl[0], fl[1]);   // iron is fluoresced by nickel, not the other way round
}

TEST(Evaluation, OverlapWithTheBackgroundEdgesOfOtherEntries)
{
    // Si and Pb after a bremsstrahlung background; lead's reference edge is then put at
    // 3 keV (above Si K-alpha) with weight 1 and reference concentration 0, so the overlap
    // term of silicon is |c(Pb) x 1|.
    struct Case {
        const char* name;
        float weight;
        int kind;
        bool hint;
    };
    const Case cases[] = {{"overlap", 1, 1, true}, {"no weight", 0, 1, false}, {"linear background", 1, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = prepared({{14, 82}, {1, 2}, {0.5f, 0.5f}}, 20);
        std::int32_t a[50] = {290, 490, 790}, b[50] = {310, 510, 810}, cc[50] = {}, d[50] = {};
        e->REGIONS_TRANSFER_P(a, b, cc, d, 3);
        e->BREMSSTRAHLUNG_P();
        EXPECT_TRUE(e->edge_ref_current);
        // A flat background of its own: no concentrations describe it, so only the edge
        // overlap can ask for a repeat.
        for (float& v : e->spec_background) v = quant_test::kBackground;
        e->bkg_basis.valid = false;
        e->edge_ref_energy[2] = 3.0f;
        e->edge_ref_weight[2] = c.weight;
        e->edge_ref_conc[2] = 0;
        e->background_kind = c.kind;
        e->PU_ZAF_P(false, false);
        EXPECT_EQ(e->result_hint[1] == 4, c.hint);
        EXPECT_EQ(e->result_warning, c.hint);
        if (c.hint) {
            EXPECT_GT(e->result_error_sys[1], e->result_conc[2] * 0.9);
        }
    }
}

TEST(Evaluation, ThinFilmLineAbove20keVGivesHintTwo)
{
    // Ag K-alpha (22.1 keV) lies above 20 keV, Cu K-alpha (8.0 keV) does not. Outside
    // thin-film mode Ag K at 30 kV (overvoltage 30 / 25.5) keeps hint 1.
    struct Case {
        int z;
        bool thin_film;
        int hint;
    };
    for (const Case c : {Case{47, true, 2}, Case{47, false, 1}, Case{29, true, 0}}) {
        SCOPED_TRACE(c.z);
        SCOPED_TRACE(c.thin_film);
        auto e = prepared({{c.z}, {1}, {1.0f}}, 30);
        e->thin_film_mode = c.thin_film;
        e->PU_ZAF_P(false, false);
        EXPECT_EQ(e->result_hint[1], c.hint);
        std::int32_t hints[30] = {};
        e->GET_PUZAF_ERROR_HINTS_P(hints);
        EXPECT_EQ(hints[0], c.hint);
    }
}
