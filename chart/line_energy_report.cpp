// The line-energy table of all elements.
#include "chart/line_energy_report.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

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

constexpr int kNameWidth = 12;
constexpr int kPrefixWidth = 2 + 1 + 2 + 1 + kNameWidth;  // number, symbol, name with blanks

// One record's texts: number, symbol, name, then one per entry of kColumns (separators
// stay empty).
using RecordTexts = QStringList;

RecordTexts readRecord(const dbase::Query& q)
{
    RecordTexts t;
    t << q.fieldText(QStringLiteral("ATOMIC_NR")) << q.fieldText(QStringLiteral("EL_SYMB"))
      << q.fieldText(QStringLiteral("EL_NAME_GE"));
    for (const Column& c : kColumns)
        t << (c.field ? q.fieldText(QLatin1String(c.field)) : QString());
    return t;
}

// Widths of number, symbol, name and every column: the design width, widened so that the
// widest value of the column still leaves one character before the next column.
std::vector<int> columnWidths(const std::vector<RecordTexts>& records)
{
    std::vector<int> w{2, 2, kNameWidth};
    for (const Column& c : kColumns)
        w.push_back(c.field ? c.width : 1);
    for (const RecordTexts& r : records) {
        w[0] = std::max(w[0], static_cast<int>(r[0].size()));
        w[1] = std::max(w[1], static_cast<int>(r[1].size()));
        for (size_t i = 2; i < w.size(); ++i) {
            const bool separator = i >= 3 && kColumns[i - 3].field == nullptr;
            if (!separator && !r[static_cast<int>(i)].isEmpty())
                w[i] = std::max(w[i], static_cast<int>(r[static_cast<int>(i)].size()) + 1);
        }
    }
    return w;
}

// A value filled on the right to its column. In a dotted line, a value that leaves a single
// character free is followed by a blank, so that no dot joins two numbers.
QString filled(const QString& value, int width, QChar fill)
{
    if (value.size() >= width)
        return value;
    const int pad = width - static_cast<int>(value.size());
    if (pad == 1 && !value.isEmpty())
        return value + QLatin1Char(' ');
    return value + QString(pad, fill);
}

QString recordLine(const RecordTexts& r, const std::vector<int>& w, QChar fill)
{
    QString line = r[0].rightJustified(w[0], QLatin1Char(' ')) + QLatin1Char(' ')
                   + r[1].leftJustified(w[1], QLatin1Char(' ')) + QLatin1Char(' ');
    line += filled(r[2], w[2], fill);
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        if (kColumns[i].field == nullptr)
            line += QLatin1Char('|');
        else
            line += filled(r[static_cast<int>(i) + 3], w[i + 3], fill);
    }
    return line;
}

// The header over widened columns: the extra blanks of a column go in at the column's
// design end, or after the title that runs across it, so that no title is split.
QString headerFor(const std::vector<int>& w)
{
    QString h = HeaderLine();
    std::vector<std::pair<int, int>> inserts;  // design end, extra blanks
    inserts.push_back({kPrefixWidth - 1, (w[0] - 2) + (w[1] - 2) + (w[2] - kNameWidth)});
    int end = kPrefixWidth;
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        const int design = kColumns[i].field ? kColumns[i].width : 1;
        end += design;
        inserts.push_back({end, w[i + 3] - design});
    }
    // From the right, so that the design positions to the left stay valid.
    for (auto it = inserts.rbegin(); it != inserts.rend(); ++it) {
        if (it->second <= 0)
            continue;
        int at = std::min(it->first, static_cast<int>(h.size()));
        // At a title's first letter the blanks go before it; inside a title, after it.
        if (at > 0 && h[at - 1] != QLatin1Char(' '))
            while (at < h.size() && h[at] != QLatin1Char(' '))
                ++at;
        h.insert(at, QString(it->second, QLatin1Char(' ')));
    }
    return h;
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
    std::vector<RecordTexts> records;
    try {
        query.close();
        query.setFolder(programDir);
        query.clearSql();
        query.addSql(QStringLiteral("select * from EdxData1.DBF"));
        query.open();
        while (!query.eof()) {
            records.push_back(readRecord(query));
            query.next();
        }
    } catch (const std::exception& e) {
        r.dataError = true;
        r.errorDetail = QString::fromUtf8(e.what());
    }
    query.close();

    // Every column is as wide as its widest value; header and rules widen with them.
    const std::vector<int> widths = columnWidths(records);
    const QString header = headerFor(widths);
    const QString rule = QString(std::max<qsizetype>(RuleLine().size(), header.size() + 1), QLatin1Char('_'));
    r.lines << rule << QString() << header << rule;
    int counter = 3;
    for (const RecordTexts& rec : records) {
        QChar fill = QLatin1Char(' ');
        if (counter == 5) {
            fill = QLatin1Char('.');
            counter = 0;
        }
        ++counter;
        r.lines << recordLine(rec, widths, fill);
    }
    r.lines << rule;
    return r;
}

}  // namespace orvane::report
