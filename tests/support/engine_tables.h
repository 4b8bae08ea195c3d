// Test support: hands the element records of the generated tables to the process-wide
// engine, as the program does after loading its engine data file. For GoogleTest fixtures
// (call from SetUpTestSuite); needs ORVANE_BIN_DIR, the folder of the generated tables.
#pragma once

#include "support/generated_tables.h"

#include <gtest/gtest.h>

#include <QString>

namespace enginetest {

inline void TransferGeneratedTablesToEngine()
{
    const auto data = ReadGeneratedTables(QStringLiteral(ORVANE_BIN_DIR));
    ASSERT_TRUE(data.has_value()) << "the generated tables are missing: build the target orvane_tables";
    TransferRecordsToEngine(*data);
}

}  // namespace enginetest
