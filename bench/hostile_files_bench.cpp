// Files the user may point the program at, read on the user-interface thread. Budgets: a
// damaged 16 MB composition store is refused in < 0.5 s; a 16 MB WDS file is refused in
// < 0.2 s; the largest store we write and the worst WDS file below the size limit are
// read in linear time (well under a second).
#include "platform/ini.h"
#include "simulation/composer_files.h"
#include "simulation/spectrum_files.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

using namespace orvane;

namespace {

QString writeFile(const QString& name, const QByteArray& bytes)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        std::abort();
    return path;
}

// A store whose count says a million entries and whose text is section after section.
QByteArray damagedStore(qint64 bytes)
{
    QByteArray t = "[ROOT]\nNrComposed=1000000\n";
    while (t.size() < bytes)
        t += "[COMPOSED" + QByteArray::number(t.size() % 1000) + "]\nComposeName=x\nNrElements=1\n";
    return t;
}

// The largest store the program writes: 1000 compositions of 30 rows.
QByteArray fullStore()
{
    QByteArray t = "[ROOT]\r\nNrComposed=1000\r\n";
    for (int k = 1; k <= composer::kMaxStoredCompositions; ++k) {
        t += "[COMPOSED" + QByteArray::number(k) + "]\r\nComposeName=Composition " + QByteArray::number(k)
             + "\r\nNrElements=30\r\nAtomUnits=no\r\n";
        for (int i = 1; i <= composer::kMaxRows; ++i)
            t += "Z" + QByteArray::number(i) + "=" + QByteArray::number(i + 2) + "\r\nC" + QByteArray::number(i)
                 + "=0.0333333333333333\r\n";
    }
    return t;
}

void BM_ListDamagedStore16MB(benchmark::State& state)
{
    const QString path = writeFile(QStringLiteral("damaged.ini"), damagedStore(16 * 1024 * 1024));
    for (auto _ : state) {
        const auto list = composer::ListCompositions(path, 0);
        if (!list.damaged)
            state.SkipWithError("a damaged store was listed");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ListDamagedStore16MB)->Unit(benchmark::kMillisecond);

void BM_ListDamagedStoreBelowLimit(benchmark::State& state)
{
    const QString path = writeFile(QStringLiteral("damaged4.ini"), damagedStore(composer::kMaxStoreBytes - 100));
    for (auto _ : state)
        benchmark::DoNotOptimize(composer::ListCompositions(path, 0));
}
BENCHMARK(BM_ListDamagedStoreBelowLimit)->Unit(benchmark::kMillisecond);

void BM_ListFullStore(benchmark::State& state)
{
    const QString path = writeFile(QStringLiteral("full.ini"), fullStore());
    for (auto _ : state) {
        const auto list = composer::ListCompositions(path, 0);
        if (list.entries.size() != composer::kMaxStoredCompositions + 1)
            state.SkipWithError("the full store did not list completely");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_ListFullStore)->Unit(benchmark::kMillisecond);

sim::SpectrumReadResult readWds(const QString& path)
{
    return sim::ReadSpectrumFile({path, static_cast<int>(sim::SpectrumFormat::Wds), false, QStringLiteral("20")});
}

// Every line covers the whole channel range (a step of 20000 eV at the last channel).
QByteArray crafted(qint64 bytes)
{
    QByteArray t = "WDS scan\nRegion_1 = 1000000000\n0 1\n20000 2\n";
    while (t.size() < bytes)
        t += "11999 3\n";
    return t;
}

void BM_WdsRefused16MB(benchmark::State& state)
{
    const QString path = writeFile(QStringLiteral("big.wds"), crafted(16 * 1024 * 1024));
    for (auto _ : state) {
        const auto r = readWds(path);
        if (!r.failed)
            state.SkipWithError("a 16 MB WDS file was read");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_WdsRefused16MB)->Unit(benchmark::kMillisecond);

void BM_WdsWorstBelowLimit(benchmark::State& state)
{
    const QString path = writeFile(QStringLiteral("worst.wds"), crafted(sim::kMaxWdsFileBytes - 16));
    for (auto _ : state)
        benchmark::DoNotOptimize(readWds(path));
}
BENCHMARK(BM_WdsWorstBelowLimit)->Unit(benchmark::kMillisecond);

void BM_WdsNormal12000Points(benchmark::State& state)
{
    QByteArray t = "WDS scan\r\nCrystal = LIF\r\nRegion_1 Points = 11900\r\n";
    for (int p = 100; p < 12000; ++p)
        t += QByteArray::number(p) + " " + QByteArray::number(1000 + p % 97) + "\r\n";
    const QString path = writeFile(QStringLiteral("normal.wds"), t);
    for (auto _ : state) {
        const auto r = readWds(path);
        if (r.failed)
            state.SkipWithError("a normal WDS file failed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_WdsNormal12000Points)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
