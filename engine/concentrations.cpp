// Concentration helpers of the element list: normalisation, transition factors, start
// concentrations from peak-to-background ratios, and the relative line-generation factor
// of an element series.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

// Scales the concentrations to a sum of 1, so 2, 1, 1 becomes 0.5, 0.25, 0.25. List entries count
// from 1.
void Engine::normconc()
{
    const int count = std::clamp(element_count, 0, kListSize);
    double sum = 0;
    for (int i = 1; i <= count; ++i) sum += element_list[i].conc;
    // An empty or all-zero list stays as it is; dividing by its sum would turn the entries into
    // NaN.
    if (sum == 0) return;
    for (int i = 1; i <= count; ++i)
        element_list[i].conc = static_cast<float>(element_list[i].conc / sum);
}

float Engine::entry_critical_energy(int i) const
{
    if (i < 1 || i > kListSize) return 0;
    const ElementEntry& e = element_list[i];
    // A series number outside 1 to 4 is read as series 1, so an unset series still yields an edge.
    return kant_energy(e.z, e.series >= 1 && e.series <= 4 ? e.series : 1);
}

// Sodium to calcium have no 3d electrons: their L series has no L-alpha line, and its lines
// sit at L_L and L_ETA (Ca 0.303 and 0.306 keV); rubidium to barium have no 4f electrons and no
// M-alpha line. The peak model and the simulation refer such a series to L_L (M_Z), and so do
// its background level and its evaluation: at the empty field's energy 0 they would read the
// background of channel 0 and the element 0.
float Engine::principal_line_energy(int z, int k) const
{
    const float e = line_energy(z, k);
    if (e > 0) return e;
    if (k == L_ALPHA1) return line_energy(z, L_L);
    if (k == M_ALPHA1_2) return line_energy(z, M_Z);
    return e;
}

// Returns 0 for an entry that takes part, else the reason it does not. Missing element data is
// tested first, then repetition, then excitation. An index outside the list also gives 0.
std::int32_t Engine::entry_left_out_hint(int i, double ec, double e0) const
{
    if (i < 1 || i > kListSize) return 0;
    const int z = element_list[i].z;
    // Hydrogen and helium emit no line a detector sees; the tables hold lithium to americium.
    if (z < 3 || z > kMaxZ || !(A_Weight(z) > 0)) return kHintNoElementData;
    const bool excited = ec > 0 && ec < e0;
    for (int j = 1; j < i; ++j) {
        // Only earlier entries that are not excluded and whose edge lies below e0 make this one a
        // repeat, whatever their series. With edges of 20 and 2.5 keV for the same element at 15
        // keV, the first does not block the second.
        if (element_list[j].z != z || elem_excluded[j]) continue;
        const double ej = entry_critical_energy(j);
        if (ej > 0 && ej < e0) return kHintRepeatedElement;
    }
    return excited ? 0 : 1;
}

void Engine::uebergangswahrscheinlichkeiten()
{
    const int count = std::clamp(element_count, 0, kListSize);
    for (int i = 1; i <= count; ++i) {
        const ElementEntry& e = element_list[i];
        const double z = e.z;
        // The neutral factor stays for series 3 and 4, for a Z outside the fitted ranges and when
        // the entry's transition switch is off.
        double p = 1.0;
        if (e.transition_on) {
            if (e.series == 1) {
                if (e.z >= 1 && e.z <= 19) p = 1.052 - 0.000439 * z * z;
                else if (e.z >= 20 && e.z <= 29) p = 0.896 - 0.0006575 * z;
                else if (e.z >= 30 && e.z <= 92) p = 1.0366 - 0.00682 * z + 4.815e-5 * z * z;
            } else if (e.series == 2) {
                if (e.z >= 1 && e.z <= 67) p = 1.9266 - 0.03672 * z + 0.0003035 * z * z;
                else if (e.z >= 68 && e.z <= 92) p = 1.0327 - 0.0032 * z;
            }
        }
        transition_state[i] = static_cast<float>(p);
    }
}

// Takes each entry's peak-to-background ratio from single channels of spec_work, corrects it by
// transition factor and series, derives oxygen from the other entries, then normalises and records
// the fractions by Z.
void Engine::startkonzentrationen()
{
    if (oxygen_index >= 1 && oxygen_index <= kListSize) element_list[oxygen_index].conc = 0;
    element_count = std::clamp(element_count, 0, kListSize);
    const int count = element_count;
    const double gain = energy_gain;
    const int marks = std::clamp(line_mark_count, 0, kMaxLineMarks + 1);
    const double e_last = channel_energy(work_last_channel);

    auto counts_at = [&](int c) { return (c >= 0 && c < kChannels) ? static_cast<double>(spec_work[c]) : 0.0; };

    for (int i = 1; i <= count; ++i) {
        ElementEntry& entry = element_list[i];
        const double e = entry.line_energy_b;
        // Twice the half-width, rounded to whole channels and turned into energy: 7.6 channels at
        // a gain of 0.01 give 2 * 8 * 0.01 = 0.16.
        const double w = 2.0 * detail::round_even(halbwertsb(static_cast<float>(e))) * gain;
        double b = e + w;
        // Move the background point past line marks; b only grows, so every mark moves it at
        // most once, and the bound keeps a bad mark list from looping.
        for (int guard = 0, m = 2; m <= marks - 1 && guard <= kMaxLineMarks * 2; ++m) {
            const double mark = channel_energy(detail::round_even(line_marks[m]));
            // With w = 0.16, gain 0.01 and b = 6.56, a mark at 6.60 moves b to 6.76. The mark then
            // fails the second test, as 6.61 is above it. A mark too close to the spectrum's end
            // moves nothing.
            if (b + w > mark && b - w + gain < mark && e_last - w > mark) {
                b = mark + w;
                // The loop's increment brings m back to 2, so marks already passed are tested
                // against the new b.
                m = 1;
                ++guard;
            }
        }

        // A small positive start value for a peak that does not rise above its background, or a
        // background without counts.
        double r = 0.01;
        if (gain > 0) {
            const int cb = std::max(1, energy_channel(static_cast<float>(b)));
            const double bc = counts_at(cb);
            if (bc > 0) {
                // 500 counts over a background of 200 give 1.5.
                r = counts_at(energy_channel(entry.principal_energy)) / bc - 1.0;
                if (r <= 0) r = 0.01;
            }
        }

        const double t = transition_state[i];
        double conc = t != 0 ? r / t : r;
        if (entry.series != 1) conc *= 2.7;
        if (elem_excluded[i]) conc = 0;
        // Assigned after the exclusion, so a fixed value wins over it. It still passes through
        // normconc below and keeps its value only if the sum is already 1.
        if (elem_fixed[i]) conc = elem_fixed_conc[i];
        // An entry the evaluation leaves out is no part of the specimen.
        if (entry_left_out_hint(i, entry_critical_energy(i), beam_energy) != 0) conc = 0;
        entry.conc = static_cast<float>(conc);
    }
    for (int i = count + 1; i <= kListSize; ++i) element_list[i].conc = 0;
    start_conc_done = true;

    // Oxygen's own peak estimate is replaced by the oxygen bound to the others: mass over atomic
    // weight, times oxygen atoms per atom, times 16. This must precede normconc so that oxygen
    // shares the common scale.
    if (oxygen_index >= 1 && oxygen_index <= count) {
        double o = 0;
        for (int i = 1; i <= count; ++i) {
            if (i == oxygen_index) continue;
            const double a = A_Weight(element_list[i].z);
            if (a > 0) o += static_cast<double>(element_list[i].conc) * elem_oxygen_ratio[i] * 16.0 / a;
        }
        element_list[oxygen_index].conc = static_cast<float>(o);
    }

    normconc();
    for (int i = 1; i <= count; ++i) {
        const int z = element_list[i].z;
        // Skipping left-out entries keeps a repeated element's zero from overwriting the fraction
        // of its first entry. The bounds on z protect the array index.
        if (z >= 1 && z <= kMaxZ && entry_left_out_hint(i, entry_critical_energy(i), beam_energy) == 0)
            given_fractions[z] = element_list[i].conc;
    }
}

// Entry k's estimate by its line-generation factor: its measured P/B over the factor; 0 when
// either is not positive.
double Engine::line_generation_estimate(int k, const float edges[kListSize], const float measured[kListSize]) const
{
    if (k < 1 || k > kListSize || !edges || !measured) return 0.0;
    // line_generation_factor writes only slot k - 1 and needs both arrays, though just the factor
    // is used here.
    float factors[kListSize] = {}, weighted[kListSize] = {};
    line_generation_factor(k, edges, weighted, factors);
    return factors[k - 1] > 0 && measured[k - 1] > 0 ? measured[k - 1] / factors[k - 1] : 0.0;
}

// Builds the factor from overvoltage, Z, fluorescence yield and empirical corrections per element,
// then stores it plain and multiplied by the entry's present concentration. Entry k is 1-based,
// the arrays 0-based.
void Engine::line_generation_factor(int k, const float edges[kListSize], float weighted[kListSize],
                                    float factors[kListSize]) const
{
    if (k < 1 || k > kListSize || !edges || !weighted || !factors) return;
    const ElementEntry& entry = element_list[k];
    const int z = entry.z;
    const int series = entry.series;
    const double ec = edges[k - 1];
    const double e0 = beam_energy;

    double f = 0;
    // At or below the edge the factor stays 0; a negative base would make the power NaN.
    if (e0 > ec && ec > 0 && z > 0) {
        const double u = e0 / ec;
        // A beam of 20 keV on a 5 keV edge gives u = 4 and 3^0.67 = 2.09, divided by Z squared.
        f = std::pow(u - 1.0, 0.67) / (static_cast<double>(z) * z);

        if (series == 2) {
            if (ec > 0.9) f *= 2.7;
            else if (ec >= 0.6) f *= 1.3 * 1.3;
            else f *= 1.3 * 2.0;
        } else if (series == 3) {
            if (ec <= 1.0) f *= ec >= 0.7 ? 1.5 : 4.0;
            else if (ec <= 1.8) f *= 10.625 * ec - 9.125;
            else f *= 10.0;
        }

        if (series == 4) f *= 0.06;
        else f *= fluores_yield(z, series);

        f *= 1084208.81787;

        const bool v7 = model_version >= 7;
        // Corrections multiply, so they stack across blocks: from version 7 on, Z = 14 in series 2
        // gets 0.92 and then 10, together 9.2.
        auto apply = [&](int zz, double factor) {
            if (z == zz) f *= factor;
        };
        auto apply_range = [&](int lo, int hi, double factor) {
            if (z >= lo && z <= hi) f *= factor;
        };
        if (!v7) {
            apply(4, 20000); apply(5, 180); apply(6, 4); apply(7, 0.5); apply(90, 0.5);
        } else {
            apply(4, 12); apply(5, 2.5); apply(6, 1.09); apply(7, 0.28); apply(8, 0.349);
            apply_range(9, 13, 0.737); apply(14, 0.92);
        }
        if (series == 2) {
            if (!v7) {
                apply(14, 5000); apply(15, 10000); apply(16, 10000); apply(17, 180); apply(18, 5);
            } else {
                apply(14, 10); apply(15, 3); apply(16, 2.5); apply(17, 2.5); apply(18, 1);
                apply(19, 0.13); apply(20, 0.49); apply(21, 0.61); apply(22, 0.75); apply(23, 0.8);
                apply(24, 0.93); apply(25, 0.92 * 0.95); apply(27, 0.95); apply(28, 0.96);
                if (!contact_marker) {
                    // Falls from 0.93 at Z = 80 to 0.5 at Z = 90, where the constant for heavier
                    // elements takes over.
                    if (z >= 80 && z <= 90) f *= 4.37 - 0.043 * z;
                    if (z > 90) f *= 0.5;
                }
            }
        } else if (series == 3) {
            if (!v7) {
                apply(36, 5000); apply(37, 10000); apply(38, 27000); apply(39, 60000);
                apply(40, 27000); apply(41, 1800); apply(42, 240); apply(43, 60); apply(44, 25);
                apply(45, 0.9); apply(46, 3); apply(47, 0.5);
            } else {
                apply_range(36, 40, 50); apply(41, 12); apply(42, 4); apply(43, 1.44);
                apply(44, 1.14); apply(45, 0.0625); apply(46, 0.3); apply(47, 0.1); apply(48, 0.13);
                apply(49, 0.17); apply(50, 0.25); apply(51, 0.2); apply(52, 0.41); apply(53, 0.77);
                apply(54, 0.27); apply(55, 0.85); apply(56, 0.86); apply(57, 0.88); apply(58, 0.89);
                apply(59, 0.91);
                if (!contact_marker) apply_range(69, 76, 0.7);
            }
        } else if (series == 4 && v7 && !thin_film_mode) {
            static constexpr double kN[23] = {0.003, 0.004, 0.006, 0.011, 0.014, 0.01, 0.01, 0.01,
                                              0.02,  0.06,  0.08,  0.14,  0.15,  0.16, 0.17, 0.18,
                                              0.19,  0.2,   0.2,   0.2,   0.2,   0.2,  0.2};
            // The table starts at Z = 73 and its 23 values end at Z = 95, so the range test also
            // guards the index; Z = 75 reads 0.006.
            if (z >= 73 && z <= 95) f *= kN[z - 73];
        }
    }
    // Both slots are written even when the factor is 0, so no value of an earlier call survives.
    factors[k - 1] = static_cast<float>(f);
    weighted[k - 1] = static_cast<float>(f * entry.conc);
}

}  // namespace orvane
