// Cost of INI reads: every read goes to the file afresh (a host may change it between two
// reads), so a read of a small settings file must cost a small read. Budget: readString on
// a 2 kB file <= 40 us. The snapshot is what many reads of one file use instead.
#include "platform/ini.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QByteArray settingsText(int bytes)
{
    QByteArray text = "[Handles]\r\nStart=new\r\nFunction=PSE2\r\n[Flags]\r\n";
    for (int k = 1; text.size() < bytes; ++k)
        text += "Key" + QByteArray::number(k) + "=value " + QByteArray::number(k * 7) + "\r\n";
    text += "[Last]\r\nWanted=found\r\n";
    return text;
}

QString fileOf(int bytes)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s%1.ini").arg(bytes));
    if (!QFile::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(settingsText(bytes)) < 0)
            std::abort();
    }
    return path;
}

void BM_ReadString(benchmark::State& state)
{
    const orvane::ini::IniFile ini(fileOf(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.readString(QStringLiteral("Last"), QStringLiteral("Wanted"), QString()));
}
BENCHMARK(BM_ReadString)->Arg(2048)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

void BM_SnapshotThirtyReads(benchmark::State& state)
{
    const QString path = fileOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto snap = orvane::ini::IniSnapshot::fromFile(path, 16 * 1024 * 1024);
        for (int k = 1; k <= 30; ++k)
            benchmark::DoNotOptimize(snap.readString(QStringLiteral("Flags"), QStringLiteral("Key%1").arg(k), QString()));
    }
}
BENCHMARK(BM_SnapshotThirtyReads)->Arg(2048)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

void BM_SnapshotParseOnly(benchmark::State& state)
{
    const QByteArray text = settingsText(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(orvane::ini::IniSnapshot(text));
}
BENCHMARK(BM_SnapshotParseOnly)->Arg(2048)->Arg(64 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
