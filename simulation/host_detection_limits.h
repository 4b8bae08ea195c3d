// Detection limits and analysis depths from a host's measured peak data (the host's "MDL"
// request): per entry the minimum detection limit in percent from the line's net counts,
// the peak channel and the background, and per element the analysis depth in um or the
// overvoltage E0/Ec. Pure computation: the caller reads the request, gathers the atomic
// data and the stored results of the last EPMA request, and puts the result into the
// report window, the program's stores and the text pad.
//
// The host's values are untrusted. Nothing here divides by zero or converts an unbounded
// value to an integer: a line without a usable peak width or height, or outside the
// spectrum's channels, gets " --"; the channel width is the request's own (never the
// program's) and falls back to 0.01 keV; the tilt is clamped to the spectrum window's range.
#pragma once

#include "simulation/detection_limit_report.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace orvane::sim {

inline constexpr int kHostMdlEntries = 30;
inline constexpr double kDefaultChannelWidthKeV = 0.01;

// One entry k of the request, numbers as the tolerant conversions read them.
struct HostMdlEntry {
    QString elementText = QStringLiteral("0");  // Element<k> as written
    int seriesCode = 0;           // SeriesElement<k>: 0 known element, 1 K, 2 L, 3 M
    double lineEnergyKeV = 0;     // MDLLineEnergy<k>
    double concPercent = 0;       // Conc<k>
    double alphaCounts = 0;       // MDLAlphaCounts<k>: net counts of the line
    double channelContent = 0;    // MDLChannelContent<k>: counts of the peak channel
    double backgroundContent = 0; // MDLBackgrContent<k>: background under the peak
};

struct HostMdlRequest {
    int count = 0;                // NrElements clamped to 0..30
    int resultType = 0;           // 1, 5 EPMA; 4 combined with the stored EPMA rows; else uXRF
    double sl = 0;                // eV: FWHM² = SL × E + SA, E in eV
    double sa = 0;                // eV²
    double channelWidthKeV = kDefaultChannelWidthKeV;  // Conversion as read
    bool oxides = false;          // oxy = "yes": oxygen entries get no row
    QString specName;
    double tiltDegrees = 0;       // Tilt as read
    std::array<HostMdlEntry, kHostMdlEntries> entries{};
};

// The results of the last EPMA request (rt 1 or 5), read by a combined request (rt 4).
struct StoredEpmaRows {
    std::array<QString, kHostMdlEntries> mdlTexts{};    // MdlResultTextsA
    std::array<QString, kHostMdlEntries> depthTexts{};  // MdlResultTextsB
    std::array<int, kHostMdlEntries> seriesCodes{};     // MdlColumnShift
};

struct HostMdlEnvironment {
    bool highResolution = false;  // 12000 channels instead of 6000
    double e0 = 0;                // beam energy of the spectrum window, keV
    bool overvoltage = false;     // the report shows E0/Ec instead of depths
    double takeOffDegrees = 35;
    std::function<ReportAtomicRow(int z)> atomic;  // all zero for an unknown Z
    std::function<QString(int z)> symbol;          // two characters ("C " for carbon)
    MassAbsorption mu;
    StoredEpmaRows stored;
};

struct HostMdlResult {
    // Report grid rows 1..30 (index 0..29), 7 columns; rows after `rows` are empty.
    std::array<std::array<QString, kReportColumns>, kReportRows> cells{};
    int rows = 0;
    // Label, detection-limit text, depth text of each written row (MdlRowTexts).
    std::array<std::array<QString, 3>, kHostMdlEntries> rowTexts{};
    StoredEpmaRows stored;        // the stores after the request
    // The specimen of the request: every entry, oxygen of oxides included.
    std::array<int, kHostMdlEntries> z{};
    std::array<float, kHostMdlEntries> conc{};  // mass fractions
    double channelWidthKeV = kDefaultChannelWidthKeV;  // the width the request used
    float specimenTilt = 0;       // degrees, clamped
    QString method;               // "EPMA", "uXRF", or empty (rt <= 0: unchanged)
    double density = 0;           // g/cm³, 0 in overvoltage mode
    QStringList memoLines;        // the text pad's lines, also the clipboard text
};

// The channel width of a request: the host's value when 0 < cw <= 0.1 keV, else 0.01.
double RequestChannelWidth(double cw);
// A host's concentration in percent as a mass fraction: 0 unless finite and >= 0.
float HostMassFraction(double percent);
// The text of a detection limit in percent: 1 to 4 decimals by size, " --" for 0 or no
// value, "100" above 100.
QString HostMdlText(double mdl);

HostMdlResult ComputeHostDetectionLimits(const HostMdlRequest& request, const HostMdlEnvironment& env);

// The environment from the program: loaded engine data, the symbols, the stored EPMA rows,
// the resolution mode and the take-off angle. The caller sets e0 and the overvoltage mode.
HostMdlEnvironment HostMdlEnvironmentFromState();

}  // namespace orvane::sim
