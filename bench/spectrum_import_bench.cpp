// Speed of the spectrum window's import and fit: reading a 4096-channel EMSA file and
// refilling the imported series, and one fit with a typed acquisition time (a recompute and
// the refill of 12000 imported points in high resolution). Chart 1200 × 700, offscreen.
#include "window_bench_program.h"

#include "elements/TElementSelection.h"
#include "elements/current_element.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_state.h"
#include "simulation/spectrum_files.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<apptest::WindowProgram> program;
QTemporaryDir* folder = nullptr;

void StartProgram()
{
    program = benchwin::StartIronSpectrumWindow(true);
}

QString WriteEmsa4096()
{
    QByteArray f = "#FORMAT : EMSA/MAS Spectral Data File\n#NPOINTS : 4096\n#NCOLUMNS : 1\n"
                   "#XUNITS : keV\n#XPERCHAN : 0.01\n#OFFSET : 0\n#LIVETIME : 100\n#SPECTRUM :\n";
    for (int k = 0; k < 4096; ++k) {
        const double e = k * 0.01;
        f += QByteArray::number(std::lround(2000.0 * std::exp(-e / 6.0) +
                                            15000.0 * std::exp(-0.5 * std::pow((e - 6.4) / 0.06, 2)))) + "\n";
    }
    f += "#ENDOFDATA :\n";
    const QString path = folder->filePath(QStringLiteral("fe.msa"));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(f);
    return path;
}

// The reader and the refill of series 1 with its 4096 points, chart redrawn.
void BM_ReadEmsa4096AndRefill(benchmark::State& state)
{
    const QString path = WriteEmsa4096();
    for (auto _ : state) {
        const orvane::sim::SpectrumReadResult r = orvane::sim::ReadSpectrumFile({path, 1, false, QStringLiteral("20")});
        if (r.failed || r.y.size() != 4096) {
            state.SkipWithError("read failed");
            break;
        }
        SpectDisplay->Series[1]->setData(QVector<double>(r.x.begin(), r.x.end()),
                                         QVector<double>(r.y.begin(), r.y.end()), true);
        SpectDisplay->SpectraDisplay->replot();
    }
}

// One fit in high resolution: the typed acquisition time recomputes 12000 channels, then
// 12000 imported points are scaled into series 1 and the chart redrawn.
void BM_FitWithTimeHighResolution12000(benchmark::State& state)
{
    HighResolutionMode = 1;
    ElementSelection->SpeedButtonSpectrumClick(ElementSelection);
    for (int k = 0; k < 12000; ++k)
        ImportedSpectrum[k] = 0.4 * SimulatedSpectrum[k] + 1.0;
    ImportedChannelCount = 12000;
    ImportedChannelWidthKeV = 0.001f;
    ImportedOffsetKeV = 0.0f;
    SpectDisplay->EditFitEnergy->setText(QStringLiteral("6.4"));
    SpectDisplay->EditAcqTime->setText(QStringLiteral("100"));
    for (auto _ : state)
        SpectDisplay->SpecFitCalcClick(SpectDisplay);
    SpectDisplay->EditAcqTime->clear();
    HighResolutionMode = 0;
}

}  // namespace

BENCHMARK(BM_ReadEmsa4096AndRefill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitWithTimeHighResolution12000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    folder = &dir;
    return benchwin::RunWindowBenchmarks(argc, argv, StartProgram, [] { program.reset(); });
}
