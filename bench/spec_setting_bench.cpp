// Speed of the simulation control window: the text export of a high-resolution spectrum
// (11 999 lines into the text pad) and one second of a simulated acquisition (a recompute
// of iron with all artefacts and the chart refilled), with the spectrum chart at
// 1200 × 700 pixels on the offscreen platform.
#include "window_bench_program.h"

#include "chart/TScratchPad.h"
#include "elements/TElementSelection.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_state.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<apptest::WindowProgram> program;

void StartProgram()
{
    program = benchwin::StartIronSpectrumWindow(true);
}

void BM_TextExportHighResolution(benchmark::State& state)
{
    for (int c = 0; c < kSpectrumChannels; ++c)
        SimulatedSpectrum[static_cast<std::size_t>(c)] = 1000.0 * std::exp(-c / 3000.0) + 0.37 * c;
    HighResolutionMode = 1;
    for (auto _ : state) {
        SpecSetting->SpeedButtonSpExportClick(SpecSetting);
        benchmark::DoNotOptimize(ScratchPad->Memo->document());
    }
    HighResolutionMode = 0;
}

// One tick of a long acquisition: Fe at 20 kV, all artefacts, no pile-up, 6000 channels.
void BM_AcquisitionTick(benchmark::State& state)
{
    PileUpEnabled = 0;
    SpecSetting->CheckBoxAllArtefacts->setChecked(true);
    AcquisitionTimeS = 1.0e6f;
    SpecSetting->ButtonAcqClick(SpecSetting);
    for (auto _ : state) {
        SpecSetting->TimerMeasTimer(SpecSetting);
        benchmark::DoNotOptimize(SimulationRunCount);
    }
    SpecSetting->ButtonStopClick(SpecSetting);
    SpecSetting->CheckBoxAllArtefacts->setChecked(false);
}

}  // namespace

BENCHMARK(BM_TextExportHighResolution)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AcquisitionTick)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchwin::RunWindowBenchmarks(argc, argv, StartProgram, [] { program.reset(); });
}
