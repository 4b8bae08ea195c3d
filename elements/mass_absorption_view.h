// What the mass absorption window shows: the mu/rho curve of one pure element, the value
// and the transmission at a chosen energy, the energy steps, the axis ranges and where the
// controls on the chart go. The window only applies these results to its controls.
//
// Units: energies in keV, mu/rho in cm2/g, density in g/cm3, thickness in um, transmission
// in percent. Edge vectors are ordered K, L3, L2, L1, M5..M1, N7..N1 (keV, 0 = no edge).
// No Qt Widgets here.
#pragma once

#include <QPoint>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace orvane::elements {

using EdgeVector = std::array<double, 16>;

// The element's edges as the mass absorption calculation takes them: each single-precision
// edge of the current element widened to double.
EdgeVector WidenEdges(const std::array<float, 16>& edgeEnergies);

// The curve: n = 10 .. 4999, E = n * 0.01 keV rounded to single precision, mu/rho of
// element z at E rounded to single precision; 4990 points from 0.10 to 49.99 keV.
// z is 3..95 in the program; the engine's power law is evaluated for any z.
inline constexpr int kMascoFirstStep = 10;
inline constexpr int kMascoLastStep = 4999;
inline constexpr int kMascoCurvePoints = kMascoLastStep - kMascoFirstStep + 1;  // 4990
struct MascoCurvePoints {
    std::vector<double> energies;  // keV, ascending
    std::vector<double> values;    // cm2/g
};
MascoCurvePoints MascoCurve(int z, const EdgeVector& edges);

// Chart title after the MAC button: "Masco [MAC]:   " + symbol (three blanks).
QString MascoChartTitle(const QString& elementSymbol);
// The density text of the density edit: two decimals ("7.86").
QString MascoDensityText(float density);

// One computation of the window (its "=" button, Enter, the energy steps, other windows).
struct MascoInput {
    int z = 0;                 // CurveZ
    EdgeVector edges{};        // CurveEdges
    QString energyText;        // keV; "" = nothing happens
    QString densityText;       // g/cm3; "" reads as 0 (transmission 100 %)
    QString thicknessText;     // um; "" = no transmission
    int languageGerman = 0;    // 0 English, otherwise German
};
// What the cursor line does.
enum class CursorAction { Keep, Hide, Show };
struct MascoResult {
    bool ran = false;                 // false: the energy text was empty, nothing changes
    std::optional<float> density;     // the new program-wide element density
    std::optional<QString> massText;  // new text of the value label; nullopt = unchanged
    std::optional<QString> transText; // new text of the transmission label; nullopt = unchanged
    CursorAction cursor = CursorAction::Keep;
    double cursorEnergy = 0;          // keV, with CursorAction::Show
    QString errorText;                // not empty: a text was not a number; the computation
                                      // ended there, what was set before stays set
};
// Steps: energy (a text that is not a number ends the computation with an error before
// anything changes); density; an energy of 0 or below empties both labels and hides the
// cursor (there is no coefficient there); mu/rho with one decimal below 10000, none from
// 10000 on, + " cm2/g"; when the thickness text is not empty, the transmission
// 100 exp(-mu rho t 1e-4) with two decimals + " %  transmission" (German "Transmission");
// the cursor at E.
MascoResult ComputeMasco(const MascoInput& input);

// The framework's message for a text that is not a number.
QString NotANumberMessage(const QString& text);

// The energy steps of the spin button: the energy text read as a number (not a number
// reads as 0) -/+ 0.05 keV, at least 0.05, no upper bound, as text with two decimals.
QString StepEnergyDown(const QString& energyText);
QString StepEnergyUp(const QString& energyText);

// Axis ranges. Energy: log on 0.09..60 logarithmic, off 0..30 linear.
struct AxisRange {
    double min = 0;
    double max = 0;
    bool logarithmic = false;
};
AxisRange MascoEnergyAxis(bool logarithmic);
// mu/rho: 1..400000 logarithmic.
AxisRange MascoValueAxis();
// The cursor line reaches from 0 to this value (cm2/g), across the whole value range.
inline constexpr double kMascoCursorTop = 1000000.0;

// Texts that follow the language (0 English, otherwise German).
struct MascoWindowTexts {
    QString freezeCaption;   // CheckBoxFreezeElement
    QString energyHint;      // CSpinButtonEnergy and EditEnergy
    QString thicknessHint;   // EditThick
    QString equalHint;       // ButtonEqual
    QString densityHint;     // EditRho
};
MascoWindowTexts MascoTexts(int languageGerman);

// Docking on activation: beside the element data window (its left + width + dockingShift,
// its top) when that window is visible, multiMonitor is clear, the spectrum window and the
// line intensities window are both hidden and this window is less than 500 pixels high;
// otherwise no move.
std::optional<QPoint> MascoDockPosition(bool elementWindowVisible, bool multiMonitor,
                                        bool spectrumWindowVisible,
                                        bool intensitiesWindowVisible, int ownHeight,
                                        const QPoint& elementWindowPos,
                                        int elementWindowWidth, int dockingShift);

// Where the controls on the chart go for a window width W and chart height H (pixels),
// s = screen scale, each value truncated toward zero.
struct MascoChartControls {
    int freezeLeft;   // CheckBoxFreezeElement: W - 110 s
    int densityLeft;  // PanelDens: W - 110 s
    int logLeft;      // CheckBoxLog: W - 45 s
    int logTop;       // CheckBoxLog: H - 16 s
    int elementTop;   // LabelElem: H - 24 s
};
MascoChartControls MascoResizeLayout(int formWidth, int chartHeight, float screenScale);

}  // namespace orvane::elements
