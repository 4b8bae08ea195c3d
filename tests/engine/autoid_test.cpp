// Rule-based identification: candidate windows, plausibility rules, the element list read
// back, forbidden and wished marks, the wavelength-dispersive variant, and that nothing of
// one spectrum's identification reaches the next. Line energies come from xraylib.
#include "engine_fixture.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

using orvane::Engine;

namespace {

constexpr float kGain = 0.01f;
constexpr float kNoise = 3025.0f;  // 55 eV squared
constexpr float kFano = 2.54f;
constexpr float kNoWindow[8] = {0, 79, 3, 0, 0, 0, 1, 0};
const float kTakeOff = static_cast<float>(35.0 * std::numbers::pi / 180.0);

double Ka(int z) { return LineEnergy(z, KL3_LINE, nullptr); }
double Kb(int z) { return LineEnergy(z, KM3_LINE, nullptr); }
double La(int z) { return LineEnergy(z, L3M5_LINE, nullptr); }
double Ma(int z) { return LineEnergy(z, M5N7_LINE, nullptr); }

using Spectrum = std::vector<float>;

// A smooth falling continuum with Gaussian lines of the detector's resolution.
Spectrum MakeSpectrum(const std::vector<std::pair<double, double>>& lines, float gain = kGain)
{
    Spectrum s(4096, 0.0f);
    for (int c = 1; c < 2000; ++c) {
        const double e = c * gain;
        s[c] = static_cast<float>(e < 0.2 ? 0 : 200.0 * (20.0 - e) / e);
    }
    for (auto [e, area] : lines) {
        const double fwhm = std::sqrt(kFano * e * 1000.0 + kNoise) / 1000.0 / gain;
        const double sigma = fwhm / 2.3548, c0 = e / gain;
        for (int c = std::max(1, static_cast<int>(c0 - 6 * sigma)); c <= std::min(4095, static_cast<int>(c0 + 6 * sigma)); ++c)
            s[c] += static_cast<float>(area * std::exp(-0.5 * (c - c0) * (c - c0) / (sigma * sigma)) /
                                       (sigma * std::sqrt(2 * std::numbers::pi)));
    }
    return s;
}

void Load(Engine& e, const Spectrum& s, float e0, float gain = kGain)
{
    const float angles[5] = {0, kTakeOff, 0, 0, 0};
    e.SPECTRUM_TRANSFER_P(s.data(), 4096, 0, gain, kNoise, kFano, e0, false, angles, kNoWindow, false, false,
                          false, false, true);
}

struct ListBack {
    std::int32_t n = -1, z[30] = {}, series[30] = {}, peaks = -1;
    float energy[150] = {};
    std::int32_t k[150] = {}, l[150] = {}, m[150] = {};
};

ListBack Back(const Engine& e)
{
    ListBack b;
    e.ELEMENT_autoID_TRANSFER_BACK_P(b.n, b.z, b.series, b.peaks, b.energy, b.k, b.l, b.m);
    return b;
}

int SeriesOf(const ListBack& b, int z)
{
    for (int i = 0; i < b.n; ++i)
        if (b.z[i] == z) return b.series[i];
    return 0;
}

void ExpectListSound(const ListBack& b)
{
    ASSERT_GE(b.n, 0);
    ASSERT_LE(b.n, 30);
    std::set<int> seen;
    for (int i = 0; i < b.n; ++i) {
        EXPECT_GE(b.z[i], 1);
        EXPECT_LE(b.z[i], 95);
        EXPECT_TRUE(seen.insert(b.z[i]).second) << "duplicate Z " << b.z[i];
        EXPECT_GE(b.series[i], 1);
        EXPECT_LE(b.series[i], 3);
    }
}

// An engine with hand-placed peaks (gain 0.5 keV/channel, so energies are exact).
struct PeakBench {
    std::unique_ptr<Engine> e = engine_test::makeXraylibEngine();
    PeakBench()
    {
        e->energy_gain = 0.5f;
        e->energy_offset = 0;
        e->beam_energy = 20;
        e->work_first_channel = 0;
    }
    // A peak at E keV spanning E -/+ half keV.
    void Peak(double energy, double half = 0.1)
    {
        auto& p = e->autoid_peaks;
        ++p.count;
        p.position[p.count] = static_cast<float>(energy / 0.5);
        p.left[p.count] = static_cast<int>(std::floor((energy - half) / 0.5));
        p.right[p.count] = static_cast<int>(std::ceil((energy + half) / 0.5));
    }
    const std::int32_t* Cand(int i) const { return e->peak_candidates[i]; }
};

}  // namespace

TEST(AutoId, FindsTheElementsOfASimulatedSteel)
{
    auto e = engine_test::makeXraylibEngine();
    std::vector<std::pair<double, double>> lines;
    for (int z : {24, 26, 28}) {
        lines.push_back({Ka(z), 40000});
        lines.push_back({Kb(z), 5000});
        lines.push_back({La(z), 3000});
    }
    Load(*e, MakeSpectrum(lines), 20);
    e->ELEMENT_autoID_P(1);
    const ListBack b = Back(*e);
    ExpectListSound(b);
    // Each element is listed once, in the series of its first peak (L-alpha peaks lie lowest).
    for (int z : {24, 26, 28}) EXPECT_NE(SeriesOf(b, z), 0) << z;
    bool fe_peak = false;
    for (int i = 0; i < b.peaks; ++i)
        if (std::abs(b.energy[i] - Ka(26)) < 0.02) fe_peak = b.k[i] == 26;
    EXPECT_TRUE(fe_peak);
}

TEST(AutoId, CandidateWindows)
{
    struct Case {
        const char* what;
        double energy;
        int tolerance;
        bool window, thin, wds;
        int k, l, m;  // l, m -1: not looked at
    };
    const Case cases[] = {
        {"Fe K-alpha", Ka(26), 0, false, false, false, 26, 0, 0},
        {"8.000 keV: single window misses Cu", 8.0, 0, false, false, false, 0, 0, 0},
        {"8.001 keV: double window reaches Cu", 8.001, 0, false, false, false, 29, 0, 0},
        {"wide window: heaviest K of Mn, Fe, Co", Ka(26), 20, false, false, false, 27, -1, -1},
        {"oxygen without an entrance window", Ka(8), 0, false, false, false, 0, -1, -1},
        {"oxygen with an entrance window", Ka(8), 0, true, false, false, 8, -1, -1},
        {"W K outside thin film", Ka(74), 0, false, false, false, 0, 0, 0},
        {"W K in thin film", Ka(74), 0, false, true, false, 74, 0, 0},
        {"energy at the 0.09 keV floor", 0.09, 0, true, false, false, 0, 0, 0},
        {"WDS: no principal line, Fe K-beta by the second pass", Kb(26), 0, false, false, true, 26, 0, 0},
        {"WDS: a principal line ends the search", Ka(26), 0, false, false, true, 26, 0, 0},
    };
    for (const Case& c : cases) {
        PeakBench p;
        p.e->window_present = c.window;
        p.e->thin_film_mode = c.thin;
        p.e->gain_was_negative = c.wds;
        p.Peak(c.energy);
        p.e->assign_peak_candidates(c.tolerance);
        EXPECT_EQ(p.Cand(1)[1], c.k) << c.what;
        if (c.l >= 0) {
            EXPECT_EQ(p.Cand(1)[2], c.l) << c.what;
        }
        if (c.m >= 0) {
            EXPECT_EQ(p.Cand(1)[3], c.m) << c.what;
        }
    }
}

TEST(AutoId, ForbiddenElementsStayOutOfTheWindows)
{
    PeakBench p;
    p.e->ELEMENT_autoID_SET_FORBIDDEN_P(26, 26);
    p.Peak(Ka(26));
    p.e->assign_peak_candidates(0);
    EXPECT_EQ(p.Cand(1)[1], 0);
}

TEST(AutoId, PlausibilityRules)
{
    // Zn K needs its L-alpha peak; Cu K does not (the test starts at Zn).
    {
        PeakBench p;
        p.Peak(Ka(29));
        p.Peak(Ka(30));
        p.e->assign_peak_candidates(0);
        p.e->check_peak_candidates();
        EXPECT_EQ(p.Cand(1)[1], 29);
        EXPECT_EQ(p.Cand(2)[1], -30);
    }
    {
        PeakBench p;
        p.Peak(Ka(30));
        p.Peak(La(30));
        p.e->assign_peak_candidates(0);
        p.e->check_peak_candidates();
        EXPECT_EQ(p.Cand(1)[1], 30);
    }
    // Be K (below Z 5) is always rejected, even with an entrance window.
    {
        PeakBench p;
        p.e->window_present = true;
        p.e->atom_data[4].v[10] = 0.1085f;  // Be K-alpha
        p.Peak(0.1085);
        p.e->assign_peak_candidates(0);
        ASSERT_EQ(p.Cand(1)[1], 4);
        p.e->check_peak_candidates();
        EXPECT_EQ(p.Cand(1)[1], -4);
    }
    // Na K and Zn L share a peak: Zn's K shell is excited at 20 kV, so L goes; at 8 kV
    // it is not, and L stays. A missing K edge in the table means "not excited".
    struct LCase {
        const char* what;
        float e0;
        bool zero_edge;
        int l;
    };
    for (const LCase& c : {LCase{"K shell excited", 20, false, -30}, LCase{"K shell not excited", 8, false, 30},
                           LCase{"no K edge in the table", 20, true, 30}, LCase{"E0 0: no rules", 0, false, 30}}) {
        PeakBench p;
        p.e->beam_energy = c.e0;
        if (c.zero_edge) p.e->atom_data[30].v[1] = 0;
        p.Peak(1.03);
        p.e->assign_peak_candidates(0);
        ASSERT_EQ(p.Cand(1)[1], 11) << c.what;
        ASSERT_EQ(p.Cand(1)[2], 30) << c.what;
        p.e->check_peak_candidates();
        EXPECT_EQ(p.Cand(1)[2], c.l) << c.what;
        EXPECT_EQ(p.Cand(1)[1], 11) << c.what;
    }
    // An M candidate beside a K or L candidate goes when its L3 shell is excited, and
    // stays when that edge is missing from the table.
    for (bool zero_edge : {false, true}) {
        PeakBench p;
        p.e->window_present = true;
        p.Peak(Ma(79));  // Au M-alpha 2.12 keV; the wide window also holds Hg M, Nb L-alpha
        p.e->assign_peak_candidates(5);
        const int k = p.Cand(1)[1], l = p.Cand(1)[2], zm = p.Cand(1)[3];
        ASSERT_GE(zm, 79);
        ASSERT_TRUE(k != 0 || l != 0);
        if (zero_edge) p.e->atom_data[zm].v[2] = 0;
        p.e->check_peak_candidates();
        EXPECT_EQ(p.Cand(1)[3], zero_edge ? zm : -zm) << zero_edge;
    }
}

TEST(AutoId, ForbiddenAndWishedMarks)
{
    auto e = engine_test::makeXraylibEngine();
    e->ELEMENT_autoID_SET_WISHED_P(-26, -28);
    for (int z : {26, 27, 28}) {
        EXPECT_TRUE(e->autoid_wished[z]);
        EXPECT_FALSE(e->autoid_wished_fixed[z]);
    }
    e->ELEMENT_autoID_SET_WISHED_P(29, 29);
    EXPECT_TRUE(e->autoid_wished_fixed[29]);
    e->ELEMENT_autoID_SET_FORBIDDEN_P(20, 30);  // wished elements stay wished
    EXPECT_TRUE(e->autoid_forbidden[25]);
    EXPECT_FALSE(e->autoid_forbidden[26]);
    e->ELEMENT_autoID_SET_WISHED_P(25, 25);  // a wish lifts the ban
    EXPECT_FALSE(e->autoid_forbidden[25]);
    // Bounds outside 1..100, reversed ranges and the extreme integers touch nothing outside.
    e->ELEMENT_autoID_SET_FORBIDDEN_P(95, 1000);
    EXPECT_TRUE(e->autoid_forbidden[100]);
    e->ELEMENT_autoID_SET_FORBIDDEN_P(10, 5);
    EXPECT_FALSE(e->autoid_forbidden[7]);
    e->ELEMENT_autoID_SET_WISHED_P(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    e->ELEMENT_autoID_SET_FORBIDDEN_P(std::numeric_limits<int>::min(), 0);
    e->ELEMENT_autoID_RESET_P();
    for (int z = 1; z <= 100; ++z)
        EXPECT_FALSE(e->autoid_forbidden[z] || e->autoid_wished[z] || e->autoid_wished_fixed[z]) << z;
}

TEST(AutoId, TransferBackList)
{
    // 40 distinct candidates and the same Z at many peaks: 30 distinct entries, the first
    // 29 distinct in order and the last one appended in entry 30.
    {
        PeakBench p;
        auto& pl = p.e->autoid_peaks;
        pl.count = 50;
        for (int i = 1; i <= 10; ++i) p.e->peak_candidates[i][1] = 26;
        for (int i = 11; i <= 50; ++i) p.e->peak_candidates[i][2] = 30 + (i - 11);  // 30..69
        const ListBack b = Back(*p.e);
        ExpectListSound(b);
        ASSERT_EQ(b.n, 30);
        EXPECT_EQ(b.z[0], 26);
        EXPECT_EQ(b.z[1], 30);
        EXPECT_EQ(b.z[28], 57);
        EXPECT_EQ(b.z[29], 69);
        EXPECT_EQ(b.peaks, 50);
    }
    // Rejected candidates are returned per peak but not listed; wished elements above 95
    // never enter; wished elements not found get their series from Z; a found one keeps its own.
    {
        PeakBench p;
        p.e->autoid_peaks.count = 2;
        p.e->peak_candidates[1][1] = -30;
        p.e->peak_candidates[1][2] = 40;
        p.e->peak_candidates[2][3] = 82;
        p.e->ELEMENT_autoID_SET_WISHED_P(40, 40);
        for (int z : {32, 33, 73, 74, 96, 100}) p.e->ELEMENT_autoID_SET_WISHED_P(z, z);
        const ListBack b = Back(*p.e);
        ExpectListSound(b);
        EXPECT_EQ(b.k[0], -30);
        EXPECT_EQ(b.l[0], 40);
        EXPECT_EQ(SeriesOf(b, 30), 0);
        EXPECT_EQ(SeriesOf(b, 40), 2);
        EXPECT_EQ(SeriesOf(b, 82), 3);
        EXPECT_EQ(SeriesOf(b, 32), 1);
        EXPECT_EQ(SeriesOf(b, 33), 2);
        EXPECT_EQ(SeriesOf(b, 73), 2);
        EXPECT_EQ(SeriesOf(b, 74), 3);
        EXPECT_EQ(b.n, 6);
    }
    // Null arrays are skipped.
    {
        PeakBench p;
        p.e->autoid_peaks.count = 1;
        p.e->peak_candidates[1][1] = 26;
        std::int32_t n = 0, count = 0;
        p.e->ELEMENT_autoID_TRANSFER_BACK_P(n, nullptr, nullptr, count, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(count, 1);
    }
}

TEST(AutoId, CandidatesBelongToTheirSpectrum)
{
    auto e = engine_test::makeXraylibEngine();
    Load(*e, MakeSpectrum({{Ka(26), 40000}, {Kb(26), 5000}}), 20);
    e->ELEMENT_autoID_P(0);
    const ListBack first = Back(*e);
    ASSERT_GT(first.peaks, 0);
    // Another peak search (the background and fits run one) leaves the candidates and
    // their peaks as they were.
    std::fill(e->spec_work, e->spec_work + 4096, 0.0f);
    e->peak_search();
    const ListBack again = Back(*e);
    EXPECT_EQ(again.peaks, first.peaks);
    EXPECT_EQ(again.n, first.n);
    for (int i = 0; i < first.peaks; ++i) EXPECT_EQ(again.k[i], first.k[i]);
    // A new spectrum has no candidates until it is identified.
    Load(*e, MakeSpectrum({{Ka(29), 40000}}), 20);
    const ListBack fresh = Back(*e);
    EXPECT_EQ(fresh.peaks, 0);
    EXPECT_EQ(fresh.n, 0);
    // Identifying A, B, A gives the same answer for A both times.
    Load(*e, MakeSpectrum({{Ka(26), 40000}, {Kb(26), 5000}}), 20);
    e->ELEMENT_autoID_P(0);
    const ListBack third = Back(*e);
    ASSERT_EQ(third.n, first.n);
    for (int i = 0; i < first.n; ++i) EXPECT_EQ(third.z[i], first.z[i]);
}

TEST(AutoId, WavelengthDispersiveSpectra)
{
    struct Case {
        const char* what;
        float value;       // every channel
        int last_nonzero;  // channels above are 0
        bool nan_channel;
    };
    const Case cases[] = {
        {"every channel 2e5", 2e5f, 4095, false},
        {"every channel 1e9", 1e9f, 4095, false},
        {"short spectrum", 2e5f, 40, false},
        {"all zero", 0, 0, false},
        {"a NaN channel", 500, 4095, true},
        {"every channel NaN: no usable channel for a region", std::numeric_limits<float>::quiet_NaN(), 4095, false},
        {"every channel infinite", std::numeric_limits<float>::infinity(), 4095, false},
    };
    for (const Case& c : cases) {
        auto e = engine_test::makeXraylibEngine();
        Spectrum s(4096, 0.0f);
        for (int i = 1; i <= c.last_nonzero; ++i) s[i] = c.value;
        if (c.nan_channel) s[1000] = std::numeric_limits<float>::quiet_NaN();
        Load(*e, s, 20, -0.001f);
        ASSERT_TRUE(e->gain_was_negative);
        e->ELEMENT_autoID_P(0);  // runs the wavelength-dispersive variant
        EXPECT_GE(e->region_count, 0) << c.what;
        EXPECT_LE(e->region_count, 50) << c.what;
        for (int r = 1; r <= e->region_count; ++r) {
            EXPECT_GE(e->region_a[r], 1) << c.what;
            EXPECT_LE(e->region_b[r], 4094) << c.what;
            EXPECT_LE(e->region_a[r], e->region_b[r]) << c.what;
        }
        ExpectListSound(Back(*e));
    }
    // A working spectrum without any usable minimum (every channel infinite) returns.
    {
        auto e = engine_test::makeXraylibEngine();
        Load(*e, Spectrum(4096, 100.0f), 20, -0.001f);
        std::fill(e->spec_work, e->spec_work + 4096, std::numeric_limits<float>::infinity());
        e->WDS_ELEMENT_autoID_P();  // the linear background then places its own regions
        EXPECT_LE(e->region_count, 50);
    }
    // The variant stays on after it ran on an energy-dispersive spectrum, until the next
    // spectrum with a positive gain.
    auto e = engine_test::makeXraylibEngine();
    Load(*e, MakeSpectrum({{Ka(26), 40000}}), 20);
    e->WDS_ELEMENT_autoID_P();
    EXPECT_TRUE(e->gain_was_negative);
    Load(*e, MakeSpectrum({{Ka(26), 40000}}), 20);
    EXPECT_FALSE(e->gain_was_negative);
    e->ELEMENT_autoID_P(0);
    EXPECT_FALSE(e->gain_was_negative);
}

TEST(AutoId, HostileSpectraReturnSoundLists)
{
    struct Case {
        const char* what;
        float gain, e0, fill;
        bool nan;
    };
    const Case cases[] = {
        {"all zero", kGain, 20, 0, false},       {"a NaN channel", kGain, 20, 100, true},
        {"gain 0", 0, 20, 100, false},           {"E0 0", kGain, 0, 100, false},
        {"infinite counts", kGain, 20, std::numeric_limits<float>::infinity(), false},
        {"huge gain", 1000, 20, 100, false},
    };
    for (const Case& c : cases) {
        auto e = engine_test::makeXraylibEngine();
        Spectrum s = MakeSpectrum({{Ka(26), 40000}});
        if (c.fill != 100) std::fill(s.begin(), s.end(), c.fill);
        if (c.nan) s[640] = std::numeric_limits<float>::quiet_NaN();
        Load(*e, s, c.e0, c.gain);
        for (int tol : {0, 1, 5, -3, std::numeric_limits<int>::max()}) {
            e->ELEMENT_autoID_P(tol);
            ExpectListSound(Back(*e));
        }
    }
}

TEST(AutoId, SiliconPeakGetsStrontiumBesideZincAndRhenium)
{
    // Si K, Zn K with its L-alpha, Re L-alpha with its M-alpha: the silicon peak's empty L
    // candidate becomes Sr while the rule's switch is on.
    for (bool on : {true, false}) {
        auto e = engine_test::makeXraylibEngine();
        e->magicid_switches[12] = on;
        Load(*e, MakeSpectrum({{Ka(14), 40000}, {Ka(30), 40000}, {La(30), 20000}, {La(75), 40000},
                               {Ma(75), 20000}}),
             20);
        e->ELEMENT_autoID_P(0);
        const ListBack b = Back(*e);
        int si = -1;
        bool zn = false, re = false;
        for (int i = 0; i < b.peaks; ++i) {
            if (b.k[i] == 14) si = i;
            zn = zn || b.k[i] == 30;
            re = re || b.l[i] == 75;
        }
        ASSERT_GE(si, 0);
        ASSERT_TRUE(zn && re);
        EXPECT_EQ(b.l[si], on ? 38 : 0) << on;
    }
}

// Ag L-alpha (2.98 keV) shares its peak with Ar K-alpha. Ag L-beta1 (3.15 keV) is a shoulder
// in the valley towards the next peak (K K-alpha 3.31 keV), outside both peaks' bounds: it
// still counts as seen when it lies within the candidate tolerance (0.03 keV here) of a
// peak's bounds, so Ag L stays; with the next peak farther away it is rejected.
TEST(AutoId, SilverLBetaInTheValleyBesideTheNextPeak)
{
    const double lb1 = LineEnergy(47, L2M4_LINE, nullptr);
    struct Case {
        const char* what;
        double next_left;  // left bound of the potassium peak, keV (0: no such peak)
        int l;
    };
    for (const Case& c : {Case{"L-beta1 0.02 keV below the next peak", lb1 + 0.02, 47},
                          Case{"L-beta1 inside the next peak", lb1 - 0.02, 47},
                          Case{"L-beta1 0.05 keV below the next peak", lb1 + 0.05, -47},
                          Case{"no next peak", 0, -47}}) {
        PeakBench p;
        p.e->energy_gain = 0.001f;
        p.e->beam_energy = 10;  // Ag K shell not excited
        auto& pl = p.e->autoid_peaks;
        auto add = [&](double e, double left, double right) {
            ++pl.count;
            pl.position[pl.count] = static_cast<float>(e / 0.001);
            pl.left[pl.count] = static_cast<int>(std::lround(left / 0.001));
            pl.right[pl.count] = static_cast<int>(std::lround(right / 0.001));
        };
        add(La(47), La(47) - 0.14, La(47) + 0.10);
        if (c.next_left > 0) add(Ka(19), c.next_left, Ka(19) + 0.15);
        p.e->assign_peak_candidates(1);
        ASSERT_EQ(p.Cand(1)[1], 18) << c.what;
        ASSERT_EQ(p.Cand(1)[2], 47) << c.what;
        p.e->check_peak_candidates();
        EXPECT_EQ(p.Cand(1)[2], c.l) << c.what;
        EXPECT_EQ(p.Cand(1)[1], 18) << c.what;
    }
}

// Ir M-alpha (1.98 keV) shares its peak with P K-alpha; at 15 kV the Ir L3 shell is excited.
// With a peak holding Ir L-alpha (9.18 keV) the M candidate is confirmed and stays; without
// one it is rejected in favour of the K candidate.
TEST(AutoId, IridiumMStaysWhenItsLAlphaPeakIsThere)
{
    for (bool l_peak : {true, false}) {
        PeakBench p;
        p.e->energy_gain = 0.01f;
        p.e->beam_energy = 15;
        auto& pl = p.e->autoid_peaks;
        auto add = [&](double e, double left, double right) {
            ++pl.count;
            pl.position[pl.count] = static_cast<float>(e / 0.01);
            pl.left[pl.count] = static_cast<int>(std::lround(left / 0.01));
            pl.right[pl.count] = static_cast<int>(std::lround(right / 0.01));
        };
        add(1.99, 1.85, 2.15);
        if (l_peak) add(La(77), La(77) - 0.15, La(77) + 0.15);
        p.e->assign_peak_candidates(0);
        ASSERT_EQ(p.Cand(1)[1], 15) << l_peak;
        ASSERT_EQ(p.Cand(1)[3], 77) << l_peak;
        p.e->check_peak_candidates();
        EXPECT_EQ(p.Cand(1)[3], l_peak ? 77 : -77) << l_peak;
        EXPECT_EQ(p.Cand(1)[1], 15) << l_peak;
    }
}
