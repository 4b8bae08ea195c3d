// The line-energy table of all elements.
#include "chart/line_energy_report.h"

namespace orvane::report {

namespace {

struct Column {
    const char* field;
    int width;
};

// Pieces after the name; a null field is a group separator.
constexpr Column kColumns[] = {
    {"K_ALPHA1", 7}, {"K_ALPHA2", 7}, {"K_BETA1", 7}, {"K_BETA2", 7},
    {nullptr, 0},
    {"EL_OVERKL", 3}, {"EL_OVERKM", 3}, {"K_EC", 6},
    {nullptr, 0},
    {"L_ALPHA1", 7}, {"L_BETA1", 7}, {"L_BETA2_15", 7}, {"L_GAMMA1", 7}, {"L_L", 7}, {"L_GAMMA3", 7},
    {nullptr, 0},
    {"EL_OVERLK", 3}, {"EL_OVERLM", 3}, {"L3_EC", 6},
    {nullptr, 0},
    {"M_ALPHA1_2", 7}, {"M_BETA", 7}, {"M_Z", 7}, {"M_GAMMA", 7}, {"M_N4_M2", 7},
    {nullptr, 0},
    {"EL_OVERMK", 3}, {"EL_OVERML", 3}, {"M5_EC", 5},
    {nullptr, 0},
};

QString filled(const QString& value, int width, QChar fill)
{
    return value.size() >= width ? value : value + QString(width - value.size(), fill);
}

QString recordLine(const dbase::Query& q, QChar fill)
{
    QString nr = q.fieldText(QStringLiteral("ATOMIC_NR"));
    if (nr.size() == 1)
        nr.prepend(QLatin1Char(' '));
    QString symbol = q.fieldText(QStringLiteral("EL_SYMB"));
    if (symbol.size() == 1)
        symbol.append(QLatin1Char(' '));

    QString line = nr + QLatin1Char(' ') + symbol + QLatin1Char(' ');
    line += filled(q.fieldText(QStringLiteral("EL_NAME_GE")), 12, fill);
    for (const Column& c : kColumns) {
        if (c.field == nullptr)
            line += QLatin1Char('|');
        else
            line += filled(q.fieldText(QLatin1String(c.field)), c.width, fill);
    }
    return line;
}

}  // namespace

QString RuleLine() { return QString(166, QLatin1Char('_')); }

QString HeaderLine()
{
    return QStringLiteral(" Element          Ka1    Ka2    K\u00DF1    K\u00DF2     KL KM   EcK   La1    L\u00DF1"
                          "    L\u00DF2    Lg1    Ll     Lg3     LK LM   EcL3  Ma12   M\u00DF     Mz     Mg"
                          "     N4-M2   MK ML  EcM5");
}

QString DataErrorText() { return QStringLiteral("*** Data Error #1 *** "); }

LineEnergyReport BuildLineEnergyReport(dbase::Query& query, const QString& programDir)
{
    LineEnergyReport r;
    r.lines << RuleLine() << QString() << HeaderLine() << RuleLine();
    try {
        query.close();
        query.setFolder(programDir);
        query.clearSql();
        query.addSql(QStringLiteral("select * from EdxData1.DBF"));
        query.open();
        int counter = 3;
        while (!query.eof()) {
            QChar fill = QLatin1Char(' ');
            if (counter == 5) {
                fill = QLatin1Char('.');
                counter = 0;
            }
            ++counter;
            r.lines << recordLine(query, fill);
            query.next();
        }
    } catch (const std::exception& e) {
        r.dataError = true;
        r.errorDetail = QString::fromUtf8(e.what());
    }
    query.close();
    r.lines << RuleLine();
    return r;
}

}  // namespace orvane::report
