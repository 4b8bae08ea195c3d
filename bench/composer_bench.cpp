// Specimen composer: a whole Calc of a 10-element specimen (normalisation, the driver run,
// the chart refill, the report and the state file) and the detection-limit report of 30
// rows, in the running program on the offscreen platform.
#include "window_bench_program.h"

#include "elements/TElementSelection.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_state.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

std::unique_ptr<apptest::WindowProgram> program;
bool engineReady = false;

void StartProgram()
{
    program = benchwin::StartIronSpectrumWindow(false);
    engineReady = ElementSelection->WriteEngineDataBase() == 0 && ElementSelection->LoadDataForEngine() == 0;
    SpecComposer->show();
    SpecComposer->SetGridRows({});
}

void FillGrid(int n)
{
    orvane::composer::ComposerGrid rows{};
    for (int i = 0; i < n; ++i)
        rows[i] = {QString::number(5 + 3 * i), QStringLiteral("10")};
    SpecComposer->SetGridRows(rows);
}

// Norm and Calc of 10 elements, with the report visible so that Calc refreshes it.
void BM_ComposerCalcClick10(benchmark::State& state)
{
    if (!engineReady) {
        state.SkipWithError("engine data tables missing: build orvane_tables");
        return;
    }
    FillGrid(10);
    SpecComposer->BitBtnNormClick();
    SpecComposer->BitBtnCalcClick();
    SpecComposer->BitBtnMDLClick();
    for (auto _ : state) {
        SpecComposer->BitBtnNormClick();
        SpecComposer->BitBtnCalcClick();
        benchmark::DoNotOptimize(SimulatedSpectrum[100]);
    }
    SpecComposerMDL->hide();
}

// The report of 30 rows × 3 series: limits, depths with 30 absorption coefficients each.
void BM_ComposerMDLClick30(benchmark::State& state)
{
    if (!engineReady) {
        state.SkipWithError("engine data tables missing: build orvane_tables");
        return;
    }
    SpecimenElementCount = 30;
    for (int i = 0; i < 30; ++i) {
        SpecimenZ[i] = 5 + 3 * i;
        SpecimenConc[i] = 1.0f / 30.0f;
        SpecimenMdl[i] = {0.001f, 0.002f, 0.004f};
    }
    SpecComposer->BitBtnMDLClick();
    for (auto _ : state) {
        SpecComposer->BitBtnMDLClick();
        benchmark::DoNotOptimize(SpecComposerMDL->Grid->item(0, 3));
    }
    SpecComposerMDL->hide();
}

}  // namespace

BENCHMARK(BM_ComposerCalcClick10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposerMDLClick30)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchwin::RunWindowBenchmarks(argc, argv, StartProgram, [] { program.reset(); });
}
