// Computations of the simulation control window without widgets: the compound mass
// percentage typed by the user, the clock of a simulated acquisition, the chart's colour
// schemes and the text export of the simulated spectrum.
#pragma once

#include <QString>

#include <cstdint>
#include <span>

namespace orvane::sim {

// --- compound mass percentage --------------------------------------------------------
struct CompoundPerCent {
    float percent = 0.0f;  // 0..50
    QString fieldText;     // text the field must show
    bool fieldChanged = false;  // fieldText differs from the typed text
};
// A number above 50 becomes 50 and below 0 becomes 0 (the field shows the clamped value);
// a text that is not a number empties the field and gives 0.
CompoundPerCent ParseCompoundPerCent(const QString& typed);

// --- simulated acquisition -------------------------------------------------------------
// The length is fixed when the acquisition starts; later runs of the simulation may
// change the acquisition time of the spectrum window without touching it.
struct AcquisitionClock {
    float lengthS = 0.0f;     // whole seconds, fixed at the start
    float remainingS = 0.0f;  // seconds left
    int pieAngle = 89;        // start angle of the progress pie, degrees
};
struct AcquisitionTick {
    int elapsedS = 0;
    QString label;      // "12 s /100 s"
    int progress = 0;   // 0..100
    int pieAngle = 0;   // 0..359
    bool finished = false;
};
// Starts a clock for an acquisition time t; false (clock untouched) unless t > 1 s.
bool StartAcquisitionClock(AcquisitionClock& clock, float acquisitionTimeS);
// One second of the acquisition.
AcquisitionTick TickAcquisitionClock(AcquisitionClock& clock);
// Acquired fraction 0..1 of an acquisition of `lengthS` with `remainingS` left.
double AcquiredFraction(float lengthS, float remainingS);

// --- colour schemes of the spectrum chart ------------------------------------------------
inline constexpr int kSpecColorSchemes = 7;
inline constexpr int kDefaultSpecColor = 3;
struct ChartGradient {
    bool on = false;
    std::uint32_t start = 0xFFFFFF;  // 0xRRGGBB at the top
    std::uint32_t end = 0xFFFFFF;    // 0xRRGGBB at the bottom
};
ChartGradient SpecColorGradient(int scheme);
// The next scheme after `scheme` (6 wraps to 0).
int NextSpecColor(int scheme);
// A stored scheme outside 0..6 reads as the default.
int StoredSpecColor(int stored);

// --- specimen concentrations on the periodic chart ---------------------------------------
// A mass fraction as the chart shows it: percent, fixed, 3 decimals below 0.3 %, else 2.
QString SpecimenConcentrationText(float massFraction);

// --- text export ------------------------------------------------------------------------
// Channels 1..5999 (1..11999 in high resolution) of `spectrum`, one per line, fixed with
// one decimal and '.' as separator, right-aligned in 20 characters. Channels beyond the
// array give 0.0.
QString SpectrumTextExport(std::span<const double> spectrum, bool highResolution);

}  // namespace orvane::sim
