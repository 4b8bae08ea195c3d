// Detection limits of the element list: the height of each entry's principal line from
// its net intensity and the detector resolution, against the counting statistics of the
// background under it.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// The result of an entry whose limit cannot be formed.
constexpr float kNoLimit = 1.0f;

}  // namespace

void Engine::GET_MDL_P(float mdl[kListSize], float sig_a[kListSize], float sig_b[kListSize]) const
{
    if (!mdl || !sig_a || !sig_b) return;
    const int count = detail::clamp_int(element_count, 0, kListSize);
    const double gain = energy_gain;
    const double offset = energy_offset;
    const bool coat = carbon_coat_thickness > 0;

    for (int i = 1; i <= count; ++i) {
        mdl[i - 1] = kNoLimit;
        sig_a[i - 1] = sig_b[i - 1] = 0;

        const ElementEntry& entry = element_list[i];
        const int series = entry.series;
        if (series < 1 || series > 3) continue;
        const double e = line_energy(entry.z, principal_line(series));
        const double conc = entry.conc;
        if (!(e > 0) || !(conc > 0.0001) || !(gain > 0)) continue;

        // The line's channel without the clamp of energy_channel: a line beyond the last
        // channel must not be read at channel 4095.
        const double exact = (e - offset) / gain;
        const double c_round = std::nearbyint(exact);
        if (!(c_round >= 1 && c_round <= kChannels - 1)) continue;
        const int c = static_cast<int>(c_round);

        const double w = halbwertsb(static_cast<float>(e));  // FWHM in channels
        if (!(w > 0)) continue;

        double n = entry.net_intensity[series];
        if (entry.z == 6 && coat) n -= GET_CARBON_COAT_NET_P();

        // Height of a Gaussian of area n and width w, taken at the channels around the
        // line. The distance is measured from the line's exact channel, so that the
        // energy offset of the calibration counts.
        const double lo = std::max(1.0, std::ceil(c - 2.0 * w));
        const double hi = std::min(static_cast<double>(kChannels), std::floor(c + 2.0 * w));
        const double amplitude = 0.93957 * n / w;
        double h = 0;
        for (int ch = static_cast<int>(lo); ch <= static_cast<int>(hi); ++ch) {
            const double d = ch - exact;
            h = std::max(h, amplitude * std::exp(-d * d / (0.3606 * w * w)));
        }

        double b = static_cast<double>(spec_work[c]) - h;
        b = std::max(b, static_cast<double>(spec_background_quant[c]));
        if (pileup_applied) {
            // Counts the pile-up took from the line belong to it; counts it put there
            // belong to the background.
            const double p = spec_pileup[c];
            if (p <= 0) h -= p;
            else b += p;
        }
        if (escape_model_valid && escape_part[c] > 0) b += escape_part[c];

        // A negative background (only a bad background model gives one) counts as none.
        const double root_b = b > 0 ? std::sqrt(b) : 0.0;
        if (h > 0) mdl[i - 1] = static_cast<float>(root_b * 2.8 * conc / h);
        if (root_b > 0) {
            sig_a[i - 1] = static_cast<float>(h / (2.8 * root_b));
            sig_b[i - 1] = static_cast<float>(h / (1.7 * root_b));
        }
    }
}

void GET_MDL_P(float mdl[kListSize], float sig_a[kListSize], float sig_b[kListSize])
{
    engine().GET_MDL_P(mdl, sig_a, sig_b);
}

}  // namespace orvane
