// Program-wide state of the guided demonstration.
#pragma once

extern int DemoStep;  // step counter of the demonstration script (0)
