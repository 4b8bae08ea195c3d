// The detection-limit report: per specimen element and series K, L, M the detection limit in
// percent and a third quantity (analysis depth, lateral resolution or overvoltage E0/Ec).
// Pure logic: the caller gathers the specimen, the driver's limits and the atomic data.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <functional>

namespace orvane::sim {

inline constexpr int kReportRows = 30;
inline constexpr int kReportColumns = 7;
// A report cell without a value.
inline const QString kReportNone = QStringLiteral(" --");
// Degrees to radians as the reports have always converted them (π as 3.14159).
inline constexpr double kReportDegree = 0.017453277777777776;
// Header row of the report grid: "elem.", then M, L, K of the limits and of the third quantity.
extern const std::array<QString, kReportColumns> kReportHeaders;

// Atomic data of one element as the report uses it (energies in keV, density in g/cm³).
struct ReportAtomicRow {
    std::array<float, 9> edges{};  // K, L3, L2, L1, M5..M1
    float kLine = 0.0f;            // Kα1
    float lLine = 0.0f;            // Lα1
    float lFallback = 0.0f;        // Ll
    float mLine = 0.0f;            // Mα1,2
    float mFallback = 0.0f;        // Mζ
    float density = 0.0f;
};

// The element's record from the loaded engine data (all zero for Z outside 1..95).
ReportAtomicRow ReportAtomicRowOf(int z);

// Depths below the specimen's surface in um, for a specimen of mean density rho (g/cm³)
// tilted by tiltRad towards a detector at take-off angle takeOffRad (radians).
// The depth from which a tenth of a line's radiation still leaves towards the detector:
// ln(10) / (mu rho) along the exit path, which runs at tilt + take-off to the surface.
// mu is the specimen's mass absorption coefficient at the line (cm²/g); infinite when
// mu rho is 0.
double AbsorptionDepthUm(double mu, double rho, double tiltRad, double takeOffRad);
// The range in which the beam electrons still ionise the shell of edge Ec: 0.033 (E0² -
// Ec²) / rho (energies in keV); and the depth it reaches along a beam tilted by tiltRad.
double ElectronRangeUm(double e0, double ec, double rho);
double ElectronDepthUm(double e0, double ec, double rho, double tiltRad);

// Mass absorption coefficient in cm²/g of element z with its 16 edge energies at energy e.
using MassAbsorption = std::function<double(int z, const double edges[16], double e)>;

struct DetectionLimitInput {
    int count = 0;                                        // specimen rows, 0..30
    std::array<int, kReportRows> z{};
    std::array<float, kReportRows> conc{};                // mass fractions
    std::array<std::array<float, 3>, kReportRows> mdl{};  // [row][K, L, M], mass fractions
    std::array<QString, kReportRows> symbol{};            // two characters per element
    std::array<ReportAtomicRow, kReportRows> atomic{};
    bool atomPercent = false;                             // limits shown in atom %
    std::array<float, kReportRows> atomToMass{};          // per row, divides the limit in atom %
    bool electronExcitation = true;                       // false: the limits are no limits
    float e0 = 0.0f;                                      // beam energy, keV
    float tiltDegrees = 0.0f;
    float takeOffDegrees = 35.0f;
    bool overvoltage = false;                             // "Uo (Eo/Ec)"
    bool lateral = false;                                 // "lateral resolution"
    bool bestOnly = false;                                // "best MDL"
    MassAbsorption mu;
};

struct DetectionLimitReport {
    // cells[row][column] for specimen rows 0..29; rows at and after count are empty.
    std::array<std::array<QString, kReportColumns>, kReportRows> cells{};
    std::array<int, kReportRows> best{};  // best series per row (0 K, 1 L, 2 M), -1 for none
};

DetectionLimitReport BuildDetectionLimitReport(const DetectionLimitInput& in);

// The text of one detection limit v (percent, already converted): " --" for 0 or an undefined
// value, "100" above 100, else 2 decimals below 0.3 and 1 decimal from there.
QString MdlText(double v);

// Edge and line energy (keV) of a row's series (0 K, 1 L, 2 M) as the report takes them: the
// L and M lines fall back when the table has no L-alpha or M-alpha line.
float ReportEdge(const ReportAtomicRow& a, int series);
float ReportLine(const ReportAtomicRow& a, int series);
// Overvoltage cell: " --" when the line is not excited, "> 20" above 20, else one decimal,
// with "  !!!" below 1.5.
QString OvervoltageText(double e0, double ec, double el);

// Caption and colours of the third-quantity header panel for the check-box state.
struct DepthColumnStyle {
    QString caption;
    QColor panel;
    bool lateralColourSet = false;  // false: the lateral box keeps its font colour
    QColor lateralFont;
    bool showOvervoltageImage = false;  // else the depth image
};
DepthColumnStyle DepthColumnStyleFor(bool overvoltage, bool lateral, bool german);

// Top-left corner of the report's frame (size `report`) docked beside the composer's frame:
// `shift` pixels right of it, or left of it when the right side of the screen area `area`
// has no room and the left side has; with room on neither side, as far right as the area
// allows. The top stays level with the composer's as long as the report fits below it.
QPoint DockBeside(const QRect& composer, const QSize& report, int shift, const QRect& area);

// The two-character symbol of an element from the loaded symbol table (a missing second
// letter shows as a blank).
QString ReportSymbol(int z);

// The input from the program state: specimen, limits, atomic data, tilt, take-off angle and
// excitation; the caller sets e0, the check boxes and the atom % factors.
DetectionLimitInput DetectionLimitInputFromState();

}  // namespace orvane::sim
