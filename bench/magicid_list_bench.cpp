// Removal test by reconstruction on 4096-channel, 10 eV spectra at 20 kV: one call (its
// corrections, the gain search and one removal pass) and the whole test until it is done.
// The list holds the specimen's elements and three absent neighbours.
#include "magicid_spectra.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The specimen's elements and absent neighbours.
const std::vector<int> kLists[2] = {{23, 24, 25, 26, 27, 28, 29}, {13, 14, 15, 28, 29, 30, 82, 83}};

// Removal-test calls (at most `calls`, until done) on specimen `i`, the spectrum and list
// loaded afresh before each timed iteration.
void RecAss(benchmark::State& state, int calls)
{
    const int i = static_cast<int>(state.range(0));
    const auto& c = magicid_test::BenchSpecimenOf(i);
    const auto s = magicid_test::Simulated(c.composition, c.lines, 20, 0.01f, 5);
    auto e = engine_test::makeXraylibEngine();
    for (auto _ : state) {
        state.PauseTiming();
        magicid_test::LoadSpectrum(*e, s, 20, 0.01f);
        magicid_test::RuleList(*e, kLists[i]);
        state.ResumeTiming();
        float gain = 0;
        std::int32_t trial = 0;
        bool stays = false, more = false, done = false;
        for (int n = 0; !done && n < calls; ++n)
            e->ELEMENT_MagicID_RecAss_P(0.15f, 0.2f, 0.2f, 0.5f, gain, false, trial, stays, more, done);
        benchmark::DoNotOptimize(gain);
    }
}

void BM_RecAss_one_pass(benchmark::State& state) { RecAss(state, 1); }
BENCHMARK(BM_RecAss_one_pass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RecAss_until_done(benchmark::State& state) { RecAss(state, 10); }
BENCHMARK(BM_RecAss_until_done)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
