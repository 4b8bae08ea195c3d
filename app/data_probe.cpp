// The data probe. The query is given the program folder, so it reads the same files the
// main window opened whatever the working folder is.
#include "app/data_probe.h"

#include "platform/dbase.h"

bool ProbeElementTable(orvane::dbase::Query& query, const QString& programDir)
{
    try {
        query.setFolder(programDir);
        query.clearSql();
        query.addSql(QStringLiteral("select * from EdxData1.DBF")
                     + QStringLiteral(" where ATOMIC_NR = 26"));
        query.open();
        (void)query.fieldText(QStringLiteral("EL_SYMB"));
        query.close();
        return true;
    } catch (...) {
        try {
            query.close();
        } catch (...) {
        }
        return false;
    }
}
