// The request logic of one host-control tick (read the control file, decide, read the
// request's values, answer): the tick runs every second on the user-interface thread, so
// whatever file the host leaves must keep it short. Budget: <= 50 ms for a 1 MB file (which
// is refused unread), far less for a request of normal size.
#include "chart/external_control.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace orvane::extctl;

namespace {

QByteArray request(qint64 bytes)
{
    QByteArray t = "[Flags]\r\nRunning=yes\r\nConcKind=mass\r\nResultType=1\r\nE0=20\r\n"
                   "[Handles]\r\nStart=new\r\nFunction=PSE2\r\nNoQuellix=1\r\nNrElements=30\r\n";
    for (int k = 1; k <= 30; ++k)
        t += "Element" + QByteArray::number(k) + "=" + QByteArray::number(k + 3) + "\r\nSeries"
             + QByteArray::number(k) + "=1\r\nConc" + QByteArray::number(k) + "=3.3\r\n";
    for (int k = 0; t.size() < bytes; ++k)
        t += "Extra" + QByteArray::number(k) + "=some value the host left behind\r\n";
    return t;
}

void BM_Tick(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = ControlFilePath(dir.path() + QStringLiteral("/"));
    const QByteArray text = request(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
                std::abort();
        }
        state.ResumeTiming();
        Snapshot snap(path);
        const TickPlan plan = PlanTick(snap, false, true, false);
        if (plan.action == TickAction::Run) {
            ApplyQuellixKey(snap);
            benchmark::DoNotOptimize(ReadPlacement(snap));
            benchmark::DoNotOptimize(ReadMarkRequest(snap, true));
            benchmark::DoNotOptimize(ReadResultLabels(snap, false));
        } else if (plan.action != TickAction::Reject) {
            state.SkipWithError("the request was not seen");
        }
        if (!snap.answer("Handles", "Start", "no"))
            state.SkipWithError("no answer");
    }
}
BENCHMARK(BM_Tick)->Arg(1300)->Arg(64 * 1024)->Arg(259 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
