// Simulation driver. Every run rebuilds the spectrum from zero; the window layer applies the
// result. Channel indices are clipped to 1..N-1 everywhere (a line energy typed into the
// tables beyond the grid, or a negative one, must never address outside the arrays).
#include "simulation/simulation_driver.h"

#include "app/program_state.h"
#include "app/text_helpers.h"
#include "elements/current_element.h"
#include "elements/engine_data_file.h"
#include "engine/engine.h"
#include "engine/n_shell_tables.h"
#include "simulation/detector_artefacts.h"
#include "simulation/spec_setting_logic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace orvane::sim {
namespace {

double TextValue(const QString& text) {
    return text.isEmpty() ? 0.0 : static_cast<double>(StrToFloatTolerant(text));
}

// The language words of the count captions, English then German: the rate caption starts
// with the first pair, the counts caption ends with the second.
constexpr const char* kRateWords[2] = {"(with ", "(mit "};
constexpr const char* kCountWords[2] = {" counts", " Impulse"};

// The 26 used slots of the line table in slot order.
constexpr int kUsedSlots[26] = {1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 13, 14,
                                15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28};

int ReferenceEdgeIndex(int family) {
    switch (family) {
        case 1: return 0;
        case 2: return 1;
        case 3: return 4;
        default: return 9;
    }
}

int FamilyOffset(int s) { return s == 1 ? 0 : (s == 2 ? 5 : 17); }

// A typed acquisition time: 600 s when it is not a positive number (0, negative, or a text
// that is no number), so that a fixed count rate never scales the spectrum to nothing or
// below zero.
double TypedAcquisitionTime(double typed) {
    return (typed > 0.0 && std::isfinite(typed)) ? typed : 600.0;
}

QString DetectionLimitText(double dl) {
    if (dl > 100.0) return QStringLiteral("--");
    return FloatToStrF(dl, FloatFormat::Fixed, 5, dl < 0.3 ? 2 : 1);
}

}  // namespace

std::array<float, 16> ConvertEdgeEnergies(const EdgeTextArray& texts) {
    std::array<float, 16> edges{};
    for (int k = 0; k < 16; ++k) edges[k] = static_cast<float>(TextValue(texts[k]));
    return edges;
}

DepthLabel ShellAbsorption(int z, int code, float e0, const DriverInput& in,
                           const std::array<float, 16>& edges, const LineValueTable& lineValues,
                           const std::array<double, 16>& edgeVector,
                           const std::array<double, 16>& edgeVector2) {
    DepthLabel label;
    const int shell = (code - 1) % 3;
    const int edgeIndex = shell == 0 ? 0 : (shell == 1 ? 1 : 4);
    const int slot = shell == 0 ? 1 : (shell == 1 ? 7 : 20);
    const bool second = code >= 4;
    const float ec = second ? in.edgeEnergies2[edgeIndex] : edges[edgeIndex];
    const double el = second ? in.compoundLineValues[slot].energy : lineValues[slot].energy;
    if (ec <= 0.0f || el <= 0.0) return label;

    const float u = e0 / ec;
    if (u > 20.0f)
        label.overvoltage = QStringLiteral(">20");
    else if (u > 1.0f)
        label.overvoltage = FloatToStrF(u, FloatFormat::Fixed, 5, 1);
    label.green = u > 1.5f;

    const float x = 0.01f * in.compoundMassPercent;
    float rho = in.elementDensity;
    if (in.take) rho = (1.0f - x) * in.elementDensity + x * in.elementDensity2;
    const float t = in.specimenTilt * kDegree;
    float r = std::sin(1.570795f - t) * 0.033f * (e0 * e0 - ec * ec) / rho;
    if (z >= 1 && z <= 95) {
        double mu = orvane::masco_RT_RAA_new(z, edgeVector.data(), el);
        const int zc = static_cast<int>(in.compoundZ);
        if (in.take && zc >= 1 && zc <= 95)
            mu = (1.0 - x) * mu + x * orvane::masco_RT_RAA_new(zc, edgeVector2.data(), el);
        if (mu > 0.0 && rho > 0.0f) {
            const double d = std::log(0.1) / (-mu * rho * 0.0001);
            r = static_cast<float>(std::min<double>(r, d));
        }
    }
    if (r < 0.0f || u <= 1.0f || !std::isfinite(r)) return label;
    const int digits = r <= 0.3f ? 2 : (r <= 3.0f ? 1 : 0);
    label.depth = FloatToStrF(r, FloatFormat::Fixed, 5, digits);
    return label;
}

namespace {

// One run of the driver: the input, the output and what the steps hand on to each other.
// Each step is one member function; RunSimulation calls them in the order of a run.
struct Run {
    const DriverInput& in;
    RandomSource& rng;
    DriverOutput& out;
    int n = 6000;
    float w = 0.01f;
    std::vector<double>& spec;
    std::vector<double> cont;  // continuum copy: the continuum alone, unsmoothed

    // Element data and the roads taken.
    int z = 0;         // atomic number of the element window
    int zCurrent = 0;  // atomic number of the current element
    bool nFamily = false;  // 2012 model and a heavy element: family 4 (N lines) for s = 1
    int specimenCount = 0;
    bool specimenRoad = false;
    bool compound = false;
    std::array<int, 30> specZ{};
    std::array<float, 30> specConc{};
    float e0 = 0.0f;
    float x = 0.0f;  // mass fraction of the compound's second element
    bool engineRebuilt = false;
    LineModelSettings lms;
    // Continuum as it stands in the spectrum (smoothed), and the spectrum before artefacts.
    std::vector<double> shownContinuum;
    std::vector<double> beforeArtefacts;
    // Compound detection limits (mass percent) and whether their labels are written.
    std::array<double, 3> dl{};
    std::array<bool, 3> dlSet{};
    bool artefactsApplied = false;
    double a = 1.0;  // fraction of a running acquisition acquired so far

    float acquisitionLength() const {
        return in.acquisitionLengthS > 0.0f ? in.acquisitionLengthS : in.acquisitionTimeS;
    }

    Run(const DriverInput& input, RandomSource& random, DriverOutput& output)
        : in(input), rng(random), out(output), spec(output.spectrum) {}

    LineValueTable& lv() { return out.elementLineValues; }
    EdgeSpan Edges() const { return EdgeSpan(out.edgeEnergies.data(), 16); }
    YieldSpan Yields() const { return YieldSpan(out.fluorescenceYields.data(), 6); }
    CosterKronigSpan CosterKronig() const { return CosterKronigSpan(out.costerKronig.data(), 3); }

    void ArtefactSequence(std::vector<double>& target) {
        std::span<double> s(target.data(), static_cast<std::size_t>(n));
        std::span<const double> bg(cont.data(), static_cast<std::size_t>(n));
        if (in.escape) AddEscapePeaks(s, w);
        if (in.tail) AddTail(s, bg, w, in.tailFactor);
        if (in.shelf) AddShelf(s, w, in.shelfFactor);
        if (in.pileUpChecked)
            AddPileUp(s, in.countRateCps, w, in.pulsePairTimeUs, in.pileUpThresholdKeV, rng);
    }

    // Gaussian of one line over +-2 FWHM; returns what went into channel `probe`.
    // `placed`, when given, receives the sum of everything added.
    double AddPeak(std::vector<double>& target, double e, double h, double wKeV, double factor,
                   int probe, bool clampNegative, double* placed = nullptr) {
        double atProbe = 0.0;
        if (wKeV <= 0.0) return 0.0;
        const int lo = std::max(1, static_cast<int>((e - 2.0 * wKeV) / w));
        const int hi = std::min(n - 1, static_cast<int>((e + 2.0 * wKeV) / w));
        for (int c = lo; c <= hi; ++c) {
            const double d = c * static_cast<double>(w) - e;
            const double g = h * 0.93957 / (wKeV / w) * std::exp(-(d * d) / (0.3606 * wKeV * wKeV));
            const double v = g * factor;
            target[c] += v;
            if (clampNegative && target[c] < 0.0) target[c] = 0.0;
            if (c == probe) atProbe += v;
            if (placed) *placed += v;
        }
        return atProbe;
    }

    // Continuum under a family's reference channel; below 0.14 keV the value at 0.14 keV.
    double ReferenceContinuum(int cr) const {
        double bg = 1.0;
        if (cr > 0) {
            bg = cont[cr];
            if (cr * w < 0.14f && zCurrent >= 4) bg = cont[static_cast<int>(0.14f / w)];
        }
        return bg;
    }

    void GridAndElementData();
    void Continuum();
    void SpecimenContinuumInput(std::vector<SpecimenEdgeRow>& edgeRows);
    void EdgeMarkersAndTargetSeries();
    void StickDisplay();
    void ElementRoad();
    void SpecimenRoad();
    void SpecimenPass(int f, float tilt, float psi, std::int32_t* zs, float* conc);
    double PlaceSpecimenLines(int i, int zi, int f, double intensity, double il, int& cp);
    void SpecimenDetectionLimits();
    void Compound();
    void CompoundFamily(int s, double m, const std::vector<double>& elementCopy);
    void Artefacts();
    void CountScale();
    void Captions(double sigma, double t);
    void SeriesTitle();
    void DepthPanels();
};

// Channel grid (high resolution: 12000 channels of 1 eV) and the element's data: line
// values from the line table, the N lines of the 2012 model, yields and the element list.
void Run::GridAndElementData() {
    n = in.highResolution ? 12000 : 6000;
    w = in.highResolution ? 0.001f : 0.01f;
    out.channelCount = n;
    out.channelWidthKeV = w;
    out.spectrum.assign(n, 0.0);
    out.continuum.assign(n, 0.0);
    cont.assign(n, 0.0);

    out.comparisonCount = in.comparisonCount;
    out.edgeEnergyVector = in.edgeEnergyVector;
    out.edgeEnergyVector2 = in.edgeEnergyVector2;
    out.lineHeightsReady = in.lineHeightsReady;
    out.familyIntensity = in.familyIntensity;
    out.specimenLineTable = in.specimenLineTable;
    out.acquisitionScale = 1.0;

    specimenCount = std::clamp(in.specimenCount, 0, 30);
    specimenRoad = specimenCount > 0;
    compound = !specimenRoad && in.overlap && in.overlapEnabled;

    z = StrToIntRounded(in.atNumberText);
    zCurrent = StrToIntRounded(in.currentAtomicNumber);
    out.edgeEnergies = ConvertEdgeEnergies(in.edgeTexts);
    LineValueTable& values = lv();
    for (int slot = 0; slot < 29; ++slot) {
        if (slot == 6 || slot == 19) continue;
        values[slot].energy = TextValue(in.lineTable[slot].EnergyText);
        values[slot].intensity = TextValue(in.lineTable[slot].IntensityText);
    }
    // 2012 model, Z 73..95: the N lines take the K slots (N4-N6 and N5-N6 in slots 1 and 2,
    // N6-O5 and N6-O4 in slots 3 and 4 where the element has them), each of intensity 1.
    const orvane::NLineRow* nLines = orvane::nLineRow(z);
    nFamily = in.nov2012Model && z >= 73 && nLines != nullptr;
    if (nFamily) {
        for (int slot = 0; slot <= 5; ++slot) values[slot] = LineValue{};
        const double energies[4] = {nLines->n4_n6, nLines->n5_n6, nLines->n6_o5, nLines->n6_o4};
        for (int k = 0; k < 4; ++k)
            if (energies[k] > 0.0) values[1 + k] = {energies[k], 1.0};
    }

    specZ = in.specimenZ;
    specConc = in.specimenConc;
    if (!specimenRoad) {
        specZ[0] = z;
        if (in.overlap) specZ[1] = static_cast<int>(in.compoundZ);
    }
    out.lineMarkZ = specZ;

    for (int k = 0; k < 6; ++k)
        out.fluorescenceYields[k] = static_cast<float>(TextValue(in.yieldTexts[3 + k]));
    for (int k = 0; k < 3; ++k) out.costerKronig[k] = static_cast<float>(TextValue(in.yieldTexts[k]));
    lms.noiseTermEv = in.noiseTermEv;
    lms.nov2012Model = in.nov2012Model;
    e0 = static_cast<float>(TextValue(in.e0Text));
    out.e0 = e0;
    x = 0.01f * in.compoundMassPercent;
}

// Specimen road: edge rows and line energies of every specimen element from the engine,
// after loading (or rebuilding) the engine data.
void Run::SpecimenContinuumInput(std::vector<SpecimenEdgeRow>& edgeRows) {
    if (!in.engineDataLoaded && in.loadDataForEngine && in.loadDataForEngine() != 0 &&
        in.createEngineDataBase)
        engineRebuilt = in.createEngineDataBase() == 1;
    for (int i = 0; i < specimenCount; ++i) {
        // Record values are numbered from 1: [1..9] edges, [10..35] line energies.
        float rec[orvane::kAtomicValues] = {};
        if (specZ[i] >= 0 && specZ[i] <= 95) orvane::DATA_TRANSFER_BACK_P(rec, specZ[i]);
        for (int k = 0; k < 9; ++k) edgeRows[i][k] = rec[1 + k];
        for (int k = 0; k < 26; ++k)
            out.specimenLineTable[i][k].energy =
                (specZ[i] >= 1 && specZ[i] <= 95) ? orvane::line_energy(specZ[i], k + 1) : 0.0;
    }
}

// Continuum of the element, the compound or the specimen, times the continuum scale;
// zero with the continuum off or E0 below 4 keV.
void Run::Continuum() {
    if (in.continuumOn && e0 >= 4.0f) {
        const float t = in.specimenTilt * kDegree;
        const float psi = in.takeOffAngle * kDegree;
        const float denom = std::sin(psi + t);
        const float g = denom != 0.0f ? std::cos(t) / denom : 1.0f;
        int count = 1;
        std::vector<SpecimenEdgeRow> edgeRows(30);
        if (!specimenRoad) {
            specConc[0] = 1.0f;
            if (in.overlap) {
                count = 2;
                specConc[0] = 1.0f - x;
                specConc[1] = x;
            }
            for (int k = 0; k < 9; ++k) edgeRows[0][k] = out.edgeEnergies[k];
            if (in.compoundZ > 0.0f)
                for (int k = 0; k < 9; ++k) edgeRows[1][k] = in.edgeEnergies2[k];
            for (int k = 0; k < 26; ++k) out.specimenLineTable[0][k] = lv()[kUsedSlots[k]];
            if (count == 2)
                for (int k = 0; k < 26; ++k)
                    out.specimenLineTable[1][k] = in.compoundLineValues[kUsedSlots[k]];
        } else {
            count = specimenCount;
            SpecimenContinuumInput(edgeRows);
        }
        ContinuumSettings cs;
        cs.electronExcitation = in.methodEpma != 0;
        cs.efficiencyOnly = in.efficiencyOnly;
        cs.nov2012Model = in.nov2012Model;
        SimulateSpectrum(std::span<double>(spec.data(), n), count,
                         std::span<const int>(specZ.data(), 30), std::span<float>(specConc.data(), 30),
                         e0, std::span<const SpecimenEdgeRow>(edgeRows.data(), 30), in.thinWindow,
                         DetectorSpan(in.detector.data(), 8), g, in.highResolution, w, 6,
                         std::span<SpecimenLineRow>(out.specimenLineTable.data(), 30), cs);
        out.lineHeightsReady = true;
        for (int c = 1; c < n; ++c) {
            if (!in.efficiencyOnly) spec[c] *= in.continuumScale;
            cont[c] = spec[c];
        }
        if (in.linesOn) SmoothSavitzkyGolay9(std::span<double>(spec.data(), n));
    }
    shownContinuum = spec;
}

// Edge markers (series 10), the series that receives the spectrum, and the acquired
// fraction of a running acquisition.
void Run::EdgeMarkersAndTargetSeries() {
    if (in.edgeMarkers) {
        out.edgeSeriesWritten = true;
        for (float edge : out.edgeEnergies) {
            out.edgeSeries.emplace_back(edge, w * 0.0005 * in.countRateCps * 30000.0);
            out.edgeSeries.emplace_back(edge, 0.0);
        }
    }
    int idx = 0;
    if (in.takeIt) {
        out.comparisonCount = in.comparisonCount + 1;
        if (in.specFitCalcVisible && out.comparisonCount == 1) ++out.comparisonCount;
        out.comparisonCount = std::min(out.comparisonCount, 9);
        idx = out.comparisonCount;
    }
    out.seriesIndex = idx;
    artefactsApplied = false;
    // The acquired fraction follows the length fixed at the start, never a time changed
    // during the acquisition.
    if (in.acquisitionRunning)
        a = AcquiredFraction(acquisitionLength(), in.acquisitionRemainingS);
}

// Lines and continuum off: a stick per line of the K (or N), L and M families.
void Run::StickDisplay() {
    out.stickDisplay = true;
    for (int s = 1; s <= 3; ++s) {
        const int f = (s == 1 && nFamily) ? 4 : s;
        LineFamilyTable rows{};
        SynthesizeLineFamily(lv(), f, e0, Edges(), Yields(), CosterKronig(), lms, rows);
        for (const auto& r : rows) {
            out.seriesPoints.emplace_back(r.energy, r.intensity * 0.0005 * in.countRateCps * 30000.0);
            out.seriesPoints.emplace_back(r.energy, 0.0);
        }
    }
}

// Element road: the element's K (or N), L and M families as peaks (or single channels in
// line mode) scaled to the continuum under each family's reference line.
void Run::ElementRoad() {
    const float fc = in.compoundZ > 0.0f ? 1.0f - x : 1.0f;
    for (int s = 1; s <= 3; ++s) {
        const int f = (s == 1 && nFamily) ? 4 : s;
        LineFamilyTable rows{};
        SynthesizeLineFamily(lv(), f, e0, Edges(), Yields(), CosterKronig(), lms, rows);
        const int o = FamilyOffset(s);
        if (in.methodEpma != 0 && in.withAbsorption && out.lineHeightsReady && z != 0) {
            int r = 0;
            for (int i = 0; i < specimenCount; ++i)
                if (in.specimenZ[i] == z) r = i;
            for (int k = 0; k < 13 && o + k < 26; ++k)
                rows[k].intensity *= out.specimenLineTable[r][o + k].intensity;
        }
        double intensity = 0.0;
        if (zCurrent >= 1 && zCurrent <= 95)
            intensity = LineFamilyIntensity(e0, out.edgeEnergies[ReferenceEdgeIndex(f)], f,
                                            zCurrent, lms) * 0.02 / w;
        if (in.methodEpma == 0) intensity *= 10.0;
        out.familyIntensity[s] = static_cast<float>(intensity);
        intensity *= fc;
        if (intensity == 0.0) {
            out.familyIntensity[s] = 0.0f;
            for (int k = 0; k < 13 && o + k < 26; ++k) out.lineMarks[0][o + k].energy = 0.0f;
            continue;
        }
        double sumH = 0.0;
        for (const auto& r : rows) sumH += r.intensity;
        for (int k = 0; k < 13 && o + k < 26; ++k)
            out.lineMarks[0][o + k] = {static_cast<float>(rows[k].energy),
                                       static_cast<float>(rows[k].intensity)};
        if (sumH > 0.0) {
            intensity /= sumH;
            for (int k = 0; k < 13 && o + k < 26; ++k)
                out.lineMarks[0][o + k].height = static_cast<float>(rows[k].intensity / sumH);
        }
        double er = rows[0].energy;
        if (er == 0.0) er = s == 2 ? rows[3].energy : (s == 3 ? rows[1].energy : 0.0);
        const int cr = std::min(n - 1, static_cast<int>(er / w));
        double bg = ReferenceContinuum(cr);
        for (const auto& r : rows) {
            const double e = r.energy;
            if (e <= 0.0) continue;
            if (s == 3) {
                if (e > 0.25 && e < 0.27) bg *= 15.0;
                if (e > 0.3 && e < 0.32) bg *= 3.0;
            }
            const double wk = r.fwhm * 0.001;
            if (!in.lineMode) {
                AddPeak(spec, e, r.intensity, wk, in.continuumOn ? intensity * bg : 35000.0 * fc, -1,
                        false);
            } else {
                const int c = static_cast<int>(e / w);
                if (c < 1 || c >= n) continue;
                if (in.continuumOn)
                    spec[c] += r.intensity * intensity * bg;
                else if (spec[c] == 0.0)
                    spec[c] = r.intensity * 10000.0 * fc;
            }
        }
    }
}

// Specimen road: per pass (K, L, M and, with the 2012 model, N) the engine's P/B-ZAF
// intensities and peak model; then the artefacts once.
void Run::SpecimenRoad() {
    bool loaded = in.engineDataLoaded;
    if (!loaded && in.loadDataForEngine) {
        loaded = in.loadDataForEngine() == 0;
        if (!loaded && in.createEngineDataBase && in.createEngineDataBase() == 1) {
            engineRebuilt = true;
            loaded = in.loadDataForEngine() == 0;
        }
    }
    const float tilt = static_cast<float>(TextValue(in.tiltText)) * kDegree;
    const float psi = static_cast<float>(in.takeOffSpin) * kDegree;
    const int passes = in.nov2012Model ? 4 : 3;
    for (auto& row : out.lineMarks)
        for (auto& m : row) m.energy = 0.0f;
    std::int32_t zs[orvane::kListSize] = {};
    float conc[orvane::kListSize] = {};
    for (int i = 0; i < specimenCount; ++i) {
        zs[i] = std::clamp(specZ[i], 0, 95);
        conc[i] = specConc[i];
    }
    // The engine's carbon-coat line is formed at its own channel width; a run must not
    // depend on what the engine held before (at program start the width is 0 and the coat
    // would give no line at all).
    const float noise = in.noiseTermEv >= 0.0f ? in.noiseTermEv * in.noiseTermEv : in.noiseTermEv;
    orvane::CALIBRATION_TRANSFER_P(0.0f, w, noise, 2.54f);
    for (int f = 1; f <= passes; ++f) SpecimenPass(f, tilt, psi, zs, conc);
    beforeArtefacts = spec;
    if (n == 6000) ArtefactSequence(spec);
    artefactsApplied = true;
}

// One pass f of the specimen road: each element's series (the lowest excited one from f
// on), the engine intensities, and the lines of the elements whose series is f.
void Run::SpecimenPass(int f, float tilt, float psi, std::int32_t* zs, float* conc) {
    std::int32_t series[orvane::kListSize] = {};
    float bgs[orvane::kListSize] = {};
    for (int i = 0; i < specimenCount; ++i) {
        const int zi = zs[i];
        int si = zi < 11 ? 1 : f;
        float ec = orvane::kant_energy(zi, si);
        while (ec == 0.0f) {
            if (--si < 1) { si = 1; break; }
            ec = orvane::kant_energy(zi, si);
        }
        while (ec > e0) {
            if (++si > 3) { si = 3; break; }
            ec = orvane::kant_energy(zi, si);
        }
        series[i] = si;
        float rec[orvane::kAtomicValues] = {};
        orvane::DATA_TRANSFER_BACK_P(rec, zi);
        const int field = si == 2 ? 15 : (si == 3 ? 27 : 10);
        const int c = static_cast<int>(rec[field] / w - 1.0f);
        bgs[i] = (c > 0 && c < n) ? static_cast<float>(cont[c]) : 1.0f;
    }
    const float eref = e0 < 6.0f ? e0 - 0.5f : 5.0f;
    const int cref = static_cast<int>(eref / w);
    const float bgref = (cref > 0 && cref < n) ? static_cast<float>(cont[cref]) : 0.0f;
    float light[orvane::kListSize] = {};
    float mainI[orvane::kListSize] = {};
    orvane::PU_ZAF_PBCalc_P(specimenCount, zs, series, conc, bgs, e0, tilt, psi, 0.0f,
                            in.detector.data(), light, mainI, bgref);
    // The light value of carbon holds the coat's own carbon line in counts of the
    // spectrum, the scale at which an evaluation subtracts it again; only the specimen's
    // part takes the channel-width factor.
    const double coatNet = orvane::GET_CARBON_COAT_NET_P();
    orvane::SET_METHOD_P(1);
    for (int i = 0; i < specimenCount; ++i) {
        const int zi = zs[i];
        double p = 0.0;
        int cp = 0;
        if (series[i] == f && zi >= 1) {
            double intensity = mainI[i] * 0.02 / w;
            if (in.methodEpma == 0) intensity *= 10.0;
            double il = 0.0;
            if (zi < 11 && f == 1) {
                il = light[i] * 0.02 / w;
                if (zi == 6 && coatNet > 0.0 && light[i] >= 0.0f)
                    il = (light[i] - coatNet) * 0.02 / w + coatNet;
            }
            if ((intensity > 0.0 && zi >= 11) || (il != 0.0 && zi < 11))
                p = PlaceSpecimenLines(i, zi, f, intensity, il, cp);
        }
        if (f <= 3 && series[i] == f) {
            out.specimenMdl[i][f - 1] = static_cast<float>(p);
            out.specimenPeakChannels[i][f - 1] = cp;
        }
    }
}

// Lines of specimen element i in pass f from the engine's peak model; returns the counts
// added to its principal channel cp.
double Run::PlaceSpecimenLines(int i, int zi, int f, double intensity, double il, int& cp) {
    const int o = f == 2 ? 5 : (f == 3 ? 17 : 0);
    const int cnt = f == 4 ? 5 : 13;
    const float noise = in.noiseTermEv >= 0.0f ? in.noiseTermEv * in.noiseTermEv : in.noiseTermEv;
    float pos[orvane::kLineSetSize] = {};
    float hts[orvane::kLineSetSize] = {};
    float wid[orvane::kLineSetSize] = {};
    std::int32_t family = f;
    orvane::PEAK_MODEL_P(zi, family, e0, w, 0.0f, 2.54f, noise, pos, hts, wid);
    double sum = 0.0;
    for (int k = 0; k < cnt; ++k) sum += hts[k];
    if (sum <= 0.0) return 0.0;
    if (in.methodEpma != 0 && in.withAbsorption)
        for (int k = 0; k < cnt && o + k < 26; ++k)
            hts[k] *= static_cast<float>(out.specimenLineTable[i][o + k].intensity);
    double markSum = 0.0;
    for (int k = 0; k < cnt && o + k < 26; ++k) {
        out.lineMarks[i][o + k] = {hts[k] > 0.0f ? pos[k] * w : 0.0f, hts[k]};
        if (hts[k] > 0.0f) markSum += hts[k];
    }
    if (markSum <= 0.0) return 0.0;
    for (int k = 0; k < cnt && o + k < 26; ++k)
        out.lineMarks[i][o + k].height = static_cast<float>(out.lineMarks[i][o + k].height / markSum);
    if (family <= 0) return 0.0;
    double s = 0.0;
    for (int k = 0; k < cnt; ++k) s += hts[k];
    const bool light1 = zi < 11 && f == 1 && il >= 0.0;
    if (s > 1e-10) {
        intensity /= s;
        if (light1) il /= s;
    }
    cp = static_cast<int>(pos[0]);
    if (cp == 0) cp = f == 2 ? static_cast<int>(pos[3]) : (f == 3 ? static_cast<int>(pos[1]) : 0);
    double bg = 1.0;
    if (cp > 0 && cp < n) {
        bg = cont[cp];
        if (cp * w < 0.14f && z >= 4) bg = cont[static_cast<int>(0.14f / w)];
    }
    double p = 0.0;
    double& placed = out.specimenNetCounts[i][f - 1];
    for (int k = 0; k < cnt; ++k) {
        if (pos[k] <= 0.0f) continue;
        const double e = pos[k] * w;
        if (!light1 && f == 3) {
            if (e > 0.25 && e < 0.27) bg *= 15.0;
            if (e > 0.3 && e < 0.32) bg *= 3.0;
        }
        const double factor = light1 ? il : intensity * bg;
        if (!in.lineMode) {
            p += AddPeak(spec, e, hts[k], wid[k] * w, factor, cp, false, &placed);
        } else {
            const int c = static_cast<int>(e / w);
            if (c >= 1 && c < n) {
                const double v = hts[k] * (zi < 11 ? il : intensity * bg);
                spec[c] += v;
                placed += v;
            }
        }
    }
    return p;
}

// Detection limits of the specimen elements (electron excitation): from the counts P of
// each series' principal channel and the background B under it.
void Run::SpecimenDetectionLimits() {
    if (in.methodEpma <= 0 || a <= 0.0) return;
    for (int f = 1; f <= 3; ++f)
        for (int i = 0; i < specimenCount; ++i) {
            const double p = out.specimenMdl[i][f - 1];
            const int c = out.specimenPeakChannels[i][f - 1];
            const double channel = c >= 0 && c < n ? spec[c] : 0.0;
            const double b = channel - p;
            // No line (P <= 0) or no background under it (B <= 0): no detection limit, which
            // the report shows as " --"; keeping P there would read as a limit of almost 0 %.
            // A part below a millionth of the channel counts as nothing: a line the detector
            // window absorbs leaves P of about 1e-7 counts, and where it is alone in its
            // channel B is the rounding left by the smoothing (1e-15), which would give a
            // limit of a few percent for a line nobody can see.
            const double negligible = 1e-6 * std::fabs(channel);
            out.specimenMdl[i][f - 1] =
                (b > negligible && p > negligible)
                    ? static_cast<float>(std::sqrt(b * a) * 2.8 * specConc[i] / (p * a))
                    : 0.0f;
        }
}

// Two-element compound: the second element's families with the matrix factor, and its
// detection limits against a copy of the element's spectrum with artefacts.
void Run::Compound() {
    const int zc = static_cast<int>(in.compoundZ);
    double m = 1.0;
    if (zc >= 11 && z >= 11)
        m = std::exp(0.9 * std::log(double(zc))) /
            ((1.0 - x) * std::exp(0.9 * std::log(double(z))) + x * std::exp(0.9 * std::log(double(zc))));
    std::vector<double> elementCopy;
    if (in.compoundMassPercent <= 5.0f && n == 6000) {
        elementCopy = spec;
        ArtefactSequence(elementCopy);
        artefactsApplied = true;
    }
    for (int s = 1; s <= 3; ++s) CompoundFamily(s, m, elementCopy);
    artefactsApplied = false;
}

void Run::CompoundFamily(int s, double m, const std::vector<double>& elementCopy) {
    const int zc = static_cast<int>(in.compoundZ);
    const EdgeSpan edges2(in.edgeEnergies2.data(), 16);
    const YieldSpan yields2(in.compoundYields.data(), 6);
    const CosterKronigSpan ck2(in.compoundCosterKronig.data(), 3);
    const int f = (s == 1 && nFamily) ? 4 : s;
    LineFamilyTable rows{};
    SynthesizeLineFamily(in.compoundLineValues, f, e0, edges2, yields2, ck2, lms, rows);
    const int o = FamilyOffset(s);
    if (in.continuumOn && in.methodEpma == 1)
        for (int k = 0; k < 13 && o + k < 26; ++k)
            rows[k].intensity *= out.specimenLineTable[1][o + k].intensity;
    double i2 = in.familyIntensity[3 + s] * x * m;
    double sumH = 0.0;
    for (const auto& r : rows) sumH += r.intensity;
    for (int k = 0; k < 13 && o + k < 26; ++k)
        out.lineMarks[1][o + k] = {
            static_cast<float>(rows[k].energy),
            static_cast<float>(sumH > 0.0 ? rows[k].intensity / sumH : rows[k].intensity)};
    if (sumH > 0.0) i2 /= sumH;
    if (i2 == 0.0) {
        for (int k = 0; k < 13 && o + k < 26; ++k) out.lineMarks[1][o + k].energy = 0.0f;
        return;
    }
    double er = rows[0].energy;
    if (er == 0.0) er = s == 2 ? rows[3].energy : (s == 3 ? rows[1].energy : 0.0);
    int cr = std::min(n - 1, static_cast<int>(er / w));
    if (cr < 12 && z >= 4) cr = 12;
    double bg = 1.0;
    if (cr > 0) {
        bg = cont[cr];
        if (cr * w < 0.14f && z >= 4) bg = cont[static_cast<int>(0.14f / w)];
    }
    double p2 = 0.0;
    for (const auto& r : rows) {
        const double e = r.energy;
        if (e <= 0.0) continue;
        const int cl = static_cast<int>(e / w - 1.0);
        if (s == 3) {
            if (e > 0.25 && e < 0.27) bg *= 15.0;
            if (e > 0.3 && e < 0.32) bg *= 3.0;
        }
        if (er < 3.0 && cl > 0 && cl < n) bg = cont[cl];
        if (!in.lineMode) {
            p2 += AddPeak(spec, e, r.intensity, r.fwhm * 0.001, in.continuumOn ? i2 * bg : 35000.0 * x,
                          cr, true);
        } else {
            const double v = in.continuumOn ? r.intensity * in.familyIntensity[3 + s] * bg * m * x
                                            : r.intensity * 35000.0 * x;
            const int c = static_cast<int>(e / w);
            if (c >= 1 && c < n) spec[c] += v;
            p2 = v;
        }
    }
    if (p2 > 0.0 && in.allArtefacts && z != zc && in.linesOn && in.continuumOn &&
        in.compoundMassPercent <= 5.0f && artefactsApplied && a > 0.0 && cr > 0) {
        const double b = in.highResolution ? spec[cr] : elementCopy[cr];
        dl[s - 1] = std::sqrt(b * a) * 2.8 / p2 * in.compoundMassPercent / a;
        dlSet[s - 1] = !in.lineMode;
    }
}

// Artefacts of the element road, once, in the normal channel mode.
void Run::Artefacts() {
    if (specimenRoad) return;
    beforeArtefacts = spec;
    if (!artefactsApplied && n == 6000) {
        ArtefactSequence(spec);
        artefactsApplied = true;
    }
}

// Count scale: counts for the count rate and the acquisition time (or a fixed count rate),
// the detection limits rescaled, the captions, counting noise, and the series points.
void Run::CountScale() {
    if (!in.linesOn) {
        // Continuum alone, at the count scale of the last run.
        out.acquisitionScale = in.acquisitionScale;
        const double f = in.efficiencyOnly ? 1.0 : in.acquisitionScale;
        for (int c = 1; c < n; ++c) {
            out.continuum[c] = cont[c] * f;
            out.seriesPoints.emplace_back(c * static_cast<double>(w), out.continuum[c]);
        }
        out.lines.assign(n, 0.0);
        out.artefacts.assign(n, 0.0);
        return;
    }
    double sigma = 0.0;
    for (int c = 1; c < n; ++c) sigma += spec[c];
    double t = 0.0;
    double scale = 1.0;
    const double acqText = TextValue(in.acqTimeText);
    if (in.fixCountRate) {
        const double t0 =
            (in.pileUpEnabled && in.countRateCps > 0.0f) ? 30.0 * 2000.0 / in.countRateCps : 30.0;
        double live = in.countRateCps > 0.0f ? sigma / in.countRateCps : 0.0;
        if (live == 0.0) live = 1.0;
        t = !in.acqTimeText.isEmpty()
                ? TypedAcquisitionTime(acqText)
                : (in.acquisitionScaleStep == 3 ? t0 : (in.acquisitionScaleStep == 2 ? 10 * t0 : 100 * t0));
        scale = t / live;
        // A negative channel sum (or a count rate that is no number) must not turn the
        // spectrum upside down: the scale is never <= 0.
        if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
        sigma *= scale;
    } else {
        scale = 0.0005 * in.countRateCps;
        if (!(scale > 0.0) || !std::isfinite(scale)) scale = 1.0;
        if (!in.acqTimeText.isEmpty())
            t = TypedAcquisitionTime(acqText);
        else
            t = in.acquisitionScaleStep == 3 ? 30.0 : (in.acquisitionScaleStep == 2 ? 300.0 : 3000.0);
    }
    out.acquisitionScale = scale;
    if (scale != 1.0 && scale > 0.0) {
        const double root = std::sqrt(scale);
        for (auto& v : dl) v /= root;
        for (int i = 0; i < specimenCount; ++i)
            for (auto& v : out.specimenMdl[i]) v = static_cast<float>(v / root);
    }
    if (in.compoundMassPercent <= 5.0f)
        for (int s = 0; s < 3; ++s)
            if (dlSet[s]) out.detectionLimitLabels[s] = DetectionLimitText(dl[s]);
    double k = 1.0;
    if (in.continuumOn) {
        Captions(sigma, t);
        k = a * scale;
    } else {
        k = in.fixCountRate ? 1.0 : scale;
    }
    for (int c = 1; c < n; ++c) {
        spec[c] *= k;
        shownContinuum[c] *= k;
        beforeArtefacts[c] *= k;
    }
    for (int i = 0; i < specimenCount; ++i)
        for (double& v : out.specimenNetCounts[i]) v *= k;
    out.lines.assign(n, 0.0);
    out.artefacts.assign(n, 0.0);
    for (int c = 1; c < n; ++c) {
        out.continuum[c] = in.continuumOn ? shownContinuum[c] : 0.0;
        out.lines[c] = beforeArtefacts[c] - out.continuum[c];
        out.artefacts[c] = spec[c] - beforeArtefacts[c];
    }
    if (in.continuumOn && in.noise) AddCountingNoise(std::span<double>(spec.data(), n), rng);
    if (in.acquisitionRunning) {
        out.acquisitionSpectrum = in.acquisitionSpectrum;
        out.acquisitionSpectrum.resize(kSpectrumChannels, 0.0);
    }
    for (int c = 1; c < n; ++c) {
        double v = spec[c];
        if (in.acquisitionRunning) {
            v = std::max(v, out.acquisitionSpectrum[c]);
            out.acquisitionSpectrum[c] = v;
        }
        out.seriesPoints.emplace_back(c * static_cast<double>(w), v);
    }
}

// Rate, count and time captions of a run with lines and continuum on. While an
// acquisition runs with all artefacts the rate flickers by a draw from `rng`.
void Run::Captions(double sigma, double t) {
    out.captionsWritten = true;
    int r = static_cast<int>(in.countRateCps);
    if (in.acquisitionRunning && in.allArtefacts) {
        const double sr = std::sqrt(std::max(0, r));
        const int limit = static_cast<int>(sr);
        const int rnd = limit > 0 ? rng.below(limit) : 0;
        r = static_cast<int>(r - sr + 4 * rnd);
    }
    out.controlCpsCaption = QLatin1String(in.german ? kRateWords[1] : kRateWords[0]) + QString::number(r) +
                            QStringLiteral(" cps)");
    out.spectrumCpsCaption = QStringLiteral(" ") + QString::number(r) + QStringLiteral(" cps ");
    out.countsCaption = FloatToStrF(sigma, FloatFormat::Fixed, 10, 0) +
                        QLatin1String(in.german ? kCountWords[1] : kCountWords[0]);
    // The time is kept as a float; a typed time or a tiny count rate can give more than a
    // float holds, and the minutes more than an int holds: both stay in floating point.
    const float tf = static_cast<float>(std::clamp(t, -double(FLT_MAX), double(FLT_MAX)));
    out.acquisitionTimeS = tf;
    out.acquisitionTimeWritten = true;
    float minutes = 0.0f;
    double seconds = tf;
    if (tf > 60.0f) {
        minutes = std::trunc(tf / 60.0f);
        // Far beyond an int the rounded minutes may pass the time by a fraction of one.
        seconds = std::max(0.0f, std::trunc(tf - 60.0f * minutes));
    }
    out.secondsCaption = (in.pileUpEnabled ? FloatToStrF(seconds, FloatFormat::Fixed, 5, 1)
                                           : FloatToStr(seconds)) + QStringLiteral(" s");
    out.minutesCaption = QString::number(double(minutes), 'f', 0) + QStringLiteral(" min");
}

// Title of the series that received the spectrum (at least 11 characters).
void Run::SeriesTitle() {
    QString title = in.elementSymbol;
    if (title.size() == 1) title += QLatin1Char(' ');
    if (in.linesOn) {
        if (in.take) {
            if (in.overlap) {
                title += "/" + in.overlapText + "(" + in.perCentText + "%)";
                out.elementSymbolLeft = 110;
                out.elementSymbol2Visible = true;
                out.elementSymbol2 = "/" + in.overlapText;
            } else {
                title += "(" + FloatToStrF(100.0 - in.compoundMassPercent, FloatFormat::Fixed, 5, 2) + "%)";
            }
        }
        if (specimenRoad) title = QStringLiteral("comp");
        title += QLatin1Char(' ');
        if (in.continuumOn) title += in.e0Text + "/" + in.tiltText;
        if (!in.acquisitionRunning) {
            if (in.allArtefacts) {
                title += QLatin1Char('a');
            } else {
                if (in.noise) title += QLatin1Char('n');
                if (in.escape) title += QLatin1Char('e');
                if (in.shelf) title += QLatin1Char('s');
                if (in.tail) title += QLatin1Char('t');
            }
            if (in.pileUpChecked) title += FloatToStr(in.countRateKcps) + "kcps";
        } else {
            title += " " + FloatToStr(std::max(0.0f, acquisitionLength() - in.acquisitionRemainingS)) + "s";
        }
    } else {
        title += QLatin1Char(' ');
        if (in.continuumOn) {
            if (in.panelComposerVisible)
                title = QStringLiteral("comp brems");
            else
                title += QStringLiteral("brems");
            if (in.efficiencyOnly) title = QStringLiteral("det efficiency");
        } else {
            title += QStringLiteral("KLM");
        }
    }
    while (title.size() < 11) title += QLatin1Char(' ');
    out.seriesTitle = title;
}

// Overvoltage and depth panels (lines and continuum on), and the edge vectors they use.
void Run::DepthPanels() {
    out.spectrumViewActive = true;
    if (!in.linesOn || !in.continuumOn) return;
    out.panel1Visible = in.depthPanels;
    out.panel1Element = in.elementSymbol;
    for (int k = 0; k < 16; ++k) {
        out.edgeEnergyVector[k] = out.edgeEnergies[k];
        if (in.take) out.edgeEnergyVector2[k] = in.edgeEnergies2[k];
    }
    if (!in.depthPanels) return;
    for (int code = 1; code <= 3; ++code)
        out.depthLabels[code - 1] = ShellAbsorption(z, code, e0, in, out.edgeEnergies, lv(),
                                                    out.edgeEnergyVector, out.edgeEnergyVector2);
    if (compound) {
        out.panel2Visible = true;
        out.panel2Element = in.overlapText;
        for (int code = 4; code <= 6; ++code)
            out.depthLabels[code - 1] = ShellAbsorption(z, code, e0, in, out.edgeEnergies, lv(),
                                                        out.edgeEnergyVector, out.edgeEnergyVector2);
    }
}

}  // namespace

QString CountCaptionInLanguage(const QString& caption, bool german) {
    const char* const* pairs[] = {kRateWords, kCountWords};
    for (int i = 0; i < 2; ++i) {
        const QLatin1String from(pairs[i][german ? 0 : 1]), to(pairs[i][german ? 1 : 0]);
        if (i == 0 && caption.startsWith(from))
            return to + caption.mid(from.size());
        if (i == 1 && caption.endsWith(from))
            return caption.left(caption.size() - from.size()) + to;
    }
    return caption;
}

DriverOutput RunSimulation(const DriverInput& in, RandomSource& rng) {
    DriverOutput out;
    if (in.externalControlMode) return out;
    out.ran = true;
    // The specimen road computes its lines for the settings' elevation; the element road's
    // geometry is the fixed one of its continuum.
    out.takeOffDegrees = in.specimenCount > 0 ? static_cast<float>(in.takeOffSpin) : in.takeOffAngle;
    Run run(in, rng, out);
    run.GridAndElementData();
    run.Continuum();
    run.EdgeMarkersAndTargetSeries();
    if (!in.linesOn && !in.continuumOn) {
        run.StickDisplay();
    } else {
        if (!run.specimenRoad) {
            run.ElementRoad();
        } else {
            run.SpecimenRoad();
            run.SpecimenDetectionLimits();
        }
        if (run.compound) run.Compound();
        run.Artefacts();
        run.CountScale();
    }
    out.artefactsApplied = run.artefactsApplied;
    run.SeriesTitle();
    run.DepthPanels();
    out.composerFollowUp = run.engineRebuilt;
    return out;
}

void FillDriverInputFromState(DriverInput& in) {
    in.externalControlMode = ExternalControlMode != 0;
    in.highResolution = HighResolutionMode != 0;
    in.noiseTermEv = NoiseTermEv;
    in.nov2012Model = Nov2012Model != 0;
    in.efficiencyOnly = EfficiencyOnlyMode != 0;
    in.pileUpEnabled = PileUpEnabled != 0;
    in.acquisitionTimeS = AcquisitionTimeS;
    in.acquisitionRemainingS = AcquisitionRemainingS;
    in.acquisitionLengthS = AcquisitionLengthS;
    in.acquisitionScaleStep = AcquisitionScaleStep;
    in.continuumScale = ContinuumScale;
    in.specimenCount = SpecimenElementCount;
    in.specimenZ = SpecimenZ;
    in.specimenConc = SpecimenConc;
    in.compoundZ = CompoundElementZ;
    in.compoundMassPercent = CompoundMassPercent;
    in.elementDensity = ElementDensity;
    in.elementDensity2 = ElementDensity2;
    in.specimenTilt = SpecimenTilt;
    in.takeOffAngle = TakeOffAngle;
    in.thinWindow = ThinWindow != 0;
    in.detector = DetectorParams;
    in.countRateCps = CountRateCps;
    in.countRateKcps = CountRateKcps;
    in.methodEpma = MethodEpma;
    in.pulsePairTimeUs = PulsePairTimeUs;
    in.pileUpThresholdKeV = PileUpThresholdKeV;
    in.shelfFactor = ShelfFactor;
    in.tailFactor = TailFactor;
    in.german = LanguageGerman != 0;
    in.currentAtomicNumber = CurrentAtomicNumber;
    in.lineTable = LineTable;
    in.edgeTexts = EdgeEnergyTexts;
    in.yieldTexts = YieldTexts;
    in.compoundLineValues = CompoundLineValues;
    in.edgeEnergies2 = EdgeEnergies2;
    in.compoundYields = CompoundFluorescenceYields;
    in.compoundCosterKronig = CompoundCosterKronigFactors;
    in.familyIntensity = FamilyIntensity;
    in.comparisonCount = ComparisonSpectrumCount;
    in.lineHeightsReady = LineHeightsReady != 0;
    in.specimenLineTable = SpecimenLineTable;
    in.acquisitionSpectrum.assign(AcquisitionSpectrum.begin(), AcquisitionSpectrum.end());
    in.acquisitionScale = AcquisitionScale;
    in.engineDataLoaded = EngineDataLoaded != 0;
    in.edgeEnergyVector = EdgeEnergyVector;
    in.edgeEnergyVector2 = EdgeEnergyVector2;
}

bool SpecimenComposerSwitchDue(bool specimenComposerChecked, bool linesOn, bool continuumOn,
                               int specimenCount) {
    return specimenComposerChecked && (linesOn || continuumOn) && specimenCount <= 0;
}

void StoreDriverOutput(const DriverOutput& out) {
    if (!out.ran) return;
    ChannelWidthKeV = out.channelWidthKeV;
    ClickSearchFollow = 0;
    SimulatedSpectrum.fill(0.0);
    std::copy(out.spectrum.begin(), out.spectrum.end(), SimulatedSpectrum.begin());
    if (!out.acquisitionSpectrum.empty())
        std::copy(out.acquisitionSpectrum.begin(), out.acquisitionSpectrum.end(), AcquisitionSpectrum.begin());
    LineMarks = out.lineMarks;
    LineMarkZ = out.lineMarkZ;
    FamilyIntensity = out.familyIntensity;
    ElementLineValues = out.elementLineValues;
    EdgeEnergies = out.edgeEnergies;
    FluorescenceYields = out.fluorescenceYields;
    CosterKronigFactors = out.costerKronig;
    SpecimenLineTable = out.specimenLineTable;
    SpecimenMdl = out.specimenMdl;
    SpecimenPeakChannels = out.specimenPeakChannels;
    AcquisitionScale = out.acquisitionScale;
    ArtefactsApplied = out.artefactsApplied ? 1 : 0;
    LineHeightsReady = out.lineHeightsReady ? 1 : 0;
    ComparisonSpectrumCount = out.comparisonCount;
    if (out.acquisitionTimeWritten) AcquisitionTimeS = out.acquisitionTimeS;
    SimulatedTakeOffAngle = out.takeOffDegrees;
    EdgeEnergyVector = out.edgeEnergyVector;
    EdgeEnergyVector2 = out.edgeEnergyVector2;
    SpectrumViewActive = out.spectrumViewActive ? 1 : 0;
}

}  // namespace orvane::sim
