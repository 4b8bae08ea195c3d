// Detector artefacts. Channel positions, kernel lengths and energies are formed from the
// float channel width with double constants, as the program computes them: the tail
// kernels and the table steps depend on that rounding.
#include "simulation/detector_artefacts.h"

#include "engine/silicon_escape.h"
#include "simulation/simulation_physics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane::sim {

// The pile-up pair sums run over every pair of channels, which the vector units do several
// at a time: AddPileUp is built once more for processors with AVX2 and with AVX-512, and the
// loader picks the build that fits. The loops take the same operations in the same order
// in each build (no reordered sums, no fused multiply-add), so their results are identical
// to the last bit.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define PILEUP_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define PILEUP_CLONES
#endif

namespace {

// Partial pile-up sums of fewer counts than this are placed count by count, larger ones by
// binomial draws per channel they reach (see AddPileUp).
constexpr double kPartialCountsDrawnOneByOne = 48.0;

int ArtefactChannelCount(std::span<double> spectrum)
{
    return static_cast<int>(std::min<std::size_t>(spectrum.size(), kArtefactChannels));
}

// One breakpoint row of a tail kernel: at `at` eV the next breakpoint becomes `next` and the
// end value `end`; `last` ends the kernel (start value 0).
struct KernelRow {
    float at;
    float next;
    float end;
    bool last;
};

constexpr KernelRow kKernel1Rows[] = {
    {100, 150, 14, false}, {150, 200, 6, false}, {200, 250, 4, false}, {250, 300, 3, false},
    {300, 350, 3, false},  {350, 400, 2, false}, {400, 450, 3, false}, {450, 500, 4, false},
    {500, 550, 3, false},  {550, 600, 2, false}, {650, 10000, 0, true},
};
constexpr KernelRow kKernel2Rows[] = {
    {100, 150, 41, false}, {150, 200, 31, false}, {200, 250, 25, false}, {250, 300, 22, false},
    {300, 350, 20, false}, {350, 400, 19, false}, {400, 450, 18, false}, {450, 500, 15, false},
    {500, 550, 12, false}, {550, 600, 8, false},  {600, 650, 3, false},  {650, 700, 1, false},
    {700, 750, 0, false},  {750, 10000, 0, true},
};

template <std::size_t N>
float BuildKernel(const KernelRow (&rows)[N], bool strictlyAbove, float startValue,
                  float endValue, int first, int last, float channelWidthKeV, int* kernel)
{
    float bp = 100.0f;
    float a = startValue;
    float b = endValue;
    float slope = (b - a) / first;
    float v = a;
    float sum = 0.0f;
    for (int d = first; d <= last; ++d) {
        const float e = static_cast<float>(d * static_cast<double>(channelWidthKeV) * 1000.0);
        if (strictlyAbove ? e > bp : e >= bp) {
            // A breakpoint without a row keeps bp, a and b, so every later channel restarts
            // at a: the flat end of kernel 1 from 600 eV on.
            for (const KernelRow& row : rows) {
                if (row.at != bp) continue;
                if (row.last) {
                    a = 0.0f;
                } else {
                    a = b;
                    b = row.end;
                }
                bp = row.next;
                break;
            }
            if (a == 0.0f) {
                slope = 0.0f;
                v = 0.0f;
            } else {
                slope = (b - a) / first;
                v = a;
            }
        }
        kernel[d] = static_cast<int>(v);
        sum += v;
        v += slope;
    }
    return sum;
}

// Strength of the shelf added below a line of a simulated spectrum, per 0.1 keV step of
// the source energy, steps 0..109. The engine corrects measured spectra with its own table
// (measured_shelf_correction in engine/artefact_corrections.cpp); the two were tabulated
// separately and differ at 0.8 keV (60 here, 48 there). Each stays as tabulated: a change
// to one is not a fault of the other, and the 0.8 keV row of each is pinned by its test.
int SimulatedShelfStrength(long long k)
{
    if (k < 0) return 0;
    if (k <= 4) return 100;
    if (k <= 8) return 60;
    if (k == 9) return 48;
    if (k <= 14) return 35;
    if (k <= 18) return 22;
    if (k == 19) return 38;
    if (k == 20) return 30;
    if (k <= 22) return 24;
    if (k <= 24) return 35;
    if (k <= 29) return 28;
    if (k <= 34) return 21;
    if (k <= 39) return 15;
    if (k <= 44) return 11;
    if (k <= 49) return 8;
    if (k <= 54) return 5;
    if (k <= 59) return 3;
    if (k <= 69) return 2;
    if (k <= 109) return 1;
    return 0;
}

}  // namespace

TailKernels BuildTailKernels(float channelWidthKeV)
{
    TailKernels k;
    if (!(channelWidthKeV > 0.0f)) return k;
    const double w = channelWidthKeV;
    const long long first = TruncIndex(0.05 / w);
    if (first < 1 || first > 299) return k;
    k.first = static_cast<int>(first);
    k.last1 = static_cast<int>(std::min<long long>(TruncIndex(0.65 / w), 299));
    k.last2 = static_cast<int>(std::min<long long>(TruncIndex(0.75 / w), 299));
    k.sum1 = BuildKernel(kKernel1Rows, false, 120.0f, 50.0f, k.first, k.last1, channelWidthKeV,
                         k.k1);
    k.sum2 = BuildKernel(kKernel2Rows, true, 60.0f, 50.0f, k.first, k.last2, channelWidthKeV,
                         k.k2);
    return k;
}

void AddEscapePeaks(std::span<double> spectrum, float channelWidthKeV)
{
    if (!(channelWidthKeV > 0.0f)) return;
    const int n = ArtefactChannelCount(spectrum);
    const double w = channelWidthKeV;
    const long long edge = TruncIndex(silicon_escape::kEdgeKeV / w);
    if (edge > kArtefactChannels - 1) return;
    const long long top = std::min<long long>(TruncIndex(10.0 / w), n - 1);
    const double shiftExact = silicon_escape::kShiftKeV / w;
    const long long shift = TruncIndex(shiftExact);
    const float frac = static_cast<float>(shiftExact - shift);
    const long long start = edge <= shift ? shift + 1 : edge;
    float e = static_cast<float>(top * w);
    for (long long ch = top; ch >= start; --ch) {
        const float esc = static_cast<float>(silicon_escape::fraction(e) * spectrum[ch]);
        e -= channelWidthKeV;
        spectrum[ch] -= esc;
        spectrum[ch - shift] += (1.0 - frac) * esc;
        spectrum[ch - shift - 1] += static_cast<double>(frac) * esc;
    }
    // With an edge channel not above the shift, the channels between the edge and the first
    // channel that has a partner lose their escape fraction without a peak.
    if (edge > 0) {
        for (long long ch = std::min<long long>(start - 1, n - 1); ch >= edge; --ch) {
            const float esc = static_cast<float>(silicon_escape::fraction(e) * spectrum[ch]);
            e -= channelWidthKeV;
            spectrum[ch] -= esc;
        }
    }
}

void AddShelf(std::span<double> spectrum, float channelWidthKeV, float shelfFactor)
{
    if (!(channelWidthKeV > 0.0f)) return;
    const int n = ArtefactChannelCount(spectrum);
    const double w = channelWidthKeV;
    // Channel 0 carries no counts, so the shelf never reaches it.
    const long long first = std::max<long long>(TruncIndex(0.05 / w), 1);
    if (first > kArtefactChannels - 1) return;
    // Every source channel adds the same amount to all channels from `first` up to the one
    // below it. Walking down with a running sum gives each channel the sum of the shelves of
    // all channels above it in one pass; a source always gives from its own content, as
    // shelf counts only ever land below channels already handled.
    double running = 0.0;
    for (long long ch = n - 1; ch >= first; --ch) {
        const double own = spectrum[ch];
        const long long k = TruncIndex(static_cast<float>(ch * w * 10.0));
        const float f = static_cast<float>(SimulatedShelfStrength(k) * shelfFactor);
        spectrum[ch] += running;
        if (f != 0.0f && own > 10.0) running += 0.00001 * f * own;
    }
}

void AddTail(std::span<double> spectrum, std::span<const double> background,
             float channelWidthKeV, float tailFactor)
{
    const TailKernels k = BuildTailKernels(channelWidthKeV);
    if (k.first < 1) return;
    const int n = ArtefactChannelCount(spectrum);
    const double w = channelWidthKeV;
    int mixed[300] = {};
    for (long long ch = n - 1; ch >= 10; --ch) {
        const float x = static_cast<float>(ch * w * 100.0);  // energy in units of 10 eV
        if (x > 1000.0f) continue;
        const double bg = static_cast<std::size_t>(ch) < background.size() ? background[ch] : 0.0;
        const double net = spectrum[ch] - bg;
        if (!(net > 0.0)) continue;

        double a = 0.0;
        double b = 0.0;
        if (x > 500.0f) {
            a = 3.0;
            b = -0.2;
        } else if (x > 240.0f) {
            a = 17.35;
            b = -3.07;
        } else if (x > 200.0f) {
            a = 10.0;
        } else if (x > 195.0f) {
            a = 11.0;
        } else if (x > 189.0f) {
            a = 12.0;
        } else if (x > 184.0f) {
            a = 16.0;
        } else if (x >= 1.0f) {
            a = 2.0;
        }
        const double strength = a + b * x * 0.01;

        const int* kernel = k.k1;
        double norm = k.sum1;
        int length = k.last1;
        if (x > 240.0f) {
            // kernel 1
        } else if (x > 200.0f) {
            const float t = static_cast<float>(0.025 * (x - 200.0f));
            for (int d = k.first; d <= k.last2; ++d)
                mixed[d] = static_cast<int>(t * k.k1[d] + (1.0f - t) * k.k2[d]);
            kernel = mixed;
            norm = t * k.sum1 + (1.0f - t) * k.sum2;
            length = k.last2;
        } else if (x > 184.0f) {
            kernel = k.k2;
            norm = k.sum2;
            length = k.last2;
        }
        if (!(norm > 0.0)) continue;

        const double amp = net * strength / norm * 0.01 * tailFactor;
        for (int d = k.first; d <= length; ++d) {
            const long long target = ch - d;
            if (target > 0 && target < n) spectrum[target] += kernel[d] * amp;
        }
    }
}

PILEUP_CLONES
void AddPileUp(std::span<double> spectrum, float countRateCps, float channelWidthKeV,
               float pulsePairTimeUs, float pileUpThresholdKeV, RandomSource& rng)
{
    const int n = ArtefactChannelCount(spectrum);
    if (n < 2) return;
    const double* s = spectrum.data();
    double total = 0.0;
    double positiveTotal = 0.0;  // bounds of the pair shares, which only positive
    double sumSquares = 0.0;     // partners can have
    int lastFilled = 0;
    for (int c = 1; c < n; ++c) {
        total += s[c];
        if (s[c] > 0.0) {
            positiveTotal += s[c];
            sumSquares += s[c] * s[c];
        }
        if (s[c] != 0.0) lastFilled = c;
    }
    if (!(total > 0.0) || !std::isfinite(total)) return;

    const double pairFraction = countRateCps * static_cast<double>(pulsePairTimeUs) * 1e-6;
    const double p = pairFraction / total;
    const double p5 = 5.0 * pairFraction / total;
    const bool partial = pileUpThresholdKeV > 0.0f && channelWidthKeV > 0.0f;
    const int thr = partial ? static_cast<int>(std::min<long long>(
                                  TruncIndex(pileUpThresholdKeV / static_cast<double>(channelWidthKeV)), n))
                            : 0;
    // Content of the channels below the threshold, to bound the partial sums of a channel.
    double belowThreshold = 0.0;
    for (int c = 1; c < thr; ++c) belowThreshold += std::max(s[c], 0.0);

    // The positive channel contents in ascending order with the sums of them and of their
    // squares from each position up: partners below the cut-off form a leading run.
    std::vector<double> ascending;
    ascending.reserve(n);
    for (int c = 1; c < n; ++c)
        if (s[c] > 0.0) ascending.push_back(s[c]);
    std::sort(ascending.begin(), ascending.end());
    std::vector<double> sumFrom(ascending.size() + 1, 0.0);
    std::vector<double> squaresFrom(ascending.size() + 1, 0.0);
    for (std::size_t k = ascending.size(); k-- > 0;) {
        sumFrom[k] = sumFrom[k + 1] + ascending[k];
        squaresFrom[k] = squaresFrom[k + 1] + ascending[k] * ascending[k];
    }

    std::vector<double> work(s, s + n);
    double* W = work.data();
    std::vector<float> pairAmount(n, 0.0f);  // shares of channel i's partners
    float* X = pairAmount.data();

    // Places the partial sums of channel i with its partner j below the threshold: y is
    // taken from channel i, and trunc(y) counts go each to channel i + trunc(0.01 r j), r
    // drawn evenly from 0..99; the fraction of y is placed nowhere.
    // The number of counts grows with the counts of the spectrum, so beyond a few dozen they
    // are not drawn one by one. The numbers of counts per r then follow the multinomial
    // distribution of trunc(y) draws over 100 equal cells, and a multinomial is drawn
    // exactly cell by cell: given the counts of the cells before it, a cell holds
    // Binomial(counts not yet placed, 1 / cells not yet passed). Cells of the same channel
    // are taken together (their cell count in the numerator); once a channel lies beyond
    // the spectrum so do all after it, and their counts are dropped as before. Both ways
    // give the channels the same joint distribution of counts, both are fixed by the seed,
    // and the cost of a sum no longer grows with its counts (nor hangs once y - 1 == y).
    auto partialSums = [&](int i, int j) {
        const double y = p5 * s[i] * s[j];
        if (!(y >= 1.0)) return;
        W[i] -= y;
        double counts = std::floor(y);
        if (counts < kPartialCountsDrawnOneByOne) {
            for (; counts >= 1.0; counts -= 1.0) {
                const long long target = i + TruncIndex(0.01 * rng.below(100) * j);
                if (target < n) W[target] += 1.0;
            }
            return;
        }
        int r = 0;
        while (r < 100 && counts > 0.0) {
            const long long offset = TruncIndex(0.01 * r * j);
            int next = r + 1;
            while (next < 100 && TruncIndex(0.01 * next * j) == offset) ++next;
            const long long target = i + offset;
            if (target >= n) break;  // so are the channels of the cells after it
            const double placed = next == 100 ? counts
                                              : DrawBinomial(counts, (next - r) / (100.0 - r), rng);
            W[target] += placed;
            counts -= placed;
            r = next;
        }
    };

    for (int i = 1; i < n; ++i) {
        if (s[i] == 0.0) continue;  // no pair and no partial sum has a share
        const float a = static_cast<float>(p * s[i]);
        const double twoA = 2.0 * static_cast<double>(a);

        // A channel gives to a pair only while it still has content. The decrements only
        // grow while its partners are walked, so when even their upper bound leaves the
        // channel positive, no partner can fail the test and the pairs can be summed in any
        // order; otherwise the partners are walked one by one in order.
        const double pairBound = (static_cast<double>(a) * (1.0 + twoA) * positiveTotal
                                  + 2.0 * p * a * sumSquares) * (1.0 + 1e-6);
        const double partialBound = partial ? std::max(p5 * s[i] * belowThreshold, 0.0) : 0.0;
        if (!(W[i] > (pairBound + partialBound) * (1.0 + 1e-9) + 1e-300)) {
            for (int j = 1; j < n; ++j) {
                const float x = static_cast<float>(a * s[j]);
                if (x > 1e-10 && W[i] > 0.0) {
                    W[i] -= x;
                    if (i + j < n) W[i + j] += x;
                    W[i] -= 2.0 * x * (p * s[j] + a);
                    if (i + 2 * j < n) W[i + 2 * j] += 2.0 * x * p * s[j];
                    if (2 * i + j < n) W[2 * i + j] += 2.0 * x * a;
                }
                if (j < thr) partialSums(i, j);
            }
            continue;
        }

        // Shares of the partners whose sums stay inside the spectrum, placed at once (the
        // pair sum, and the triple sum at 2i + j), then the triple sums at i + 2j.
        const int pairEnd = std::min(lastFilled, n - 1 - i);
        const int tripleEnd2 = std::min(pairEnd, n - 1 - 2 * i);
        double* wi = W + i;
        int j = 1;
        for (; j <= tripleEnd2; ++j) {
            float x = static_cast<float>(a * s[j]);
            x = x > 1e-10 ? x : 0.0f;
            X[j] = x;
            wi[j] += x;
            W[2 * i + j] += twoA * x;
        }
        for (; j <= pairEnd; ++j) {
            float x = static_cast<float>(a * s[j]);
            x = x > 1e-10 ? x : 0.0f;
            X[j] = x;
            wi[j] += x;
        }
        const int tripleEnd1 = std::min(lastFilled, (n - 1 - i) / 2);
        for (int jj = 1; jj <= tripleEnd1; ++jj) W[i + 2 * jj] += 2.0 * X[jj] * p * s[jj];

        // Loss of channel i over all partners: x (1 + 2 p s_j + 2 a) each. While the loss is
        // a small part of the channel (so that the rounding of the single-precision shares
        // cannot show) it follows from the sums of s_j and s_j^2 over the partners above the
        // cut-off; otherwise the partners are summed one by one.
        double loss0 = 0.0, loss1 = 0.0;
        if (a > 0.0f && pairBound < 0.01 * W[i]) {
            const auto firstCounted = std::partition_point(
                ascending.begin(), ascending.end(),
                [a](double v) { return !(static_cast<float>(a * v) > 1e-10); });
            const auto k = static_cast<std::size_t>(firstCounted - ascending.begin());
            loss0 = static_cast<double>(a) * ((1.0 + twoA) * sumFrom[k] + 2.0 * p * squaresFrom[k]);
        } else {
            int k = 1;
            for (; k + 1 <= lastFilled; k += 2) {
                const float x0 = static_cast<float>(a * s[k]);
                const float x1 = static_cast<float>(a * s[k + 1]);
                if (x0 > 1e-10) loss0 += x0 * (1.0 + twoA + 2.0 * p * s[k]);
                if (x1 > 1e-10) loss1 += x1 * (1.0 + twoA + 2.0 * p * s[k + 1]);
            }
            for (; k <= lastFilled; ++k) {
                const float x0 = static_cast<float>(a * s[k]);
                if (x0 > 1e-10) loss0 += x0 * (1.0 + twoA + 2.0 * p * s[k]);
            }
        }
        W[i] -= loss0 + loss1;
        for (int jj = 1; jj < thr; ++jj) partialSums(i, jj);
    }
    std::copy(W + 1, W + n, spectrum.begin() + 1);
}

void AddCountingNoise(std::span<double> spectrum, RandomSource& rng)
{
    for (std::size_t i = 1; i < spectrum.size(); ++i) spectrum[i] = DrawPoisson(spectrum[i], rng);
}

void SmoothSavitzkyGolay9(std::span<double> spectrum)
{
    const long long n = static_cast<long long>(spectrum.size());
    if (n < 15) return;  // no channel between 4 and n-11
    double* s = spectrum.data();
    // The four original values below channel i, as the filter reads unsmoothed values.
    double m4 = s[0], m3 = s[1], m2 = s[2], m1 = s[3];
    for (long long i = 4; i <= n - 11; ++i) {
        const double c = s[i];
        double t = (-21.0 * (m4 + s[i + 4]) + 14.0 * (m3 + s[i + 3]) + 39.0 * (m2 + s[i + 2])
                    + 54.0 * (m1 + s[i + 1]) + 59.0 * c)
                   / 231.0;
        if (t < 0.0) t = 0.0;
        s[i] = t;
        m4 = m3;
        m3 = m2;
        m2 = m1;
        m1 = c;
    }
}

}  // namespace orvane::sim
