// Shared set-up of the window benchmarks: the running program on the offscreen platform,
// iron in the element window and the spectrum window at 1200 × 700 pixels.
#pragma once

#include "support/window_program.h"

#include "elements/TElementSelection.h"
#include "elements/current_element.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_state.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace benchwin {

// Starts the program with iron and the spectrum window shown at 1200 × 700; with
// `simulate` the element window computes one spectrum first.
inline std::unique_ptr<apptest::WindowProgram> StartIronSpectrumWindow(bool simulate)
{
    auto program = std::make_unique<apptest::WindowProgram>(true, true);
    DetectorParams = {8.0f, 79.0f, 3.0f, 0.02f, 0.1f, 0.0f, 1.0f, 0.0f};
    apptest::OpenElement(QStringLiteral("26"));
    SpectDisplay->show();
    SpectDisplay->resize(1200, 700);
    if (simulate)
        ElementSelection->SpeedButtonSpectrumClick(ElementSelection);
    QCoreApplication::processEvents();
    return program;
}

// main() of a window benchmark: the application on the offscreen platform, `start` before
// the registered benchmarks run and `finish` after them (it ends the program).
inline int RunWindowBenchmarks(int argc, char** argv, const std::function<void()>& start,
                               const std::function<void()>& finish)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    start();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    finish();
    return 0;
}

}  // namespace benchwin
