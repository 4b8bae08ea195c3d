// The program's one source of pseudo-random numbers for the simulation (counting noise,
// pile-up, the rate flicker, the composer's random specimen): the process services'
// generator, so that one seed (orvane::sys::seedRandom) fixes every draw of a session.
#pragma once

#include "simulation/random_source.h"

namespace orvane::sim {

// Draws from orvane::sys::services() (its randomUnit); holds no state of its own.
class ProgramRandom final : public RandomSource {
public:
    double uniform() override;
};

// The instance every simulation run of the program uses.
RandomSource& ProgramRandomSource();

}  // namespace orvane::sim
