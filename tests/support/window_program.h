// A running program for window tests: a temporary program folder with the generated
// tables (or none), its own settings store, services that never wait, a scripted message
// responder, and all windows created as the program creates them, with their timers
// stopped so that tests call the handlers themselves. Header only: it needs the windows.
#pragma once

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/windows.h"
#include "elements/TElementSelection.h"
#include "elements/current_element.h"
#include "elements/engine_data_file.h"
#include "platform/dialogs.h"
#include "simulation/simulation_state.h"
#include "support/program_folder.h"

#include <QFile>
#include <QLabel>
#include <QString>

namespace apptest {

// The state the element windows read and write, back at its start values.
inline void ResetElementState()
{
    CurrentAtomicNumber.clear();
    IntensityViewActive = 0;
    MacViewActive = 0;
    SpectrumViewActive = 0;
    SelectedLineEnergy = 0;
    SelectedLineEnergyText.clear();
    SelectedLineName.clear();
    ElementNumberText.clear();
    ElementDensity = 0;
    LineTable = {};
    EdgeEnergyTexts = {};
    EdgeEnergies = {};
    YieldTexts = {};
    LineIntensitiesLoaded = 0;
    EngineDataLoaded = 0;
    EngineDataRebuildPending = 0;
}

// Puts element `z` into the element window, with its line intensities, as a user typing its
// number would.
inline void OpenElement(const QString& z)
{
    ElementSelection->AtNumber->setText(z);
    CurrentAtomicNumber = z;
    ElementSelection->Refresh();
    if (!LineIntensitiesLoaded)
        ElementSelection->GetLineIntensities();
}

class WindowProgram {
public:
    // With `withTables` the generated tables are copied into the folder; with `create`
    // the windows are created at once (otherwise call start()).
    explicit WindowProgram(bool withTables = true, bool create = false)
    {
        ResetProgramState();
        ResetElementState();
        if (withTables)
            for (const char* table : {"EdxData1.DBF", "EdxData2.DBF"})
                QFile::copy(QStringLiteral(ORVANE_BIN_DIR "/") + QLatin1String(table),
                            folder.path(QLatin1String(table)));
        folder.touch(ExecutableName());
        if (create)
            start();
    }
    ~WindowProgram()
    {
        DestroyAllWindows();
        ResetProgramState();
        ResetElementState();
    }
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    // Whether the build's generated tables exist; a test that needs them fails without
    // them: QVERIFY2(program.tablesBuilt(), program.missingTables()).
    bool tablesBuilt() const { return MissingTablesMessage().isEmpty(); }
    QByteArray missingTables() const { return MissingTablesMessage().toLocal8Bit(); }
    void start()
    {
        CreateAllWindows();
        for (TagTimer* t : {ORVANE->TimerTestDataHandling, ORVANE->TimerStart, ORVANE->TimerExternControl})
            t->stop();
        ORVANE->TimerTestDataHandling->Tag = 0;
    }
    QString path(const QString& name) const { return folder.path(name); }

    ProgramFolder folder{false};
    FakeServices services;
    orvane::dialogs::ScriptedResponder responder;
};

}  // namespace apptest
