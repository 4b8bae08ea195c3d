// Speed of the line markers: a redraw of the 6000-channel spectrum chart (1200 × 700 px)
// with the markers and labels of 30 specimen rows (780 lines, up to 90 symbols), and the
// marker geometry alone.
#include "window_bench_program.h"

#include "elements/TElementSelection.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/line_markers.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<apptest::WindowProgram> program;

// 30 rows of 26 lines spread over 0.3..19 keV, with K, L and M lines to label.
void FillMarks()
{
    SpecimenElementCount = 30;
    for (int i = 0; i < 30; ++i) {
        LineMarkZ[static_cast<size_t>(i)] = 20 + i * 2;
        for (int j = 0; j < 26; ++j) {
            // The remainder runs from 0 to 26, so energies stay between 0.3 and 18.79 keV. The 26
            // lines of a row get 26 different remainders, and each row starts one step lower than
            // the last: row 0 begins at 0.3 keV, row 1 at 18.51 keV and then 0.31 keV.
            const float e = 0.3f + 0.7f * static_cast<float>((i * 26 + j) % 27) + 0.01f * static_cast<float>(i);
            // The second value falls with j, from 0.92 for the first line to about 0.055 for the
            // last.
            LineMarks[static_cast<size_t>(i)][static_cast<size_t>(j)] = {e, 0.02f + 0.9f / static_cast<float>(j + 1)};
        }
    }
    // Must match the 0.01 keV per channel used for the curve below, for the chart keys and for the
    // geometry benchmark.
    ChannelWidthKeV = 0.01f;
    for (int c = 1; c < 6000; ++c) {
        const double e = c * 0.01;
        SimulatedSpectrum[static_cast<size_t>(c)] =
            2000.0 * std::exp(-e / 6.0) + 15000.0 * std::exp(-0.5 * std::pow((e - 6.4) / 0.06, 2));
    }
}

void StartProgram()
{
    program = std::make_unique<apptest::WindowProgram>(true, true);
    SpectDisplay->show();
    SpectDisplay->resize(1200, 700);
    QCoreApplication::processEvents();
    // Has to run before the copy below, which reads the spectrum it fills.
    FillMarks();
    QVector<double> keys(5999), values(5999);
    for (int c = 1; c < 6000; ++c) {
        // Channel 0 is left out, so channel c sits at index c - 1 and the keys rise strictly.
        keys[c - 1] = c * 0.01;
        values[c - 1] = SimulatedSpectrum[static_cast<size_t>(c)];
    }
    SpectDisplay->Series[0]->setData(keys, values, true);
}

// Both switches are globals set before the loop, so only the redraw is timed. Every run sets both
// itself, whatever the previous one left.
void Replot(benchmark::State& state, int markers, int labels)
{
    LineMarkersOn = static_cast<std::uint8_t>(markers);
    LineMarkerLabelsOn = static_cast<std::uint8_t>(labels);
    for (auto _ : state)
        SpectDisplay->SpectraDisplay->replot();
    LineMarkersOn = 0;
}

void BM_Replot6000NoMarkers(benchmark::State& state) { Replot(state, 0, 0); }
void BM_Replot6000MarkersAndLabels30Rows(benchmark::State& state) { Replot(state, 1, 1); }
void BM_Replot6000LabelsOnly30Rows(benchmark::State& state) { Replot(state, 1, 0); }

void BM_MarkerGeometry30Rows(benchmark::State& state)
{
    orvane::sim::MarkerView v;
    v.axisMinKeV = -0.2;
    v.axisMaxKeV = 20.0;
    v.bottomY = 650.0;
    v.topY = 40.0;
    v.markerHeight = 560.0;
    // Fixed linear maps replace the chart axes, so no widget is involved: 6.4 keV falls at x =
    // 412, and the peak of about 15690 counts at y = 54, just below the top edge at 40.
    v.xOfEnergy = [](double e) { return 60.0 + e * 55.0; };
    v.yOfCount = [](double c) { return 650.0 - c * 0.038; };
    v.markersOn = true;
    v.labelsOn = true;
    v.rows = 30;
    v.marks = LineMarks;
    v.z = LineMarkZ;
    v.simulated = std::span<const double>(SimulatedSpectrum.data(), 6000);
    v.simulatedWidthKeV = 0.01;
    for (auto _ : state) {
        auto g = orvane::sim::ComputeLineMarkers(v);
        benchmark::DoNotOptimize(g.lines.data());
    }
}

}  // namespace

BENCHMARK(BM_Replot6000NoMarkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replot6000MarkersAndLabels30Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Replot6000LabelsOnly30Rows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkerGeometry30Rows)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return benchwin::RunWindowBenchmarks(argc, argv, StartProgram, [] {
        // The window is destroyed first, while the row count still matches the filled marks.
        program.reset();
        SpecimenElementCount = 0;
    });
}
