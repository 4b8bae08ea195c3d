// What one spectrum gives depends neither on what the engine evaluated before it nor on how
// often the host hands it: a spectrum evaluated after another one (and after an
// identification, a calibration, resolution or E0 fit of that one) gives, bit for bit, what a
// fresh engine gives, and a host loop that re-sends its data before every pass gives, bit for
// bit, what the loop that hands it once gives. Every pass's results, E0, working spectrum,
// background and regions are compared, so a piece of engine state that a new spectrum leaves
// behind shows here. Spectra of the program's own simulator drawn without artefacts, handed
// as free of them with the simulator's detector, 10 eV channels, 35 degrees take-off.
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using orvane::Engine;
using simspec::Part;
using simspec::Window;

using List = std::vector<std::pair<int, int>>;

constexpr int kPassCap = 40;

struct Specimen {
    std::vector<Part> parts;
    float drawn_e0;   // kV the simulator drew with
    float handed_e0;  // kV handed to the engine
    Window window;
    int channels;
    float cps;
    unsigned seed;
};

// What the host does on top of spectrum and list.
struct Options {
    bool pileup = false;        // the pile-up correction always, at the drawn count rate
    bool host_regions = false;  // background regions of its own (on the list's principal lines)
    bool extra_lines = false;   // an extra net intensity (the first entry's L series)
    bool start_fractions = false;  // the specimen's weight fractions as the list's start, once
};

// What ran on the spectrum before.
enum class Before { evaluation, identification, calibration_fit, resolution_fit, e0_fit };

std::vector<float> Draw(const Specimen& s)
{
    const auto out = simspec::Run(s.parts, s.drawn_e0, s.window, true, s.seed, s.cps, 100.0f);
    std::vector<float> counts(simspec::kChannels, 0.0f);
    for (int c = 1; c < s.channels && c < static_cast<int>(out.spectrum.size()); ++c)
        counts[c] = static_cast<float>(out.spectrum[c]);
    return counts;
}

List HostList(const Specimen& s)
{
    const auto e = simspec::FreshEngine();
    List list;
    for (const Part& p : s.parts) list.emplace_back(p.z, simspec::HostSeries(*e, p.z, s.handed_e0));
    return list;
}

void HandSpectrum(Engine& e, const Specimen& s, const std::vector<float>& counts, bool reset_elements)
{
    e.SPECTRUM_TRANSFER_P(counts.data(), s.channels, 0, simspec::kGain, simspec::kNoise, simspec::kFano, s.handed_e0,
                          false, simspec::kAngles, simspec::DetectorOf(s.window).data(), true, true, true, true,
                          reset_elements);
}

// The list, and the extra net intensity that every list transfer drops.
void HandList(Engine& e, const Specimen& s, const Options& o)
{
    const List list = HostList(s);
    simspec::List(e, list);
    if (o.extra_lines) {
        std::int32_t z[orvane::kMaxExtraLines] = {list[0].first}, series[orvane::kMaxExtraLines] = {2},
                     mode[orvane::kMaxExtraLines] = {0};
        float intensity[orvane::kMaxExtraLines] = {500.0f};
        e.SET_EXTERN_NETTO_P(1, z, series, mode, intensity);
    }
}

void HandRegions(Engine& e, const Specimen& s)
{
    std::int32_t a[orvane::kMaxRegions] = {}, b[orvane::kMaxRegions] = {};
    int n = 0;
    for (const auto& [z, series] : HostList(s)) {
        const int c = static_cast<int>(std::lround(e.line_energy(z, orvane::principal_line(series)) / simspec::kGain));
        if (c + 5 >= s.channels) continue;
        a[n] = c - 5;
        b[n] = c + 5;
        ++n;
    }
    e.REGIONS_TRANSFER_P(a, b, a, b, n);
}

// Everything the host sets and hands for the specimen, the spectrum first.
void HandAll(Engine& e, const Specimen& s, const std::vector<float>& counts, const Options& o, bool reset_elements)
{
    if (o.pileup) {
        e.SET_ALWAYS_magicID_PILEUP_CORRECTION_P();
        e.SET_PILEUP_CORRECTION_PARAMETERS_P(s.cps, 1, 0, 0);
    }
    HandSpectrum(e, s, counts, reset_elements);
    HandList(e, s, o);
    if (o.host_regions) HandRegions(e, s);
    if (o.start_fractions) {
        float w[orvane::kListSize] = {};
        for (size_t i = 0; i < s.parts.size(); ++i) w[i] = s.parts[i].conc;
        e.WEIGHT_FRACTIONS_TRANSFER_P(w);
    }
}

// One pass as the host reads it, every value bit for bit.
struct Pass {
    std::vector<float> values;
    std::vector<std::int32_t> codes;
    bool operator==(const Pass& o) const
    {
        return values.size() == o.values.size() && codes == o.codes &&
               std::memcmp(values.data(), o.values.data(), values.size() * sizeof(float)) == 0;
    }
};

Pass Evaluate(Engine& e)
{
    e.BREMSSTRAHLUNG_P();
    e.BAYES_DECONV_P(0, false, true, false);
    e.PU_ZAF_P(false, false);
    constexpr int n = orvane::kListSize;
    float r[12][n] = {};
    std::int32_t iterations = 0, by_difference = 0, hints[n] = {};
    bool warning = false;
    e.PUZAF_RESULT_TRANSFER_BACK_P(r[0], r[1], iterations, warning, by_difference, r[2], r[3], r[4], r[5], r[6], r[7]);
    e.DECONV_RESULT_TRANSFER_BACK_P(r[8], r[9], r[10], r[11]);
    e.GET_PUZAF_ERROR_HINTS_P(hints);
    Pass p;
    for (const auto& row : r) p.values.insert(p.values.end(), row, row + n);
    float e0 = 0;
    e.GET_CURRENT_E0_P(e0);
    p.values.push_back(e0);
    std::vector<float> work(simspec::kChannels), second(simspec::kChannels);
    std::int32_t last = 0;
    e.SPECTRUM_TRANSFER_BACK_P(work.data(), second.data(), last);
    p.values.insert(p.values.end(), work.begin(), work.end());
    p.values.insert(p.values.end(), second.begin(), second.end());
    p.values.insert(p.values.end(), std::begin(e.spec_background_quant), std::end(e.spec_background_quant));
    p.codes = {iterations, by_difference, warning, last, e.region_count};
    p.codes.insert(p.codes.end(), hints, hints + n);
    for (int i = 1; i <= e.region_count && i <= orvane::kMaxRegions; ++i)
        p.codes.insert(p.codes.end(), {e.region_a[i], e.region_b[i], e.region_c[i], e.region_d[i]});
    p.codes.push_back(warning);
    return p;
}

// The host's loop: passes until one ends without the warning, then one more (a host that
// evaluates the settled spectrum again); before every pass after the first, `before_pass`.
std::vector<Pass> Loop(Engine& e, const std::function<void()>& before_pass = {})
{
    std::vector<Pass> passes;
    while (static_cast<int>(passes.size()) < kPassCap) {
        if (!passes.empty() && before_pass) before_pass();
        passes.push_back(Evaluate(e));
        if (passes.back().codes.back() == 0) break;
    }
    if (before_pass) before_pass();
    passes.push_back(Evaluate(e));
    return passes;
}

void RunBefore(Engine& e, const Specimen& s, Before before)
{
    const auto counts = Draw(s);
    HandAll(e, s, counts, {}, true);
    if (before == Before::identification) {
        simspec::Identify(e);
        return;
    }
    Loop(e);
    float gain = 0, offset = 0, fwhm = 0, e0 = 0;
    switch (before) {
    case Before::calibration_fit: e.CALIB_OPT_P(gain, offset, true); break;
    case Before::resolution_fit: e.RESOL_OPT_P(fwhm); break;
    case Before::e0_fit: e.BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(e0); break;
    default: break;
    }
}

struct Row {
    const char* name;
    Specimen target;
    Options options;
    Specimen other;
    Before before;
};

const std::vector<Part> kBrass = {{29, 0.63f}, {30, 0.37f}};
const std::vector<Part> kSteel = {{26, 0.70f}, {24, 0.18f}, {28, 0.10f}, {25, 0.02f}};
const std::vector<Part> kChalcopyrite = {{16, 0.349f}, {26, 0.304f}, {29, 0.347f}};
const std::vector<Part> kAlmandine = {{26, 0.337f}, {13, 0.108f}, {14, 0.169f}, {8, 0.386f}};
const std::vector<Part> kMgO = {{12, 0.603f}, {8, 0.397f}};
const std::vector<Part> kNiAlloy = {{28, 0.5f}, {24, 0.2f}, {27, 0.12f}, {42, 0.08f}, {26, 0.06f}, {22, 0.04f}};
const std::vector<Part> kIlmenite = {{26, 0.3681f}, {22, 0.3155f}, {8, 0.3164f}};

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        {"Fe/S/Cu 15 kV to 10.01 keV after brass",
         {kChalcopyrite, 15, 15, Window::Thin, 1001, 5000, 11}, {}, {kBrass, 20, 20, Window::Be, 4096, 5000, 12},
         Before::evaluation},
        {"Fe/S/Cu 15 kV to 8.01 keV after brass",
         {kChalcopyrite, 15, 15, Window::Thin, 801, 5000, 13}, {}, {kBrass, 20, 20, Window::Be, 4096, 5000, 14},
         Before::evaluation},
        {"steel 20 kV at 60000 cps with pile-up correction after MgO",
         {kSteel, 20, 20, Window::Be, 4096, 60000, 15}, {true, false, false},
         {kMgO, 15, 15, Window::Thin, 4096, 5000, 16}, Before::evaluation},
        {"steel drawn at 20 kV handed as 15 kV after an identification",
         {kSteel, 20, 15, Window::Be, 4096, 5000, 17}, {}, {kIlmenite, 10, 10, Window::Be, 4096, 5000, 18},
         Before::identification},
        {"almandine 15 kV with host regions after an E0 fit",
         {kAlmandine, 15, 15, Window::Thin, 4096, 5000, 19}, {false, true, false},
         {kSteel, 20, 20, Window::Be, 4096, 5000, 20}, Before::e0_fit},
        {"Ni alloy 25 kV with an extra net intensity after a calibration fit",
         {kNiAlloy, 25, 25, Window::Be, 4096, 5000, 21}, {false, false, true},
         {kChalcopyrite, 15, 15, Window::Thin, 4096, 5000, 22}, Before::calibration_fit},
        {"MgO 10 kV after a resolution fit", {kMgO, 10, 10, Window::Thin, 4096, 5000, 23}, {},
         {kNiAlloy, 25, 25, Window::Be, 4096, 5000, 24}, Before::resolution_fit},
        {"ilmenite 15 kV from the host's start composition after an identification",
         {kIlmenite, 15, 15, Window::Be, 4096, 5000, 25}, {false, false, false, true},
         {kChalcopyrite, 15, 15, Window::Thin, 4096, 5000, 26}, Before::identification},
    };
    return rows;
}

class EvaluationAfterAnother : public ::testing::Test {
protected:
    static void SetUpTestSuite() { enginetest::TransferGeneratedTablesToEngine(); }
};

void ExpectSameLoop(const std::vector<Pass>& got, const std::vector<Pass>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t p = 0; p < want.size(); ++p) EXPECT_TRUE(got[p] == want[p]) << what << ", pass " << p + 1;
}

TEST_F(EvaluationAfterAnother, GivesWhatAFreshEngineGives)
{
    for (const Row& row : Rows()) {
        const auto counts = Draw(row.target);
        auto fresh = simspec::FreshEngine();
        HandAll(*fresh, row.target, counts, row.options, true);
        const auto want = Loop(*fresh);
        for (const bool reset_elements : {true, false}) {
            auto e = simspec::FreshEngine();
            RunBefore(*e, row.other, row.before);
            HandAll(*e, row.target, counts, row.options, reset_elements);
            ExpectSameLoop(Loop(*e), want,
                           std::string(row.name) + (reset_elements ? ", elements reset" : ", elements kept"));
        }
    }
}

TEST_F(EvaluationAfterAnother, DataHandedAgainBeforeEveryPassGivesWhatHandingOnceGives)
{
    for (const Row& row : Rows()) {
        const Specimen& s = row.target;
        const auto counts = Draw(s);
        auto once = simspec::FreshEngine();
        HandAll(*once, s, counts, row.options, true);
        const auto want = Loop(*once);

        Engine* again = nullptr;
        const std::pair<const char*, std::function<void()>> resends[] = {
            {"spectrum and list",
             [&] {
                 HandSpectrum(*again, s, counts, false);
                 HandList(*again, s, row.options);
             }},
            {"list and spectrum",
             [&] {
                 HandList(*again, s, row.options);
                 HandSpectrum(*again, s, counts, false);
             }},
            {"spectrum alone", [&] { HandSpectrum(*again, s, counts, false); }},
        };
        for (const auto& [what, resend] : resends) {
            auto e = simspec::FreshEngine();
            again = e.get();
            HandAll(*e, s, counts, row.options, true);
            ExpectSameLoop(Loop(*e, resend), want, std::string(row.name) + ", " + what);
        }
    }
}

// A new E0 from the host (EXCITATION_TRANSFER_P) starts the evaluation as a transfer of the
// spectrum with that E0 does, whatever ran on it at the E0 before: a settled loop, the first
// calls of an identification the host steps through (its artefact corrections in place), the
// host's own pile-up correction. Steel drawn at 20 kV, evaluated at 20 kV, then given 15 kV;
// after the loop it fits its E0 again as a fresh engine handed it at 15 kV does.
void StepIdentification(Engine& e, int calls)
{
    std::int32_t result_code = 0, trial_z = 0, added_z = 0, stage_code = 0;
    float gain = 0, quality = 1, excess = 0;
    bool stays_removed = false, changed = false, refresh = false, done = true;
    for (int k = 0; k < calls; ++k)
        e.ELEMENT_MagicID_Auto_P(1, 3, 0.2f, 0.2f, 0.5f, true, true, true, false, result_code, gain, trial_z,
                                 stays_removed, added_z, quality, excess, stage_code, changed, refresh, done);
}

TEST_F(EvaluationAfterAnother, ANewE0FromTheHostStartsAsATransferWithIt)
{
    struct Before {
        const char* name;
        bool artefact_free;  // the spectrum handed as free of escape, shelf, tail and shift
        std::function<void(Engine&)> run;
    };
    const Before befores[] = {
        {"a settled loop", true, [](Engine& e) { Loop(e); }},
        {"two steps of an identification", false, [](Engine& e) { StepIdentification(e, 2); }},
        {"the host's pile-up correction", true, [](Engine& e) { e.host_pileup_correction(3); }},
    };
    for (const Window window : {Window::Be, Window::Thin}) {
        const Specimen at20{kSteel, 20, 20, window, 4096, 5000, 31};
        const auto counts = Draw(at20);
        for (const Before& before : befores) {
            const std::string name =
                std::string(window == Window::Be ? "beryllium window" : "thin window") + ", after " + before.name;
            auto hand = [&](Engine& e, float e0, bool reset_elements) {
                const bool f = before.artefact_free;
                e.SPECTRUM_TRANSFER_P(counts.data(), at20.channels, 0, simspec::kGain, simspec::kNoise, simspec::kFano,
                                      e0, false, simspec::kAngles, simspec::DetectorOf(window).data(), f, f, f, f,
                                      reset_elements);
            };
            auto transfer = simspec::FreshEngine();
            hand(*transfer, 20, true);
            HandList(*transfer, at20, {});
            before.run(*transfer);
            hand(*transfer, 15, false);
            const auto want = Loop(*transfer);

            auto e = simspec::FreshEngine();
            hand(*e, 20, true);
            HandList(*e, at20, {});
            before.run(*e);
            e->EXCITATION_TRANSFER_P(15, simspec::kAngles);
            const auto got = Loop(*e);
            ExpectSameLoop(got, want, name);
            if (&before != &befores[0]) continue;

            Specimen at15 = at20;
            at15.handed_e0 = 15;
            auto fresh = simspec::FreshEngine();
            HandAll(*fresh, at15, counts, {}, true);
            const auto alone = Loop(*fresh);
            // Against the spectrum handed at 15 kV alone: the same fitted E0, and each entry
            // within the statistical error of that evaluation (the loop goes on from the list's
            // composition at 20 kV).
            const auto& g = got.back().values;
            const auto& w = alone.back().values;
            constexpr int n = orvane::kListSize;
            EXPECT_EQ(g[12 * n], w[12 * n]) << name << ", E0";
            for (size_t i = 0; i < kSteel.size(); ++i)
                EXPECT_NEAR(g[i], w[i], w[i] * w[7 * n + i]) << name << ", entry " << i + 1;
        }
    }
}

// A null detector array keeps the detector held, one of zeros does not (a detector without
// windows or layers): the same counts handed with each are different data. Ilmenite handed
// with its detector, then with none, then with zeros, reads as on a fresh engine handed the
// zeros.
TEST_F(EvaluationAfterAnother, ANullDetectorAndOneOfZerosAreDifferentData)
{
    const Specimen s{kIlmenite, 15, 15, Window::Be, 4096, 5000, 41};
    const auto counts = Draw(s);
    const float zeros[8] = {};
    auto hand = [&](Engine& e, const float* detector, bool reset_elements) {
        e.SPECTRUM_TRANSFER_P(counts.data(), s.channels, 0, simspec::kGain, simspec::kNoise, simspec::kFano,
                              s.handed_e0, false, simspec::kAngles, detector, true, true, true, true, reset_elements);
        HandList(e, s, {});
    };
    auto fresh = simspec::FreshEngine();
    hand(*fresh, zeros, true);
    const auto want = Loop(*fresh);

    auto e = simspec::FreshEngine();
    hand(*e, simspec::DetectorOf(s.window).data(), true);
    Loop(*e);
    hand(*e, nullptr, false);
    Loop(*e);
    hand(*e, zeros, false);
    ExpectSameLoop(Loop(*e), want, "zeros after none");
}

}  // namespace
