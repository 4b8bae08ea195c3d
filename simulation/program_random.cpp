#include "simulation/program_random.h"

#include "platform/system.h"

namespace orvane::sim {

double ProgramRandom::uniform()
{
    const double u = orvane::sys::services().randomUnit();
    // A service that strays outside [0, 1) must not push a draw out of its range.
    return (u >= 0.0 && u < 1.0) ? u : 0.0;
}

RandomSource& ProgramRandomSource()
{
    static ProgramRandom source;
    return source;
}

}  // namespace orvane::sim
