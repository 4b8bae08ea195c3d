// One "MDL" request of a host: 30 entries, each a Gaussian sampled over its channels and a
// depth with the absorption of all 30 elements. It runs inside the host-control tick on the
// user-interface thread. Budget: <= 2 ms per request (reading the control file included,
// the clipboard and the window excluded).
#include "support/generated_tables.h"
#include "chart/external_control.h"
#include "elements/engine_data_file.h"
#include "engine/engine.h"
#include "simulation/host_detection_limits.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

namespace ed = orvane::enginedata;

bool LoadEngine()
{
    const auto parsed = enginetest::ReadGeneratedTables(QStringLiteral(ORVANE_BIN_DIR));
    if (!parsed)
        return false;
    enginetest::TransferRecordsToEngine(*parsed);
    for (int z = 0; z < ed::kElementCount; ++z) {
        ElementSymbols[z][0] = parsed->symbols[static_cast<size_t>(z)][0];
        ElementSymbols[z][1] = parsed->symbols[static_cast<size_t>(z)][1];
    }
    return true;
}

// 30 elements from Na to Pb, K lines below 10 keV, L lines above; a wide peak of a
// high-energy line spans the most channels.
QByteArray Request()
{
    QByteArray t = "[Flags]\nRunning=yes\nResultType=1\n[Handles]\nStart=new\nFunction=MDL\nNrElements=30\n"
                   "SL=2.54\nSA=3025\nConversion=0.01\nSpecName=bench\nTilt=10\n";
    for (int k = 1; k <= 30; ++k) {
        const int z = 11 + 2 * k;
        const QByteArray n = QByteArray::number(k);
        const bool kLine = z <= 36;
        const double e = kLine ? 0.01 * z * z : 0.004 * z * z;
        t += "Element" + n + "=" + QByteArray::number(z) + "\nSeriesElement" + n + "=" + (kLine ? "1" : "2") +
             "\nMDLLineEnergy" + n + "=" + QByteArray::number(e, 'f', 3) + "\nMDLAlphaCounts" + n +
             "=20000\nMDLChannelContent" + n + "=1500\nMDLBackgrContent" + n + "=300\nConc" + n + "=3.33\n";
    }
    return t;
}

void BM_HostMdlRequest(benchmark::State& state)
{
    if (!LoadEngine()) {
        state.SkipWithError("generated tables missing");
        return;
    }
    QTemporaryDir dir;
    const QString path = orvane::extctl::ControlFilePath(dir.path() + QStringLiteral("/"));
    QFile f(path);
    const QByteArray text = Request();
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        state.SkipWithError("control file not written");
        return;
    }
    f.close();
    orvane::sim::HostMdlEnvironment env = orvane::sim::HostMdlEnvironmentFromState();
    env.e0 = 20.0;
    int rows = 0;
    for (auto _ : state) {
        const orvane::extctl::Snapshot snap(path);
        const orvane::extctl::MdlRequestRead read = orvane::extctl::ReadMdlRequest(snap);
        const orvane::sim::HostMdlResult res = orvane::sim::ComputeHostDetectionLimits(read.request, env);
        rows = res.rows;
        benchmark::DoNotOptimize(res.memoLines);
    }
    if (rows != 30)
        state.SkipWithError("the request did not give 30 rows");
}

}  // namespace

BENCHMARK(BM_HostMdlRequest)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
