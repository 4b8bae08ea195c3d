// Support of the chart and text pad window tests: a program folder with the generated
// tables, its own settings store, services that never wait, a scripted message responder
// and all windows created as the program creates them (timers stopped).
#pragma once

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/windows.h"
#include "elements/current_element.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "simulation/simulation_state.h"
#include "support/window_program.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace charttest {

// The windows are created at once unless `create` is false.
struct Program : apptest::WindowProgram {
    explicit Program(bool withTables = true, bool create = true) : WindowProgram(withTables, create) {}
};

}  // namespace charttest
