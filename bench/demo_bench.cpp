// Speed of the guided tour in quick play: a step of the spectrum topic (steps 188-287,
// none with an explicit wait) recomputes and redraws once and must fit well inside the
// 100 ms quick-play tick. Each repetition runs the next step; the median is the figure.
#include "window_bench_program.h"

#include "app/TFormSettings.h"
#include "demo/TFormDemo.h"
#include "demo/demo_state.h"
#include "elements/engine_data_file.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// Message pumps really pump (paints included); pauses do not wait.
struct PumpingServices : orvane::sys::Services {
    void pause(int) override { QCoreApplication::processEvents(); }
    void processMessages() override { QCoreApplication::processEvents(); }
};

std::unique_ptr<apptest::WindowProgram> program;
std::unique_ptr<PumpingServices> pumping;

void StartTour()
{
    program = std::make_unique<apptest::WindowProgram>(true, false);
    const auto built = orvane::enginedata::BuildEngineDataImage(program->path(QString()), [](int) {});
    orvane::enginedata::WriteEngineDataFile(program->path(QStringLiteral("OrvaneData3.dat")), built.image);
    program->start();
    pumping = std::make_unique<PumpingServices>();
    orvane::sys::setServices(pumping.get());
    FormSettings->ButtonDemoClick();
    FormDemo->TimerDemo->stop();
    FormDemo->SpeedButtonQuick->setChecked(true);
    FormDemo->SpeedButtonQuickClick(FormDemo);
    while (DemoStep < 187 && FormDemo->isVisible())
        FormDemo->TimerDemoTimer(FormDemo);
    if (DemoStep != 187)
        std::fprintf(stderr, "the tour stopped at step %d\n", DemoStep);
}

void QuickPlayStep(benchmark::State& state)
{
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        FormDemo->TimerDemoTimer(FormDemo);
        QCoreApplication::processEvents();
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["step"] = DemoStep;
    // Share of steps that ran with the element's spectrum on show (each Up recomputes it).
    state.counters["spectrum_shown"] = SpectDisplay->isVisible() && SpectrumViewActive != 0 ? 1 : 0;
}
// Steps 188..287: one step per repetition.
BENCHMARK(QuickPlayStep)->Iterations(1)->Repetitions(100)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchwin::RunWindowBenchmarks(argc, argv, StartTour, [] {
        program.reset();
        pumping.reset();
    });
}
