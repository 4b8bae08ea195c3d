// Speed of one overlap search over the generated element table, including the read of
// the table file: the overlap window runs it on every activation and on every keystroke
// in its tolerance edit, so it has to stay well under 2 ms.
#include "elements/overlap_search.h"

#include <benchmark/benchmark.h>

namespace {

orvane::overlap::SearchInput ironKalpha1(bool allLines)
{
    orvane::overlap::SearchInput in;
    in.tableFolder = QStringLiteral(ORVANE_BIN_DIR);
    in.searchedCaption = QStringLiteral("Fe    Ka1");
    in.selectedLineName = QStringLiteral("Fe Ka1");
    in.selectedLineEnergyText = QStringLiteral("6.404");
    in.selectedLineEnergy = 6.404f;
    in.currentAtomicNumber = QStringLiteral("26");
    in.toleranceText = QStringLiteral("100");
    in.allLines = allLines;
    in.escapePeaks = true;
    return in;
}

void searchWithTable(benchmark::State& state, bool allLines)
{
    const orvane::overlap::SearchInput in = ironKalpha1(allLines);
    for (auto _ : state) {
        orvane::overlap::SearchResult r = orvane::overlap::RunOverlapSearch(in);
        if (r.dataError) {
            state.SkipWithError("EdxData1.DBF cannot be read: build the target orvane_tables");
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

void BM_OverlapSearchMainLines(benchmark::State& state) { searchWithTable(state, false); }
void BM_OverlapSearchAllLines(benchmark::State& state) { searchWithTable(state, true); }

}  // namespace

BENCHMARK(BM_OverlapSearchMainLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapSearchAllLines)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
