// Support of the chart and text pad window tests: a program folder with the generated
// tables, its own settings store, services that never wait, a scripted message responder
// and all windows created as the program creates them (timers stopped).
#pragma once

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/windows.h"
#include "chart/external_control.h"
#include "elements/current_element.h"
#include "platform/dialogs.h"
#include "platform/ini.h"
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

// A program started as a plug-in: orvane.ctr exists before the windows are created.
struct PluginProgram : Program {
    explicit PluginProgram(const QByteArray& firstFile = "[Handles]\nStart=no\n") : Program(true, false)
    {
        orvane::extctl::ResetExternalControlState();
        writeControl(firstFile);
        start();
    }
    ~PluginProgram() { orvane::extctl::ResetExternalControlState(); }
    void writeControl(const QByteArray& text)
    {
        QFile f(path(QStringLiteral("orvane.ctr")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // A value of the control file, or of the composition file the program answers into.
    QString read(const char* section, const char* key) { return valueOf("orvane.ctr", section, key); }
    QString composerValue(const char* key) { return valueOf("orvane.cmp", "Data", key); }
    void tick() { ORVANE->TimerExternControlTimer(ORVANE); }

private:
    QString valueOf(const char* file, const char* section, const char* key)
    {
        orvane::ini::IniFile f(path(QLatin1String(file)));
        return f.readString(QLatin1String(section), QLatin1String(key), QStringLiteral("<none>"));
    }
};

}  // namespace charttest
