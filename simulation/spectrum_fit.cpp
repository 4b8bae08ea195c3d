// Fit of an imported spectrum to the simulation.
#include "simulation/spectrum_fit.h"

#include <algorithm>
#include <cmath>

namespace orvane::sim {

// Two independent calculations meet here: the continuum factor, which grows linearly with the
// acquisition time, and the import scale, the quotient of two counts summed over the same energy
// window. FitImportScale calls FitWindowSum once per spectrum, and the resulting scale can then go
// to ImportLegendText. No state is kept between calls.
std::optional<float> FitContinuumScale(int step, double timeS)
{
    struct Step { double referenceS; double factor; };
    static constexpr Step kSteps[] = {{3000.0, 2.0}, {300.0, 0.2}, {30.0, 0.02}};
    if (step < 1 || step > 3 || !std::isfinite(timeS) || timeS <= 0.0)
        return std::nullopt;
    const Step& s = kSteps[step - 1];
    const double scale = s.factor * timeS / s.referenceS;
    // The limit lies below the largest float (about 3.4e38), so the cast cannot overflow.
    if (!std::isfinite(scale) || scale > 3.0e38)
        return std::nullopt;
    return static_cast<float>(scale);
}

FitWindow FitWindowSum(const FitSpectrum& spectrum, double fitEnergyKeV)
{
    FitWindow w;
    // The negated comparison also turns away a NaN width.
    if (!std::isfinite(fitEnergyKeV) || !(spectrum.widthKeV > 0.0) || !std::isfinite(spectrum.offsetKeV))
        return w;
    // 5 keV at width 0.5 and offset 0 gives channels 5 to 14. The bounds stay double until
    // clipped, since casting an out-of-range double to int is undefined.
    const double start = std::trunc((fitEnergyKeV - spectrum.offsetKeV) / spectrum.widthKeV) - 5.0;
    const int count = std::clamp(spectrum.count, 0, static_cast<int>(spectrum.channels.size()));
    const double lo = std::max(start, static_cast<double>(std::max(spectrum.firstUsable, 0)));
    const double hi = std::min(start + 9.0, static_cast<double>(count - 1));
    if (!(lo <= hi))
        return w;
    w.first = static_cast<int>(lo);
    w.last = static_cast<int>(hi);
    for (int i = w.first; i <= w.last; ++i)
        w.sum += spectrum.channels[static_cast<std::size_t>(i)];
    return w;
}

FitScale FitImportScale(const FitSpectrum& simulated, const FitSpectrum& imported,
                        double fitEnergyKeV, double currentScale)
{
    FitScale f;
    f.scale = currentScale;
    f.simulated = FitWindowSum(simulated, fitEnergyKeV);
    f.imported = FitWindowSum(imported, fitEnergyKeV);
    if (f.simulated.last >= f.simulated.first && f.imported.last >= f.imported.first &&
        f.simulated.sum > 0.0 && f.imported.sum > 0.0) {
        const double scale = f.simulated.sum / f.imported.sum;
        // A tiny imported sum can push the quotient to infinity; the current scale then stays.
        if (std::isfinite(scale)) {
            f.scale = scale;
            f.changed = true;
        }
    }
    return f;
}

QString ImportLegendText(const QString& title, double scale)
{
    if (!std::isfinite(scale) || std::abs(scale - 1.0) < 0.0005)
        return title;
    return title + QStringLiteral(" \u00D7") + QString::number(scale, 'g', 3);
}

}  // namespace orvane::sim
