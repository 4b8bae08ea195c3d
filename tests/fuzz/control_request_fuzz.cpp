// A host's control file with arbitrary contents: the request reader decides and reads
// every value without leaving the ranges the windows index with.
#include "app/text_helpers.h"
#include "chart/external_control.h"
#include "fuzz_file.h"

using namespace orvane::extctl;

// Writes the input out as a control file, reads it through one Snapshot with each request reader
// in turn and aborts when a result leaves its range. The control state is reset first, so that one
// input's outcome does not hang on those before it. Numeric results are checked against limits,
// and texts meant for an edit must be empty or a number.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::writeInput(data, size, kControlFileName);
    ResetExternalControlState();
    Snapshot snap(path);
    for (const bool serving : {false, true}) {
        const TickPlan plan = PlanTick(snap, false, serving, true);
        if (plan.placement.top < -kPositionLimit || plan.placement.top > kPositionLimit)
            std::abort();
    }
    ApplyQuellixKey(snap);
    for (const bool withConc : {false, true}) {
        const MarkRequest r = ReadMarkRequest(snap, withConc);
        if (r.count < 0 || r.count > kMaxEntries || static_cast<int>(r.marks.size()) > r.count)
            std::abort();
        for (const Mark& m : r.marks) {
            // toInt gives 0 for text that is not a number, so a mark with such text fails the
            // check z < 3 as well.
            const int z = m.atomicNumber.toInt();
            if (m.row < 0 || m.row >= r.count || z < 3 || z > 95)
                std::abort();
        }
    }
    // What reaches an edit is empty or a number.
    const auto numberOrEmpty = [](const QString& t) { return t.isEmpty() || IsNumberText(t); };
    const ResultLabels l = ReadResultLabels(snap, true);
    if (!numberOrEmpty(l.e0Text) || !numberOrEmpty(l.tiltText))
        std::abort();
    const EnergyRequest e = ReadEnergyRequest(snap, true);
    if (!numberOrEmpty(e.energy))
        std::abort();
    const ElementRequest el = ReadElementRequest(snap);
    if (el.valid && (el.atomicNumber.toInt() < 3 || el.atomicNumber.toInt() > 95))
        std::abort();
    (void)ReadSimulOxides(snap);
    (void)snap.answer("Handles", "Start", "no");
    return 0;
}
