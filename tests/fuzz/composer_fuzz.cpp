// The composer's files on arbitrary contents (ORVANE_FUZZ_STORE 0: the state file
// orvane.cmp, 1: the store composer.ini): whatever is read stays inside the grid and the
// element range, and nothing a file says makes a read run long.
#include "fuzz_file.h"
#include "simulation/composer_files.h"

using namespace orvane::composer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
#if ORVANE_FUZZ_STORE == 0
    const QString path = fuzz::writeInput(data, size, kStateFileName);
    const std::optional<ComposerState> s = ReadComposerState(path);
    if (!s || s->rowCount < 0 || s->rowCount > kMaxRows)
        std::abort();
    // What was read saves and reads back with the same rows.
    if (s->rowCount > 0 && SaveComposerState(path, *s)) {
        const std::optional<ComposerState> again = ReadComposerState(path);
        if (!again || again->rowCount != s->rowCount)
            std::abort();
    }
#else
    const QString path = fuzz::writeInput(data, size, kStoreFileName);
    const CompositionList list = ListCompositions(path, 0);
    if (list.entries.size() > kMaxStoredCompositions + 1)
        std::abort();
    for (int i = 0; i < static_cast<int>(list.entries.size()); ++i) {
        const LoadedComposition c = LoadComposition(path, i);
        if (c.status != LoadStatus::Loaded)
            continue;
        if (c.composition.count < 1 || c.composition.count > kMaxRows)
            std::abort();
        for (int r = 0; r < c.composition.count; ++r)
            if (c.composition.z[r] < 1 || c.composition.z[r] > 95 || !(c.composition.fractions[r] >= 0.0f)
                || !(c.composition.fractions[r] <= 1.0f))
                std::abort();
    }
#endif
    return 0;
}
