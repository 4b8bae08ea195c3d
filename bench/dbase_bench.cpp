// Speed of the table and query layer on a table shaped like the element table
// (93 records, 50 fields): the element data window and the overlap search run such
// queries on every refresh and every keystroke, so a full-table query including the
// file read has to stay well under 2 ms.
#include "platform/dbase.h"

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Writes the benchmark table once and returns its folder.
QString tableFolder()
{
    static QTemporaryDir dir;
    static const bool written = [] {
        const QByteArray base = QFile::encodeName(dir.filePath(QStringLiteral("build")));
        DBFHandle h = DBFCreate(base.constData());
        if (!h)
            std::abort();
        DBFAddNativeFieldType(h, "ATOMIC_NR", 'N', 3, 0);
        DBFAddNativeFieldType(h, "EL_SYMB", 'C', 2, 0);
        DBFAddNativeFieldType(h, "EL_NAME_GE", 'C', 20, 0);
        DBFAddNativeFieldType(h, "EL_NAME_EN", 'C', 20, 0);
        for (int f = 0; f < 46; ++f) {
            char name[12];
            std::snprintf(name, sizeof name, "VALUE_%d", f);
            DBFAddNativeFieldType(h, name, 'C', 7, 0);
        }
        for (int r = 0; r < 93; ++r) {
            char text[16];
            std::snprintf(text, sizeof text, "%3d", r + 3);
            DBFWriteAttributeDirectly(h, r, 0, text);
            DBFWriteStringAttribute(h, r, 1, "Fe");
            DBFWriteStringAttribute(h, r, 2, "Eisen");
            DBFWriteStringAttribute(h, r, 3, "Iron");
            for (int f = 0; f < 46; ++f) {
                std::snprintf(text, sizeof text, "%.3f", 0.1 * (r + 1) + 0.01 * f);
                DBFWriteStringAttribute(h, r, 4 + f, (r + f) % 5 == 0 ? "" : text);
            }
        }
        DBFClose(h);
        return QFile::rename(dir.filePath(QStringLiteral("build.dbf")), dir.filePath(QStringLiteral("EdxData1.DBF")));
    }();
    if (!written)
        std::abort();
    return dir.path();
}

void readAllFields(orvane::dbase::Query& q, benchmark::State& state)
{
    const int fields = int(q.fieldNames().size());
    for (q.first(); !q.eof(); q.next())
        for (int f = 0; f < fields; ++f)
            benchmark::DoNotOptimize(q.fieldText(f));
    if (fields != 50)
        state.SkipWithError("unexpected table layout");
}

void BM_FullTableQuery(benchmark::State& state)
{
    const QString folder = tableFolder();
    for (auto _ : state) {
        orvane::dbase::Query q;
        q.setFolder(folder);
        q.addSql(QStringLiteral("select * from EdxData1.DBF"));
        q.open();
        readAllFields(q, state);
    }
}
BENCHMARK(BM_FullTableQuery)->Unit(benchmark::kMicrosecond);

void BM_OneElementQuery(benchmark::State& state)
{
    const QString folder = tableFolder();
    for (auto _ : state) {
        orvane::dbase::Query q;
        q.setFolder(folder);
        q.addSql(QStringLiteral("select * from EdxData1.DBF where ATOMIC_NR = 26"));
        q.open();
        readAllFields(q, state);
    }
}
BENCHMARK(BM_OneElementQuery)->Unit(benchmark::kMicrosecond);

// The main grid reads every cell through the open table.
void BM_TableWalk(benchmark::State& state)
{
    orvane::dbase::Table t;
    t.setTableName(tableFolder() + QStringLiteral("/EdxData1.DBF"));
    t.open();
    for (auto _ : state) {
        for (t.first(); !t.eof(); t.next())
            for (int f = 0; f < t.fieldCount(); ++f)
                benchmark::DoNotOptimize(t.fieldText(f));
    }
}
BENCHMARK(BM_TableWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
