/* The public C header used from C: every declared procedure is linked from the library
   (taking its address fails the link when a name is missing), and a few calls give the
   values a host relies on. Exit code 0 = all checks passed.

   With a folder as its argument it is a host written from the header alone: it loads the
   atomic data from the engine data file OrvaneData3.dat in that folder, hands the spectrum
   of spectrum.txt there (4096 counts, one per line: a stainless steel Fe 72 / Cr 18 / Ni 8 /
   Mn 2 wt% at 20 kV behind 8 um beryllium, 35 degrees take-off, 10 eV per channel, noise
   term 55 eV, fano 2.54 eV, drawn without artefacts) and runs the evaluation loop until the
   warning clears. */
#include "engine/capi/orvane_engine.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*any_fn)(void);

static const any_fn kProcedures[] = {
    (any_fn)A_Weight,
    (any_fn)BREMSSTRAHLUNG_HPD_RESET_P,
    (any_fn)BREMSSTRAHLUNG_HPD_SET_P,
    (any_fn)BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P,
    (any_fn)BREMSSTRAHLUNG_P,
    (any_fn)BAYES_DECONV_P,
    (any_fn)BREMSSTRAHLUNG_OPTIMIERUNG_E0_P,
    (any_fn)BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P,
    (any_fn)RESOL_OPT_P,
    (any_fn)CALIB_OPT_P,
    (any_fn)GET_CALIB_KEPT_P,
    (any_fn)e0_estimate,
    (any_fn)BREMSSTRAHLUNG_REFERENCE,
    (any_fn)GET_BREMSSTRAHLUNG_REFERENCE_P,
    (any_fn)BREMSSTRAHLUNG_VISUALIZATION_MODE_P,
    (any_fn)CALIBRATION_TRANSFER_P,
    (any_fn)CORRECTION_FACTOR_TRANSFER_P,
    (any_fn)DATA_TRANSFER_BACK_P,
    (any_fn)DATA_TRANSFER_P,
    (any_fn)DECONV_RESULT_TRANSFER_BACK_P,
    (any_fn)Density,
    (any_fn)ELEMENT_MagicID_Auto_P,
    (any_fn)ELEMENTS_BKG_RESET_P,
    (any_fn)ELEMENTS_TRANSFER_P,
    (any_fn)ESCAPE_CORRECTION_P,
    (any_fn)EXCITATION_TRANSFER_P,
    (any_fn)FLUORESCENSE_CORRECTION_P,
    (any_fn)GET_CARBON_COAT_NET_P,
    (any_fn)GET_CARBON_COAT_NET_calc_P,
    (any_fn)GET_CARBON_COAT_THICKNESS_P,
    (any_fn)GET_CARBON_COAT_TRASM_FACT_P,
    (any_fn)GET_CURRENT_E0_P,
    (any_fn)GET_ELEM_AND_CONC_P,
    (any_fn)GET_MDL_P,
    (any_fn)GET_PILEUP_ENERGIES_P,
    (any_fn)GET_PUZAF_ERROR_HINTS_P,
    (any_fn)GET_ROI_P,
    (any_fn)GET_SPECTRUM_REGION_P,
    (any_fn)GET_STAT_ERROR_P,
    (any_fn)HINTERGRUND_BEREICHE_P,
    (any_fn)IDENTEINGABE_START_C_TRANSFER_BACK_P,
    (any_fn)KNOWN_CONCENTRATIONS_P,
    (any_fn)LINEAR_UNTERGRUND_P,
    (any_fn)LINEMARK_TRANSFER_P,
    (any_fn)MESSUNTERGRUND_ANPASSUNG_P,
    (any_fn)PEAK_MODEL,
    (any_fn)PEAK_MODELA,
    (any_fn)PEAK_MODELB,
    (any_fn)ENTFALTUNGSFEHLER_P,
    (any_fn)PEAK_MODEL_P,
    (any_fn)PEAK_SERIES_P,
    (any_fn)POLYNOM_UNTERGRUND_P,
    (any_fn)PUZAF_RESULT_TRANSFER_BACK_P,
    (any_fn)PU_ZAF_P,
    (any_fn)PU_ZAF_PBCalc_P,
    (any_fn)PU_ZAF_PBCalc_QuantCall_P,
    (any_fn)REGIONS_TRANSFER_BACK_P,
    (any_fn)REGIONS_TRANSFER_P,
    (any_fn)RESET_ALWAYS_magicID_PILEUP_CORRECTION_P,
    (any_fn)RESET_EXTERN_NETTO_P,
    (any_fn)SET_ALWAYS_magicID_PILEUP_CORRECTION_P,
    (any_fn)SET_BLIND_ELEMENT_CONC_P,
    (any_fn)SET_CARBON_COAT_THICKNESS_P,
    (any_fn)SET_EXTERN_NETTO_P,
    (any_fn)SET_METHOD_P,
    (any_fn)SET_MODEL_VERSION_P,
    (any_fn)SET_PEAK_MODEL_ABSORPTION_P,
    (any_fn)SET_PILEUP_CORRECTION_PARAMETERS_P,
    (any_fn)SET_PILE_UP_RECONSTRUCTION_P,
    (any_fn)SET_PUZAF_QUANT_USE_P,
    (any_fn)SET_SPECTRUM_CALIBRATION_LOCKED_P,
    (any_fn)SET_STANDARDPU_FACTORS_P,
    (any_fn)SET_STAT_ERROR_P,
    (any_fn)SET_TEM_MODE_USE_P,
    (any_fn)SHELF_CORRECTION_P,
    (any_fn)SHIFT_CORRECTION_P,
    (any_fn)SMART_PILEUP_CORRECTION_P,
    (any_fn)SPECTRUM2_TRANSFER_P,
    (any_fn)SPECTRUM_TRANSFER_BACK_P,
    (any_fn)SPECTRUM_TRANSFER_P,
    (any_fn)TAIL_CORRECTION_P,
    (any_fn)TRANSFER_PARAMS_P,
    (any_fn)WEIGHT_FRACTIONS_TRANSFER_P,
    (any_fn)anpassung,
    (any_fn)ber_anpass,
    (any_fn)channel_energy,
    (any_fn)coster_kronig,
    (any_fn)energy_channel,
    (any_fn)fluores_yield,
    (any_fn)halbwertsb,
    (any_fn)kant_energy,
    (any_fn)line_energy,
    (any_fn)line_ratio,
    (any_fn)masco_RT_RAA_new,
    (any_fn)masco_RT_RAA_new2,
    (any_fn)peak_search,
};

static int failures = 0;

static void check(int ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* Reads the engine data file as the header describes it into the library: 96 records of 72
   fields of 7 bytes, field i of Z at byte 504 Z + 7 i, a number as text, NUL-padded. */
static int load_engine_data(const char* folder)
{
    static unsigned char image[96 * 504];
    char path[4096], field[8];
    FILE* f;
    int z, i, k;
    snprintf(path, sizeof path, "%s/OrvaneData3.dat", folder);
    f = fopen(path, "rb");
    if (!f) return 0;
    k = (int)fread(image, 1, sizeof image, f);
    fclose(f);
    if (k != (int)sizeof image) return 0;
    for (z = 0; z <= ORVANE_MAX_Z; ++z) {
        float rec[ORVANE_ATOMIC_VALUES];
        rec[0] = 0.0f;
        for (i = 1; i < ORVANE_ATOMIC_VALUES; ++i) {
            memcpy(field, image + 504 * z + 7 * i, 7);
            field[7] = '\0';
            for (k = 0; field[k]; ++k)
                if (field[k] == ',') field[k] = '.';
            rec[i] = field[0] ? (float)strtod(field, NULL) : 0.0f;
        }
        DATA_TRANSFER_P(rec, z);
    }
    return 1;
}

static int load_spectrum(const char* folder, float* spectrum)
{
    char path[4096];
    FILE* f;
    int c;
    snprintf(path, sizeof path, "%s/spectrum.txt", folder);
    f = fopen(path, "r");
    if (!f) return 0;
    for (c = 0; c < ORVANE_CHANNELS; ++c)
        if (fscanf(f, "%f", &spectrum[c]) != 1) break;
    fclose(f);
    return c == ORVANE_CHANNELS;
}

/* One identification run at level 1, stepped or in one call, as the header describes it: a
   run starts with done = 1 and, stepped, goes on with done as returned until it is set. */
struct identified {
    int calls, done, mn;
    int32_t n, z[ORVANE_LIST_SIZE], series[ORVANE_LIST_SIZE], result_code, stage_code;
    float conc[ORVANE_LIST_SIZE], error[ORVANE_LIST_SIZE], gain, quality, excess;
};

static void identify(int mode, int step, struct identified* r)
{
    int32_t trial_z = 0, added_z = 0, k;
    uint8_t stays = 0, changed = 0, refresh = 0, done = 1;
    memset(r, 0, sizeof *r);
    r->quality = 1.0f;
    do {
        ELEMENT_MagicID_Auto_P(1, mode, 0.2f, 0.2f, 0.5f, (uint8_t)step, 1, 1, 0, &r->result_code, &r->gain,
                               &trial_z, &stays, &added_z, &r->quality, &r->excess, &r->stage_code, &changed,
                               &refresh, &done);
        ++r->calls;
    } while (!done && r->calls < 5000);
    r->done = done;
    ELEMENT_MagicID_TRANSFER_BACK_P(&r->n, r->z, r->series, r->conc, r->error);
    for (k = 0; k < r->n && k < ORVANE_LIST_SIZE; ++k) r->mn += r->z[k] == 25;
}

static int host_loop(const char* folder)
{
    static float spectrum[ORVANE_CHANNELS], back[ORVANE_CHANNELS], model[ORVANE_CHANNELS];
    /* angles: [1] detector elevation 35 degrees, untilted, window at normal incidence */
    const float angles[ORVANE_ANGLES] = {0.0f, 0.6108652f, 0.0f, 0.0f, 0.0f};
    /* detector: 8 um Be, gold contact of 0.02 nm, 3 mm crystal, 0.1 um dead layer, no
       polymer window, thickness factor 1, no CO2 */
    const float detector[ORVANE_DETECTOR_VALUES] = {8, 79, 3, 0.02f, 0.1f, 0, 1, 0};
    const int32_t z[ORVANE_LIST_SIZE] = {26, 24, 28, 25};
    const int32_t series[ORVANE_LIST_SIZE] = {1, 1, 1, 1};
    const double truth[4] = {0.72, 0.18, 0.08, 0.02};
    float energy_a[ORVANE_LIST_SIZE] = {-1}, energy_b[ORVANE_LIST_SIZE] = {0}, fixed_conc[ORVANE_LIST_SIZE] = {0};
    uint8_t excluded[ORVANE_LIST_SIZE] = {0}, fixed[ORVANE_LIST_SIZE] = {0};
    float conc[ORVANE_LIST_SIZE], pb[ORVANE_LIST_SIZE], bs[ORVANE_LIST_SIZE], ab[ORVANE_LIST_SIZE],
        fl[ORVANE_LIST_SIZE], er[ORVANE_LIST_SIZE], es[ORVANE_LIST_SIZE], et[ORVANE_LIST_SIZE];
    float mdl[ORVANE_LIST_SIZE], sig_a[ORVANE_LIST_SIZE], sig_b[ORVANE_LIST_SIZE];
    int32_t iterations = 0, by_difference = 0, hints[ORVANE_LIST_SIZE], last = 0;
    uint8_t warning = 1, gain_kept = 9, offset_kept = 9;
    float gain = 0.0f, offset = 0.0f, total = 0.0f;
    double measured = 0, modelled = 0;
    int passes = 0, k, c;

    if (!load_engine_data(folder) || !load_spectrum(folder, spectrum)) {
        fprintf(stderr, "FAILED: the engine data file or the spectrum cannot be read in %s\n", folder);
        return 1;
    }
    check(line_energy(26, 1) > 6.39f && line_energy(26, 1) < 6.41f, "Fe K-alpha1 from the engine data file");

    /* The calibration fit first, its result handed once. Without a list nothing can be
       fitted: both values come back as handed and are flagged as kept. Behind beryllium no
       line places the offset, which comes back as handed and is flagged; the gain is fitted. */
    SPECTRUM_TRANSFER_P(spectrum, ORVANE_CHANNELS, 0.0f, 0.01f, 3025.0f, 2.54f, 20.0f, 0, angles, detector, 1, 1, 1,
                        1, 1);
    ELEMENTS_TRANSFER_P(0, z, series, energy_a, energy_b, excluded, 0, NULL, fixed, fixed_conc);
    CALIB_OPT_P(&gain, &offset, 1);
    GET_CALIB_KEPT_P(&gain_kept, &offset_kept);
    check(gain == 10.0f && offset == 0.0f && gain_kept == 1 && offset_kept == 1,
          "CALIB_OPT_P without a list keeps both values and says so");
    gain = offset = 0.0f;
    ELEMENTS_TRANSFER_P(4, z, series, energy_a, energy_b, excluded, 0, NULL, fixed, fixed_conc);
    CALIB_OPT_P(&gain, &offset, 1);
    GET_CALIB_KEPT_P(&gain_kept, &offset_kept);
    check(gain_kept == 0 && fabsf(gain - 10.0f) < 0.01f, "CALIB_OPT_P fits the gain (10 eV per channel)");
    check(offset_kept == 1 && offset == 0.0f, "CALIB_OPT_P keeps the offset behind beryllium and says so");
    check(channel_energy(100) == 1.0f, "CALIB_OPT_P leaves the engine's calibration as handed");

    SPECTRUM_TRANSFER_P(spectrum, ORVANE_CHANNELS, offset / 1000.0f, gain / 1000.0f, 3025.0f, 2.54f, 20.0f, 0,
                        angles, detector, 1, 1, 1, 1, 1);
    ELEMENTS_TRANSFER_P(4, z, series, energy_a, energy_b, excluded, 0, NULL, fixed, fixed_conc);
    while (warning && passes < 40) {
        BREMSSTRAHLUNG_P();
        BAYES_DECONV_P(0, 0, 1, 0);
        PU_ZAF_P(0, 0);
        PUZAF_RESULT_TRANSFER_BACK_P(conc, pb, &iterations, &warning, &by_difference, bs, ab, fl, er, es, et);
        ++passes;
    }
    check(!warning, "the evaluation loop ends without the warning");
    GET_PUZAF_ERROR_HINTS_P(hints);
    for (k = 0; k < 4; ++k) total += conc[k];
    check(fabsf(total - 100.0f) < 5.0f, "the analytical total lies near 100 %");
    for (k = 0; k < 4; ++k) {
        const double normalised = conc[k] / total;
        if (truth[k] >= 0.05 && fabs(normalised / truth[k] - 1.0) > 0.05) {
            fprintf(stderr, "  Z %d: %.4f for %.4f\n", (int)z[k], normalised, truth[k]);
            check(0, "a major element within 5 % relative");
        }
    }

    /* After BAYES_DECONV_P with finish the second array is the model spectrum: it holds the
       counts of the iron K-alpha peak. */
    SPECTRUM_TRANSFER_BACK_P(back, model, &last);
    check(last == ORVANE_CHANNELS - 2, "SPECTRUM_TRANSFER_BACK_P: last channel");
    for (c = energy_channel(6.25f); c <= energy_channel(6.55f); ++c) {
        measured += back[c];
        modelled += model[c];
    }
    check(measured > 0 && fabs(modelled / measured - 1.0) < 0.02, "the model spectrum meets the Fe K-alpha peak");

    /* Detection limits as weight fractions: well below the content of every element, each
       line far above its 2.8-sigma limit. */
    GET_MDL_P(mdl, sig_a, sig_b);
    for (k = 0; k < 4; ++k) {
        check(mdl[k] > 0.0f && mdl[k] < 0.2f * (float)truth[k], "GET_MDL_P: a limit well below the content");
        check(sig_a[k] > 5.0f && sig_b[k] > sig_a[k], "GET_MDL_P: lines above their limits");
    }
    /* The limit is on the scale of the normalised composition: mdl x sig_a = conc / total,
       also where the total lies far from 100 % (chromium, 18 wt%, left out of the list). */
    for (k = 0; k < 4; ++k)
        check(fabs(mdl[k] * sig_a[k] / (conc[k] / total) - 1.0) < 1e-4,
              "GET_MDL_P: the limit scales with the normalised concentration");
    {
        const int32_t short_z[ORVANE_LIST_SIZE] = {26, 28, 25};
        float short_conc[ORVANE_LIST_SIZE], short_total = 0.0f;
        SPECTRUM_TRANSFER_P(spectrum, ORVANE_CHANNELS, offset / 1000.0f, gain / 1000.0f, 3025.0f, 2.54f, 20.0f, 0,
                            angles, detector, 1, 1, 1, 1, 1);
        ELEMENTS_TRANSFER_P(3, short_z, series, energy_a, energy_b, excluded, 0, NULL, fixed, fixed_conc);
        warning = 1;
        for (c = 0; warning && c < 40; ++c) {
            BREMSSTRAHLUNG_P();
            BAYES_DECONV_P(0, 0, 1, 0);
            PU_ZAF_P(0, 0);
            PUZAF_RESULT_TRANSFER_BACK_P(short_conc, pb, &iterations, &warning, &by_difference, bs, ab, fl, er, es,
                                         et);
        }
        for (k = 0; k < 3; ++k) short_total += short_conc[k];
        check(short_total > 70.0f && short_total < 90.0f, "the list without chromium sums to about 82 %");
        GET_MDL_P(mdl, sig_a, sig_b);
        for (k = 0; k < 3; ++k)
            check(fabs(mdl[k] * sig_a[k] / (short_conc[k] / short_total) - 1.0) < 1e-4,
                  "GET_MDL_P: the normalised concentration, not the unnormalised one");
    }

    /* The identification run stepped, in each mode, ends with the one call's list and
       outputs. The spectrum is handed before each run. */
    for (k = 1; k <= 3; ++k) {
        struct identified one, stepped;
        SPECTRUM_TRANSFER_P(spectrum, ORVANE_CHANNELS, offset / 1000.0f, gain / 1000.0f, 3025.0f, 2.54f, 20.0f,
                            0, angles, detector, 1, 1, 1, 1, 1);
        identify(k, 0, &one);
        SPECTRUM_TRANSFER_P(spectrum, ORVANE_CHANNELS, offset / 1000.0f, gain / 1000.0f, 3025.0f, 2.54f, 20.0f,
                            0, angles, detector, 1, 1, 1, 1, 1);
        identify(k, 1, &stepped);
        check(one.calls == 1 && stepped.calls > 1 && one.done && stepped.done, "the runs end");
        check(memcmp(&one.n, &stepped.n, sizeof one - offsetof(struct identified, n)) == 0,
              "a stepped identification ends with the one call's result");
        if (k == 3) check(one.mn, "the identification lists manganese");
        printf("mode %d: %d elements, stepped in %d calls\n", (int)k, (int)one.n, stepped.calls);
    }

    printf("host loop: %d passes, total %.1f %%, Fe %.1f Cr %.1f Ni %.1f Mn %.1f (normalised), hints %d %d %d %d, "
           "MDL Mn %.4f\n",
           passes, total, 100 * conc[0] / total, 100 * conc[1] / total, 100 * conc[2] / total,
           100 * conc[3] / total, (int)hints[0], (int)hints[1], (int)hints[2], (int)hints[3], mdl[3]);
    if (failures == 0) printf("all checks passed\n");
    return failures == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    size_t i;
    float rec[ORVANE_ATOMIC_VALUES];
    static float spectrum[ORVANE_CHANNELS], back[ORVANE_CHANNELS], second[ORVANE_CHANNELS];
    const float angles[ORVANE_ANGLES] = {0.0f, 0.016f, 0.0f, 0.0f, 0.0f};
    const float detector[ORVANE_DETECTOR_VALUES] = {0, 79, 3, 0, 0, 0, 1, 0};
    int32_t last = 0;
    int all_one = 1;

    for (i = 0; i < sizeof kProcedures / sizeof kProcedures[0]; ++i)
        check(kProcedures[i] != NULL, "procedure address");
    if (argc > 1) return host_loop(argv[1]);

    memset(rec, 0, sizeof rec);
    rec[1] = 7.112f;   /* Fe K edge */
    rec[10] = 6.404f;  /* Fe K-alpha1 */
    rec[46] = 1.0f;    /* its relative intensity */
    DATA_TRANSFER_P(rec, 26);
    check(line_energy(26, 1) == 6.404f, "line_energy(26, 1) after DATA_TRANSFER_P");

    CALIBRATION_TRANSFER_P(0.0f, 0.01f, 3025.0f, 2.54f);
    check(energy_channel(1.004f) == 100, "energy_channel(1.004) = 100");
    check(energy_channel(1.006f) == 101, "energy_channel(1.006) = 101");
    check(energy_channel(50.0f) == 4095, "energy_channel(50) = 4095");
    CALIBRATION_TRANSFER_P(0.0f, 0.01f, -5.0f, 2.54f);
    check(halbwertsb(6.4f) == 5.0f, "halbwertsb(6.4) with noise -5");

    for (i = 0; i < ORVANE_CHANNELS; ++i) spectrum[i] = 100.0f;
    SPECTRUM_TRANSFER_P(spectrum, ORVANE_CHANNELS, 0.0f, 0.01f, 3025.0f, 2.54f, 20.0f, 0, angles,
                        detector, 0, 0, 0, 0, 1);
    BREMSSTRAHLUNG_P();
    SPECTRUM_TRANSFER_BACK_P(back, second, &last);
    for (i = 0; i < ORVANE_CHANNELS; ++i)
        if (second[i] != 1.0f) all_one = 0;
    check(all_one, "flat background 1.0 below the take-off limit");

    {
        /* The iron K line set under the spectrum's calibration (20 kV, 10 eV per channel). */
        float pos[ORVANE_LINE_SET], inten[ORVANE_LINE_SET], width[ORVANE_LINE_SET];
        float pos2[ORVANE_LINE_SET], inten2[ORVANE_LINE_SET], width2[ORVANE_LINE_SET];
        float sum = 0;
        int32_t series = 1, series2 = 1;
        PEAK_MODEL(26, &series, pos, inten, width, 0);
        check(fabsf(pos[0] - 640.4f) < 1e-3f, "PEAK_MODEL position of Fe K-alpha1");
        for (i = 0; i < ORVANE_LINE_SET; ++i) sum += inten[i];
        check(fabsf(sum - 1.0f) < 1e-6f, "PEAK_MODEL intensities sum to 1");
        PEAK_MODELA(26, &rec[46], &rec[43], &series2, pos2, inten2, width2);
        check(series2 == series && memcmp(pos, pos2, sizeof pos) == 0 && memcmp(inten, inten2, sizeof inten) == 0,
              "PEAK_MODELA with the table's ratios gives the same line set");
    }
    {
        /* No surplus counts and no background: no error for any element; n and the range
           are clamped. */
        static double amp[ORVANE_EXTRA_LINES], err[ORVANE_EXTRA_LINES];
        static float lp[ORVANE_EXTRA_LINES * ORVANE_LINE_SET], li[ORVANE_EXTRA_LINES * ORVANE_LINE_SET],
            lw[ORVANE_EXTRA_LINES * ORVANE_LINE_SET];
        int all_zero = 1;
        for (i = 0; i < ORVANE_EXTRA_LINES; ++i) {
            amp[i] = 100;
            err[i] = -1;
            lp[i * ORVANE_LINE_SET] = (float)(100 + 30 * i);
            li[i * ORVANE_LINE_SET] = 1;
            lw[i * ORVANE_LINE_SET] = 12;
        }
        ENTFALTUNGSFEHLER_P(-5, 5000, 95, 24.0, amp, lp, li, lw, err);
        for (i = 0; i < ORVANE_EXTRA_LINES; ++i)
            if (err[i] != 0) all_zero = 0;
        check(all_zero, "ENTFALTUNGSFEHLER_P: no error without surplus or background");
    }

    {
        /* Overlapping Cr, Mn and Fe K line sets (Cr K-beta under Mn K-alpha, Mn K-beta under
           Fe K-alpha) drawn with the model's own line shape on an empty spectrum: the
           deconvolution through the library recovers each series' counts within 1 %. */
        static const int32_t zs[3] = {24, 25, 26};
        static const float edge[3] = {5.989f, 6.539f, 7.112f};
        static const float lines[3][3] = {{5.415f, 5.405f, 5.947f}, {5.899f, 5.888f, 6.490f}, {6.404f, 6.391f, 7.058f}};
        static const double amplitude[3] = {5e4, 2e4, 8e4};
        static float flat[ORVANE_CHANNELS], model[ORVANE_CHANNELS];
        float a[30], b[30], c[30], d[30];
        int32_t series[30] = {1, 1, 1}, code;
        float energy_a[30] = {-1}, energy_b[30] = {0}, fixed_conc[30] = {0};
        uint8_t excluded[30] = {0}, fixed[30] = {0};
        int k, l;
        for (k = 0; k < 3; ++k) {
            memset(rec, 0, sizeof rec);
            rec[1] = edge[k];
            for (l = 0; l < 3; ++l) rec[10 + l] = lines[k][l];
            rec[46] = 1.0f;
            rec[47] = 0.51f;
            rec[48] = 0.13f;
            rec[36] = 52.0f + (float)k;
            DATA_TRANSFER_P(rec, zs[k]);
        }
        for (i = 0; i < ORVANE_CHANNELS; ++i) flat[i] = 0.0f;
        SPECTRUM_TRANSFER_P(flat, ORVANE_CHANNELS, 0.0f, 0.01f, 3025.0f, 2.54f, 20.0f, 0, angles, detector, 1, 1,
                            1, 1, 1);
        for (i = 0; i < ORVANE_CHANNELS; ++i) model[i] = 0.0f;
        for (k = 0; k < 3; ++k) {
            float pos[ORVANE_LINE_SET], inten[ORVANE_LINE_SET], width[ORVANE_LINE_SET];
            code = 1;
            PEAK_MODEL((uint8_t)zs[k], &code, pos, inten, width, 0);
            for (i = 1; i < ORVANE_CHANNELS - 1; ++i)
                for (l = 0; l < ORVANE_LINE_SET; ++l)
                    if (width[l] > 0 && inten[l] > 0) {
                        const double dx = (double)i - pos[l];
                        model[i] += (float)(amplitude[k] * 0.93957 * inten[l] / width[l] *
                                            exp(-dx * dx / (0.3606 * width[l] * width[l])));
                    }
        }
        SPECTRUM_TRANSFER_P(model, ORVANE_CHANNELS, 0.0f, 0.01f, 3025.0f, 2.54f, 20.0f, 0, angles, detector, 1,
                            1, 1, 1, 1);
        ELEMENTS_TRANSFER_P(3, zs, series, energy_a, energy_b, excluded, 0, NULL, fixed, fixed_conc);
        BAYES_DECONV_P(0, 0, 1, 0);
        DECONV_RESULT_TRANSFER_BACK_P(a, b, c, d);
        for (k = 0; k < 3; ++k) {
            check(fabs(a[k] / amplitude[k] - 1.0) < 0.01 && b[k] > 0 && b[k] < 0.05,
                  "BAYES_DECONV_P recovers each series' counts");
        }
        {
            int32_t n = -1, z[30], found_series[30], peaks = -1, ck[150], cl[150], cm[150], found = 0;
            float pe[150];
            ELEMENT_autoID_RESET_P();
            ELEMENT_autoID_SET_FORBIDDEN_P(25, 25);
            ELEMENT_autoID_SET_WISHED_P(-92, -92);
            ELEMENT_autoID_P(0);
            ELEMENT_autoID_TRANSFER_BACK_P(&n, z, found_series, &peaks, pe, ck, cl, cm);
            for (k = 0; k < n; ++k) {
                if (z[k] == 24 || z[k] == 26) found += found_series[k] == 1;
                check(z[k] != 25, "a forbidden element is not listed");
            }
            check(peaks >= 3 && found == 2, "ELEMENT_autoID_P finds Cr and Fe in K");
            check(n >= 1 && z[n - 1] == 92 && found_series[n - 1] == 3, "a wished element is appended in M");
            ELEMENT_autoID_TRANSFER_BACK_P(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
            ELEMENT_autoID_RESET_P();
        }
        {
            /* The whole identification in one call, at a 35 degree take-off: the run ends, the
               list holds iron and chromium once each, with concentrations in 0..1. */
            const float tilted[ORVANE_ANGLES] = {0.0f, 0.6109f, 0.0f, 0.0f, 0.0f};
            int32_t n = -1, z[30], found_series[30], result_code = 0, trial_z = 0, added_z = 0, stage_code = -1;
            float conc[30], error[30], gain = 0.0f, quality = 1.0f, excess = 0.0f;
            uint8_t stays = 0, changed = 0, refresh = 0, done = 1;
            int fe = 0, cr = 0, sound = 1;
            for (k = 0; k < 3; ++k) {
                /* the records above with a density and a K fluorescence yield, so that the
                   quantification has something to work with */
                DATA_TRANSFER_BACK_P(rec, zs[k]);
                rec[37] = 7.2f + 0.4f * (float)k;
                rec[38] = 0.28f + 0.03f * (float)k;
                DATA_TRANSFER_P(rec, zs[k]);
            }
            SPECTRUM_TRANSFER_P(model, ORVANE_CHANNELS, 0.0f, 0.01f, 3025.0f, 2.54f, 20.0f, 0, tilted, detector, 0,
                                0, 0, 0, 1);
            ELEMENT_MagicID_Auto_P(1, 3, 0.2f, 0.2f, 0.5f, 0, 1, 1, 0, &result_code, &gain, &trial_z, &stays,
                                   &added_z, &quality, &excess, &stage_code, &changed, &refresh, &done);
            ELEMENT_MagicID_TRANSFER_BACK_P(&n, z, found_series, conc, error);
            check(done == 1 && stage_code == 0, "ELEMENT_MagicID_Auto_P ends the run in one call");
            check(n >= 0 && n <= 30, "ELEMENT_MagicID_TRANSFER_BACK_P count in 0..30");
            for (k = 0; k < n && k < 30; ++k) {
                fe += z[k] == 26;
                cr += z[k] == 24;
                if (z[k] < 1 || z[k] > 95 || !(conc[k] >= 0.0f && conc[k] <= 1.0f)) sound = 0;
            }
            check(sound, "the identified list holds Z 1..95 with concentrations in 0..1");
            check(fe == 1 && cr == 1, "ELEMENT_MagicID_Auto_P finds iron and chromium once each");
            if (fe != 1 || cr != 1)
                for (k = 0; k < n && k < 30; ++k) fprintf(stderr, "  listed: Z %d series %d\n", (int)z[k], (int)found_series[k]);
            /* Null pointers are skipped: the call returns. */
            ELEMENT_MagicID_Auto_P(1, 3, 0.2f, 0.2f, 0.5f, 0, 1, 1, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
                                   NULL, NULL, NULL);
        }
    }

    if (failures == 0) printf("all checks passed\n");
    return failures == 0 ? 0 : 1;
}
