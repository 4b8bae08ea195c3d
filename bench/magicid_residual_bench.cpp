// Residual assessment: one full call (search, trials, adoptions, neighbour rule) per
// spectrum, on simulated 4096-channel, 10 eV spectra of 5e5 counts whose list lacks one of
// the specimen's elements, as the identification meets them after its removal stages.
#include "support/generated_tables.h"
#include "elements/engine_data_file.h"
#include "engine/engine.h"
#include "simulation/random_source.h"
#include "simulation/simulation_driver.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <array>
#include <cstdio>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// Simulate doesn't pass this width to the driver, so it has to match the channel width of the
// simulated spectrum; 4096 channels of it reach 40.96 keV, above the highest E0 of the cases (25).
constexpr float kGain = 0.01f;
const float kAngles[5] = {0, static_cast<float>(35.0 * std::numbers::pi / 180.0), 0, 0, 0};
// The simulator and the engine both get this same detector, so the assessment models the spectrum
// with the settings that produced it.
constexpr float kDetector[8] = {8, 79, 3, 0.02f, 0.1f, 0, 1, 0};

// The specimen is what gets simulated, with fractions that sum to 1; the elements missing from the
// list are what the assessment has to find, such as 29 in the first case.
struct Case {
    float e0;
    std::vector<std::pair<int, float>> specimen;
    std::vector<int> list;  // the list the assessment starts from
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {20, {{26, 0.6f}, {29, 0.4f}}, {26}},
        {20, {{24, 0.2f}, {26, 0.7f}, {28, 0.1f}}, {24, 26}},
        {15, {{14, 0.5f}, {22, 0.3f}, {8, 0.2f}}, {14}},
        {25, {{42, 0.4f}, {82, 0.3f}, {30, 0.3f}}, {30, 42}},
        {10, {{13, 0.5f}, {12, 0.2f}, {29, 0.3f}}, {13}},
        {20, {{47, 0.5f}, {79, 0.5f}}, {79}},
        {15, {{20, 0.3f}, {15, 0.2f}, {56, 0.5f}}, {20, 56}},
        {25, {{40, 0.4f}, {50, 0.3f}, {74, 0.3f}}, {40, 74}},
    };
    return cases;
}

// The records of the program's generated tables, also handed to the program's engine,
// whose specimen road the simulator takes.
const std::vector<std::array<float, 72>>& Tables()
{
    return enginetest::GeneratedTableRecords(QStringLiteral(ORVANE_BIN_DIR));
}

std::vector<float> Simulate(const Case& c, unsigned seed)
{
    // Called for its side effect: the engine behind the simulator must hold the tables before
    // RunSimulation, since engineDataLoaded is set to true below.
    Tables();
    orvane::sim::DriverInput in;
    in.atNumberText = in.currentAtomicNumber = "26";
    in.elementSymbol = "Fe";
    in.e0Text = QString::number(c.e0);
    std::copy(std::begin(kDetector), std::end(kDetector), in.detector.begin());
    in.engineDataLoaded = true;
    in.specimenCount = static_cast<int>(c.specimen.size());
    for (size_t i = 0; i < c.specimen.size(); ++i) {
        in.specimenZ[i] = c.specimen[i].first;
        in.specimenConc[i] = c.specimen[i].second;
    }
    // The fixed rate times the time sets the total: 5000 counts/s over 100 s gives 5e5 counts. The
    // noise comes from the seeded generator, so a case gets the same spectrum on each run.
    in.noise = true;
    in.fixCountRate = true;
    in.countRateCps = 5000.0f;
    in.acqTimeText = "100";
    orvane::sim::SeededRandom rng(seed);
    const auto out = orvane::sim::RunSimulation(in, rng);
    std::vector<float> s(4096, 0.0f);
    // Output beyond 4096 channels is cut off, and a shorter output leaves the remaining channels
    // at zero.
    for (size_t k = 0; k < s.size() && k < out.spectrum.size(); ++k) s[k] = static_cast<float>(out.spectrum[k]);
    return s;
}

// Puts the engine back to the case's spectrum and starting list; needed before each call because
// the assessment adds elements to that list.
void Prepare(orvane::Engine& e, const Case& c, const std::vector<float>& s)
{
    e.SPECTRUM_TRANSFER_P(s.data(), 4096, 0, kGain, 3025, 2.54f, c.e0, false, kAngles, kDetector, false, false,
                          false, false, true);
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < c.list.size(); ++i) {
        z[i] = c.list[i];
        // Elements below Z 51 get series 1, the others 2: in the list {20, 56}, 20 gets 1 and 56
        // gets 2.
        series[i] = c.list[i] < 51 ? 1 : 2;
    }
    e.ELEMENTS_TRANSFER_P(static_cast<int>(c.list.size()), z, series, ea, eb, ex, false, oxy, fx, fc);
}

void BM_MagicID_Residual(benchmark::State& state)
{
    const Case& c = Cases()[static_cast<size_t>(state.range(0))];
    const std::vector<float> s = Simulate(c, static_cast<unsigned>(state.range(0)) + 1);
    auto e = std::make_unique<orvane::Engine>();
    const auto& t = Tables();
    // This engine is separate from the one the simulator uses, so it needs its own copy of the
    // records.
    for (int z = 0; z < static_cast<int>(t.size()); ++z) e->DATA_TRANSFER_P(t[z].data(), z);
    long models = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Prepare(*e, c, s);
        // Read after Prepare, so that the difference taken below covers the timed call alone.
        const long before = e->model_spectrum_calls;
        state.ResumeTiming();
        std::int32_t trial = 0, added = 0;
        bool list_done = false, found = false, done = false;
        e->ELEMENT_MagicID_Residual_P(1.0f, 1, 0.2f, 0.2f, 0.5f, false, trial, added, list_done, found, done);
        benchmark::DoNotOptimize(e->element_count);
        models = e->model_spectrum_calls - before;
    }
    // Both counters describe the last iteration; a list count above the case's starting size shows
    // that elements were adopted.
    state.counters["models"] = static_cast<double>(models);
    state.counters["list"] = e->element_count;
}
// The range indexes Cases() directly, so it has to change along with the number of cases there.
BENCHMARK(BM_MagicID_Residual)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
