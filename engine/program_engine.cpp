// The program's engine: one process-wide instance and free functions with the procedure
// names, each forwarding to that instance.
#include "engine/engine.h"

#include <memory>

namespace orvane {

// Gives procedural callers one shared engine: each free function below passes its arguments
// unchanged to the same object, so what one call stores is what later calls work on. A spectrum
// transfer sets counts, calibration, geometry and detector; the element list follows it, then
// weight fractions, and the getters read the results. The order matters because a spectrum
// transfer drops given weight fractions. The first call builds the engine, and the language makes
// that step thread-safe; the forwarders take no lock, so concurrent callers must serialise their
// calls.
Engine& engine()
{
    // Created on first use and kept for the whole run; the state is large, so it lives on
    // the heap rather than in static storage of every program that links the library.
    static const std::unique_ptr<Engine> instance = std::make_unique<Engine>();
    return *instance;
}

// N shells run backwards: codes 41 to 46 select 47 - code, so 41 is N6 and 46 is N1, while 4 and
// 40 are N7. They give 0 below Z 73, as does an unknown code or Z.
float kant_energy(int z, int shell_code) { return engine().kant_energy(z, shell_code); }
float line_energy(int z, int k) { return engine().line_energy(z, k); }
float line_ratio(int z, int k) { return engine().line_ratio(z, k); }
float A_Weight(int z) { return engine().A_Weight(z); }
float Density(int z) { return engine().Density(z); }
float fluores_yield(int z, int shell_code) { return engine().fluores_yield(z, shell_code); }
float coster_kronig(int z, int k) { return engine().coster_kronig(z, k); }

void DATA_TRANSFER_P(const float rec[kAtomicValues], int z) { engine().DATA_TRANSFER_P(rec, z); }
void DATA_TRANSFER_BACK_P(float rec[kAtomicValues], int z) { engine().DATA_TRANSFER_BACK_P(rec, z); }

// The engine fingerprints the cleaned input and reloads only when it differs, so resending the
// same spectrum in a loop keeps corrected counts and results. With n <= 0 or a null spectrum, only
// calibration, geometry and detector are updated. Null angles or detector keep the held values.
void SPECTRUM_TRANSFER_P(const float spectrum[kChannels], int n, float offset, float gain,
                         float noise, float fano, float e0, bool e0_unknown,
                         const float angles[5], const float detector[8], bool escape, bool shelf,
                         bool tail, bool shift, bool reset_elements)
{
    engine().SPECTRUM_TRANSFER_P(spectrum, n, offset, gain, noise, fano, e0, e0_unknown, angles,
                                 detector, escape, shelf, tail, shift, reset_elements);
}

void SPECTRUM2_TRANSFER_P(const float spectrum[kChannels], int n) { engine().SPECTRUM2_TRANSFER_P(spectrum, n); }

void SPECTRUM_TRANSFER_BACK_P(float spectrum[kChannels], float second[kChannels], std::int32_t& last)
{
    engine().SPECTRUM_TRANSFER_BACK_P(spectrum, second, last);
}

// An e0 that is not positive and finite falls back to the saved beam energy. The held spectrum
// restarts from its counts before pile-up correction, and the next spectrum transfer counts as new
// data even if identical.
void EXCITATION_TRANSFER_P(float e0, const float angles[5]) { engine().EXCITATION_TRANSFER_P(e0, angles); }

void CALIBRATION_TRANSFER_P(float offset, float gain, float noise, float fano)
{
    engine().CALIBRATION_TRANSFER_P(offset, gain, noise, fano);
}

// A negative detector[4] is split into oxygen and silicon layers: -0.1 gives 0.05326 and 0.04674,
// and the stored value becomes 0. Unlike a spectrum transfer, this leaves the window type as it
// was.
void TRANSFER_PARAMS_P(const float detector[8], float offset, float gain, float noise, float fano)
{
    engine().TRANSFER_PARAMS_P(detector, offset, gain, noise, fano);
}

void CORRECTION_FACTOR_TRANSFER_P(float shift, float shelf, float tail)
{
    engine().CORRECTION_FACTOR_TRANSFER_P(shift, shelf, tail);
}

void LINEMARK_TRANSFER_P(const float marks[kMaxLineMarks], int n) { engine().LINEMARK_TRANSFER_P(marks, n); }

void ELEMENTS_TRANSFER_P(int n, const std::int32_t z[kListSize], const std::int32_t series[kListSize],
                         const float energy_a[kListSize], const float energy_b[kListSize],
                         const bool excluded[kListSize], bool use_oxygen_ratio,
                         const float oxygen_ratio[kListSize], const bool fixed[kListSize],
                         const float fixed_conc[kListSize])
{
    engine().ELEMENTS_TRANSFER_P(n, z, series, energy_a, energy_b, excluded, use_oxygen_ratio,
                                 oxygen_ratio, fixed, fixed_conc);
}

void ELEMENTS_BKG_RESET_P() { engine().ELEMENTS_BKG_RESET_P(); }
// Values follow the order of the current list, so that list must be transferred first; they are
// then kept by atomic number for the next one.
void WEIGHT_FRACTIONS_TRANSFER_P(const float w[kListSize]) { engine().WEIGHT_FRACTIONS_TRANSFER_P(w); }

void REGIONS_TRANSFER_P(const std::int32_t a[kMaxRegions], const std::int32_t b[kMaxRegions],
                        const std::int32_t c[kMaxRegions], const std::int32_t d[kMaxRegions], int n)
{
    engine().REGIONS_TRANSFER_P(a, b, c, d, n);
}

// Reading also edits the engine's list: entries with a negative first value are removed, so 100,
// -300, 500 returns as 100, 500 with n = 2.
void REGIONS_TRANSFER_BACK_P(std::int32_t a[kMaxRegions], std::int32_t b[kMaxRegions], std::int32_t& n)
{
    engine().REGIONS_TRANSFER_BACK_P(a, b, n);
}

void GET_SPECTRUM_REGION_P(std::int32_t& first, std::int32_t& last) { engine().GET_SPECTRUM_REGION_P(first, last); }
void GET_ROI_P(float e1, float e2, float& sum, float& sum_model) { engine().GET_ROI_P(e1, e2, sum, sum_model); }

void DECONV_RESULT_TRANSFER_BACK_P(float a[kListSize], float b[kListSize], float c[kListSize],
                                   float d[kListSize])
{
    engine().DECONV_RESULT_TRANSFER_BACK_P(a, b, c, d);
}

// Concentrations are percentages: 0.25 returns as 25. When the sine of the take-off angle is below
// 0.017, the arrays are zeroed and the warning cleared, letting a host loop end. A null array
// leaves every output untouched.
void PUZAF_RESULT_TRANSFER_BACK_P(float conc[kListSize], float pb[kListSize], std::int32_t& iterations,
                                  bool& warning, std::int32_t& by_difference, float backscatter[kListSize],
                                  float absorption[kListSize], float fluorescence[kListSize],
                                  float error[kListSize], float error_sys[kListSize],
                                  float error_stat[kListSize])
{
    engine().PUZAF_RESULT_TRANSFER_BACK_P(conc, pb, iterations, warning, by_difference, backscatter,
                                          absorption, fluorescence, error, error_sys, error_stat);
}

void GET_PUZAF_ERROR_HINTS_P(std::int32_t hints[kListSize]) { engine().GET_PUZAF_ERROR_HINTS_P(hints); }

void GET_ELEM_AND_CONC_P(std::int32_t& n, std::int32_t z[kListSize], std::int32_t series[kListSize],
                         float conc[kListSize])
{
    engine().GET_ELEM_AND_CONC_P(n, z, series, conc);
}

void SET_STAT_ERROR_P(int mode) { engine().SET_STAT_ERROR_P(mode); }
std::int32_t GET_STAT_ERROR_P() { return engine().GET_STAT_ERROR_P(); }
void SET_METHOD_P(int m) { engine().SET_METHOD_P(m); }
void SET_MODEL_VERSION_P(int version) { engine().SET_MODEL_VERSION_P(version); }
void SET_CARBON_COAT_THICKNESS_P(float thickness_um) { engine().SET_CARBON_COAT_THICKNESS_P(thickness_um); }
void SET_SPECTRUM_CALIBRATION_LOCKED_P() { engine().SET_SPECTRUM_CALIBRATION_LOCKED_P(); }
void GET_CURRENT_E0_P(float& e0) { engine().GET_CURRENT_E0_P(e0); }
void SET_PUZAF_QUANT_USE_P(bool use) { engine().SET_PUZAF_QUANT_USE_P(use); }
// False stores -1, not 0, so it forces the mode off instead of restoring the automatic choice by
// beam energy (50 or more). The next spectrum load or excitation transfer applies it.
void SET_TEM_MODE_USE_P(bool use) { engine().SET_TEM_MODE_USE_P(use); }

void SET_BLIND_ELEMENT_CONC_P(int n, const std::int32_t z[kMaxBlind], const float conc[kMaxBlind])
{
    engine().SET_BLIND_ELEMENT_CONC_P(n, z, conc);
}

float channel_energy(int c) { return engine().channel_energy(c); }
std::int32_t energy_channel(float e) { return engine().energy_channel(e); }
float halbwertsb(float e) { return engine().halbwertsb(e); }

double masco_RT_RAA_new(int z, const double edges[16], const double& e) { return engine().masco_RT_RAA_new(z, edges, e); }
double masco_RT_RAA_new2(int z, const double& e) { return engine().masco_RT_RAA_new2(z, e); }

void peak_search() { engine().peak_search(); }

void PEAK_MODEL_P(int z, std::int32_t& series, float e0, float gain, float offset, float fano,
                  float noise, float positions[kLineSetSize], float intensities[kLineSetSize],
                  float widths[kLineSetSize])
{
    engine().PEAK_MODEL_P(z, series, e0, gain, offset, fano, noise, positions, intensities, widths);
}

void PEAK_MODELB(float positions[kLineSetSize], float intensities[kLineSetSize], float widths[kLineSetSize])
{
    engine().PEAK_MODELB(positions, intensities, widths);
}

void PEAK_SERIES_P(int z, std::int32_t& series, float e0, float energies[kLineSetSize],
                   float intensities[kLineSetSize], bool flag)
{
    engine().PEAK_SERIES_P(z, series, e0, energies, intensities, flag);
}

void SET_PEAK_MODEL_ABSORPTION_P(bool on) { engine().SET_PEAK_MODEL_ABSORPTION_P(on); }

}  // namespace orvane
