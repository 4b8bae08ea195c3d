// Loading the engine data file: read, convert and hand 96 records to the engine.
#include "elements/engine_data_file.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace ed = orvane::enginedata;

// The image is built and written once before the timed loop, so each iteration measures only the
// load. The temporary folder has to outlive the loop, because its destructor deletes the data
// file.
static void BM_LoadDataForEngine(benchmark::State& state)
{
    QTemporaryDir dir;
    const ed::BuildResult built = ed::BuildEngineDataImage(QStringLiteral(ORVANE_BIN_DIR), {});
    if (!built.complete || !ed::WriteEngineDataFile(dir.filePath(QStringLiteral("OrvaneData3.dat")), built.image)) {
        state.SkipWithError("tables not built");
        return;
    }
    ed::Environment env;
    env.programDir = dir.path();
    // This callback passes each record it is given straight to the engine, so the hand-over counts
    // towards the measured time.
    env.transfer = [](const float* record, int z) { orvane::DATA_TRANSFER_P(record, z); };
    for (auto _ : state)
        benchmark::DoNotOptimize(ed::LoadDataForEngine(env));
}
BENCHMARK(BM_LoadDataForEngine)->Unit(benchmark::kMillisecond);

// Times the build of the image in memory; nothing is written to disk here.
static void BM_BuildEngineDataImage(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ed::BuildEngineDataImage(QStringLiteral(ORVANE_BIN_DIR), {}).complete);
}
BENCHMARK(BM_BuildEngineDataImage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
