/*
 * Builds reproducible test spectra by drawing random compositions, rejecting those with
 * overlapping principal lines, and passing the rest through the simulation driver. MakeSet is the
 * entry point and hands set C to MakeLightSet; both draw from a locally seeded generator and call
 * Confusable before the costly Simulate. The atomic table steers composition, rejection and the
 * Present rule, while the simulation reads the engine's own copy, so LoadTable and then
 * TransferToEngine must run before a spectrum is made. Composition draws and counting noise use
 * separate seeds, so a change to the noise leaves the compositions as they are.
 */
#include "support/generated_tables.h"
#include "magicid_corpus_set.h"

#include "elements/engine_data_file.h"
#include "simulation/random_source.h"
#include "simulation/simulation_driver.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <random>

namespace magicid_corpus {

namespace {

// Record positions: 1 K edge, 2 L3 edge, 5 M5 edge; line k at k + 9 (K-alpha1 1, L-alpha1 6,
// M-alpha 18).
constexpr int kEdgeField[4] = {0, 1, 2, 5};
constexpr int kLineField[4] = {0, 10, 15, 27};

// Na-Cl, K, Ca, Ti-Br, Rb-Mo, Rh-I, Cs-Nd, Sm-Gd, Hf-Bi, Th, U.
std::vector<int> Pool()
{
    std::vector<int> pool;
    auto range = [&](int a, int b) {
        for (int z = a; z <= b; ++z) pool.push_back(z);
    };
    // Draws pick elements by their position in this vector, so adding, removing or reordering a
    // range changes the compositions of every set, even with the seeds untouched.
    range(11, 17);
    range(19, 20);
    range(22, 35);
    range(37, 42);
    range(45, 53);
    range(55, 60);
    range(62, 64);
    range(72, 83);
    range(90, 90);
    range(92, 92);
    return pool;
}

// Principal line of series s (1 K, 2 L, 3 M). From Z 73 on the table's K-line slots hold the
// element's N lines, so there is no K line to read.
float PrincipalLine(const Table& table, int z, int s)
{
    // Zero works as "no line": it fails the callers' lower energy limits, so the series is
    // skipped.
    if (s == 1 && z >= 73) return 0.0f;
    return table[z].v[kLineField[s]];
}

// U(0,1) from a 64-bit Mersenne twister, the same on every platform.
double Uniform(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

}  // namespace

std::optional<Table> LoadTable(const char* folder)
{
    const auto parsed = enginetest::ReadGeneratedTables(QString::fromUtf8(folder));
    if (!parsed) return std::nullopt;
    Table table{};
    for (int z = 0; z < orvane::enginedata::kElementCount; ++z)
        for (int i = 0; i < orvane::kAtomicValues; ++i) table[z].v[i] = parsed->records[z][i];
    return table;
}

void TransferToEngine(const Table& table)
{
    for (int z = 0; z < 96; ++z) orvane::DATA_TRANSFER_P(table[z].v, z);
}

bool Confusable(const Table& table, int a, int b, float floor)
{
    for (int sa = 1; sa <= 3; ++sa) {
        const float ea = PrincipalLine(table, a, sa);
        // Written as a negation so that a NaN energy is skipped along with absent and low lines.
        if (!(ea > floor)) continue;
        for (int sb = 1; sb <= 3; ++sb) {
            const float eb = PrincipalLine(table, b, sb);
            // Lines of different series are compared too: S K at 2.307 and Mo L at 2.293 keV
            // differ by 0.014, so the pair is confusable, while Ta M at 1.710 and Sr L at 1.806
            // differ by 0.096 and pass.
            if (eb > floor && std::fabs(ea - eb) <= 0.05f) return true;
        }
    }
    return false;
}

bool Present(const Table& table, int z, float w, float e0, float lowest, float least)
{
    // The range test has to come before the table is indexed; the negated comparison also turns
    // away a NaN weight.
    if (!(w >= least) || z < 1 || z > 95) return false;
    for (int s = 1; s <= 3; ++s) {
        const float e = PrincipalLine(table, z, s);
        const float edge = table[z].v[kEdgeField[s]];
        // The edge test guards the division. At 10 kV the ratio 1.3 admits edges up to about 7.69
        // keV, so a heavier element can still count through its L or M line when its K edge is too
        // high.
        if (e >= lowest && e <= 12.0f && edge > 0.0f && e0 / edge >= 1.3f) return true;
    }
    return false;
}

std::vector<float> Simulate(const std::vector<int>& z, const std::vector<float>& w, float e0, bool artefacts,
                            unsigned seed, const Detector& detector, float seconds)
{
    orvane::sim::DriverInput in;
    in.e0Text = QString::number(static_cast<double>(e0));
    in.tiltText = "0";
    in.takeOffSpin = static_cast<int>(kTakeOffDeg);
    in.takeOffAngle = kTakeOffDeg;
    in.specimenTilt = 0.0f;
    in.detector = detector.values;
    in.thinWindow = detector.thin;
    in.noise = true;
    in.fixCountRate = true;
    in.countRateCps = 5000.0f;
    in.countRateKcps = 5.0f;
    in.acqTimeText = QString::number(static_cast<double>(seconds));
    in.escape = in.shelf = in.tail = artefacts;
    in.engineDataLoaded = true;
    // The shorter vector sets the count, capped at 30, so the loop below never reads past either
    // input.
    in.specimenCount = std::min<int>(30, static_cast<int>(std::min(z.size(), w.size())));
    for (int i = 0; i < in.specimenCount; ++i) {
        in.specimenZ[i] = z[i];
        in.specimenConc[i] = w[i];
    }
    orvane::sim::SeededRandom noise(seed);
    const orvane::sim::DriverOutput run = orvane::sim::RunSimulation(in, noise);
    // Starting from zeros gives callers exactly kChannels values even if the driver returns a
    // shorter spectrum; a longer one is cut.
    std::vector<float> counts(kChannels, 0.0f);
    const int m = std::min<int>(kChannels, static_cast<int>(run.spectrum.size()));
    for (int c = 0; c < m; ++c) counts[c] = static_cast<float>(run.spectrum[c]);
    return counts;
}

namespace {

// Set C: a light element (O in half the spectra, C and N in a quarter each) beside 1-4
// heavier elements of the pool; per heavier atom U(0.5, 2.5) oxygen or U(0.3, 1.0) carbon or
// nitrogen atoms; a trace of U(1, 2) wt% of one more element of the pool in a third.
std::vector<Spectrum> MakeLightSet(const Table& table, int count)
{
    const std::vector<int> pool = Pool();
    std::mt19937_64 rng(1603);
    const float energies[5] = {10.0f, 15.0f, 20.0f, 25.0f, 30.0f};
    std::vector<Spectrum> out;
    // A rejected candidate adds nothing to the set but has already advanced the generator, so the
    // next pass draws a new composition for the same index. The count only ends the loop and never
    // enters a draw, which keeps shorter sets prefixes of longer ones.
    while (static_cast<int>(out.size()) < count) {
        Spectrum s;
        s.set = 'C';
        s.detector = kThin;
        s.index = static_cast<int>(out.size());
        const double kind = Uniform(rng);
        // These three lie below the pool's lowest Z of 11, so the light element can't duplicate a
        // drawn one.
        const int light = kind < 0.5 ? 8 : (kind < 0.75 ? 6 : 7);
        const int n = 1 + std::min(3, static_cast<int>(Uniform(rng) * 4.0));
        std::vector<int> left = pool;
        // Drawing removes the element from the remaining pool, so a composition never repeats one,
        // the trace included.
        auto draw = [&] {
            const int k = std::min(static_cast<int>(left.size()) - 1,
                                   static_cast<int>(Uniform(rng) * static_cast<double>(left.size())));
            const int z = left[k];
            left.erase(left.begin() + k);
            return z;
        };
        std::vector<double> moles;
        double heavyAtoms = 0.0;
        for (int i = 0; i < n; ++i) {
            s.z.push_back(draw());
            moles.push_back(0.05 + Uniform(rng));
            heavyAtoms += moles.back();
        }
        const double ratio = light == 8 ? 0.5 + 2.0 * Uniform(rng) : 0.3 + 0.7 * Uniform(rng);
        s.z.push_back(light);
        moles.push_back(ratio * heavyAtoms);
        double mass = 0.0;
        std::vector<double> grams;
        for (std::size_t i = 0; i < s.z.size(); ++i) {
            // Field 36 turns atom amounts into masses: one mole of iron with ratio 1.5 oxygen
            // gives about 55.8 and 24.0 g, hence weights near 0.70 and 0.30.
            grams.push_back(moles[i] * table[s.z[i]].v[36]);
            mass += grams.back();
        }
        for (double g : grams) s.weight.push_back(static_cast<float>(g / mass));
        const bool withTrace = Uniform(rng) < 1.0 / 3.0;
        // Trace element and weight are drawn even when unused, so the choice doesn't shift the
        // later draws.
        const int trace = draw();
        const float traceWeight = static_cast<float>(0.01 + 0.01 * Uniform(rng));
        if (withTrace) {
            // Shrinking the others first keeps the sum at 1: with a trace of 0.015 they share
            // 0.985.
            for (float& w : s.weight) w *= 1.0f - traceWeight;
            s.z.push_back(trace);
            s.weight.push_back(traceWeight);
            s.trace = trace;
        }
        s.e0 = energies[std::min(4, static_cast<int>(Uniform(rng) * 5.0))];
        // Spreads times evenly on a logarithmic scale from 4 to 100 s; a draw of 0.5 gives 20 s,
        // or 100 000 counts at 5000 per second.
        const float seconds = static_cast<float>(4.0 * std::pow(25.0, Uniform(rng)));
        bool confusable = false;
        for (std::size_t i = 0; i < s.z.size() && !confusable; ++i)
            for (std::size_t j = i + 1; j < s.z.size() && !confusable; ++j)
                confusable = Confusable(table, s.z[i], s.z[j], LowestLine('C'));
        if (confusable) continue;
        s.counts = Simulate(s.z, s.weight, s.e0, false, 300000u + static_cast<unsigned>(s.index), s.detector, seconds);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

std::vector<Spectrum> MakeSet(const Table& table, char set, int count)
{
    if (set == 'C') return MakeLightSet(table, count);
    const std::vector<int> pool = Pool();
    std::mt19937_64 rng(set == 'A' ? 1601 : set == 'B' ? 1602 : 1604);
    const float energies[4] = {10.0f, 15.0f, 20.0f, 25.0f};
    std::vector<Spectrum> out;
    while (static_cast<int>(out.size()) < count) {
        Spectrum s;
        s.set = set;
        s.detector = set == 'T' ? kThin : kBe;
        s.index = static_cast<int>(out.size());
        const int n = 1 + std::min(4, static_cast<int>(Uniform(rng) * 5.0));
        std::vector<int> left = pool;
        for (int i = 0; i < n; ++i) {
            const int k = std::min(static_cast<int>(left.size()) - 1,
                                   static_cast<int>(Uniform(rng) * static_cast<double>(left.size())));
            s.z.push_back(left[k]);
            left.erase(left.begin() + k);
        }
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            // The offset keeps weights above zero, but after scaling one of five elements can fall
            // to about 0.012, below the default share that Present asks for.
            s.weight.push_back(static_cast<float>(0.05 + Uniform(rng)));
            sum += s.weight.back();
        }
        for (float& w : s.weight) w = static_cast<float>(w / sum);
        s.e0 = energies[std::min(3, static_cast<int>(Uniform(rng) * 4.0))];
        bool confusable = false;
        for (int i = 0; i < n && !confusable; ++i)
            for (int j = i + 1; j < n && !confusable; ++j) confusable = Confusable(table, s.z[i], s.z[j]);
        if (confusable) continue;

        // Bases 100 000 apart keep the noise seeds of the sets from meeting while a set stays
        // below that size; spectrum 40 of set T, for example, gets seed 400040.
        const unsigned base = set == 'A' ? 100000u : set == 'B' ? 200000u : 400000u;
        s.counts = Simulate(s.z, s.weight, s.e0, set == 'B', base + static_cast<unsigned>(s.index), s.detector);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace magicid_corpus
