// orvane_datagen: writes the two atomic-data tables EdxData1.DBF (symbol, names, density,
// atomic weight, line and edge energies, overlap notes) and EdxData2.DBF (relative line
// intensities, fluorescence yields, Coster-Kronig factors) from xraylib, one record per
// element for Z 3..95. Run at build time: `orvane_datagen <program folder>`.
//
// Conventions of the written values
// - Every value is the text of a character field of at most 7 characters, '.' as decimal
//   separator. An absent line, edge or value is an empty field, never "0".
// - Energies in keV, always exactly 3 decimals ("6.404", "0.277", "17.479").
// - Every other number (relative intensity, yield, Coster-Kronig factor, density in g/cm3,
//   atomic weight in g/mol): as many decimals as fit into 7 characters (at most 5), trailing
//   zeros removed ("0.58357", "1", "7.874", "55.85").
// - Edges K, L1-L3, M1-M5: xraylib EdgeEnergy; values below 10 eV are left out.
// - A line is listed only when it has an energy of at least 10 eV, a radiative rate, its
//   vacancy edge is listed and the line does not lie above that edge (compared as written,
//   to the eV), and its written intensity is not zero. Otherwise both its energy and its
//   intensity are empty.
// - Relative intensities of K and L lines: radiative rate per vacancy of the line's
//   subshell (xraylib RadRate), so each subshell's lines sum to at most 1. Combined lines
//   (K_BETA2, L_BETA2_15, M_ALPHA1_2, M_O4_M3) sum the rates of their transitions and take
//   the rate-weighted energy.
// - M lines: rate x fluorescence yield of the vacancy subshell x its occupancy (a vacancy
//   count that follows the number of electrons), scaled so that the element's strongest M
//   line is 1. M lines are listed for Z >= 37 only: below Rb the M5 edge lies under
//   0.1 keV and xraylib has no M rates.
// - OMEGA_K, OMEGA_L1..3: xraylib FluorYield; OMEGA_M: the M5 yield (Z >= 37 only);
//   COSTER_F12/F13/F23: xraylib FL12, FL13, FL23. A yield or factor below 0.000005 (it would
//   read as zero) is left empty like an absent one.
// - Overlap notes EL_OVERxy: the symbols of the other elements whose main line of series y
//   lies within 50 eV (inclusive, on the 3-decimal energies of the table) of this element's
//   main line of series x. Main lines: K = K_ALPHA1, L = L_ALPHA1, M = M_ALPHA1_2. So
//   EL_OVERKL of S lists Mo (S Ka1 against Mo La1). Symbols are listed nearest first
//   (equal distance: lower Z first), separated by one blank; listing stops at the first
//   symbol that would make the text longer than 7 characters.
//
// Gaps of xraylib filled here (in rate_fills(), energy_fills(), edge_fills() and
// build_element()):
// 1. Li and Be have no K lines in xraylib: K_ALPHA1 and K_ALPHA2 get the published K
//    emission energies 54.3 eV (Li) and 108.5 eV (Be) (X-ray Data Booklet, Table 1-2), with
//    the Ka1/Ka2 rates of B (the nearest element with rates).
// 2. La..Eu (Z 57-63): xraylib has no rates for the 4f transitions (M5N7, M5N6, M4N6) and
//    its other M4/M5 rates are normalised without them, so the rates of every M4 and M5
//    transition are taken from Gd (Z 64). Energies of M_ALPHA1_2 for La and Eu, missing in
//    xraylib, are the published Ma1 energies 0.833 and 1.131 keV (X-ray Data Booklet);
//    M_BETA of Eu is interpolated between Sm and Gd along the Moseley line (square root of
//    the energy linear in Z); M_BETA of La stays empty (neither xraylib nor the published
//    tables used here give it, and an extrapolation lands above the La M4 edge).
// 3. Rb..Ag (Z 37-47): xraylib has M line energies but no M rates; the rates of Cd (Z 48)
//    are taken. The missing M5 yield is replaced by the element's M4 yield (also for
//    Cd..La, Z 48-57, where xraylib has no M5 yield).
// 4. Lu..Au (Z 71-79): M3O4 and M3O5 rates are missing; the rates of Hg (Z 80) are taken
//    (for Os, whose energies are missing too, see 5).
// 5. A transition with a rate but no energy gets its energy interpolated along the Moseley
//    line between the nearest elements on both sides (at most 2 atomic numbers away) that
//    have it (e.g. M3O4,5 of Os). Where that is not possible the transition is left out
//    (L3N1 of K..Zn, M3O4 of Gd..Tm; their rates are below 1 %).
// 6. OMEGA_K of Z 3-10 comes from xraylib (it has them); the generator fails if it is
//    missing, so the K yield is never empty for any element.
// 7. La M4 and M5 edges: the published values 0.853 and 0.836 keV (X-ray Data Booklet,
//    Table 1-1) replace xraylib's, which lie 4-5 eV lower, below the La Ma line and off
//    the Moseley line of Ce, Pr, Nd.

#include "element_names.h"

#include <shapefil.h>
#include <xraylib.h>

#include <sys/stat.h>
#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using orvane_data::kElementNames;

constexpr int kZMin = 3;
constexpr int kZMax = 95;
constexpr double kMinEnergyKeV = 0.010;  // edges and lines below 10 eV are left out

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- xraylib access: an xraylib error or a non-positive value means "no data" ----

std::optional<double> xrl_value(double (*fn)(int, int, xrl_error**), int z, int arg) {
    xrl_error* err = nullptr;
    double v = fn(z, arg, &err);
    if (err != nullptr) {
        xrl_error_free(err);
        return std::nullopt;
    }
    if (!(v > 0.0) || !std::isfinite(v)) return std::nullopt;
    return v;
}

double xrl_required(double (*fn)(int, xrl_error**), int z, const char* what) {
    xrl_error* err = nullptr;
    double v = fn(z, &err);
    if (err != nullptr) {
        std::string msg = std::string("xraylib has no ") + what + " for Z " + std::to_string(z) +
                          ": " + err->message;
        xrl_error_free(err);
        throw Failure(msg);
    }
    if (!(v > 0.0) || !std::isfinite(v))
        throw Failure(std::string("xraylib gives no usable ") + what + " for Z " +
                      std::to_string(z));
    return v;
}

std::optional<double> line_energy(int z, int line) { return xrl_value(LineEnergy, z, line); }
std::optional<double> rad_rate(int z, int line) { return xrl_value(RadRate, z, line); }
std::optional<double> edge_energy(int z, int shell) {
    auto e = xrl_value(EdgeEnergy, z, shell);
    if (e && *e < kMinEnergyKeV) return std::nullopt;
    return e;
}
std::optional<double> fluor_yield(int z, int shell) { return xrl_value(FluorYield, z, shell); }

// ---- the 26 lines ----

enum class Series { K, L, M };

struct LineDef {
    const char* field;
    Series series;
    int vacancy;             // xraylib shell of the initial vacancy
    std::vector<int> lines;  // xraylib transitions that make up the line
};

const std::vector<LineDef>& line_defs() {
    static const std::vector<LineDef> defs = {
        {"K_ALPHA1", Series::K, K_SHELL, {KL3_LINE}},
        {"K_ALPHA2", Series::K, K_SHELL, {KL2_LINE}},
        {"K_BETA1", Series::K, K_SHELL, {KM3_LINE}},
        {"K_BETA2", Series::K, K_SHELL, {KN2_LINE, KN3_LINE}},
        {"K_BETA3", Series::K, K_SHELL, {KM2_LINE}},
        {"L_ALPHA1", Series::L, L3_SHELL, {L3M5_LINE}},
        {"L_ALPHA2", Series::L, L3_SHELL, {L3M4_LINE}},
        {"L_BETA2_15", Series::L, L3_SHELL, {L3N5_LINE, L3N4_LINE}},
        {"L_L", Series::L, L3_SHELL, {L3M1_LINE}},
        {"L_BETA6", Series::L, L3_SHELL, {L3N1_LINE}},
        {"L_BETA1", Series::L, L2_SHELL, {L2M4_LINE}},
        {"L_GAMMA1", Series::L, L2_SHELL, {L2N4_LINE}},
        {"L_ETA", Series::L, L2_SHELL, {L2M1_LINE}},
        {"L_BETA3", Series::L, L1_SHELL, {L1M3_LINE}},
        {"L_BETA4", Series::L, L1_SHELL, {L1M2_LINE}},
        {"L_GAMMA2", Series::L, L1_SHELL, {L1N2_LINE}},
        {"L_GAMMA3", Series::L, L1_SHELL, {L1N3_LINE}},
        {"M_ALPHA1_2", Series::M, M5_SHELL, {M5N7_LINE, M5N6_LINE}},
        {"M_Z", Series::M, M5_SHELL, {M5N3_LINE}},
        {"M_BETA", Series::M, M4_SHELL, {M4N6_LINE}},
        {"M_GAMMA", Series::M, M3_SHELL, {M3N5_LINE}},
        {"M_N4_M2", Series::M, M2_SHELL, {M2N4_LINE}},
        {"M_N3_M1", Series::M, M1_SHELL, {M1N3_LINE}},
        {"M_Z2", Series::M, M4_SHELL, {M4N2_LINE}},
        {"M_O4_M3", Series::M, M3_SHELL, {M3O4_LINE, M3O5_LINE}},
        {"M_N1_M3", Series::M, M3_SHELL, {M3N1_LINE}},
    };
    return defs;
}

constexpr std::array<const char*, 9> kEdgeFields = {"K_EC",  "L1_EC", "L2_EC", "L3_EC", "M1_EC",
                                                   "M2_EC", "M3_EC", "M4_EC", "M5_EC"};
constexpr std::array<int, 9> kEdgeShells = {K_SHELL,  L1_SHELL, L2_SHELL, L3_SHELL, M1_SHELL,
                                            M2_SHELL, M3_SHELL, M4_SHELL, M5_SHELL};

constexpr int kMLinesFromZ = 37;  // Rb: first element whose M5 edge lies above 0.1 keV

// ---- fills of xraylib's gaps (see the file header) ----

// Rates taken over from a donor element for the given transitions.
enum class FillWhen {
    Always,         // the donor's rate replaces xraylib's own one
    NoRate,         // where xraylib has no rate
    NoRateButEnergy // where xraylib has no rate but has the energy (so the transition exists)
};

struct RateFill {
    int z_from, z_to, donor_z;
    std::vector<int> lines;
    FillWhen when;
};

const std::vector<RateFill>& rate_fills() {
    static const std::vector<RateFill> fills = {
        // 2. La..Eu: whole M4 and M5 subshells from Gd.
        {57, 63, 64, {M5N7_LINE, M5N6_LINE, M5N3_LINE, M4N6_LINE, M4N2_LINE}, FillWhen::Always},
        // 3. Rb..Ag: M rates from Cd, for transitions that have an energy.
        {37, 47, 48,
         {M5N3_LINE, M3N5_LINE, M2N4_LINE, M1N3_LINE, M4N2_LINE, M3N1_LINE, M3O4_LINE, M3O5_LINE},
         FillWhen::NoRateButEnergy},
        // 4. Lu..Au: M3O4 and M3O5 from Hg.
        {71, 79, 80, {M3O4_LINE, M3O5_LINE}, FillWhen::NoRate},
    };
    return fills;
}

// Line energies typed in from published tables (keV), for whole lines.
struct EnergyFill {
    int z;
    const char* field;
    double kev;
};

const std::vector<EnergyFill>& energy_fills() {
    // 1. Li, Be K emission; 2. La, Eu Ma1 (X-ray Data Booklet, Table 1-2).
    static const std::vector<EnergyFill> fills = {
        {3, "K_ALPHA1", 0.0543}, {3, "K_ALPHA2", 0.0543}, {4, "K_ALPHA1", 0.1085},
        {4, "K_ALPHA2", 0.1085}, {57, "M_ALPHA1_2", 0.833}, {63, "M_ALPHA1_2", 1.131},
    };
    return fills;
}

// Edge energies typed in from published tables (keV).
struct EdgeFill {
    int z;
    int shell;
    double kev;
};

const std::vector<EdgeFill>& edge_fills() {
    // 7. La M4 and M5 (X-ray Data Booklet, Table 1-1): xraylib's values lie 4-5 eV lower,
    //    below the La Ma line and off the Moseley line of Ce, Pr, Nd.
    static const std::vector<EdgeFill> fills = {{57, M4_SHELL, 0.853}, {57, M5_SHELL, 0.836}};
    return fills;
}

// ---- per-transition data with the fills applied ----

struct Transition {
    double energy = 0.0;  // keV, 0 = none
    double rate = 0.0;    // 0 = none
};

class TransitionTable {
public:
    Transition get(int z, int line) const {
        auto it = data_.find({z, line});
        return it == data_.end() ? Transition{} : it->second;
    }
    void build() {
        std::vector<int> all;
        for (const auto& d : line_defs())
            for (int l : d.lines) all.push_back(l);
        // Raw xraylib data over a wider Z range so that fills can look at neighbours.
        for (int z = 1; z <= 98; ++z)
            for (int l : all) {
                Transition t;
                if (auto e = line_energy(z, l)) t.energy = *e;
                if (auto r = rad_rate(z, l)) t.rate = *r;
                raw_[{z, l}] = t;
            }
        data_ = raw_;
        // Donor rates.
        for (const auto& f : rate_fills())
            for (int z = f.z_from; z <= f.z_to; ++z)
                for (int l : f.lines) {
                    Transition& t = data_[{z, l}];
                    double donor = raw_[{f.donor_z, l}].rate;
                    if (f.when == FillWhen::Always || (t.rate == 0.0 && f.when == FillWhen::NoRate) ||
                        (t.rate == 0.0 && t.energy > 0.0 && f.when == FillWhen::NoRateButEnergy))
                        t.rate = donor;
                }
        // Energy holes: interpolate sqrt(E) linearly in Z between the nearest neighbours
        // (at most 2 away) on both sides that have an xraylib energy.
        for (auto& [key, t] : data_) {
            if (t.rate <= 0.0 || t.energy > 0.0) continue;
            const auto [z, l] = key;
            auto below = nearest_energy(z, l, -1);
            auto above = nearest_energy(z, l, +1);
            if (below && above) t.energy = moseley(*below, *above, z);
        }
    }
    struct Point {
        int z;
        double kev;
    };
    // sqrt(E) linear in Z through two points, evaluated at z.
    static double moseley(Point a, Point b, int z) {
        double sa = std::sqrt(a.kev), sb = std::sqrt(b.kev);
        double s = sa + (sb - sa) * double(z - a.z) / double(b.z - a.z);
        return s * s;
    }

private:
    std::optional<Point> nearest_energy(int z, int line, int step) const {
        for (int k = 1; k <= 2; ++k) {
            auto it = raw_.find({z + step * k, line});
            if (it != raw_.end() && it->second.energy > 0.0) return Point{z + step * k, it->second.energy};
        }
        return std::nullopt;
    }
    std::map<std::pair<int, int>, Transition> raw_, data_;
};

// ---- number texts ----

std::string format_energy(double kev) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", kev);
    if (std::strlen(buf) > 7) throw Failure(std::string("energy too wide for 7 characters: ") + buf);
    return buf;
}

// As many decimals as fit into 7 characters (at most 5), trailing zeros removed.
std::string format_value(double v) {
    if (!(v >= 0.0) || v >= 1e6) throw Failure("value out of range: " + std::to_string(v));
    int int_digits = v < 1.0 ? 1 : int(std::floor(std::log10(v))) + 1;
    int decimals = std::clamp(7 - int_digits - 1, 0, 5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    if (s.size() > 7) {  // rounding carried into one more integer digit (9.999995 -> 10.00000)
        std::snprintf(buf, sizeof buf, "%.*f", std::max(decimals - 1, 0), v);
        s = buf;
    }
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    if (s.size() > 7) throw Failure("value too wide for 7 characters: " + s);
    return s;
}

bool is_zero_text(const std::string& s) { return std::strtod(s.c_str(), nullptr) == 0.0; }

// UTF-8 (only U+0000..U+00FF) to Latin-1.
std::string to_latin1(const char* utf8) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p) {
        if (*p < 0x80) {
            out += char(*p);
        } else if ((*p == 0xC2 || *p == 0xC3) && (p[1] & 0xC0) == 0x80) {
            out += char(((*p & 0x03) << 6) | (p[1] & 0x3F));
            ++p;
        } else {
            throw Failure(std::string("name not representable in Latin-1: ") + utf8);
        }
    }
    return out;
}

// ---- one element ----

struct ElementRecord {
    int z = 0;
    std::map<std::string, std::string> t1, t2;  // field -> text
};

double required_yield(int z, int shell, const char* what) {
    auto y = fluor_yield(z, shell);
    if (!y) throw Failure(std::string("xraylib has no ") + what + " for Z " + std::to_string(z));
    return *y;
}

// Fluorescence yield of an M subshell, with the M4 yield standing in for a missing M5 one.
std::optional<double> m_yield(int z, int shell) {
    auto y = fluor_yield(z, shell);
    if (!y && shell == M5_SHELL) y = fluor_yield(z, M4_SHELL);
    return y;
}

ElementRecord build_element(int z, const TransitionTable& tt) {
    ElementRecord rec;
    rec.z = z;
    const auto& names = kElementNames[z - kZMin];
    if (names.z != z) throw Failure("element name table out of order at Z " + std::to_string(z));
    {
        xrl_error* err = nullptr;
        char* sym = AtomicNumberToSymbol(z, &err);
        if (err != nullptr) {
            xrl_error_free(err);
            throw Failure("xraylib has no symbol for Z " + std::to_string(z));
        }
        bool same = std::strcmp(sym, names.symbol) == 0;
        xrlFree(sym);
        if (!same) throw Failure("element symbol of Z " + std::to_string(z) + " differs from xraylib");
    }
    rec.t1["EL_SYMB"] = names.symbol;
    rec.t1["EL_NAME_GE"] = to_latin1(names.german);
    rec.t1["EL_NAME_EN"] = names.english;
    rec.t1["EL_DENSITY"] = format_value(xrl_required(ElementDensity, z, "density"));
    rec.t1["AT_MASS"] = format_value(xrl_required(AtomicWeight, z, "atomic weight"));

    // Edges.
    std::map<int, double> edges;  // shell -> keV (rounded as written)
    for (size_t i = 0; i < kEdgeFields.size(); ++i) {
        auto e = edge_energy(z, kEdgeShells[i]);
        for (const auto& f : edge_fills())
            if (f.z == z && f.shell == kEdgeShells[i]) e = f.kev;
        std::string text = e ? format_energy(*e) : std::string();
        rec.t1[kEdgeFields[i]] = text;
        if (e) edges[kEdgeShells[i]] = std::strtod(text.c_str(), nullptr);
    }
    if (!edges.count(K_SHELL)) throw Failure("xraylib has no K edge for Z " + std::to_string(z));

    // Lines: energy and raw intensity (K/L: rate; M: rate x yield x occupancy).
    struct LineValue {
        double energy = 0.0, intensity = 0.0;
    };
    std::map<std::string, LineValue> values;
    double m_max = 0.0;
    for (const auto& d : line_defs()) {
        if (d.series == Series::M && z < kMLinesFromZ) continue;
        double rate = 0.0, weighted = 0.0, rate_any = 0.0;
        for (int l : d.lines) {
            Transition t = tt.get(z, l);
            if (t.rate > 0.0) {
                rate_any += t.rate;
                if (t.energy > 0.0) {
                    rate += t.rate;
                    weighted += t.rate * t.energy;
                }
            }
        }
        double energy = rate > 0.0 ? weighted / rate : 0.0;
        bool energy_filled = false;
        for (const auto& f : energy_fills())
            if (f.z == z && d.field == std::string(f.field)) {
                energy = f.kev;
                energy_filled = true;
            }
        if (energy_filled) rate = rate_any;
        if (rate <= 0.0 && (z == 3 || z == 4) && d.series == Series::K && energy > 0.0) {
            // Li, Be: Ka1/Ka2 rates of B.
            rate = tt.get(5, d.lines[0]).rate;
        }
        if (rate <= 0.0 || energy < kMinEnergyKeV) continue;
        // Compared as written (3 decimals): the 4f lines of the light lanthanides lie
        // within a fraction of an eV of their edge.
        auto edge = edges.find(d.vacancy);
        if (edge == edges.end() || std::strtod(format_energy(energy).c_str(), nullptr) > edge->second)
            continue;
        double intensity = rate;
        if (d.series == Series::M) {
            auto w = m_yield(z, d.vacancy);
            xrl_error* err = nullptr;
            double occ = ElectronConfig(z, d.vacancy, &err);
            if (err != nullptr) {
                xrl_error_free(err);
                occ = 0.0;
            }
            if (!w || !(occ > 0.0)) continue;
            intensity = rate * *w * occ;
            m_max = std::max(m_max, intensity);
        }
        values[d.field] = {energy, intensity};
    }
    for (const auto& d : line_defs()) {
        std::string e_text, i_text;
        auto it = values.find(d.field);
        if (it != values.end()) {
            double intensity = it->second.intensity;
            if (d.series == Series::M) intensity /= m_max;
            i_text = format_value(intensity);
            if (is_zero_text(i_text)) {
                i_text.clear();  // too weak to be written: the line is left out
            } else {
                e_text = format_energy(it->second.energy);
            }
        }
        rec.t1[d.field] = e_text;
        rec.t2[d.field] = i_text;
    }

    // Yields and Coster-Kronig factors.
    auto put_small = [&](const char* field, std::optional<double> v) {
        std::string s = v ? format_value(*v) : std::string();
        if (!s.empty() && is_zero_text(s)) s.clear();
        rec.t2[field] = s;
    };
    put_small("OMEGA_K", required_yield(z, K_SHELL, "K fluorescence yield"));
    put_small("OMEGA_L1", fluor_yield(z, L1_SHELL));
    put_small("OMEGA_L2", fluor_yield(z, L2_SHELL));
    put_small("OMEGA_L3", fluor_yield(z, L3_SHELL));
    put_small("OMEGA_M", z >= kMLinesFromZ ? m_yield(z, M5_SHELL) : std::nullopt);
    put_small("COSTER_F12", xrl_value(CosKronTransProb, z, FL12_TRANS));
    put_small("COSTER_F13", xrl_value(CosKronTransProb, z, FL13_TRANS));
    put_small("COSTER_F23", xrl_value(CosKronTransProb, z, FL23_TRANS));
    if (rec.t2["OMEGA_K"].empty()) throw Failure("K fluorescence yield of Z " + std::to_string(z) + " is zero");
    return rec;
}

// ---- overlap notes ----

void add_overlap_notes(std::vector<ElementRecord>& recs) {
    struct Main {
        char series;
        const char* field;
    };
    const Main mains[] = {{'K', "K_ALPHA1"}, {'L', "L_ALPHA1"}, {'M', "M_ALPHA1_2"}};
    auto main_ev = [](const ElementRecord& r, const char* field) -> std::optional<long> {
        const std::string& s = r.t1.at(field);
        if (s.empty()) return std::nullopt;
        return std::lround(std::strtod(s.c_str(), nullptr) * 1000.0);
    };
    for (auto& rec : recs)
        for (const Main& own : mains)
            for (const Main& other : mains) {
                if (own.series == other.series) continue;
                std::string field = std::string("EL_OVER") + own.series + other.series;
                std::string note;
                auto mine = main_ev(rec, own.field);
                if (mine) {
                    std::vector<std::pair<long, const ElementRecord*>> hits;
                    for (const auto& o : recs) {
                        if (o.z == rec.z) continue;
                        auto theirs = main_ev(o, other.field);
                        if (theirs && std::labs(*theirs - *mine) <= 50)
                            hits.push_back({std::labs(*theirs - *mine), &o});
                    }
                    std::stable_sort(hits.begin(), hits.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
                    for (const auto& h : hits) {
                        std::string next = note.empty() ? h.second->t1.at("EL_SYMB")
                                                        : note + " " + h.second->t1.at("EL_SYMB");
                        if (next.size() > 7) break;
                        note = next;
                    }
                }
                rec.t1[field] = note;
            }
}

// ---- DBF output ----

struct FieldDef {
    std::string name;
    DBFFieldType type;
    int width;
};

std::vector<FieldDef> table1_fields() {
    std::vector<FieldDef> f = {{"ATOMIC_NR", FTInteger, 3},
                                {"EL_SYMB", FTString, 2},
                                {"EL_NAME_GE", FTString, 20},
                                {"EL_NAME_EN", FTString, 20},
                                {"EL_DENSITY", FTString, 7},
                                {"AT_MASS", FTString, 7}};
    for (const auto& d : line_defs()) f.push_back({d.field, FTString, 7});
    for (const char* e : kEdgeFields) f.push_back({e, FTString, 7});
    for (const char* o : {"EL_OVERKL", "EL_OVERKM", "EL_OVERLK", "EL_OVERLM", "EL_OVERMK", "EL_OVERML"})
        f.push_back({o, FTString, 7});
    return f;
}

std::vector<FieldDef> table2_fields() {
    std::vector<FieldDef> f = {{"ATOMIC_NR", FTInteger, 3}};
    for (const auto& d : line_defs()) f.push_back({d.field, FTString, 7});
    for (const char* n : {"OMEGA_K", "OMEGA_L1", "OMEGA_L2", "OMEGA_L3", "OMEGA_M", "COSTER_F12",
                          "COSTER_F13", "COSTER_F23"})
        f.push_back({n, FTString, 7});
    return f;
}

// 7 October 2012, 12:00 local time: the date the tables carry, so that a fresh build
// counts as an unchanged data set.
time_t table_date() {
    std::tm t{};
    t.tm_year = 2012 - 1900;
    t.tm_mon = 9;
    t.tm_mday = 7;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    time_t tt = std::mktime(&t);
    if (tt == time_t(-1)) throw Failure("cannot compute the table date");
    return tt;
}

// Writes the table under a temporary name, reads it back, dates it and only then renames it
// over the old file, so an interrupted or failed run never leaves a half table behind.
void write_table(const std::filesystem::path& dir, const std::string& file_name,
                 const std::vector<FieldDef>& fields, const std::vector<ElementRecord>& recs,
                 bool first_table) {
    namespace fs = std::filesystem;
    // shapelib replaces the extension of the name it is given by ".dbf".
    const std::string stem = file_name.substr(0, file_name.find('.'));
    const fs::path tmp_base = dir / (stem + "_partial");
    const fs::path tmp = dir / (stem + "_partial.dbf");
    const fs::path dest = dir / file_name;
    std::error_code ec;
    fs::remove(tmp, ec);

    auto value_of = [&](const ElementRecord& r, const FieldDef& f) -> std::string {
        if (f.name == "ATOMIC_NR") return std::to_string(r.z);
        const auto& m = first_table ? r.t1 : r.t2;
        auto it = m.find(f.name);
        if (it == m.end()) throw Failure("no value for field " + f.name);
        return it->second;
    };

    try {
        // LDID 87: the ANSI (Windows-1252) code page, whose upper half for the letters used
        // here is Latin-1.
        DBFHandle h = DBFCreateEx(tmp_base.c_str(), "LDID/87");
        if (h == nullptr) throw Failure("cannot create " + tmp.string());
        bool ok = true;
        for (const auto& f : fields)
            ok = ok && DBFAddField(h, f.name.c_str(), f.type, f.width, 0) >= 0;
        for (size_t i = 0; ok && i < recs.size(); ++i)
            for (size_t j = 0; ok && j < fields.size(); ++j) {
                const std::string v = value_of(recs[i], fields[j]);
                if (int(v.size()) > fields[j].width)
                    throw Failure("value '" + v + "' too wide for field " + fields[j].name);
                if (fields[j].type == FTInteger)
                    ok = DBFWriteIntegerAttribute(h, int(i), int(j), recs[i].z);
                else if (v.empty())
                    ok = DBFWriteNULLAttribute(h, int(i), int(j));
                else
                    ok = DBFWriteStringAttribute(h, int(i), int(j), v.c_str());
            }
        DBFSetLastModifiedDate(h, 2012 - 1900, 10, 7);
        DBFClose(h);
        if (!ok) throw Failure("cannot write " + tmp.string());

        // Read back: shapelib does not report failed writes on close.
        h = DBFOpen(tmp.c_str(), "rb");
        if (h == nullptr) throw Failure("cannot read back " + tmp.string());
        ok = DBFGetFieldCount(h) == int(fields.size()) && DBFGetRecordCount(h) == int(recs.size());
        for (size_t i = 0; ok && i < recs.size(); ++i)
            for (size_t j = 0; ok && j < fields.size(); ++j) {
                const char* got = DBFReadStringAttribute(h, int(i), int(j));
                std::string want = value_of(recs[i], fields[j]);
                ok = got != nullptr && std::string(got) == want;
            }
        DBFClose(h);
        if (!ok) throw Failure("read-back of " + tmp.string() + " differs from what was written");

        const time_t when = table_date();
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        if (utimensat(AT_FDCWD, tmp.c_str(), times, 0) != 0)
            throw Failure("cannot set the date of " + tmp.string() + ": " + std::strerror(errno));
        fs::rename(tmp, dest, ec);
        if (ec) throw Failure("cannot rename " + tmp.string() + " to " + dest.string() + ": " + ec.message());
    } catch (...) {
        fs::remove(tmp, ec);
        fs::remove(dir / (stem + "_partial.cpg"), ec);
        throw;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane_datagen <output folder>\n");
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) throw Failure("cannot create folder " + dir.string() + ": " + ec.message());

        TransitionTable tt;
        tt.build();
        std::vector<ElementRecord> recs;
        for (int z = kZMin; z <= kZMax; ++z) recs.push_back(build_element(z, tt));
        add_overlap_notes(recs);

        write_table(dir, "EdxData1.DBF", table1_fields(), recs, true);
        write_table(dir, "EdxData2.DBF", table2_fields(), recs, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane_datagen: %s\n", e.what());
        return 1;
    }
    return 0;
}
