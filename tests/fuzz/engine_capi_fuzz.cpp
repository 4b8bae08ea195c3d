// The engine's C interface as a host drives it, on arbitrary values: a spectrum handed with
// any calibration, resolution, E0, geometry and detector (every float bit pattern, NaN and
// infinities included), a short list, then a sequence of the evaluation's and the fits'
// procedures. Nothing may read or write outside an array or convert a value out of range
// (the sanitizers abort), and what the engine hands back stays inside its ranges.
//
// The library is the one built (liborvane_engine.so); its atomic data come from the
// generated tables of this build, handed through DATA_TRANSFER_P as a host hands them.
#include "elements/engine_data_file.h"
#include "tests/support/steel_spectrum.h"
#include "engine/capi/orvane_engine.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Reads the input front to back; past its end every value is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    float real()
    {
        std::uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) bits |= static_cast<std::uint32_t>(byte()) << (8 * k);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    bool done() const { return pos_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_, pos_ = 0;
};

void Check(bool ok)
{
    if (!ok) std::abort();
}

// A spectrum transfer with the input's calibration, resolution, E0, geometry and detector.
void Transfer(Input& in, const std::vector<float>& spectrum)
{
    const float offset = in.real(), gain = in.real(), noise = in.real(), fano = in.real(), e0 = in.real();
    float angles[5], detector[8];
    for (float& a : angles) a = in.byte() & 1 ? in.real() : 0.0f;
    angles[1] = in.byte() & 1 ? in.real() : 0.6109f;
    const float be[8] = {8, 79, 3, 0.02f, 0.1f, 0, 1, 0};
    for (int k = 0; k < 8; ++k) detector[k] = in.byte() & 1 ? in.real() : be[k];
    const std::uint8_t flags = in.byte();
    SPECTRUM_TRANSFER_P(spectrum.data(), ORVANE_CHANNELS, offset, gain, noise, fano, e0, flags & 1, angles, detector,
                        (flags >> 1) & 1, (flags >> 2) & 1, (flags >> 3) & 1, (flags >> 4) & 1, 1);
}

// One procedure of a host's evaluation or fits, chosen by the input.
void Step(Input& in, const std::vector<float>& spectrum)
{
    const std::uint8_t op = in.byte();
    switch ((op & 15) % 14) {  // the high bits choose a procedure's options
    case 0: BREMSSTRAHLUNG_P(); break;
    case 1: BAYES_DECONV_P(0, op >> 4 & 1, 1, op >> 5 & 1); break;
    case 2: PU_ZAF_P(op >> 4 & 1, 0); break;
    case 3: Transfer(in, spectrum); break;
    case 4: {
        const float offset = in.real(), gain = in.real(), noise = in.real(), fano = in.real();
        CALIBRATION_TRANSFER_P(offset, gain, noise, fano);
        break;
    }
    case 5: {
        float angles[5] = {0, in.real(), in.real(), 0, 0};
        EXCITATION_TRANSFER_P(in.real(), angles);
        break;
    }
    case 6: e0_estimate(); break;
    case 7: HINTERGRUND_BEREICHE_P(op >> 4 & 3, op >> 6 & 1); break;
    case 8: LINEAR_UNTERGRUND_P(); break;
    case 9:
        ESCAPE_CORRECTION_P();
        SHELF_CORRECTION_P(1);
        TAIL_CORRECTION_P(1);
        break;
    case 10: {
        float gain = op >> 4 & 1 ? in.real() : 0.0f, offset = 0;
        CALIB_OPT_P(&gain, &offset, op >> 5 & 1);
        break;
    }
    case 11: {
        float fwhm = op >> 4 & 1 ? in.real() : 0.0f;
        RESOL_OPT_P(&fwhm);
        break;
    }
    case 12: {
        float e0 = 0;
        BREMSSTRAHLUNG_OPTIMIERUNG_E0_P(&e0);
        break;
    }
    default: {
        float sum = 0, model = 0;
        const float e1 = in.real(), e2 = in.real();
        GET_ROI_P(e1, e2, &sum, &model);
        peak_search();
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto built = orvane::enginedata::BuildEngineDataImage(QStringLiteral(ORVANE_BIN_DIR), [](int) {});
    const auto data = orvane::enginedata::ParseEngineDataImage(built.image);
    Check(built.complete && data.has_value());
    for (int z = 0; z <= ORVANE_MAX_Z; ++z) DATA_TRANSFER_P(data->records[static_cast<std::size_t>(z)].data(), z);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<float> spectrum = orvane_test::SteelSpectrum(ORVANE_CHANNELS);
    Input in(data, size);
    Transfer(in, spectrum);
    std::int32_t z[30] = {}, series[30] = {};
    float ea[30] = {-1}, eb[30] = {}, oxy[30] = {}, fc[30] = {};
    std::uint8_t ex[30] = {}, fx[30] = {};
    const int n = in.byte() % 5;
    for (int i = 0; i < n; ++i) {
        z[i] = in.byte() % 100;
        series[i] = in.byte() % 4;
    }
    ELEMENTS_TRANSFER_P(n, z, series, ea, eb, ex, 0, oxy, fx, fc);
    // A few procedures per input: the fits compare dozens of models each.
    for (int k = 0; k < 6 && !in.done(); ++k) Step(in, spectrum);

    std::int32_t first = 0, last = 0, a[50], b[50], count = 0;
    GET_SPECTRUM_REGION_P(&first, &last);
    Check(first >= 0 && first < ORVANE_CHANNELS && last >= 0 && last < ORVANE_CHANNELS);
    REGIONS_TRANSFER_BACK_P(a, b, &count);
    Check(count >= 0 && count <= 50);
    std::int32_t listed = 0, lz[30], ls[30];
    float conc[30];
    GET_ELEM_AND_CONC_P(&listed, lz, ls, conc);
    Check(listed >= 0 && listed <= 30);
    return 0;
}
