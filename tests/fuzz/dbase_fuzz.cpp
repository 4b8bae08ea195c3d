// The dBase layer on arbitrary file contents: opening, moving the cursor over every record,
// reading every field and running both kinds of query may throw DbfError, nothing else.
#include "fuzz_file.h"
#include "platform/dbase.h"

using namespace orvane::dbase;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::writeInput(data, size, "EdxData1.DBF");
    try {
        Table t;
        t.setTableName(path);
        t.open();
        const int fields = t.fieldCount();
        int visited = 0;
        for (t.first(); !t.eof() && visited < 10000; t.next(), ++visited)
            for (int i = 0; i < fields; ++i)
                (void)t.fieldText(i);
        t.last();
        t.prior();
        (void)t.locate(QStringLiteral("ATOMIC_NR"), QStringLiteral("26"));
    } catch (const DbfError&) {
    }
    for (const char* select : {"SELECT * FROM EdxData1 WHERE ATOMIC_NR = 26", "SELECT * FROM EdxData1"}) {
        try {
            Query q;
            q.setFolder(fuzz::scratchFolder());
            q.clearSql();
            q.addSql(QString::fromLatin1(select));
            q.open();
            const int fields = static_cast<int>(q.fieldNames().size());
            for (q.first(); !q.eof(); q.next())
                for (int i = 0; i < fields; ++i)
                    (void)q.fieldText(i);
        } catch (const DbfError&) {
        }
    }
    return 0;
}
