// The fixed-width text table of the principal line energies, overlap notes and main edge
// energies of every element of EdxData1.DBF, built for the text pad to print, save or copy.
//
// Layout: rule, empty line, header, rule, one line per record in table order, rule.
// A record line: atomic number (one digit gets a leading blank), blank, symbol (one letter
// gets a trailing blank), blank, German name filled to 12 characters, then without blanks
// Ka1 Ka2 Kb1 Kb2 (7 each) | KL KM (3 each) K edge (6) | La1 Lb1 Lb2,15 Lg1 Ll Lg3 (7 each)
// | LK LM (3 each) L3 edge (6) | Ma1,2 Mb Mz Mg N4-M2 (7 each) | MK ML (3 each) M5 edge (5)
// |. These are the narrowest widths: a column whose widest value (of any record) leaves no
// blank before the next column is widened for every line, and the header and the rules
// widen with it. Fields are filled on the right. Every fifth record line from the third on
// (3rd, 8th, 13th, ...) is filled with '.' instead of blanks, from the name on, as a guide
// for the eye; a value that leaves one character free is followed by a blank there.
#pragma once

#include "platform/dbase.h"

#include <QString>
#include <QStringList>

namespace orvane::report {

QString RuleLine();    // 166 '_' (the narrowest rule)
QString HeaderLine();  // the 165-character column header at the narrowest widths ('ß' is Latin-1 0xDF)

// The message of a failed report: "*** Data Error #1 *** " (same in both languages).
QString DataErrorText();

struct LineEnergyReport {
    QStringList lines;
    // The table could not be opened or read: `lines` holds what was built before the
    // failure and the closing rule. The window shows DataErrorText() unless
    // ExternalControlMode is set, and arms the data watchdog with tag 2.
    bool dataError = false;
    QString errorDetail;  // what failed, for the log
};

// Runs "select * from EdxData1.DBF" in `programDir` through `query` (its SQL is replaced
// and it is closed afterwards). Never throws.
LineEnergyReport BuildLineEnergyReport(dbase::Query& query, const QString& programDir);

}  // namespace orvane::report
