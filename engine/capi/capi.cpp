// C interface of the engine for host programs: the procedures exported by name with C
// linkage over the program's one process-wide engine. Arrays are pointers to the fixed
// lengths of the engine header, Booleans are bytes (0 false, otherwise true), values
// passed by reference are pointers. A null pointer is never followed: the procedure skips
// what it would read or write there (and returns 0 where it returns a value).
#include "engine/capi/orvane_engine.h"
#include "engine/engine.h"

#include <cstdint>

// Flattens the engine's C++ methods into plain C calls: arguments are converted, one method runs
// on the shared object, and results are copied out. This layer keeps no state, so what one call
// leaves for a later one lives in the engine, and the order of the host's calls matters: data is
// transferred first, a calculation runs, then a getter or a procedure with BACK in its name reads
// the result. Array pointers mostly go on as they came, null included, which leaves the null rule
// for them to the engine method. Scalars the engine takes by reference are guarded here, either by
// an early return or by passing a local and copying it back.
#define ORVANE_EXPORT extern "C" __attribute__((visibility("default")))

using orvane::engine;
using std::int32_t;
using std::uint8_t;

namespace {

// Copies a host's byte Booleans into C++ bools.
void to_bools(const uint8_t* in, bool* out, int n)
{
    // A host may use any non-zero byte for true, so 2 or 255 must become a proper bool; reading
    // such bytes directly as bool would be undefined. The loop reads n bytes and tests no pointer,
    // so the caller has to rule out null first.
    for (int i = 0; i < n; ++i) out[i] = in[i] != 0;
}

}  // namespace

// ---- atomic data ----
ORVANE_EXPORT float kant_energy(uint8_t z, uint8_t code) { return engine().kant_energy(z, code); }
// Atomic numbers and line numbers travel as bytes. An int of 300 passed through the prototype
// arrives as 44 (300 - 256) and looks like a valid element, so a host has to check the range
// before the conversion.
ORVANE_EXPORT float line_energy(uint8_t z, uint8_t k) { return engine().line_energy(z, k); }
ORVANE_EXPORT float line_ratio(uint8_t z, uint8_t k) { return engine().line_ratio(z, k); }
ORVANE_EXPORT float A_Weight(uint8_t z) { return engine().A_Weight(z); }
ORVANE_EXPORT float Density(uint8_t z) { return engine().Density(z); }
ORVANE_EXPORT float fluores_yield(uint8_t z, uint8_t code) { return engine().fluores_yield(z, code); }
ORVANE_EXPORT float coster_kronig(uint8_t z, uint8_t k) { return engine().coster_kronig(z, k); }

// ---- transfers, getters, setters ----
ORVANE_EXPORT void DATA_TRANSFER_P(const float* rec, int32_t z) { engine().DATA_TRANSFER_P(rec, z); }
ORVANE_EXPORT void DATA_TRANSFER_BACK_P(float* rec, int32_t z) { engine().DATA_TRANSFER_BACK_P(rec, z); }

// Five neighbouring floats and six byte flags are matched by position alone. Swapping two of the
// same type still compiles and changes the meaning silently, so the prototype, this signature and
// the call below have to change together.
ORVANE_EXPORT void SPECTRUM_TRANSFER_P(const float* spectrum, int32_t n, float offset, float gain,
                                       float noise, float fano, float e0, uint8_t e0_unknown,
                                       const float* angles, const float* detector, uint8_t escape,
                                       uint8_t shelf, uint8_t tail, uint8_t shift,
                                       uint8_t reset_elements)
{
    engine().SPECTRUM_TRANSFER_P(spectrum, n, offset, gain, noise, fano, e0, e0_unknown != 0, angles,
                                 detector, escape != 0, shelf != 0, tail != 0, shift != 0,
                                 reset_elements != 0);
}

ORVANE_EXPORT void SPECTRUM2_TRANSFER_P(const float* spectrum, int32_t n) { engine().SPECTRUM2_TRANSFER_P(spectrum, n); }

ORVANE_EXPORT void SPECTRUM_TRANSFER_BACK_P(float* spectrum, float* second, int32_t* last)
{
    // The engine writes this value through a reference, and a null pointer has no int to bind it
    // to. The whole call is therefore skipped, and spectrum and second stay untouched even when
    // they are valid.
    if (!last) return;
    engine().SPECTRUM_TRANSFER_BACK_P(spectrum, second, *last);
}

ORVANE_EXPORT void EXCITATION_TRANSFER_P(float e0, const float* angles) { engine().EXCITATION_TRANSFER_P(e0, angles); }

ORVANE_EXPORT void CALIBRATION_TRANSFER_P(float offset, float gain, float noise, float fano)
{
    engine().CALIBRATION_TRANSFER_P(offset, gain, noise, fano);
}

ORVANE_EXPORT void TRANSFER_PARAMS_P(const float* detector, float offset, float gain, float noise, float fano)
{
    engine().TRANSFER_PARAMS_P(detector, offset, gain, noise, fano);
}

// The order here is shift, shelf, tail. The identification procedures further down take shelf,
// tail, shift, and since all are floats the compiler does not notice a mix-up.
ORVANE_EXPORT void CORRECTION_FACTOR_TRANSFER_P(float shift, float shelf, float tail)
{
    engine().CORRECTION_FACTOR_TRANSFER_P(shift, shelf, tail);
}

ORVANE_EXPORT void LINEMARK_TRANSFER_P(const float* marks, int32_t n) { engine().LINEMARK_TRANSFER_P(marks, n); }

ORVANE_EXPORT void ELEMENTS_TRANSFER_P(int32_t n, const int32_t* z, const int32_t* series,
                                       const float* energy_a, const float* energy_b,
                                       const uint8_t* excluded, uint8_t use_oxygen_ratio,
                                       const float* oxygen_ratio, const uint8_t* fixed,
                                       const float* fixed_conc)
{
    // These two arrays are read here rather than in the engine, because their bytes must be
    // converted first. If either is null, nothing is transferred and the engine keeps the list it
    // had.
    if (!excluded || !fixed) return;
    // Both conversions run over kListSize entries whatever n says, so a host listing three
    // elements must still supply full-length arrays. The converted copies are stack memory that
    // ends with this call, so the engine may use them only while it runs and must not keep their
    // addresses.
    bool ex[orvane::kListSize], fx[orvane::kListSize];
    to_bools(excluded, ex, orvane::kListSize);
    to_bools(fixed, fx, orvane::kListSize);
    engine().ELEMENTS_TRANSFER_P(n, z, series, energy_a, energy_b, ex, use_oxygen_ratio != 0,
                                 oxygen_ratio, fx, fixed_conc);
}

ORVANE_EXPORT void ELEMENTS_BKG_RESET_P() { engine().ELEMENTS_BKG_RESET_P(); }
ORVANE_EXPORT void WEIGHT_FRACTIONS_TRANSFER_P(const float* w) { engine().WEIGHT_FRACTIONS_TRANSFER_P(w); }

ORVANE_EXPORT void REGIONS_TRANSFER_P(const int32_t* a, const int32_t* b, const int32_t* c,
                                      const int32_t* d, int32_t n)
{
    engine().REGIONS_TRANSFER_P(a, b, c, d, n);
}

ORVANE_EXPORT void REGIONS_TRANSFER_BACK_P(int32_t* a, int32_t* b, int32_t* n)
{
    if (!n) return;
    engine().REGIONS_TRANSFER_BACK_P(a, b, *n);
}

ORVANE_EXPORT void GET_SPECTRUM_REGION_P(int32_t* first, int32_t* last)
{
    // Both ends are returned through references, so both pointers are required. A host interested
    // in one of them still has to pass a place for the other, or it gets neither.
    if (!first || !last) return;
    engine().GET_SPECTRUM_REGION_P(*first, *last);
}

ORVANE_EXPORT void GET_ROI_P(float e1, float e2, float* sum, float* sum_model)
{
    // Like the channel range above, the two sums come as a pair: with one pointer null the engine
    // is not called and the other sum keeps its old content.
    if (!sum || !sum_model) return;
    engine().GET_ROI_P(e1, e2, *sum, *sum_model);
}

ORVANE_EXPORT void DECONV_RESULT_TRANSFER_BACK_P(float* a, float* b, float* c, float* d)
{
    engine().DECONV_RESULT_TRANSFER_BACK_P(a, b, c, d);
}

ORVANE_EXPORT void PUZAF_RESULT_TRANSFER_BACK_P(float* conc, float* pb, int32_t* iterations,
                                                uint8_t* warning, int32_t* by_difference,
                                                float* backscatter, float* absorption,
                                                float* fluorescence, float* error, float* error_sys,
                                                float* error_stat)
{
    // These three are single values bound to references, so one null among them skips the whole
    // read-out, including the result arrays. The arrays need no test here because they are handed
    // on as pointers.
    if (!iterations || !warning || !by_difference) return;
    // A bool reference cannot bind to the host's byte, hence the local. It starts from the host's
    // value, so if the engine left it alone, a byte of 5 would come back as 1 and a 0 as 0.
    bool w = *warning != 0;
    engine().PUZAF_RESULT_TRANSFER_BACK_P(conc, pb, *iterations, w, *by_difference, backscatter,
                                          absorption, fluorescence, error, error_sys, error_stat);
    *warning = w ? 1 : 0;
}

ORVANE_EXPORT void GET_PUZAF_ERROR_HINTS_P(int32_t* hints) { engine().GET_PUZAF_ERROR_HINTS_P(hints); }

ORVANE_EXPORT void GET_ELEM_AND_CONC_P(int32_t* n, int32_t* z, int32_t* series, float* conc)
{
    if (!n) return;
    engine().GET_ELEM_AND_CONC_P(*n, z, series, conc);
}

ORVANE_EXPORT void SET_STAT_ERROR_P(int32_t mode) { engine().SET_STAT_ERROR_P(mode); }
ORVANE_EXPORT int32_t GET_STAT_ERROR_P() { return engine().GET_STAT_ERROR_P(); }
ORVANE_EXPORT void SET_METHOD_P(int32_t m) { engine().SET_METHOD_P(m); }
ORVANE_EXPORT void SET_MODEL_VERSION_P(int32_t version) { engine().SET_MODEL_VERSION_P(version); }
ORVANE_EXPORT void SET_CARBON_COAT_THICKNESS_P(float t) { engine().SET_CARBON_COAT_THICKNESS_P(t); }
ORVANE_EXPORT void SET_SPECTRUM_CALIBRATION_LOCKED_P() { engine().SET_SPECTRUM_CALIBRATION_LOCKED_P(); }

ORVANE_EXPORT void GET_CURRENT_E0_P(float* e0)
{
    if (e0) engine().GET_CURRENT_E0_P(*e0);
}

ORVANE_EXPORT void SET_PUZAF_QUANT_USE_P(uint8_t use) { engine().SET_PUZAF_QUANT_USE_P(use != 0); }
ORVANE_EXPORT void SET_TEM_MODE_USE_P(uint8_t use) { engine().SET_TEM_MODE_USE_P(use != 0); }

ORVANE_EXPORT void SET_BLIND_ELEMENT_CONC_P(int32_t n, const int32_t* z, const float* conc)
{
    engine().SET_BLIND_ELEMENT_CONC_P(n, z, conc);
}

// ---- detection limits and carbon coat ----
ORVANE_EXPORT void GET_MDL_P(float* mdl, float* sig_a, float* sig_b) { engine().GET_MDL_P(mdl, sig_a, sig_b); }
ORVANE_EXPORT float GET_CARBON_COAT_THICKNESS_P() { return engine().GET_CARBON_COAT_THICKNESS_P(); }
ORVANE_EXPORT float GET_CARBON_COAT_NET_P() { return engine().GET_CARBON_COAT_NET_P(); }
ORVANE_EXPORT float GET_CARBON_COAT_NET_calc_P(float level) { return engine().GET_CARBON_COAT_NET_calc_P(level); }
ORVANE_EXPORT void GET_CARBON_COAT_TRASM_FACT_P(float* t) { engine().GET_CARBON_COAT_TRASM_FACT_P(t); }

// ---- quantification ----
ORVANE_EXPORT void PU_ZAF_PBCalc_P(int32_t n, const int32_t* z, const int32_t* series, const float* conc,
                                   const float* background, float e0, float tilt, float elevation,
                                   float azimuth, const float* detector, float* light_out, float* pb,
                                   float background_level)
{
    // The angles are separate scalars here, with tilt before elevation. In the angles array of
    // SPECTRUM_TRANSFER_P the elevation is at index 1 and the tilt at index 2, so values copied
    // over in array order would be exchanged.
    engine().PU_ZAF_PBCalc_P(n, z, series, conc, background, e0, tilt, elevation, azimuth, detector,
                             light_out, pb, background_level);
}

ORVANE_EXPORT void PU_ZAF_PBCalc_QuantCall_P(int32_t n, const int32_t* z, const int32_t* series,
                                             const float* conc, float* intensity, float* pb)
{
    engine().PU_ZAF_PBCalc_QuantCall_P(n, z, series, conc, intensity, pb);
}

ORVANE_EXPORT void SET_STANDARDPU_FACTORS_P(const float* f, int32_t series)
{
    engine().SET_STANDARDPU_FACTORS_P(f, series);
}

ORVANE_EXPORT void PU_ZAF_P(uint8_t light_by_difference, uint8_t use_standards)
{
    // Nothing comes back through the arguments. The results stay in the engine until
    // PUZAF_RESULT_TRANSFER_BACK_P and GET_PUZAF_ERROR_HINTS_P fetch them, so read them before a
    // call that starts a new evaluation.
    engine().PU_ZAF_P(light_by_difference != 0, use_standards != 0);
}

ORVANE_EXPORT void KNOWN_CONCENTRATIONS_P(int32_t n, const int32_t* z, const float* conc, const float* extra)
{
    engine().KNOWN_CONCENTRATIONS_P(n, z, conc, extra);
}

ORVANE_EXPORT void FLUORESCENSE_CORRECTION_P(float e0, int32_t n, const int32_t* z, const int32_t* series,
                                             const float* conc, float* f)
{
    engine().FLUORESCENSE_CORRECTION_P(e0, n, z, series, conc, f);
}

// ---- calibration and resolution ----
ORVANE_EXPORT float channel_energy(int32_t c) { return engine().channel_energy(c); }
// Computes (e - offset) / gain, rounded. With offset 0 and gain 0.01, 6.4 keV gives channel 640.
// The upper end is held at 4095 but the lower end is not held at 0: with offset 0.1, an energy of
// 0 gives -10. A gain that is not positive gives 1. Check the lower bound before using the result
// as an index.
ORVANE_EXPORT int32_t energy_channel(float e) { return engine().energy_channel(e); }
// The width comes back in channels, not eV. With noise 3025, fano 2.5 and gain 0.01 at 6.4 keV,
// the sum is 2.5 x 6400 + 3025 = 19025, its root about 138 eV, and the result about 13.8 channels.
// A noise of -8 gives 8 channels at any energy. With a positive noise, a gain of 0 gives 0.
ORVANE_EXPORT float halbwertsb(float e) { return engine().halbwertsb(e); }

// ---- mass absorption (E is read through the pointer, as the engine takes it by reference) ----
ORVANE_EXPORT double masco_RT_RAA_new(int32_t z, const double* edges, const double* e)
{
    // The energy is dereferenced here, so it has to be tested before the call. A result of 0 can
    // therefore also mean that an argument was null.
    if (!edges || !e) return 0;
    return engine().masco_RT_RAA_new(z, edges, *e);
}

ORVANE_EXPORT double masco_RT_RAA_new2(int32_t z, const double* e)
{
    if (!e) return 0;
    return engine().masco_RT_RAA_new2(z, *e);
}

// ---- peak search and peak model ----
ORVANE_EXPORT void peak_search() { engine().peak_search(); }

// The calibration values come as gain, offset, fano, noise, while CALIBRATION_TRANSFER_P and
// SPECTRUM_TRANSFER_P take offset, gain, noise, fano. All are floats, so arguments copied from one
// of those calls compile and give a wrong model.
ORVANE_EXPORT void PEAK_MODEL_P(uint8_t z, int32_t* series, float e0, float gain, float offset,
                                float fano, float noise, float* positions, float* intensities,
                                float* widths)
{
    // Only series is tested, because it is the one argument bound to a reference; the three output
    // arrays go on to the engine even when null.
    if (!series) return;
    engine().PEAK_MODEL_P(z, *series, e0, gain, offset, fano, noise, positions, intensities, widths);
}

ORVANE_EXPORT void PEAK_MODEL(uint8_t z, int32_t* series, float* positions, float* intensities,
                              float* widths, uint8_t flag)
{
    // Stricter than PEAK_MODEL_P: a single null output array skips the whole call, so series is
    // not written back either and the other arrays keep their old content.
    if (!series || !positions || !intensities || !widths) return;
    engine().PEAK_MODEL(z, *series, positions, intensities, widths, flag != 0);
}

ORVANE_EXPORT void PEAK_MODELA(uint8_t z, const float* ratios, const float* coster, int32_t* series,
                               float* positions, float* intensities, float* widths)
{
    if (!ratios || !coster || !series || !positions || !intensities || !widths) return;
    engine().PEAK_MODELA(z, ratios, coster, *series, positions, intensities, widths);
}

ORVANE_EXPORT void ENTFALTUNGSFEHLER_P(int32_t first, int32_t last, int32_t n, double cutoff,
                                       const double* amplitudes, const float* positions,
                                       const float* intensities, const float* widths, double* err)
{
    if (!amplitudes || !positions || !intensities || !widths || !err) return;
    using Row = const float[orvane::kLineSetSize];
    engine().ENTFALTUNGSFEHLER_P(first, last, n, cutoff, amplitudes, reinterpret_cast<Row*>(positions),
                                 reinterpret_cast<Row*>(intensities), reinterpret_cast<Row*>(widths), err);
}

ORVANE_EXPORT void PEAK_MODELB(float* positions, float* intensities, float* widths)
{
    engine().PEAK_MODELB(positions, intensities, widths);
}

ORVANE_EXPORT void PEAK_SERIES_P(uint8_t z, int32_t* series, float e0, float* energies,
                                 float* intensities, uint8_t flag)
{
    if (!series) return;
    engine().PEAK_SERIES_P(z, *series, e0, energies, intensities, flag != 0);
}

ORVANE_EXPORT void SET_PEAK_MODEL_ABSORPTION_P(uint8_t on) { engine().SET_PEAK_MODEL_ABSORPTION_P(on != 0); }

// ---- detector artefacts, pile-up, deconvolution inputs ----
ORVANE_EXPORT void ESCAPE_CORRECTION_P() { engine().ESCAPE_CORRECTION_P(); }
ORVANE_EXPORT void SHELF_CORRECTION_P(float factor) { engine().SHELF_CORRECTION_P(factor); }
ORVANE_EXPORT void TAIL_CORRECTION_P(float factor) { engine().TAIL_CORRECTION_P(factor); }
ORVANE_EXPORT void SHIFT_CORRECTION_P(float factor) { engine().SHIFT_CORRECTION_P(factor); }
ORVANE_EXPORT void SET_PILEUP_CORRECTION_PARAMETERS_P(float rate_cps, float tau_us,
                                                      float low_limit_kev, float low_factor)
{
    engine().SET_PILEUP_CORRECTION_PARAMETERS_P(rate_cps, tau_us, low_limit_kev, low_factor);
}
// Calls host_pileup_correction instead of a method with the export's own name, as its neighbours
// do. Host programs bind to the exported name, so it has to stay even if the engine method is
// renamed.
ORVANE_EXPORT void SMART_PILEUP_CORRECTION_P(int32_t mode) { engine().host_pileup_correction(mode); }
ORVANE_EXPORT void SET_ALWAYS_magicID_PILEUP_CORRECTION_P() { engine().SET_ALWAYS_magicID_PILEUP_CORRECTION_P(); }
ORVANE_EXPORT void RESET_ALWAYS_magicID_PILEUP_CORRECTION_P() { engine().RESET_ALWAYS_magicID_PILEUP_CORRECTION_P(); }
ORVANE_EXPORT void SET_PILE_UP_RECONSTRUCTION_P(int32_t mode) { engine().SET_PILE_UP_RECONSTRUCTION_P(mode); }
ORVANE_EXPORT void GET_PILEUP_ENERGIES_P(float* out) { engine().GET_PILEUP_ENERGIES_P(out); }
ORVANE_EXPORT void SET_EXTERN_NETTO_P(int32_t n, const int32_t* z, const int32_t* series,
                                      const int32_t* mode, const float* intensity)
{
    engine().SET_EXTERN_NETTO_P(n, z, series, mode, intensity);
}
ORVANE_EXPORT void RESET_EXTERN_NETTO_P() { engine().RESET_EXTERN_NETTO_P(); }
ORVANE_EXPORT void IDENTEINGABE_START_C_TRANSFER_BACK_P(float* out)
{
    engine().IDENTEINGABE_START_C_TRANSFER_BACK_P(out);
}

// ---- background model and background fits ----
ORVANE_EXPORT void BREMSSTRAHLUNG_P() { engine().BREMSSTRAHLUNG_P(); }
ORVANE_EXPORT void BREMSSTRAHLUNG_HPD_SET_P() { engine().BREMSSTRAHLUNG_HPD_SET_P(); }
ORVANE_EXPORT void BREMSSTRAHLUNG_HPD_RESET_P() { engine().BREMSSTRAHLUNG_HPD_RESET_P(); }
ORVANE_EXPORT void BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P() { engine().BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P(); }
ORVANE_EXPORT void BREMSSTRAHLUNG_VISUALIZATION_MODE_P(int32_t mode)
{
    engine().BREMSSTRAHLUNG_VISUALIZATION_MODE_P(mode);
}
ORVANE_EXPORT void HINTERGRUND_BEREICHE_P(uint8_t mode, uint8_t full)
{
    // mode has the same byte type as full but is a number from 1 to 4. It must go through
    // unchanged: the != 0 used for Booleans would turn modes 2, 3 and 4 into 1.
    engine().HINTERGRUND_BEREICHE_P(mode, full != 0);
}
ORVANE_EXPORT void LINEAR_UNTERGRUND_P() { engine().LINEAR_UNTERGRUND_P(); }
ORVANE_EXPORT void POLYNOM_UNTERGRUND_P() { engine().POLYNOM_UNTERGRUND_P(); }
ORVANE_EXPORT void MESSUNTERGRUND_ANPASSUNG_P() { engine().MESSUNTERGRUND_ANPASSUNG_P(); }
ORVANE_EXPORT void anpassung(uint8_t flag) { engine().anpassung(flag != 0); }
ORVANE_EXPORT void ber_anpass(int32_t first, int32_t last, double a, double b)
{
    engine().ber_anpass(first, last, a, b);
}

// ---- deconvolution ----
ORVANE_EXPORT void BAYES_DECONV_P(int32_t option, uint8_t group_mode, uint8_t finish, uint8_t with_artefacts)
{
    engine().BAYES_DECONV_P(option, group_mode != 0, finish != 0, with_artefacts != 0);
}

// ---- background optimisation ----
ORVANE_EXPORT void BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(float* e0)
{
    // The scan's result leaves only through this reference, so without a pointer the scan is not
    // run at all.
    if (e0) engine().BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(*e0);
}
ORVANE_EXPORT void e0_estimate() { engine().e0_estimate(); }
ORVANE_EXPORT void BREMSSTRAHLUNG_REFERENCE() { engine().BREMSSTRAHLUNG_REFERENCE(); }
ORVANE_EXPORT void GET_BREMSSTRAHLUNG_REFERENCE_P(double* reference_sum, double* sum_above_2kev, float* rel_error)
{
    if (!reference_sum || !sum_above_2kev || !rel_error) return;
    engine().GET_BREMSSTRAHLUNG_REFERENCE_P(*reference_sum, *sum_above_2kev, *rel_error);
}
ORVANE_EXPORT void BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(float* angle)
{
    if (angle) engine().BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(*angle);
}

// ---- detector fits ----
ORVANE_EXPORT void RESOL_OPT_P(float* fwhm_ev)
{
    // One variable carries two quantities: a peak energy in keV on the way in and a width in eV on
    // the way out. A host calling in a loop must set it anew each time, or a returned 130 eV would
    // be read as a peak at 130 keV.
    if (fwhm_ev) engine().RESOL_OPT_P(*fwhm_ev);
}
ORVANE_EXPORT void CALIB_OPT_P(float* gain_ev, float* offset_ev, uint8_t fit_offset)
{
    // gain_ev likewise goes in as a peak energy in keV and comes out as eV per channel. When a
    // pointer is null the fit does not run, so the flags GET_CALIB_KEPT_P reads still describe an
    // earlier fit.
    if (gain_ev && offset_ev) engine().CALIB_OPT_P(*gain_ev, *offset_ev, fit_offset != 0);
}
ORVANE_EXPORT void GET_CALIB_KEPT_P(uint8_t* gain_kept, uint8_t* offset_kept)
{
    // Reads fields of the engine directly instead of calling a method. The values are meaningful
    // only after CALIB_OPT_P, and each pointer is handled by itself, so a host may ask for just
    // one flag.
    if (gain_kept) *gain_kept = engine().calib_gain_kept ? 1 : 0;
    if (offset_kept) *offset_kept = engine().calib_offset_kept ? 1 : 0;
}

// ---- automatic element identification ----
ORVANE_EXPORT void ELEMENT_autoID_P(int32_t tolerance_factor) { engine().ELEMENT_autoID_P(tolerance_factor); }
ORVANE_EXPORT void WDS_ELEMENT_autoID_P(void) { engine().WDS_ELEMENT_autoID_P(); }
ORVANE_EXPORT void ELEMENT_autoID_TRANSFER_BACK_P(int32_t* n, int32_t* z, int32_t* series, int32_t* peak_count,
                                                  float* peak_energy, int32_t* cand_k, int32_t* cand_l,
                                                  int32_t* cand_m)
{
    // The counts go through locals instead of an early return, so a null count pointer does not
    // cost the host the list and peak arrays. They start at 0, and the host's old counts are not
    // read.
    int32_t n_local = 0, count_local = 0;
    engine().ELEMENT_autoID_TRANSFER_BACK_P(n_local, z, series, count_local, peak_energy, cand_k, cand_l, cand_m);
    if (n) *n = n_local;
    if (peak_count) *peak_count = count_local;
}
ORVANE_EXPORT void ELEMENT_autoID_RESET_P(void) { engine().ELEMENT_autoID_RESET_P(); }
ORVANE_EXPORT void ELEMENT_autoID_SET_FORBIDDEN_P(int32_t from, int32_t to)
{
    engine().ELEMENT_autoID_SET_FORBIDDEN_P(from, to);
}
ORVANE_EXPORT void ELEMENT_autoID_SET_WISHED_P(int32_t from, int32_t to) { engine().ELEMENT_autoID_SET_WISHED_P(from, to); }

// ---- iterative identification: list building and assessments ----
ORVANE_EXPORT void ELEMENT_MagicID_rule_P(void) { engine().ELEMENT_MagicID_rule_P(); }
ORVANE_EXPORT void ELEMENT_MagicID_ModifReset_P(int32_t k) { engine().ELEMENT_MagicID_ModifReset_P(k); }
ORVANE_EXPORT void ELEMENT_MagicID_CORR_RESET_P(void) { engine().ELEMENT_MagicID_CORR_RESET_P(); }
ORVANE_EXPORT void ELEMENT_MagicID_TRANSFER_BACK_P(int32_t* n, int32_t* z, int32_t* series, float* conc, float* error)
{
    int32_t n_local = 0;
    engine().ELEMENT_MagicID_TRANSFER_BACK_P(n_local, z, series, conc, error);
    if (n) *n = n_local;
}
ORVANE_EXPORT void ELEMENT_MagicID_BayesAss_P(float threshold, float shelf_factor, float tail_factor,
                                              float shift_factor, uint8_t record_cleared, uint8_t* none_removed)
{
    // Purely an output: it starts false, so whatever the host's byte held before has no influence
    // on the pass.
    bool none = false;
    engine().ELEMENT_MagicID_BayesAss_P(threshold, shelf_factor, tail_factor, shift_factor, record_cleared != 0, none);
    if (none_removed) *none_removed = none;
}
ORVANE_EXPORT void ELEMENT_MagicID_RecAss_P(float threshold, float shelf_factor, float tail_factor, float shift_factor,
                                            float* gain, uint8_t step, int32_t* trial_z, uint8_t* stays_removed,
                                            uint8_t* more, uint8_t* done)
{
    // gain goes in as well as out. A null pointer reads as 0, which lies below the 0.001 limit and
    // so stands for the current gain.
    float g = gain ? *gain : 0.0f;
    int32_t tz = trial_z ? *trial_z : 0;
    // trial_z and stays_removed are read from the host too, while more and done start false on
    // each call. When stepping, the host must pass the same variables again without clearing them,
    // or the engine loses the values it returned in the previous step.
    bool stays = stays_removed && *stays_removed, m = false, d = false;
    engine().ELEMENT_MagicID_RecAss_P(threshold, shelf_factor, tail_factor, shift_factor, g, step != 0, tz, stays, m, d);
    if (gain) *gain = g;
    if (trial_z) *trial_z = tz;
    if (stays_removed) *stays_removed = stays;
    if (more) *more = m;
    if (done) *done = d;
}
ORVANE_EXPORT void ELEMENT_MagicID_ShiftOpt_P(float* gain, uint8_t step, uint8_t* done)
{
    // A null gain again reads as 0 and selects the current one. done is output only here: it
    // starts false, unlike in ELEMENT_MagicID_Auto_P, where the host's value is read.
    float g = gain ? *gain : 0.0f;
    bool d = false;
    engine().ELEMENT_MagicID_ShiftOpt_P(g, step != 0, d);
    if (gain) *gain = g;
    if (done) *done = d;
}
ORVANE_EXPORT void ELEMENT_MagicID_Elements_Cleared_BACK_P(int32_t* z)
{
    // The engine is called even when z is null, so a host emptying the record until it reads 0
    // should always pass a valid pointer; otherwise it cannot see the entry or the end.
    int32_t v = 0;
    engine().ELEMENT_MagicID_Elements_Cleared_BACK_P(v);
    if (z) *z = v;
}

// ---- identification: quantitative assessment ----
ORVANE_EXPORT void ELEMENT_MagicID_QuantAss_P(int32_t level, float residual_threshold, float sigma_factor,
                                              float shelf_factor, float tail_factor, float shift_factor,
                                              uint8_t single_cycle, uint8_t step, uint8_t fit_absorption,
                                              int32_t* result_code, float* max_excess, float* quality,
                                              float* excess_energy, int32_t* trial_z, int32_t* added_z,
                                              uint8_t* changed, uint8_t* refresh, uint8_t* done)
{
    // result_code is read in, while the two element numbers start at 0 and only come out. Among
    // the values below, quality, excess_energy and refresh are also taken from the host, whereas
    // max_excess, changed and done are not. A stepping host therefore keeps the first group
    // unchanged between calls.
    int32_t code = result_code ? *result_code : 0, tz = 0, az = 0;
    float excess = 0, q = quality ? *quality : 0, energy = excess_energy ? *excess_energy : 0;
    bool ch = false, rf = refresh ? *refresh != 0 : false, dn = false;
    engine().ELEMENT_MagicID_QuantAss_P(level, residual_threshold, sigma_factor, shelf_factor, tail_factor,
                                        shift_factor, single_cycle != 0, step != 0, fit_absorption != 0, code,
                                        excess, q, energy, tz, az, ch, rf, dn);
    if (result_code) *result_code = code;
    if (max_excess) *max_excess = excess;
    if (quality) *quality = q;
    if (excess_energy) *excess_energy = energy;
    if (trial_z) *trial_z = tz;
    if (added_z) *added_z = az;
    if (changed) *changed = ch ? 1 : 0;
    if (refresh) *refresh = rf ? 1 : 0;
    if (done) *done = dn ? 1 : 0;
}

// ---- iterative identification: automatic driver ----
ORVANE_EXPORT void ELEMENT_MagicID_Auto_P(int32_t level, int32_t mode, float shelf_factor, float tail_factor,
                                          float shift_factor, uint8_t step, uint8_t bayes_stage, uint8_t new_list,
                                          uint8_t fit_absorption, int32_t* result_code, float* gain, int32_t* trial_z,
                                          uint8_t* stays_removed, int32_t* added_z, float* quality,
                                          float* excess_energy, int32_t* stage_code, uint8_t* changed,
                                          uint8_t* refresh, uint8_t* done)
{
    // The in/out values travel through locals, so a null pointer reads as 0 and is skipped.
    int32_t rc = result_code ? *result_code : 0, tz = 0, az = 0, sc = 0;
    // These three carry the host's previous values into the engine, so a stepped run needs the
    // same variables on each call. The element numbers and the stage code set to 0 above are
    // outputs only.
    float g = gain ? *gain : 0.0f, q = quality ? *quality : 0.0f, ex = excess_energy ? *excess_energy : 0.0f;
    bool stays = stays_removed && *stays_removed, ch = changed && *changed, rf = refresh && *refresh;
    // done is an input here: 1 starts a run and 0 continues one. A null pointer reads as 0, so
    // starting a run takes a real variable holding 1, and the byte returned must be passed back
    // unchanged while stepping.
    bool d = done && *done;
    engine().ELEMENT_MagicID_Auto_P(level, mode, shelf_factor, tail_factor, shift_factor, step != 0, bayes_stage != 0,
                                    new_list != 0, fit_absorption != 0, rc, g, tz, stays, az, q, ex, sc, ch, rf, d);
    // Copied back only after the engine returns, and each pointer by itself, so a host can leave
    // out results it does not want and still receive the others.
    if (result_code) *result_code = rc;
    if (gain) *gain = g;
    if (trial_z) *trial_z = tz;
    if (stays_removed) *stays_removed = stays;
    if (added_z) *added_z = az;
    if (quality) *quality = q;
    if (excess_energy) *excess_energy = ex;
    if (stage_code) *stage_code = sc;
    if (changed) *changed = ch;
    if (refresh) *refresh = rf;
    if (done) *done = d;
}

// ---- identification: residual assessment ----
ORVANE_EXPORT void ELEMENT_MagicID_Residual_P(float threshold, int32_t mode, float shelf_factor, float tail_factor,
                                              float shift_factor, uint8_t step, int32_t* trial_z, int32_t* added_z,
                                              uint8_t* list_done, uint8_t* lines_found, uint8_t* done)
{
    int32_t trial = 0, added = 0;
    // lines_found and done are read before they are written, so a stepping host hands back what
    // the last call returned. list_done starts false on each call, as do the element numbers at 0,
    // and reports this call alone.
    bool listed = false, found = lines_found && *lines_found != 0, finished = done && *done != 0;
    engine().ELEMENT_MagicID_Residual_P(threshold, mode, shelf_factor, tail_factor, shift_factor, step != 0, trial,
                                        added, listed, found, finished);
    if (trial_z) *trial_z = trial;
    if (added_z) *added_z = added;
    if (list_done) *list_done = listed ? 1 : 0;
    if (lines_found) *lines_found = found ? 1 : 0;
    if (done) *done = finished ? 1 : 0;
}
