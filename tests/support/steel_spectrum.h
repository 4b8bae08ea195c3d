#pragma once
// A steel-like spectrum of 10 eV channels, computed without the simulator: a falling continuum
// with Fe, Cr and Ni K peaks and an L peak. For tests and fuzz targets that need a plausible
// spectrum to hand the engine whatever calibration they try.

#include <cmath>
#include <vector>

namespace orvane_test {

inline std::vector<float> SteelSpectrum(int channels = 4096)
{
    std::vector<float> s(channels, 0.0f);
    const double peaks[][2] = {{6.404, 40000}, {7.058, 6000}, {5.415, 9000}, {7.478, 3000}, {0.705, 2000}};
    for (int c = 10; c < 2000 && c < channels; ++c) {
        const double e = c * 0.01;
        double v = 400.0 * (20.0 - e) / e * (1 - std::exp(-e));
        for (const auto& p : peaks) {
            const double w = 0.06 + 0.01 * p[0];
            v += p[1] * 0.01 / (w * 1.0645) * std::exp(-4 * std::log(2.0) * (e - p[0]) * (e - p[0]) / (w * w));
        }
        s[c] = static_cast<float>(std::floor(v));
    }
    return s;
}

}  // namespace orvane_test
