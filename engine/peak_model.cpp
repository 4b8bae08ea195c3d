// Peak and line-series model: one element and one series (K, L, M, N) turned into the
// line set a spectrum shows, with positions, relative intensities (L series weighted by
// subshell ionisation, fluorescence yields and Coster-Kronig transfer) and widths.
#include "engine/engine.h"
#include "engine/engine_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvane {

namespace {

// Turns an element and a series number into parallel arrays of line positions, intensities and
// widths. PEAK_MODELA does the work: it weights tabulated ratios by what the beam can excite,
// places the lines on the channel scale, applies optional absorption and scales the intensities to
// sum to 1. PEAK_MODEL fetches the atomic data for it, and the _P variants set beam or calibration
// members first, because the model reads these from the engine and not from arguments. Entries
// count from 1 within a series and are stored at index entry - 1; a position of 0 marks an absent
// line.
struct SeriesLines {
    int first_line;   // line number k of entry 1
    int count;        // lines in the series
    int line_offset;  // k = entry + line_offset
};

bool series_lines(int series, SeriesLines& out)
{
    switch (series) {
    case 1: out = {1, 5, 0}; return true;
    case 2: out = {6, 12, 5}; return true;
    case 3: out = {18, 9, 17}; return true;
    case 4: out = {1, 5, 0}; return true;
    default: return false;
    }
}

// Fixed line width of a wavelength-dispersive spectrum (keV), chosen by the energy offset.
double wds_fwhm(double offset)
{
    if (offset < 1.0) return 0.008;
    if (offset < 1.8) return 0.007;
    if (offset < 2.5) return 0.012;
    if (offset < 4.0) return 0.015;
    if (offset < 5.0) return 0.02;
    if (offset < 6.0) return 0.03;
    return 0.05;
}

// Edge code of the L subshell that an L-series entry (1..12) belongs to.
int l_subshell_code(int entry)
{
    if (entry <= 5) return 20;
    if (entry <= 8) return 21;
    return 22;
}

}  // namespace

float Engine::l_subshell_ionisation(int z, int code) const
{
    const double e = beam_energy > 0 ? static_cast<double>(beam_energy) : 100.0;
    const double ec = kant_energy(z, code);
    // The energy must exceed the edge, otherwise the logarithm below would get zero or a negative
    // argument.
    if (e <= ec || ec <= 0) return 0;
    // This is (e / ec - 1) to the power 1.67. At twice the edge energy the base is 1, so r is 1
    // and code 20 returns 2.03.
    const double r = static_cast<float>(std::exp(1.67 * std::log(e / ec - 1.0)));
    switch (code) {
    case 20: return static_cast<float>(r * 2.03);
    case 21: return static_cast<float>(r * 1.04);
    case 22: return static_cast<float>(r * 0.89);
    default: return static_cast<float>(r);
    }
}

void Engine::PEAK_MODELA(int z, const float ratios[kLineCount], const float coster[3],
                         std::int32_t& series, float positions[kLineSetSize],
                         float intensities[kLineSetSize], float widths[kLineSetSize])
{
    SeriesLines sl;
    // A series of 0 is the caller's only sign of failure; the output arrays are left untouched in
    // that case.
    if (!ratios || !coster || !positions || !intensities || !widths || !series_lines(series, sl)) {
        series = 0;
        return;
    }
    const double e0 = beam_energy;
    const double f13 = coster[0], f12 = coster[1], f23 = coster[2];

    // Subshell weights of the L series from the vacancy transfer L1 -> L2 -> L3.
    double w_l3 = 1, w_l2 = 1, w_l1 = 1;
    double ion20 = 0, ion21 = 0, ion22 = 0;
    if (series == 2) {
        ion20 = l_subshell_ionisation(z, 20);
        ion21 = l_subshell_ionisation(z, 21);
        ion22 = l_subshell_ionisation(z, 22);
        // With a beam energy of exactly 0 the weights stay 1, matching l_subshell_ionisation,
        // which then calculates with 100.
        if (e0 != 0) {
            auto excited = [&](int code) {
                const double ec = kant_energy(z, code);
                return ec > 0 && ec < e0;
            };
            w_l1 = excited(22) ? 1.0 : 0.0;
            w_l2 = (excited(21) && ion21 > 0) ? 1.0 + ion22 * f12 / ion21 : 0.0;
            // Dividing by ion20 is undone when the line loop multiplies by it, leaving direct plus
            // transferred vacancies. With ion20 = 2, ion21 = ion22 = 1, f12 = 0.1, f13 = 0.5 and
            // f23 = 0.2, the transfer is 0.2 + 0.52 = 0.72, the weight 1.36 and the product 2.72.
            w_l3 = (excited(20) && ion20 > 0) ? 1.0 + (ion21 * f23 + ion22 * (f12 * f23 + f13)) / ion20 : 0.0;
        }
    }

    for (int i = 1; i <= sl.count; ++i) {
        const int k = sl.first_line + i - 1;
        const double ratio = ratios[k - 1];
        double v = ratio > 0 ? ratio : 0.0;
        if (series == 2) {
            const int code = l_subshell_code(i);
            const double ion = code == 20 ? ion20 : code == 21 ? ion21 : ion22;
            const double w = code == 20 ? w_l3 : code == 21 ? w_l2 : w_l1;
            v = v * fluores_yield(z, code) * ion * w;
        } else if (kant_energy(z, series) > e0) {
            v = 0;
        }
        intensities[i - 1] = static_cast<float>(v);
    }

    if (series == 3) {
        auto drop = [&](int code, std::initializer_list<int> entries) {
            // M lines are switched off edge by edge, so a beam between two M edges keeps only part
            // of the series. A beam exactly at the edge does not excite it.
            if (e0 <= kant_energy(z, code))
                for (int entry : entries) intensities[entry - 1] = 0;
        };
        drop(30, {1, 2, 9});
        drop(31, {3});
        drop(32, {4, 7, 8});
        drop(33, {5});
        drop(34, {6});
    }

    // Lines at or above this energy are dropped. Without a positive gain there is no channel
    // scale, so a fixed bound of 1000 applies and positions stay energies.
    const double e_max = energy_gain > 0 ? static_cast<double>(channel_energy(work_last_channel)) : 1000.0;
    for (int i = 1; i <= sl.count; ++i) {
        const double e = line_energy(z, sl.first_line + i - 1);
        positions[i - 1] = 0;
        widths[i - 1] = 0;
        if (e > 0 && e < e_max) {
            // Positions are fractional channels: an energy of 6.4 with offset 0 and gain 0.01
            // gives 640.
            positions[i - 1] = energy_gain > 0
                                   ? static_cast<float>((e - energy_offset) / energy_gain)
                                   : static_cast<float>(e);
            if (gain_was_negative) {
                const double fwhm = wds_fwhm(energy_offset);
                // The width must share the unit of the position: 0.02 at a gain of 0.005 becomes 4
                // channels.
                wds_peak_width = static_cast<float>(energy_gain > 0 ? fwhm / energy_gain : fwhm);
                widths[i - 1] = wds_peak_width;
            } else {
                widths[i - 1] = halbwertsb(static_cast<float>(e));
            }
        } else {
            intensities[i - 1] = 0;
        }
    }

    // Clearing the unused tail matters because later loops, here and in PEAK_MODELB, run over all
    // kLineSetSize entries.
    for (int i = sl.count + 1; i <= kLineSetSize; ++i)
        positions[i - 1] = intensities[i - 1] = widths[i - 1] = 0;

    if (method > 0) {
        if (method == 1 && peak_model_absorption && line_transmission_valid) {
            int rec = 0;
            for (int j = 1; j <= std::clamp(element_count, 0, kListSize); ++j)
                if (element_list[j].z == z) {
                    rec = j;
                    break;
                }
            if (rec > 0) {
                float before[kLineSetSize];
                std::copy(intensities, intensities + kLineSetSize, before);
                double sum = 0;
                for (int j = 1; j <= kLineSetSize; ++j) {
                    // The loop runs past the end of the series, hence the bound on the table
                    // index; the extra entries are already 0 and stay so.
                    const int line = j + sl.line_offset;
                    if (line <= kLineCount)
                        intensities[j - 1] = static_cast<float>(intensities[j - 1] *
                                                                element_lines[rec][line].transmission);
                    sum += intensities[j - 1];
                }
                // If the transmissions wipe out every line, the unabsorbed intensities are
                // restored so that the set can still be normalised.
                if (sum == 0) std::copy(before, before + kLineSetSize, intensities);
            }
        } else if (method >= 2 && peak_model_absorption && weight_fractions_given && element_count > 0) {
            const int count = std::clamp(element_count, 0, kListSize);
            for (int i = 1; i <= sl.count; ++i) {
                const double e = line_energy(z, sl.first_line + i - 1);
                double m = 0;
                if (e > 0) {
                    for (int k = 1; k <= count; ++k)
                        m += masco_RT_RAA_new2(element_list[k].z, e) * element_list[k].conc;
                    m /= count;
                }
                // The exponent is -0.015 m, so m = 20 leaves about 0.74 of the line. Where m is 0
                // the line passes unchanged.
                if (m > 0) intensities[i - 1] = static_cast<float>(intensities[i - 1] * std::exp(-m * 3.0 * 0.005));
            }
        }
    }

    double sum = 0;
    for (int i = 1; i <= sl.count; ++i)
        if (positions[i - 1] != 0) sum += intensities[i - 1];
    // A set without intensity stays all zero instead of being divided by 0.
    if (sum > 0)
        for (int i = 1; i <= sl.count; ++i) intensities[i - 1] = static_cast<float>(intensities[i - 1] / sum);
}

void Engine::PEAK_MODEL(int z, std::int32_t& series, float positions[kLineSetSize],
                        float intensities[kLineSetSize], float widths[kLineSetSize], bool /*flag*/)
{
    // Negative series numbers count as their absolute value. INT32_MIN has no positive counterpart
    // in 32 bits, so it becomes 0, which PEAK_MODELA rejects.
    series = series == INT32_MIN ? 0 : std::abs(series);
    float coster[3];
    for (int k = 1; k <= 3; ++k) coster[k - 1] = coster_kronig(z, k);
    float ratios[kLineCount];
    for (int k = 1; k <= kLineCount; ++k) ratios[k - 1] = line_ratio(z, k);
    PEAK_MODELA(z, ratios, coster, series, positions, intensities, widths);
}

void Engine::PEAK_MODEL_P(int z, std::int32_t& series, float e0, float gain, float offset, float fano,
                          float noise, float positions[kLineSetSize], float intensities[kLineSetSize],
                          float widths[kLineSetSize])
{
    // Only the beam energy is put back at the end; offset, gain, noise, fano and work_last_channel
    // keep the values set here.
    const float kept = beam_energy;
    beam_energy = e0;
    energy_offset = offset;
    energy_gain = gain;
    fwhm_noise = noise;
    fwhm_fano = fano;
    // Computed in float and truncated; not limited to the spectrum, because the
    // high-resolution simulation asks for channels far above 4095.
    const float last = (e0 - offset) / gain;
    work_last_channel = detail::trunc_i32(last);
    PEAK_MODEL(z, series, positions, intensities, widths, false);
    beam_energy = kept;
}

void Engine::PEAK_MODELB(float positions[kLineSetSize], float intensities[kLineSetSize],
                         float widths[kLineSetSize]) const
{
    if (!positions || !intensities || !widths) return;
    double sum = 0;
    for (int i = 0; i < kLineSetSize; ++i) {
        widths[i] = halbwertsb(channel_energy(detail::round_even(positions[i])));
        // Only lines at positive positions enter the sum, yet every intensity is divided by it.
        if (positions[i] > 0) sum += intensities[i];
    }
    if (sum > 0)
        for (int i = 0; i < kLineSetSize; ++i) intensities[i] = static_cast<float>(intensities[i] / sum);
}

void Engine::PEAK_SERIES_P(int z, std::int32_t& series, float e0, float energies[kLineSetSize],
                           float intensities[kLineSetSize], bool flag)
{
    if (!energies || !intensities) return;
    const float kept_e0 = beam_energy;
    // When e0_deviation is set, the e0 argument is ignored and the engine's current beam energy is
    // used.
    if (!e0_deviation) beam_energy = e0;
    const std::int32_t kept_last = work_last_channel;
    // Opening the range to the last channel keeps the current work region from cutting off lines;
    // the old limit is restored below.
    work_last_channel = kChannels - 1;
    float scratch[kLineSetSize];
    PEAK_MODEL(z, series, energies, intensities, scratch, flag);
    // With a positive gain PEAK_MODEL returned channels, which are converted back to energies
    // here; otherwise they are energies already.
    if (energy_gain > 0)
        for (int i = 0; i < kLineSetSize; ++i)
            energies[i] = static_cast<float>(static_cast<double>(energies[i]) * energy_gain + energy_offset);
    work_last_channel = kept_last;
    beam_energy = kept_e0;
}

void Engine::SET_PEAK_MODEL_ABSORPTION_P(bool on) { peak_model_absorption = on; }

}  // namespace orvane
