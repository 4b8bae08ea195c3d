// Energy calibration, detector resolution, the evaluation window of the working spectrum,
// the take-off geometry factor and the low-energy correction factor.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

float Engine::channel_energy(int c) const
{
    return static_cast<float>(static_cast<double>(c) * energy_gain + energy_offset);
}

std::int32_t Engine::energy_channel(float e) const
{
    if (!(energy_gain > 0)) return 1;
    const double c = std::nearbyint((static_cast<double>(e) - energy_offset) / energy_gain);
    if (c > kChannels - 1) return kChannels - 1;
    return detail::saturate_i32(c);
}

float Engine::halbwertsb(float e) const
{
    const double n = fwhm_noise;
    if (n <= 0) return static_cast<float>(-n);
    if (energy_gain == 0) return 0;
    const double v = fwhm_fano * static_cast<double>(e) * 1000.0 + n;
    if (!(v > 0)) return 0;
    if (energy_gain > 0) return static_cast<float>(std::sqrt(v) / 1000.0 / energy_gain);
    return 1.0f;
}

void Engine::get_work_region()
{
    int c = std::min(spectrum_last_channel, kChannels - 1);
    if (c > 0)
        while (c >= 3 && spec_work[c] <= 0) --c;
    work_last_channel = spectrum_end_channel = c;

    // E0 below the first channel (an offset beyond E0) leaves no work region: its end stays a
    // channel of the spectrum, as every channel computed from a calibration must.
    if (beam_energy > 0 && !e0_unknown && channel_energy(work_last_channel) > beam_energy)
        work_last_channel = std::max(0, detail::saturate_i32(static_cast<double>(energy_channel(beam_energy)) - 1.0));

    spectrum_back_last = work_last_channel;

    int f = 2;
    while (f < work_last_channel && f < kChannels && spec_work[f] <= 0) ++f;
    work_first_channel = f;
}

float Engine::geometrie() const
{
    if (thin_film_mode) return 0;
    const double e = geometry_angles[2], t = geometry_angles[3], a = geometry_angles[4];
    const double sin_psi = std::sin(e) * std::cos(t) + std::sin(t) * std::cos(e) * std::cos(a);
    // A take-off angle of exactly 0 has no defined factor; the quantification refuses such
    // a geometry anyway (sin psi below 0.017).
    if (sin_psi == 0) return 0;
    return static_cast<float>(std::cos(t) / sin_psi);
}

float Engine::abs_cor(float e) const
{
    if (e <= 0 || e >= 0.54) return 1.0f;
    return static_cast<float>(0.5089 / e + 0.06278);
}

}  // namespace orvane
