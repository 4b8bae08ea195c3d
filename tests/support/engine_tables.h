// Test support: hands the element records of the generated tables to the process-wide
// engine, as the program does after loading its engine data file. For GoogleTest fixtures
// (call from SetUpTestSuite); needs ORVANE_BIN_DIR, the folder of the generated tables.
#pragma once

#include "elements/engine_data_file.h"
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QString>

namespace enginetest {

inline void TransferGeneratedTablesToEngine()
{
    const QString dir = QStringLiteral(ORVANE_BIN_DIR);
    ASSERT_TRUE(QFileInfo::exists(dir + "/EdxData1.DBF"))
        << "the generated tables are missing: build the target orvane_tables";
    const auto built = orvane::enginedata::BuildEngineDataImage(dir, [](int) {});
    ASSERT_TRUE(built.complete);
    const auto parsed = orvane::enginedata::ParseEngineDataImage(built.image);
    ASSERT_TRUE(parsed.has_value());
    for (int z = 0; z < orvane::enginedata::kElementCount; ++z)
        orvane::DATA_TRANSFER_P(parsed->records[z].data(), z);
}

}  // namespace enginetest
