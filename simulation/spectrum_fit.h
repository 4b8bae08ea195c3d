// Fit of an imported (measured) spectrum to the simulated one: the acquisition-time factor
// of the continuum and the scale of the imported spectrum over a ten-channel window around
// the fit energy. Plain logic; the spectrum window applies the results.
#pragma once

#include <QString>

#include <optional>
#include <span>

namespace orvane::sim {

// Continuum factor for an acquisition time of `timeS` seconds in acquisition step `step`
// (1: 3000 s with factor 2.0, 2: 300 s with 0.2, 3: 30 s with 0.02): factor × t / T0.
// Nothing for a time that is not > 0 and finite, or a step outside 1..3: the simulated
// spectrum would vanish or turn negative.
std::optional<float> FitContinuumScale(int step, double timeS);

// One spectrum on its channel grid: channel i at i × widthKeV + offsetKeV; only channels
// firstUsable .. count − 1 take part (channel 0 of the simulation holds no counts).
struct FitSpectrum {
    std::span<const double> channels;
    int count = 0;            // channels in use (clipped to channels.size())
    double widthKeV = 0.01;
    double offsetKeV = 0.0;
    int firstUsable = 0;
};

struct FitWindow {
    int first = 0;  // channels first..last were summed; last < first: empty window
    int last = -1;
    double sum = 0.0;
};

// The ten channels from trunc((E − offset) / width) − 5, clipped to the spectrum.
FitWindow FitWindowSum(const FitSpectrum& spectrum, double fitEnergyKeV);

struct FitScale {
    FitWindow simulated;
    FitWindow imported;
    bool changed = false;  // both sums > 0: scale = simulated sum / imported sum
    double scale = 1.0;    // the new scale, else the current one
};

// Scale of the imported spectrum that matches the simulated one around `fitEnergyKeV`.
// The current scale stays when either window is empty or either sum is not > 0 (a fit
// energy above E0, a background-subtracted file), or the energy is not finite.
FitScale FitImportScale(const FitSpectrum& simulated, const FitSpectrum& imported,
                        double fitEnergyKeV, double currentScale);

// Legend of the imported spectrum: its title, and the factor the chart multiplies its counts
// by when that is not 1 ("fe.spc ×0.667"), so that the counts read on the chart are not
// taken for the file's own.
QString ImportLegendText(const QString& title, double scale);

}  // namespace orvane::sim
