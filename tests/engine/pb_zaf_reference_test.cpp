// P/B-ZAF against a calculation by hand: the factors of the engine's quantification for an
// iron-nickel specimen (K lines, 20 kV, take-off 35°, no tilt) worked out step by step from
// the model's formulas with xraylib's atomic data (the data the test engine is built from),
// so that a wrong constant, exponent or data index shows as a wrong number, which a round
// trip of the engine against itself cannot show.
#include "quant_support.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr double kE0 = 20.0;
const double kSinTakeOff = std::sin(35.0 * std::numbers::pi / 180.0);

struct Element {
    int z;
    double a;       // atomic weight
    double ec;      // K edge, keV
    double el;      // K-L3 (Ka1) energy, keV: the principal line
    double omega;   // K fluorescence yield
    double highest; // highest K line energy, keV
};

Element Data(int z)
{
    Element e{};
    e.z = z;
    e.a = AtomicWeight(z, nullptr);
    e.ec = EdgeEnergy(z, K_SHELL, nullptr);
    e.el = LineEnergy(z, KL3_LINE, nullptr);
    e.omega = FluorYield(z, K_SHELL, nullptr);
    for (int line : {KL3_LINE, KL2_LINE, KM3_LINE, KM2_LINE, KN2_LINE, KN3_LINE})
        e.highest = std::max(e.highest, LineEnergy(z, line, nullptr));
    return e;
}

// Every factor of one entry of a two-element K-line specimen, by hand.
struct Hand {
    double generation;    // R × s_K × 1e8 × p × ω / A (before the corrections)
    double backscatter;   // B
    double fluorescence;  // F
    double chi;           // χ with xraylib's total attenuation
    double absorption;    // f(χ)
    double bremsstrahlung;
    double pb;            // P/B
};

Hand ByHand(const std::array<Element, 2>& el, const std::array<double, 2>& c, int i)
{
    const Element& e = el[i];
    const int j = 1 - i;
    // Mean ionisation energy J = 0.00976 Z + 0.0585 Z^-0.19, weighted with c Z / A in ln J.
    auto ionisation = [](int z) { return 0.00976 * z + 0.0585 * std::pow(z, -0.19); };
    double zbar = 0, wsum = 0, lnj = 0;
    for (int k = 0; k < 2; ++k) {
        zbar += c[k] * el[k].z;
        const double w = c[k] * el[k].z / el[k].a;
        wsum += w;
        lnj += w * std::log(ionisation(el[k].z));
    }
    const double jbar = std::exp(lnj / wsum);

    Hand h{};
    // Generation: U = E0/Ec, R = U^1.12 ln U − (U^1.12 − 1)/1.12
    //                           + 14.5 √(J/Ec) (U^0.62 ln U − (U^0.62 − 1)/0.62),
    // transition factor p = 1: the entries' transition-factor switch is clear (nothing sets
    // it), so the K factor 0.896 − 0.0006575 Z of Z 20..29 does not apply.
    const double u = kE0 / e.ec, lnu = std::log(u);
    const double r = std::pow(u, 1.12) * lnu - (std::pow(u, 1.12) - 1) / 1.12 +
                     14.5 * std::sqrt(jbar / e.ec) * (std::pow(u, 0.62) * lnu - (std::pow(u, 0.62) - 1) / 0.62);
    const double p = 1.0;
    h.generation = r * 0.05686 * 1e8 * p * e.omega / e.a;
    // Backscatter: B = 1 + (0.00776 − 0.00247 ln(E0/E_line)) Z̄^0.7.
    const double ul = kE0 / e.el;
    h.backscatter = 1 + (0.00776 - 0.00247 * std::log(ul)) * std::pow(zbar, 0.7);

    // Fluorescence. Absorber share d_i(E) = Z_i³ t_i / Σ Z_k³ c_k t_k with t = 1 for K
    // shells, × 0.123 when E lies below the shell's edge.
    auto share = [&](double energy) {
        auto t = [&](int k) { return energy < el[k].ec ? 0.123 : 1.0; };
        double sum = 0;
        for (int k = 0; k < 2; ++k) sum += std::pow(el[k].z, 3) * c[k] * t(k);
        return std::pow(e.z, 3) * t(i) / sum;
    };
    const double q = 0.924 - 0.00144 * e.z;
    const double continuum = q * 2.64e-6 * e.ec * e.a * zbar * share(e.ec);
    double characteristic = 0;
    if (el[j].highest > e.ec) {
        // K lines of j above i's K edge; none of them lies below that edge, so no (1 − r).
        characteristic = 0.5 * q * el[j].omega * c[j] *
                         std::pow((kE0 / el[j].ec - 1) / (u - 1), 1.67) * e.z / el[j].z * share(el[j].el);
    }
    h.fluorescence = 1 + continuum + 0.765 * characteristic;

    // Absorption: χ = (1/sin ψ) Σ c_k μ_k(E_line), f(χ) = (1 + 0.000334 χ + 5.59e-9 χ²) /
    // (1 + 0.0003 χ + 4.5e-9 χ²).
    for (int k = 0; k < 2; ++k) h.chi += c[k] * CS_Total(el[k].z, e.el, nullptr);
    h.chi /= kSinTakeOff;
    h.absorption = (1 + 0.000334 * h.chi + 5.59e-9 * h.chi * h.chi) / (1 + 0.0003 * h.chi + 4.5e-9 * h.chi * h.chi);

    // Bremsstrahlung at the line energy, with its anisotropy for take-off 35° and no tilt.
    const double uu = ul - 1;
    double s = 0;
    for (int k = 0; k < 2; ++k) {
        const double zk = el[k].z;
        s += c[k] / el[k].a * std::pow(zk, 1.899 - 4.34e-6 * ((zk - 49) * (zk - 49) - 576)) *
             std::pow(uu, 1.175 - zk * (0.0037612 - 4.354e-5 * kE0));
    }
    s *= 1 + 1.8788 * std::sqrt(jbar) * std::pow(uu, 0.101);
    s = 3.85034 * s * std::pow(kE0, -0.05);
    s *= 1 + 4.5e-6 * zbar * zbar * e.el * (1 - e.el / kE0);
    const double v = kE0 / std::sqrt(kE0 * kE0 - e.ec * e.ec) - 1;
    s *= 1 + v * std::pow(std::sqrt(1 - kSinTakeOff * kSinTakeOff), 15);
    h.bremsstrahlung = s;

    h.pb = 0.98 * h.generation * h.backscatter * h.fluorescence * h.absorption / s;
    return h;
}

const std::array<Element, 2>& IronNickel()
{
    static const std::array<Element, 2> el = {Data(26), Data(28)};
    return el;
}

}  // namespace

// 70 % Fe / 30 % Ni: backscatter, fluorescence (Fe K excited by Ni K), absorption (Ni Ka
// strongly absorbed by Fe) and the P/B values of the simulation entry against the hand
// calculation. The engine's own mass absorption model stands in for xraylib's attenuation,
// so χ may differ by a few percent; f(χ) − 1 is small, so the absorption factor and the
// P/B values still agree to well under a percent.
TEST(PbZafReference, FactorsOfIronNickelAgreeWithTheHandCalculation)
{
    const std::array<double, 2> c = {0.7, 0.3};
    auto e = engine_test::makeXraylibEngine();
    const auto pb = quant_test::simulate(*e, {{26, 28}, {1, 1}, {0.7f, 0.3f}}, static_cast<float>(kE0));

    const Hand fe = ByHand(IronNickel(), c, 0), ni = ByHand(IronNickel(), c, 1);
    // The hand calculation's own figures (xraylib data): a change there is a change of the
    // reference data, not of the engine.
    EXPECT_NEAR(fe.backscatter, 1.04918, 1e-5);
    EXPECT_NEAR(ni.backscatter, 1.05299, 1e-5);
    EXPECT_NEAR(fe.fluorescence, 1.06781, 1e-5);  // 1 + 0.0331 continuum + 0.765 × 0.0453 from Ni K
    EXPECT_NEAR(ni.fluorescence, 1.03527, 1e-5);  // continuum only: Fe K lies below the Ni K edge
    EXPECT_NEAR(fe.chi, 134.21, 0.01);
    EXPECT_NEAR(ni.chi, 471.61, 0.01);            // Ni Ka just above the Fe K edge
    EXPECT_NEAR(fe.absorption, 1.004405, 1e-6);
    EXPECT_NEAR(ni.absorption, 1.014247, 1e-6);
    EXPECT_NEAR(fe.pb, 783.61, 0.01);
    EXPECT_NEAR(ni.pb, 712.21, 0.01);

    struct Row { const char* name; double engine, hand, tolerance; };
    const Row rows[] = {
        {"B Fe", e->result_backscatter[1], fe.backscatter, 1e-6},
        {"B Ni", e->result_backscatter[2], ni.backscatter, 1e-6},
        {"F Fe", e->result_fluorescence[1], fe.fluorescence, 1e-5},
        {"F Ni", e->result_fluorescence[2], ni.fluorescence, 1e-5},
        {"f(chi) Fe", e->result_absorption[1], fe.absorption, 0.05 * (fe.absorption - 1)},
        {"f(chi) Ni", e->result_absorption[2], ni.absorption, 0.05 * (ni.absorption - 1)},
        {"P/B x c Fe", pb[0], fe.pb * c[0], 0.002 * fe.pb * c[0]},
        {"P/B x c Ni", pb[1], ni.pb * c[1], 0.002 * ni.pb * c[1]},
    };
    for (const Row& r : rows) EXPECT_NEAR(r.engine, r.hand, r.tolerance) << r.name;
}

// Pure iron: the generation chain alone (no second element, continuum fluorescence only),
// as a P/B value.
TEST(PbZafReference, PureIronPeakToBackground)
{
    static const std::array<Element, 2> el = {Data(26), Data(28)};
    const Hand fe = ByHand(el, {1.0, 0.0}, 0);
    auto e = engine_test::makeXraylibEngine();
    const auto pb = quant_test::simulate(*e, {{26}, {1}, {1.0f}}, static_cast<float>(kE0));
    EXPECT_NEAR(fe.fluorescence, 1.02417, 1e-5);
    EXPECT_NEAR(fe.pb, 771.94, 0.01);
    EXPECT_NEAR(e->result_fluorescence[1], fe.fluorescence, 1e-5);
    EXPECT_NEAR(pb[0], fe.pb, 0.002 * fe.pb);
}

// The evaluation of measured P/B values: the concentrations are the fixed point of
// c_i ∝ m_i / (P/B)_i(c), normalised, where every P/B follows the composition. Measured
// values of 60 (Fe) and 25 (Ni) against the hand iteration: 68.50 % Fe, 31.50 % Ni.
TEST(PbZafReference, IronNickelConcentrationsFromMeasuredPeakToBackground)
{
    const std::array<double, 2> measured = {60.0, 25.0};
    std::array<double, 2> c = {0.5, 0.5};
    for (int pass = 0; pass < 200; ++pass) {
        std::array<double, 2> next{};
        for (int i = 0; i < 2; ++i) next[i] = measured[i] / ByHand(IronNickel(), c, i).pb;
        const double total = next[0] + next[1];
        for (double& v : next) v /= total;
        c = next;
    }

    auto e = engine_test::makeXraylibEngine();
    const quant_test::Specimen s{{26, 28}, {1, 1}, {0.5f, 0.5f}};
    quant_test::prepare_evaluation(*e, s, {static_cast<float>(measured[0]), static_cast<float>(measured[1])},
                                   static_cast<float>(kE0));
    e->PU_ZAF_P(false, false);
    EXPECT_NEAR(c[0], 0.68499, 1e-5);
    EXPECT_NEAR(c[1], 0.31501, 1e-5);
    // Converged to 0.05 % relative; the attenuation model moves the ratio by less than that.
    EXPECT_NEAR(e->element_list[1].conc, c[0], 5e-4);
    EXPECT_NEAR(e->element_list[2].conc, c[1], 5e-4);
}
