// The spectrum physics and quantification engine: its state (one `Engine` object), the
// atomic-data table and its accessors, transfers, getters and setters, energy calibration
// and detector resolution, mass absorption coefficients, peak search and the peak and
// line-series model. No Qt.
//
// Conventions:
// - Energies in keV, the excitation energy E0 in kV, channels are integers, angles in
//   radians. Spectra are 4096 float channels numbered from 0.
// - Values are stored as float; arithmetic is done in double and rounded to float where a
//   value is stored or returned. Rounding to a channel is to nearest, halves to even.
// - Arrays the host passes are 0-based with the fixed lengths stated (4096 channels,
//   30 element entries, 8 detector values, 5 angles, 72 atomic values, 16 edges,
//   50 regions, 1000 line marks, 13 lines of a line set). Inside the engine, element-list
//   entries, detector values and angles are numbered from 1; atomic numbers index the
//   atomic-data table directly (Z 0..95).
// - No procedure reports an error. Counts are clamped to the array sizes; an atomic number
//   outside 0..95 or an index outside a table reads as 0, and a write outside a table is
//   skipped. No procedure reads or writes outside an array, whatever it is given.
//
// The program uses one process-wide engine through the free functions at the end of this
// header (they carry the procedure names); tests create their own `Engine` objects.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane {

inline constexpr int kChannels = 4096;        // channels of a spectrum
inline constexpr int kMaxZ = 95;              // highest atomic number with data
inline constexpr int kAtomicValues = 72;      // values per atomic-data record
inline constexpr int kListSize = 30;          // element-list entries
inline constexpr int kLineCount = 26;         // line numbers k = 1..26
inline constexpr int kLineSetSize = 13;       // entries of a line set
inline constexpr int kMaxPeaks = 150;         // peaks of the peak list
inline constexpr int kMaxRegions = 50;        // background regions
inline constexpr int kMaxLineMarks = 1000;    // line marks
inline constexpr int kMaxBlind = 10;          // blind elements
inline constexpr int kMaxExtraLines = 90;     // extra lines and deconvolved series

// Hints of list entries the evaluation leaves out (result 0, errors 0). Above every atomic
// number, so that no hint of a fluorescing element's Z can mean the same.
inline constexpr std::int32_t kHintNoElementData = 96;    // Z outside 3..95: no lines an EDX detector sees
inline constexpr std::int32_t kHintRepeatedElement = 97;  // the element is evaluated by an earlier entry

// One element of the atomic-data table: 72 values, index = position in the record.
// 0 always 0; 1 K edge; 2..4 L3, L2, L1 edges; 5..9 M5..M1 edges; 10..35 energy of line
// k = 1..26 at k + 9; 36 atomic weight; 37 density (g/cm3); 38 omega K; 39..41 omega L1,
// L2, L3; 42 omega M; 43..45 Coster-Kronig f13, f12, f23; 46..71 relative intensity of
// line k at k + 45. Energies in keV.
struct AtomicDataRecord {
    float v[kAtomicValues] = {};
};

// Line numbers k of line_energy / line_ratio.
enum LineNumber : int {
    K_ALPHA1 = 1, K_ALPHA2, K_BETA1, K_BETA2, K_BETA3,
    L_ALPHA1, L_ALPHA2, L_BETA2_15, L_L, L_BETA6, L_BETA1, L_GAMMA1, L_ETA, L_BETA3,
    L_BETA4, L_GAMMA2, L_GAMMA3,
    M_ALPHA1_2, M_Z, M_BETA, M_GAMMA, M_N4_M2, M_N3_M1, M_O4_M3, M_N1_M3, M_Z2
};

// Line number of the principal line of series 1 (K), 2 (L), 3 (M).
constexpr int principal_line(int series) { return series == 1 ? K_ALPHA1 : series == 2 ? L_ALPHA1 : M_ALPHA1_2; }

// Per-series fields of an element-list entry are indexed by series 1 (K), 2 (L), 3 (M);
// index 0 is unused.
struct ElementEntry {
    std::int32_t z = 0;             // atomic number
    std::int32_t series = 0;        // analysed series: 1 K, 2 L, 3 M, 4 N
    bool transition_on = false;     // the transition factor applies
    float principal_energy = 0;     // keV, the series' principal line from the table
    bool deconvolved = false;       // the entry's own series was deconvolved
    float line_energy_a = 0;        // keV
    float line_energy_b = 0;        // keV, the line energy in use
    float deconv_a[4] = {};
    float series_work[4] = {};
    float deconv_b[4] = {};
    float net_intensity[4] = {};
    float series_error[4] = {};
    float deconv_d[4] = {};
    float series_scale[4] = {};
    float conc = 0;                 // weight fraction 0..1
};

struct ElementLine {
    double energy = 0;        // keV
    double transmission = 0;  // transmission factor of the line
};

struct PeakList {
    std::int32_t count = 0;                 // 0..150
    float position[kMaxPeaks + 1] = {};     // [1..count] centroid channel
    std::int32_t left[kMaxPeaks + 1] = {};  // [1..count] channel where the peak starts
    std::int32_t right[kMaxPeaks + 1] = {}; // [1..count] channel where the peak ends
};

// Per-channel factors of the background model that depend only on the calibration and the
// crystal thickness; kept between calls and rebuilt when one of those changes.
struct BackgroundChannelTable {
    bool valid = false;
    float gain = 0, offset = 0, crystal = 0;
    double energy[kChannels] = {};    // keV of the channel
    double k[kChannels] = {};         // 1129 / E^3.162
    double ac[kChannels] = {};        // low-energy correction of the layers
    double cor[kChannels] = {};       // the same times the specimen's low-energy factor
    double q[kChannels] = {};         // crystal efficiency
};

// What the last bremsstrahlung background was computed with: the list's concentrations and
// the coefficients of the regions that set it (by energy, as the fill interpolates them).
struct BackgroundBasis {
    bool valid = false;
    std::int32_t count = 0;                   // list entries
    std::int32_t z[kListSize + 1] = {};       // [1..count]
    float conc[kListSize + 1] = {};           // [1..count] mass fractions the model took
    double e0 = 0;                            // kV of the last pass
    std::int32_t regions = 0;                 // regions that set the coefficient
    double region_energy[kMaxRegions] = {};   // keV of the region centre
    double region_k[kMaxRegions] = {};        // the region's coefficient
};

// What the engine derives from the spectrum it holds and the E0 it evaluates it at:
// backgrounds and their copies, models and residuals, the region coefficients, the E0 fit,
// the artefact and pile-up parts, the peak list and the evaluation's results and history.
// A new spectrum, and a new E0 from the host, put every member back to its initial value
// at once (Engine::reset_spectrum_state), so a member added here starts afresh with every
// new spectrum.
struct SpectrumDerivedState {
    // Background model
    float spec_second[kChannels] = {};
    float spec_background[kChannels] = {};
    float spec_background_quant[kChannels] = {};
    float spec_background_smooth[kChannels] = {};  // display background smoothed by the resolution
    float low_energy_linear_part[kChannels] = {};  // linear background added at low energies
    float spec_uncorrected[kChannels] = {};        // spec_work before the artefact parts
    std::uint8_t region_mask[kChannels] = {};      // 1 = channel not usable for a region
    double bkg_sum_above_2kev = 0;
    float bkg_rel_error = 0;
    double bkg_reference_sum = 0;
    bool bremsstrahlung_valid = false;   // spec_background holds the bremsstrahlung model
    bool background_valid = false;       // spec_background belongs to the current spectrum
    std::int32_t background_kind = 0;    // 1 bremsstrahlung, 2 linear, 3 polynomial, 4 measured
    float edge_ref_energy[kListSize + 1] = {};  // [1..30] last specimen edge in [1, 6) keV
    float edge_ref_conc[kListSize + 1] = {};
    float edge_ref_weight[kListSize + 1] = {};
    bool edge_ref_current = false;  // edge_ref_* belong to the current list (no list change since)
    bool low_energy_linear = false;
    std::int32_t bremsstrahlung_passes = 0; // passes of the last BREMSSTRAHLUNG_P
    BackgroundBasis bkg_basis;
    std::int32_t spectrum_end_channel = 0;
    bool line_transmission_valid = false;
    // E0 fit
    bool e0_deviation = false;      // the fitted E0 differs from the given one by 3.5 kV or more
    std::int32_t e0_fit_steps = 0;
    float e0_reference = 0;
    bool e0_warning = false;
    bool e0_replaced = false;

    // Artefact spectra read by the detection limit, written by the pile-up correction and
    // the background model
    float spec_before_pileup[kChannels] = {};
    float spec_pileup[kChannels] = {};  // pile-up spectrum: < 0 at parent, > 0 at sum channels
    float escape_part[kChannels] = {};  // escape counts contained in spec_work
    bool escape_model_valid = false;    // escape_part is current
    float shelf_tail_part[kChannels] = {};  // shelf and tail counts contained in spec_work
    bool shelf_tail_model_valid = false;    // shelf_tail_part is current
    float spec_net[kChannels] = {};  // net spectrum (pile-up: the corrected spectrum)
    float pileup_energies[9] = {};                     // [1..8] keV, 0 = none
    double pileup_heights[9] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};  // [1..8]

    // Peak search result
    PeakList peak_list;

    // Model comparison
    double model_residual = 0;
    double model_residual_previous = 0;
    bool model_residual_valid = false;

    // Quantification results [1..30]
    float result_conc[kListSize + 1] = {};
    float result_backscatter[kListSize + 1] = {};
    float result_absorption[kListSize + 1] = {};
    float result_fluorescence[kListSize + 1] = {};
    float result_pb[kListSize + 1] = {};
    float result_error[kListSize + 1] = {};
    float result_error_sys[kListSize + 1] = {};
    float result_error_stat[kListSize + 1] = {};
    std::int32_t result_hint[kListSize + 1] = {};
    std::int32_t result_iterations = 0;
    std::int32_t light_route_code = 0;
    bool result_warning = false;
    float analytical_total = 0;                  // unnormalised total of the last run
    // Evaluation history
    std::int32_t quant_iteration = 0;            // evaluations since the last stable result
    float light_accumulated[kListSize + 1] = {}; // accumulated light-element results
    std::int32_t light_reference_z = 0;          // remembered reference (atomic number)
    float prev_result_conc[kListSize + 1] = {};  // previous results for the averaging
    float prev_conc[kListSize + 1] = {};
    float error_stat_plain[kListSize + 1] = {};  // statistical error without the mode factor
    // Entries the running evaluation leaves out of the specimen (entry_left_out_hint not 0):
    // they take no share and no part in the matrix.
    bool entry_left_out[kListSize + 1] = {};
};

class Engine : public SpectrumDerivedState {
public:
    Engine();

    // ---- Atomic data accessors (0 for Z outside 0..95 or an index outside its table) ----
    // Edge energy (keV) by shell code: 1/10 K, 2/20 L3, 21 L2, 22 L1, 3/30 M5, 31..34
    // M4..M1, 4/40 N7, 41..46 N6..N1 (N edges from the built-in table, Z >= 73 only).
    float kant_energy(int z, int shell_code) const;
    float line_energy(int z, int k) const;      // keV, k = 1..26
    float line_ratio(int z, int k) const;       // relative intensity, k = 1..26
    float A_Weight(int z) const;                // atomic weight
    float Density(int z) const;                 // g/cm3
    float fluores_yield(int z, int shell_code) const;  // same codes as kant_energy; N 0
    float coster_kronig(int z, int k) const;    // k 1 f13, 2 f12, 3 f23

    // ---- Transfers, getters and setters ----
    // Copies the 72 values of Z (0..95) into the table; another Z is skipped.
    void DATA_TRANSFER_P(const float rec[kAtomicValues], int z);
    // Copies the 72 values of Z out; another Z gives 72 zeros.
    void DATA_TRANSFER_BACK_P(float rec[kAtomicValues], int z);
    // Loads a spectrum of n channels (n > 0; more than 4096 count as 4096) with its
    // calibration (offset keV, gain keV/channel; a negative gain is stored positive and
    // flags a wavelength-dispersive spectrum), resolution terms (noise eV^2, fano eV),
    // E0 (kV; 0 or unknown: 50 kV), five angles (radians) and eight detector values. With
    // n <= 0 only calibration, angles and detector values are taken.
    void SPECTRUM_TRANSFER_P(const float spectrum[kChannels], int n, float offset, float gain,
                             float noise, float fano, float e0, bool e0_unknown_in,
                             const float angles[5], const float detector[8], bool escape,
                             bool shelf, bool tail, bool shift, bool reset_elements);
    void SPECTRUM2_TRANSFER_P(const float spectrum[kChannels], int n);
    void SPECTRUM_TRANSFER_BACK_P(float spectrum[kChannels], float second[kChannels],
                                  std::int32_t& last);
    void EXCITATION_TRANSFER_P(float e0, const float angles[5]);
    void CALIBRATION_TRANSFER_P(float offset, float gain, float noise, float fano);
    void TRANSFER_PARAMS_P(const float detector[8], float offset, float gain, float noise,
                           float fano);
    void CORRECTION_FACTOR_TRANSFER_P(float shift, float shelf, float tail);
    void LINEMARK_TRANSFER_P(const float marks[kMaxLineMarks], int n);
    void ELEMENTS_TRANSFER_P(int n, const std::int32_t z[kListSize],
                             const std::int32_t series[kListSize],
                             const float energy_a[kListSize], const float energy_b[kListSize],
                             const bool excluded[kListSize], bool use_oxygen_ratio,
                             const float oxygen_ratio[kListSize], const bool fixed[kListSize],
                             const float fixed_conc[kListSize]);
    void ELEMENTS_BKG_RESET_P();
    void WEIGHT_FRACTIONS_TRANSFER_P(const float w[kListSize]);
    void REGIONS_TRANSFER_P(const std::int32_t a[kMaxRegions], const std::int32_t b[kMaxRegions],
                            const std::int32_t c[kMaxRegions], const std::int32_t d[kMaxRegions],
                            int n);
    void REGIONS_TRANSFER_BACK_P(std::int32_t a[kMaxRegions], std::int32_t b[kMaxRegions],
                                 std::int32_t& n);
    void GET_SPECTRUM_REGION_P(std::int32_t& first, std::int32_t& last);
    void GET_ROI_P(float e1, float e2, float& sum, float& sum_model);
    void DECONV_RESULT_TRANSFER_BACK_P(float a[kListSize], float b[kListSize],
                                       float c[kListSize], float d[kListSize]);
    void PUZAF_RESULT_TRANSFER_BACK_P(float conc[kListSize], float pb[kListSize],
                                      std::int32_t& iterations, bool& warning,
                                      std::int32_t& by_difference, float backscatter[kListSize],
                                      float absorption[kListSize], float fluorescence[kListSize],
                                      float error[kListSize], float error_sys[kListSize],
                                      float error_stat[kListSize]);
    void GET_PUZAF_ERROR_HINTS_P(std::int32_t hints[kListSize]);
    void GET_ELEM_AND_CONC_P(std::int32_t& n, std::int32_t z[kListSize],
                             std::int32_t series[kListSize], float conc[kListSize]);
    void SET_STAT_ERROR_P(int mode);   // limited to 1..2
    std::int32_t GET_STAT_ERROR_P() const;
    void SET_METHOD_P(int m);          // 2 or more also sets beam_energy to 0
    void SET_MODEL_VERSION_P(int version);
    void SET_CARBON_COAT_THICKNESS_P(float thickness_um);
    void SET_SPECTRUM_CALIBRATION_LOCKED_P();
    void GET_CURRENT_E0_P(float& e0) const;
    void SET_PUZAF_QUANT_USE_P(bool use);
    void SET_TEM_MODE_USE_P(bool use);
    void SET_BLIND_ELEMENT_CONC_P(int n, const std::int32_t z[kMaxBlind],
                                  const float conc[kMaxBlind]);  // n clamped to 0..10

    // ---- Calibration, resolution, geometry ----
    float channel_energy(int c) const;   // keV of channel c
    // Nearest channel of E (halves to even), at most 4095, no lower limit; 1 when the gain
    // is not positive.
    std::int32_t energy_channel(float e) const;
    // Channel whose background lies under a line at E (keV): the nearest channel, or its
    // neighbour on the line's side where an absorption edge of a listed element lies between.
    std::int32_t line_background_channel(float e) const;
    float halbwertsb(float e) const;     // FWHM in channels at E (keV)
    void get_work_region();
    // Removes background region r (1..region_count) and closes the gap.
    void remove_region(int r);
    float geometrie() const;             // cos(tilt) / sin(take-off); 0 in thin-film mode
    float abs_cor(float e) const;        // low-energy correction factor

    // ---- Mass absorption (cm2/g); an energy <= 0 gives 0 ----
    // edges: K, L3, L2, L1, M5..M1, N7..N1 (keV, 0 = no edge).
    double masco_RT_RAA_new(int z, const double edges[16], const double& e) const;
    double masco_RT_RAA_new2(int z, const double& e) const;
    // Absorber and emitter are element-list positions 1..30; others give 0.
    float masco_formula(int absorber, int emitter) const;

    // ---- Peak search over spec_work; fills peak_list and overwrites spec_second ----
    void peak_search();

    // ---- Peak and line-series model (line sets of 13 entries) ----
    // Line set of element Z and series (1 K, 2 L, 3 M, 4 N; a negative code counts by its
    // absolute value) for E0 (kV) under the calibration given (gain keV/channel > 0, offset
    // keV) and the resolution terms (fano eV, noise eV^2 or a fixed width when negative).
    // Positions are channels, intensities sum to 1 over the lines with a position, widths
    // are FWHM in channels. Another series code returns series 0 and leaves the arrays.
    // The calibration, resolution and work_last_channel stay as set; E0 is put back.
    void PEAK_MODEL_P(int z, std::int32_t& series, float e0, float gain, float offset, float fano,
                      float noise, float positions[kLineSetSize], float intensities[kLineSetSize],
                      float widths[kLineSetSize]);
    void PEAK_MODEL(int z, std::int32_t& series, float positions[kLineSetSize],
                    float intensities[kLineSetSize], float widths[kLineSetSize], bool flag);
    void PEAK_MODELA(int z, const float ratios[kLineCount], const float coster[3],
                     std::int32_t& series, float positions[kLineSetSize],
                     float intensities[kLineSetSize], float widths[kLineSetSize]);
    void PEAK_MODELB(float positions[kLineSetSize], float intensities[kLineSetSize],
                     float widths[kLineSetSize]) const;
    void PEAK_SERIES_P(int z, std::int32_t& series, float e0, float energies[kLineSetSize],
                       float intensities[kLineSetSize], bool flag);
    void SET_PEAK_MODEL_ABSORPTION_P(bool on);
    float l_subshell_ionisation(int z, int shell_code) const;

    // ---- Concentration helpers ----
    // Generation factor of list entry k (1..30) from its series edge edges[k-1];
    // writes factors[k-1] and weighted[k-1] (factor x concentration). Other k: nothing.
    void line_generation_factor(int k, const float edges[kListSize], float weighted[kListSize],
                                float factors[kListSize]) const;
    // Entry k's estimate measured[k-1] / its generation factor; 0 when either is not positive.
    double line_generation_estimate(int k, const float edges[kListSize], const float measured[kListSize]) const;
    void normconc();
    void uebergangswahrscheinlichkeiten();
    void startkonzentrationen();
    // Edge energy (keV) of the series entry i is listed by (K for an unknown series).
    float entry_critical_energy(int i) const;
    // Energy (keV) of line k of element z where k is the principal line of the series an entry
    // is read by: the table's line, or, where the table holds no L-alpha (M-alpha) line, the
    // line the peak model refers the series to instead, L_L (M_Z).
    float principal_line_energy(int z, int k) const;
    // Why entry i cannot be evaluated at E0 e0 (kV) with its edge ec (keV): kHintNoElementData,
    // kHintRepeatedElement (an earlier entry that is not excluded holds the element by a series
    // the beam excites), 1 (its series is not excited: no edge, or the edge at or above E0);
    // 0 when it can be.
    std::int32_t entry_left_out_hint(int i, double ec, double e0) const;

    // ---- Detection limits ----
    // For list entries 1..count (count clamped to 0..30), from the entry's net intensity
    // of its series (K, L, M) and the spectrum around its principal line: mdl[i-1] the
    // detection limit (weight fraction, in the unit of `conc`), sig_a[i-1] and sig_b[i-1]
    // the peak height over 2.8 and over 1.7 times the square root of the background.
    // An entry whose limit cannot be formed gets mdl 1 and both significances 0: series
    // other than 1..3, no line energy, `conc` <= 0.0001, gain <= 0, a line width <= 0, or
    // a line outside channels 1..4095. A missing peak (height <= 0) gives mdl 1; no
    // background (<= 0) gives significances 0. Any null array: nothing is written.
    void GET_MDL_P(float mdl[kListSize], float sig_a[kListSize], float sig_b[kListSize]) const;

    // ---- Carbon coat (thickness in micrometres, as the hosts pass it) ----
    // Estimates the coat thickness from the measured carbon K net intensity (`deconv_a`
    // of the last carbon entry), the background at 5 keV and the mean atomic number of
    // the other entries, stores it as the setting and returns it. E0 <= 9.5 kV or gain
    // <= 0: returns 0 and leaves the setting; no background at 5 keV: setting and result 0.
    float GET_CARBON_COAT_THICKNESS_P();
    // Carbon K net intensity (counts) that the set coat produces; 0 with gain <= 0, no
    // coat, no positive sum of Z x conc, or E0 at or below the carbon K edge (0.284 kV).
    float GET_CARBON_COAT_NET_P() const;
    // Sets the quantification background to `level` (counts per channel) on the seven
    // channels around the reference energy, then returns GET_CARBON_COAT_NET_P. Gain <= 0:
    // nothing is set and 0 is returned.
    float GET_CARBON_COAT_NET_calc_P(float level);
    // t[i-1] = transmission (0..1) of entry i's principal line through the coat, for list
    // entries 1..count; 1 without a coat, for lines at or below 0.1 keV and in thin-film
    // mode (no path factor). A null array: nothing is written.
    void GET_CARBON_COAT_TRASM_FACT_P(float t[kListSize]) const;

    // ---- P/B-ZAF quantification (weight fractions 0..1, E0 kV, angles radians) ----
    // Simulation entry: loads the n (0..30) elements with their weight fractions, E0, the
    // geometry and the detector, and returns per entry pb[i-1] = (P/B) x c and in
    // light_out[i-1] the light-element values (-1 in all 30 when no reference element is
    // usable; the coat's own carbon line for carbon under a coat). background[i-1] is the
    // background level under each line. sin(take-off) < 0.017: outputs unchanged. Null
    // arrays: nothing is done.
    void PU_ZAF_PBCalc_P(int n, const std::int32_t z[kListSize], const std::int32_t series[kListSize],
                         const float conc[kListSize], const float background[kListSize], float e0,
                         float tilt, float elevation, float azimuth, const float detector[8],
                         float light_out[kListSize], float pb[kListSize], float background_level);
    // The same on a temporary list with the background levels from the last background
    // model; intensity[i-1] = pb[i-1] x level. The element list is restored afterwards.
    void PU_ZAF_PBCalc_QuantCall_P(int n, const std::int32_t z[kListSize],
                                   const std::int32_t series[kListSize], const float conc[kListSize],
                                   float intensity[kListSize], float pb[kListSize]);
    // standard_factors[Z][series] = f[Z] for Z 1..95; series outside 1..3: nothing.
    void SET_STANDARDPU_FACTORS_P(const float f[kMaxZ + 1], int series);
    // The core of both uses. pb_mode: outputs P/B x c into out; otherwise new weight
    // fractions from the measured P/B values (result_conc, conc) and the return value
    // tells whether they have converged (also true when nothing can be computed: no
    // take-off angle, an empty matrix, a null array). background: the background level
    // under each line (P/B mode) or the net intensity of each line (concentration mode),
    // as the light-element routes read it. critical: edge energy (keV) of each entry's
    // series. iteration: the caller's pass number 1..50 (0 in P/B mode). Arrays hold 30
    // values, entry i at i-1.
    bool zaf_core(bool pb_mode, bool use_standards, bool light_by_difference_only,
                  const float measured[kListSize], float background[kListSize],
                  const float aux[kListSize], const float critical[kListSize], float out[kListSize],
                  float light_out[kListSize], float background_level, int iteration);
    // zaf_core's steps over one pass's run context (pb_zaf.cpp).
    struct ZafRun;
    bool zaf_matrix(ZafRun& run);
    void zaf_line(ZafRun& run, int i);
    double zaf_line_intensity(ZafRun& run, int i, double ec, double el);
    double zaf_line_bremsstrahlung(const ZafRun& run, double ec, double el) const;
    void zaf_concentration_estimates(ZafRun& run);
    void zaf_light_elements(ZafRun& run);
    double light_heavy_share(const ZafRun& run) const;
    void light_by_generation(ZafRun& run, int m, const int light[], double& total);
    void zaf_carbon_coat(ZafRun& run);
    void zaf_blind_elements(ZafRun& run);
    bool zaf_normalise(const ZafRun& run);
    // Series by which element z is excited deepest at E0 (kV): K where E0 exceeds its K edge,
    // else L, else M; K for Z < 11.
    int deepest_excited_series(int z, double e0) const;
    // Fluorescence factor F >= 1 of entry i (0-based) of a composition of n entries
    // (0-based arrays: Z, series 1..4, weight fraction, critical energy keV, principal line
    // keV). hint (may be null) receives the Z of an entry fluorescing more than 0.2.
    double fluorescence_factor(int n, const std::int32_t z[], const std::int32_t series[],
                               const double conc[], const double critical[],
                               const double line[], int i, double e0, bool thin_film,
                               std::int32_t* hint) const;
    // F[i-1] for a composition given by the host (E0 kV, n 0..30, series 1 K, 2 L, 3 M).
    // F = 1 for series above 3 or a critical energy <= 1 keV. Null arrays: nothing.
    void FLUORESCENSE_CORRECTION_P(float e0, int n, const std::int32_t z[kListSize],
                                   const std::int32_t series[kListSize], const float conc[kListSize],
                                   float f[kListSize]) const;

    // ---- Light elements (Z < 11) and the detector window ----
    // window_layer_thickness[1..6] from the window type (detector value 6), the thickness
    // factor (7), the CO2 contamination (8) and the incidence angle (angle 5; a grazing
    // angle counts as cos = 1e-6). Unknown window types give no layers.
    void build_window_layers();
    // Absorption parameter of the whole detector entrance: beryllium, window layers and,
    // in model 7, contact and dead layers (reference form or remainder form).
    double window_tau(bool reference_form) const;
    // Transmission (0..1) of the detector entrance at E keV (remainder form) over the
    // layers last built; E <= 0: 0.
    double light_window_transmission(double e) const;
    // Whether the detector entrance all but stops the principal line of list entry i (less
    // than 1 % passes): a light element that gives no measurement (hint 7).
    bool light_line_stopped(int i);
    // Self-absorption scale at E keV by the E0 range; 1 at and above 1.5 keV and for E <= 0.
    float low_energy_factor(float e) const;
    // Sets result_conc of the m light entries (list positions, 1..30; others skipped) so
    // that they sum to the remainder R (all 0 when R <= 0.001); background[i-1] is the
    // entry's net intensity. With `measured` (P/B of each entry) two or more entries share R
    // by their line-generation estimates. Sets light_route_code 1.
    void light_by_difference(bool use_standards, bool pb_mode, int m, const int positions[],
                             double remainder, const float background[kListSize],
                             const float critical[kListSize], const float* measured = nullptr);
    // Light entries against the heavier reference element (light_route_code = its Z):
    // concentration mode writes result_conc of the m entries and returns the running
    // total with them; P/B mode writes light_out. Returns 0 when no reference is usable.
    double light_by_reference(bool use_standards, bool pb_mode, float background[kListSize],
                              const float aux[kListSize], float light_out[kListSize],
                              const float backscatter[], int m, const int positions[],
                              double z_mean, double total, const float critical[kListSize],
                              int iteration);
    // light_by_reference's steps over one run's context (light_elements.cpp).
    struct LightReferenceRun;
    int light_reference_entry(const LightReferenceRun& run);
    bool light_reference_entries(const LightReferenceRun& run, bool use_standards, float background[kListSize],
                                 float light_out[kListSize], int m, const int positions[], double& total);
    double light_reference_value(const LightReferenceRun& run, int x, bool is_ref) const;
    double light_reference_tau(const LightReferenceRun& run, double e) const;

    // ---- Known and blind concentrations ----
    // Fixes the list entries with the given atomic numbers (n clamped to 0..30).
    void KNOWN_CONCENTRATIONS_P(int n, const std::int32_t z[kListSize], const float conc[kListSize],
                                const float extra[kListSize]);

    // ---- Evaluation: weight fractions with errors from the net intensities ----
    // result_warning asks for another background, deconvolution and evaluation of the same
    // spectrum: among other causes, a result that would move the background it was computed
    // with (hint 4 on the lines concerned).
    void PU_ZAF_P(bool light_by_difference_only, bool use_standards);
    // Step of the deconvolution that follows an evaluation: the secondary-series search
    // with its hint check.
    void quant_residual_step();
    // PU_ZAF_P's steps over one evaluation's run context (evaluation.cpp).
    struct EvaluationRun;
    void evaluation_start(EvaluationRun& run);
    void evaluation_net_intensities(EvaluationRun& run);
    double evaluation_region_background(float energy) const;
    void evaluation_left_out(EvaluationRun& run);
    void evaluation_left_out_results(const EvaluationRun& run);
    void evaluation_iterate(EvaluationRun& run);
    void evaluation_heavy_errors(const EvaluationRun& run);
    double evaluation_edge_overlap(const EvaluationRun& run, int i);
    void evaluation_excluded_and_fixed(const EvaluationRun& run);
    void evaluation_window_hints(const EvaluationRun& run);
    void evaluation_light_errors(const EvaluationRun& run);
    void evaluation_background_shift(const EvaluationRun& run);
    void evaluation_settle(const EvaluationRun& run);
    void evaluation_finish(const EvaluationRun& run);

    // ---- Detector artefact corrections of spec_work (each at most once per spectrum) ----
    // Each returns at once when its done flag (escape_on, shelf_on, tail_on, shift_on) is
    // set; the shelf, tail and shift corrections also when factor > 5 or not a number.
    // Unless pileup_keep is set, a pile-up corrected spectrum is first replaced by the
    // spectrum from before that correction. Subtractions never go below 0 counts.
    // Silicon K escape (p(E) = 0.04344 / E - 0.003484 of the counts at E keV, up to 10
    // keV); the removed escape counts are collected in spec_second.
    void ESCAPE_CORRECTION_P();
    // Flat low-energy shelf (factor 0..5, tabulated shelf per 0.1 keV up to 11 keV);
    // spec_second receives the spectrum from before.
    void SHELF_CORRECTION_P(float factor);
    // Incomplete-charge tail below each peak of a new peak search (factor 0..5); narrows
    // the work region to 0.22..10 keV; spec_second receives the spectrum from before.
    void TAIL_CORRECTION_P(float factor);
    // Energy shift of low-energy peaks: factor >= 0 linear law up to 0.55 keV, factor < 0
    // cubic law up to 3 keV; counts move up in energy, never beyond channel 4095.
    void SHIFT_CORRECTION_P(float factor);

    // ---- Pile-up correction ----
    // rate_cps >= 0: stored in kcps (at most 500); negative: 0. The other three are taken
    // when > 0 (tau in microseconds, low limit in keV).
    void SET_PILEUP_CORRECTION_PARAMETERS_P(float rate_cps, float tau_us, float low_limit_kev,
                                            float low_factor);
    // Pile-up spectrum from spec_work (mode < 2: into spec_second), corrected spectrum
    // (mode 2: into spec_second; mode 3: also into spec_work, sets pileup_applied). A
    // spectrum without counts or an active background optimisation changes nothing.
    void SMART_PILEUP_CORRECTION_P(int mode);
    // The correction as a host calls it. The engine's own callers keep the uncorrected
    // spectrum in spec_before_pileup before mode 3; a host cannot, so the engine keeps it
    // here (the spectrum read back, a new E0 and the next correction take it from there).
    void host_pileup_correction(int mode);
    void SET_ALWAYS_magicID_PILEUP_CORRECTION_P();
    void RESET_ALWAYS_magicID_PILEUP_CORRECTION_P();
    void SET_PILE_UP_RECONSTRUCTION_P(int mode);  // 0, 1, 100 or 2; others: nothing
    // Energies (keV) of the five strongest sum peaks, non-zero ones ascending; 0 = none.
    void GET_PILEUP_ENERGIES_P(float out[5]) const;

    // ---- Deconvolution ----
    // Stores n (clamped to 0..90) external net intensities as the first extra lines.
    void SET_EXTERN_NETTO_P(int n, const std::int32_t z[kMaxExtraLines],
                            const std::int32_t series[kMaxExtraLines],
                            const std::int32_t mode[kMaxExtraLines],
                            const float intensity[kMaxExtraLines]);
    void RESET_EXTERN_NETTO_P();
    // out[i-1] = concentration of list entry i, for all 30 entries.
    void IDENTEINGABE_START_C_TRANSFER_BACK_P(float out[kListSize]) const;
    // Expectation-maximisation split of spec_net over channels first..last (clamped to
    // 0..4095) among n (0..90) element series of 13 Gaussian lines each (positions and FWHM
    // in channels, relative intensities). amplitudes: start values in, element counts out;
    // totals: counts assigned by the data (-1 for an element held at a given value);
    // counts: per element and line. given[k] > 0 holds element k at that value (scaled
    // among the ratio-flagged elements when any ratio flag is set). At most 50 passes.
    void BAYES_iteration(int first, int last, int n, double cutoff, double amplitudes[],
                         double totals[], double counts[][kLineSetSize], const std::int32_t z[],
                         const std::int32_t series[], const float positions[][kLineSetSize],
                         const float intensities[][kLineSetSize], const float widths[][kLineSetSize],
                         const double given[], const bool ratio_flag[]);
    // After a deconvolution or quantification: for list entries above Z 10 analysed by K or
    // L, estimates the next series' intensity from its generation factor and the
    // background and enters it as an internal extra line where the deconvolution found
    // clearly more; with hint_check, marks entries whose next series disagrees strongly
    // (hint 5). Only with a detector window model and outside thin-film mode. Returns
    // whether an entry was made.
    bool secondary_series_search(bool hint_check);
    // Model counts of element k (0-based) at channel x for amplitude a.
    double element_model_value(double a, const float positions[kLineSetSize],
                               const float intensities[kLineSetSize],
                               const float widths[kLineSetSize], int x, double cutoff) const;
    // Statistical error per element over channels first..last: err[k] for the n elements.
    void ENTFALTUNGSFEHLER_P(int first, int last, int n, double cutoff, const double amplitudes[],
                             const float positions[][kLineSetSize],
                             const float intensities[][kLineSetSize],
                             const float widths[][kLineSetSize], double err[]) const;
    // The same error estimate from the series' model values already computed over the
    // range (model[k * (last - first + 1) + x - first], as VERGLEICHSSPEKTRUM_P gives them).
    void deconv_errors_from_model(int first, int last, int n, const double amplitudes[],
                                  const float positions[][kLineSetSize], const double model[],
                                  double err[]) const;
    // Comparison spectrum of one series: its model counts for amplitude a at the channels
    // first..last into out[0..last - first].
    void VERGLEICHSSPEKTRUM_P(double a, const float positions[kLineSetSize],
                              const float intensities[kLineSetSize], const float widths[kLineSetSize],
                              int first, int last, double cutoff, double out[]) const;

    // ================= State =================
    AtomicDataRecord atom_data[kMaxZ + 1];

    // Calibration and resolution
    float energy_offset = 0;      // keV of channel 0
    float energy_gain = 0;        // keV per channel
    bool gain_was_negative = false;
    double fwhm_noise = 0;        // eV^2 (<= 0: fixed width of -N channels)
    double fwhm_fano = 0;         // eV

    // Excitation and geometry
    float beam_energy = 0;        // kV
    bool e0_trusted = false;
    bool e0_unknown = false;
    float saved_beam_energy = 0;
    float geometry_angles[6] = {};  // [1..5]
    bool thin_film_mode = false;
    std::int32_t tem_mode = 0;      // 0 automatic, 1 on, -1 off

    // Detector
    float detector_params[9] = {};  // [1..8]
    float sio2_oxygen_layer = 0;
    float sio2_silicon_layer = 0;
    bool window_present = false;
    std::int32_t window_type_code = 0;
    std::int32_t bkg_window_triple[3] = {};
    bool contact_marker = false;
    float window_layer_thickness[7] = {};  // [1..6]

    // Spectra
    float spec_work[kChannels] = {};
    bool pileup_applied = false;
    bool pileup_due = false;
    bool pileup_keep_corrected = false;
    std::int32_t spectrum_last_channel = 0;
    std::int32_t work_first_channel = 0;
    std::int32_t work_last_channel = 0;  // may lie above 4095 in the peak model
    std::int32_t spectrum_back_last = 0;

    // Correction switches and factors
    bool escape_on = false, shelf_on = false, tail_on = false, shift_on = false;
    float shift_factor = 0.5f, shelf_factor = 0.2f, tail_factor = 0.2f;

    // Element list and companions, entries [1..30]
    std::int32_t element_count = 0;
    ElementEntry element_list[kListSize + 1];
    ElementLine element_lines[kListSize + 1][kLineCount + 1];  // [i][k], k 1..26
    bool elem_excluded[kListSize + 1] = {};
    bool elem_fixed[kListSize + 1] = {};
    float elem_fixed_conc[kListSize + 1] = {};
    float elem_oxygen_ratio[kListSize + 1] = {};
    std::int32_t oxygen_index = 0;
    bool fixed_flags_any = false;
    float given_fractions[kMaxZ + 1] = {};  // [1..95], -1 = not given

    // Background regions [1..50]
    std::int32_t region_count = 0;
    std::int32_t region_a[kMaxRegions + 1] = {}, region_b[kMaxRegions + 1] = {};
    std::int32_t region_c[kMaxRegions + 1] = {}, region_d[kMaxRegions + 1] = {};
    // The regions are the background model's own placement for the spectrum it held, not the
    // host's (REGIONS_TRANSFER_P, HINTERGRUND_BEREICHE_P).
    bool regions_from_background = false;

    // Line marks [1..count-1] in channels; count is one above the number of marks
    std::int32_t line_mark_count = 0;
    bool line_marks_from_identification = false;  // built by build_line_marks, not the host
    float line_marks[kMaxLineMarks + 1] = {};

    // Settings
    std::int32_t model_version = 7;
    std::int32_t stat_error_mode = 1;
    std::int32_t method = 0;
    bool peak_model_absorption = true;
    float carbon_coat_thickness = 0;  // µm (hosts pass nm × 0.001)
    bool puzaf_quant_off = true;
    bool calibration_locked = false;
    bool mac_refinement = true;
    bool weight_fractions_given = false;
    bool concentrations_normalised = false;

    float standard_factors[kMaxZ + 1][4] = {};  // [Z 1..95][series 1..3]
    bool standard_factors_set = false;

    // Transition probabilities [0..30] and deconvolution bookkeeping
    float transition_state[kListSize + 1] = {};
    bool start_conc_done = false;
    bool bkg_regions_mode = false;
    std::int32_t extern_count = 0;     // external net intensities
    std::int32_t intern_count = 0;     // internal extra lines
    void drop_internal_lines_of_unlisted();
    bool extern_netto_given = false;

    // Quantification bookkeeping
    float elem_fixed_extra[kListSize + 1] = {};  // error given with a known concentration
    bool evaluation_running = false;
    bool quant_suppress_switch = false;          // identification's suppress switch
    // What the host handed with its last spectrum and element list (a hash of every value
    // of the transfer): the same spectrum or list handed again keeps the count and the kept
    // results, since a host loop that re-sends both before each pass evaluates one spectrum
    // and one list. A list valid only until the next fresh start.
    std::uint64_t spectrum_fingerprint = 0;
    std::uint64_t spectrum_identity = 0;  // the fingerprint of the data last loaded as new
    std::uint64_t list_fingerprint = 0;
    bool list_fingerprint_valid = false;

    // Blind elements [1..10]
    std::int32_t blind_count = 0;
    std::int32_t blind_z[kMaxBlind + 1] = {};
    float blind_conc[kMaxBlind + 1] = {};

    bool pileup_keep = false;   // the artefact corrections keep a pile-up correction just made
    // Background under channel c for the pile-up correction: 0 while spec_background
    // belongs to an earlier spectrum.
    float background_at(int c) const
    {
        return (background_valid && c >= 0 && c < kChannels) ? spec_background[c] : 0.0f;
    }

    // Pile-up parameters and results
    float pileup_rate_kcps = 100.0f;
    float pileup_tau_us = 0.5f;
    float pileup_low_limit_kev = 0.7f;
    float pileup_low_factor = 5.0f;
    bool pileup_always = false;
    bool pileup_always_magicid = false;
    bool bkg_optimising = false;
    bool pileup_reconstruct = true;
    bool pileup_reconstruct_100 = false;

    // Extra lines [0..89]: Z, series, mode, intensity
    float extra_lines[kMaxExtraLines][4] = {};

    // Peak model state
    float wds_peak_width = 0;          // channels

    // Flags of the background model, artefact corrections and identification that the
    // transfers reset
    bool calibration_shift = false;
    bool snapshot_valid = false;
    bool region_cycle_on = true;
    bool magicid_running = false;
    std::int32_t region_cycle_count = 0;

    // ---- Background model state ----
    float spec_background_locked[kChannels] = {};  // frozen background returned while locked
    float spec_measured_background[kChannels] = {};  // measured background of SPECTRUM2_TRANSFER_P
    bool hpd_locked = false;
    bool bremsstrahlung_visualization = false;
    float low_energy_limit = 2.2f;          // keV, without a detector window model
    float low_energy_limit_window = 0.95f;  // keV, with a detector window model
    BackgroundChannelTable bkg_table;
    // The internal low-energy region of the region refinement is allowed: the
    // identification's modification switch 3 (cleared by ELEMENT_MagicID_ModifReset_P(3)).
    bool low_energy_region_add() const { return magicid_switches[3]; }

    // Run flags: set while a procedure runs; a new spectrum clears them all
    // (pileup_keep and bkg_optimising are declared with the pile-up state above).
    bool e0_fit_forced = false;     // the E0 optimisation fits E0 over host regions
    bool hpd_capture = false;       // every background run copies its display into the lock
    bool smooth_during_id = false;  // smoothing wanted while the identification runs
    bool pileup_subtract_due = false;  // the next background run subtracts spec_pileup

    // ---- Background model and fits ----
    void BREMSSTRAHLUNG_P();
    void BREMSSTRAHLUNG_HPD_SET_P();
    void BREMSSTRAHLUNG_HPD_RESET_P();
    void BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P();
    void BREMSSTRAHLUNG_VISUALIZATION_MODE_P(int mode);
    // Automatic background regions (mode 1..4; other modes and a gain <= 0 place none).
    void HINTERGRUND_BEREICHE_P(int mode, bool full);
    // Adds a line-free region below the absorption edges of the list's major elements where
    // the automatic placement left none between an edge and the one below it.
    void place_edge_regions();
    // Relative change of the last bremsstrahlung background under each list entry's
    // principal line that the list's present concentrations would bring (shift[1..count]);
    // false when that background does not belong to this list.
    bool background_shift(double shift[kListSize + 1]);
    void LINEAR_UNTERGRUND_P();
    void POLYNOM_UNTERGRUND_P();
    void MESSUNTERGRUND_ANPASSUNG_P();
    // Scales the measured background of SPECTRUM2_TRANSFER_P region by region into
    // spec_second and spec_background (the flag is not used).
    void anpassung(bool flag);
    // spec_second[c] = (c b + a) spec_second[c] (not below 0) for c = first..last (clamped
    // to 0..4095), copied into spec_background.
    void ber_anpass(int first, int last, double a, double b);

    // ---- Deconvolution driver ----
    // Net intensities of every list series (groups of overlapping series), written back
    // into the element list; with finish the model of spec_work is left in spec_second.
    // spec_work is never changed. A negative option counts as 0.
    void BAYES_DECONV_P(int option, bool group_mode, bool finish, bool with_artefacts);
    // Solves the n x n start-amplitude system m a = r (row-major) by elimination with
    // partial pivoting; false (rejected) on a pivot below 1e-12 x its row norm or a value
    // that is not finite. m and r are used as work space.
    bool diagonalisierung(int n, std::vector<double>& m, std::vector<double>& r, std::vector<double>& a) const;
    // One series of the deconvolution's line input: its line set and the span of its line
    // positions in channels. usable: a line inside the spectrum and the edge excited.
    struct DeconvSeries {
        int z = 0, series = 0;  // series 1 K, 2 L, 3 M, 4 N
        float pos[kLineSetSize] = {}, inten[kLineSetSize] = {}, width[kLineSetSize] = {};
        bool usable = false;
        long lo = 0, hi = -1;
    };
    // The line input of one deconvolution: every (Z, series) is modelled once.
    struct DeconvLineInput {
        bool prepared = false;
        std::vector<DeconvSeries> series;
        std::vector<int> starts;  // the series that may start a group, in list order
        std::vector<int> scan;    // the overlap scan: series 1..3 of every list entry
        std::vector<bool> taken;
    };
    // Line input: on the first call models the list's series (own series, or 1..3 with
    // group_mode or method 1, plus the extra lines); each call then forms the next group
    // from the first series not yet taken and every untaken series whose span overlaps the
    // group's widened span (indices into in.series). False when no series is left.
    bool IDENTEINGABE_P(DeconvLineInput& in, bool group_mode, std::vector<int>& group);
    // Work region of a group: the channel range first..last around its lines and the
    // cutoff distance. False when the range is empty.
    bool Arbeitsbereich(const DeconvLineInput& in, const std::vector<int>& group, int& first, int& last,
                        double& cutoff) const;
    bool deconv_group_mode_known = false;  // a deconvolution ran since program start
    bool deconv_group_mode = false;        // group_mode of the last deconvolution
    std::int32_t deconv_option = 0;
    bool deconv_finish = false;
    bool deconv_with_artefacts = false;
    // Escape and shelf/tail parts of spec_work (into escape_part, shelf_tail_part) when
    // not yet valid; spec_work is restored. c10: last channel of the escape part.
    void measure_artefact_parts(int c10);
    // BAYES_DECONV_P's steps, over its run context and the current group of series
    // (both defined in deconvolution.cpp).
    struct DeconvRun;
    struct DeconvGroup;
    void deconv_settings(const DeconvRun& run, int option);
    void deconv_artefact_free_copy(DeconvRun& run);
    void deconv_net_spectrum(DeconvRun& run);
    void deconv_clear_list_results(DeconvRun& run);
    void deconv_group_lines(const DeconvRun& run, DeconvGroup& grp);
    void deconv_start_amplitudes(DeconvGroup& grp);
    void deconv_iteration(DeconvGroup& grp);
    void deconv_likelihood_totals(const DeconvRun& run, DeconvGroup& grp);
    void deconv_reshape_from_reference(DeconvGroup& grp);
    void deconv_line_intensities(DeconvGroup& grp);
    void deconv_comparison_spectra(DeconvRun& run, DeconvGroup& grp);
    void deconv_write_back(const DeconvRun& run, const DeconvGroup& grp);
    void deconv_write_record(const DeconvRun& run, const DeconvGroup& grp, int g, int sg, int i);
    void deconv_transmission_correction(const float* start, const float* in, int sg, int i, double& I);
    void deconv_artefact_errors(ElementEntry& rec, int sg);
    void deconv_result_model(const DeconvRun& run);

    // ---- Automatic identification driver ----
    // The whole iterative identification: list building, Bayes stage, removal test,
    // residual and quantitative assessment, in one call or (step) one stage per call. A
    // call with done set starts a run; a run ends when a call returns done set. Modes other
    // than +-1..3 are refused (done set, nothing else changed).
    void ELEMENT_MagicID_Auto_P(int level, int mode, float shelf_factor, float tail_factor, float shift_factor,
                                bool step, bool bayes_stage, bool new_list, bool fit_absorption,
                                std::int32_t& result_code, float& gain, std::int32_t& trial_z, bool& stays_removed,
                                std::int32_t& added_z, float& quality, float& excess_energy,
                                std::int32_t& stage_code, bool& changed, bool& refresh, bool& done);
    void magicid_set_level(int level, int mode);  // the four thresholds from the level's row
    void magicid_beta_check(bool step, bool& changed);  // sets changed when it removed one with step
    // Closing check of a run: entries without concentration whose principal line another listed
    // element's line explains, and entries added after the removal test that it would have
    // removed, leave the list when the model does as well without them.
    bool magicid_final_check(bool step);
    // Look-alike check after the residual assessment: an entry whose principal line an
    // unlisted element's matches within half a FWHM is replaced by that element when the
    // model then fits clearly better.
    bool magicid_swap_check(bool step);
    void magicid_run_end(std::int32_t& result_code);  // end-of-run bookkeeping
    // ELEMENT_MagicID_Auto_P's steps over the call's run context (engine/magicid_driver.cpp).
private:
    struct MagicIdAutoRun;
    bool magicid_auto_mode(MagicIdAutoRun& run);             // 1-2; false: refused
    bool magicid_auto_geometry_usable(MagicIdAutoRun& run);  // 3; false: the call ends
    void magicid_auto_run_start(MagicIdAutoRun& run);        // 4-7
    void magicid_auto_e0_estimate(MagicIdAutoRun& run);      // 8
    void magicid_auto_run_corrections(MagicIdAutoRun& run);  // 9-13
    void magicid_auto_call_start(MagicIdAutoRun& run);       // 14
    void magicid_auto_level(MagicIdAutoRun& run);            // 15
    // 16-19: true when the call ends with the stage.
    bool magicid_auto_list_stage(MagicIdAutoRun& run);
    bool magicid_auto_build_list(MagicIdAutoRun& run);
    bool magicid_auto_bayes_stage(MagicIdAutoRun& run);
    bool magicid_auto_titanium_barium();
    bool magicid_auto_removal_stage(MagicIdAutoRun& run);
    bool magicid_auto_residual_stage(MagicIdAutoRun& run);
    bool magicid_auto_quant_stage(MagicIdAutoRun& run);
    void magicid_auto_recass_rerun(MagicIdAutoRun& run);  // 22
    void magicid_auto_quant_end(MagicIdAutoRun& run);     // 23
    void magicid_closing_checks(MagicIdAutoRun& run);
    bool magicid_closing_checks(bool step);  // engine/magicid_closing_checks.cpp; true: list changed
    void magicid_auto_final_evaluation(bool new_list);  // the list handed back, on its own background
    void magicid_auto_finish(MagicIdAutoRun& run);        // 25
    void magicid_auto_early_end(MagicIdAutoRun& run);     // mode 2
    void magicid_auto_restore_pileup();

public:
    // Level thresholds (with magicid_recass_threshold); they persist between runs (a
    // negative level keeps them).
    float magicid_residual_threshold = 0;
    float magicid_sigma_factor = 0;
    float magicid_bayes_threshold = 0;
    bool magicid_thresholds_set = false;  // a call has set them since program start
    // Driver progress (run state: a run start and a new spectrum reset it).
    std::int32_t magicid_stage = 0;   // 0 list due, 100 list built (step), 1 removal, 2 residual, 3 quant
    std::int32_t magicid_sweep = 0;   // 0 first sweep, 1 second requested, 2 second running
    bool magicid_active = true;       // the driver loop runs
    std::int32_t last_trial_z = 1000; // last trial_z of the removal test in step mode
    bool bayes_report_due = false;    // the first Bayes pass of the run is still to be reported
    bool beta_check_due = false;      // the beta-line check is still to run
    float magicid_saved_gain = 0;     // energy_gain at the run's start
    bool mn_for_eu_added = false;
    // Elements the removal test of the run has judged (by Z); the closing check judges the others.
    bool recass_judged[kMaxZ + 1] = {};
    // The driver's own fit quality: 1 at a run's start, then the quality of the run's model
    // comparisons (the host's value never decides a rule).
    float magicid_quality = 1.0f;
    static constexpr int kMagicIdMaxPasses = 100;  // bound of a full run's stage loop

    // ---- Model comparison ----
    // Background (by method and background_kind) and deconvolution, then the residual
    // between spec_work and the model over the chosen channel window into model_residual;
    // model_residual_valid is clear when the window is empty or the sum not finite (no
    // decision may be taken on it; change_percent is then 0 and the previous residual kept).
    void model_spectrum(bool find_excess, bool weight_high, bool low_range, bool count_floor, int deconv_mode,
                        float start_energy, float& change_percent, float& max_excess, float& quality,
                        float& excess_energy, bool peak_window, float peak_energy);
    std::int64_t model_spectrum_calls = 0;  // counts the comparisons (for the fits' tests)

    // ---- Automatic element identification (rule-based stage) ----
    // Candidates per peak of the identification's own copy of the peak list (a later peak
    // search elsewhere does not move them): [i][1..3] = Z for K, L, M; 0 none, -Z rejected.
    void ELEMENT_autoID_P(int tolerance_factor);
    void WDS_ELEMENT_autoID_P();
    // Peaks with their candidates (peak arrays of 150) and the element list built from them
    // (30 entries, no Z twice, no Z above 95; wished elements appended). Null: skipped.
    void ELEMENT_autoID_TRANSFER_BACK_P(std::int32_t& n, std::int32_t z[kListSize],
                                        std::int32_t series[kListSize], std::int32_t& peak_count,
                                        float peak_energy[kMaxPeaks], std::int32_t cand_k[kMaxPeaks],
                                        std::int32_t cand_l[kMaxPeaks], std::int32_t cand_m[kMaxPeaks]) const;
    void ELEMENT_autoID_RESET_P();
    void ELEMENT_autoID_SET_FORBIDDEN_P(int from, int to);
    void ELEMENT_autoID_SET_WISHED_P(int from, int to);
    void assign_peak_candidates(int tolerance_factor);
    void check_peak_candidates();
    PeakList autoid_peaks;
    std::int32_t peak_candidates[kMaxPeaks + 1][4] = {};
    bool autoid_forbidden[101] = {};    // [1..100]
    bool autoid_wished[101] = {};       // [1..100]; only Z <= 95 ever enter a list
    bool autoid_wished_fixed[101] = {}; // [1..100]
    // Identification switches [1..14] (index 0 unused): all on except 10.
    bool magicid_switches[15] = {false, true, true, true, true, true, true, true,
                                 true, true, false, true, true, true, true};

    // ---- Automatic element identification: list building and assessments ----
    // Element list from the rule-based candidates, with a series per element chosen from
    // the excitation (E0 over the K, L3 and M5 edges).
    void ELEMENT_MagicID_rule_P();
    // k = 1..9 or 11..14: switch k off; 10: switch 10 on; other k: nothing.
    void ELEMENT_MagicID_ModifReset_P(int k);
    // Undoes the identification's artefact corrections (spec_work from the snapshot, the
    // correction switches and pileup_applied as they were); always clears the
    // identification's deconvolution flag.
    void ELEMENT_MagicID_CORR_RESET_P();
    // The list (duplicates removed first, every companion moving with its entry) with
    // series, weight fraction and error of each entry (host arrays of 30; null: skipped).
    void ELEMENT_MagicID_TRANSFER_BACK_P(std::int32_t& n, std::int32_t z[kListSize], std::int32_t series[kListSize],
                                         float conc[kListSize], float error[kListSize]);
    // Corrects the spectrum once, deconvolves and removes every entry whose deconvolution
    // value of its series reaches the threshold.
    void ELEMENT_MagicID_BayesAss_P(float threshold, float shelf_factor, float tail_factor, float shift_factor,
                                    bool record_cleared, bool& none_removed);
    // Removal test by reconstruction: one pass per call, or with step one element per call.
    void ELEMENT_MagicID_RecAss_P(float threshold, float shelf_factor, float tail_factor, float shift_factor,
                                  float& gain, bool step, std::int32_t& trial_z, bool& stays_removed, bool& more,
                                  bool& done);
    // Gain optimisation: one-sided search over seven trial gains around shiftopt_base_gain.
    void ELEMENT_MagicID_ShiftOpt_P(float& gain, bool step, bool& done);
    // First entry of cleared_elements (0 when empty); the others move up.
    void ELEMENT_MagicID_Elements_Cleared_BACK_P(std::int32_t& z);
    // Internal list operations. add_list_element appends a cleared entry for Z (1..95, not
    // yet listed, list not full) and returns whether it did; remove_list_element saves
    // element_list_backup and removes the entry of Z with every companion.
    bool add_list_element(int z);
    void remove_list_element(int z);
    void sort_element_list();
    void build_line_marks();
    void save_spectrum_state();
    // Series (1 K, 2 L, 3 M) of Z for the current E0 by the excitation rules.
    std::int32_t magicid_series(int z) const;
    // The series a new entry of Z gets from add_list_element.
    std::int32_t new_entry_series(int z) const;
    // The one-time escape, shelf and tail corrections of a snapshot (those whose switches
    // are clear), filling escape_part and shelf_tail_part; sets corrections_applied.
    void magicid_one_time_corrections(float shelf_factor, float tail_factor);
    // Puts back the list and its companions from element_list_backup.
    void restore_element_list_backup();
    // Position of Z in the list (1..count), 0 when not listed.
    int list_position(int z) const;
    // One element-list entry with every companion value, as it moves between positions.
    struct ListSlot {
        ElementEntry entry;
        ElementLine lines[kLineCount + 1];
        bool excluded = false, fixed = false;
        float fixed_conc = 0, oxygen_ratio = 0, transition = 0, fixed_extra = 0;
        float conc = 0, backscatter = 0, absorption = 0, fluorescence = 0, pb = 0;
        float error = 0, error_sys = 0, error_stat = 0, error_stat_plain = 0;
        std::int32_t hint = 0;
        float light_accumulated = 0, prev_result_conc = 0, prev_conc = 0;
        float edge_energy = 0, edge_conc = 0, edge_weight = 0;
    };
    ListSlot list_slot(int i) const;
    void set_list_slot(int i, const ListSlot& s);
    struct ElementListBackup {
        std::int32_t count = 0;
        std::int32_t oxygen_index = 0;
        ListSlot entries[kListSize + 1];  // [1..30]
    };
    ElementListBackup element_list_backup;
    // Spectrum snapshot from before the identification's corrections.
    float spec_snapshot[kChannels] = {};
    bool snapshot_escape_on = false, snapshot_shelf_on = false, snapshot_tail_on = false;
    bool snapshot_shift_on = false, snapshot_pileup_applied = false;
    bool corrections_applied = false;  // spec_work corrected since the snapshot
    // The identification's deconvolution flag is the evaluation's suppress switch.
    bool& magicid_deconv_flag() { return quant_suppress_switch; }
    // Removal test state (a run start and a new spectrum reset it).
    std::int32_t recass_phase = 0;  // 0 corrections due, 1 gain optimisation due, 2 removal passes
    std::int32_t recass_pass = 0;
    std::int32_t recass_last_pass = -1;
    std::int32_t recass_position = 0;
    std::int32_t recass_bound = 0;
    std::int32_t recass_last_removed = 0;
    bool recass_removed_in_pass = false;
    void reset_recass_state();  // the removal test starts afresh at its next call
    float recass_reference = 0;
    bool recass_allowed = false;
    // Relative change of the residual when an element is left out: (R - reference) /
    // reference; with a reference of 0, 0 when R is 0 too and +infinity otherwise (the
    // element is needed); +infinity when either residual is not finite (nothing decided).
    static double recass_change(double residual, double reference);
    // 3 titanium/barium pair, 2 sulphur/molybdenum pair, 0 none.
    std::int32_t overlap_pair_mode = 0;
    float shiftopt_base_gain = 0;  // 0: taken from energy_gain at the next search
    std::int32_t shiftopt_step = 0;
    double shiftopt_best = 0;
    // Elements the identification removed (and, as -Z, those the residual stage added).
    std::int32_t cleared_count = 0;
    std::int32_t cleared_elements[kMaxPeaks + 1] = {};  // [1..150]
    // Appends Z; at 150 entries the last one is overwritten.
    void record_cleared_element(int z);

    // ---- Background optimisation ----
    // E0 from the end of the continuum (left in beam_energy; unchanged in thin-film mode,
    // with gain <= 0, and whenever the line fit fails or ends below the highest peak).
    void e0_estimate();
    // Best E0 of a scan of model comparisons around the estimate; beam_energy is restored.
    void BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(float& e0);
    // Specimen tilt (geometry angle 3) that makes the model fit the spectrum between 0.55
    // and 6 keV; left in the geometry and returned. Without a usable region, or when no
    // tilt keeps the model within 6 sigma, angles 3 and 4 stay as they were.
    void BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(float& angle);
    // Reference value of the theoretical continuum into bkg_reference_sum (unchanged when
    // the take-off sine is below 0.017 or the list has no usable entry).
    void BREMSSTRAHLUNG_REFERENCE();
    void GET_BREMSSTRAHLUNG_REFERENCE_P(double& reference_sum, double& sum_above_2kev, float& rel_error) const;

    // ---- Identification: residual assessment ----
    // Models spec_work with the current list, looks for lines of the smoothed positive
    // residual in the stretches where no known line lies, keeps the significant ones and
    // adopts, per line, the candidate element (K, L or M) whose trial addition models the
    // spectrum best; pair rules for S/Mo and Tl/Pb, and after the last line the neighbour
    // rule for a strong Cr, Mn or Fe (mode 1). mode 1: lines from 1 keV (0.1 keV at E0 <= 9
    // kV), trials in K, L and M; mode 2: lines of 0.2..1 keV, K trials only; other modes:
    // the band of mode 1 with K trials only and no neighbour rule. With step each call
    // makes the search, or one trial, or one adoption. spec_second holds the model of the
    // current list on every return.
    void ELEMENT_MagicID_Residual_P(float threshold, int mode, float shelf_factor, float tail_factor,
                                    float shift_factor, bool step, std::int32_t& trial_z,
                                    std::int32_t& added_z, bool& list_done, bool& lines_found, bool& done);
    float resid_lines[kMaxPeaks + 1] = {};  // [1..150] keV; < 0 rejected
    std::int32_t resid_line_count = 0;      // entries, at most 150
    std::int32_t resid_leading_count = 0;   // leading entries: the peaks of the residual
    std::int32_t resid_line_total = 0;      // entries to examine
    std::int32_t resid_line_index = 0;      // entry under examination
    float resid_low_energy = 0, resid_high_energy = 0;  // keV, band of usable lines
    std::int32_t resid_candidates[4] = {};  // [1..3] K, L, M candidate Z (0 none)
    float resid_trial_residual[4] = {};     // [1..3] -1 no candidate, 0 not tried or no decision
    // 0 search due, 2 next line, 3/5/7 K/L/M trial due, 4/6/8 K/L/M trial to undo, 9 decision
    std::int32_t resid_phase = 0;
    bool resid_element_added = false;   // an element was adopted for a residual line
    bool neighbour_rule_done = false;   // the neighbour rule has run
    bool copper_residual_seen = false;  // the residual shows the Cu K-alpha line
    // The model of the current list (spec_second, spec_background, residual), kept while
    // trials replace it.
    std::vector<float> resid_model, resid_model_background;
    double resid_model_residual = 0;
    bool resid_model_valid = false;
    // Shape test of a residual line at e keV on the residual r: rejected unless its centre
    // stands clearly above both flanks (0.15 keV away, 0.09 keV for a line below 1 keV at
    // E0 < 9 kV); a line whose flanks leave channels 5..4089 is rejected unread.
    bool residual_line_misshapen(const float r[kChannels], float e) const;
    // ELEMENT_MagicID_Residual_P's steps over one call's run context (magicid_residual.cpp).
    struct ResidualRun;
    void residual_resume(const ResidualRun& run);
    void residual_apply_corrections(float shelf_factor, float tail_factor, float shift_factor);
    void residual_model_list(ResidualRun& run);
    void residual_smoothed_residual(ResidualRun& run);
    void residual_leading_lines(ResidualRun& run);
    void residual_known_line_channels(ResidualRun& run);
    void residual_gap_scan(ResidualRun& run);
    void residual_end_without_lines(ResidualRun& run);
    void residual_reject_lines(const ResidualRun& run);
    bool residual_end_search(ResidualRun& run);
    bool residual_next_line(const ResidualRun& run);
    bool residual_trial(ResidualRun& run);
    bool residual_decision(ResidualRun& run);
    void residual_neighbour_rule(const ResidualRun& run);
    void residual_end(ResidualRun& run);

    // ---- Detector fits (the engine's resolution, calibration, E0 and regions are kept) ----
    // In: a peak energy (keV) to which the comparison is limited, or <= 0. Out: FWHM at
    // 5.9 keV (eV) of the best noise term; 0 = no fit (no spectrum, list or gain, an empty
    // peak window, or a residual that does not depend on the resolution).
    void RESOL_OPT_P(float& fwhm_ev);
    // In: gain_ev > 0 a peak energy (keV) for the gain trials. Out: gain (eV per channel)
    // and offset (eV; fitted only with fit_offset and method < 2). Without a spectrum, list
    // or gain the current calibration is returned. Each value moves only on lines the model
    // fits in the range its trials compare (0.5 % of the counts or more): the offset on those
    // between 0.15 and 0.6 keV, else on the peak of the lowest line below the gain's range;
    // the gain on those above 2.5 keV (E0 11-22 kV) or 4 keV (E0 >= 22 kV), else above
    // 1 keV, or on those of the peak window. A value without such lines, or whose best trial
    // still lies at the end of its search, is kept: it comes back unchanged and
    // calib_offset_kept or calib_gain_kept is set. Every offset trial is compared over the
    // same channels (those of its range at the handed calibration), and the deepest of up to
    // three valleys of the first sweep, each refined, wins. With lines between 0.15 and 0.6
    // keV the offset is fitted first. A fitted offset that leaves a line which placed a value
    // more than 5 eV from its peak keeps both values.
    void CALIB_OPT_P(float& gain_ev, float& offset_ev, bool fit_offset);
    bool fit_possible() const;  // a spectrum with counts, a positive gain and a list
    bool calib_offset_kept = false;  // the last CALIB_OPT_P kept the offset it was asked to fit
    bool calib_gain_kept = false;    // the last CALIB_OPT_P kept the gain

    // ---- Identification: quantitative assessment ----
    // Evaluates the list, removes elements whose concentration and error do not hold up,
    // lets the residual assessment add elements at falling thresholds, applies the element
    // rules, removes light elements without their lines and heavier ones without their beta
    // line, freezes the background and reports the result code (overlap_pair_mode) and the
    // fit quality. A full run (step clear) does it all in one call; with step each call runs
    // one phase (quantass_phase) and `done` comes back set only from the finishing call. A
    // residual threshold or sigma factor that is not a positive number counts as 1.0 and 5.0.
    void ELEMENT_MagicID_QuantAss_P(int level, float residual_threshold, float sigma_factor, float shelf_factor,
                                    float tail_factor, float shift_factor, bool single_cycle, bool step,
                                    bool fit_absorption, std::int32_t& result_code, float& max_excess,
                                    float& quality, float& excess_energy, std::int32_t& trial_z,
                                    std::int32_t& added_z, bool& changed, bool& refresh, bool& done);
    // Sorts the list and evaluates it: start concentrations, then background, deconvolution
    // and P/B-ZAF passes while the evaluation warns (at most 9). False when the evaluation
    // stopped before its first iteration (an entry whose line is not excited): the results
    // then all read 0 and no element may be judged on them.
    bool quantass_evaluate();
    // The residual assessment the stage loop and the repeat search run (the threshold is
    // quantass_residual_threshold); none: the assessment finds nothing.
    using QuantassResidualStage = void (*)(Engine&, float threshold, int mode, float shelf_factor,
                                           float tail_factor, float shift_factor, bool step,
                                           std::int32_t& trial_z, std::int32_t& added_z, bool& list_done,
                                           bool& lines_found, bool& done);
    QuantassResidualStage quantass_residual_stage = [](Engine& e, float threshold, int mode, float shelf_factor,
                                                       float tail_factor, float shift_factor, bool step,
                                                       std::int32_t& trial_z, std::int32_t& added_z,
                                                       bool& list_done, bool& lines_found, bool& done) {
        e.ELEMENT_MagicID_Residual_P(threshold, mode, shelf_factor, tail_factor, shift_factor, step, trial_z, added_z,
                                     list_done, lines_found, done);
    };
    std::int32_t quantass_phase = 0;              // step-mode phase 0..8
    std::int32_t quantass_cycle = 0;              // residual cycles of a full run
    float quantass_residual_threshold = 0;        // current residual threshold
    float quantass_sigma = 0;                     // current significance factor
    float quantass_prev_conc[kListSize + 1] = {}; // result_conc after the last evaluation
    bool iron_nickel_matrix = false;              // Fe + Ni above 0.5
    bool rare_earth_add_due = false;              // Nd, Pm, Sm may still be added in this run
    bool rare_earth_silver_replaced = false;      // the rare-earth rule exchanged silver in this run
    // Under switch 7 the rule's exchange stands to the run's end: Th and U keep the places it
    // gave them.
    bool rare_earth_exchange_stands(int z) const
    {
        return magicid_switches[7] && rare_earth_silver_replaced && (z == 90 || z == 92);
    }
    bool recass_rerun_request = false;            // the removal test should judge the list again
    bool quant_beta_check_due = false;            // the beta-line check is still to run in this run
    // Its parts.
    bool listed(int z) const;  // Z is in the element list
    float quantass_overvoltage(int i) const;  // E0 / edge of entry i's series; 0 without an edge
    bool quantass_wished_fixed(int z) const;
    void quantass_record(int z, bool step);
    void quantass_compare(float start_energy, float& max_excess, float& quality, float& excess_energy);
    void quantass_residual(int mode, float shelf_factor, float tail_factor, float shift_factor, bool step,
                           std::int32_t& trial_z, std::int32_t& added_z, bool& list_done, bool& lines_found,
                           bool& done);
    bool quantass_error_stage(float residual_threshold, bool step);
    bool quantass_rare_earth_rule();
    bool quantass_light_stage(bool valid, bool step);
    void quantass_final_error_test(float residual_threshold, float sigma_factor, bool step);
    bool quantass_missing_light_lines(bool step);
    bool quantass_excess_search(bool step, float& max_excess, float& quality, float& excess_energy,
                                std::int32_t& added_z);
    // On the model of the last comparison.
    void quantass_beta_check(float sigma_factor, bool step, bool& changed);
    // On the last evaluation; returns the number of selected elements.
    int quantass_low_content_rule();
    // Removes the background regions whose start is negative (all four bounds move up).
    void quantass_drop_marked_regions();
    // ELEMENT_MagicID_QuantAss_P's steps over the run context of one call (magicid_quant.cpp);
    // what a step-mode call leaves for the next stays in the members above.
private:
    struct QuantassRun;
    // After a pass of the stage loop: the step call ends, the list is evaluated again, the
    // residual pass follows, or the final stage.
    enum class QuantassNext { pause, evaluate_again, residual, final_stage };
    void quantass_enter(QuantassRun& r);
    void quantass_start(QuantassRun& r);
    void quantass_resume(QuantassRun& r);
    void quantass_end_of_pass();
    QuantassNext quantass_evaluation_pass(QuantassRun& r);
    QuantassNext quantass_residual_pass(QuantassRun& r);
    bool quantass_final_evaluation();
    bool quantass_final_removals(QuantassRun& r, bool valid);
    void quantass_region_cycle_comparison(QuantassRun& r);
    bool quantass_repeat_search(QuantassRun& r);
    int quantass_closing_rules(QuantassRun& r);
    void quantass_freeze_background(QuantassRun& r);
    void quantass_report(QuantassRun& r, int low_content);
public:
    // Shared with the residual assessment and the driver.
    float magicid_recass_threshold = 0;           // removal-test threshold of the level
    bool magicid_new_list = false;                // the run builds its list anew

    // Resets for a new spectrum: the run flags of the procedures that were running, and
    // everything derived from the previous spectrum (SpectrumDerivedState, the list entries'
    // fitted series and line transmissions, the lock).
    void reset_run_state();
    void reset_spectrum_state();
    // Another spectrum, or another E0: the regions the background model placed and the
    // identification's region search (kept for the evaluations of its own spectrum) go.
    void drop_background_regions();
    // A new spectrum or element list: the count of unstable evaluations and the results kept
    // for their averaging belong to the one before, and are dropped.
    void start_fresh_evaluation();
    // The marks the identification built for its spectrum go with it; a host's marks stay.
    void drop_identification_line_marks();

private:
    std::uint64_t spectrum_transfer_fingerprint(const float counts[kChannels], int n, float offset, float gain,
                                                float noise, float fano, float e0,
                                                bool e0_unknown_in, const float angles[5], const float detector[8],
                                                bool escape, bool shelf, bool tail, bool shift) const;
    // A spectrum that is new data: its counts, switches and E0 taken, everything derived from
    // the one before reset.
    void load_spectrum(std::uint64_t fingerprint, const float counts[kChannels], int n, float e0, bool e0_unknown_in,
                       bool escape, bool shelf, bool tail, bool shift);
    void apply_detector_values(const float detector[8], bool window_flags);
    // Copies the host's five angles (when given); no elevation and no tilt take the
    // program's default geometry.
    void apply_geometry_angles(const float angles[5]);
    void apply_window_flags();
    void apply_sio2_split();
    // No weight fractions are given for the next list transfer, neither the host's nor those
    // the last evaluation left.
    void drop_given_fractions();
    float spec_work_at(long c) const;
    void artefact_prelude();
};

// ======== The program's engine: one process-wide instance and the procedure names ========

Engine& engine();

float kant_energy(int z, int shell_code);
float line_energy(int z, int k);
float line_ratio(int z, int k);
float A_Weight(int z);
float Density(int z);
float fluores_yield(int z, int shell_code);
float coster_kronig(int z, int k);

void DATA_TRANSFER_P(const float rec[kAtomicValues], int z);
void DATA_TRANSFER_BACK_P(float rec[kAtomicValues], int z);
void SPECTRUM_TRANSFER_P(const float spectrum[kChannels], int n, float offset, float gain,
                         float noise, float fano, float e0, bool e0_unknown,
                         const float angles[5], const float detector[8], bool escape, bool shelf,
                         bool tail, bool shift, bool reset_elements);
void SPECTRUM2_TRANSFER_P(const float spectrum[kChannels], int n);
void SPECTRUM_TRANSFER_BACK_P(float spectrum[kChannels], float second[kChannels],
                              std::int32_t& last);
void EXCITATION_TRANSFER_P(float e0, const float angles[5]);
void CALIBRATION_TRANSFER_P(float offset, float gain, float noise, float fano);
void TRANSFER_PARAMS_P(const float detector[8], float offset, float gain, float noise, float fano);
void CORRECTION_FACTOR_TRANSFER_P(float shift, float shelf, float tail);
void LINEMARK_TRANSFER_P(const float marks[kMaxLineMarks], int n);
void ELEMENTS_TRANSFER_P(int n, const std::int32_t z[kListSize], const std::int32_t series[kListSize],
                         const float energy_a[kListSize], const float energy_b[kListSize],
                         const bool excluded[kListSize], bool use_oxygen_ratio,
                         const float oxygen_ratio[kListSize], const bool fixed[kListSize],
                         const float fixed_conc[kListSize]);
void ELEMENTS_BKG_RESET_P();
void WEIGHT_FRACTIONS_TRANSFER_P(const float w[kListSize]);
void REGIONS_TRANSFER_P(const std::int32_t a[kMaxRegions], const std::int32_t b[kMaxRegions],
                        const std::int32_t c[kMaxRegions], const std::int32_t d[kMaxRegions], int n);
void REGIONS_TRANSFER_BACK_P(std::int32_t a[kMaxRegions], std::int32_t b[kMaxRegions],
                             std::int32_t& n);
void GET_SPECTRUM_REGION_P(std::int32_t& first, std::int32_t& last);
void GET_ROI_P(float e1, float e2, float& sum, float& sum_model);
void DECONV_RESULT_TRANSFER_BACK_P(float a[kListSize], float b[kListSize], float c[kListSize],
                                   float d[kListSize]);
void PUZAF_RESULT_TRANSFER_BACK_P(float conc[kListSize], float pb[kListSize],
                                  std::int32_t& iterations, bool& warning,
                                  std::int32_t& by_difference, float backscatter[kListSize],
                                  float absorption[kListSize], float fluorescence[kListSize],
                                  float error[kListSize], float error_sys[kListSize],
                                  float error_stat[kListSize]);
void GET_PUZAF_ERROR_HINTS_P(std::int32_t hints[kListSize]);
void GET_ELEM_AND_CONC_P(std::int32_t& n, std::int32_t z[kListSize], std::int32_t series[kListSize],
                         float conc[kListSize]);
void SET_STAT_ERROR_P(int mode);
std::int32_t GET_STAT_ERROR_P();
void SET_METHOD_P(int m);
void SET_MODEL_VERSION_P(int version);
void SET_CARBON_COAT_THICKNESS_P(float thickness_um);
void SET_SPECTRUM_CALIBRATION_LOCKED_P();
void GET_CURRENT_E0_P(float& e0);
void SET_PUZAF_QUANT_USE_P(bool use);
void SET_TEM_MODE_USE_P(bool use);
void SET_BLIND_ELEMENT_CONC_P(int n, const std::int32_t z[kMaxBlind], const float conc[kMaxBlind]);

void GET_MDL_P(float mdl[kListSize], float sig_a[kListSize], float sig_b[kListSize]);
float GET_CARBON_COAT_THICKNESS_P();
float GET_CARBON_COAT_NET_P();
float GET_CARBON_COAT_NET_calc_P(float level);
void GET_CARBON_COAT_TRASM_FACT_P(float t[kListSize]);

void PU_ZAF_PBCalc_P(int n, const std::int32_t z[kListSize], const std::int32_t series[kListSize],
                     const float conc[kListSize], const float background[kListSize], float e0,
                     float tilt, float elevation, float azimuth, const float detector[8],
                     float light_out[kListSize], float pb[kListSize], float background_level);
void PU_ZAF_PBCalc_QuantCall_P(int n, const std::int32_t z[kListSize],
                               const std::int32_t series[kListSize], const float conc[kListSize],
                               float intensity[kListSize], float pb[kListSize]);
void SET_STANDARDPU_FACTORS_P(const float f[kMaxZ + 1], int series);
void FLUORESCENSE_CORRECTION_P(float e0, int n, const std::int32_t z[kListSize],
                               const std::int32_t series[kListSize], const float conc[kListSize],
                               float f[kListSize]);
void KNOWN_CONCENTRATIONS_P(int n, const std::int32_t z[kListSize], const float conc[kListSize],
                            const float extra[kListSize]);
void PU_ZAF_P(bool light_by_difference_only, bool use_standards);

float channel_energy(int c);
std::int32_t energy_channel(float e);
float halbwertsb(float e);

double masco_RT_RAA_new(int z, const double edges[16], const double& e);
double masco_RT_RAA_new2(int z, const double& e);

void peak_search();

void PEAK_MODEL_P(int z, std::int32_t& series, float e0, float gain, float offset, float fano,
                  float noise, float positions[kLineSetSize], float intensities[kLineSetSize],
                  float widths[kLineSetSize]);
void PEAK_MODELB(float positions[kLineSetSize], float intensities[kLineSetSize],
                 float widths[kLineSetSize]);
void PEAK_SERIES_P(int z, std::int32_t& series, float e0, float energies[kLineSetSize],
                   float intensities[kLineSetSize], bool flag);
void SET_PEAK_MODEL_ABSORPTION_P(bool on);

void ESCAPE_CORRECTION_P();
void SHELF_CORRECTION_P(float factor);
void TAIL_CORRECTION_P(float factor);
void SHIFT_CORRECTION_P(float factor);
void SET_PILEUP_CORRECTION_PARAMETERS_P(float rate_cps, float tau_us, float low_limit_kev,
                                        float low_factor);
void SMART_PILEUP_CORRECTION_P(int mode);
void SET_ALWAYS_magicID_PILEUP_CORRECTION_P();
void RESET_ALWAYS_magicID_PILEUP_CORRECTION_P();
void SET_PILE_UP_RECONSTRUCTION_P(int mode);
void GET_PILEUP_ENERGIES_P(float out[5]);
void SET_EXTERN_NETTO_P(int n, const std::int32_t z[kMaxExtraLines],
                        const std::int32_t series[kMaxExtraLines],
                        const std::int32_t mode[kMaxExtraLines], const float intensity[kMaxExtraLines]);
void RESET_EXTERN_NETTO_P();
void IDENTEINGABE_START_C_TRANSFER_BACK_P(float out[kListSize]);

void BREMSSTRAHLUNG_P();
void BREMSSTRAHLUNG_HPD_SET_P();
void BREMSSTRAHLUNG_HPD_RESET_P();
void BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P();
void BREMSSTRAHLUNG_VISUALIZATION_MODE_P(int mode);
void HINTERGRUND_BEREICHE_P(int mode, bool full);
void LINEAR_UNTERGRUND_P();
void POLYNOM_UNTERGRUND_P();
void MESSUNTERGRUND_ANPASSUNG_P();
void anpassung(bool flag);
void ber_anpass(int first, int last, double a, double b);
void BAYES_DECONV_P(int option, bool group_mode, bool finish, bool with_artefacts);
void ELEMENT_MagicID_Auto_P(int level, int mode, float shelf_factor, float tail_factor, float shift_factor, bool step,
                            bool bayes_stage, bool new_list, bool fit_absorption, std::int32_t& result_code,
                            float& gain, std::int32_t& trial_z, bool& stays_removed, std::int32_t& added_z,
                            float& quality, float& excess_energy, std::int32_t& stage_code, bool& changed,
                            bool& refresh, bool& done);
void BREMSSTRAHLUNG_REFERENCE();
void e0_estimate();
void BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(float& e0);
void BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(float& angle);
void ELEMENT_MagicID_QuantAss_P(int level, float residual_threshold, float sigma_factor, float shelf_factor,
                                float tail_factor, float shift_factor, bool single_cycle, bool step,
                                bool fit_absorption, std::int32_t& result_code, float& max_excess, float& quality,
                                float& excess_energy, std::int32_t& trial_z, std::int32_t& added_z, bool& changed,
                                bool& refresh, bool& done);
void ELEMENT_autoID_P(int tolerance_factor);
void WDS_ELEMENT_autoID_P();
void ELEMENT_autoID_TRANSFER_BACK_P(std::int32_t& n, std::int32_t z[kListSize], std::int32_t series[kListSize],
                                    std::int32_t& peak_count, float peak_energy[kMaxPeaks],
                                    std::int32_t cand_k[kMaxPeaks], std::int32_t cand_l[kMaxPeaks],
                                    std::int32_t cand_m[kMaxPeaks]);
void ELEMENT_autoID_RESET_P();
void ELEMENT_autoID_SET_FORBIDDEN_P(int from, int to);
void ELEMENT_autoID_SET_WISHED_P(int from, int to);
void ELEMENT_MagicID_rule_P();
void ELEMENT_MagicID_ModifReset_P(int k);
void ELEMENT_MagicID_CORR_RESET_P();
void ELEMENT_MagicID_TRANSFER_BACK_P(std::int32_t& n, std::int32_t z[kListSize], std::int32_t series[kListSize],
                                     float conc[kListSize], float error[kListSize]);
void ELEMENT_MagicID_BayesAss_P(float threshold, float shelf_factor, float tail_factor, float shift_factor,
                                bool record_cleared, bool& none_removed);
void ELEMENT_MagicID_RecAss_P(float threshold, float shelf_factor, float tail_factor, float shift_factor, float& gain,
                              bool step, std::int32_t& trial_z, bool& stays_removed, bool& more, bool& done);
void ELEMENT_MagicID_ShiftOpt_P(float& gain, bool step, bool& done);
void ELEMENT_MagicID_Elements_Cleared_BACK_P(std::int32_t& z);
void RESOL_OPT_P(float& fwhm_ev);
void CALIB_OPT_P(float& gain_ev, float& offset_ev, bool fit_offset);
// Identification: residual assessment
void ELEMENT_MagicID_Residual_P(float threshold, int mode, float shelf_factor, float tail_factor, float shift_factor,
                                bool step, std::int32_t& trial_z, std::int32_t& added_z, bool& list_done,
                                bool& lines_found, bool& done);

}  // namespace orvane
