// Known concentrations: the host fixes the weight fractions of some elements of the list.
#include "engine/engine.h"
#include "engine/engine_internal.h"

namespace orvane {

// Matching is by atomic number against the current element_list, so the list must be filled first;
// the light-element routes then put elem_fixed_conc in place of the fraction they compute.
void Engine::KNOWN_CONCENTRATIONS_P(int n, const std::int32_t z[kListSize], const float conc[kListSize],
                                    const float extra[kListSize])
{
    if (!z || !conc || !extra) return;
    n = detail::clamp_int(n, 0, kListSize);
    fixed_flags_any = false;
    const int count = detail::clamp_int(element_count, 0, kListSize);
    for (int i = 1; i <= count; ++i) {
        // The scan runs on after a match: with z = {8, 8} the second conc and extra win for
        // oxygen.
        for (int k = 0; k < n; ++k) {
            if (element_list[i].z != z[k]) continue;
            fixed_flags_any = true;
            elem_fixed[i] = true;
            elem_fixed_conc[i] = conc[k];
            elem_fixed_extra[i] = extra[k];
        }
    }
}

void KNOWN_CONCENTRATIONS_P(int n, const std::int32_t z[kListSize], const float conc[kListSize],
                            const float extra[kListSize])
{
    engine().KNOWN_CONCENTRATIONS_P(n, z, conc, extra);
}

}  // namespace orvane
