// Shared test support of the application frame: a temporary program folder with small
// atomic-data tables and its own settings store, and recording process services.
#pragma once

#include "platform/system.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace apptest {

// The build's program folder, where the build writes the generated tables EdxData1.DBF
// and EdxData2.DBF.
QString GeneratedTablesFolder();
// Every build writes the generated tables, so their absence means the table generator
// failed: a test that needs them fails with this message rather than skipping. "" when
// both tables are there.
QString MissingTablesMessage();

// Writes EdxData1.DBF and EdxData2.DBF with one record per atomic number first..last into
// `folder`. Iron (26) carries its published K and L energies (Fe Ka1 6.404 keV,
// Ka2 6.391, Kb1 7.058, La1 0.705, K edge 7.112 keV); other elements symbol "E<z>".
void WriteTestTables(const QString& folder, int first = 3, int last = 95);
// Writes a file that is not a dBase table.
void WriteGarbage(const QString& path);

// A program folder in a temporary directory: ORVANE_PROGRAM_DIR points at it and the
// settings store is a file inside it. Restores both on destruction.
class ProgramFolder {
public:
    explicit ProgramFolder(bool withTables = true);
    ~ProgramFolder();
    QString dir() const;  // with trailing '/'
    QString settingsFile() const;
    QString path(const QString& name) const { return dir() + name; }
    void touch(const QString& name) const;  // an empty file

private:
    QTemporaryDir tmp_;
    QString oldEnv_;
    bool hadEnv_ = false;
};

struct StartCall {
    QString program;
    QString workingDir;
    QStringList env;
};

// Services that never wait: pauses and message pumps are counted, starts recorded.
class FakeServices : public orvane::sys::Services {
public:
    FakeServices() { orvane::sys::setServices(this); }
    ~FakeServices() override { orvane::sys::setServices(nullptr); }
    void pause(int ms) override { pauses.push_back(ms); }
    void processMessages() override { ++messagePumps; }
    void beep() override {}
    QDateTime now() override { return clock; }
    bool startProgram(const QString& program, const QString& workingDir,
                      const QStringList& extraEnv) override
    {
        starts.push_back({program, workingDir, extraEnv});
        return true;
    }

    std::vector<int> pauses;
    int messagePumps = 0;
    std::vector<StartCall> starts;
    QDateTime clock = QDateTime::fromMSecsSinceEpoch(1700000000000LL);
};

// Puts the program-wide state of the frame back to its initial values.
void ResetProgramState();

}  // namespace apptest
