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
#include "support/program_folder.h"

#include <QFile>
#include <QtTest>

#include <memory>

namespace charttest {

class Program {
public:
    explicit Program(bool withTables = true, bool create = true)
    {
        apptest::ResetProgramState();
        folder = std::make_unique<apptest::ProgramFolder>(false);
        if (withTables)
            for (const char* table : {"EdxData1.DBF", "EdxData2.DBF"})
                QFile::copy(QStringLiteral(ORVANE_BIN_DIR "/") + QLatin1String(table),
                            folder->path(QLatin1String(table)));
        folder->touch(ExecutableName());
        services = std::make_unique<apptest::FakeServices>();
        responder = std::make_unique<orvane::dialogs::ScriptedResponder>();
        if (create)
            start();
    }
    void start()
    {
        CreateAllWindows();
        for (TagTimer* t : {ORVANE->TimerTestDataHandling, ORVANE->TimerStart, ORVANE->TimerExternControl})
            t->stop();
        ORVANE->TimerTestDataHandling->Tag = 0;
    }
    ~Program()
    {
        DestroyAllWindows();
        responder.reset();
        services.reset();
        folder.reset();
        apptest::ResetProgramState();
        CurrentAtomicNumber.clear();
        SpectrumViewActive = 0;
        IntensityViewActive = 0;
        MacViewActive = 0;
        LineIntensitiesLoaded = 0;
    }
    bool tablesBuilt() const { return QFile::exists(QStringLiteral(ORVANE_BIN_DIR "/EdxData1.DBF")); }

    std::unique_ptr<apptest::ProgramFolder> folder;
    std::unique_ptr<apptest::FakeServices> services;
    std::unique_ptr<orvane::dialogs::ScriptedResponder> responder;
};

}  // namespace charttest
