// Detector artefacts of the spectrum simulation: silicon escape peaks, the low-energy tail
// of incomplete charge collection, the flat shelf, pulse pile-up, counting noise and a
// 9-point smoothing filter. Each works in place on a spectrum of doubles whose channel k
// stands for the energy k * channelWidthKeV (keV); channel 0 carries no counts.
//
// The channel width is the program's float value (0.01f normal, 0.001f high resolution):
// channel positions and kernel lengths are formed from it exactly as the program does.
// Escape, tail, shelf and pile-up work on the first 6000 channels (the normal mode); noise
// and smoothing on the whole span passed in (6000 or 12000 channels). Nothing is ever read
// or written outside the span; a span shorter than a routine needs is simply worked on as
// far as it goes.
#pragma once

#include "simulation/random_source.h"

#include <span>

namespace orvane::sim {

// Channels of the normal mode, the range of escape, tail, shelf and pile-up.
inline constexpr int kArtefactChannels = 6000;

// Moves the Si K escape fraction of every channel from the Si K edge (1.838 keV) up to
// 10 keV down by one Si K alpha (1.740 keV), split over the two channels around the escape energy.
void AddEscapePeaks(std::span<double> spectrum, float channelWidthKeV);

// Adds the low-energy tail below every channel up to 10 keV whose content exceeds the
// continuum `background` (same channels; channels missing from it count as 0).
void AddTail(std::span<double> spectrum, std::span<const double> background,
             float channelWidthKeV, float tailFactor);

// Adds the flat shelf below every channel under 11 keV with more than 10 counts.
void AddShelf(std::span<double> spectrum, float channelWidthKeV, float shelfFactor);

// Adds first-order pile-up for a count rate in counts per second: sum peaks of two pulses
// at the sum energy, of three pulses at the triple sums, and, for partner pulses below the
// rejector threshold, incomplete sums spread between the two energies (these draw random
// numbers from `rng`). A spectrum without counts is left unchanged; sums beyond the last
// channel are dropped.
void AddPileUp(std::span<double> spectrum, float countRateCps, float channelWidthKeV,
               float pulsePairTimeUs, float pileUpThresholdKeV, RandomSource& rng);

// Replaces channels 1..n-1 by Poisson-distributed counts with the channel content as mean
// (counting statistics); a content that is not positive gives 0.
void AddCountingNoise(std::span<double> spectrum, RandomSource& rng);

// 9-point Savitzky-Golay smoothing (cubic) of channels 4..n-11; negative results become 0;
// channels 0..3 and n-10..n-1 stay as they are.
void SmoothSavitzkyGolay9(std::span<double> spectrum);

// The two tail kernels over the channel distance d below a peak, as integers, with their
// running sums (the norms) and lengths; exposed for checks of the kernel shape.
struct TailKernels {
    int first = 0;        // first distance used (channels per 50 eV)
    int last1 = 0;        // last distance of kernel 1
    int last2 = 0;        // last distance of kernel 2
    int k1[300] = {};
    int k2[300] = {};
    float sum1 = 0.0f;
    float sum2 = 0.0f;
};
TailKernels BuildTailKernels(float channelWidthKeV);

}  // namespace orvane::sim
