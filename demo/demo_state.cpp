// Definition of the demonstration's program-wide state.
#include "demo/demo_state.h"

int DemoStep = 0;
