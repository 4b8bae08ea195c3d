// Test and benchmark support: the element records of the program's generated tables, read as
// the program reads its engine data file (built from the tables, then parsed).
#pragma once

#include "elements/engine_data_file.h"
#include "engine/engine.h"

#include <QFileInfo>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace enginetest {

// The 96 records and symbols of the generated tables in `dir`, or nothing when the tables
// are missing or incomplete.
inline std::optional<orvane::enginedata::ParsedData> ReadGeneratedTables(const QString& dir)
{
    if (!QFileInfo::exists(dir + QStringLiteral("/EdxData1.DBF")))
        return std::nullopt;
    const auto built = orvane::enginedata::BuildEngineDataImage(dir, [](int) {});
    if (!built.complete)
        return std::nullopt;
    return orvane::enginedata::ParseEngineDataImage(built.image);
}

// Hands every record to the process-wide engine, as the program does after loading its
// engine data file (the simulator's specimen road reads that engine).
inline void TransferRecordsToEngine(const orvane::enginedata::ParsedData& data)
{
    for (int z = 0; z < orvane::enginedata::kElementCount; ++z)
        orvane::DATA_TRANSFER_P(data.records[static_cast<std::size_t>(z)].data(), z);
}

// The records of the generated tables in `dir`, read once per process and handed to the
// process-wide engine (empty when the tables are missing).
inline const std::vector<std::array<float, 72>>& GeneratedTableRecords(const QString& dir)
{
    static const std::vector<std::array<float, 72>> records = [&dir] {
        std::vector<std::array<float, 72>> out;
        if (const auto data = ReadGeneratedTables(dir)) {
            out.assign(data->records.begin(), data->records.end());
            TransferRecordsToEngine(*data);
        }
        return out;
    }();
    return records;
}

}  // namespace enginetest
