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

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace elemtest {

class QuietServices : public orvane::sys::Services {
public:
    QuietServices() { orvane::sys::setServices(this); }
    ~QuietServices() override { orvane::sys::setServices(nullptr); }
    void pause(int) override {}
    void processMessages() override { ++pumps; }
    void beep() override { ++beeps; }
    bool startProgram(const QString&, const QString&, const QStringList&) override { return true; }
    int pumps = 0;
    int beeps = 0;
};

// Puts the state the element windows read and write back to its start values.
inline void ResetElementState()
{
    LanguageGerman = 0;
    ProgramDir.clear();
    ActiveFormCode = 0;
    ScreenScale = 1.0f;
    DockingShift = 0;
    MultiMonitor = 0;
    PluginMode = 0;
    ExternalControlMode = 0;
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

class Program {
public:
    explicit Program(bool withTables = true)
    {
        ResetElementState();
        qputenv("ORVANE_PROGRAM_DIR", QFile::encodeName(dir.path()));
        orvane::registry::setStorageFile(dir.filePath(QStringLiteral("settings.conf")));
        if (withTables)
            for (const char* t : {"EdxData1.DBF", "EdxData2.DBF"})
                QFile::copy(QStringLiteral(ORVANE_BIN_DIR "/") + QLatin1String(t),
                            dir.filePath(QLatin1String(t)));
    }
    ~Program()
    {
        DestroyAllWindows();
        qunsetenv("ORVANE_PROGRAM_DIR");
        ResetElementState();
    }
    bool tablesBuilt() const
    {
        return QFile::exists(QStringLiteral(ORVANE_BIN_DIR "/EdxData1.DBF"));
    }
    void start()
    {
        CreateAllWindows();
        for (TagTimer* t : {ORVANE->TimerTestDataHandling, ORVANE->TimerStart,
                            ORVANE->TimerExternControl})
            t->stop();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QuietServices services;
    orvane::dialogs::ScriptedResponder responder;
};

}  // namespace elemtest
