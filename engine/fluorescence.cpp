// Fluorescence correction: the extra primary-line intensity excited in the specimen by the
// bremsstrahlung (continuum part) and by the characteristic lines of the other elements
// (characteristic part), for the quantification and for a composition given by a host.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Weight of a series in the absorber share: the share of the photoabsorption that falls
// on the analysed shell.
double series_weight(int series)
{
    return series == 1 ? 1.0 : series == 2 ? 0.15 : 0.2;
}

}  // namespace

int Engine::deepest_excited_series(int z, double e0) const
{
    if (z < 11) return 1;
    int s = 1;
    while (s < 3 && !(kant_energy(z, s) > 0)) ++s;
    while (s < 3 && kant_energy(z, s) > e0) ++s;
    return s;
}

double Engine::fluorescence_factor(int n, const std::int32_t z[], const std::int32_t series[],
                                   const double conc[], const double critical[],
                                   const double line[], int i, double e0, bool thin_film,
                                   std::int32_t* hint) const
{
    if (!z || !series || !conc || !critical || !line || i < 0 || i >= n || n > kListSize) return 1.0;
    if (thin_film) return 1.0;

    // How much of the radiation the other elements absorb, and which of their lines excite
    // entry i, belongs to the specimen, not to the series a list names for them: each other
    // element takes part by the deepest shell the beam ionises (K wherever E0 exceeds its K
    // edge, else L, else M), whatever series it is listed by. A list that names an element by
    // a shallower series (the simulation's L and M passes list every element by that series)
    // would otherwise weigh an iron matrix's absorption above its K edge as an L shell's and
    // give a dilute lead L line in iron half as much fluorescence again.
    std::int32_t own_series[kListSize];
    double own_critical[kListSize], own_line[kListSize];
    for (int k = 0; k < n; ++k) {
        own_series[k] = series[k];
        own_critical[k] = critical[k];
        own_line[k] = line[k];
        if (k == i || z[k] <= 0) continue;
        const int deepest = deepest_excited_series(z[k], e0);
        if (deepest == series[k]) continue;
        own_series[k] = deepest;
        own_critical[k] = kant_energy(z[k], deepest);
        own_line[k] = line_energy(z[k], deepest == 2 ? L_ALPHA1 : deepest == 3 ? M_ALPHA1_2 : K_ALPHA1);
    }
    series = own_series;
    critical = own_critical;
    line = own_line;

    // Share of the radiation of energy E absorbed by the analysed shell of entry i.
    auto share = [&](double e) {
        auto t = [&](int k) {
            double w = series_weight(series[k]);
            if (e < critical[k]) w *= 0.123;
            return w;
        };
        double sum = 0;
        for (int k = 0; k < n; ++k) {
            const double zk = z[k];
            sum += zk * zk * zk * conc[k] * t(k);
        }
        const double zi = z[i];
        return sum != 0 ? zi * zi * zi * t(i) / sum : 1.0;
    };

    const int si = series[i];
    const double zi = z[i];
    const double eci = critical[i];
    double zbar = 0;
    for (int k = 0; k < n; ++k) zbar += static_cast<double>(z[k]) * conc[k];

    const bool k_series = si == 1;
    const double q = k_series ? 0.924 - 0.00144 * zi : 0.548 - 0.00231 * zi;
    const double w = k_series ? 2.64e-6 : 1.53e-6;
    const double continuum = q * w * eci * A_Weight(z[i]) * zbar * share(eci);

    double sigma = 0;
    const double u = eci > 0 ? e0 / eci : 0.0;
    for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        const int sj = series[j];
        if (sj != 1 && sj != 2) continue;
        const int first = sj == 1 ? K_ALPHA1 : L_ALPHA1;
        const int last = sj == 1 ? K_BETA3 : L_GAMMA3;
        double highest = 0;
        for (int k = first; k <= last; ++k) highest = std::max(highest, static_cast<double>(line_energy(z[j], k)));
        if (!(highest > eci)) continue;
        // Neither element is ionised when E0 does not exceed its edge; the power law
        // below is only defined above both edges.
        const double ecj = critical[j];
        if (!(ecj > 0) || !(e0 > ecj) || !(u > 1) || z[j] <= 0) continue;

        double term = 0.5 * q * fluores_yield(z[j], sj) * conc[j] *
                      std::pow((e0 / ecj - 1.0) / (u - 1.0), 1.67) * zi / z[j] * share(line[j]);
        if (si == 1 && sj == 2) term *= 4.2;
        if (si == 2 && sj == 1) term *= 0.24;

        if (si == 1 || si == 2) {
            const double nj = sj == 1 ? 1.0 : 3.0;
            double r = 0;
            for (int k = first; k <= last; ++k) {
                const double ek = line_energy(z[j], k);
                if (!(ek > 0)) continue;
                const double ratio = line_ratio(z[j], k) / nj;
                if (si == 1) {
                    if (ek < kant_energy(z[i], 1)) r += ratio;
                } else {
                    if (ek < kant_energy(z[i], 21))
                        for (int m = 10; m <= 12; ++m) r += 0.251 * line_ratio(z[i], m) * ratio;
                    if (ek < kant_energy(z[i], 22))
                        for (int m = 13; m <= 17; ++m) r += 0.138 * line_ratio(z[i], m) * ratio;
                }
            }
            if (r > 0) term *= 1.0 - r;
        }
        if (term > 0.2 && hint) *hint = z[j];
        sigma += term;
    }
    return 1.0 + continuum + 0.765 * sigma;
}

void Engine::FLUORESCENSE_CORRECTION_P(float e0, int n, const std::int32_t z[kListSize],
                                       const std::int32_t series[kListSize],
                                       const float conc[kListSize], float f[kListSize]) const
{
    if (!z || !series || !conc || !f) return;
    n = detail::clamp_int(n, 0, kListSize);
    double c[kListSize], ec[kListSize], line[kListSize];
    std::int32_t zz[kListSize], ss[kListSize];
    for (int i = 0; i < n; ++i) {
        zz[i] = z[i];
        ss[i] = series[i];
        c[i] = conc[i];
        ec[i] = kant_energy(z[i], series[i]);
        const int index = series[i] == 2 ? L_ALPHA1 : series[i] == 3 ? M_ALPHA1_2 : K_ALPHA1;
        line[i] = line_energy(z[i], index);
        f[i] = 0;
    }
    for (int i = 0; i < n; ++i) {
        if (ec[i] <= 1.0 || ss[i] > 3 || ss[i] < 1) {
            f[i] = 1.0f;
            continue;
        }
        f[i] = static_cast<float>(fluorescence_factor(n, zz, ss, c, ec, line, i, e0, false, nullptr));
    }
}

void FLUORESCENSE_CORRECTION_P(float e0, int n, const std::int32_t z[kListSize],
                               const std::int32_t series[kListSize], const float conc[kListSize],
                               float f[kListSize])
{
    engine().FLUORESCENSE_CORRECTION_P(e0, n, z, series, conc, f);
}

}  // namespace orvane
