// The calibration fit on spectra of the program's own simulator whose true calibration is
// known: resampled to it, with counting noise, and handed over as 10 eV per channel and
// offset 0.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using simspec::Part;
using simspec::Window;

const std::vector<Part> kFeNi = {{26, 0.70f}, {28, 0.30f}};
const std::vector<Part> kSteel = {{26, 0.72f}, {24, 0.18f}, {28, 0.08f}, {25, 0.02f}};
const std::vector<Part> kDiopside = {{20, 0.1851f}, {12, 0.1122f}, {14, 0.2594f}, {8, 0.4433f}};

struct Case {
    const char* name;
    const std::vector<Part>* specimen;
    std::vector<std::pair<int, int>> list;
    Window window;
    double gain_ev, offset_ev;  // true calibration
    bool offset_kept;           // next to no counts between 0.15 and 0.6 keV
};

class CalibrationFit : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// With the offset fitted, a spectrum behind beryllium (next to no counts below 0.6 keV)
// keeps its offset, says so and fits the gain: the lines stay on their peaks. A spectrum
// with real low-energy lines (diopside through a thin window) fits both as before.
TEST_P(CalibrationFit, KeepsARightCalibration)
{
    const Case& k = GetParam();
    const auto spectrum =
        simspec::Recalibrated(*k.specimen, 20, k.window, k.gain_ev / 1000.0, k.offset_ev / 1000.0, 2601);
    auto e = simspec::FreshEngine();
    simspec::Transfer(*e, spectrum, 20, k.window);
    simspec::List(*e, k.list);
    float gain = 0, offset = 0;
    e->CALIB_OPT_P(gain, offset, true);
    EXPECT_EQ(e->calib_offset_kept, k.offset_kept);
    if (k.offset_kept) {
        EXPECT_EQ(offset, 0.0f) << "the offset comes back as handed over";
    }
    EXPECT_NEAR(offset, k.offset_ev, 5.0);
    // The found calibration puts the true channel of each list line within 5 eV of it.
    for (const auto& [z, series] : k.list) {
        const double line = e->line_energy(z, series == 1 ? 1 : 6) * 1000.0;  // eV
        if (line < 1000) continue;  // the light elements' lines sit in the offset range itself
        const double channel = (line - k.offset_ev) / k.gain_ev;
        EXPECT_NEAR(offset + channel * gain, line, 5.0) << "Z " << z;
    }
    // A kept offset of 0 where the truth is +5 eV leaves the gain to take up those 5 eV at
    // the K lines (about 0.008 eV per channel); elsewhere the gain itself is right.
    if (!k.offset_kept || k.offset_ev == 0) {
        EXPECT_NEAR(gain, k.gain_ev, 0.005);
    }
    // The engine's own calibration is put back.
    EXPECT_EQ(e->energy_gain, simspec::kGain);
    EXPECT_EQ(e->energy_offset, 0.0f);
}

const std::vector<std::pair<int, int>> kFeNiList = {{26, 1}, {28, 1}};
const std::vector<std::pair<int, int>> kSteelList = {{24, 1}, {25, 1}, {26, 1}, {28, 1}};
const std::vector<std::pair<int, int>> kDiopsideList = {{8, 1}, {12, 1}, {14, 1}, {20, 1}};

INSTANTIATE_TEST_SUITE_P(
    Specimens, CalibrationFit,
    ::testing::Values(Case{"FeNiBe", &kFeNi, kFeNiList, Window::Be, 10.00, 0, true},
                      Case{"FeNiBeShifted", &kFeNi, kFeNiList, Window::Be, 10.02, 5, true},
                      Case{"SteelBe", &kSteel, kSteelList, Window::Be, 10.00, 0, true},
                      Case{"SteelBeShifted", &kSteel, kSteelList, Window::Be, 10.02, 5, true},
                      Case{"DiopsideThin", &kDiopside, kDiopsideList, Window::Thin, 10.00, 0, false},
                      Case{"DiopsideThinShifted", &kDiopside, kDiopsideList, Window::Thin, 10.02, 5, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Specimens of every kind, each fitted at three true calibrations. Through a thin window
// the light elements' lines and the L lines of the heavier ones lie low; some specimens hold
// no line above the gain comparison's usual start (2.5 keV from 11 kV, 4 keV from 22 kV)
// or none between 0.15 and 0.6 keV, and with artefacts the shelf fills that range behind
// beryllium too.
struct Specimen {
    const char* name;
    std::vector<Part> parts;
    std::vector<std::pair<int, int>> list;  // (Z, series 1 K / 2 L)
    Window window;
    float e0;
    bool artefacts;  // drawn by the simulator and modelled by the engine
};

const Specimen kSpecimens[] = {
    {"Al2O3Thin12", {{13, 0.5293f}, {8, 0.4707f}}, {{13, 1}, {8, 1}}, Window::Thin, 12, false},
    {"SpinelThin15", {{12, 0.1708f}, {13, 0.3793f}, {8, 0.4499f}}, {{12, 1}, {13, 1}, {8, 1}}, Window::Thin, 15, true},
    {"ZnOThin20", {{30, 0.8034f}, {8, 0.1966f}}, {{30, 1}, {8, 1}}, Window::Thin, 20, true},
    {"NiOThin25", {{28, 0.7858f}, {8, 0.2142f}}, {{28, 1}, {8, 1}}, Window::Thin, 25, false},
    {"GaAsThin25", {{31, 0.4820f}, {33, 0.5180f}}, {{31, 1}, {33, 1}}, Window::Thin, 25, true},
    {"ChalcopyriteThin20", {{29, 0.3463f}, {26, 0.3043f}, {16, 0.3494f}}, {{29, 1}, {26, 1}, {16, 1}}, Window::Thin,
     20, false},
    {"BNThin10", {{5, 0.4356f}, {7, 0.5644f}}, {{5, 1}, {7, 1}}, Window::Thin, 10, false},
    {"Cr2O3Thin15", {{24, 0.6842f}, {8, 0.3158f}}, {{24, 1}, {8, 1}}, Window::Thin, 15, true},
    {"WThin30", {{74, 1.0f}}, {{74, 2}}, Window::Thin, 30, false},
    {"PbSThin25", {{82, 0.8660f}, {16, 0.1340f}}, {{82, 2}, {16, 1}}, Window::Thin, 25, true},
    {"CaF2Thin10", {{20, 0.5133f}, {9, 0.4867f}}, {{20, 1}, {9, 1}}, Window::Thin, 10, false},
    {"SiThin10", {{14, 1.0f}}, {{14, 1}}, Window::Thin, 10, true},
    {"BaTiO3Thin25", {{56, 0.5888f}, {22, 0.2053f}, {8, 0.2058f}}, {{56, 2}, {22, 1}, {8, 1}}, Window::Thin, 25,
     false},
    {"Ti6Al4VBe20", {{22, 0.90f}, {13, 0.06f}, {23, 0.04f}}, {{22, 1}, {13, 1}, {23, 1}}, Window::Be, 20, false},
    {"StainlessBe25", {{26, 0.70f}, {24, 0.18f}, {28, 0.10f}, {25, 0.02f}}, {{26, 1}, {24, 1}, {28, 1}, {25, 1}},
     Window::Be, 25, true},
    {"AuBe30", {{79, 1.0f}}, {{79, 2}}, Window::Be, 30, true},
    {"SnBe25", {{50, 1.0f}}, {{50, 2}}, Window::Be, 25, false},
    {"ZrBe20", {{40, 1.0f}}, {{40, 2}}, Window::Be, 20, true},
    {"WollastoniteBe15", {{20, 0.3450f}, {14, 0.2418f}, {8, 0.4132f}}, {{20, 1}, {14, 1}, {8, 1}}, Window::Be, 15,
     false},
    {"NaClBe10", {{11, 0.3934f}, {17, 0.6066f}}, {{11, 1}, {17, 1}}, Window::Be, 10, true},
    {"FeBe10", {{26, 1.0f}}, {{26, 1}}, Window::Be, 10, false},
    {"PbBe30", {{82, 1.0f}}, {{82, 2}}, Window::Be, 30, true},
    {"GeBe15", {{32, 1.0f}}, {{32, 1}}, Window::Be, 15, false},
    {"KClBe20", {{19, 0.5244f}, {17, 0.4756f}}, {{19, 1}, {17, 1}}, Window::Be, 20, true},
};

// The principal line (keV) of every series of the specimen's elements that the beam excites
// (overvoltage 1.2 or more) and the window lets through.
std::vector<double> PrincipalLines(const orvane::Engine& e, const Specimen& s)
{
    std::vector<double> lines;
    const double lowest = s.window == Window::Be ? 0.9 : 0.15;
    for (const Part& p : s.parts)
        for (int series = 1; series <= 3; ++series) {
            const double edge = e.kant_energy(p.z, series);
            const double line = e.line_energy(p.z, orvane::principal_line(series));
            if (edge > 0 && 1.2 * edge <= s.e0 && line >= lowest) lines.push_back(line);
        }
    return lines;
}

class CalibrationTable : public ::testing::TestWithParam<Specimen> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

// The fit puts every principal line within 5 eV of its true position. Where the offset is
// kept (behind beryllium, with no line of its own low enough to place it), the gain alone
// takes up a true offset of -8 eV: the lines then stay within 8 eV. Wherever a line below
// 1 keV is seen, it places the offset within 5 eV.
void ExpectTrueCalibration(const Specimen& s, double g, double o, unsigned seed)
{
    SCOPED_TRACE(std::to_string(g) + " eV/channel, " + std::to_string(o) + " eV, seed " + std::to_string(seed));
    const auto spectrum = simspec::Recalibrated(s.parts, s.e0, s.window, g / 1000, o / 1000, seed, s.artefacts);
    auto e = simspec::FreshEngine();
    simspec::Transfer(*e, spectrum, s.e0, s.window, simspec::kGain, 0.0f, !s.artefacts);
    simspec::List(*e, s.list);
    float gain = 0, offset = 0;
    e->CALIB_OPT_P(gain, offset, true);
    const auto lines = PrincipalLines(*e, s);
    // Without a line above 1 keV (boron nitride) nothing places the gain: it comes back
    // as handed over, and so does a kept offset.
    const bool gain_lines = std::any_of(lines.begin(), lines.end(), [](double l) { return l >= 1.0; });
    EXPECT_EQ(e->calib_gain_kept, !gain_lines);
    if (e->calib_gain_kept) {
        EXPECT_EQ(gain, 10.0f);
    }
    if (e->calib_offset_kept) {
        EXPECT_EQ(offset, 0.0f);
    }
    const double tolerance = e->calib_offset_kept ? 8.0 : 5.0;
    bool low_line = false;
    for (double line : lines) {
        const double ev = line * 1000;
        const double channel = (ev - o) / g;
        EXPECT_NEAR(offset + channel * gain, ev, tolerance) << line << " keV";
        low_line = low_line || line < 1.0;
    }
    if (low_line && s.window == Window::Thin) {
        EXPECT_FALSE(e->calib_offset_kept);
        EXPECT_NEAR(offset, o, 5.0);
    }
    EXPECT_EQ(e->energy_gain, simspec::kGain);
    EXPECT_EQ(e->energy_offset, 0.0f);
}

TEST_P(CalibrationTable, FindsTheTrueCalibration)
{
    const Specimen& s = GetParam();
    const double kTrue[3][2] = {{10.00, 0}, {9.98, -8}, {10.02, 5}};
    // Seeds by the specimen's place in the table (the parameter is gtest's copy of the row, so
    // its address says nothing about that place).
    const auto row = std::find_if(std::begin(kSpecimens), std::end(kSpecimens),
                                  [&](const Specimen& t) { return std::string(t.name) == s.name; });
    ASSERT_NE(row, std::end(kSpecimens));
    const unsigned seed = 4100 + 3 * static_cast<unsigned>(row - std::begin(kSpecimens));
    for (int k = 0; k < 3; ++k) ExpectTrueCalibration(s, kTrue[k][0], kTrue[k][1], seed + k);
}

// Barium titanate through a thin window: titanium L (0.452 keV) and oxygen K (0.525 keV) lie
// 73 eV apart, and an offset 78 eV too high lays the model's oxygen K on the titanium L peak.
// The first offset sweep (10 eV steps) then held a trial in that false valley which scored
// as well as the one 2 eV beside the true offset, and the fit returned +70 eV for -8 on about
// one noise draw in four (seeds 7002-7012 here, all but 7001 and 7003).
TEST(CalibrationFalseValley, BariumTitanateKeepsOxygenOnItsPeak)
{
    enginetest::TransferGeneratedTablesToEngine();
    const auto row = std::find_if(std::begin(kSpecimens), std::end(kSpecimens),
                                  [](const Specimen& t) { return std::string(t.name) == "BaTiO3Thin25"; });
    ASSERT_NE(row, std::end(kSpecimens));
    for (unsigned seed : {7001u, 7002u, 7003u, 7004u, 7005u, 7008u, 7009u, 7012u})
        ExpectTrueCalibration(*row, 9.98, -8, seed);
}

INSTANTIATE_TEST_SUITE_P(Specimens, CalibrationTable, ::testing::ValuesIn(kSpecimens),
                         [](const ::testing::TestParamInfo<Specimen>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// What a search cannot reach or has no line for comes back as handed over, and the engine
// says so; a calibration the steps can reach is found.
struct Reach {
    const char* name;
    const Specimen* specimen;
    double gain_ev, offset_ev;  // true calibration
    float peak;                 // handed in as gain_ev: a peak energy (keV) or 0
    bool gain_kept;
};

const Specimen kMgOThin15 = {"MgO", {{12, 0.603f}, {8, 0.397f}}, {{12, 1}, {8, 1}}, Window::Thin, 15, false};
const Specimen kFeNiBe20 = {"FeNi", {{26, 0.7f}, {28, 0.3f}}, {{26, 1}, {28, 1}}, Window::Be, 20, false};
const Specimen kCuBe20 = {"Cu", {{29, 1.0f}}, {{29, 1}}, Window::Be, 20, false};

class CalibrationReach : public ::testing::TestWithParam<Reach> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

TEST_P(CalibrationReach, FitsOrKeeps)
{
    const Reach& r = GetParam();
    const Specimen& s = *r.specimen;
    const auto spectrum =
        simspec::Recalibrated(s.parts, s.e0, s.window, r.gain_ev / 1000, r.offset_ev / 1000, 5200, s.artefacts);
    auto e = simspec::FreshEngine();
    simspec::Transfer(*e, spectrum, s.e0, s.window, simspec::kGain, 0.0f, !s.artefacts);
    simspec::List(*e, s.list);
    float gain = r.peak, offset = 0;
    e->CALIB_OPT_P(gain, offset, false);
    EXPECT_EQ(e->calib_gain_kept, r.gain_kept);
    EXPECT_FALSE(e->calib_offset_kept) << "the offset was not asked for";
    EXPECT_EQ(offset, 0.0f);
    if (r.gain_kept) {
        EXPECT_EQ(gain, 10.0f);
    } else {
        for (double line : PrincipalLines(*e, s)) {
            if (line < 1.0) continue;  // the offset, not fitted here, places those
            const double ev = line * 1000;
            EXPECT_NEAR(offset + (ev - r.offset_ev) / r.gain_ev * gain, ev, 5.0) << line << " keV";
        }
    }
    EXPECT_EQ(e->energy_gain, simspec::kGain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationReach,
    ::testing::Values(
        // Magnesium K alone places the gain when the comparison is limited to its peak.
        Reach{"MgOPeakWindow", &kMgOThin15, 9.98, 0, 1.254f, false},
        // A peak energy where the list has no line: nothing to compare.
        Reach{"MgOEmptyPeakWindow", &kMgOThin15, 9.98, 0, 5.0f, true},
        // 0.6 % off: beyond one sweep (0.35 %), reached by repeating it.
        Reach{"FeNiGainFarOff", &kFeNiBe20, 10.06, 0, 0, false},
        // 2 % off: the repeated sweeps still end at their last trial. No fit.
        Reach{"CuGainOutOfReach", &kCuBe20, 10.20, 0, 0, true},
        Reach{"FeNiGainOutOfReach", &kFeNiBe20, 9.82, 0, 0, true}),
    [](const ::testing::TestParamInfo<Reach>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Calibrations off in both gain and offset, fitted in one call. A nitride's N K (0.39 keV)
// lies 60 eV below titanium L (0.45 keV), so a comparison that takes titanium L's counts as
// measured at the handed calibration lays them on the N K peak; zircon's and niobia's lines
// lie below 2.3 keV, so every offset change moves the gain's lines as well.
struct Shifted {
    const char* name;
    Specimen specimen;
    double gain_ev, offset_ev;  // true calibration
};

const Specimen kTiN = {"TiN", {{22, 0.7737f}, {7, 0.2263f}}, {{22, 1}, {7, 1}}, Window::Thin, 20, false};
const Specimen kVN = {"VN", {{23, 0.7843f}, {7, 0.2157f}}, {{23, 1}, {7, 1}}, Window::Thin, 20, false};
const Specimen kZircon = {"ZrSiO4", {{40, 0.4976f}, {14, 0.1532f}, {8, 0.3492f}}, {{40, 2}, {14, 1}, {8, 1}},
                          Window::Thin, 20, false};
const Specimen kNiobia = {"Nb2O5", {{41, 0.6990f}, {8, 0.3010f}}, {{41, 2}, {8, 1}}, Window::Thin, 15, false};

Specimen At(Specimen s, float e0)
{
    s.e0 = e0;
    return s;
}

class CalibrationOneCall : public ::testing::TestWithParam<Shifted> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

TEST_P(CalibrationOneCall, PutsEveryLineInPlace)
{
    const Shifted& k = GetParam();
    for (unsigned seed : {8301u, 8302u}) ExpectTrueCalibration(k.specimen, k.gain_ev, k.offset_ev, seed);
}

INSTANTIATE_TEST_SUITE_P(
    Specimens, CalibrationOneCall,
    ::testing::Values(Shifted{"TiN15Minus20", At(kTiN, 15), 10.00, -20}, Shifted{"TiN15Minus30", At(kTiN, 15), 10.00, -30},
                      Shifted{"TiN20Minus20", kTiN, 10.00, -20}, Shifted{"TiN20Minus30", kTiN, 10.00, -30},
                      Shifted{"TiN25Minus20", At(kTiN, 25), 10.00, -20}, Shifted{"TiN25Minus30", At(kTiN, 25), 10.00, -30},
                      Shifted{"VN20Minus30", kVN, 9.99, -30}, Shifted{"Zircon20", kZircon, 9.97, 25},
                      Shifted{"Zircon15", At(kZircon, 15), 10.03, -25}, Shifted{"Niobia15Plus30", kNiobia, 10.00, 30},
                      Shifted{"Niobia15Minus30", kNiobia, 10.00, -30}),
    [](const ::testing::TestParamInfo<Shifted>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The resolution fit from starts on either side of the true resolution: the simulator's
// 55 eV noise term and Fano term 2.54 give 134.2 eV at 5.9 keV. The smallest noise terms
// (below 100 eV^2) give starts of 122.4-122.8 eV.
class ResolutionFit : public ::testing::TestWithParam<float> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

TEST_P(ResolutionFit, FindsTheTrueWidth)
{
    const float start_noise = GetParam();  // eV^2
    const auto spectrum = simspec::Recalibrated(kFeNi, 20, Window::Be, 0.010, 0, 6100);
    auto e = simspec::FreshEngine();
    e->SPECTRUM_TRANSFER_P(spectrum.data(), simspec::kChannels, 0, simspec::kGain, start_noise, simspec::kFano, 20,
                           false, simspec::kAngles, simspec::kBe.data(), false, false, false, false, true);
    simspec::List(*e, kFeNiList);
    const double start = std::sqrt(simspec::kFano * 5900.0 + start_noise);
    const double truth = std::sqrt(simspec::kFano * 5900.0 + simspec::kNoise);
    ASSERT_LE(std::fabs(start - truth), 20.0);
    float fwhm = 0;
    e->RESOL_OPT_P(fwhm);
    EXPECT_NEAR(fwhm, truth, 3.0) << "start " << start << " eV";
    EXPECT_EQ(e->fwhm_noise, start_noise) << "the engine's resolution is put back";
}

INSTANTIATE_TEST_SUITE_P(Starts, ResolutionFit, ::testing::Values(12.0f, 50.0f, 99.0f, 625.0f, 1500.0f, 5000.0f, 8500.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                             return "Noise" + std::to_string(static_cast<int>(info.param));
                         });

}  // namespace

namespace {

// Oxides through a thin window whose offset is 35-100 eV off, fitted in one call with the
// true gain handed over. A fit either puts every principal line within 5 eV of its true
// position and says it fitted, or keeps the handed calibration and says so. Spinel's
// Mg K and Al K (1.25 and 1.49 keV) are its only lines for the gain: with the gain fitted
// first, an offset of -75 eV gave the gain a false valley, and the lines came back 70 eV
// off with both values flagged fitted. At -100 eV oxygen K lies beyond the channels the
// offset trials compare (0.15-0.6 keV at the handed calibration).
struct FarOffset {
    const char* name;
    Specimen specimen;
    double offset_ev;  // true offset; the true gain is handed over
    bool must_fit;     // else the handed calibration may be kept
};

const Specimen kSpinel = {"Spinel", {{12, 0.171f}, {13, 0.379f}, {8, 0.450f}}, {{12, 1}, {13, 1}, {8, 1}},
                          Window::Thin, 15, false};
const Specimen kCr2O3 = {"Cr2O3", {{24, 0.6842f}, {8, 0.3158f}}, {{24, 1}, {8, 1}}, Window::Thin, 15, false};

class CalibrationFarOffset : public ::testing::TestWithParam<FarOffset> {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

TEST_P(CalibrationFarOffset, PutsEveryLineInPlaceOrKeeps)
{
    const FarOffset& k = GetParam();
    const Specimen& s = k.specimen;
    for (unsigned seed : {6301u, 6302u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto spectrum = simspec::Recalibrated(s.parts, s.e0, s.window, 0.010, k.offset_ev / 1000, seed);
        auto e = simspec::FreshEngine();
        simspec::Transfer(*e, spectrum, s.e0, s.window, simspec::kGain, 0.0f, true);
        simspec::List(*e, s.list);
        float gain = 0, offset = 0;
        e->CALIB_OPT_P(gain, offset, true);
        EXPECT_EQ(e->calib_gain_kept, e->calib_offset_kept) << "a calibration is fitted or kept as a whole";
        if (e->calib_gain_kept || e->calib_offset_kept) {
            EXPECT_FALSE(k.must_fit) << "kept " << gain << " eV/channel, " << offset << " eV";
            EXPECT_EQ(gain, 10.0f);
            EXPECT_EQ(offset, 0.0f);
            continue;
        }
        for (double line : PrincipalLines(*e, s)) {
            const double ev = line * 1000;
            EXPECT_NEAR(offset + (ev - k.offset_ev) / 10.0 * gain, ev, 5.0)
                << line << " keV at " << gain << " eV/channel, " << offset << " eV";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Oxides, CalibrationFarOffset,
    ::testing::Values(FarOffset{"Spinel15Minus75", kSpinel, -75, true}, FarOffset{"Spinel15Minus40", kSpinel, -40, true},
                      FarOffset{"Spinel15Plus35", kSpinel, 35, true}, FarOffset{"Spinel15Plus60", kSpinel, 60, true},
                      FarOffset{"Spinel15Plus100", kSpinel, 100, true},
                      FarOffset{"Spinel20Minus75", At(kSpinel, 20), -75, true},
                      FarOffset{"Spinel20Minus40", At(kSpinel, 20), -40, true},
                      FarOffset{"Spinel20Plus35", At(kSpinel, 20), 35, true},
                      FarOffset{"Spinel20Plus60", At(kSpinel, 20), 60, true},
                      FarOffset{"Spinel20Plus100", At(kSpinel, 20), 100, true},
                      FarOffset{"Spinel15Minus100", kSpinel, -100, false},
                      FarOffset{"MgO15Minus100", kMgOThin15, -100, false},
                      FarOffset{"Cr2O315Minus75", kCr2O3, -75, true}, FarOffset{"Cr2O315Plus60", kCr2O3, 60, true},
                      FarOffset{"Cr2O315Plus100", kCr2O3, 100, true}),
    [](const ::testing::TestParamInfo<FarOffset>& info) { return std::string(info.param.name); });

}  // namespace
