// Speed of the simulation control window: the text export of a high-resolution spectrum
// (11 999 lines into the text pad) and one second of a simulated acquisition (a recompute
// of iron with all artefacts and the chart refilled), with the spectrum chart at
// 1200 × 700 pixels on the offscreen platform.
#include "support/window_program.h"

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
    program = std::make_unique<apptest::WindowProgram>(true, true);
    DetectorParams = {8.0f, 79.0f, 3.0f, 0.02f, 0.1f, 0.0f, 1.0f, 0.0f};
    ElementSelection->AtNumber->setText(QStringLiteral("26"));
    CurrentAtomicNumber = QStringLiteral("26");
    ElementSelection->Refresh();
    if (!LineIntensitiesLoaded)
        ElementSelection->GetLineIntensities();
    SpectDisplay->show();
    SpectDisplay->resize(1200, 700);
    ElementSelection->SpeedButtonSpectrumClick(ElementSelection);
    QCoreApplication::processEvents();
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    StartProgram();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    program.reset();
    return 0;
}
