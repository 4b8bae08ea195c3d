// Iterative identification, list layer and assessments: the series chosen by excitation
// (edges from xraylib), the list operations under thousands of random operations (every
// companion stays with its entry, a new entry starts clean), the back-transfer, the
// switches, the record of removed elements, the snapshot and its reset, and the two
// assessments on spectra of known composition.
#include "engine_fixture.h"

#include "magicid_spectra.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <vector>

using orvane::Engine;

namespace {

// The gain is in keV per channel: 0.01 is 10 eV, so 4096 channels reach about 41 keV, twice the 20
// kV beam energy that the tests mostly use. A line at 6.40 keV falls on channel 640.
constexpr float kGain = 0.01f;
constexpr float kNoise = 3025.0f;  // 55 eV squared
constexpr float kFano = 2.54f;
const float kAngles[5] = {0, static_cast<float>(35.0 * std::numbers::pi / 180.0), 0, 0, 0};
constexpr float kDetector[8] = {8, 13, 3, 0, 0, 0, 1, 0};

// The edge energy comes back in keV, so dividing a beam voltage in kV by it gives the excitation
// ratio directly. The null pointer tells xraylib that no error object is wanted.
double EdgeK(int z) { return EdgeEnergy(z, K_SHELL, nullptr); }
double EdgeL3(int z) { return EdgeEnergy(z, L3_SHELL, nullptr); }

// A fresh engine with a flat spectrum of 100 counts at E0 (kV).
std::unique_ptr<Engine> FlatEngine(float e0)
{
    auto e = engine_test::makeXraylibEngine();
    std::vector<float> flat(4096, 100.0f);
    e->SPECTRUM_TRANSFER_P(flat.data(), 4096, 0, kGain, kNoise, kFano, e0, false, kAngles, kDetector, true, true,
                           true, true, true);
    return e;
}

// Host list of atomic numbers (series K), with result errors given per position.
void HostList(Engine& e, const std::vector<int>& zs, const std::vector<float>& errors = {})
{
    // Host arrays start at 0 and have 30 slots, while the engine's lists start at 1. The arrays
    // have a fixed size, so zs must not hold more than 30 entries. The list is passed on as given,
    // duplicates included, which the back-transfer tests rely on.
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, fc[30] = {};
    bool ex[30] = {}, fx[30] = {};
    for (size_t i = 0; i < zs.size(); ++i) {
        z[i] = zs[i];
        series[i] = 1;
    }
    e.ELEMENTS_TRANSFER_P(static_cast<int>(zs.size()), z, series, ea, eb, ex, false, nullptr, fx, fc);
    // The errors are written straight into the engine after the transfer, shifted by one for its
    // 1-based slots. With a shorter errors vector the remaining slots keep what they held before,
    // so tests that look at stale values depend on this.
    for (size_t i = 0; i < errors.size(); ++i) e.result_error[i + 1] = errors[i];
}

std::vector<int> ListedZ(const Engine& e)
{
    std::vector<int> out;
    for (int i = 1; i <= e.element_count; ++i) out.push_back(e.element_list[i].z);
    return out;
}

// The ASSERT macros in here leave only this helper, not the test that called it. A caller that
// must stop at the first broken list has to look at HasFatalFailure() afterwards, as the random
// operations test does.
void ExpectInvariants(const Engine& e)
{
    ASSERT_GE(e.element_count, 0);
    ASSERT_LE(e.element_count, 30);
    std::set<int> seen;
    for (int i = 1; i <= e.element_count; ++i) {
        const int z = e.element_list[i].z;
        EXPECT_GE(z, 1);
        EXPECT_LE(z, 95);
        EXPECT_TRUE(seen.insert(z).second) << "duplicate " << z;
        // The line table is a companion array that has to move with its entry. If a removal or
        // sort shifted the atomic numbers but not the lines, slot i would still hold the energies
        // of its previous element, and this comparison with the data for z would show it.
        for (int k = 1; k <= 26; ++k)
            ASSERT_EQ(e.element_lines[i][k].energy, e.line_energy(z, k)) << "entry " << i << " line " << k;
    }
    // Position 0 stands for no oxygen in the list. Any other value must point inside the list and
    // at an entry with Z 8, so a removal or sort that moves oxygen has to move this index too.
    if (e.oxygen_index != 0) {
        ASSERT_GE(e.oxygen_index, 1);
        ASSERT_LE(e.oxygen_index, e.element_count);
        EXPECT_EQ(e.element_list[e.oxygen_index].z, 8);
    }
}

}  // namespace

// ---------------------------------------------------------------- series by excitation

TEST(MagicIdList, SeriesByExcitation)
{
    auto e = FlatEngine(20);
    struct Case {
        const char* what;
        int z;
        double e0;
        int series;
    };
    // The cases lie on both sides of each limit. For K the limit is 1.5 up to Z 34 and 2.0 above,
    // so Ga at 1.6 stays K while Br at 1.8 goes to L. For L against M it is 1.5 up to Z 83 and 2.0
    // above, so W at 1.6 is L and Po at 1.8 is M. An element whose L3 edge is below 1 keV keeps K
    // even at 1.2, as Ti shows.
    const Case cases[] = {
        {"Fe, E0/EK 2.8: K", 26, 2.8 * EdgeK(26), 1},
        {"Br, E0/EK 1.8, L3 above 1 keV: L", 35, 1.8 * EdgeK(35), 2},
        {"Sr, E0/EK 1.8: L", 38, 1.8 * EdgeK(38), 2},
        {"Br, E0/EK 2.2: K", 35, 2.2 * EdgeK(35), 1},
        {"Ga (Z <= 34), E0/EK 1.6: K (limit 1.5)", 31, 1.6 * EdgeK(31), 1},
        {"Ga, E0/EK 1.4: L", 31, 1.4 * EdgeK(31), 2},
        {"Ti (L3 below 1 keV), E0/EK 1.2: K", 22, 1.2 * EdgeK(22), 1},
        {"Fe, K edge not reached: L", 26, 7.0, 2},
        {"W, E0/EL3 1.6: L", 74, 1.6 * EdgeL3(74), 2},
        {"W, E0/EL3 1.4: M", 74, 1.4 * EdgeL3(74), 3},
        {"Pb, E0/EL3 1.6: L", 82, 1.6 * EdgeL3(82), 2},
        {"Po (Z > 83), E0/EL3 1.8: M (limit 2.0)", 84, 1.8 * EdgeL3(84), 3},
        {"U, L3 edge not reached: M", 92, 15.0, 3},
        {"Sn, E0 10 kV: L", 50, 10.0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The beam energy is narrowed to float, which can shift a ratio in its last digits. The
        // ratios here keep at least 0.1 away from a limit, so that rounding cannot change the
        // expected series; equality with a limit has its own test.
        e->beam_energy = static_cast<float>(c.e0);
        EXPECT_EQ(e->magicid_series(c.z), c.series);
    }
}

TEST(MagicIdList, SeriesLimitsAreStrict)
{
    // Edges set to exact binary values so that the ratios are exactly 1.5 and 2.0.
    auto e = FlatEngine(20);
    e->atom_data[32].v[1] = 10.0f;  // Ge K edge (L3 1.22 keV)
    e->atom_data[32].v[2] = 1.25f;
    // 15.0 / 10.0 is exactly 1.5 in binary, and K is still expected: the outer series is taken
    // only when the ratio is strictly below the limit. At 14.9 the ratio is 1.49 and the answer
    // becomes L.
    e->beam_energy = 15.0f;         // exactly 1.5
    EXPECT_EQ(e->magicid_series(32), 1);
    e->beam_energy = 14.9f;
    EXPECT_EQ(e->magicid_series(32), 2);
    e->atom_data[40].v[1] = 16.0f;  // Zr
    e->atom_data[40].v[2] = 2.25f;
    // The same check for the heavier group: 32 / 16 is exactly 2.0 and keeps K, while 31.9 / 16 is
    // about 1.994 and gives L.
    e->beam_energy = 32.0f;         // exactly 2.0
    EXPECT_EQ(e->magicid_series(40), 1);
    e->beam_energy = 31.9f;
    EXPECT_EQ(e->magicid_series(40), 2);
}

TEST(MagicIdList, AddedElementMovesOutwardNearItsEdge)
{
    // E0 / EK = 1.07: the excitation rules keep K, the addition moves it to L.
    auto e = FlatEngine(static_cast<float>(1.07 * EdgeK(26)));
    // magicid_series applies the excitation rules alone; the extra step outward close to an edge
    // belongs to add_list_element. Asserting both on the same beam energy keeps the two stages
    // apart: at about 7.6 kV iron is K by the rules, because its L3 edge is below 1 keV, but is
    // entered as L.
    EXPECT_EQ(e->magicid_series(26), 1);
    ASSERT_TRUE(e->add_list_element(26));
    EXPECT_EQ(e->element_list[1].series, 2);
    // The line energy has to follow the series that was finally chosen. An entry moved to L that
    // kept the K-alpha energy would be looked for at the wrong place in the spectrum.
    EXPECT_FLOAT_EQ(e->element_list[1].principal_energy, e->line_energy(26, orvane::L_ALPHA1));
    // Ba (M5 edge below 1 keV) at E0 / EL3 = 1.08: the rules keep L, the addition takes M.
    e->beam_energy = static_cast<float>(1.08 * EdgeL3(56));
    EXPECT_EQ(e->magicid_series(56), 2);
    ASSERT_TRUE(e->add_list_element(56));
    EXPECT_EQ(e->element_list[2].series, 3);
    // Far above the edge nothing moves.
    e->beam_energy = 20;
    ASSERT_TRUE(e->add_list_element(29));
    EXPECT_EQ(e->element_list[3].series, 1);
}

// ---------------------------------------------------------------- list operations

TEST(MagicIdList, NewEntryStartsClean)
{
    // The slot's last occupant was excluded, fixed, had results and another line energy;
    // a shorter host list leaves all that in the slot.
    auto e = FlatEngine(20);
    HostList(*e, {24, 26});
    e->elem_excluded[2] = true;
    e->elem_fixed[2] = true;
    e->elem_fixed_conc[2] = 0.4f;
    e->elem_oxygen_ratio[2] = 1.5f;
    e->result_error[2] = 0.07f;
    e->result_conc[2] = 0.6f;
    e->element_list[2].line_energy_b = 6.1f;
    e->element_list[2].deconv_b[1] = 0.9f;
    HostList(*e, {24});
    // This guards the test itself. If the shorter host list had already cleared slot 2, the checks
    // after the addition would pass without add_list_element having reset anything.
    ASSERT_TRUE(e->elem_excluded[2]);
    ASSERT_TRUE(e->add_list_element(28));
    ASSERT_EQ(e->element_count, 2);
    EXPECT_EQ(e->element_list[2].z, 28);
    EXPECT_FALSE(e->elem_excluded[2]);
    EXPECT_FALSE(e->elem_fixed[2]);
    EXPECT_EQ(e->elem_fixed_conc[2], 0.0f);
    EXPECT_EQ(e->elem_oxygen_ratio[2], 0.0f);
    EXPECT_EQ(e->result_error[2], 0.0f);
    EXPECT_EQ(e->result_conc[2], 0.0f);
    EXPECT_EQ(e->element_list[2].deconv_b[1], 0.0f);
    // Nickel at 20 kV has a ratio of about 2.4 to its K edge, well over the limit of 1.5, so K is
    // chosen and the principal energy and both line energies must equal K-alpha 1. The 6.1 written
    // to line_energy_b above must be gone.
    const float ka = e->line_energy(28, orvane::K_ALPHA1);
    EXPECT_EQ(e->element_list[2].principal_energy, ka);
    EXPECT_EQ(e->element_list[2].line_energy_a, ka);
    EXPECT_EQ(e->element_list[2].line_energy_b, ka);
    EXPECT_EQ(e->element_lines[2][3].transmission, 1.0);
    EXPECT_GT(e->element_list[2].conc, 0.0f);  // start concentration of the new entry
}

TEST(MagicIdList, AddRefusesWhatCannotOrNeedNotBeListed)
{
    auto e = FlatEngine(20);
    HostList(*e, {26});
    e->result_error[1] = 0.05f;
    // 0 and -26 lie below the valid range, 96, 100 and 1000 above its end at 95, and 26 is in the
    // list already. The error of iron must survive each refusal, so the checks have to come before
    // a slot is touched.
    for (int z : {0, -26, 96, 100, 1000, 26}) {
        SCOPED_TRACE(z);
        EXPECT_FALSE(e->add_list_element(z));
        EXPECT_EQ(ListedZ(*e), std::vector<int>{26});
        EXPECT_EQ(e->result_error[1], 0.05f);
    }
    // A full list takes nothing more.
    std::vector<int> thirty;
    // Z 11 to 40 makes exactly 30 entries. Tin (50) is a valid element that is not among them, so
    // the refusal can only come from the full list. Position 0 then reports it as not listed.
    for (int z = 11; z <= 40; ++z) thirty.push_back(z);
    HostList(*e, thirty);
    EXPECT_FALSE(e->add_list_element(50));
    EXPECT_EQ(e->element_count, 30);
    EXPECT_EQ(e->list_position(50), 0);
}

TEST(MagicIdList, TrialAddThenRemoveKeepsAnElementThatWasThere)
{
    // An add-and-remove trial of iron on a list that holds iron leaves iron listed.
    auto e = FlatEngine(20);
    HostList(*e, {24, 26, 28});
    // The return value decides whether the trial may be undone. For an element already listed it
    // is false, and the removal must then be skipped, or the trial would delete an entry that it
    // did not add.
    if (e->add_list_element(26)) e->remove_list_element(26);
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{24, 26, 28}));
}

TEST(MagicIdList, RemoveMovesEveryCompanionAndKeepsABackup)
{
    auto e = FlatEngine(20);
    HostList(*e, {8, 14, 26, 29}, {0.01f, 0.02f, 0.03f, 0.04f});
    e->oxygen_index = 1;
    // Each slot gets values that depend on its position, so that a companion left behind shows up.
    // When 14 leaves slot 2, iron moves from 3 to 2 with error 0.03 and concentration 0.2 * 3 =
    // 0.6, and copper moves from 4 to 3 with its fixed flag, 0.1 * 4 = 0.4 and reference energy 4.
    for (int i = 1; i <= 4; ++i) {
        e->elem_fixed[i] = i == 4;
        e->elem_fixed_conc[i] = 0.1f * i;
        e->result_conc[i] = 0.2f * i;
        e->edge_ref_energy[i] = static_cast<float>(i);
    }
    e->remove_list_element(14);
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{8, 26, 29}));
    EXPECT_EQ(e->oxygen_index, 1);
    EXPECT_FLOAT_EQ(e->result_error[2], 0.03f);
    EXPECT_FLOAT_EQ(e->result_error[3], 0.04f);
    EXPECT_TRUE(e->elem_fixed[3]);
    EXPECT_FLOAT_EQ(e->elem_fixed_conc[3], 0.4f);
    EXPECT_FLOAT_EQ(e->result_conc[2], 0.6f);
    EXPECT_FLOAT_EQ(e->edge_ref_energy[3], 4.0f);
    EXPECT_EQ(e->result_error[4], 0.0f);  // the freed slot is empty
    // Oxygen itself removed: no oxygen position is left behind.
    e->remove_list_element(8);
    EXPECT_EQ(e->oxygen_index, 0);
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{26, 29}));
    // The backup holds the list before the last removal.
    e->restore_element_list_backup();
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{8, 26, 29}));
    EXPECT_EQ(e->oxygen_index, 1);
    EXPECT_FLOAT_EQ(e->result_error[3], 0.04f);
    // Removing an element that is not listed changes nothing; an empty list neither.
    e->remove_list_element(50);
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{8, 26, 29}));
    HostList(*e, {});
    e->remove_list_element(26);
    EXPECT_EQ(e->element_count, 0);
}

TEST(MagicIdList, SortMovesEveryCompanion)
{
    auto e = FlatEngine(20);
    HostList(*e, {29, 8, 26, 14});
    e->oxygen_index = 2;
    // Every value is computed from the atomic number in the slot, not from the slot number. After
    // the sort each slot can then be checked against its own z, and an array that the sort did not
    // move fails for the entries that changed place.
    for (int i = 1; i <= 4; ++i) {
        const int z = e->element_list[i].z;
        e->elem_fixed[i] = z == 26;
        e->elem_fixed_conc[i] = z * 0.01f;
        e->elem_oxygen_ratio[i] = z * 0.1f;
        e->result_conc[i] = z * 0.001f;
        e->result_error[i] = z * 0.0001f;
        e->transition_state[i] = static_cast<float>(z);
        e->edge_ref_conc[i] = z * 0.5f;
    }
    e->sort_element_list();
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{8, 14, 26, 29}));
    // Oxygen was in slot 2 of the unsorted list and is the lightest element, so its index has to
    // become 1.
    EXPECT_EQ(e->oxygen_index, 1);
    for (int i = 1; i <= 4; ++i) {
        const int z = e->element_list[i].z;
        SCOPED_TRACE(z);
        EXPECT_EQ(e->elem_fixed[i], z == 26);
        EXPECT_FLOAT_EQ(e->elem_fixed_conc[i], z * 0.01f);
        EXPECT_FLOAT_EQ(e->elem_oxygen_ratio[i], z * 0.1f);
        EXPECT_FLOAT_EQ(e->result_conc[i], z * 0.001f);
        EXPECT_FLOAT_EQ(e->result_error[i], z * 0.0001f);
        EXPECT_FLOAT_EQ(e->transition_state[i], static_cast<float>(z));
        EXPECT_FLOAT_EQ(e->edge_ref_conc[i], z * 0.5f);
        EXPECT_EQ(e->element_lines[i][1].energy, e->line_energy(z, 1));
    }
}

TEST(MagicIdList, LineMarks)
{
    auto e = FlatEngine(20);
    HostList(*e, {});
    e->build_line_marks();
    EXPECT_EQ(e->line_mark_count, 0);
    HostList(*e, {26});
    e->build_line_marks();
    int lines = 0;
    // Lines without data have energy 0 and get no mark, so the expected number is counted from the
    // energies and not taken as 26. For a list with entries the engine's count is one above the
    // number of marks, whereas an empty list gives 0 and not 1.
    for (int k = 1; k <= 26; ++k) lines += e->line_energy(26, k) > 0;
    ASSERT_EQ(e->line_mark_count, lines + 1);  // one above the number of marks
    // Marks are stored as channel positions, energy divided by gain: 6.4 keV at 0.01 keV per
    // channel is 640.
    EXPECT_NEAR(e->line_marks[1], e->line_energy(26, 1) / kGain, 1e-3);
    // With a gain of 0 the division has no usable result; the mark must fall back to 1 and not
    // become infinite.
    e->energy_gain = 0;
    e->build_line_marks();
    EXPECT_EQ(e->line_marks[1], 1.0f);
}

// Random additions, removals, sorts and flag changes keep the list sound: no Z outside
// 1..95, no duplicate, at most 30 entries, every companion with its entry, every new entry
// clean. A model of the list tells what each entry must hold.
TEST(MagicIdList, RandomOperationsKeepTheListSound)
{
    auto e = FlatEngine(20);
    HostList(*e, {});
    // A Tag with its default values describes a new entry: not excluded, not fixed, all numbers 0.
    // Pushing Tag{} after an addition therefore makes the common check at the end of the loop
    // verify that the slot was reset.
    struct Tag {
        bool set = false;  // flags given after the entry was added
        bool excluded = false, fixed = false;
        float fixed_conc = 0, error = 0, conc = 0;
    };
    std::vector<std::pair<int, Tag>> model;  // list order
    // The fixed seed gives the same sequence on each run with the same standard library, so the
    // operation number in a failure message leads back to the same state.
    std::mt19937 rng(1234);
    auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    for (int op = 0; op < 10000; ++op) {
        // Of ten equally likely values four add, three remove, one sorts and two set flags.
        // Additions outweigh removals, so the list can grow towards its limit of 30.
        const int kind = uni(0, 9);
        if (kind <= 3) {
            // The range goes past both ends of 1..95 on purpose, so refusals of invalid numbers
            // are mixed in with valid additions. The expected answer is worked out from the model
            // alone, before the engine is asked.
            const int z = uni(-3, 102);
            const bool listed = std::any_of(model.begin(), model.end(), [&](auto& m) { return m.first == z; });
            const bool should = z >= 1 && z <= 95 && !listed && model.size() < 30;
            ASSERT_EQ(e->add_list_element(z), should) << "op " << op << " add " << z;
            if (should) {
                model.push_back({z, Tag{}});
                const int i = e->element_count;
                ASSERT_FALSE(e->elem_excluded[i]);
                ASSERT_FALSE(e->elem_fixed[i]);
                ASSERT_EQ(e->element_list[i].line_energy_a, e->element_list[i].principal_energy);
                ASSERT_EQ(e->element_list[i].line_energy_b, e->element_list[i].principal_energy);
            }
        } else if (kind <= 6) {
            // One removal in four picks a random element, which may well not be listed and must
            // then change nothing; the others pick a listed one. The empty test comes first, so
            // the model is not indexed when it has no entries.
            const int z = model.empty() || uni(0, 3) == 0 ? uni(1, 95) : model[uni(0, static_cast<int>(model.size()) - 1)].first;
            e->remove_list_element(z);
            model.erase(std::remove_if(model.begin(), model.end(), [&](auto& m) { return m.first == z; }), model.end());
        } else if (kind == 7) {
            e->sort_element_list();
            // Atomic numbers in the model are unique, so only one sorted order exists and the
            // engine's sort need not be stable to match it.
            std::stable_sort(model.begin(), model.end(), [](auto& a, auto& b) { return a.first < b.first; });
        } else if (!model.empty()) {
            const int i = uni(1, static_cast<int>(model.size()));
            Tag t;
            t.set = true;
            t.excluded = uni(0, 1);
            t.fixed = uni(0, 1);
            t.fixed_conc = uni(1, 1000) * 0.001f;
            t.error = uni(1, 1000) * 0.0001f;
            t.conc = uni(1, 1000) * 0.001f;
            model[i - 1].second = t;
            e->elem_excluded[i] = t.excluded;
            e->elem_fixed[i] = t.fixed;
            e->elem_fixed_conc[i] = t.fixed_conc;
            e->result_error[i] = t.error;
            e->result_conc[i] = t.conc;
            // The oxygen position is set only where the entry really is oxygen, and in half of
            // those cases. ExpectInvariants then checks that later removals and sorts keep it on Z
            // 8 or set it to 0.
            if (model[i - 1].first == 8 && uni(0, 1)) e->oxygen_index = i;
        }
        ASSERT_EQ(e->element_count, static_cast<int>(model.size())) << "op " << op;
        for (int i = 1; i <= e->element_count; ++i) {
            const auto& [z, t] = model[i - 1];
            ASSERT_EQ(e->element_list[i].z, z) << "op " << op;
            // Exact equality is right for the floats as well: the operations move these values and
            // do not calculate with them.
            ASSERT_EQ(e->elem_excluded[i], t.excluded) << "op " << op << " Z " << z;
            ASSERT_EQ(e->elem_fixed[i], t.fixed) << "op " << op << " Z " << z;
            ASSERT_EQ(e->elem_fixed_conc[i], t.fixed_conc) << "op " << op << " Z " << z;
            ASSERT_EQ(e->result_error[i], t.error) << "op " << op << " Z " << z;
            ASSERT_EQ(e->result_conc[i], t.conc) << "op " << op << " Z " << z;
        }
        ExpectInvariants(*e);
        // A fatal failure inside ExpectInvariants returns only from that helper. Without this exit
        // the loop would go on with a broken list and bury the first cause under later failures.
        if (HasFatalFailure()) return;
    }
}

// ---------------------------------------------------------------- back-transfer

TEST(MagicIdList, TransferBackRemovesEveryDuplicateAndKeepsErrorsWithTheirEntries)
{
    struct Case {
        std::vector<int> list;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {{24, 26, 92, 92}, {24, 26, 92}},
        {{26, 26, 26}, {26}},
        {{92, 92}, {92}},
        {{26, 28, 26, 28, 28}, {26, 28}},
        {{14}, {14}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.list));
        auto e = FlatEngine(20);
        std::vector<float> errors;
        // The small term in i makes the errors of duplicates differ: three irons get 0.026,
        // 0.026001 and 0.026002. That is far more than EXPECT_FLOAT_EQ tolerates, so the test can
        // tell which of the duplicates survived.
        for (size_t i = 0; i < c.list.size(); ++i) errors.push_back(c.list[i] * 0.001f + i * 1e-6f);
        HostList(*e, c.list, errors);
        for (size_t i = 0; i < c.list.size(); ++i) e->element_list[i + 1].conc = c.list[i] * 0.01f;
        std::int32_t n = -1, z[30], series[30];
        float conc[30], err[30];
        // The -7 marks slots that were not written. The later check for 0 beyond n proves that the
        // transfer fills the whole array of 30 and leaves no host values behind.
        std::fill(z, z + 30, -7);
        e->ELEMENT_MagicID_TRANSFER_BACK_P(n, z, series, conc, err);
        ASSERT_EQ(n, static_cast<int>(c.expected.size()));
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(z[k], c.expected[k]);
            EXPECT_EQ(series[k], 1);
            EXPECT_FLOAT_EQ(conc[k], c.expected[k] * 0.01f);
            // The first entry of each element keeps its own error.
            const auto first = std::find(c.list.begin(), c.list.end(), c.expected[k]) - c.list.begin();
            EXPECT_FLOAT_EQ(err[k], errors[first]);
        }
        for (int k = n; k < 30; ++k) EXPECT_EQ(z[k], 0);
    }
}

TEST(MagicIdList, TransferBackAcceptsNullArrays)
{
    auto e = FlatEngine(20);
    HostList(*e, {26, 26});
    std::int32_t n = -1;
    // The count is delivered even when the host wants none of the arrays, and it is the count
    // after the duplicates are dropped: two irons give 1.
    e->ELEMENT_MagicID_TRANSFER_BACK_P(n, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(n, 1);
}

// ---------------------------------------------------------------- switches and cleared elements

TEST(MagicIdList, ModificationSwitches)
{
    Engine e;
    for (int k = 1; k <= 14; ++k) EXPECT_EQ(e.magicid_switches[k], k != 10) << k;
    // Numbers outside 1..14 must leave all switches as they were. The inner loop reads the whole
    // set again after each call, so a write to a neighbouring switch would be noticed too.
    for (int k : {0, -1, 15, 1000}) {
        e.ELEMENT_MagicID_ModifReset_P(k);
        for (int j = 1; j <= 14; ++j) EXPECT_EQ(e.magicid_switches[j], j != 10) << k;
    }
    // One call moves a switch away from its default: 10, the one that starts off, goes on, and the
    // others go off. Switch 4 is not named in a call and must still be on at the end.
    e.ELEMENT_MagicID_ModifReset_P(10);
    EXPECT_TRUE(e.magicid_switches[10]);
    for (int k : {1, 5, 9, 11, 14}) {
        e.ELEMENT_MagicID_ModifReset_P(k);
        EXPECT_FALSE(e.magicid_switches[k]) << k;
    }
    EXPECT_TRUE(e.magicid_switches[4]);
}

TEST(MagicIdList, ClearedElementsReadBackInOrder)
{
    Engine e;
    std::int32_t z = -1;
    e.ELEMENT_MagicID_Elements_Cleared_BACK_P(z);
    EXPECT_EQ(z, 0);
    for (int v : {26, -29, 92}) e.record_cleared_element(v);
    // Each read hands out the next entry in the order of recording, with its sign kept. After the
    // last one it returns 0, and goes on doing so, which makes 0 the end mark for a host that
    // reads in a loop.
    for (int v : {26, -29, 92, 0, 0}) {
        e.ELEMENT_MagicID_Elements_Cleared_BACK_P(z);
        EXPECT_EQ(z, v);
    }
    // Beyond 150 the last entry is overwritten.
    for (int i = 1; i <= 152; ++i) e.record_cleared_element(i);
    EXPECT_EQ(e.cleared_count, 150);
    EXPECT_EQ(e.cleared_elements[150], 152);
    EXPECT_EQ(e.cleared_elements[149], 149);
}

// ---------------------------------------------------------------- snapshot and reset

TEST(MagicIdList, CorrectionResetRestoresTheSnapshot)
{
    auto e = engine_test::makeXraylibEngine();
    std::vector<float> s(4096, 0.0f);
    for (int c = 1; c < 2000; ++c) s[c] = 500.0f + (c % 97);
    e->SPECTRUM_TRANSFER_P(s.data(), 4096, 0, kGain, kNoise, kFano, 20, false, kAngles, kDetector, false, false,
                           false, false, true);
    HostList(*e, {26});
    // The snapshot has to be taken before the corrections, because they change spec_work in place
    // and the reset copies the snapshot back.
    e->save_spectrum_state();
    e->magicid_one_time_corrections(0.2f, 0.2f);
    EXPECT_TRUE(e->corrections_applied);
    EXPECT_TRUE(e->escape_on && e->shelf_on && e->tail_on);
    // The comparison is by bytes over the whole working array, so the vector s must be at least as
    // large as spec_work. The later comparison after the reset uses the same length and thus
    // accepts no rounding difference.
    EXPECT_NE(std::memcmp(e->spec_work, s.data(), sizeof(e->spec_work)), 0);
    e->magicid_deconv_flag() = true;
    e->ELEMENT_MagicID_CORR_RESET_P();
    EXPECT_EQ(std::memcmp(e->spec_work, s.data(), sizeof(e->spec_work)), 0);
    EXPECT_FALSE(e->escape_on || e->shelf_on || e->tail_on || e->shift_on);
    EXPECT_FALSE(e->snapshot_valid);
    EXPECT_FALSE(e->corrections_applied);
    EXPECT_FALSE(e->magicid_deconv_flag());
    // A second reset without corrections in between changes nothing but the flag.
    e->spec_work[100] = 1;
    e->magicid_deconv_flag() = true;
    e->ELEMENT_MagicID_CORR_RESET_P();
    EXPECT_EQ(e->spec_work[100], 1.0f);
    EXPECT_FALSE(e->magicid_deconv_flag());
}

TEST(MagicIdList, NewSpectrumDropsTheCorrectionMarkAndTheRunState)
{
    auto e = FlatEngine(20);
    e->save_spectrum_state();
    // Each field gets a value different from the one it should have after the transfer, so a field
    // that the transfer forgets to reset is seen at once.
    e->corrections_applied = true;
    e->magicid_deconv_flag() = true;
    e->recass_phase = 2;
    e->recass_pass = 3;
    e->recass_last_pass = 2;
    e->recass_position = 17;
    e->recass_bound = 40;
    e->recass_last_removed = 40;
    e->recass_removed_in_pass = true;
    e->shiftopt_base_gain = 0.02f;
    e->shiftopt_step = 21;
    std::vector<float> s(4096, 7.0f);
    e->SPECTRUM_TRANSFER_P(s.data(), 4096, 0, kGain, kNoise, kFano, 20, false, kAngles, kDetector, true, true,
                           true, true, true);
    EXPECT_FALSE(e->corrections_applied);
    EXPECT_FALSE(e->magicid_deconv_flag());
    EXPECT_EQ(e->recass_phase, 0);
    EXPECT_EQ(e->recass_pass, 0);
    // Here the idle value is -1 and not 0, since 0 is a valid pass number. Resetting to 0 would
    // make the state look as if a pass had been reached.
    EXPECT_EQ(e->recass_last_pass, -1);
    EXPECT_EQ(e->recass_position, 0);
    EXPECT_EQ(e->recass_bound, 0);
    EXPECT_EQ(e->recass_last_removed, 0);
    EXPECT_FALSE(e->recass_removed_in_pass);
    EXPECT_EQ(e->shiftopt_base_gain, 0.0f);
    EXPECT_EQ(e->shiftopt_step, 0);
    // The reset finds no correction to undo and leaves the new spectrum alone.
    e->ELEMENT_MagicID_CORR_RESET_P();
    // The old snapshot holds 100 counts in this channel and the new spectrum 7. If the correction
    // mark or the snapshot outlived the transfer, the reset would bring back the 100.
    EXPECT_EQ(e->spec_work[100], 7.0f);
}

// ---------------------------------------------------------------- assessments on simulated spectra

namespace {

using magicid_test::LoadSpectrum;
using magicid_test::RuleList;
using magicid_test::Series;
using magicid_test::Simulated;

const std::vector<std::pair<int, float>> kSteel = {{24, 0.19f}, {26, 0.70f}, {28, 0.11f}};
const std::vector<Series> kSteelLines = {{24, 1, 6e4}, {26, 1, 1.6e5}, {28, 1, 2.5e4}};
const std::vector<std::pair<int, float>> kFeCr = {{24, 0.4f}, {26, 0.6f}};
const std::vector<Series> kFeCrLines = {{24, 1, 1.0e5}, {26, 1, 1.2e5}};
const std::vector<std::pair<int, float>> kCuZn = {{29, 0.6f}, {30, 0.4f}};
const std::vector<Series> kCuZnLines = {{29, 1, 1.0e5}, {30, 1, 0.6e5}};

struct RecAssResult {
    std::vector<int> z;
    std::vector<int> series;
    std::vector<float> conc;
    float gain = 0;
    int calls = 0;
    // The default comparison covers all members, with exact floats and the number of calls. Two
    // equal results therefore mean that the runs took equally many calls and ended at the same
    // gain and concentrations to the last bit.
    bool operator==(const RecAssResult&) const = default;
};

RecAssResult RunRecAss(Engine& e, float threshold, bool step = false, int max_calls = 5000)
{
    RecAssResult r;
    float gain = 0;
    std::int32_t trial = 0;
    bool stays = false, more = false, done = false;
    // The assessment keeps its state in the engine and advances by one part per call until it sets
    // done. The call limit keeps a run that does not end from hanging the test; a caller sees that
    // case from calls having reached max_calls.
    while (!done && r.calls < max_calls) {
        e.ELEMENT_MagicID_RecAss_P(threshold, 0.2f, 0.2f, 0.5f, gain, step, trial, stays, more, done);
        ++r.calls;
    }
    r.z = ListedZ(e);
    for (int i = 1; i <= e.element_count; ++i) {
        r.series.push_back(e.element_list[i].series);
        r.conc.push_back(e.element_list[i].conc);
    }
    r.gain = gain;
    return r;
}

}  // namespace

TEST(MagicIdBayesAss, RemovesAbsentElementsOfASteel)
{
    const auto s = Simulated(kSteel, kSteelLines, 20, kGain, 11);
    auto e = engine_test::makeXraylibEngine();
    LoadSpectrum(*e, s, 20, kGain);
    // Cobalt and gold are not in the specimen and are the two to go. Cobalt sits between iron and
    // nickel, whose lines lie close to its own, so it is the harder of the two.
    RuleList(*e, {24, 26, 27, 28, 79});
    ASSERT_EQ(e->element_list[5].series, 2);  // gold in L at 20 kV
    // The flag starts with the opposite of the expected answer, so an assessment that did not
    // write it would fail the check.
    bool none_removed = true;
    e->ELEMENT_MagicID_BayesAss_P(0.3f, 0.2f, 0.2f, 0.5f, true, none_removed);
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{24, 26, 28}));
    EXPECT_FALSE(none_removed);
    EXPECT_TRUE(e->corrections_applied);
    std::int32_t z = -1;
    std::vector<int> cleared;
    // Reading stops at the 0 that marks the end of the record. The removed elements are expected
    // in the order 27, 79.
    for (e->ELEMENT_MagicID_Elements_Cleared_BACK_P(z); z != 0; e->ELEMENT_MagicID_Elements_Cleared_BACK_P(z))
        cleared.push_back(z);
    EXPECT_EQ(cleared, (std::vector<int>{27, 79}));
    // A second pass removes nothing more.
    e->ELEMENT_MagicID_BayesAss_P(0.3f, 0.2f, 0.2f, 0.5f, false, none_removed);
    EXPECT_TRUE(none_removed);
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{24, 26, 28}));
    // The reset gives back the transferred spectrum exactly.
    e->ELEMENT_MagicID_CORR_RESET_P();
    EXPECT_EQ(std::memcmp(e->spec_work, s.data(), sizeof(e->spec_work)), 0);
}

TEST(MagicIdBayesAss, HostileInput)
{
    const auto s = Simulated(kSteel, kSteelLines, 20, kGain, 12);
    struct Case {
        const char* what;
        float threshold;
        float gain;
        std::vector<int> list;
    };
    const Case cases[] = {
        {"empty list", 0.3f, kGain, {}},
        {"threshold NaN removes nothing", std::numeric_limits<float>::quiet_NaN(), kGain, {24, 26, 28, 79}},
        {"threshold below every value removes all", -1.0f, kGain, {24, 26, 28}},
        {"gain 0.001 (escape range limited to the spectrum)", 0.3f, 0.001f, {26}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = engine_test::makeXraylibEngine();
        LoadSpectrum(*e, s, 20, c.gain);
        RuleList(*e, c.list);
        bool none = false;
        e->ELEMENT_MagicID_BayesAss_P(c.threshold, 0.2f, 0.2f, 0.5f, true, none);
        ExpectInvariants(*e);
        if (std::isnan(c.threshold)) {
            EXPECT_EQ(ListedZ(*e), c.list);
        }
        if (c.threshold < 0) {
            EXPECT_EQ(e->element_count, 0);
        }
        for (int i = 1; i < 4096; ++i) ASSERT_TRUE(std::isfinite(e->escape_part[i]) && e->escape_part[i] >= 0);
    }
}

TEST(MagicIdRecAss, RemovesOverlappingNeighboursThatAreAbsent)
{
    // V K-beta lies on Cr K-alpha and Mn K-alpha near Cr K-beta; neither is in the specimen.
    const auto s = Simulated(kFeCr, kFeCrLines, 20, kGain, 21);
    auto e = engine_test::makeXraylibEngine();
    LoadSpectrum(*e, s, 20, kGain);
    RuleList(*e, {23, 24, 25, 26});
    const RecAssResult r = RunRecAss(*e, 0.15f);
    EXPECT_EQ(r.z, (std::vector<int>{24, 26}));
    // The gain search may move the gain by at most three steps of about 0.1 percent each; the 1e-6
    // allows for rounding. The gain reported to the host must also be the one the engine goes on
    // using.
    EXPECT_LE(std::fabs(r.gain - kGain) / kGain, 0.003 + 1e-6);
    EXPECT_EQ(r.gain, e->energy_gain);
    EXPECT_LE(r.calls, 6);  // one pass per call, at most five passes
    EXPECT_TRUE(e->corrections_applied);
    e->ELEMENT_MagicID_CORR_RESET_P();
    EXPECT_EQ(std::memcmp(e->spec_work, s.data(), sizeof(e->spec_work)), 0);
}

TEST(MagicIdRecAss, WishedFixedElementsStayWithModificationOne)
{
    const auto s = Simulated(kFeCr, kFeCrLines, 20, kGain, 21);
    for (bool switch1 : {true, false}) {
        SCOPED_TRACE(switch1);
        auto e = engine_test::makeXraylibEngine();
        // The switch and the wish are both given before the spectrum is loaded, so the expected
        // lists also depend on loading a spectrum not resetting them. Vanadium is absent from the
        // specimen, and only the wish together with switch 1 keeps it.
        if (!switch1) e->ELEMENT_MagicID_ModifReset_P(1);
        e->ELEMENT_autoID_SET_WISHED_P(23, 23);  // vanadium wished and fixed
        LoadSpectrum(*e, s, 20, kGain);
        RuleList(*e, {23, 24, 25, 26});
        const RecAssResult r = RunRecAss(*e, 0.15f);
        EXPECT_EQ(r.z, switch1 ? (std::vector<int>{23, 24, 26}) : (std::vector<int>{24, 26}));
    }
}

TEST(MagicIdRecAss, StepModeTestsOneElementPerCallAndEnds)
{
    const auto s = Simulated(kFeCr, kFeCrLines, 20, kGain, 22);
    auto e = engine_test::makeXraylibEngine();
    LoadSpectrum(*e, s, 20, kGain);
    RuleList(*e, {23, 24, 25, 26});
    float gain = 0;
    std::int32_t trial = 0;
    bool stays = false, more = false, done = false;
    std::vector<int> trials;
    int calls = 0;
    while (!done && calls < 500) {
        // Calls that belong to the gain search test no element. Clearing trial first means that
        // such a call cannot be mistaken for a repeat of the previous trial.
        trial = 0;
        e->ELEMENT_MagicID_RecAss_P(0.15f, 0.2f, 0.2f, 0.5f, gain, true, trial, stays, more, done);
        ++calls;
        if (trial > 0) trials.push_back(trial);
        ExpectInvariants(*e);
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{24, 26}));
    // The first pass walks the list from its heaviest element down.
    ASSERT_GE(trials.size(), 4u);
    EXPECT_EQ(std::vector<int>(trials.begin(), trials.begin() + 4), (std::vector<int>{26, 25, 24, 23}));
    // At the end the state must be back at its idle values, or the next run on this engine would
    // start in the middle of a pass.
    EXPECT_EQ(e->recass_phase, 0);
    EXPECT_EQ(e->recass_last_pass, -1);
}

TEST(MagicIdRecAss, NothingOfOneSpectrumReachesTheNext)
{
    const auto a = Simulated(kFeCr, kFeCrLines, 20, kGain, 31);
    const auto b = Simulated(kCuZn, kCuZnLines, 20, kGain, 32);
    auto e = engine_test::makeXraylibEngine();
    auto run = [&](const std::vector<float>& s, const std::vector<int>& list) {
        LoadSpectrum(*e, s, 20, kGain);
        RuleList(*e, list);
        return RunRecAss(*e, 0.15f);
    };
    const RecAssResult first = run(a, {23, 24, 25, 26});
    run(b, {28, 29, 30});
    // Spectrum A is assessed again after B on the same engine. Exact equality, down to the number
    // of calls, shows that no gain, list position or pass number of B had an influence.
    EXPECT_EQ(run(a, {23, 24, 25, 26}), first);
    // Step runs on B aborted after three calls (inside the gain search) and after its first
    // removal trial (inside a pass, at a list position).
    for (int aborted_after : {3, 0}) {
        SCOPED_TRACE(aborted_after);
        LoadSpectrum(*e, b, 20, kGain);
        RuleList(*e, {28, 29, 30});
        float gain = 0;
        std::int32_t trial = 0;
        bool stays = false, more = false, done = false;
        // With 3 the loop makes just three calls. With 0 it runs until the first trial is
        // reported, for at most 50 calls; that trial is zinc, Z 30, because a pass starts at the
        // heaviest element.
        for (int i = 0; aborted_after > 0 ? i < aborted_after : (trial == 0 && i < 50); ++i)
            e->ELEMENT_MagicID_RecAss_P(0.15f, 0.2f, 0.2f, 0.5f, gain, true, trial, stays, more, done);
        if (aborted_after == 0) {
            ASSERT_EQ(trial, 30);
            ASSERT_GT(e->recass_position, 0);
        }
        EXPECT_EQ(run(a, {23, 24, 25, 26}), first);
    }
}

TEST(MagicIdRecAss, GainSearchIsCentredOnTheCurrentSpectrum)
{
    // A at 10 eV per channel, then B at 5 eV per channel: B's gains stay near 5 eV.
    const auto a = Simulated(kFeCr, kFeCrLines, 20, 0.01f, 41);
    const auto b = Simulated(kFeCr, kFeCrLines, 20, 0.005f, 42);
    auto e = engine_test::makeXraylibEngine();
    LoadSpectrum(*e, a, 20, 0.01f);
    RuleList(*e, {24, 26});
    RunRecAss(*e, 0.15f);
    LoadSpectrum(*e, b, 20, 0.005f);
    RuleList(*e, {24, 26});
    EXPECT_EQ(e->shiftopt_base_gain, 0.0f);
    float gain = 0;
    bool done = false;
    while (!done) {
        e->ELEMENT_MagicID_ShiftOpt_P(gain, true, done);
        // The tolerance is half a percent of 5 eV. Three steps away from the centre the trial gain
        // differs by only about 0.15 percent, so correct trials fit easily, while a search still
        // centred on A's 10 eV would be off by a factor of two.
        EXPECT_NEAR(e->energy_gain, 0.005, 0.005 * 0.005);  // every trial gain
    }
    EXPECT_NEAR(gain, 0.005, 0.005 * 0.005);
    const RecAssResult r = RunRecAss(*e, 0.15f);
    EXPECT_NEAR(r.gain, 0.005, 0.005 * 0.005);
}

TEST(MagicIdRecAss, InvalidResidualsDecideNothing)
{
    // At E0 2 kV the comparison window (0.95 keV .. E0 - 1.5 kV) is empty: every residual is
    // invalid, so no element is removed and no trial gain is better than the start.
    const auto s = Simulated({{13, 0.5f}, {14, 0.5f}}, {{13, 1, 5e4}, {14, 1, 5e4}}, 2, kGain, 51, 1e5);
    auto e = engine_test::makeXraylibEngine();
    LoadSpectrum(*e, s, 2, kGain);
    RuleList(*e, {12, 13, 14});
    const RecAssResult r = RunRecAss(*e, 0.15f);
    // Magnesium is not in the specimen but must stay: without a valid residual there is no
    // evidence against it. For the same reason the gain must equal the start value exactly.
    EXPECT_EQ(r.z, (std::vector<int>{12, 13, 14}));
    EXPECT_EQ(r.gain, kGain);
}

TEST(MagicIdRecAss, RelativeChangeOfTheResidual)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double residual, reference, change;
    };
    // The change is (residual - reference) / reference, so 12 against 10 gives 0.2 and 5 against
    // 10 gives -0.5. Invalid input gives infinity and not NaN: infinity is above a finite
    // threshold, so the element counts as needed and stays.
    const Case cases[] = {
        {12, 10, 0.2}, {10, 10, 0}, {5, 10, -0.5},
        {0, 0, 0},     // nothing to explain, before or after
        {5, 0, inf},   // a perfect reference spoilt: the element is needed
        {nan, 10, inf}, {10, nan, inf}, {inf, 10, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.residual << " vs " << c.reference);
        EXPECT_EQ(Engine::recass_change(c.residual, c.reference), c.change);
    }
}

TEST(MagicIdRecAss, StalePositionBeyondTheListIsClamped)
{
    // Left from a host's aborted step run on a longer list, without a new spectrum.
    const auto s = Simulated(kFeCr, kFeCrLines, 20, kGain, 61);
    auto e = engine_test::makeXraylibEngine();
    LoadSpectrum(*e, s, 20, kGain);
    RuleList(*e, {24, 26});
    e->recass_phase = 2;
    // Position 25 is still inside the 30 slots, but this list ends at 2. Without the clamp the
    // trial would work on an unused slot; with it the pass begins at entry 2, iron.
    e->recass_position = 25;
    e->recass_pass = 0;
    e->recass_last_pass = 0;
    float gain = 0;
    std::int32_t trial = 0;
    bool stays = false, more = false, done = false;
    e->ELEMENT_MagicID_RecAss_P(0.15f, 0.2f, 0.2f, 0.5f, gain, true, trial, stays, more, done);
    EXPECT_EQ(trial, 26);  // the last entry of this list
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{24, 26}));
}

TEST(MagicIdShiftOpt, FindsTheGainTheSpectrumWasRecordedWith)
{
    // Spectra recorded with a gain a few tenths of a per mille off the one the host states;
    // x is the trial whose gain g0 / (x g0 / 10 + 1) is the true one.
    for (int x : {-3, -2, -1, 0, 1, 2, 3}) {
        SCOPED_TRACE(x);
        // One step of x is 0.1 percent at this gain: x = 3 gives 0.01 / 1.003, about 0.0099701.
        // The values from -3 to 3 cover the full range of the search in both directions.
        const double truth = kGain / (x * kGain / 10.0 + 1.0);
        const auto s = Simulated(kFeCr, kFeCrLines, 20, static_cast<float>(truth), 70 + x);
        auto e = engine_test::makeXraylibEngine();
        LoadSpectrum(*e, s, 20, kGain);
        RuleList(*e, {24, 26});
        float gain = 0;
        bool done = false;
        int calls = 0;
        while (!done && calls < 20) {
            e->ELEMENT_MagicID_ShiftOpt_P(gain, true, done);
            ++calls;
        }
        ASSERT_TRUE(done);
        EXPECT_LE(calls, 6);  // longest path: 0, -1, +1, +2, +3, back to +2
        // The tolerance is 2e-6, a fifth of the 1e-5 between neighbouring trial gains, so a search
        // that stops one step too early or too late fails.
        EXPECT_NEAR(gain, truth, 0.0002 * kGain);
        EXPECT_EQ(gain, e->energy_gain);
        EXPECT_EQ(e->shiftopt_step, 0);
        // The whole search in one call ends at the same gain.
        auto f = engine_test::makeXraylibEngine();
        LoadSpectrum(*f, s, 20, kGain);
        RuleList(*f, {24, 26});
        float gain_f = 0;
        f->ELEMENT_MagicID_ShiftOpt_P(gain_f, false, done);
        EXPECT_TRUE(done);
        // Both modes must go through the same trial gains with the same arithmetic, hence exact
        // equality. A second engine is used so that the first search cannot influence it.
        EXPECT_EQ(gain_f, gain);
    }
}

TEST(MagicIdShiftOpt, NoGainNoSearch)
{
    auto e = FlatEngine(20);
    HostList(*e, {26});
    e->energy_gain = 0;
    // Starting at -1 shows that the call writes the gain even though no search takes place. done
    // must be set on the first call, or a host that loops on it would not come to an end.
    float gain = -1;
    bool done = false;
    e->ELEMENT_MagicID_ShiftOpt_P(gain, false, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(gain, 0.0f);
    EXPECT_EQ(e->energy_gain, 0.0f);
}

TEST(MagicIdRule, ListOfASteelWithWishedElements)
{
    const auto s = Simulated(kSteel, kSteelLines, 20, kGain, 81);
    auto e = engine_test::makeXraylibEngine();
    LoadSpectrum(*e, s, 20, kGain);
    e->ELEMENT_autoID_SET_WISHED_P(-96, -100);  // no data: never listed
    // The wish puts gold into the list although the specimen has none, but does not mark it as
    // fixed. Carrying on the sign into the list would break the range check on Z.
    e->ELEMENT_autoID_SET_WISHED_P(-79, -79);
    // Stale flags and results in the slots from an earlier list.
    for (int i = 1; i <= 30; ++i) {
        // All 30 slots are filled with old values, since the test does not know in advance how
        // many the new list will use. The rule must reset the slots it fills, and set the oxygen
        // position to 0 because this list has no oxygen.
        e->elem_excluded[i] = e->elem_fixed[i] = true;
        e->elem_fixed_conc[i] = 0.5f;
        e->result_error[i] = 0.3f;
    }
    e->oxygen_index = 3;
    e->ELEMENT_MagicID_rule_P();
    EXPECT_EQ(ListedZ(*e), (std::vector<int>{24, 26, 28, 79}));
    ExpectInvariants(*e);
    EXPECT_EQ(e->oxygen_index, 0);
    EXPECT_FALSE(e->start_conc_done);
    for (int i = 1; i <= e->element_count; ++i) {
        const auto& en = e->element_list[i];
        SCOPED_TRACE(en.z);
        EXPECT_EQ(en.series, en.z == 79 ? 2 : 1);
        EXPECT_EQ(en.principal_energy, e->line_energy(en.z, en.z == 79 ? orvane::L_ALPHA1 : orvane::K_ALPHA1));
        EXPECT_EQ(en.line_energy_a, en.principal_energy);
        EXPECT_EQ(en.line_energy_b, en.principal_energy);
        EXPECT_FALSE(e->elem_excluded[i]);
        EXPECT_FALSE(e->elem_fixed[i]);
        EXPECT_EQ(e->elem_fixed_conc[i], 0.0f);
        EXPECT_EQ(e->result_error[i], 0.0f);
        EXPECT_GT(en.conc, 0.0f);
    }
    // Line marks of the four elements.
    int marks = 0;
    for (int z : {24, 26, 28, 79})
        for (int k = 1; k <= 26; ++k) marks += e->line_energy(z, k) > 0;
    EXPECT_EQ(e->line_mark_count, marks + 1);
}

TEST(MagicIdAssessments, OverlapRulesOfModificationFive)
{
    // Below 24 kV with modification 5 on, potassium beside plutonium (its M lines on K K)
    // is never judged absent by the deconvolution's assessment, and neither is it by the
    // removal test, nor aluminium beside bromine (below 19 kV). Without the partner in the
    // list, or with the switch off, an absent Al or K goes like any other element: a
    // look-alike Al or K candidate must be able to leave the list. Carbon, absent, is
    // tested from 0.1 keV. The partners are wished, so that they stay in the list.
    const auto s = Simulated(kSteel, kSteelLines, 15, kGain, 91);
    for (bool switch5 : {true, false}) {
        SCOPED_TRACE(switch5);
        {
            auto e = engine_test::makeXraylibEngine();
            if (!switch5) e->ELEMENT_MagicID_ModifReset_P(5);
            LoadSpectrum(*e, s, 15, kGain);
            RuleList(*e, {19, 24, 26, 28, 94});
            bool none = false;
            e->ELEMENT_MagicID_BayesAss_P(0.3f, 0.2f, 0.2f, 0.5f, false, none);
            // Plutonium itself is absent and goes in either case. With the switch on potassium
            // stays nevertheless, so the rule has to hold for an assessment in which its partner
            // is removed too.
            EXPECT_EQ(ListedZ(*e), switch5 ? (std::vector<int>{19, 24, 26, 28}) : (std::vector<int>{24, 26, 28}));
        }
        struct Case {
            bool partners;
            std::vector<int> on, off;  // the list after the removal test, switch 5 on / off
        };
        // Without the partners the switch makes no difference, and aluminium and potassium leave.
        // With them, 13 and 19 stay when the switch is on and leave when it is off. Carbon goes in
        // all four combinations.
        const Case cases[] = {
            {false, {24, 26, 28}, {24, 26, 28}},
            {true, {13, 19, 24, 26, 28, 35, 94}, {24, 26, 28, 35, 94}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.partners);
            auto e = engine_test::makeXraylibEngine();
            if (!switch5) e->ELEMENT_MagicID_ModifReset_P(5);
            LoadSpectrum(*e, s, 15, kGain);
            std::vector<int> list = {6, 13, 19, 24, 26, 28};
            if (c.partners) {
                e->ELEMENT_autoID_SET_WISHED_P(35, 35);
                e->ELEMENT_autoID_SET_WISHED_P(94, 94);
                list.push_back(35);
                list.push_back(94);
            }
            RuleList(*e, list);
            const RecAssResult r = RunRecAss(*e, 0.15f);
            EXPECT_EQ(r.z, switch5 ? c.on : c.off);
        }
    }
}

TEST(MagicIdRecAss, PairModeEndsWhenAPartnerGoes)
{
    // Titanium and barium of the titanium/barium rule, neither in the specimen: both go,
    // and with them the pair mode.
    const auto s = Simulated(kSteel, kSteelLines, 20, kGain, 95);
    auto e = engine_test::makeXraylibEngine();
    LoadSpectrum(*e, s, 20, kGain);
    RuleList(*e, {22, 24, 26, 28, 56});
    // The mode is set by hand after the list has been built, so that it is in force when the
    // assessment starts. Once titanium or barium has gone there is no pair left to treat, and the
    // mode must return to 0.
    e->overlap_pair_mode = 3;
    const RecAssResult r = RunRecAss(*e, 0.15f);
    EXPECT_EQ(r.z, (std::vector<int>{24, 26, 28}));
    EXPECT_EQ(e->overlap_pair_mode, 0);
}

TEST(MagicIdAssessments, HostileSpectraEndAndKeepTheListSound)
{
    const auto steel = Simulated(kSteel, kSteelLines, 20, kGain, 99);
    struct Case {
        const char* what;
        std::vector<float> spectrum;
        float gain;
        float e0;
        int channels;
    };
    std::vector<float> nan_channel = steel;
    // Channel 640 at 0.01 keV is 6.40 keV, the K-alpha line of iron. The bad values thus sit on
    // the strongest peak, where the fit cannot avoid them.
    nan_channel[640] = std::numeric_limits<float>::quiet_NaN();
    nan_channel[641] = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"all zero", std::vector<float>(4096, 0.0f), kGain, 20, 4096},
        {"NaN and infinite channels", nan_channel, kGain, 20, 4096},
        {"gain 0", steel, 0.0f, 20, 4096},
        {"E0 0", steel, kGain, 0, 4096},
        {"2048 channels of 20 eV", steel, 0.02f, 20, 2048},
        {"huge gain", steel, 1e30f, 20, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = engine_test::makeXraylibEngine();
        e->SPECTRUM_TRANSFER_P(c.spectrum.data(), c.channels, 0, c.gain, kNoise, kFano, c.e0, false, kAngles,
                               kDetector, false, false, false, false, true);
        RuleList(*e, {6, 13, 24, 26, 28, 79});
        bool none = false;
        e->ELEMENT_MagicID_BayesAss_P(0.3f, 0.2f, 0.2f, 0.5f, true, none);
        ExpectInvariants(*e);
        // The list is built again because the first assessment may have removed elements;
        // otherwise the second could run on an empty list and test little.
        RuleList(*e, {6, 13, 24, 26, 28, 79});
        const RecAssResult r = RunRecAss(*e, 0.15f, false, 50);
        // Staying below the limit proves that the run ended by its own done flag and was not cut
        // off by max_calls. The step run that follows gets a higher limit because it tests one
        // element per call.
        EXPECT_LT(r.calls, 50);
        ExpectInvariants(*e);
        const RecAssResult st = RunRecAss(*e, 0.15f, true, 2000);
        EXPECT_LT(st.calls, 2000);
        ExpectInvariants(*e);
        for (float v : r.conc) EXPECT_TRUE(std::isfinite(v));
        std::int32_t n = 0, z[30], series[30];
        float conc[30], err[30];
        e->ELEMENT_MagicID_TRANSFER_BACK_P(n, z, series, conc, err);
        for (int k = 0; k < n; ++k) EXPECT_TRUE(std::isfinite(conc[k]) && std::isfinite(err[k]));
        e->ELEMENT_MagicID_CORR_RESET_P();
        EXPECT_FALSE(e->corrections_applied);
    }
}
