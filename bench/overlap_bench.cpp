// Speed of one overlap search over the generated element table. The overlap window runs
// it on every activation and on every keystroke in its tolerance edit: with the table held
// in memory a search should stay under 20 µs, even with all lines. The third case measures
// the search right after the table file changed, which reads and parses the file again.
#include "elements/overlap_search.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

namespace {

orvane::overlap::SearchInput ironKalpha1(const QString& folder, bool allLines)
{
    orvane::overlap::SearchInput in;
    in.tableFolder = folder;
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
    const orvane::overlap::SearchInput in = ironKalpha1(QStringLiteral(ORVANE_BIN_DIR), allLines);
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

// A copy of the table whose file time is set anew before each search (as an edit would
// change it), so every search reads the file again.
void BM_OverlapSearchAllLinesAfterTableChange(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("EdxData1.DBF"));
    if (!QFile::copy(QStringLiteral(ORVANE_BIN_DIR "/EdxData1.DBF"), copy)) {
        state.SkipWithError("EdxData1.DBF cannot be copied: build the target orvane_tables");
        return;
    }
    const QByteArray path = QFile::encodeName(copy);
    const orvane::overlap::SearchInput in = ironKalpha1(dir.path(), true);
    for (auto _ : state) {
        state.PauseTiming();
        utime(path.constData(), nullptr);
        state.ResumeTiming();
        orvane::overlap::SearchResult r = orvane::overlap::RunOverlapSearch(in);
        if (r.dataError) {
            state.SkipWithError("the copied table cannot be read");
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

BENCHMARK(BM_OverlapSearchMainLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapSearchAllLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlapSearchAllLinesAfterTableChange)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
