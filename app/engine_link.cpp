// Forwarding of the frame's engine setters. The engine's procedure is called from here
// once the engine library is linked into the frame; until then the value is only kept.
#include "app/engine_link.h"

namespace {
EngineLinkLog gLog;
}

EngineLinkLog& engineLinkLog() { return gLog; }

void EngineSetCarbonCoatThickness(float thicknessUm)
{
    ++gLog.carbonCoatCalls;
    gLog.lastCarbonCoatUm = thicknessUm;
    // Forwards to the engine: SET_CARBON_COAT_THICKNESS_P(thicknessUm).
}
