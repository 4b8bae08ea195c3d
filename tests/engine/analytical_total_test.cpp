// The analytical total (the unnormalised sum a host reads as the quality of the analysis) of
// a spectrum the specimen composer exports, evaluated through the host's loop with the
// detector the composer simulated it with: the program's default detector, whose gold
// contact of 5 nm the engine takes for a detector with its own contact and dead layer.
//
// The background's E0 fit steps E0 by 0.1 kV while the counts near the end of the continuum
// outnumber the model or fall short of it; how often it steps depends on the count level.
// When the settlement puts E0 back to the given value, the background must be the one of
// that E0: one left filled at an E0 0.3-0.4 kV lower, scaled on a region near the end of the
// continuum, stood 15-20 % too high under every line, and the total dropped to 82-85 % at
// some count levels while the normalised composition stayed right.
#include "simulated_specimen.h"
#include "simulation/spectrum_files.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

using simspec::Part;

namespace {

// The composer's default detector: polymer window, 5 nm gold, 3 mm crystal, 0.05 um dead layer.
constexpr std::array<float, 8> kDefaultDetector = {0, 79, 3, 5, 0.05f, 2, 1, 0};

const std::vector<Part> kSteel = {{26, 0.70f}, {24, 0.18f}, {28, 0.12f}};

template <class T>
T Field(const QByteArray& record, int offset)
{
    T v;
    std::memcpy(&v, record.constData() + offset, sizeof v);
    return v;
}

struct Exported {
    std::vector<float> channels;
    float gain = 0;  // keV per channel
};

// The steel as the composer simulates it (noise on, 2000 cps for 100 s) and exports it, read
// back from the record as a host reads it.
Exported ExportedSteel(const std::array<float, 8>& detector, std::uint64_t seed)
{
    using namespace orvane::sim;
    DriverInput in;
    in.e0Text = "20";
    in.takeOffSpin = 35;
    in.takeOffAngle = 35.0f;
    in.detector = detector;
    in.thinWindow = true;
    in.engineDataLoaded = true;
    in.noise = true;
    in.fixCountRate = true;
    in.countRateCps = 2000.0f;
    in.countRateKcps = 2.0f;
    in.acqTimeText = "100";
    in.specimenCount = static_cast<int>(kSteel.size());
    for (size_t i = 0; i < kSteel.size(); ++i) {
        in.specimenZ[i] = kSteel[i].z;
        in.specimenConc[i] = kSteel[i].conc;
    }
    SeededRandom rng(seed);
    const DriverOutput out = RunSimulation(in, rng);

    SpcWriteInput w;
    w.fileName = "steel.spc";
    w.spectrum = std::span<const double>(out.spectrum.data(), out.spectrum.size());
    w.channelWidthKeV = out.channelWidthKeV;
    w.primEnergyText = "20";
    w.fwhmText = "130";
    w.acquisitionTimeS = 100.0f;
    w.takeOffAngle = 35.0f;
    w.detectorParams = detector;
    const QByteArray record = BuildSpcRecord(w);

    Exported e;
    e.gain = static_cast<float>(Field<std::int32_t>(record, 0x0180)) / 1000.0f;
    e.channels.resize(kSpcChannels);
    for (int c = 0; c < kSpcChannels; ++c)
        e.channels[c] = static_cast<float>(Field<std::int32_t>(record, kSpcDataOffset + 4 * c));
    return e;
}

struct Outcome {
    float total = 0;
    float e0 = 0;
};

Outcome HostTotal(const std::vector<float>& channels, float gain, const std::array<float, 8>& detector)
{
    auto e = simspec::FreshEngine();
    e->SPECTRUM_TRANSFER_P(channels.data(), simspec::kChannels, 0, gain, simspec::kNoise, simspec::kFano, 20.0f,
                           false, simspec::kAngles, detector.data(), false, false, false, false, true);
    simspec::List(*e, {{26, 1}, {24, 1}, {28, 1}});
    const simspec::HostLoop loop = simspec::EvaluateUntilSettled(*e);
    return {loop.result.total, e->beam_energy};
}

}  // namespace

// Contact layers 5 nm and its neighbours, six noise draws, counts scaled from half to eight
// times the export's. The region set the background ends with follows the noise of each
// draw and moves the total by up to 12 % at these counts (regions of a few hundred counts
// near the end of the continuum); a background left at another E0 than the evaluation's
// moved it by 15-18 %.
TEST(AnalyticalTotal, StaysNearOneHundredPercentAcrossCountLevels)
{
    enginetest::TransferGeneratedTablesToEngine();
    for (const float contact : {4.99f, 5.0f, 5.01f}) {
        std::array<float, 8> detector = kDefaultDetector;
        detector[3] = contact;
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            const Exported exported = ExportedSteel(detector, seed);
            ASSERT_FLOAT_EQ(exported.gain, 0.01f);
            for (double scale = 0.5; scale <= 8.0; scale *= 1.08) {
                std::vector<float> s = exported.channels;
                for (float& v : s) v *= static_cast<float>(scale);
                const Outcome r = HostTotal(s, exported.gain, detector);
                EXPECT_NEAR(r.total, 1.0, 0.15) << "contact " << contact << " nm, draw " << seed << ", counts x"
                                                << scale;
                EXPECT_FLOAT_EQ(r.e0, 20.0f);
            }
        }
    }
}
