// The data probe of the watchdog: one query of the element table for iron (Z 26).
#pragma once

#include <QString>

namespace orvane::dbase { class Query; }

// Runs "select * from EdxData1.DBF where ATOMIC_NR = 26" on `query` with the tables of
// `programDir`, reads the field EL_SYMB and closes the query. false when anything of it
// failed (the query is closed then too). A missing record is not a failure.
bool ProbeElementTable(orvane::dbase::Query& query, const QString& programDir);
