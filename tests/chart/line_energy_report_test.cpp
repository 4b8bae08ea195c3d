// The line-energy table: column layout and filling on a small hand-made table, the rows of
// the generated element table against xraylib, and the data-error path.
#include "chart/line_energy_report.h"
#include "support/program_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <shapefil.h>
#include <xraylib.h>

#include <map>
#include <string>
#include <vector>

using namespace orvane::report;

namespace {

const char* const kFields[] = {
    "ATOMIC_NR", "EL_SYMB", "EL_NAME_GE", "K_ALPHA1", "K_ALPHA2", "K_BETA1", "K_BETA2",
    "EL_OVERKL", "EL_OVERKM", "K_EC", "L_ALPHA1", "L_BETA1", "L_BETA2_15", "L_GAMMA1", "L_L",
    "L_GAMMA3", "EL_OVERLK", "EL_OVERLM", "L3_EC", "M_ALPHA1_2", "M_BETA", "M_Z", "M_GAMMA",
    "M_N4_M2", "EL_OVERMK", "EL_OVERML", "M5_EC"};

using Record = std::map<std::string, std::string>;

// Writes EdxData1.DBF with the fields the report reads (all character fields, wide enough
// for the long-value cases), minus `leaveOut`.
void WriteTable(const QString& folder, const std::vector<Record>& records, const char* leaveOut = nullptr)
{
    const QString lower = QDir(folder).filePath(QStringLiteral("EdxData1.dbf"));
    DBFHandle h = DBFCreate(QFile::encodeName(lower).constData());
    std::vector<std::string> names;
    for (const char* f : kFields) {
        if (leaveOut && std::string(f) == leaveOut)
            continue;
        DBFAddField(h, f, FTString, 20, 0);
        names.push_back(f);
    }
    for (int r = 0; r < static_cast<int>(records.size()); ++r)
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            const auto it = records[r].find(names[i]);
            DBFWriteStringAttribute(h, r, i, it == records[r].end() ? "" : it->second.c_str());
        }
    DBFClose(h);
    QFile::rename(lower, QDir(folder).filePath(QStringLiteral("EdxData1.DBF")));
}

QString Filled(int n, char fill) { return QString(n, QLatin1Char(fill)); }

// A record line with every line, note and edge field empty.
QString EmptyRecordLine(const QString& start, const QString& name, char fill)
{
    QString s = start + name + Filled(12 - static_cast<int>(name.size()), fill);
    s += Filled(4 * 7, fill) + "|" + Filled(3 + 3 + 6, fill) + "|" + Filled(6 * 7, fill) + "|" +
         Filled(3 + 3 + 6, fill) + "|" + Filled(5 * 7, fill) + "|" + Filled(3 + 3 + 5, fill) + "|";
    return s;
}

LineEnergyReport Build(const QString& folder)
{
    orvane::dbase::Query q;
    return BuildLineEnergyReport(q, folder + QLatin1Char('/'));
}

}  // namespace

TEST(LineEnergyReport, FixedLinesAsTheProgramPrintsThem)
{
    EXPECT_EQ(RuleLine(), QString(166, QLatin1Char('_')));
    const QString header = HeaderLine();
    EXPECT_EQ(header.size(), 165);
    EXPECT_EQ(header.count(QChar(0xDF)), 5);  // Kb1, Kb2, Lb1, Lb2 and Mb use the Latin-1 beta
    EXPECT_TRUE(header.startsWith(QStringLiteral(" Element          Ka1    Ka2    K\u00DF1")));
    EXPECT_TRUE(header.endsWith(QStringLiteral("N4-M2   MK ML  EcM5")));
    EXPECT_EQ(DataErrorText(), QStringLiteral("*** Data Error #1 *** "));
}

TEST(LineEnergyReport, EmptyTableGivesOnlyTheFrame)
{
    QTemporaryDir tmp;
    WriteTable(tmp.path(), {});
    const LineEnergyReport r = Build(tmp.path());
    EXPECT_FALSE(r.dataError);
    EXPECT_EQ(r.lines, (QStringList{RuleLine(), QString(), HeaderLine(), RuleLine(), RuleLine()}));
}

TEST(LineEnergyReport, ColumnsAreFilledAndEveryFifthRowFromTheThirdUsesDots)
{
    std::vector<Record> recs;
    for (int z = 3; z <= 10; ++z)
        recs.push_back({{"ATOMIC_NR", std::to_string(z)}, {"EL_SYMB", "E" + std::to_string(z % 10)},
                        {"EL_NAME_GE", "Name"}});
    QTemporaryDir tmp;
    WriteTable(tmp.path(), recs);
    const LineEnergyReport r = Build(tmp.path());
    ASSERT_FALSE(r.dataError);
    ASSERT_EQ(r.lines.size(), 4 + 8 + 1);
    for (int i = 0; i < 8; ++i) {
        const int z = 3 + i;
        const char fill = (i == 2 || i == 7) ? '.' : ' ';  // 3rd and 8th record line
        const QString start = (z < 10 ? QStringLiteral(" ") : QString()) + QString::number(z) +
                              QStringLiteral(" E") + QString::number(z % 10) + QLatin1Char(' ');
        EXPECT_EQ(r.lines[4 + i], EmptyRecordLine(start, QStringLiteral("Name"), fill)) << "record " << i + 1;
        EXPECT_EQ(r.lines[4 + i].size(), 164);
    }
    EXPECT_EQ(r.lines.last(), RuleLine());
}

TEST(LineEnergyReport, LongValuesWidenTheirColumnForEveryRow)
{
    Record carbon{{"ATOMIC_NR", "6"}, {"EL_SYMB", "C"}, {"EL_NAME_GE", "Kohlenstoff"},
                  {"K_ALPHA1", "0.277"}, {"K_EC", "0.284"}, {"EL_OVERKL", "Ti V"}};
    Record longName{{"ATOMIC_NR", "55"}, {"EL_SYMB", "Cs"}, {"EL_NAME_GE", "Caesiumelement"},
                    {"K_ALPHA1", "130.973"}, {"M5_EC", "0.726"}};
    QTemporaryDir tmp;
    WriteTable(tmp.path(), {carbon, longName});
    const LineEnergyReport r = Build(tmp.path());
    ASSERT_FALSE(r.dataError);
    ASSERT_EQ(r.lines.size(), 4 + 2 + 1);

    // Name column 15 (14 + one blank), Ka1 8 (7 + one blank), KL note 5 (4 + one blank),
    // M5 edge 6 (5 + one blank).
    QString c = QStringLiteral(" 6 C  Kohlenstoff    ") + QStringLiteral("0.277   ") + Filled(21, ' ') + "|" +
                QStringLiteral("Ti V ") + Filled(3, ' ') + QStringLiteral("0.284 ") + "|" +
                Filled(42, ' ') + "|" + Filled(12, ' ') + "|" + Filled(35, ' ') + "|" + Filled(12, ' ') + "|";
    EXPECT_EQ(r.lines[4], c);
    QString cs = QStringLiteral("55 Cs Caesiumelement ") + QStringLiteral("130.973 ") + Filled(21, ' ') + "|" +
                 Filled(14, ' ') + "|" + Filled(42, ' ') + "|" + Filled(12, ' ') + "|" + Filled(35, ' ') +
                 "|" + Filled(6, ' ') + QStringLiteral("0.726 ") + "|";
    EXPECT_EQ(r.lines[5], cs);
    EXPECT_EQ(r.lines[4].size(), r.lines[5].size());
    EXPECT_EQ(r.lines[4].size(), 164 + 3 + 1 + 2 + 1);

    // The header widens with the columns and keeps its titles whole and in order.
    const QString header = r.lines[2];
    EXPECT_EQ(header.size(), HeaderLine().size() + 3 + 1 + 2 + 1);
    EXPECT_EQ(header.split(QLatin1Char(' '), Qt::SkipEmptyParts),
              HeaderLine().split(QLatin1Char(' '), Qt::SkipEmptyParts));
    EXPECT_EQ(header.indexOf(QStringLiteral("Ka1")), c.indexOf(QStringLiteral("0.277")));
    EXPECT_GT(r.lines[0].size(), header.size());
    EXPECT_EQ(r.lines[0], r.lines.last());
}

TEST(LineEnergyReport, DottedLineNeverJoinsTwoNumbersWithADot)
{
    std::vector<Record> recs;
    for (int z = 3; z <= 5; ++z)
        recs.push_back({{"ATOMIC_NR", std::to_string(z)}, {"EL_SYMB", "E"}, {"EL_NAME_GE", "Name"},
                        {"K_ALPHA1", "19.654"}, {"K_ALPHA2", "18.925"}, {"K_BETA1", "1.0"}});
    QTemporaryDir tmp;
    WriteTable(tmp.path(), recs);
    const LineEnergyReport r = Build(tmp.path());
    ASSERT_EQ(r.lines.size(), 4 + 3 + 1);
    const QString dotted = r.lines[4 + 2];
    EXPECT_TRUE(dotted.contains(QStringLiteral("Name........19.654 18.925 1.0....")))
        << dotted.toStdString();
}

TEST(LineEnergyReport, GeneratedTableRowsAgreeWithXraylib)
{
    const QString bin = QStringLiteral(ORVANE_BIN_DIR);
    ASSERT_TRUE(QFile::exists(bin + QStringLiteral("/EdxData1.DBF")))
        << apptest::MissingTablesMessage().toStdString();
    const LineEnergyReport r = Build(bin);
    ASSERT_FALSE(r.dataError) << r.errorDetail.toStdString();
    ASSERT_EQ(r.lines.size(), 4 + 93 + 1);  // Li (3) to Am (95)
    EXPECT_TRUE(r.lines[4].startsWith(QStringLiteral(" 3 Li ")));
    EXPECT_TRUE(r.lines[4 + 92].startsWith(QStringLiteral("95 Am ")));

    const QString fe = r.lines[4 + 23];  // Fe is the 24th record
    ASSERT_TRUE(fe.startsWith(QStringLiteral("26 Fe Eisen       "))) << fe.toStdString();
    // The Ka1 column starts under the header's "Ka1".
    const int ka1 = static_cast<int>(r.lines[2].indexOf(QStringLiteral("Ka1")));
    EXPECT_EQ(fe.mid(ka1, 7), QStringLiteral("6.404  "));  // published Fe Ka1: 6.404 keV

    auto kev = [](double e) { return QString::number(e, 'f', 3); };
    xrl_error* err = nullptr;
    // Groups between the separators: K lines, K notes and edge, L lines, L notes and edge.
    const QStringList groups = fe.split(QLatin1Char('|'));
    ASSERT_EQ(groups.size(), 7);
    const QStringList kLines = groups[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_GE(kLines.size(), 5);
    EXPECT_EQ(kLines[3], kev(LineEnergy(26, KL3_LINE, &err)));
    EXPECT_EQ(kLines[4], kev(LineEnergy(26, KL2_LINE, &err)));
    EXPECT_EQ(groups[1].split(QLatin1Char(' '), Qt::SkipEmptyParts).last(), kev(EdgeEnergy(26, K_SHELL, &err)));
    EXPECT_EQ(groups[2].split(QLatin1Char(' '), Qt::SkipEmptyParts).first(), kev(LineEnergy(26, L3M5_LINE, &err)));
    EXPECT_EQ(groups[3].split(QLatin1Char(' '), Qt::SkipEmptyParts).last(), kev(EdgeEnergy(26, L3_SHELL, &err)));
    // All rows have the same length, the separators one above the other.
    for (int i = 0; i < 93; ++i) {
        EXPECT_EQ(r.lines[4 + i].size(), fe.size()) << r.lines[4 + i].toStdString();
        EXPECT_EQ(r.lines[4 + i].indexOf(QLatin1Char('|')), fe.indexOf(QLatin1Char('|')));
    }

    // Every value of every row stands apart: in table order, each non-empty field is
    // followed by a blank, a separator or a run of dots, never by the next value
    // (uranium's 7-digit K energies and the long overlap notes included).
    DBFHandle h = DBFOpen(QFile::encodeName(bin + QStringLiteral("/EdxData1.DBF")).constData(), "rb");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(DBFGetRecordCount(h), 93);
    bool sawUranium = false;
    for (int rec = 0; rec < 93; ++rec) {
        const QString line = r.lines[4 + rec];
        int cursor = 0;
        for (const char* f : kFields) {
            const int field = DBFGetFieldIndex(h, f);
            ASSERT_GE(field, 0) << f;
            const QString v = QString::fromLatin1(DBFReadStringAttribute(h, rec, field)).trimmed();
            if (v.isEmpty())
                continue;
            const int at = static_cast<int>(line.indexOf(v, cursor));
            ASSERT_GE(at, 0) << f << " " << line.toStdString();
            const int end = at + static_cast<int>(v.size());
            ASSERT_LT(end + 1, line.size()) << line.toStdString();
            const QChar next = line[end];
            const bool apart = next == QLatin1Char(' ') || next == QLatin1Char('|')
                               || (next == QLatin1Char('.') && (line[end + 1] == QLatin1Char('.')
                                                                || line[end + 1] == QLatin1Char('|')));
            EXPECT_TRUE(apart) << f << " " << v.toStdString() << ": " << line.toStdString();
            if (rec == 92 - 3 && std::string(f) == "K_BETA1") {
                sawUranium = true;
                EXPECT_EQ(v.size(), 7);  // 111.3 keV
            }
            cursor = end;
        }
    }
    DBFClose(h);
    EXPECT_TRUE(sawUranium);

    // Dots on every fifth record line from the third on: B (5), Ne (10), P (15), ...
    for (int i = 0; i < 93; ++i) {
        const QString line = r.lines[4 + i];
        const bool dotted = i % 5 == 2;
        EXPECT_EQ(line.contains(QStringLiteral("..")), dotted) << line.toStdString();
    }
}

TEST(LineEnergyReport, TableThatCannotBeReadEndsTheReportAsADataError)
{
    QTemporaryDir tmp;
    const QStringList frame{RuleLine(), QString(), HeaderLine(), RuleLine(), RuleLine()};

    LineEnergyReport missing = Build(tmp.path());
    EXPECT_TRUE(missing.dataError);
    EXPECT_FALSE(missing.errorDetail.isEmpty());
    EXPECT_EQ(missing.lines, frame);

    QFile garbage(tmp.filePath(QStringLiteral("EdxData1.DBF")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not a dBase table\n");
    garbage.close();
    EXPECT_TRUE(Build(tmp.path()).dataError);

    // A table without a field the report needs fails at its first record.
    WriteTable(tmp.path(), {{{"ATOMIC_NR", "26"}, {"EL_SYMB", "Fe"}}}, "M5_EC");
    LineEnergyReport noField = Build(tmp.path());
    EXPECT_TRUE(noField.dataError);
    EXPECT_EQ(noField.lines, frame);

    // The query handed in is closed afterwards, also after a failure.
    orvane::dbase::Query q;
    BuildLineEnergyReport(q, tmp.path() + QLatin1Char('/'));
    EXPECT_FALSE(q.active());
    EXPECT_EQ(q.sql().trimmed(), QStringLiteral("select * from EdxData1.DBF"));
}
