// Simulation driver: turns the current element (a two-element compound of it, or a composed
// specimen of up to 30 elements) into a simulated EDX spectrum, with the captions, the
// series title, the line marks and the overvoltage / depth labels of the run.
//
// Plain logic: `RunSimulation` reads only its input and writes only its output (plus the
// engine, in the specimen road); windows gather the input (`FillDriverInputFromState` takes
// the program-wide part), apply the output (`StoreDriverOutput` writes the program-wide part)
// and draw the series. Energies in keV, FWHM in eV, channel contents are counts.
//
// Bad input never fails: texts that are not numbers read as 0 (E0 "abc" or "" gives no
// continuum; an empty atomic number gives Z 0 and no lines); E0 <= 0 gives an empty spectrum;
// specimen counts are clamped to 0..30 and atomic numbers outside 1..95 are skipped.
#pragma once

#include "elements/element_view.h"
#include "elements/line_intensities.h"
#include "simulation/continuum_efficiency.h"
#include "simulation/random_source.h"
#include "simulation/simulation_physics.h"
#include "simulation/simulation_state.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace orvane::sim {

struct DriverInput {
    // Spectrum window.
    bool linesOn = true;               // BtnSpectra down
    bool continuumOn = true;           // BtnBrems down
    bool takeIt = false;               // ButtonTakeIt down: keep as comparison spectrum
    bool specFitCalcVisible = false;   // SpecFitCalc visible
    QString e0Text;                    // EditPrimEnergy, keV
    QString tiltText = "0";            // EditTilt, degrees (engine road)
    QString acqTimeText;               // EditAcqTime, s; "" = from the scale step; 600 s
                                       // when not a positive number
    // Element window.
    QString atNumberText;              // AtNumber
    QString elementSymbol;             // ElementSymbol
    bool edgeMarkers = false;          // CheckBoxEc
    bool lineMode = false;             // CheckBoxLine: each line as one channel
    // Simulation control window.
    bool take = false;                 // CheckBoxTake
    bool overlap = false;              // CheckBoxOverlap checked
    bool overlapEnabled = true;        // CheckBoxOverlap enabled
    QString overlapText;               // EditOverlap (symbol of the second element)
    QString perCentText;               // EditPerCent
    bool escape = false, tail = false, shelf = false, noise = false, allArtefacts = false;
    bool fixCountRate = false;         // SpeedButtonFixCR down
    bool depthPanels = false;          // SpeedButtonDepth down
    bool acquisitionRunning = false;   // TimerMeas enabled
    bool panelComposerVisible = false; // PanelComposer visible
    // Detector dialog, settings dialog, composer.
    bool pileUpChecked = false;        // CheckBoxPileUp
    int takeOffSpin = 35;              // CSpinEditTakeOff, degrees (engine road)
    bool withAbsorption = false;       // composer CheckBoxWithAbsorption

    // Program-wide values (FillDriverInputFromState).
    bool externalControlMode = false;
    bool highResolution = false;
    float noiseTermEv = 55.0f;
    bool nov2012Model = true;
    bool efficiencyOnly = false;
    bool pileUpEnabled = false;
    float acquisitionTimeS = 0.0f, acquisitionRemainingS = 0.0f;
    float acquisitionLengthS = 0.0f;   // running acquisition; 0 = acquisitionTimeS
    int acquisitionScaleStep = 1;
    float continuumScale = 3.0f;
    int specimenCount = 0;
    std::array<int, 30> specimenZ{};
    std::array<float, 30> specimenConc{};
    float compoundZ = 0.0f, compoundMassPercent = 5.0f;
    float elementDensity = 10.0f, elementDensity2 = 0.0f;
    float specimenTilt = 0.0f, takeOffAngle = 35.0f;
    bool thinWindow = true;
    std::array<float, 8> detector{};
    float countRateCps = 2000.0f, countRateKcps = 2.0f;
    int methodEpma = 1;
    float pulsePairTimeUs = 0.5f, pileUpThresholdKeV = 0.7f, shelfFactor = 0.3f,
          tailFactor = 0.3f;
    bool german = false;
    QString currentAtomicNumber;
    LineTableArray lineTable{};
    EdgeTextArray edgeTexts{};
    YieldTextArray yieldTexts{};
    LineValueTable compoundLineValues{};
    std::array<float, 16> edgeEnergies2{};
    std::array<float, 6> compoundYields{};
    std::array<float, 3> compoundCosterKronig{};
    std::array<float, 7> familyIntensity{};  // [4..6] of the compound are read
    int comparisonCount = 0;
    double acquisitionScale = 1.0;  // AcquisitionScale of the last run
    bool lineHeightsReady = false;
    std::array<SpecimenLineRow, 30> specimenLineTable{};  // intensity halves are read
    std::vector<double> acquisitionSpectrum;  // running maxima; empty = zeros
    bool engineDataLoaded = false;
    // Edge vectors of the depth labels from the last run; a run keeps them unless it
    // refreshes them (EdgeEnergyVector with lines and continuum on, EdgeEnergyVector2 only
    // with CheckBoxTake checked as well).
    std::array<double, 16> edgeEnergyVector{}, edgeEnergyVector2{};
    // Engine data on first need (specimen road): 0 = loaded; rebuild 1 = file built.
    std::function<int()> loadDataForEngine;
    std::function<int()> createEngineDataBase;
};

struct DepthLabel {
    QString overvoltage;   // "" / "1.8" / ">20"
    QString depth;         // µm
    bool green = false;    // overvoltage > 1.5
};

struct DriverOutput {
    bool ran = false;              // false: external control guard, nothing changed
    bool stickDisplay = false;     // lines and continuum off: `sticks` holds the lines
    int channelCount = 6000;
    float channelWidthKeV = 0.01f;
    float e0 = 0.0f;
    std::vector<double> spectrum;   // N channels, the simulated spectrum in counts
    std::vector<double> continuum;  // N channels, continuum part (same count scale)
    std::vector<double> lines;      // N channels, peaks without artefacts
    std::vector<double> artefacts;  // N channels, what the artefacts added (before noise)
    std::vector<double> acquisitionSpectrum;  // updated maxima while an acquisition runs
    int seriesIndex = 0;            // 0 main, 1..9 comparison
    std::vector<std::pair<double, double>> seriesPoints;  // points of that series
    bool edgeSeriesWritten = false;
    std::vector<std::pair<double, double>> edgeSeries;    // series 10
    std::array<std::array<LineMark, 26>, 30> lineMarks{};
    std::array<int, 30> lineMarkZ{};  // atomic number of each lineMarks row
    std::array<float, 7> familyIntensity{};
    LineValueTable elementLineValues{};
    std::array<float, 16> edgeEnergies{};
    std::array<float, 6> fluorescenceYields{};
    std::array<float, 3> costerKronig{};
    std::array<SpecimenLineRow, 30> specimenLineTable{};
    std::array<std::array<float, 3>, 30> specimenMdl{};
    std::array<std::array<int, 3>, 30> specimenPeakChannels{};
    // Net counts the specimen road placed per element and family (K, L, M, N), at the
    // spectrum's count scale, before artefacts and noise: what an evaluation of the
    // spectrum should find.
    std::array<std::array<double, 4>, 30> specimenNetCounts{};
    double acquisitionScale = 1.0;
    bool artefactsApplied = false;
    bool lineHeightsReady = false;
    int comparisonCount = 0;
    float acquisitionTimeS = 0.0f;
    bool acquisitionTimeWritten = false;
    // Captions (written with lines and continuum on).
    bool captionsWritten = false;
    QString controlCpsCaption;   // simulation control LabelCPS
    QString spectrumCpsCaption;  // spectrum window LabelCPS
    QString countsCaption, secondsCaption, minutesCaption;
    std::array<QString, 3> detectionLimitLabels;  // LabelDL_K, _L, _M
    QString seriesTitle;
    int elementSymbolLeft = 124;  // × ScreenScale
    bool elementSymbol2Visible = false;
    QString elementSymbol2;
    // Depth panels.
    bool panel1Visible = false, panel2Visible = false;
    QString panel1Element, panel2Element;
    std::array<DepthLabel, 6> depthLabels;
    std::array<double, 16> edgeEnergyVector{}, edgeEnergyVector2{};
    float takeOffDegrees = 35.0f;   // elevation the lines were simulated with
    bool composerFollowUp = false;  // engine data rebuilt: show the composer and recompute
    bool spectrumViewActive = false;
};

// A count-rate or counts caption a run wrote ("(with 2000 cps)", "1234567 counts") in the
// other language ("(mit 2000 cps)", "1234567 Impulse"): the numbers stay, only the words
// follow a language switch. Other texts come back unchanged.
QString CountCaptionInLanguage(const QString& caption, bool german);

// π/180 as the program takes it.
inline constexpr float kDegree = 3.14159f / 180.0f;

// K, L3, L2, L1, M5..M1, N7..N1 edge texts to numbers ("" and non-numbers give 0).
std::array<float, 16> ConvertEdgeEnergies(const EdgeTextArray& texts);

// Overvoltage and depth texts of one shell (code 1..6) for the overvoltage / depth panels.
DepthLabel ShellAbsorption(int z, int code, float e0, const DriverInput& in,
                           const std::array<float, 16>& edges, const LineValueTable& lineValues,
                           const std::array<double, 16>& edgeVector,
                           const std::array<double, 16>& edgeVector2);

// One run. `rng` draws counting noise, pile-up and the rate flicker.
DriverOutput RunSimulation(const DriverInput& in, RandomSource& rng);

// Whether the spectrum window's composer switch (`SpecimencomposerClick`) is due before a
// recompute: the element road will run (no composed specimen) with lines or continuum on
// while the `Specimencomposer` item is checked. The switch changes the program-wide state
// and recomputes itself, so the window runs it BEFORE gathering the input of the run;
// RunSimulation never triggers it.
bool SpecimenComposerSwitchDue(bool specimenComposerChecked, bool linesOn, bool continuumOn,
                               int specimenCount);

// Program-wide part of the input (not the window controls).
void FillDriverInputFromState(DriverInput& in);
// Program-wide part of the output (spectra, marks, scale, flags, edge vectors,
// SpectrumViewActive).
void StoreDriverOutput(const DriverOutput& out);

}  // namespace orvane::sim
