/* C interface of the Orvane engine library (liborvane_engine.so) for host programs.
 *
 * Plain C (C99 or later) and C++. All calls reach one process-wide engine. Conventions:
 * - Booleans and atomic-number bytes are uint8_t (0 false, otherwise true).
 * - Arrays are pointers to the fixed lengths given by the constants below; values passed
 *   by reference are pointers. A null pointer is never followed: the procedure skips what
 *   it would read or write there and returns 0 where it returns a value.
 * - Energies in keV, E0 in kV, channels are 0-based indices of 4096-channel spectra,
 *   angles in radians, counts per channel as float.
 * - No procedure reports an error; hostile values (NaN, huge counts) take safe defaults.
 */
#ifndef ORVANE_ENGINE_H
#define ORVANE_ENGINE_H

#include <stdint.h>

#define ORVANE_CHANNELS 4096       /* channels of a spectrum */
#define ORVANE_LIST_SIZE 30        /* element-list entries */
#define ORVANE_DETECTOR_VALUES 8   /* detector values */
#define ORVANE_ANGLES 5            /* geometry angles */
#define ORVANE_ATOMIC_VALUES 72    /* values of one atomic-data record */
#define ORVANE_EDGES 16            /* edges K, L3, L2, L1, M5..M1, N7..N1 */
#define ORVANE_REGIONS 50          /* background regions */
#define ORVANE_LINE_MARKS 1000     /* line marks */
#define ORVANE_LINE_SET 13         /* lines of a line set */
#define ORVANE_EXTRA_LINES 90      /* extra lines */
#define ORVANE_BLIND 10            /* blind elements */
#define ORVANE_MAX_Z 95            /* highest atomic number with data */
#define ORVANE_PILEUP_ENERGIES 5   /* energies returned by GET_PILEUP_ENERGIES_P */

#ifdef __cplusplus
extern "C" {
#endif

/* ---- atomic data (Z 0..95; 0 outside the tables) ---- */
float kant_energy(uint8_t z, uint8_t code);   /* edge keV by shell code (1 K, 2 L3, 21 L2, 22 L1, 3 M5, 31..34, 4 N7, 41..46) */
float line_energy(uint8_t z, uint8_t k);      /* line k = 1..26, keV */
float line_ratio(uint8_t z, uint8_t k);       /* relative intensity of line k = 1..26 */
float A_Weight(uint8_t z);                    /* atomic weight */
float Density(uint8_t z);                     /* g/cm3 */
float fluores_yield(uint8_t z, uint8_t code); /* fluorescence yield, codes as kant_energy */
float coster_kronig(uint8_t z, uint8_t k);    /* k 1 f13, 2 f12, 3 f23 */

/* ---- transfers, getters, setters ---- */
/* The atomic data: one record of 72 floats per Z 0..95, handed before anything else (the
   library starts with every value 0). Index = place in rec:
     0        not read (0)
     1        K edge (keV)            2, 3, 4  L3, L2, L1 edges     5..9  M5..M1 edges
     10..35   energy (keV) of line k = 1..26 at k + 9 (line numbers of line_energy: 1..5 K
              alpha1, alpha2, beta1, beta2, beta3; 6..17 L; 18..26 M)
     36       atomic weight           37  density (g/cm3)
     38       fluorescence yield K    39, 40, 41  L1, L2, L3        42  M
     43, 44, 45  Coster-Kronig factors f13, f12, f23
     46..71   relative intensity of line k at k + 45
   An absent line or edge is 0. A host gets the records from the program's engine data file
   OrvaneData3.dat, which the program writes from its two tables (EdxData1.DBF, EdxData2.DBF)
   into its own folder, beside them. It is not written at start-up: the program writes it the
   first time something needs the engine's atomic data while the file is missing or older than
   a table (the specimen composer switched on or simulating, also the simulation a host's Simul
   request sets up for the next start; the line markers; the demonstration; a host's
   detection-limit request MDL),
   after asking the user (in plug-in mode without asking), and anew whenever the user clicks
   "Restore: OrvaneData3.dat" in the "Data base access" window (the main window's
   Moseley-Plot/Edit data base button). A host that drives only this library runs the program
   once that way and then reads the file from the program folder. The file holds 96
   records for Z 0..95 of 72 fields of 7 bytes each, field i of Z at byte 504 Z + 7 i, no
   separators; a field holds a number as text ('.' or ',' decimal), NUL-padded, seven NULs
   = 0; field 0 holds the symbol and is handed as 0. For Z 73 and above the program hands
   slots 10..14 and 46..50 differently from the file: the element's four N lines (keV) in
   10..13 (N4-N6, N5-N6, N6-O5, N6-O4; 0 where a line is missing), 0 in 14, and 1.0 in
   46..50 (the file holds the K lines there). The engine takes those slots as the element's
   N lines beside its L series; a host that hands the file's K lines unchanged gets no N
   lines in the model. DATA_TRANSFER_BACK_P returns what was handed. */
void DATA_TRANSFER_P(const float* rec, int32_t z);      /* rec[72] atomic values of Z 0..95 */
void DATA_TRANSFER_BACK_P(float* rec, int32_t z);       /* rec[72] out */
/* spectrum[4096] counts, n channels, offset keV, gain keV/channel (channel c lies at
   offset + c gain), noise eV^2, fano eV, E0 kV, angles[5] radians, detector[8] values.
   Resolution: FWHM^2 = fano * E + noise, FWHM and E in eV (halbwertsb). fano is therefore
   2.3548^2 x Fano factor x 3.76 eV (silicon), about 2.4-2.6, not the Fano factor itself: a
   Fano factor of 0.12 handed as fano makes the model's peaks less than half as wide as the
   measured ones (62 instead of 138 eV at 6.4 keV beside a noise of 3025 eV^2): the
   analytical total falls by 17-23 % (to 77-84 % on Fe-Ni, Cu-Zn and a steel at 20-25 kV),
   single results by 18-31 %, and the normalised composition is wrong as well (2 wt% Mn in
   that steel reads 7.5; oxygen measured against the heavier elements reads high).
   e0_unknown: the spectrum came without a usable E0 (so does a non-finite E0): 50 kV is
   assumed, the evaluation range is not cut at E0, and, unless SET_TEM_MODE_USE_P said
   otherwise, the thin-film evaluation is switched on (automatic from 50 kV). An E0 of 0
   is taken as 50 kV likewise.
   angles (radians): [0] carried, not read; [1] detector elevation (the take-off angle of
   an untilted specimen); [2] specimen tilt; [3] azimuth between the tilt direction and
   the detector; [4] incidence angle on the detector window (0 = normal; the window's
   layers are crossed 1 / cos times). The take-off angle psi: sin psi = sin [1] cos [2] +
   sin [2] cos [1] cos [3]. Elevation and tilt both 0 (angles left unset, {0} in C) take the
   program's own geometry: 35 degrees of elevation, no tilt. A take-off below about one
   degree gives results of 0 with the warning clear.
   detector: [0] beryllium window (micrometres; 0 = none); [1] atomic number of the contact
   layer (79 Au, 28 Ni, 13 Al; 0 or less: 79); [2] crystal thickness (mm); [3] contact-layer
   thickness (nm); [4] silicon dead layer (micrometres; a negative value is an SiO2 layer of
   that thickness); [5] window type, rounded to a whole number: 0 (or less) no window but the
   beryllium of [0]; 1 or more counts as a window for the light elements, and codes 1, 2, 4,
   5, 6 and 7 put the built-in layer stack of that window into the model:
     1  nitrogen, oxygen, aluminium and silicon layers (relative thicknesses 0.4, 0.35, 0.1,
        0.35), no carbon
     2  a polymer thin window: carbon, nitrogen, oxygen, aluminium and a little boron
     4  mostly boron (0.19) with thin carbon (0.02) and nitrogen (0.04) layers
     5  a boron layer alone (0.25)
     6  a light shield: carbon, nitrogen, oxygen and aluminium
     7  Si3N4: thin nitrogen and aluminium layers on a thick silicon layer
     3  and codes above 7: a window for the light elements, with no layer of it in the model;
   [6] thickness factor of that window's layers; [7] CO2
   contamination layer (micrometres). The combination 79 / 5 nm stands for a detector with
   its own contact and dead layer (27 nm gold, 0.085 micrometres). Hand the simulator and
   the engine the same values.
   escape, shelf, tail, shift: set = the spectrum is already free of that artefact (escape
   peaks, shelf, tail, the low-energy peak shift) and the engine models and removes nothing
   of it; clear = the engine models the artefact and takes it off. A spectrum that never held
   an artefact (the program's own simulation with artefacts off) is handed with all four
   set; the program's own simulator never draws a low-energy shift, so its spectra are
   handed with shift set even when escape, shelf and tail are drawn.
   reset_elements: drops the lines given with SET_EXTERN_NETTO_P and the engine's own
   estimated series, the list's fitted series counts and the background regions
   (REGIONS_TRANSFER_P), and makes the next background run apply the pile-up correction
   anew; the element list itself stays. It does so for the same spectrum handed again too.
   A new spectrum starts a fresh evaluation: everything the engine derived from the one before
   (backgrounds, models, residuals, the regions its background model placed, the fitted E0,
   the pile-up correction, results), the count of evaluations that ended with a warning
   (which relaxes the evaluation's limits, see PU_ZAF_P), the results kept for averaging and the
   line marks an identification built are dropped; it evaluates as on a fresh engine. The same
   spectrum handed again (the same counts, calibration, E0, geometry, detector and switches;
   a null angle or detector array differs from one of zeros) changes nothing of that: its
   counts as corrected, the E0 the fit put in place of the one given, the background, the
   count, the kept results and the composition its last evaluation gave stay, so a host loop
   may re-send its spectrum and list before each pass and gets what handing them once gives. ELEMENTS_TRANSFER_P behaves alike for the same list (elements, series, energies,
   flags). Data handed again after a CALIBRATION_, EXCITATION_ or TRANSFER_PARAMS_P, a
   PU_ZAF_PBCalc_P or an identification counts as new. Line marks set with LINEMARK_TRANSFER_P
   stay until the host sets others. A different calibration is a different spectrum: a host
   that hands its spectrum with a changed calibration before every pass (each new CALIB_OPT_P
   result, say) starts a fresh evaluation each time and never settles where a specimen needs
   more than one pass. Fit the calibration before the loop and hand it once. */
void SPECTRUM_TRANSFER_P(const float* spectrum, int32_t n, float offset, float gain, float noise,
                         float fano, float e0, uint8_t e0_unknown, const float* angles,
                         const float* detector, uint8_t escape, uint8_t shelf, uint8_t tail,
                         uint8_t shift, uint8_t reset_elements);
void SPECTRUM2_TRANSFER_P(const float* spectrum, int32_t n);           /* spectrum[4096]: measured background */
/* spectrum[4096] the working spectrum; second[4096] the engine's second array: the background
   after BREMSSTRAHLUNG_P and the background fits, the model spectrum after BAYES_DECONV_P with
   finish (background + every fitted series + the escape, shelf and tail parts the engine
   modelled); last = the last channel handed over - 1 */
void SPECTRUM_TRANSFER_BACK_P(float* spectrum, float* second, int32_t* last);
/* E0 kV, angles[5] radians. The spectrum held is then evaluated as one handed with this E0:
   from the counts as handed, with nothing derived at the E0 before (background, the regions
   the background model placed, E0 fit, results, the count of evaluations); the host's
   regions and list stay. */
void EXCITATION_TRANSFER_P(float e0, const float* angles);
void CALIBRATION_TRANSFER_P(float offset, float gain, float noise, float fano); /* keV, keV/channel, eV^2, eV */
void TRANSFER_PARAMS_P(const float* detector, float offset, float gain, float noise, float fano); /* detector[8] */
void CORRECTION_FACTOR_TRANSFER_P(float shift, float shelf, float tail);
void LINEMARK_TRANSFER_P(const float* marks, int32_t n);               /* marks[1000] channels */
/* z[30], series[30] (1 K, 2 L, 3 M), energy_a[30] keV, energy_b[30] keV, excluded[30],
   oxygen_ratio[30], fixed[30], fixed_conc[30].
   energy_a[0] = -1: every entry takes its series' principal line energy from the atomic data
   for both energies (the usual call; an L series without an L alpha line, sodium to calcium,
   takes its L_L line, an M series without an M alpha line, rubidium to barium, its M_Z line:
   calcium by L is read at 0.303 keV); otherwise energy_a[i] and energy_b[i] are taken as
   handed (energy_b places the start estimate's background point beside the line).
   fixed_conc: the weight fraction (0..1, not %) an entry with fixed set takes as its result. */
void ELEMENTS_TRANSFER_P(int32_t n, const int32_t* z, const int32_t* series, const float* energy_a,
                         const float* energy_b, const uint8_t* excluded, uint8_t use_oxygen_ratio,
                         const float* oxygen_ratio, const uint8_t* fixed, const float* fixed_conc);
void ELEMENTS_BKG_RESET_P(void);
void WEIGHT_FRACTIONS_TRANSFER_P(const float* w);                      /* w[30] weight fractions */
/* a[50], b[50] first and last channel in the spectrum, c[50], d[50] in the measured background */
void REGIONS_TRANSFER_P(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d, int32_t n);
void REGIONS_TRANSFER_BACK_P(int32_t* a, int32_t* b, int32_t* n);      /* a[50], b[50] out, count */
void GET_SPECTRUM_REGION_P(int32_t* first, int32_t* last);             /* channels */
void GET_ROI_P(float e1, float e2, float* sum, float* sum_model);      /* keV range; counts, background counts */
/* [30] each, per list entry, for the entry's own series (K, L or M; 0 for any other):
   a  the series' net counts: the fitted amplitude of all its lines together;
   b  the relative error of a (counting and fit, 1 sigma), capped at 1;
   c  the net counts of the principal line alone (K alpha1+2, L alpha1+2, M alpha): the net
      intensity the evaluation (PU_ZAF_P) uses; less than a by the series' other lines; 0 for
      a series without those lines (calcium by L), which the evaluation reads by a;
   d  the net counts of the series' beta lines. */
void DECONV_RESULT_TRANSFER_BACK_P(float* a, float* b, float* c, float* d);
/* conc[30] %, pb[30], backscatter[30], absorption[30], fluorescence[30], error[30],
   error_sys[30], error_stat[30].
   conc is not normalised: each entry is measured on its own against the spectrum's
   background, and the sum (the analytical total) scatters around 100 % with the counting
   statistics (about +-2 % from spectrum to spectrum at 5e5 counts) and with anything
   missing from the list. A host shows the composition normalised (each conc divided by the
   sum of the list, times 100) and may show the sum itself as a check: far from 100 % it
   points to a missing element or a wrong E0 or geometry. An entry with hint 7 (a light
   element without a usable window, or whose line the window stops) is not a measurement.
   by_difference says how the light elements (Z < 11) were found: the Z of the heavier entry
   they were measured against; 1 where they took the remainder (a specimen of mostly light
   elements, or PU_ZAF_P asked for it); 0 where they were measured by their line-generation
   factor (heavy entries present, none listed by the deepest series the beam excites 1.5
   times over) or where the list holds none. */
void PUZAF_RESULT_TRANSFER_BACK_P(float* conc, float* pb, int32_t* iterations, uint8_t* warning,
                                  int32_t* by_difference, float* backscatter, float* absorption,
                                  float* fluorescence, float* error, float* error_sys,
                                  float* error_stat);
/* hints[30], per list entry:
   0  no remark
   1  the overvoltage E0 / Ec is below 1.4; also an entry whose series the beam cannot excite
      (Ec at or above E0, or no edge): that entry reads 0 and the others are evaluated as
      without it
   2  thin-film mode with a line above 20 keV
   3  total error at least 0.9 (light element: 1) with a concentration below 0.015
   4  the background basis is contradicted: the overlap error exceeds the iteration-dependent
      limit, or the background under the line would move by more than the limit with the
      concentrations this evaluation gave (evaluate again: background, deconvolution, PU_ZAF_P);
      sets the warning. Given only to an entry without another remark (0 or 12): a more
      specific hint an entry carries stays, the warning still says to evaluate again.
      A result beyond +-1e12 (or not a number) sets the warning as well, with hint 4 on its
      entry (unless it carries another remark): it is no weight fraction but the P/B of a line
      over a background that the detector as handed all but stops (aluminium K-alpha behind
      1000 um of beryllium). No further pass makes it usable, so the warning stays set on
      every pass and the relaxing limits of PU_ZAF_P do not end such a loop: a host ends it
      after a number of passes of its own and takes the results as no measurement
   5  the intensity ratio of the element's next series contradicts the result
   6  critical energy at most 1 keV
   7  light element without a usable window, or whose line the window stops: not a measurement
   8  light element given the remainder;  9  light elements given a remainder below 0.05
   10 remainder element with error >= 0.9, error 0 or concentration below 0.01
   11 one of several light elements sharing the remainder
   12 measured light element (error below 1 or concentration at least 0.015)
   Z  the atomic number of an element whose characteristic fluorescence exceeds 0.2
   96 no element data: Z outside 3..95 (H, He, 0, negative, above 95); the entry reads 0
   97 the element is listed before (by the same or another series the beam excites): the
      earlier entry evaluates it, this one reads 0
   An entry with hint 1 (series not excited), 96 or 97 is left out: no share, no part in the
   others' matrix, errors 0, and no warning for it. */
void GET_PUZAF_ERROR_HINTS_P(int32_t* hints);
void GET_ELEM_AND_CONC_P(int32_t* n, int32_t* z, int32_t* series, float* conc); /* z[30], series[30], conc[30] */
void SET_STAT_ERROR_P(int32_t mode);                                   /* 1..2 */
int32_t GET_STAT_ERROR_P(void);
void SET_METHOD_P(int32_t m);
void SET_MODEL_VERSION_P(int32_t version);
void SET_CARBON_COAT_THICKNESS_P(float t);                             /* micrometres */
void SET_SPECTRUM_CALIBRATION_LOCKED_P(void);
void GET_CURRENT_E0_P(float* e0);                                      /* kV */
void SET_PUZAF_QUANT_USE_P(uint8_t use);
void SET_TEM_MODE_USE_P(uint8_t use);
void SET_BLIND_ELEMENT_CONC_P(int32_t n, const int32_t* z, const float* conc); /* z[10], conc[10] */

/* ---- detection limits and carbon coat ---- */
/* [30] each, per list entry, from its principal line's net counts after an evaluation: the
   line's peak height h against the background b under it (counts per channel).
   mdl = 2.8 sqrt(b) x conc / h: the detection limit as a weight fraction (0..1), with conc the
   entry's concentration in the element list: after an evaluation (PU_ZAF_P) its normalised
   result, the entry's conc of PUZAF_RESULT_TRANSFER_BACK_P divided by the sum of the list's
   (the conc of ELEMENT_MagicID_TRANSFER_BACK_P and GET_ELEM_AND_CONC_P), not the unnormalised
   conc itself; so mdl is on the scale of the normalised composition. Without an evaluation
   it is the start estimate, or the weight fractions handed with WEIGHT_FRACTIONS_TRANSFER_P
   (normalised).
   mdl x sig_a = conc where both are formed. 1.0 where no limit can be formed (conc at most
   0.0001 included).
   sig_a = h / (2.8 sqrt(b)), sig_b = h / (1.7 sqrt(b)): the peak height in units of the
   2.8-sigma and 1.7-sigma limits (1 or more: the line stands above that limit); 0 without
   a background. */
void GET_MDL_P(float* mdl, float* sig_a, float* sig_b);
float GET_CARBON_COAT_THICKNESS_P(void);                               /* micrometres */
float GET_CARBON_COAT_NET_P(void);                                     /* counts */
float GET_CARBON_COAT_NET_calc_P(float level);                         /* level counts per channel */
void GET_CARBON_COAT_TRASM_FACT_P(float* t);                           /* t[30] */

/* ---- quantification ---- */
/* z[30], series[30], conc[30], background[30], E0 kV, angles radians, detector[8],
   light_out[30], pb[30] */
void PU_ZAF_PBCalc_P(int32_t n, const int32_t* z, const int32_t* series, const float* conc,
                     const float* background, float e0, float tilt, float elevation, float azimuth,
                     const float* detector, float* light_out, float* pb, float background_level);
void PU_ZAF_PBCalc_QuantCall_P(int32_t n, const int32_t* z, const int32_t* series,
                               const float* conc, float* intensity, float* pb); /* [30] each */
void SET_STANDARDPU_FACTORS_P(const float* f, int32_t series);         /* f[96] by Z */
/* Evaluates the list from the deconvolution's net intensities; results through
   PUZAF_RESULT_TRANSFER_BACK_P and GET_PUZAF_ERROR_HINTS_P. A result with the warning set is
   not final: run BREMSSTRAHLUNG_P, BAYES_DECONV_P and PU_ZAF_P again. Each evaluation that ends
   with a warning counts, and the limits behind the warning relax with the count (from the 11th
   the results are averaged with the previous ones), so such a loop ends, except where a result
   lies beyond +-1e12 (hint 4): that warning stays whatever the count, and a host's loop ends
   at its own pass limit; a new spectrum or list starts the count afresh. */
void PU_ZAF_P(uint8_t light_by_difference, uint8_t use_standards);
void KNOWN_CONCENTRATIONS_P(int32_t n, const int32_t* z, const float* conc, const float* extra); /* [30] each */
void FLUORESCENSE_CORRECTION_P(float e0, int32_t n, const int32_t* z, const int32_t* series,
                               const float* conc, float* f);           /* [30] each */

/* ---- calibration and resolution ---- */
float channel_energy(int32_t c);                                       /* keV of channel c */
int32_t energy_channel(float e);       /* nearest channel of E keV: (E - offset) / gain rounded, at most 4095 */
/* FWHM in channels at E keV: sqrt(fano x 1000 E + noise) / 1000 / gain (noise, fano as handed
   to SPECTRUM_TRANSFER_P or CALIBRATION_TRANSFER_P); a noise of 0 or less is a fixed width of
   -noise channels */
float halbwertsb(float e);

/* ---- mass absorption (cm2/g) ---- */
double masco_RT_RAA_new(int32_t z, const double* edges, const double* e); /* edges[16] keV, *e keV */
double masco_RT_RAA_new2(int32_t z, const double* e);                  /* *e keV */

/* ---- peak search and peak model ---- */
void peak_search(void);
/* positions[13] channels, intensities[13], widths[13] channels */
void PEAK_MODEL_P(uint8_t z, int32_t* series, float e0, float gain, float offset, float fano,
                  float noise, float* positions, float* intensities, float* widths);
void PEAK_MODELB(float* positions, float* intensities, float* widths); /* [13] each */
/* line set of Z and series (1 K, 2 L, 3 M; a negative one is taken by its absolute value,
   which is written back) under the current calibration: positions[13] channels (E - offset) /
   gain, intensities[13] (sum 1), widths[13] FWHM channels; flag is not read */
void PEAK_MODEL(uint8_t z, int32_t* series, float* positions, float* intensities, float* widths,
                uint8_t flag);
/* the same from given line ratios[26] and Coster-Kronig factors coster[3] */
void PEAK_MODELA(uint8_t z, const float* ratios, const float* coster, int32_t* series,
                 float* positions, float* intensities, float* widths);
/* error per element err[90] over channels first..last (clamped to 0..4095) for n (0..90)
   elements: amplitudes[90], positions, intensities, widths [90 x 13] row by element. The
   element's model m is its line set with amplitude a (each line a Gaussian of area
   a x intensity and FWHM width, left out beyond cutoff channels from its position); err sums
   over the channels sqrt(d) m / a where the net spectrum of the last deconvolution exceeds m by
   d > 0, plus m / 2 where m lies above 0 but below 3 sqrt(b), b the background at the element's
   first line; 0 for an amplitude of 0 or less. */
void ENTFALTUNGSFEHLER_P(int32_t first, int32_t last, int32_t n, double cutoff,
                         const double* amplitudes, const float* positions, const float* intensities,
                         const float* widths, double* err);
void PEAK_SERIES_P(uint8_t z, int32_t* series, float e0, float* energies, float* intensities,
                   uint8_t flag);                                      /* energies[13] keV, intensities[13] */
void SET_PEAK_MODEL_ABSORPTION_P(uint8_t on);

/* ---- detector artefacts, pile-up, deconvolution inputs ---- */
void ESCAPE_CORRECTION_P(void);
void SHELF_CORRECTION_P(float factor);                                 /* 0..5 */
void TAIL_CORRECTION_P(float factor);                                  /* 0..5 */
void SHIFT_CORRECTION_P(float factor);
void SET_PILEUP_CORRECTION_PARAMETERS_P(float rate_cps, float tau_us, float low_limit_kev,
                                        float low_factor);
/* mode 1: the pile-up spectrum into the second array; 2: the corrected spectrum into it; 3: the
   corrected spectrum in place of the working one as well (the engine keeps the spectrum as it
   was: SPECTRUM_TRANSFER_BACK_P returns that one unless SET_PILE_UP_RECONSTRUCTION_P(2)) */
void SMART_PILEUP_CORRECTION_P(int32_t mode);
void SET_ALWAYS_magicID_PILEUP_CORRECTION_P(void);
void RESET_ALWAYS_magicID_PILEUP_CORRECTION_P(void);
void SET_PILE_UP_RECONSTRUCTION_P(int32_t mode);
void GET_PILEUP_ENERGIES_P(float* out);                                /* out[5] keV */
/* z[90], series[90], mode[90], intensity[90] */
void SET_EXTERN_NETTO_P(int32_t n, const int32_t* z, const int32_t* series, const int32_t* mode,
                        const float* intensity);
void RESET_EXTERN_NETTO_P(void);
void IDENTEINGABE_START_C_TRANSFER_BACK_P(float* out);                 /* out[30] */
/* net intensities of the list series (DECONV_RESULT_TRANSFER_BACK_P); with finish the
   model spectrum is the second array of SPECTRUM_TRANSFER_BACK_P and the engine estimates the
   list elements' secondary series (used by the next deconvolution).
   option: recorded, changes nothing (the host's evaluation passes 0).
   group_mode: 0 deconvolves each entry's listed series (and the extra lines); 1 every K, L
   and M series of each listed element that the beam excites, as the identification does.
   Switching it drops the previous deconvolution's results. With SET_METHOD_P(1) every
   series is deconvolved in either mode.
   with_artefacts: measure the escape, shelf and tail parts first where not yet measured. */
void BAYES_DECONV_P(int32_t option, uint8_t group_mode, uint8_t finish, uint8_t with_artefacts);
void BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(float* e0);     /* best E0 (kV) of a model scan; E0 itself is kept */
void BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P(float* angle); /* fitted specimen tilt (radians, geometry angle 3) */

/* ---- detector fits (the engine's own resolution and calibration stay) ---- */
/* in: peak keV or <= 0; out: FWHM at 5.9 keV in eV, 0 = no fit. The search varies the noise
   term from the one handed over (the default 625 eV^2 below 100). */
void RESOL_OPT_P(float* fwhm_ev);
/* in: gain_ev = peak keV or <= 0; out: gain eV/channel and offset eV. Each value moves only on
   lines of the element list that hold 0.5 % of the counts or more in the range its trials
   compare: the offset on those between 0.15 and 0.6 keV, else on the peak of the lowest line
   below the gain's range; the gain on those above 2.5 keV (E0 11-22 kV) or 4 keV (from 22 kV),
   else above 1 keV, or in the window of the peak handed in. A value with no such line (the
   offset behind beryllium, as a rule; the gain of a list of light elements only), or whose
   best trial lies at the end of its search (a calibration about 2 % off), comes back exactly
   as handed over: the fit kept it. The offset trials are all compared over the channels of
   their range at the handed calibration, and each valley of the first (10 eV) sweep is
   refined: a false valley where the model lays one line on its neighbour's peak (oxygen K
   on titanium L, 73 eV apart) loses against the true one. With lines between 0.15 and 0.6 keV
   the offset is fitted first. Once the gain is fitted, each offset trial turns the
   calibration about the gain's strongest line, which stays where the gain put it. A fitted
   offset that leaves a line which placed a value more than 5 eV from its peak in the
   spectrum is no fit: both values come back as handed. The engine's calibration stays as
   handed: to use the result, hand it once with the spectrum before the evaluation loop (see
   SPECTRUM_TRANSFER_P). GET_CALIB_KEPT_P says which value was kept. */
void CALIB_OPT_P(float* gain_ev, float* offset_ev, uint8_t fit_offset);
/* after CALIB_OPT_P: gain_kept = 1 when the gain came back as handed because no line placed
   it, its best trial lay at the end of the search, the fitted calibration left a line more
   than 5 eV from its peak, or nothing could be fitted (no list, no counts); offset_kept
   likewise for an offset that was asked for (0 when it was not asked for, or with
   SET_METHOD_P 2 and above). A fitted value may come back equal to the handed
   one: only these flags tell the two apart. */
void GET_CALIB_KEPT_P(uint8_t* gain_kept, uint8_t* offset_kept);
void e0_estimate(void);                              /* E0 (kV) from the end of the continuum */
void BREMSSTRAHLUNG_REFERENCE(void);                 /* reference value of the theoretical continuum */
/* that reference value, the background sum above 2 keV and its relative error */
void GET_BREMSSTRAHLUNG_REFERENCE_P(double* reference_sum, double* sum_above_2kev, float* rel_error);

/* ---- background model and background fits (results in the second array of
   SPECTRUM_TRANSFER_BACK_P and the model sum of GET_ROI_P) ---- */
/* continuum background model with region refinement and E0 fit; below the take-off limit
   (sin psi under 0.017, see SPECTRUM_TRANSFER_P) no model is formed and the background is a
   flat 1.0 count per channel */
void BREMSSTRAHLUNG_P(void);
void BREMSSTRAHLUNG_HPD_SET_P(void);                 /* lock the background */
void BREMSSTRAHLUNG_HPD_RESET_P(void);               /* release the lock */
void BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P(void);     /* freeze the current background as the locked one */
void BREMSSTRAHLUNG_VISUALIZATION_MODE_P(int32_t mode); /* > 0: show the smoothed background */
void HINTERGRUND_BEREICHE_P(uint8_t mode, uint8_t full); /* place up to 50 regions, mode 1..4 */
void LINEAR_UNTERGRUND_P(void);                      /* piecewise linear background */
void POLYNOM_UNTERGRUND_P(void);                     /* piecewise cubic background (whole counts) */
void MESSUNTERGRUND_ANPASSUNG_P(void);               /* measured background scaled region by region */
void anpassung(uint8_t flag);                        /* the scaling of MESSUNTERGRUND_ANPASSUNG_P */
void ber_anpass(int32_t first, int32_t last, double a, double b); /* channels first..last: x (c b + a) */

/* ---- automatic element identification (rule-based stage) ---- */
/* candidates per peak: tolerance_factor 0 a fixed 25 eV window, > 1 a wider one */
void ELEMENT_autoID_P(int32_t tolerance_factor);
void WDS_ELEMENT_autoID_P(void);                     /* wavelength-dispersive variant (stays on until a new spectrum) */
/* list of n elements (z[30], series[30]: 1 K, 2 L, 3 M) and the peaks: peak_energy, cand_k,
   cand_l, cand_m are 150 long (candidate Z, 0 none, -Z rejected). The list holds each accepted
   candidate once, in the order of the peaks, then the wished elements not yet in it, by Z, in
   K below Z 33, L below Z 74 and M from there. */
void ELEMENT_autoID_TRANSFER_BACK_P(int32_t* n, int32_t* z, int32_t* series, int32_t* peak_count,
                                    float* peak_energy, int32_t* cand_k, int32_t* cand_l, int32_t* cand_m);
void ELEMENT_autoID_RESET_P(void);                   /* clear the forbidden and wished marks */
void ELEMENT_autoID_SET_FORBIDDEN_P(int32_t from, int32_t to); /* Z from..to (1..100) never proposed */
/* Z from..to (1..100) always listed; a negative bound marks the range as not fixed */
void ELEMENT_autoID_SET_WISHED_P(int32_t from, int32_t to);

/* ---- iterative identification: list building and assessments ---- */
void ELEMENT_MagicID_rule_P(void);                   /* element list from the candidates, series by excitation */
/* k 1..9, 11..14: modification k off; 10: modification 10 on; others: nothing */
void ELEMENT_MagicID_ModifReset_P(int32_t k);
void ELEMENT_MagicID_CORR_RESET_P(void);             /* undo the identification's artefact corrections */
/* the list: n entries of z[30], series[30] (1 K, 2 L, 3 M), conc[30] (0..1), error[30] */
void ELEMENT_MagicID_TRANSFER_BACK_P(int32_t* n, int32_t* z, int32_t* series, float* conc, float* error);
/* removes every element whose deconvolution value reaches threshold */
void ELEMENT_MagicID_BayesAss_P(float threshold, float shelf_factor, float tail_factor, float shift_factor,
                                uint8_t record_cleared, uint8_t* none_removed);
/* removal test by reconstruction: one pass per call (step: one element per call) until done;
   gain in/out (below 0.001: the current gain), receives the optimised gain */
void ELEMENT_MagicID_RecAss_P(float threshold, float shelf_factor, float tail_factor, float shift_factor,
                              float* gain, uint8_t step, int32_t* trial_z, uint8_t* stays_removed,
                              uint8_t* more, uint8_t* done);
void ELEMENT_MagicID_ShiftOpt_P(float* gain, uint8_t step, uint8_t* done); /* gain search over seven trials */
/* next element of the step-mode record: Z one taken out of the list, -Z one put in; 0 when
   none is left */
void ELEMENT_MagicID_Elements_Cleared_BACK_P(int32_t* z);

/* ---- identification: quantitative assessment ---- */
/* evaluates the element list and removes what does not hold up; step != 0 runs one phase per
   call until done; result_code: 0..3 plus 10 (total below 0.65) or 20 (above 1.15); quality
   and excess_energy in/out (keV); a threshold or factor that is not positive counts as 1.0
   and 5.0 */
void ELEMENT_MagicID_QuantAss_P(int32_t level, float residual_threshold, float sigma_factor, float shelf_factor,
                                float tail_factor, float shift_factor, uint8_t single_cycle, uint8_t step,
                                uint8_t fit_absorption, int32_t* result_code, float* max_excess, float* quality,
                                float* excess_energy, int32_t* trial_z, int32_t* added_z, uint8_t* changed,
                                uint8_t* refresh, uint8_t* done);

/* ---- iterative identification: automatic driver ---- */
/* The whole identification of the working spectrum, in one call or stepped.
   Start a run with *done = 1. Without step the call runs the run to its end and returns with
   *done = 1. With step the call carries out one stage and returns; the host calls again with
   the same arguments and *done as returned (0) until a call returns *done = 1, and may read
   the list (ELEMENT_MagicID_TRANSFER_BACK_P) and the elements the call took out or put in
   (ELEMENT_MagicID_Elements_Cleared_BACK_P: Z taken out, -Z put in, 0 when none is left)
   after each call. A stepped run is the one call's run cut into calls: from the same start it
   ends with the same list, concentrations, evaluation, result_code, gain, quality and
   excess_energy as the one call with the same arguments, in every mode (level 6 excepted,
   see level).
   level: the sensitivity, 0..6 (thresholds of the removal test, the residual and quantitative
     assessments and the Bayes stage): a higher level lists weaker lines, and more false
     entries; level 1 is the usual one. Above 6 counts as 6. Level 6 is a stepped run's only:
     without step a level above 5 counts as 5. A negative level keeps the previous call's
     thresholds (level 0's on an engine that never had any).
   mode: 1, 2 or 3; a negative mode runs as its absolute value with the pile-up correction
     (SMART_PILEUP_CORRECTION_P(3)) for the run; other modes are refused (*done set, nothing
     else changed).
     1  the list is built from the rule-based candidates on every run, new_list or not (the
        background model is fitted for it only with new_list); then the full identification
        as in mode 3, but without the E0 check and the shift correction at the start; the
        Bayes threshold of level 0 is 0.05.
     2  a quick list: the list from the candidates with the background model, the Bayes stage
        (with bayes_stage) and the titanium / barium rule, then a deconvolution of that list
        (its model is the second array of SPECTRUM_TRANSFER_BACK_P), and the run ends: no
        removal test, residual or quantitative assessment, no evaluation; result_code, gain
        and excess_energy stay as handed. With bayes_stage clear it is the rule-based list
        with its deconvolution (with step: the list in the first call, the end in the second).
     3  the full identification (the acceptance corpus's mode): with new_list the list from
        the candidates, else the engine's current list (ELEMENTS_TRANSFER_P) less the
        forbidden elements (a second sweep, which follows where the first left a clear excess
        at a level above 0, builds it from the candidates all the same); at the start E0 is checked against the end of the continuum (see
        result_code) and the low-energy shift corrected with shift_factor; the Bayes threshold
        of level 0 is 0.3.
     The candidates are those of ELEMENT_autoID_P, which the run calls itself, with the
     forbidden and wished marks of ELEMENT_autoID_SET_FORBIDDEN_P and _WISHED_P.
   shelf_factor, tail_factor, shift_factor: the factors (0..5) of SHELF_CORRECTION_P,
     TAIL_CORRECTION_P and SHIFT_CORRECTION_P with which the run takes those artefacts (and the
     escape peaks) off the spectrum while it runs; the spectrum is put back at the end. An
     artefact the spectrum was handed free of (its switch set in SPECTRUM_TRANSFER_P) is not
     corrected and its factor not read. The acceptance corpus passes 0.2, 0.2, 0.5.
   step: one stage per call (above).
   bayes_stage: run the Bayes stage after the list building: pass after pass, every element
     whose series' net counts have a relative error (b of DECONV_RESULT_TRANSFER_BACK_P)
     reaching the level's Bayes threshold leaves the list, until a pass removes none.
   new_list: build the list anew from the candidates; clear: mode 3 starts from the engine's
     current list. Level 6 clears it.
   fit_absorption: the quantitative assessment first fits the specimen tilt to the background's
     absorption (BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P); the engine keeps the fitted geometry.
   result_code (out): units digit 0, 2 where sulphur and molybdenum were kept as an overlap pair
   (S K on Mo L), 3 where titanium and barium were (Ti K on Ba L), 1 (instead of 2 or 3)
   where the spectrum exceeds the final model somewhere by more than 0.75 of it (a line the
   list does not explain); plus 10 when the analytical total of the last evaluation lay below
   0.65, 20 when above 1.15; plus 100 when E0 was replaced by the estimate from the end of the
   continuum (mode 3, only where the spectrum's range reaches past the stated E0).
   gain (in/out): in keV per channel, as SPECTRUM_TRANSFER_P's gain (not the eV per channel of
   CALIB_OPT_P). Out: the gain the removal test's search found best (the spectrum's own where
   no trial did better); the engine's calibration stays as handed. In: read only where
   SET_SPECTRUM_CALIBRATION_LOCKED_P stops the search: it then comes back as handed, or as the
   current gain when below 0.001.
   trial_z, stays_removed, added_z (out): the element the call's stage tried last (0 none),
   whether the removal test's last trial took it out for good, the element the residual or
   quantitative assessment put in last (0 none).
   quality (out): the fit quality 0..1 of the quantitative assessment's model (1 before it).
   excess_energy (out): keV of the largest relative excess of the spectrum over that model.
   stage_code (out), with step: 1 the list was built; 2 one Bayes pass (the first is reported
   even when it removes nothing); 3 one pass of the removal test; 4 the residual assessment;
   5 the quantitative assessment, and a second sweep follows (the next call reports 1
   again); 0 with *done = 1 the run ended in this call; 0 with *done = 0 the call only added
   titanium or barium. Without step 0. (Each assessment runs whole within its call, as in the
   one call; a host that wants to watch an assessment trial by trial calls it itself in its own
   step mode (ELEMENT_MagicID_RecAss_P, _Residual_P, _QuantAss_P).)
   changed (out), with step: the call changed the list (set as well by the list building and
   by every Bayes pass reported). refresh (out), with step: the call's result is to be shown
   (the list and the model in the second array). */
void ELEMENT_MagicID_Auto_P(int32_t level, int32_t mode, float shelf_factor, float tail_factor, float shift_factor,
                            uint8_t step, uint8_t bayes_stage, uint8_t new_list, uint8_t fit_absorption,
                            int32_t* result_code, float* gain, int32_t* trial_z, uint8_t* stays_removed,
                            int32_t* added_z, float* quality, float* excess_energy, int32_t* stage_code,
                            uint8_t* changed, uint8_t* refresh, uint8_t* done);
/* ---- identification: residual assessment ---- */
/* Adopts elements for lines of the residual that the list does not explain. mode 1: lines
   from 1 keV (0.1 keV at E0 <= 9 kV), trials in K, L and M, neighbour rule; 2: lines of
   0.2..1 keV, K trials only; others: band of mode 1, K trials only. step: one trial per
   call; trial_z / added_z the element just tried / adopted; list_done set when the run
   ended after examining lines; lines_found set when the search found lines; done set when
   the run is finished. Null out pointers are skipped. */
void ELEMENT_MagicID_Residual_P(float threshold, int32_t mode, float shelf_factor, float tail_factor,
                                float shift_factor, uint8_t step, int32_t* trial_z, int32_t* added_z,
                                uint8_t* list_done, uint8_t* lines_found, uint8_t* done);

#ifdef __cplusplus
}
#endif

#endif /* ORVANE_ENGINE_H */
