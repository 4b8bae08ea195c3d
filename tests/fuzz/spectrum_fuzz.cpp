// One spectrum reader (ORVANE_FUZZ_FORMAT: 1 EMSA, 2 SPC, 3 MCA, 4 WDS) on arbitrary file
// contents: a read either fails and leaves the import state as it was, or leaves a state
// the spectrum window can show (whole channel count within the channels, finite width > 0).
#include "fuzz_file.h"
#include "simulation/simulation_state.h"
#include "simulation/spectrum_files.h"

#include <cmath>

using namespace orvane::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const char* names[] = {"", "f.msa", "f.spc", "f.mca", "f.wds"};
    const QString path = fuzz::writeInput(data, size, names[ORVANE_FUZZ_FORMAT]);
    const auto before = ImportedSpectrum;
    const float widthBefore = ImportedChannelWidthKeV;
    const SpectrumReadResult r = ReadSpectrumFile({path, ORVANE_FUZZ_FORMAT, false, QStringLiteral("20")});
    if (r.failed) {
        if (ImportedSpectrum != before || ImportedChannelWidthKeV != widthBefore)
            std::abort();
        return 0;
    }
    const int limit = ORVANE_FUZZ_FORMAT == 4 ? kImportChannels : kTextImportChannels;
    if (!(ImportedChannelCount >= 0 && ImportedChannelCount <= limit)
        || !std::isfinite(ImportedChannelWidthKeV) || !(ImportedChannelWidthKeV > 0)
        || !std::isfinite(ImportedOffsetKeV) || r.x.size() != r.y.size())
        std::abort();
    return 0;
}
