// Support of the element window tests: a program folder with the generated tables, its own
// settings store, services that never wait, a scripted message responder, and all windows
// created as the program creates them. The timers are stopped; tests call the handlers.
#pragma once

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/windows.h"
#include "elements/current_element.h"
#include "elements/engine_data_file.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "simulation/simulation_state.h"
#include "support/window_program.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace elemtest {

using Program = apptest::WindowProgram;

}  // namespace elemtest
