// A host written in C from the public header alone (capi_header_c.c, given a folder): it
// reads the engine data file the program writes and a spectrum of the program's own
// simulator, and runs the evaluation loop through the library until the warning clears.
// This test writes the two files and runs that host.
#include "elements/engine_data_file.h"
#include "simulated_specimen.h"
#include "support/engine_tables.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

TEST(CApiHost, CHostLoopSettlesFromTheHeaderAlone)
{
    enginetest::TransferGeneratedTablesToEngine();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // The engine data file, as the program builds it from its two tables.
    const auto built = orvane::enginedata::BuildEngineDataImage(QStringLiteral(ORVANE_BIN_DIR), {});
    ASSERT_TRUE(built.complete);
    ASSERT_TRUE(orvane::enginedata::WriteEngineDataFile(dir.filePath(QStringLiteral("OrvaneData3.dat")), built.image));

    // Stainless steel at 20 kV behind beryllium, without artefacts.
    const auto spectrum =
        simspec::Simulate({{26, 0.72f}, {24, 0.18f}, {28, 0.08f}, {25, 0.02f}}, 20, simspec::Window::Be, 3801);
    const std::string spectrum_path = dir.filePath(QStringLiteral("spectrum.txt")).toStdString();
    FILE* f = std::fopen(spectrum_path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    for (float v : spectrum) std::fprintf(f, "%.9g\n", static_cast<double>(v));
    ASSERT_EQ(std::fclose(f), 0);

    const std::string command =
        std::string("'") + ORVANE_CAPI_HOST_C + "' '" + QDir(dir.path()).absolutePath().toStdString() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
