// Continuum and detector efficiency. The absorption of the specimen and of the detector
// layers is kept as two running sums that grow by an edge's jump wherever the energy passes
// one of the absorption edges; the transmission at an energy follows from both sums.
#include "simulation/continuum_efficiency.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane::sim {

namespace {

// N-shell edge energies (keV) of Z 73..95, columns N1..N7.
constexpr float kNEdgeEnergies[23][7] = {
    {0.566f, 0.465f, 0.405f, 0.242f, 0.23f, 0.027f, 0.025f},   // 73
    {0.595f, 0.492f, 0.426f, 0.259f, 0.246f, 0.037f, 0.034f},  // 74
    {0.625f, 0.518f, 0.445f, 0.274f, 0.26f, 0.047f, 0.045f},   // 75
    {0.655f, 0.547f, 0.469f, 0.29f, 0.273f, 0.052f, 0.05f},    // 76
    {0.69f, 0.577f, 0.495f, 0.312f, 0.295f, 0.063f, 0.06f},    // 77
    {0.724f, 0.608f, 0.519f, 0.331f, 0.314f, 0.074f, 0.07f},   // 78
    {0.759f, 0.644f, 0.546f, 0.352f, 0.334f, 0.087f, 0.083f},  // 79
    {0.8f, 0.677f, 0.571f, 0.379f, 0.36f, 0.103f, 0.099f},     // 80
    {0.846f, 0.722f, 0.609f, 0.407f, 0.386f, 0.122f, 0.118f},  // 81
    {0.894f, 0.764f, 0.645f, 0.435f, 0.413f, 0.143f, 0.138f},  // 82
    {0.939f, 0.806f, 0.679f, 0.464f, 0.44f, 0.163f, 0.158f},   // 83
    {0.995f, 0.851f, 0.705f, 0.5f, 0.473f, 0.184f, 0.178f},    // 84
    {1.042f, 0.886f, 0.74f, 0.533f, 0.507f, 0.21f, 0.2f},      // 85
    {1.097f, 0.929f, 0.768f, 0.567f, 0.541f, 0.238f, 0.223f},  // 86
    {1.153f, 0.98f, 0.81f, 0.603f, 0.577f, 0.258f, 0.251f},    // 87
    {1.208f, 1.058f, 0.879f, 0.636f, 0.603f, 0.288f, 0.28f},   // 88
    {1.269f, 1.08f, 0.89f, 0.675f, 0.639f, 0.316f, 0.308f},    // 89
    {1.33f, 1.168f, 0.968f, 0.714f, 0.677f, 0.344f, 0.335f},   // 90
    {1.387f, 1.224f, 1.007f, 0.743f, 0.708f, 0.371f, 0.36f},   // 91
    {1.442f, 1.273f, 1.045f, 0.78f, 0.738f, 0.392f, 0.381f},   // 92
    {1.5f, 1.328f, 1.087f, 0.816f, 0.77f, 0.415f, 0.404f},     // 93
    {1.559f, 1.372f, 1.115f, 0.849f, 0.801f, 0.446f, 0.432f},  // 94
    {1.617f, 1.412f, 1.136f, 0.879f, 0.828f, 0.463f, 0.449f},  // 95
};

// Thin-window layers (um-equivalent per unit thickness factor) by window type, in the order
// carbon, nitrogen, oxygen, aluminium, silicon, boron.
enum Layer { kC = 0, kN, kO, kAl, kSi, kB };
// Entries follow the Layer order and are multiplied by the thickness factor det6 in
// SimulateSpectrum, so a factor of 2 turns the 0.12 of carbon here into 0.24. A window type
// without a row contributes no layers of its own.
constexpr double kWindowPolymer[6] = {0.12, 0.03, 0.1, 0.04, 0.0, 0.015};      // type 2
constexpr double kWindowLightShield[6] = {0.05, 0.03, 0.12, 0.04, 0.0, 0.0};   // type 6
constexpr double kWindowSi3N4[6] = {0.0, 0.04, 0.0, 0.03, 0.0355, 0.0};        // type 7

// Share of a shell's ionisation by edge index 1..16 (K, L3..L1, M5..M1, N7..N1).
constexpr double kEdgeWeight[17] = {0.0,   1.0,   0.611, 0.251, 0.138, 0.409,
                                    0.169, 0.159, 0.134, 0.129, 0.409, 0.139,
                                    0.129, 0.104, 0.099, 0.07,  0.05};

// One absorption edge: its energy in keV, and the amount by which an absorption sum grows once the
// energy has passed it. Specimen and detector edges share this type but are kept in separate
// lists.
struct Edge {
    double energy;
    double jump;
};

// Needs a positive base, since the logarithm of 0 or of a negative number would turn the result
// into 0, infinity or NaN. The callers therefore test or limit the energy first.
double Power(double base, double exponent) { return std::exp(exponent * std::log(base)); }

// A material or window code held as a float; -1 when it is not a number.
long Code(double v) { return std::isfinite(v) && std::fabs(v) < 1e6 ? std::lround(v) : -1; }

// Mass-absorption weight of an element in the specimen sum.
double SpecimenAbsorptionWeight(int z)
{
    const double zd = z;
    const double z4 = zd * zd * zd * zd;
    double f = 0.0;
    // The weight is Z^4 times a factor falling linearly within each range. For Z 6 it is 1296 *
    // (3.7812 - 1.9326), about 2396. An atomic number outside 1..105 falls through all ranges and
    // keeps the weight 0.
    if (z >= 1 && z <= 10) f = z4 * (3.7812 - 0.3221 * zd);
    else if (z >= 11 && z <= 29) f = z4 * (0.05906 - 0.001378 * zd);
    else if (z >= 30 && z <= 60) f = z4 * (0.004592 - 5.845e-5 * zd);
    // The Z^4 correction belongs to the heaviest range alone (Z 61..84).
    else if (z >= 61 && z <= 105) {
        f = z4 * (0.0004444 - 3.5072e-6 * zd);
        // Raises the weight by about 3 % at Z 61 and 11 % at Z 84.
        if (z < 85) f *= 1.0 + 2.3e-9 * z4;
    }
    return f;
}

// Sorted edges with the running sum of their jumps, to give the sum of all jumps up to an
// energy: below it (strict), as the channel loop passes them, or up to and including it, as
// a line records its absorption.
class EdgeSums {
public:
    // Only a reference to the edge list is kept, so the list must outlive this object, must
    // already be sorted by energy and must not change afterwards.
    explicit EdgeSums(const std::vector<Edge>& edges) : edges_(edges)
    {
        running_.reserve(edges.size() + 1);
        running_.push_back(0.0);
        // Entry k holds the sum of the first k jumps. Jumps of 2 and 3 give 0, 2, 5, which is one
        // entry more than there are edges.
        for (const Edge& e : edges) running_.push_back(running_.back() + e.jump);
    }
    double UpTo(double energy, bool inclusive) const
    {
        // The two searches differ only for an edge lying exactly at the energy. With edges at 1
        // and 2 keV and jumps 2 and 3, UpTo(2, false) gives 2 and UpTo(2, true) gives 5.
        auto it = inclusive
                      ? std::upper_bound(edges_.begin(), edges_.end(), energy,
                                         [](double v, const Edge& e) { return v < e.energy; })
                      : std::lower_bound(edges_.begin(), edges_.end(), energy,
                                         [](const Edge& e, double v) { return e.energy < v; });
        // The iterator's distance is the number of edges counted, 0 up to edges_.size(), and the
        // leading 0.0 in running_ makes each of these a valid index.
        return running_[static_cast<std::size_t>(it - edges_.begin())];
    }

private:
    const std::vector<Edge>& edges_;
    std::vector<double> running_;
};

// Transmission of the specimen and the detector layers at one energy.
struct TransmissionModel {
    // The primary energy goes in uncapped, because DepthAbsorptionSplit applies its own limit of
    // 20 keV and also needs the true value. The absorption sums are not stored here: they change
    // with energy and are passed on every call.
    double e0 = 0.0;
    double meanZ = 0.0;
    double path = 1.0;
    int level = 6;
    bool efficiencyOnly = false;
    double activeMm = 0.0;

    double Transmission(double e, double specimenSum, double detectorSum) const
    {
        const double lec = LowEnergyAbsorptionCorrection(e);
        // Negative factor that turns an absorption sum into an exponent. It fades as E^-3.162, so
        // the same sum absorbs far less at high energy; at 1 keV it is -1129.
        const double m = -1129.0 / Power(e, 3.162);
        // Efficiency mode leaves the specimen out altogether, so specimenSum is ignored here.
        if (efficiencyOnly) return std::exp(m * detectorSum / lec);
        // The specimen's exponent is divided by both low-energy corrections, that of the detector
        // layers by lec alone.
        const double q = SpecimenAbsorptionCorrection(e) * lec;
        const DepthSplit d = DepthAbsorptionSplit(static_cast<float>(specimenSum),
                                                  static_cast<float>(e0),
                                                  static_cast<float>(meanZ),
                                                  static_cast<float>(e),
                                                  static_cast<float>(path), level);
        // The four depth slices multiply as one exponential of their summed exponents.
        double slices = d.a0;
        // A weight of 1 means there was no split and a0 is the whole sum. After a split the weight
        // of 0.25 makes slices * weight the mean of the four sums.
        if (d.weight < 1.0f) slices += static_cast<double>(d.a1) + d.a2 + d.a3;
        return std::exp(m * (slices * d.weight / q + detectorSum / lec));
    }

    // Absorption probability of the active layer; 1 up to 2.3 keV.
    double Active(double e) const
    {
        // Above 2.3 keV the probability depends on the active thickness: 3 mm gives about 0.97 at
        // 20 keV. A thickness of 0 gives 0 there, and with it a zero transmission product at any
        // reference energy above 2.3 keV.
        if (e <= 2.3) return 1.0;
        return 1.0 - std::exp(-4602.0 * activeMm / Power(e, 2.77));
    }
};

// The level is flat at 300 up to two thirds of the primary energy and then falls to 0 at the
// primary energy. The loop starts at channel 1 because energy 0 has no logarithm and cannot
// divide; channel 0 keeps the 0 set by the caller.
void TubeContinuum(std::span<double> spectrum, int channels, float e0, double w)
{
    if (!(e0 > 0.0f) || !(w > 0.0)) return;
    const double ec = 2.0 * e0 / 3.0;
    // Equals 0.5 for any e0, which makes the falling branch meet the flat one at ec. For e0 = 30
    // the break is at 20 keV, where 10 * 300 / 20 / 0.5 is again 300; at 25 keV the value is 120.
    const double r = (e0 - ec) / ec;
    for (int i = 1; i < channels; ++i) {
        const double e = static_cast<float>(i * w);
        double v = 300.0;
        // Low-energy absorption of the scattered spectrum: about 0.36 of the level is left at 2
        // keV and about 0.0001 at 1 keV.
        if (e < 6.0) v *= std::exp(0.015 * (-610.3 / Power(e, 3.162)));
        if (e > ec) v = (e0 - e) * v / e / r;
        spectrum[i] = std::max(v, 0.0);  // the scatter continuum ends at the primary energy
    }
}

}  // namespace

// The result divides the specimen's absorption exponent, so a larger value means weaker
// absorption. The curve reaches 1 at 1.5 keV, where 0.0807 + 0.9194 joins the constant part
// without a step; at 0.5 keV it is about 3.1.
double SpecimenAbsorptionCorrection(double energyKeV)
{
    if (energyKeV <= 0.0 || energyKeV >= 1.5) return 1.0;
    return 0.2722 / (energyKeV * energyKeV * energyKeV) + 0.91935;
}

// Also a divisor of the exponent, used for the specimen and the detector layers. At 0.27 keV it is
// about 1.95, and near 0.54 keV it comes down to about 1.005.
double LowEnergyAbsorptionCorrection(double energyKeV)
{
    if (energyKeV <= 0.0 || energyKeV >= 0.54) return 1.0;
    return 0.5089 / energyKeV + 0.06278;
}

// Each further slice carries an equal amount f * a less absorption than the one before. For Z 26,
// e0 20, 1 keV and path factor 1, k is 2.33, g 0.1316 and h 0.2, so f is about 0.061; the slices
// are 1, 0.94, 0.88 and 0.82 of the sum, with a mean of about 0.91.
DepthSplit DepthAbsorptionSplit(float absorptionSum, float e0, float meanZ, float energyKeV,
                                float pathFactor, int /*level*/)
{
    DepthSplit d;
    d.a0 = absorptionSum;
    d.weight = 1.0f;
    const double e0c = std::min(static_cast<double>(e0), 20.0);
    // Positive only while the energy is below a tenth of the capped primary energy, hence below 2
    // keV from 20 keV upwards. At higher energies the sum stays undivided.
    const double g = 0.01316 * e0c - 0.1316 * energyKeV;
    // Path factors below 0.75 leave h at 0, which makes all four slices equal and gives the same
    // transmission as no split. From 0.75 to 2 it rises linearly to 1, for example 0.2 at a path
    // factor of 1.
    double h = 0.0;
    if (pathFactor >= 2.0f) h = 1.0;
    else if (pathFactor >= 0.75f) h = 0.8 * pathFactor - 0.6;
    if (!(g > 0.0)) return d;
    double k = 0.0;
    if (meanZ > 14.0f) {
        k = (0.05263 * meanZ - 0.1053) * (0.24 * e0c - 2.8);
        // Ramp that brings the effect in gradually between Z 14, where it is close to 0, and Z 27,
        // where it is close to 1.
        if (meanZ < 27.0f) k *= 0.07692 * meanZ - 1.07692;
    }
    // This limit uses the uncapped primary energy. It runs from 2.5 at 20 keV to 4.0 at 25 keV and
    // meets the constant parts at both ends.
    double cap = 0.3 * e0 - 3.5;
    if (e0 <= 20.0f) cap = 2.5;
    else if (e0 >= 25.0f) cap = 4.0;
    k = std::min(k, cap);
    // Reached with k at 0 for a mean Z up to 14, or with k negative when the primary energy is
    // below about 11.7 keV. Written as a negated test, it also returns the undivided sum for a
    // NaN.
    if (!(k > 0.0)) return d;
    const double f = k * g * h;
    const double a = absorptionSum;
    // A large f * a would push the later slices below 0 and turn absorption into gain, so each is
    // held at 0.
    d.a1 = static_cast<float>(std::max(d.a0 - f * a, 0.0));
    d.a2 = static_cast<float>(std::max(d.a1 - f * a, 0.0));
    d.a3 = static_cast<float>(std::max(d.a2 - f * a, 0.0));
    d.weight = 0.25f;
    return d;
}

// Collects the edges of detector and specimen, forms the base sums, fixes the scale at half the
// primary energy and then walks the channels upwards, adding jumps as edges are passed. The line
// factors come last and use the same base sums and edge lists, so a change to either affects both
// the continuum and the lines.
void SimulateSpectrum(std::span<double> spectrum, int count, std::span<const int> z,
                      std::span<float> conc, float e0, std::span<const SpecimenEdgeRow> edges,
                      bool thinWindow, DetectorSpan det, float pathFactor, bool highResolution,
                      double channelWidthKeV, int level, std::span<SpecimenLineRow> lines,
                      const ContinuumSettings& settings)
{
    const double w = channelWidthKeV;
    // With a primary energy of 0 the last channel is 0, so the channel loop does not run and the
    // spectrum stays empty.
    if (!std::isfinite(e0)) e0 = 0.0f;
    const int channels =
        static_cast<int>(std::min<std::size_t>(spectrum.size(), highResolution ? 12000 : 6000));
    // Stale channels of an earlier run in the other mode must not survive.
    std::fill(spectrum.begin(), spectrum.end(), 0.0);

    if (!settings.electronExcitation) {
        TubeContinuum(spectrum, channels, e0, w);
        return;
    }

    // The shortest of the four spans sets the limit, so one index can be used for all of them.
    std::size_t limit = std::min({z.size(), conc.size(), edges.size(), lines.size(),
                                  std::size_t{30}});
    const int n = std::clamp(count, 0, static_cast<int>(limit));
    // Cleared before the return below, so that an unusable channel width leaves 0 rather than
    // factors from an earlier call.
    for (int i = 0; i < n; ++i)
        for (LineValue& line : lines[i]) line.intensity = 0.0;
    if (!(w > 0.0) || channels < 2) return;

    const bool nov2012 = settings.nov2012Model;
    const bool efficiencyOnly = settings.efficiencyOnly;
    const long long last = std::min<long long>(TruncIndex(e0 / w), channels - 1);

    // Detector parameters; a negative dead layer is SiO2, split into its O and Si shares.
    double d[8];
    // Working copy in double precision, since the caller's parameters are read-only and the dead
    // layer is rewritten below.
    for (int k = 0; k < 8; ++k) d[k] = det[k];
    double oxygenOxide = 0.0;
    double siliconOxide = 0.0;
    // A value of -0.1 gives 0.05326 for oxygen and 0.04674 for silicon. The entry itself is then
    // set to 0, so that later terms in d[4] do not count a negative thickness.
    if (d[4] < 0.0) {
        oxygenOxide = -d[4] * 0.5326;
        siliconOxide = -d[4] * 0.4674;
        d[4] = 0.0;
    }
    // The elements that form the continuum may be fewer than the n whose lines receive a factor at
    // the end.
    int elementCount = n;
    if (z.size() > 1 && z[1] == 0) {
        conc[1] = 0.0f;
        elementCount = std::min(n, 1);
    }
    // Above 20 keV only a third of the excess counts: 30 keV acts as 23.3 keV.
    const double e0Eff = e0 <= 20.0f ? e0 : 20.0 + (e0 - 20.0) / 3.0;
    const double low = thinWindow ? 0.11 : 0.6;
    long contact = Code(d[1]);
    if (contact != 79 && contact != 28 && contact != 13) contact = 79;
    // The two branches meet at a path factor of 1; a factor of 0.5 gives a weight of 0.8.
    const double pathWeight = pathFactor < 1.0f ? 0.4 * pathFactor + 0.6 : pathFactor;

    // Absorption edges of the detector layers.
    std::vector<Edge> detectorEdges;
    // Edges outside the channel range are dropped here, so they enter neither the channel loop nor
    // the line sums.
    auto addDetectorEdge = [&](double energy, double jump) {
        const long long ch = TruncIndex(energy / w);
        if (ch >= 1 && ch <= channels - 1) detectorEdges.push_back({energy, jump});
    };
    if (d[4] > 0.0 || siliconOxide > 0.0) addDetectorEdge(1.839, (d[4] + siliconOxide) * 0.00426);
    if (oxygenOxide > 0.0) addDetectorEdge(0.5431, oxygenOxide * 0.000287);
    const double t = d[3];
    if (contact == 79) {
        if (nov2012) {
            // The five shares add up to 1, so beyond 3.425 keV these edges have added the same
            // total as the single edge at 2.206 keV in the other model.
            const double b = 4.36e-5 * t;
            addDetectorEdge(2.206, b * 0.443);
            addDetectorEdge(2.291, b * 0.195);
            addDetectorEdge(2.743, b * 0.204);
            addDetectorEdge(3.148, b * 0.093);
            addDetectorEdge(3.425, b * 0.065);
            // This edge and the next lie below the 0.09 keV at which the channel loop begins, so
            // their jumps are already included at its first channel.
            addDetectorEdge(0.083, 2.259e-7 * t * 0.409);
            addDetectorEdge(0.087, 2.439e-7 * t * 0.139);
            addDetectorEdge(0.334, 2.191e-6 * t * 0.129);
            addDetectorEdge(0.352, 2.387e-6 * t * 0.104);
            addDetectorEdge(0.546, 4.887e-6 * t * 0.099);
            addDetectorEdge(0.644, 6.398e-6 * t * 0.07);
            addDetectorEdge(0.759, 8.365e-6 * t * 0.05);
        } else {
            addDetectorEdge(2.206, 4.36e-5 * t);
        }
    } else if (contact == 28) {
        if (nov2012) {
            const double b = 5.48e-6 * t;
            addDetectorEdge(0.855, b * 0.611);
            addDetectorEdge(0.872, b * 0.251);
            addDetectorEdge(1.008, b * 0.138);
            addDetectorEdge(0.112, 4.5e-6 * t * 0.065);
        } else {
            addDetectorEdge(0.855, 5.48e-6 * t);
        }
    } else {
        // The contact thickness is in nm, hence a coefficient a thousandth of the 0.003795 used
        // for the aluminium of a thin window.
        addDetectorEdge(1.559, 3.795e-6 * t);
    }
    double layer[6] = {};
    if (thinWindow) {
        const double* row = nullptr;
        switch (Code(d[5])) {
        case 2: row = kWindowPolymer; break;
        case 6: row = kWindowLightShield; break;
        case 7: row = kWindowSi3N4; break;
        default: break;
        }
        if (row)
            for (int k = 0; k < 6; ++k) layer[k] = row[k] * d[6];
        // The ice is split by mass, 12/44 carbon and 32/44 oxygen: 1 um adds 0.27 to carbon and
        // 0.73 to oxygen. It counts even if the window type has no row.
        if (d[7] > 0.0) {  // CO2 ice on the window
            layer[kC] += d[7] * 12.0 / 44.0;
            layer[kO] += d[7] * 32.0 / 44.0;
        }
        addDetectorEdge(0.2842, layer[kC] * (nov2012 ? 0.000316 : 0.0001975));
        addDetectorEdge(0.4099, layer[kN] * (nov2012 ? 0.000235 : 0.000129));
        addDetectorEdge(0.5431, layer[kO] * 0.000287);
        addDetectorEdge(1.559, layer[kAl] * 0.003795);
        addDetectorEdge(1.839, layer[kSi] * 0.00426);
        addDetectorEdge(0.188, layer[kB] * (nov2012 ? 0.00021 : 3.7e-5));
    }

    // Absorption edges of the specimen's elements.
    std::vector<Edge> specimenEdges;
    if (!efficiencyOnly) {
        for (int i = 0; i < elementCount; ++i) {
            const int zi = z[i];
            double reference = 0.0;
            // Index b runs over K (1), L3 to L1 (2 to 4), M5 to M1 (5 to 9) and N7 to N1 (10 to
            // 16). The first nine come from the caller's row; the rest come from the table, whose
            // columns run the other way, so b = 10 reads column 6.
            for (int b = 1; b <= 16; ++b) {
                double ec = 0.0;
                if (b <= 9) ec = edges[i][b - 1];
                else if (zi >= 73 && zi <= 95) ec = kNEdgeEnergies[zi - 73][16 - b];
                // Holds the first edge of the current shell (K, L3, M5 or N7) for the factors
                // below. It is set before the tests that skip edges, so that L2 and L1 still see
                // their L3 when that one is left out.
                if (b == 1 || b == 2 || b == 5 || b == 10) reference = ec;
                // Also skips absent edges, which are 0 and have no logarithm.
                if (!(ec > low)) continue;
                const long long ch = TruncIndex(ec / w);
                if (ch < 1 || ch > channels - 1) continue;
                double c4 = 7.03e-10;
                if (b > 1) {
                    // For edges other than K the factor on 7.03e-10 is 0.8908 up to 1 keV, rises
                    // to about 2.35 at 2.6 keV, falls towards 1.67 and is 1 from 2.8 keV on.
                    if (ec <= 1.0) c4 = 0.8908 * 7.03e-10;
                    else if (ec < 2.6) c4 = (0.91 * ec - 0.0192) * 7.03e-10;
                    else if (ec < 2.8) c4 = (11.05 - 3.35 * ec) * 7.03e-10;
                }
                double jump = (e0Eff * e0Eff - ec * ec) * (7678.0 / Power(ec, 1.53)) * c4
                              * pathWeight;
                // An edge above the effective primary energy makes the difference of squares
                // negative; it must not lower the absorption.
                jump = std::max(jump, 0.0);
                const bool lShell = b > 1 && b < 5;
                if (lShell && reference < 2.8) jump *= 1.3;
                if (b > 4) jump *= 1.5;
                // Dip centred on 2.5 keV, where the factor is 0.6 squared, or 0.36. It returns to
                // 1 at 1 and 4 keV, so there is no step at those ends.
                if (reference > 1.0 && reference < 4.0 && ((lShell && reference < 2.8) || b > 4))
                    jump *= Sqr(0.4 * Sqr((2.0 / 3.0) * (reference - 2.5)) + 0.6);
                // The factor ec^3.162 cancels the E^-3.162 of Transmission at the edge itself;
                // above the edge the contribution then fades with energy.
                jump = kEdgeWeight[b] * jump * conc[i] * Power(ec, 3.162);
                specimenEdges.push_back({ec, jump});
            }
        }
    }
    auto byEnergy = [](const Edge& a, const Edge& b) { return a.energy < b.energy; };
    // Both the binary search in EdgeSums and the channel loop, which only moves forward through
    // the list, rely on ascending energies.
    std::stable_sort(detectorEdges.begin(), detectorEdges.end(), byEnergy);
    std::stable_sort(specimenEdges.begin(), specimenEdges.end(), byEnergy);

    // Base sums of the specimen and the detector layers.
    double specimenSum = 0.0;
    double detectorSum = 0.0;
    double meanZ = 0.0;
    double meanZFactor = 0.0;
    if (!efficiencyOnly) {
        for (int i = 0; i < elementCount; ++i) {
            const double c = conc[i];
            const double part = e0Eff * e0Eff * 5.55e-10 * SpecimenAbsorptionWeight(z[i]) * c
                                * pathWeight / 1.19155;
            specimenSum += std::max(part, 0.0);
            // A mean by mass fraction, which presumes that the fractions add up to about 1. In
            // efficiency mode it stays 0.
            meanZ += z[i] * c;
        }
        meanZFactor = 1.2e-5 * meanZ * meanZ;
        if (nov2012) {
            // A detector term that depends on the specimen: constant up to a mean Z of 37, falling
            // linearly to about 9.6e-6 near 46, then 7.985e-6 up to 80 and nothing from there on.
            if (meanZ <= 37.0) detectorSum += 2.3955e-5;
            else if (meanZ < 46.0) detectorSum += 8.3044e-5 - 1.597e-6 * meanZ;
            else if (meanZ < 80.0) detectorSum += 7.985e-6;
        }
    }
    if (!thinWindow) detectorSum += 0.0001 * d[0];
    if (oxygenOxide > 0.0) detectorSum += oxygenOxide * (nov2012 ? 0.000346 : 0.00068);
    if (!nov2012) {
        if (contact == 79) detectorSum += 0.00025 * d[4] + 1.07e-6 * d[3];
        else if (contact == 28) detectorSum += 0.00025 * d[4] + 6e-6 * d[3];
        else detectorSum += 0.00025 * d[4] + 1.92e-7 * d[3];
    } else {
        if (contact == 79) detectorSum += 2.5e-6 * d[3];
        else if (contact == 28) detectorSum += 5.1e-6 * d[3];
        else detectorSum += 1.9e-7 * d[3];
        detectorSum += 0.00025 * (d[4] + siliconOxide);
    }
    if (thinWindow) {
        if (!nov2012) {
            detectorSum += 0.00039 * layer[kC] + 0.00046 * layer[kN] + 0.00068 * layer[kO]
                           + 0.00019 * layer[kAl] + 0.00025 * layer[kSi] + 0.00013 * layer[kB];
            // Both factors, together about 1.036, act on the whole sum so far, contact and dead
            // layer included, so they have to follow those additions. In the other model the 0.9
            // applies to the window layers alone.
            detectorSum *= 0.7;
            detectorSum *= 1.4806529;
        } else {
            detectorSum += 0.9 * (0.00037 * layer[kC] + 0.00024 * layer[kN] + 0.000346 * layer[kO]
                                  + 0.00019 * layer[kAl] + 0.000325 * layer[kSi]
                                  + 0.00022 * layer[kB]);
        }
    }

    // First channel at 0.09 keV. With a thin window the base sums hold the absorption above
    // the light-element edges: take their jumps off below 1 keV, so the channel loop adds
    // them back as it passes each edge.
    long long start = std::max<long long>(1, TruncIndex(0.09 / w) - 1);
    while (start * w < 0.09) ++start;
    const double startEnergy = start * w;
    if (thinWindow) {
        // The sum is held at 0 if the jumps taken off exceed the base. A base of 5 with a jump of
        // 2 starts at 3 and is back at 5 beyond the edge.
        for (const Edge& e : specimenEdges)
            if (e.energy > startEnergy && e.energy <= 1.0)
                specimenSum = std::max(specimenSum - e.jump, 0.0);
        for (const Edge& e : detectorEdges)
            if (e.energy > startEnergy && e.energy <= 1.0)
                detectorSum = std::max(detectorSum - e.jump, 0.0);
    }

    TransmissionModel model;
    model.e0 = e0;
    model.meanZ = meanZ;
    model.path = pathFactor;
    model.level = level;
    model.efficiencyOnly = efficiencyOnly;
    model.activeMm = d[2];

    // Normalisation: 500 counts at half the primary energy before the mean-Z factor. The
    // sums there are those the channel loop reaches at that channel.
    const EdgeSums specimenJumps(specimenEdges);
    // The edge lists must stay unchanged from here on, because both EdgeSums objects refer to them
    // and hold sums computed now.
    const EdgeSums detectorJumps(detectorEdges);
    const long long refChannel = TruncIndex(0.5 * e0 / w);
    // Rounded down to the channel grid, so that the reference is an energy the channel loop really
    // visits.
    const double eRef = refChannel * w;
    double scale = 0.0;
    if (eRef > low) {
        const double atRef = model.Transmission(eRef, specimenSum + specimenJumps.UpTo(eRef, false),
                                                detectorSum + detectorJumps.UpTo(eRef, false))
                             * model.Active(eRef);
        // Inverts the formula of the channel loop, so that the value at eRef comes out as 500.
        // Without a usable transmission the scale stays 0 and the continuum remains empty, except
        // in efficiency mode, which needs no scale.
        if (atRef > 0.0 && std::isfinite(atRef))
            scale = 500.0 * 1e-6 / (e0 - eRef) * eRef / (meanZFactor * eRef + 1.0) / atRef;
    }

    // Channel loop.
    if (efficiencyOnly || scale > 0.0) {
        std::size_t nextSpecimen = 0;
        std::size_t nextDetector = 0;
        double aSpec = specimenSum;
        double aDet = detectorSum;
        for (long long ch = start; ch <= last; ++ch) {
            const double e = ch * w;
            // The strict comparison matches UpTo(e, false) used for the reference; an edge exactly
            // at a channel's energy counts from the next channel on.
            while (nextSpecimen < specimenEdges.size() && specimenEdges[nextSpecimen].energy < e)
                aSpec += specimenEdges[nextSpecimen++].jump;
            while (nextDetector < detectorEdges.size() && detectorEdges[nextDetector].energy < e)
                aDet += detectorEdges[nextDetector++].jump;
            const double value = efficiencyOnly
                                     ? 10000.0
                                     : (meanZFactor * e + 1.0) * (e0 / e - 1.0) * scale * 1e6;
            const double v = value * model.Transmission(e, aSpec, aDet) * model.Active(e);
            // The comparison also turns a NaN into 0.
            spectrum[ch] = v > 0.0 ? v : 0.0;
        }
    }
    if (!efficiencyOnly) {
        // Applied after the normalisation, so the level at half the primary energy becomes 500
        // times this factor: about 450 for a mean Z of 26 and about 1200 for 79.
        const double zFactor = 7.338 * meanZ / (0.5526 * meanZ + 197.4);
        for (long long ch = 1; ch <= last; ++ch) spectrum[ch] *= zFactor;
    }

    // Transmission factor of every line: the sums of all edges up to its own energy (also
    // above the last channel the loop reached), recorded in single precision.
    for (int i = 0; i < n; ++i) {
        for (LineValue& line : lines[i]) {
            const double el = line.energy;
            if (!(el > 0.0)) continue;
            // Inclusive, so a line exactly at an edge energy is absorbed with that edge's jump.
            const float aSpec = static_cast<float>(specimenSum + specimenJumps.UpTo(el, true));
            const float aDet = static_cast<float>(detectorSum + detectorJumps.UpTo(el, true));
            // Holds the transmission only; the absorption probability of the active layer is not
            // part of it.
            line.intensity = model.Transmission(el, aSpec, aDet);
        }
    }
}

}  // namespace orvane::sim
