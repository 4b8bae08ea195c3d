// Source of pseudo-random numbers for the simulation artefacts (counting noise, partial
// pile-up sums). The program hands in its seeded generator; tests use a fixed seed.
#pragma once

#include <cstdint>
#include <random>

namespace orvane::sim {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniformly distributed double in [0, 1).
    virtual double uniform() = 0;
    // A uniformly distributed integer 0..n-1; 0 when n <= 0.
    int below(int n);
};

// Mersenne-twister generator with an explicit seed.
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed) : engine_(seed) {}
    void seed(std::uint64_t seed) { engine_.seed(seed); }
    double uniform() override;

private:
    std::mt19937_64 engine_;
};

// A Poisson-distributed count with the given mean, drawn from `rng`: 0 for a mean that is
// not positive or is NaN, the mean itself when it is infinite. Inversion below a mean of
// 10, Hoermann's transformed rejection (PTRS) from 10 on.
double DrawPoisson(double mean, RandomSource& rng);

// A binomially distributed count: the number of successes in `trials` independent trials of
// probability `probability` each, drawn from `rng`. `trials` is a whole number (a fraction is
// dropped); 0 trials, a probability of 0 or below, or a NaN give 0, a probability of 1 or
// above gives `trials`. Inversion while the smaller of the two expected counts is below 10,
// Hoermann's transformed rejection (BTRS) from there on; beyond 2^53 trials, where the spread
// is finer than doubles resolve, the mean rounded to a whole number.
double DrawBinomial(double trials, double probability, RandomSource& rng);

}  // namespace orvane::sim
