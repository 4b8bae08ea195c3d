// Builds the engine's atomic-data records from xraylib for the tests.
#include "engine_fixture.h"

#include <xraylib.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace engine_test {

namespace {

// xraylib lines that make up line k = 1..26 (combined lines sum their rates and take the
// rate-weighted energy); 0 ends the list.
const int kLines[27][3] = {
    {0, 0, 0},
    {KL3_LINE, 0, 0}, {KL2_LINE, 0, 0}, {KM3_LINE, 0, 0}, {KN2_LINE, KN3_LINE, 0}, {KM2_LINE, 0, 0},
    {L3M5_LINE, 0, 0}, {L3M4_LINE, 0, 0}, {L3N5_LINE, L3N4_LINE, 0}, {L3M1_LINE, 0, 0},
    {L3N1_LINE, 0, 0}, {L2M4_LINE, 0, 0}, {L2N4_LINE, 0, 0}, {L2M1_LINE, 0, 0},
    {L1M3_LINE, 0, 0}, {L1M2_LINE, 0, 0}, {L1N2_LINE, 0, 0}, {L1N3_LINE, 0, 0},
    {M5N7_LINE, M5N6_LINE, 0}, {M5N3_LINE, 0, 0}, {M4N6_LINE, 0, 0}, {M3N5_LINE, 0, 0},
    {M2N4_LINE, 0, 0}, {M1N3_LINE, 0, 0}, {M3O4_LINE, M3O5_LINE, 0}, {M3N1_LINE, 0, 0},
    {M4N2_LINE, 0, 0},
};

// M subshell (xraylib shell) of the M lines k = 18..26 and its electron occupancy.
int m_shell(int k)
{
    // The default branch stands for k = 23, the M1 line. It would also take an index outside
    // 18..26, so callers must stay in that range.
    switch (k) {
    case 18: case 19: return M5_SHELL;
    case 20: case 26: return M4_SHELL;
    case 21: case 24: case 25: return M3_SHELL;
    case 22: return M2_SHELL;
    default: return M1_SHELL;
    }
}

// Electrons in a full subshell, 2j + 1: 2 for M1 and M2, 4 for M3 and M4, 6 for M5, which is the
// default.
double m_occupancy(int shell)
{
    switch (shell) {
    case M1_SHELL: case M2_SHELL: return 2;
    case M3_SHELL: case M4_SHELL: return 4;
    default: return 6;
    }
}

// With a null error pointer xraylib reports a missing shell as 0, so an absent edge reads 0 keV.
double edge(int z, int shell) { return EdgeEnergy(z, shell, nullptr); }

}  // namespace

void xraylibEdges(int z, double edges[16])
{
    // The first nine shells stand in the same order as v[1..9] of the record.
    static const int shells[16] = {K_SHELL,  L3_SHELL, L2_SHELL, L1_SHELL, M5_SHELL, M4_SHELL,
                                   M3_SHELL, M2_SHELL, M1_SHELL, N7_SHELL, N6_SHELL, N5_SHELL,
                                   N4_SHELL, N3_SHELL, N2_SHELL, N1_SHELL};
    for (int i = 0; i < 16; ++i) edges[i] = edge(z, shells[i]);
}

orvane::AtomicDataRecord xraylibRecord(int z)
{
    orvane::AtomicDataRecord r;
    if (z < 1 || z > 95) return r;
    auto& v = r.v;
    const int edge_shells[10] = {0, K_SHELL, L3_SHELL, L2_SHELL, L1_SHELL, M5_SHELL, M4_SHELL,
                                 M3_SHELL, M2_SHELL, M1_SHELL};
    for (int i = 1; i <= 9; ++i) v[i] = static_cast<float>(edge(z, edge_shells[i]));

    double ratio[27] = {};
    for (int k = 1; k <= 26; ++k) {
        double rate = 0, weighted = 0, e_single = 0;
        for (int j = 0; j < 3 && kLines[k][j] != 0; ++j) {
            const double e = LineEnergy(z, kLines[k][j], nullptr);
            const double p = RadRate(z, kLines[k][j], nullptr);
            // The first known energy is kept, so a line without a rate still has a position, with
            // intensity 0.
            if (e > 0 && e_single == 0) e_single = e;
            // A component counts only with both energy and rate; otherwise a missing energy would
            // pull the mean towards 0. Rates 0.02 at 10.0 keV and 0.01 at 9.7 keV give 9.9 keV.
            if (e > 0 && p > 0) {
                rate += p;
                weighted += p * e;
            }
        }
        v[k + 9] = static_cast<float>(rate > 0 ? weighted / rate : e_single);
        ratio[k] = rate;
    }
    double m_max = 0;
    for (int k = 18; k <= 26; ++k) {
        const int shell = m_shell(k);
        // A radiative rate is a share within its own subshell. Yield and occupancy make lines of
        // different M subshells comparable; K and L lines keep their plain rates.
        ratio[k] *= FluorYield(z, shell, nullptr) * m_occupancy(shell);
        m_max = std::max(m_max, ratio[k]);
    }
    // The strongest M line becomes 1: products 0.04 and 0.01 give 1 and 0.25. Without M lines all
    // stay 0 and nothing is divided by 0.
    for (int k = 18; k <= 26; ++k) ratio[k] = m_max > 0 ? ratio[k] / m_max : 0;
    for (int k = 1; k <= 26; ++k) v[k + 45] = static_cast<float>(ratio[k]);

    v[36] = static_cast<float>(AtomicWeight(z, nullptr));
    v[37] = static_cast<float>(ElementDensity(z, nullptr));
    // The L yields run L1, L2, L3, the reverse of the L edges in v[2..4].
    v[38] = static_cast<float>(FluorYield(z, K_SHELL, nullptr));
    v[39] = static_cast<float>(FluorYield(z, L1_SHELL, nullptr));
    v[40] = static_cast<float>(FluorYield(z, L2_SHELL, nullptr));
    v[41] = static_cast<float>(FluorYield(z, L3_SHELL, nullptr));
    v[42] = static_cast<float>(FluorYield(z, M5_SHELL, nullptr));
    v[43] = static_cast<float>(CosKronTransProb(z, FL13_TRANS, nullptr));
    v[44] = static_cast<float>(CosKronTransProb(z, FL12_TRANS, nullptr));
    v[45] = static_cast<float>(CosKronTransProb(z, FL23_TRANS, nullptr));
    return r;
}

namespace {

const std::array<orvane::AtomicDataRecord, 96>& xraylibTable()
{
    static std::array<orvane::AtomicDataRecord, 96> table;
    static std::once_flag once;
    // The table is filled once per process and shared by later engines; concurrent first callers
    // wait until it is complete.
    std::call_once(once, [] {
        for (int z = 0; z <= 95; ++z) table[z] = xraylibRecord(z);
    });
    return table;
}

}  // namespace

std::unique_ptr<orvane::Engine> makeXraylibEngine()
{
    auto e = std::make_unique<orvane::Engine>();
    const auto& table = xraylibTable();
    for (int z = 0; z <= 95; ++z) e->DATA_TRANSFER_P(table[z].v, z);
    return e;
}

std::unique_ptr<orvane::Engine> makeSyntheticEngine()
{
    auto e = std::make_unique<orvane::Engine>();
    for (int z = 0; z <= 95; ++z) {
        float rec[orvane::kAtomicValues];
        // Z 26 at index 10 gives 26010. Such whole numbers are exact in a float, so tests can
        // compare for equality.
        for (int i = 0; i < orvane::kAtomicValues; ++i) rec[i] = static_cast<float>(1000 * z + i);
        e->DATA_TRANSFER_P(rec, z);
    }
    return e;
}

}  // namespace engine_test
