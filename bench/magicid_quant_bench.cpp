// Quantitative assessment of the identification on 4096-channel, 10 eV spectra at 20 kV:
// one full run (step clear) on the specimen's elements plus absent neighbours, with the
// residual stage as the engine has it.
#include "magicid_spectra.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The specimen's elements and absent neighbours.
const std::vector<int> kLists[2] = {{22, 24, 26, 28, 42}, {13, 14, 29, 30, 82}};

void BM_QuantAss_full_run(benchmark::State& state)
{
    const int i = static_cast<int>(state.range(0));
    const auto& c = magicid_test::BenchSpecimenOf(i);
    const auto s = magicid_test::Simulated(c.composition, c.lines, 20, 0.01f, 5);
    auto e = engine_test::makeXraylibEngine();
    for (auto _ : state) {
        state.PauseTiming();
        magicid_test::LoadSpectrum(*e, s, 20, 0.01f);
        magicid_test::RuleList(*e, kLists[i]);
        e->rare_earth_add_due = e->quant_beta_check_due = true;
        e->magicid_recass_threshold = 0.15f;
        state.ResumeTiming();
        std::int32_t code = 0, trial = 0, added = 0;
        float excess = 0, quality = 1, energy = 0;
        bool changed = false, refresh = false, done = false;
        e->ELEMENT_MagicID_QuantAss_P(1, 1.0f, 5.0f, 0.2f, 0.2f, 0.5f, false, false, false, code, excess, quality,
                                      energy, trial, added, changed, refresh, done);
        benchmark::DoNotOptimize(quality);
    }
}
BENCHMARK(BM_QuantAss_full_run)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
