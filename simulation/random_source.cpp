// Seeded generator and Poisson deviates for the simulation artefacts.
#include "simulation/random_source.h"

#include <algorithm>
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

// Inversion by sequential search from 0; used while trials x p stays below 10 (p <= 0.5),
// where the probability of 0, (1 - p)^trials, is at least about e^-14 and few steps are needed.
double BinomialInversion(double trials, double p, RandomSource& rng)
{
    const double u = rng.uniform();
    const double odds = p / (1.0 - p);
    double f = std::exp(trials * std::log1p(-p));
    double cumulative = f;
    double k = 0.0;
    // Beyond 200 steps the remaining probability is far below the resolution of u.
    while (u > cumulative && k < trials && k < 200.0) {
        f *= (trials - k) / (k + 1.0) * odds;
        k += 1.0;
        cumulative += f;
    }
    return k;
}

// ln(x!) minus its Stirling approximation (x + 1/2) ln(x + 1) - (x + 1) + ln(2 pi) / 2.
double StirlingRemainder(double x)
{
    if (x < 10.0)
        return std::lgamma(x + 1.0) - (x + 0.5) * std::log(x + 1.0) + (x + 1.0)
               - 0.91893853320467274178;
    const double x1 = x + 1.0;
    const double x1sq = x1 * x1;
    return (1.0 / 12.0 - (1.0 / 360.0 - 1.0 / 1260.0 / x1sq) / x1sq) / x1;
}

// ln(A!) - ln(B!), written so that it keeps its precision when A and B are large and close.
double LogFactorialDifference(double A, double B)
{
    const double d = A - B;
    return (A + 0.5) * std::log1p(d / (B + 1.0)) + d * (std::log(B + 1.0) - 1.0)
           + StirlingRemainder(A) - StirlingRemainder(B);
}

// W. Hoermann, "The generation of binomial random variates", Journal of Statistical
// Computation and Simulation 46 (1993) 101-110, algorithm BTRS, for trials x p >= 10 and
// p <= 0.5. The acceptance compares with the exact ratio of the probabilities of k and of
// the mode m.
double BinomialBtrs(double trials, double p, RandomSource& rng)
{
    const double q = 1.0 - p;
    const double spq = std::sqrt(trials * p * q);
    const double b = 1.15 + 2.53 * spq;
    const double a = -0.0873 + 0.0248 * b + 0.01 * p;
    const double c = trials * p + 0.5;
    const double vr = 0.92 - 4.2 / b;
    const double alpha = (2.83 + 5.1 / b) * spq;
    const double logOdds = std::log(p / q);
    const double m = std::floor((trials + 1.0) * p);
    for (;;) {
        const double u = rng.uniform() - 0.5;
        const double v = rng.uniform();
        const double us = 0.5 - std::fabs(u);
        const double k = std::floor((2.0 * a / us + b) * u + c);
        if (!(k >= 0.0 && k <= trials)) continue;
        if (us >= 0.07 && v <= vr) return k;
        const double logRatio = LogFactorialDifference(m, k)
                                + LogFactorialDifference(trials - m, trials - k)
                                + (k - m) * logOdds;
        if (std::log(v * alpha / (a / (us * us) + b)) <= logRatio) return k;
    }
}

}  // namespace

double DrawBinomial(double trials, double probability, RandomSource& rng)
{
    trials = std::floor(trials);
    if (!(trials > 0.0) || !(probability > 0.0)) return 0.0;
    if (probability >= 1.0) return trials;
    // Beyond 2^53 doubles no longer hold every whole number, and the spread of the count
    // (below 1e-8 of it) is finer than they resolve: the mean is all there is to draw.
    if (trials > 0x1.0p53) return std::min(trials, std::round(trials * probability));
    const bool flipped = probability > 0.5;
    const double p = flipped ? 1.0 - probability : probability;
    const double k = trials * p < 10.0 ? BinomialInversion(trials, p, rng) : BinomialBtrs(trials, p, rng);
    return flipped ? trials - k : k;
}

double DrawPoisson(double mean, RandomSource& rng)
{
    if (!(mean > 0.0)) return 0.0;
    if (std::isinf(mean)) return mean;
    return mean < 10.0 ? PoissonInversion(mean, rng) : PoissonPtrs(mean, rng);
}

}  // namespace orvane::sim
