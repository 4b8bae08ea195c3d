// Removal test by reconstruction on 4096-channel, 10 eV spectra at 20 kV: one call (its
// corrections, the gain search and one removal pass) and the whole test until it is done.
// The list holds the specimen's elements and three absent neighbours.
#include "magicid_spectra.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct Case {
    std::vector<std::pair<int, float>> composition;
    std::vector<magicid_test::Series> lines;
    std::vector<int> list;
};

const Case& Specimen(int i)
{
    static const Case cases[2] = {
        {{{24, 0.19f}, {26, 0.70f}, {28, 0.11f}},
         {{24, 1, 6e4}, {26, 1, 1.6e5}, {28, 1, 2.5e4}},
         {23, 24, 25, 26, 27, 28, 29}},
        {{{14, 0.3f}, {29, 0.5f}, {82, 0.2f}},
         {{14, 1, 8e4}, {29, 1, 1.2e5}, {82, 2, 3e4}},
         {13, 14, 15, 28, 29, 30, 82, 83}},
    };
    return cases[i];
}

void Load(orvane::Engine& e, const std::vector<float>& s, const Case& c)
{
    magicid_test::LoadSpectrum(e, s, 20, 0.01f);
    magicid_test::RuleList(e, c.list);
}

void BM_RecAss_one_pass(benchmark::State& state)
{
    const Case& c = Specimen(static_cast<int>(state.range(0)));
    const auto s = magicid_test::Simulated(c.composition, c.lines, 20, 0.01f, 5);
    auto e = engine_test::makeXraylibEngine();
    for (auto _ : state) {
        state.PauseTiming();
        Load(*e, s, c);
        state.ResumeTiming();
        float gain = 0;
        std::int32_t trial = 0;
        bool stays = false, more = false, done = false;
        e->ELEMENT_MagicID_RecAss_P(0.15f, 0.2f, 0.2f, 0.5f, gain, false, trial, stays, more, done);
        benchmark::DoNotOptimize(gain);
    }
}
BENCHMARK(BM_RecAss_one_pass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RecAss_until_done(benchmark::State& state)
{
    const Case& c = Specimen(static_cast<int>(state.range(0)));
    const auto s = magicid_test::Simulated(c.composition, c.lines, 20, 0.01f, 5);
    auto e = engine_test::makeXraylibEngine();
    for (auto _ : state) {
        state.PauseTiming();
        Load(*e, s, c);
        state.ResumeTiming();
        float gain = 0;
        std::int32_t trial = 0;
        bool stays = false, more = false, done = false;
        for (int calls = 0; !done && calls < 10; ++calls)
            e->ELEMENT_MagicID_RecAss_P(0.15f, 0.2f, 0.2f, 0.5f, gain, false, trial, stays, more, done);
        benchmark::DoNotOptimize(gain);
    }
}
BENCHMARK(BM_RecAss_until_done)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
