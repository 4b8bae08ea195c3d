// Speed of the simulation physics on full spectra: the continuum of a 30-element specimen,
// counting noise and smoothing over 12000 channels, and the detector artefacts (escape,
// tail, shelf, pile-up) over the 6000 channels of the normal mode. Then whole driver runs
// (RunSimulation) of iron and of composed specimens, and the program-wide input and output
// of a run.
#include "elements/engine_data_file.h"
#include "engine/engine.h"
#include "simulation/continuum_efficiency.h"
#include "simulation/detector_artefacts.h"
#include "simulation/simulation_driver.h"

#include <benchmark/benchmark.h>
#include <xraylib.h>

#include <cmath>
#include <vector>

using namespace orvane::sim;

namespace {

SpecimenEdgeRow EdgesOf(int z)
{
    const int shells[9] = {K_SHELL, L3_SHELL, L2_SHELL, L1_SHELL, M5_SHELL,
                           M4_SHELL, M3_SHELL, M2_SHELL, M1_SHELL};
    SpecimenEdgeRow row{};
    for (int k = 0; k < 9; ++k) row[k] = static_cast<float>(EdgeEnergy(z, shells[k], nullptr));
    return row;
}

struct Specimen {
    std::vector<int> z = std::vector<int>(30);
    std::vector<float> conc = std::vector<float>(30);
    std::vector<SpecimenEdgeRow> edges = std::vector<SpecimenEdgeRow>(30);
    std::vector<SpecimenLineRow> lines = std::vector<SpecimenLineRow>(30);
    explicit Specimen(int firstZ)
    {
        for (int i = 0; i < 30; ++i) {
            z[i] = firstZ + 2 * i;
            conc[i] = 1.0f / 30.0f;
            edges[i] = EdgesOf(z[i]);
            for (int j = 0; j < 26; ++j) lines[i][j].energy = 0.3 + 0.5 * j + 0.01 * i;
        }
    }
};

// Continuum to E0 with Gaussian lines, as the driver hands it to the artefacts.
std::vector<double> Spectrum(double e0, int channels, double width)
{
    std::vector<double> s(channels, 0.0);
    for (int c = 10; c < channels; ++c) {
        const double e = c * width;
        if (e < e0) s[c] = 150.0 * (e0 - e) / e;
    }
    const double lines[][2] = {{0.277, 2e4}, {1.74, 8e4}, {6.404, 1.5e5}, {7.058, 2e4}, {8.05, 5e4}};
    for (const auto& line : lines)
        for (int c = 1; c < channels; ++c) {
            const double d = (c * width - line[0]) / 0.05;
            if (std::fabs(d) < 6.0) s[c] += line[1] * width / 0.125 * std::exp(-0.5 * d * d);
        }
    return s;
}

void BM_Continuum30Elements(benchmark::State& state)
{
    Specimen sp(static_cast<int>(state.range(0)));
    std::vector<double> s(12000);
    const float det[8] = {0.0f, 79.0f, 0.45f, 20.0f, 0.1f, 2.0f, 1.0f, 0.0f};
    for (auto _ : state) {
        SimulateSpectrum(s, 30, sp.z, sp.conc, 20.0f, sp.edges, true, std::span<const float, 8>(det),
                         1.74f, true, 0.001f, 6, sp.lines, {});
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_Continuum30Elements)->Arg(6)->Arg(36)->Unit(benchmark::kMillisecond);

void BM_CountingNoise12000(benchmark::State& state)
{
    const auto clean = Spectrum(20.0, 12000, 0.001);
    std::vector<double> s;
    SeededRandom rng(1);
    for (auto _ : state) {
        s = clean;
        AddCountingNoise(s, rng);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_CountingNoise12000)->Unit(benchmark::kMillisecond);

void BM_Smooth12000(benchmark::State& state)
{
    const auto clean = Spectrum(20.0, 12000, 0.001);
    std::vector<double> s;
    for (auto _ : state) {
        s = clean;
        SmoothSavitzkyGolay9(s);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_Smooth12000)->Unit(benchmark::kMillisecond);

// All artefacts of the normal mode; the argument is E0 in keV (60: every channel filled).
void BM_AllArtefacts6000(benchmark::State& state)
{
    const auto clean = Spectrum(static_cast<double>(state.range(0)), 6000, 0.01);
    std::vector<double> background(clean.size());
    for (int c = 10; c < 6000; ++c) background[c] = c * 0.01 < state.range(0) ? 150.0 * (state.range(0) - c * 0.01) / (c * 0.01) : 0.0;
    std::vector<double> s;
    SeededRandom rng(1);
    for (auto _ : state) {
        s = clean;
        AddEscapePeaks(s, 0.01f);
        AddTail(s, background, 0.01f, 0.3f);
        AddShelf(s, 0.01f, 0.3f);
        AddPileUp(s, 2000.0f, 0.01f, 0.5f, 0.7f, rng);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_AllArtefacts6000)->Arg(20)->Arg(30)->Arg(61)->Unit(benchmark::kMillisecond);

void BM_PileUp6000(benchmark::State& state)
{
    const auto clean = Spectrum(static_cast<double>(state.range(0)), 6000, 0.01);
    std::vector<double> s;
    SeededRandom rng(1);
    for (auto _ : state) {
        s = clean;
        AddPileUp(s, 2000.0f, 0.01f, 0.5f, 0.7f, rng);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_PileUp6000)->Arg(20)->Arg(61)->Unit(benchmark::kMillisecond);

// Pile-up of a long acquisition at a high count rate, where the partial sums with partners
// below the 0.7 keV threshold run into millions of counts; the argument is the factor on
// the counts of the E0 20 kV spectrum, at 100 kcps.
void BM_PileUpManyCounts(benchmark::State& state)
{
    auto clean = Spectrum(20.0, 6000, 0.01);
    for (double& v : clean) v *= static_cast<double>(state.range(0));
    std::vector<double> s;
    SeededRandom rng(1);
    for (auto _ : state) {
        s = clean;
        AddPileUp(s, 100000.0f, 0.01f, 0.5f, 0.7f, rng);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_PileUpManyCounts)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

// Element data of Z from xraylib in the layout of the element window's tables (density of iron).
DriverInput ElementInput(int z, const char* e0)
{
    DriverInput in;
    in.atNumberText = QString::number(z);
    in.currentAtomicNumber = in.atNumberText;
    char* symbol = AtomicNumberToSymbol(z, nullptr);
    in.elementSymbol = QString::fromLatin1(symbol);
    xrlFree(symbol);
    const double ka1 = RadRate(z, KL3_LINE, nullptr);
    auto line = [&](int slot, int xrlLine, double rate) {
        const double e = LineEnergy(z, xrlLine, nullptr);
        if (e <= 0.0) return;
        in.lineTable[slot].EnergyText = QString::number(e, 'f', 4);
        in.lineTable[slot].IntensityText = QString::number(100.0 * rate / ka1, 'f', 4);
    };
    line(1, KL3_LINE, RadRate(z, KL3_LINE, nullptr));
    line(2, KL2_LINE, RadRate(z, KL2_LINE, nullptr));
    line(3, KM3_LINE, RadRate(z, KM3_LINE, nullptr));
    line(5, KM2_LINE, RadRate(z, KM2_LINE, nullptr));
    line(7, L3M5_LINE, ka1);
    line(8, L3M4_LINE, 0.1 * ka1);
    const SpecimenEdgeRow edges = EdgesOf(z);
    for (int k = 0; k < 9; ++k)
        if (edges[k] > 0.0f) in.edgeTexts[k] = QString::number(edges[k], 'f', 4);
    in.yieldTexts[4] = QString::number(FluorYield(z, K_SHELL, nullptr), 'f', 4);
    in.yieldTexts[5] = QString::number(FluorYield(z, L3_SHELL, nullptr), 'f', 4);
    in.elementDensity = 7.874f;  // iron, g/cm3 (the program has its own ElementDensity)
    in.e0Text = e0;
    // 8 um beryllium window, gold contact.
    in.detector = {8.0f, 79.0f, 3.0f, 0.02f, 0.1f, 0.0f, 1.0f, 0.0f};
    in.thinWindow = false;
    in.lineHeightsReady = true;
    in.depthPanels = true;
    return in;
}

void AllArtefacts(DriverInput& in, bool pileUp)
{
    in.allArtefacts = in.noise = in.escape = in.tail = in.shelf = true;
    in.pileUpChecked = pileUp;
}

void RunDriver(benchmark::State& state, const DriverInput& in)
{
    SeededRandom rng(1);
    for (auto _ : state) {
        DriverOutput out = RunSimulation(in, rng);
        benchmark::DoNotOptimize(out.seriesPoints.data());
    }
}

// Iron at 20 kV, 6000 channels: 0 no artefacts, 1 all artefacts without pile-up.
void BM_RunSimulationIron(benchmark::State& state)
{
    DriverInput in = ElementInput(26, "20");
    if (state.range(0) == 1) AllArtefacts(in, false);
    RunDriver(state, in);
}
BENCHMARK(BM_RunSimulationIron)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Iron, all artefacts with pile-up; the argument is E0 in keV.
void BM_RunSimulationIronPileUp(benchmark::State& state)
{
    const QByteArray e0 = QByteArray::number(static_cast<int>(state.range(0)));
    DriverInput in = ElementInput(26, e0.constData());
    AllArtefacts(in, true);
    RunDriver(state, in);
}
BENCHMARK(BM_RunSimulationIronPileUp)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);

// Iron in high resolution: 12000 channels of 1 eV (the artefacts switched on are not added
// there, apart from the counting noise).
void BM_RunSimulationIronHighResolution(benchmark::State& state)
{
    DriverInput in = ElementInput(26, "20");
    AllArtefacts(in, false);
    in.highResolution = true;
    in.noiseTermEv = -25.0f;
    RunDriver(state, in);
}
BENCHMARK(BM_RunSimulationIronHighResolution)->Unit(benchmark::kMillisecond);

// The engine's atomic data from the generated tables, loaded once.
bool LoadEngineData()
{
    static const bool loaded = [] {
        const auto built = orvane::enginedata::BuildEngineDataImage(QStringLiteral(ORVANE_BIN_DIR), {});
        if (!built.complete) return false;
        const auto parsed = orvane::enginedata::ParseEngineDataImage(built.image);
        if (!parsed) return false;
        for (int z = 0; z < orvane::enginedata::kElementCount; ++z)
            orvane::DATA_TRANSFER_P(parsed->records[z].data(), z);
        return true;
    }();
    return loaded;
}

// A composed specimen of n elements (Z 5, 8, 11, ...: light, K, L and M lines), all
// artefacts with pile-up, E0 20 kV.
void BM_RunSimulationSpecimen(benchmark::State& state)
{
    if (!LoadEngineData()) {
        state.SkipWithError("engine data tables missing: build orvane_tables");
        return;
    }
    DriverInput in = ElementInput(26, "20");
    AllArtefacts(in, true);
    in.engineDataLoaded = true;
    in.specimenCount = static_cast<int>(state.range(0));
    for (int i = 0; i < in.specimenCount; ++i) {
        in.specimenZ[i] = 5 + 3 * i;
        in.specimenConc[i] = 1.0f / static_cast<float>(in.specimenCount);
    }
    RunDriver(state, in);
}
BENCHMARK(BM_RunSimulationSpecimen)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// The program-wide part of a run: gathering it into the input and storing the output.
void BM_FillAndStoreDriverState(benchmark::State& state)
{
    SeededRandom rng(1);
    DriverInput first = ElementInput(26, "20");
    const DriverOutput out = RunSimulation(first, rng);
    for (auto _ : state) {
        DriverInput in;
        FillDriverInputFromState(in);
        StoreDriverOutput(out);
        benchmark::DoNotOptimize(in.lineTable.data());
    }
}
BENCHMARK(BM_FillAndStoreDriverState)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
