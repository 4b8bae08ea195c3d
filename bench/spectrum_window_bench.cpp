// Speed of the spectrum window: every parameter change refills one chart series and
// redraws the chart, and a recompute from the element window (simulation plus refill) must
// keep up with the spin buttons. The chart is 1200 × 700 pixels on the offscreen platform.
#include "window_bench_program.h"

#include "elements/TElementSelection.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<apptest::WindowProgram> program;

// The program with iron in the element window and the spectrum window shown at 1200 × 700.
void StartProgram()
{
    program = benchwin::StartIronSpectrumWindow(false);
}

// A spectrum-like curve of n channels: continuum falling with energy plus a peak.
QVector<double> Curve(int n, double w, double scale, QVector<double>& keys)
{
    QVector<double> values(n - 1);
    keys.resize(n - 1);
    for (int c = 1; c < n; ++c) {
        const double e = c * w;
        keys[c - 1] = e;
        values[c - 1] = scale * (2000.0 * std::exp(-e / 6.0) + 15000.0 * std::exp(-0.5 * std::pow((e - 6.4) / 0.06, 2)));
    }
    return values;
}

void Refill(benchmark::State& state, int seriesCount, int channels, bool logarithmic)
{
    ElementSelection->CheckBoxLog->setChecked(logarithmic);
    QVector<double> keys;
    const QVector<double> values = Curve(channels, channels == 6000 ? 0.01 : 0.001, 1.0, keys);
    for (int i = 0; i < 11; ++i)
        SpectDisplay->Series[i]->data()->clear();
    for (int i = 1; i < seriesCount && i < 10; ++i)
        SpectDisplay->Series[i]->setVisible(true);
    for (auto _ : state) {
        for (int i = 0; i < seriesCount; ++i)
            SpectDisplay->Series[i]->setData(keys, values, true);
        SpectDisplay->SpectraDisplay->replot();
    }
    for (int i = 1; i < 11; ++i) {
        SpectDisplay->Series[i]->data()->clear();
        if (i < 10)
            SpectDisplay->Series[i]->setVisible(false);
    }
    ElementSelection->CheckBoxLog->setChecked(false);
}

void BM_ChartRefill6000OneSeries(benchmark::State& state) { Refill(state, 1, 6000, false); }
void BM_ChartRefill6000ElevenSeries(benchmark::State& state) { Refill(state, 11, 6000, false); }
void BM_ChartRefill6000LogAxis(benchmark::State& state) { Refill(state, 1, 6000, true); }
void BM_ChartRefill12000OneSeries(benchmark::State& state) { Refill(state, 1, 12000, false); }

// One recompute from the element window: iron at 20 kV, all artefacts without pile-up,
// 6000 channels, chart refilled and redrawn.
void BM_SpectrumClickEndToEnd(benchmark::State& state)
{
    SpecSetting->CheckBoxAllArtefacts->setChecked(true);
    PileUpEnabled = 0;
    for (auto _ : state) {
        ElementSelection->SpeedButtonSpectrumClick(ElementSelection);
        benchmark::DoNotOptimize(SimulationRunCount);
    }
    SpecSetting->CheckBoxAllArtefacts->setChecked(false);
}

}  // namespace

BENCHMARK(BM_ChartRefill6000OneSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartRefill6000ElevenSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartRefill6000LogAxis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartRefill12000OneSeries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectrumClickEndToEnd)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return benchwin::RunWindowBenchmarks(argc, argv, StartProgram, [] { program.reset(); });
}
