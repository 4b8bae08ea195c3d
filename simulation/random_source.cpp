// Seeded generator and Poisson deviates for the simulation artefacts.
#include "simulation/random_source.h"

#include <cmath>

namespace orvane::sim {

int RandomSource::below(int n)
{
    if (n <= 0) return 0;
    const int k = static_cast<int>(uniform() * n);
    return k < n ? k : n - 1;  // guards against a source that rounds up to 1.0
}

double SeededRandom::uniform()
{
    // 53 random bits give every double of [0, 1) on the 2^-53 grid.
    return static_cast<double>(engine_() >> 11) * 0x1.0p-53;
}

namespace {

// Inversion by sequential search; used for small means where it needs few steps.
double PoissonInversion(double mean, RandomSource& rng)
{
    const double u = rng.uniform();
    double p = std::exp(-mean);
    double cumulative = p;
    int k = 0;
    // Beyond 200 the remaining probability is far below the resolution of u.
    while (u > cumulative && k < 200) {
        ++k;
        p *= mean / k;
        cumulative += p;
    }
    return k;
}

// W. Hoermann, "The transformed rejection method for generating Poisson random variables",
// Insurance: Mathematics and Economics 12 (1993) 39-45. About 90 % of the draws are taken
// by the quick acceptance without any logarithm.
double PoissonPtrs(double mean, RandomSource& rng)
{
    const double slam = std::sqrt(mean);
    const double b = 0.931 + 2.53 * slam;
    const double a = -0.059 + 0.02483 * b;
    const double invAlpha = 1.1239 + 1.1328 / (b - 3.4);
    const double vr = 0.9277 - 3.6224 / (b - 2.0);
    double logMean = 0.0;
    bool haveLogMean = false;
    for (;;) {
        const double u = rng.uniform() - 0.5;
        const double v = rng.uniform();
        const double us = 0.5 - std::fabs(u);
        const double k = std::floor((2.0 * a / us + b) * u + mean + 0.43);
        if (us >= 0.07 && v <= vr) return k;
        if (!(k >= 0.0) || (us < 0.013 && v > us)) continue;
        if (!haveLogMean) {
            logMean = std::log(mean);
            haveLogMean = true;
        }
        if (std::log(v) + std::log(invAlpha) - std::log(a / (us * us) + b)
            <= -mean + k * logMean - std::lgamma(k + 1.0))
            return k;
    }
}

}  // namespace

double DrawPoisson(double mean, RandomSource& rng)
{
    if (!(mean > 0.0)) return 0.0;
    if (std::isinf(mean)) return mean;
    return mean < 10.0 ? PoissonInversion(mean, rng) : PoissonPtrs(mean, rng);
}

}  // namespace orvane::sim
