// Scorer of the acceptance corpus: identifies every spectrum of the corpus through the C
// library, loaded at run time as a host loads it (its own engine, nothing shared with the
// simulation that made the spectra), and scores the lists against the known compositions.
//
//   engine_magicid_corpus [--subset N] [--a N] [--b N] [--c N] [--thin N] [--switch7] [--bar] [--verbose]
//
// --subset N     the first N/4 spectra of each of sets A, B, C and T (the quick run)
// --a, --b, --c  the number of spectra of each set (default 200, 100 and 200: the full run)
// --thin N       the number of spectra of set T (set A's kind behind a thin window; default
//                200), which also counts how many list boron
// --tuning       score the spectra that follow the full run's in each set instead (A200..,
//                B100.., C200.., T200..): thresholds are chosen on these, never on the scored ones
// --switch7      identify with switch 7 on (the rare-earth rule; the scorer turns it off)
// --bar        fail (exit code 2) when a bar of the acceptance criteria is missed
// --verbose    one line per spectrum: composition, list, false positives and misses
//
// The identification is `ELEMENT_MagicID_Auto_P` (level 1, mode 3, one call) read back with
// `ELEMENT_MagicID_TRANSFER_BACK_P`; a library without it is scored on the rule-based stage
// (`ELEMENT_autoID_P`(0) with `ELEMENT_autoID_TRANSFER_BACK_P`). The rule-based stage is
// scored on its own too (first-stage recall). Set C also reports how many of its traces
// (1-2 wt%) were found in the spectra of at least 200 000 counts, at level 1 and, identified
// again at level 3 (where a host asks for traces), at level 3; the trace bar is level 3's. Every list must hold only Z 1..95, no
// duplicate, every concentration finite in 0..1 and the run finished: any breach makes the
// exit code 1.
#include "magicid_corpus_set.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace magicid_corpus;

namespace {

using DataTransfer = void (*)(const float*, int32_t);
using SpectrumTransfer = void (*)(const float*, int32_t, float, float, float, float, float, uint8_t,
                                  const float*, const float*, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t);
using AutoId = void (*)(int32_t);
using AutoIdBack = void (*)(int32_t*, int32_t*, int32_t*, int32_t*, float*, int32_t*, int32_t*, int32_t*);
using MagicAuto = void (*)(int32_t, int32_t, float, float, float, uint8_t, uint8_t, uint8_t, uint8_t,
                           int32_t*, float*, int32_t*, uint8_t*, int32_t*, float*, float*, int32_t*,
                           uint8_t*, uint8_t*, uint8_t*);
using MagicBack = void (*)(int32_t*, int32_t*, int32_t*, float*, float*);
using ModifReset = void (*)(int32_t);

struct Library {
    void* handle = nullptr;
    DataTransfer data = nullptr;
    SpectrumTransfer spectrum = nullptr;
    AutoId autoId = nullptr;
    AutoIdBack autoIdBack = nullptr;
    MagicAuto magicAuto = nullptr;
    MagicBack magicBack = nullptr;
    ModifReset modifReset = nullptr;

    bool Open(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
            return false;
        }
        data = reinterpret_cast<DataTransfer>(dlsym(handle, "DATA_TRANSFER_P"));
        spectrum = reinterpret_cast<SpectrumTransfer>(dlsym(handle, "SPECTRUM_TRANSFER_P"));
        autoId = reinterpret_cast<AutoId>(dlsym(handle, "ELEMENT_autoID_P"));
        autoIdBack = reinterpret_cast<AutoIdBack>(dlsym(handle, "ELEMENT_autoID_TRANSFER_BACK_P"));
        magicAuto = reinterpret_cast<MagicAuto>(dlsym(handle, "ELEMENT_MagicID_Auto_P"));
        magicBack = reinterpret_cast<MagicBack>(dlsym(handle, "ELEMENT_MagicID_TRANSFER_BACK_P"));
        modifReset = reinterpret_cast<ModifReset>(dlsym(handle, "ELEMENT_MagicID_ModifReset_P"));
        if (!data || !spectrum || !autoId || !autoIdBack) {
            std::fprintf(stderr, "%s lacks the transfer or identification procedures\n", path);
            return false;
        }
        if (magicAuto && !magicBack) magicAuto = nullptr;
        return true;
    }
};

// Set C's traces count in spectra of at least this many counts, identified at this level.
constexpr double kTraceCounts = 200000.0;
constexpr int kTraceLevel = 3;

struct Identified {
    std::vector<int> z;
    std::vector<float> conc;
    bool done = true;
    double seconds = 0.0;
};

void Transfer(const Library& lib, const Spectrum& s)
{
    const float rad = 3.14159265f / 180.0f;
    const float angles[5] = {0.0f, kTakeOffDeg * rad, 0.0f, 0.0f, 0.0f};
    lib.spectrum(s.counts.data(), kChannels, 0.0f, kGain, 55.0f * 55.0f, 2.54f, s.e0, 0, angles,
                 s.detector.values.data(), 0, 0, 0, 0, 1);
}

Identified FirstStage(const Library& lib, const Spectrum& s)
{
    Transfer(lib, s);
    Identified r;
    const auto t0 = std::chrono::steady_clock::now();
    lib.autoId(0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    int32_t n = 0, peaks = 0;
    int32_t z[30] = {}, series[30] = {}, ck[150] = {}, cl[150] = {}, cm[150] = {};
    float pe[150] = {};
    lib.autoIdBack(&n, z, series, &peaks, pe, ck, cl, cm);
    for (int i = 0; i < std::clamp<int32_t>(n, 0, 30); ++i) r.z.push_back(z[i]);
    if (n < 0 || n > 30) r.z.push_back(-1);  // a count outside 0..30 breaks the invariants
    return r;
}

Identified Full(const Library& lib, const Spectrum& s, int level)
{
    Transfer(lib, s);
    Identified r;
    int32_t resultCode = 0, trialZ = 0, addedZ = 0, stageCode = 0;
    float gain = 0.0f, quality = 1.0f, excess = 0.0f;
    uint8_t staysRemoved = 0, changed = 0, refresh = 0, done = 1;
    const auto t0 = std::chrono::steady_clock::now();
    lib.magicAuto(level, 3, 0.2f, 0.2f, 0.5f, 0, 1, 1, 0, &resultCode, &gain, &trialZ, &staysRemoved,
                  &addedZ, &quality, &excess, &stageCode, &changed, &refresh, &done);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.done = done != 0;
    int32_t n = 0, z[30] = {}, series[30] = {};
    float conc[30] = {}, error[30] = {};
    lib.magicBack(&n, z, series, conc, error);
    for (int i = 0; i < std::clamp<int32_t>(n, 0, 30); ++i) {
        r.z.push_back(z[i]);
        r.conc.push_back(conc[i]);
    }
    if (n < 0 || n > 30) r.z.push_back(-1);
    return r;
}

// The invariants every returned list keeps; an empty text when they hold.
std::string Breach(const Identified& r)
{
    if (!r.done) return "run not finished";
    std::set<int> seen;
    for (int z : r.z) {
        if (z < 1 || z > 95) return "Z " + std::to_string(z) + " outside 1..95";
        if (!seen.insert(z).second) return "duplicate Z " + std::to_string(z);
    }
    for (float c : r.conc)
        if (!std::isfinite(c) || c < 0.0f || c > 1.0f) return "concentration " + std::to_string(c);
    return {};
}

struct Score {
    int spectra = 0, present = 0, presentFound = 0, presentFirstStage = 0;
    int identified = 0, identifiedTrue = 0, maxFalse = 0, breaches = 0;
    int traces = 0, tracesFound = 0;  // traces in spectra of at least kTraceCounts counts
    int boron = 0;                    // spectra whose list holds boron
    std::vector<double> seconds;

    double Precision() const { return identified ? double(identifiedTrue) / identified : 1.0; }
    double Recall() const { return present ? double(presentFound) / present : 1.0; }
    double FirstStageRecall() const { return present ? double(presentFirstStage) / present : 1.0; }
    double TraceRate() const { return traces ? double(tracesFound) / traces : 1.0; }
    double Worst() const { return seconds.empty() ? 0.0 : *std::max_element(seconds.begin(), seconds.end()); }
    double Median() const
    {
        if (seconds.empty()) return 0.0;
        std::vector<double> v = seconds;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    }
};

std::string Names(const std::vector<int>& z)
{
    std::string s;
    for (int v : z) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

Score Run(const Library& lib, const Table& table, const std::vector<Spectrum>& set, bool verbose, int level = 1)
{
    Score sc;
    for (const Spectrum& s : set) {
        const Identified first = FirstStage(lib, s);
        const Identified full = lib.magicAuto ? Full(lib, s, level) : first;
        ++sc.spectra;
        sc.seconds.push_back(full.seconds);
        std::string breach = Breach(first);
        if (breach.empty()) breach = Breach(full);
        if (!breach.empty()) {
            ++sc.breaches;
            std::printf("INVARIANT %c%d: %s\n", s.set, s.index, breach.c_str());
        }
        auto listed = [](const Identified& r, int z) { return std::find(r.z.begin(), r.z.end(), z) != r.z.end(); };
        std::vector<int> missed, falsePositives;
        double total = 0.0;
        for (float v : s.counts) total += v;
        for (std::size_t i = 0; i < s.z.size(); ++i) {
            if (s.z[i] == s.trace && total >= kTraceCounts &&
                Present(table, s.z[i], s.weight[i], s.e0, LowestLine(s.set), 0.0f)) {
                ++sc.traces;
                if (listed(full, s.z[i])) ++sc.tracesFound;
                else missed.push_back(-s.z[i]);
            }
            if (!Present(table, s.z[i], s.weight[i], s.e0, LowestLine(s.set))) continue;
            ++sc.present;
            if (listed(full, s.z[i])) ++sc.presentFound;
            else missed.push_back(s.z[i]);
            if (listed(first, s.z[i])) ++sc.presentFirstStage;
        }
        if (listed(full, 5)) ++sc.boron;
        for (int z : full.z) {
            ++sc.identified;
            if (std::find(s.z.begin(), s.z.end(), z) != s.z.end()) ++sc.identifiedTrue;
            else falsePositives.push_back(z);
        }
        sc.maxFalse = std::max(sc.maxFalse, static_cast<int>(falsePositives.size()));
        if (verbose) {
            std::string comp;
            for (std::size_t i = 0; i < s.z.size(); ++i)
                comp += (comp.empty() ? "" : " ") + std::to_string(s.z[i]) + ":" +
                        std::to_string(static_cast<int>(std::lround(s.weight[i] * 100.0f)));
            std::printf("%c%-3d E0 %2.0f %7.0f counts  comp %-28s list %-24s false %-10s missed %-10s %.1f ms\n",
                        s.set, s.index, s.e0, total, comp.c_str(), Names(full.z).c_str(),
                        Names(falsePositives).c_str(), Names(missed).c_str(), 1000.0 * full.seconds);
        }
    }
    return sc;
}

bool Report(char set, const Score& sc, double minPrecision, double minRecall, int maxFalse, double minFirst,
            double minTraces = -1.0, int level = 1)
{
    std::printf("set %c at level %d: %d spectra, %d present elements, precision %.3f, recall %.3f, max false "
                "positives %d, first-stage recall %.3f, time worst %.4f s median %.4f s\n",
                set, level, sc.spectra, sc.present, sc.Precision(), sc.Recall(), sc.maxFalse, sc.FirstStageRecall(),
                sc.Worst(), sc.Median());
    if (minTraces >= 0.0)
        std::printf("  traces found at >= %.0f counts: %d of %d (%.3f)\n", kTraceCounts, sc.tracesFound, sc.traces,
                    sc.TraceRate());
    bool ok = true;
    auto check = [&](bool pass, const char* what) {
        std::printf("  bar %-40s %s\n", what, pass ? "met" : "MISSED");
        ok = ok && pass;
    };
    char text[64];
    if (minPrecision > 0.0) {
        std::snprintf(text, sizeof text, "precision >= %.2f", minPrecision);
        check(sc.Precision() >= minPrecision, text);
    }
    if (minRecall > 0.0) {
        std::snprintf(text, sizeof text, "recall >= %.2f", minRecall);
        check(sc.Recall() >= minRecall, text);
    }
    if (maxFalse >= 0) {
        std::snprintf(text, sizeof text, "false positives per spectrum <= %d", maxFalse);
        check(sc.maxFalse <= maxFalse, text);
    }
    if (minFirst > 0.0) {
        std::snprintf(text, sizeof text, "first-stage recall >= %.2f", minFirst);
        check(sc.FirstStageRecall() >= minFirst, text);
    }
    if (minTraces > 0.0) {
        std::snprintf(text, sizeof text, "traces found >= %.2f", minTraces);
        check(sc.TraceRate() >= minTraces, text);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    int countA = 200, countB = 100, countC = 200, countT = 200;
    bool bar = false, verbose = false, tuning = false, switch7 = false;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--subset") && hasValue) {
            const int n = std::max(0, std::atoi(argv[++i]));
            countA = (n + 3) / 4;
            countB = (n + 2) / 4;
            countC = (n + 1) / 4;
            countT = n / 4;
        } else if (!std::strcmp(argv[i], "--a") && hasValue) {
            countA = std::max(0, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--b") && hasValue) {
            countB = std::max(0, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--c") && hasValue) {
            countC = std::max(0, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--thin") && hasValue) {
            countT = std::max(0, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--tuning")) {
            tuning = true;
        } else if (!std::strcmp(argv[i], "--bar")) {
            bar = true;
        } else if (!std::strcmp(argv[i], "--verbose")) {
            verbose = true;
        } else if (!std::strcmp(argv[i], "--switch7")) {
            switch7 = true;
        } else {
            std::fprintf(stderr, "usage: %s [--subset N] [--a N] [--b N] [--c N] [--thin N] [--tuning] [--switch7] [--bar] [--verbose]\n", argv[0]);
            return 64;
        }
    }
    const auto table = LoadTable(ORVANE_BIN_DIR);
    if (!table) {
        std::fprintf(stderr, "the generated tables in %s are missing: build orvane_tables\n", ORVANE_BIN_DIR);
        return 1;
    }
    TransferToEngine(*table);
    // The full run's spectra come first in each set; tuning scores the ones behind them.
    auto make = [&](char set, int count, int scored) {
        const int skip = tuning ? scored : 0;
        std::vector<Spectrum> v = MakeSet(*table, set, skip + count);
        v.erase(v.begin(), v.begin() + std::min<std::size_t>(skip, v.size()));
        return v;
    };
    const std::vector<Spectrum> a = make('A', countA, 200);
    const std::vector<Spectrum> b = make('B', countB, 100);
    const std::vector<Spectrum> c = make('C', countC, 200);
    const std::vector<Spectrum> t = make('T', countT, 200);

    Library lib;
    const char* library = std::getenv("ORVANE_ENGINE_LIBRARY");  // another build of the library
    if (!lib.Open(library && *library ? library : ORVANE_ENGINE_SO)) return 1;
    for (int z = 0; z <= 95; ++z) lib.data((*table)[z].v, z);
    // The corpus's specimens are random mixtures, not rare-earth minerals: silver beside La-Nd
    // is silver there. As a host that wants silver listed, the scorer turns switch 7 (silver taken
    // for thorium and uranium beside La-Nd) off, unless --switch7 keeps it on.
    if (!switch7 && lib.modifReset) lib.modifReset(7);
    std::printf("switch 7 (rare-earth rule): %s\n", switch7 || !lib.modifReset ? "on" : "off");
    std::printf("identification: %s\n",
                lib.magicAuto ? "ELEMENT_MagicID_Auto_P" : "ELEMENT_autoID_P(0) (no ELEMENT_MagicID_Auto_P exported)");

    const Score sa = Run(lib, *table, a, verbose);
    const Score sb = Run(lib, *table, b, verbose);
    const Score scc = Run(lib, *table, c, verbose);
    // Traces of 1-2 wt% are the host's to ask for with a higher level: level 1 lists what
    // stands clearly in the spectrum, level 3 looks for traces too.
    const Score sc3 = Run(lib, *table, c, verbose, kTraceLevel);
    const Score st = Run(lib, *table, t, verbose);
    bool met = true;
    if (countA > 0) met = Report('A', sa, 0.95, 0.95, 1, 0.95) && met;
    if (countB > 0) met = Report('B', sb, 0.90, 0.90, -1, 0.0) && met;
    if (countC > 0) met = Report('C', scc, 0.95, 0.95, -1, 0.0, 0.0) && met;
    if (countC > 0) met = Report('C', sc3, 0.0, 0.0, -1, 0.0, 0.5, kTraceLevel) && met;
    if (countT > 0) {
        // Behind a thin window the listed elements' own M and N lines stand below 1 keV, where
        // no light element of the specimen is: each one listed there is false.
        met = Report('T', st, 0.98, 0.98, -1, 0.0) && met;
        std::printf("  boron listed in %d of %d spectra\n", st.boron, st.spectra);
    }
    const int breaches = sa.breaches + sb.breaches + scc.breaches + st.breaches;
    if (breaches) {
        std::printf("%d spectra broke the invariants\n", breaches);
        return 1;
    }
    return bar && !met ? 2 : 0;
}
