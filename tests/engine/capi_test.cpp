// The C shared library as a host loads it: every procedure is found by name, nothing of the
// C++ engine is visible, and all calls reach one process-wide engine.
#include "engine/capi/orvane_engine.h"  // the public header compiles as C++ too
#include "engine/engine.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Both directions of the check hang on this list: ExportsEveryProcedureByName looks each name up
// in the loaded library, and DeclaresExactlyTheExportedProcedures compares the list with the
// public header. Adding or removing a procedure therefore means changing the library, the header
// and this list together. Order does not matter, because the comparison goes through a sorted set.
const char* const kExported[] = {
    "kant_energy", "line_energy", "line_ratio", "A_Weight", "Density", "fluores_yield",
    "coster_kronig", "DATA_TRANSFER_P", "DATA_TRANSFER_BACK_P", "SPECTRUM_TRANSFER_P",
    "SPECTRUM2_TRANSFER_P", "SPECTRUM_TRANSFER_BACK_P", "EXCITATION_TRANSFER_P",
    "CALIBRATION_TRANSFER_P", "TRANSFER_PARAMS_P", "CORRECTION_FACTOR_TRANSFER_P",
    "LINEMARK_TRANSFER_P", "ELEMENTS_TRANSFER_P", "ELEMENTS_BKG_RESET_P",
    "WEIGHT_FRACTIONS_TRANSFER_P", "REGIONS_TRANSFER_P", "REGIONS_TRANSFER_BACK_P",
    "GET_SPECTRUM_REGION_P", "GET_ROI_P", "DECONV_RESULT_TRANSFER_BACK_P",
    "PUZAF_RESULT_TRANSFER_BACK_P", "GET_PUZAF_ERROR_HINTS_P", "GET_ELEM_AND_CONC_P",
    "SET_STAT_ERROR_P", "GET_STAT_ERROR_P", "SET_METHOD_P", "SET_MODEL_VERSION_P",
    "SET_CARBON_COAT_THICKNESS_P", "SET_SPECTRUM_CALIBRATION_LOCKED_P", "GET_CURRENT_E0_P",
    "SET_PUZAF_QUANT_USE_P", "SET_TEM_MODE_USE_P", "SET_BLIND_ELEMENT_CONC_P", "GET_MDL_P",
    "GET_CARBON_COAT_THICKNESS_P", "GET_CARBON_COAT_NET_P", "GET_CARBON_COAT_NET_calc_P",
    "GET_CARBON_COAT_TRASM_FACT_P", "PU_ZAF_PBCalc_P", "PU_ZAF_PBCalc_QuantCall_P",
    "SET_STANDARDPU_FACTORS_P", "PU_ZAF_P", "KNOWN_CONCENTRATIONS_P", "FLUORESCENSE_CORRECTION_P",
    "channel_energy", "energy_channel", "halbwertsb", "masco_RT_RAA_new", "masco_RT_RAA_new2",
    "peak_search", "PEAK_MODEL_P", "PEAK_MODELB", "PEAK_SERIES_P", "SET_PEAK_MODEL_ABSORPTION_P",
    "ESCAPE_CORRECTION_P", "SHELF_CORRECTION_P", "TAIL_CORRECTION_P", "SHIFT_CORRECTION_P",
    "SET_PILEUP_CORRECTION_PARAMETERS_P", "SMART_PILEUP_CORRECTION_P",
    "SET_ALWAYS_magicID_PILEUP_CORRECTION_P", "RESET_ALWAYS_magicID_PILEUP_CORRECTION_P",
    "SET_PILE_UP_RECONSTRUCTION_P", "GET_PILEUP_ENERGIES_P", "SET_EXTERN_NETTO_P",
    "RESET_EXTERN_NETTO_P", "IDENTEINGABE_START_C_TRANSFER_BACK_P", "BREMSSTRAHLUNG_P",
    "BREMSSTRAHLUNG_HPD_SET_P", "BREMSSTRAHLUNG_HPD_RESET_P", "BREMSSTRAHLUNG_HPD_TRANSFER_LOCKED_P",
    "BREMSSTRAHLUNG_VISUALIZATION_MODE_P", "HINTERGRUND_BEREICHE_P", "LINEAR_UNTERGRUND_P",
    "POLYNOM_UNTERGRUND_P", "MESSUNTERGRUND_ANPASSUNG_P", "anpassung", "ber_anpass", "PEAK_MODEL",
    "PEAK_MODELA", "ENTFALTUNGSFEHLER_P", "BAYES_DECONV_P",
    "BREMSSTRAHLUNG_OPTIMIERUNG_E0_P", "BREMSSTRAHLUNG_OPTIMIERUNG_ABSORP_P", "RESOL_OPT_P", "CALIB_OPT_P", "GET_CALIB_KEPT_P", "e0_estimate", "BREMSSTRAHLUNG_REFERENCE", "GET_BREMSSTRAHLUNG_REFERENCE_P",
    "ELEMENT_autoID_P", "WDS_ELEMENT_autoID_P", "ELEMENT_autoID_TRANSFER_BACK_P", "ELEMENT_autoID_RESET_P",
    "ELEMENT_autoID_SET_FORBIDDEN_P", "ELEMENT_autoID_SET_WISHED_P",
    // iterative identification: list building and assessments
    "ELEMENT_MagicID_rule_P", "ELEMENT_MagicID_ModifReset_P", "ELEMENT_MagicID_CORR_RESET_P",
    "ELEMENT_MagicID_TRANSFER_BACK_P", "ELEMENT_MagicID_BayesAss_P", "ELEMENT_MagicID_RecAss_P",
    "ELEMENT_MagicID_ShiftOpt_P", "ELEMENT_MagicID_Elements_Cleared_BACK_P",
    // identification: quantitative assessment
    "ELEMENT_MagicID_QuantAss_P",
    // iterative identification: automatic driver
    "ELEMENT_MagicID_Auto_P",
    // identification: residual assessment
    "ELEMENT_MagicID_Residual_P",
};

// Each test opens the library for itself and works only through handle_, as a host without
// link-time knowledge of it would. Engine state must not be expected to carry over from one test
// to the next, so a test transfers the data it needs before reading it back.
class CApi : public testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves undefined symbols at load time, so one that cannot be found fails here
        // and not at some later call. RTLD_LOCAL keeps the library's names out of the global
        // lookup, which leaves the handle as the way to reach them.
        handle_ = dlopen(ORVANE_ENGINE_SO, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown, so handle_ may be
        // null here.
        if (handle_) dlclose(handle_);
    }
    // F has to repeat the C signature exactly, since the cast hides a wrong parameter or return
    // type from the compiler and the call would then pass garbage. An unknown name gives a null
    // function pointer, which must not be called.
    template <typename F>
    F fn(const char* name)
    {
        return reinterpret_cast<F>(dlsym(handle_, name));
    }
    void* handle_ = nullptr;
};

}  // namespace

TEST_F(CApi, ExportsEveryProcedureByName)
{
    // EXPECT rather than ASSERT keeps the loop going, so one run reports every missing name.
    for (const char* name : kExported) EXPECT_NE(dlsym(handle_, name), nullptr) << name;
}

TEST(CApiHeader, DeclaresExactlyTheExportedProcedures)
{
    // The header is read as text here, because the compiler would accept a declaration that the
    // library does not export as long as nobody calls it.
    std::ifstream in(ORVANE_ENGINE_HEADER);
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    // Matches a declaration that starts a line: an optional const, one of five return types, at
    // most one star, then the captured name before the bracket. A line such as "float name("
    // yields "name". A procedure with another return type, or an indented one, is not seen, so a
    // new return type has to be added to the pattern.
    const std::regex decl(R"(^(?:const\s+)?(?:void|float|double|int32_t|uint8_t)\s*\*?\s*([A-Za-z_]\w*)\s*\()",
                          std::regex::multiline);
    std::set<std::string> declared;
    // insert() reports false for a name already in the set, which is how a repeated declaration
    // shows up; the set alone would swallow it.
    for (auto it = std::sregex_iterator(header.begin(), header.end(), decl); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(declared.insert((*it)[1]).second) << "declared twice: " << (*it)[1];
    std::set<std::string> exported(std::begin(kExported), std::end(kExported));
    EXPECT_EQ(declared, exported);
}

// A C host can size its arrays only from the header's macros, while the engine loops over its own
// C++ constants. If a pair drifted apart, the engine could read or write past the end of a host's
// array.
TEST(CApiHeader, LengthsMatchTheEngine)
{
    EXPECT_EQ(ORVANE_CHANNELS, orvane::kChannels);
    EXPECT_EQ(ORVANE_LIST_SIZE, orvane::kListSize);
    EXPECT_EQ(ORVANE_REGIONS, orvane::kMaxRegions);
    EXPECT_EQ(ORVANE_LINE_MARKS, orvane::kMaxLineMarks);
    EXPECT_EQ(ORVANE_LINE_SET, orvane::kLineSetSize);
    EXPECT_EQ(ORVANE_EXTRA_LINES, orvane::kMaxExtraLines);
    EXPECT_EQ(ORVANE_ATOMIC_VALUES, orvane::kAtomicValues);
    EXPECT_EQ(ORVANE_BLIND, orvane::kMaxBlind);
    EXPECT_EQ(ORVANE_MAX_Z, orvane::kMaxZ);
}

// The _ZN names are the mangled C++ forms of orvane::engine(), orvane::Engine::peak_search() and
// the Engine constructor. The plain C peak_search is exported on purpose, so only its mangled
// member form belongs here. dlsym on a handle also searches the library's dependencies, so none of
// those may supply these names either.
TEST_F(CApi, HidesEverythingElse)
{
    // Internal procedures and the C++ engine are not exported.
    for (const char* name : {"startkonzentrationen", "normconc", "BAYES_iteration", "get_work_region",
                             "_ZN6orvane6engineEv", "_ZN6orvane6Engine11peak_searchEv",
                             "_ZN6orvane6EngineC1Ev", "zaf_core", "light_by_reference",
                             "assign_peak_candidates", "check_peak_candidates", "model_spectrum",
                             // internal list operations of the iterative identification
                             "save_spectrum_state", "add_list_element", "remove_list_element",
                             "sort_element_list", "build_line_marks",
                             // and of its quantitative assessment
                             "quantass_evaluate"})
        EXPECT_EQ(dlsym(handle_, name), nullptr) << name;
}

TEST_F(CApi, LibraryCarriesItsVersionedName)
{
    EXPECT_NE(std::string(ORVANE_ENGINE_SONAME).find("liborvane_engine.so.2"), std::string::npos);
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so this succeeds
    // through the copy SetUp opened and never loads a second one. Success adds a reference, which
    // the dlclose below gives back.
    void* again = dlopen(ORVANE_ENGINE_SONAME, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(again, nullptr);  // the loaded library answers to its SONAME
    if (again) dlclose(again);
}

TEST_F(CApi, CallsShareOneEngine)
{
    auto transfer = fn<void (*)(const float*, std::int32_t)>("DATA_TRANSFER_P");
    auto back = fn<void (*)(float*, std::int32_t)>("DATA_TRANSFER_BACK_P");
    auto kant = fn<float (*)(std::uint8_t, std::uint8_t)>("kant_energy");
    auto line = fn<float (*)(std::uint8_t, std::uint8_t)>("line_energy");
    auto masco = fn<double (*)(std::int32_t, const double*)>("masco_RT_RAA_new2");
    // Stops the test before a missing procedure is called through a null pointer.
    ASSERT_TRUE(transfer && back && kant && line && masco);

    float rec[72] = {};
    rec[1] = 7.112f;   // Fe K edge
    rec[10] = 6.404f;  // Fe K-alpha1
    rec[46] = 1.0f;    // its relative intensity
    transfer(rec, 26);
    EXPECT_EQ(kant(26, 1), 7.112f);
    EXPECT_EQ(line(26, 1), 6.404f);
    // No record for gold was transferred in this test, so this value has to come from the engine's
    // own data, unlike the two iron values above.
    EXPECT_EQ(kant(79, 46), 0.759f);  // built-in N1 edge of gold
    float out[72];
    back(out, 26);
    // All 72 floats must come back bit for bit, the zeros included. out starts uninitialised, so
    // an entry that the call left unwritten would most likely show up as a difference.
    EXPECT_EQ(std::memcmp(out, rec, sizeof rec), 0);

    const double e = 8.0;
    EXPECT_GT(masco(26, &e), 0.0);
    EXPECT_EQ(masco(26, nullptr), 0.0);  // a null pointer does nothing

    auto peak_model = fn<void (*)(std::uint8_t, std::int32_t*, float, float, float, float, float, float*,
                                  float*, float*)>("PEAK_MODEL_P");
    float pos[13], inten[13], width[13];
    // Starts at a value that is no series number, so the 1 expected below proves that the call
    // wrote it.
    std::int32_t series = -1;
    peak_model(26, &series, 20, 0.01f, 0, 2.54f, 4900, pos, inten, width);
    EXPECT_EQ(series, 1);
    // Positions are in channels: 6.404 keV at 0.01 keV per channel and offset 0 gives 640.4. The
    // line energy is the one transferred above, which shows that separate procedures work on the
    // same engine.
    EXPECT_NEAR(pos[0], 640.4, 1e-3);
    EXPECT_NEAR(inten[0], 1.0, 1e-6);  // the only line with data
}

// Most calls here have no expectation of their own: the test passes if the process survives them
// and the engine still answers at the end.
TEST_F(CApi, NullPointersFromAHostDoNothing)
{
    using P = void*;
    fn<void (*)(P, std::int32_t)>("DATA_TRANSFER_P")(nullptr, 26);
    fn<void (*)(P, std::int32_t)>("DATA_TRANSFER_BACK_P")(nullptr, 26);
    // The counts stay positive in these calls, such as 4096 channels here, 3 elements or 5 regions
    // below, so that a loop over them would really reach the null pointer if nothing stopped it.
    fn<void (*)(P, std::int32_t, float, float, float, float, float, std::uint8_t, P, P, std::uint8_t,
                std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t)>("SPECTRUM_TRANSFER_P")(
        nullptr, 4096, 0, 0.01f, 2500, 2.54f, 20, 0, nullptr, nullptr, 0, 0, 0, 0, 1);
    fn<void (*)(P, std::int32_t)>("SPECTRUM2_TRANSFER_P")(nullptr, 100);
    fn<void (*)(P, P, P)>("SPECTRUM_TRANSFER_BACK_P")(nullptr, nullptr, nullptr);
    fn<void (*)(float, P)>("EXCITATION_TRANSFER_P")(20, nullptr);
    fn<void (*)(P, float, float, float, float)>("TRANSFER_PARAMS_P")(nullptr, 0, 0.01f, 2500, 2.54f);
    fn<void (*)(P, std::int32_t)>("LINEMARK_TRANSFER_P")(nullptr, 10);
    fn<void (*)(std::int32_t, P, P, P, P, P, std::uint8_t, P, P, P)>("ELEMENTS_TRANSFER_P")(
        3, nullptr, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr, nullptr);
    fn<void (*)(P)>("WEIGHT_FRACTIONS_TRANSFER_P")(nullptr);
    fn<void (*)(P, P, P, P, std::int32_t)>("REGIONS_TRANSFER_P")(nullptr, nullptr, nullptr, nullptr, 5);
    fn<void (*)(P, P, P)>("REGIONS_TRANSFER_BACK_P")(nullptr, nullptr, nullptr);
    fn<void (*)(P, P)>("GET_SPECTRUM_REGION_P")(nullptr, nullptr);
    fn<void (*)(float, float, P, P)>("GET_ROI_P")(1, 2, nullptr, nullptr);
    fn<void (*)(P, P, P, P)>("DECONV_RESULT_TRANSFER_BACK_P")(nullptr, nullptr, nullptr, nullptr);
    fn<void (*)(P, P, P, P, P, P, P, P, P, P, P)>("PUZAF_RESULT_TRANSFER_BACK_P")(
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    fn<void (*)(P)>("GET_PUZAF_ERROR_HINTS_P")(nullptr);
    fn<void (*)(P, P, P, P)>("GET_ELEM_AND_CONC_P")(nullptr, nullptr, nullptr, nullptr);
    fn<void (*)(P)>("GET_CURRENT_E0_P")(nullptr);
    fn<void (*)(std::int32_t, P, P)>("SET_BLIND_ELEMENT_CONC_P")(5, nullptr, nullptr);
    // A procedure with a return value still has to return something defined, and for missing input
    // that is 0.
    EXPECT_EQ(fn<double (*)(std::int32_t, P, P)>("masco_RT_RAA_new")(26, nullptr, nullptr), 0.0);
    fn<void (*)(std::uint8_t, P, float, float, float, float, float, P, P, P)>("PEAK_MODEL_P")(
        26, nullptr, 20, 0.01f, 0, 2.54f, 2500, nullptr, nullptr, nullptr);
    // The first call had no place for the series at all; this one has, but lacks the three arrays.
    // Starting at 1 makes the 0 below a value the call must have written.
    std::int32_t series = 1;
    fn<void (*)(std::uint8_t, P, float, float, float, float, float, P, P, P)>("PEAK_MODEL_P")(
        26, &series, 20, 0.01f, 0, 2.54f, 2500, nullptr, nullptr, nullptr);
    EXPECT_EQ(series, 0);  // no arrays to write: no line set
    fn<void (*)(P, P, P)>("PEAK_MODELB")(nullptr, nullptr, nullptr);
    fn<void (*)(std::uint8_t, P, float, P, P, std::uint8_t)>("PEAK_SERIES_P")(26, nullptr, 20, nullptr, nullptr, 0);

    // The engine is still usable afterwards.
    float rec[72] = {};
    // Aluminium's real K edge lies near 1.56 keV, so reading back exactly 1.5 shows that the
    // record was taken in and not a built-in value returned.
    rec[1] = 1.5f;
    fn<void (*)(const float*, std::int32_t)>("DATA_TRANSFER_P")(rec, 13);
    EXPECT_EQ(fn<float (*)(std::uint8_t, std::uint8_t)>("kant_energy")(13, 1), 1.5f);
}
