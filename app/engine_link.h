// The few engine setters that the application frame calls, in one place so that the
// frame does not depend on the engine's build and tests can see what was handed over.
#pragma once

// Hands the carbon-coat thickness to the engine (SET_CARBON_COAT_THICKNESS_P).
// `thicknessUm` in micrometres (the frame stores nanometres and passes nm * 0.001).
void EngineSetCarbonCoatThickness(float thicknessUm);

// What the frame last handed to the engine, for tests.
struct EngineLinkLog {
    int carbonCoatCalls = 0;          // number of EngineSetCarbonCoatThickness calls
    float lastCarbonCoatUm = 0.0f;    // value of the last call
};
EngineLinkLog& engineLinkLog();
