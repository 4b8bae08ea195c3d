// Speed of the identification on the acceptance corpus: the rule-based stage on one
// simulated spectrum, and the full automatic identification (level 1, mode 3, one call)
// over the spectra of sets A, B and C, with the worst and the median time per spectrum.
#include "magicid_corpus_set.h"

#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace {

using magicid_corpus::Spectrum;

// A set of the corpus ('A', 'B' or 'C', at the size the acceptance run scores). The simulation
// computes on the process's engine, so the tables are handed to it first and all three sets are
// simulated together before any identification runs on that engine: each set is the same
// whichever benchmark asks for it first.
const std::vector<Spectrum>* Set(char name)
{
    struct Sets {
        std::vector<Spectrum> a, b, c;
    };
    static const std::optional<Sets> sets = []() -> std::optional<Sets> {
        const auto table = magicid_corpus::LoadTable(ORVANE_BIN_DIR);
        if (!table) return std::nullopt;
        magicid_corpus::TransferToEngine(*table);
        return Sets{magicid_corpus::MakeSet(*table, 'A', 200), magicid_corpus::MakeSet(*table, 'B', 100),
                    magicid_corpus::MakeSet(*table, 'C', 200)};
    }();
    if (!sets) return nullptr;
    return name == 'A' ? &sets->a : (name == 'B' ? &sets->b : &sets->c);
}

void Transfer(const Spectrum& s)
{
    const float angles[5] = {0.0f, magicid_corpus::kTakeOffDeg * 3.14159265f / 180.0f, 0.0f, 0.0f, 0.0f};
    orvane::SPECTRUM_TRANSFER_P(s.counts.data(), magicid_corpus::kChannels, 0.0f, magicid_corpus::kGain,
                                55.0f * 55.0f, 2.54f, s.e0, false, angles, s.detector.values.data(), false,
                                false, false, false, true);
}

void BM_AutoIdRuleStage(benchmark::State& state)
{
    const auto* set = Set('A');
    if (!set) {
        state.SkipWithError("engine data tables missing: build orvane_tables");
        return;
    }
    Transfer((*set)[static_cast<std::size_t>(state.range(0))]);
    for (auto _ : state) orvane::ELEMENT_autoID_P(0);
}
BENCHMARK(BM_AutoIdRuleStage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One full run per spectrum of set A (argument 0), B (1) or C (2); the iteration time is the
// sum over the set.
void BM_MagicIdAutoSet(benchmark::State& state)
{
    const auto* set = Set(static_cast<char>('A' + state.range(0)));
    if (!set) {
        state.SkipWithError("engine data tables missing: build orvane_tables");
        return;
    }
    std::vector<double> seconds;
    for (auto _ : state) {
        for (const Spectrum& s : *set) {
            Transfer(s);
            std::int32_t result_code = 0, trial_z = 0, added_z = 0, stage_code = 0;
            float gain = 0, quality = 1, excess = 0;
            bool stays_removed = false, changed = false, refresh = false, done = true;
            const auto t0 = std::chrono::steady_clock::now();
            orvane::ELEMENT_MagicID_Auto_P(1, 3, 0.2f, 0.2f, 0.5f, false, true, true, false, result_code, gain,
                                           trial_z, stays_removed, added_z, quality, excess, stage_code, changed,
                                           refresh, done);
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["spectra"] = static_cast<double>(set->size());
    state.counters["median_s"] = seconds[seconds.size() / 2];
    state.counters["worst_s"] = seconds.back();
}
BENCHMARK(BM_MagicIdAutoSet)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
