// The text pad without its window: file names and content of a saved table, the remembered
// name, and the page layout of a print.
#include "chart/text_pad.h"

#include "platform/registry.h"
#include "support/program_folder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orvane::textpad;

TEST(TextPadSave, NameGetsTxtUnlessItEndsExactlyWithIt)
{
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"/home/u/lines", "/home/u/lines.txt"},
        {"/home/u/lines.txt", "/home/u/lines.txt"},
        {"/home/u/lines.TXT", "/home/u/lines.TXT.txt"},
        {"/home/u/lines.csv", "/home/u/lines.csv.txt"},
        {"a", "a.txt"},
        {"txt", "txt.txt"},
        {".txt", ".txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextFileName(QString::fromUtf8(c.chosen)), QString::fromUtf8(c.saved)) << c.chosen;
}

TEST(TextPadSave, TextIsLatin1WithWindowsLineEnds)
{
    // The header of the line-energy table carries the beta as Latin-1 byte 0xDF.
    const QStringList lines{QStringLiteral(" Element  Ka1  K\u00DF1"), QString(), QStringLiteral("26 Fe  6.404")};
    EXPECT_EQ(EncodeText(lines), QByteArray(" Element  Ka1  K\xDF" "1\r\n\r\n26 Fe  6.404\r\n"));
    EXPECT_EQ(EncodeText({}), QByteArray());
    EXPECT_EQ(EncodeText({QStringLiteral("K\u03B1 \u00B5m")}), QByteArray("K? \xB5m\r\n"));
}

TEST(TextPadSave, SavesTheFileAndRemembersItsName)
{
    apptest::ProgramFolder folder(false);
    const QString chosen = folder.path(QStringLiteral("table"));
    QFile old(chosen + QStringLiteral(".txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older, longer table that must be replaced completely\r\n");
    old.close();

    const SaveOutcome r = SaveText(chosen, {QStringLiteral("line 1"), QStringLiteral("line 2")}, 0);
    EXPECT_TRUE(r.saved);
    EXPECT_TRUE(r.errorText.isEmpty());
    EXPECT_EQ(r.fileName, chosen + QStringLiteral(".txt"));
    QFile f(r.fileName);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("line 1\r\nline 2\r\n"));

    EXPECT_TRUE(r.nameRemembered);
    orvane::registry::Registry reg;
    ASSERT_TRUE(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false));
    EXPECT_EQ(reg.readString(QStringLiteral("TextName")), r.fileName);
}

TEST(TextPadSave, FailedWriteIsReportedAndNothingIsLeftBehind)
{
    apptest::ProgramFolder folder(false);
    const QString chosen = folder.path(QStringLiteral("missing/table.txt"));
    for (int german : {0, 1}) {
        const SaveOutcome r = SaveText(chosen, {QStringLiteral("x")}, german);
        EXPECT_FALSE(r.saved);
        EXPECT_TRUE(r.errorText.contains(chosen)) << r.errorText.toStdString();
        EXPECT_FALSE(QFile::exists(chosen));
    }
    // A cancelled dialog gives no name: nothing is done and nothing reported.
    const SaveOutcome cancelled = SaveText(QString(), {QStringLiteral("x")}, 0);
    EXPECT_FALSE(cancelled.saved);
    EXPECT_FALSE(cancelled.nameRemembered);
    EXPECT_TRUE(cancelled.errorText.isEmpty());
}

TEST(TextPadSave, BrokenSettingsStoreDoesNotStopTheSaving)
{
    apptest::ProgramFolder folder(false);
    QFile blocker(folder.path(QStringLiteral("plainfile")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The store would have to live below a plain file.
    orvane::registry::setStorageFile(folder.path(QStringLiteral("plainfile/Orvane.conf")));
    const SaveOutcome r = SaveText(folder.path(QStringLiteral("t.txt")), {QStringLiteral("x")}, 0);
    EXPECT_FALSE(r.nameRemembered);
    EXPECT_TRUE(r.saved);
    EXPECT_TRUE(QFile::exists(folder.path(QStringLiteral("t.txt"))));
}

TEST(TextPadHints, LongPartGoesToTheStatusBar)
{
    EXPECT_EQ(LongHint(PadTexts(0).hintSave), QStringLiteral("Store table"));
    EXPECT_EQ(ShortHint(PadTexts(0).hintSave), QStringLiteral("Store"));
    EXPECT_EQ(LongHint(PadTexts(1).hintCopy), QStringLiteral("Kopieren in den Zwischenspeicher"));
    EXPECT_EQ(LongHint(QStringLiteral("no bar")), QStringLiteral("no bar"));
    EXPECT_EQ(ShortHint(QStringLiteral("no bar")), QStringLiteral("no bar"));
    EXPECT_EQ(LongHint(QStringLiteral("a|b|c")), QStringLiteral("b|c"));
}

TEST(TextPadPrint, LineHeightFromPointSizeAndResolution)
{
    const struct {
        int points, dpi, height;
    } cases[] = {
        {10, 600, 116},  // 6000/72 = 83.3 -> 83; 83 x 1.4 = 116.2
        {12, 300, 70},   // 50 x 1.4
        {11, 300, 64},   // 45.8 -> 46; 64.4
        {9, 300, 53},    // 37.5 -> 38 (halves round up); 53.2
        {1, 10, 0},      // 0.14 -> 0: nothing can be printed
        {0, 600, 0},
        {10, 0, 0},
        {-10, 600, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " pt at " << c.dpi << " dpi");
        EXPECT_EQ(PrintLineHeight(c.points, c.dpi), c.height);
    }
}

TEST(TextPadPrint, WideTextIsPrintedSmallerSoThatEveryColumnFits)
{
    const struct {
        int points;
        double widest;
        int available, fitted;
    } cases[] = {
        {10, 900.0, 1000, 10},   // fits: the memo's size stays
        {10, 1000.0, 1000, 10},  // exactly as wide as the page
        {10, 2000.0, 1000, 5},   // twice too wide: half the size
        {10, 1750.0, 1000, 5},   // 5.7 pt: whole sizes round down, never past the edge
        {10, 1001.0, 1000, 9},
        {10, 100000.0, 1000, 1},  // never below 1 pt
        {10, 0.0, 1000, 10},     // an empty text or unusable page keeps the size
        {10, 500.0, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.widest << " px on " << c.available << " px");
        const int fitted = FitPrintPointSize(c.points, c.widest, c.available);
        EXPECT_EQ(fitted, c.fitted);
        if (c.widest > 0 && c.available > 0 && fitted > 1) {
            EXPECT_LE(c.widest * fitted / c.points, c.available);
        }
    }
}

namespace {

// Where each line of a print lands: {page number, y}.
std::vector<std::pair<int, int>> Positions(const PrintPlan& plan)
{
    std::vector<std::pair<int, int>> out;
    for (const PrintPage& p : plan.pages)
        for (int j = 0; j < p.lineCount; ++j)
            out.push_back({p.number, p.firstY + j * plan.lineHeight});
    return out;
}

}  // namespace

TEST(TextPadPrint, FirstPageStartsOneLineLowerAndHoldsOneLineLess)
{
    // h = 10, page height 100: n = 100/10 - 4 = 6 lines per page.
    const PrintPlan empty = PlanPrint(0, 100, 10, 0);
    ASSERT_TRUE(empty.valid);
    EXPECT_EQ(empty.linesPerPage, 6);
    ASSERT_EQ(empty.pages.size(), 1u);  // an empty text prints one page with its footer
    EXPECT_EQ(empty.pages[0].lineCount, 0);

    const PrintPlan fits = PlanPrint(4, 100, 10, 0);  // n - 2 lines fit on page 1
    ASSERT_EQ(fits.pages.size(), 1u);
    EXPECT_EQ(Positions(fits), (std::vector<std::pair<int, int>>{{1, 30}, {1, 40}, {1, 50}, {1, 60}}));

    const PrintPlan spills = PlanPrint(5, 100, 10, 0);  // line n - 1 starts page 2 at 2h
    ASSERT_EQ(spills.pages.size(), 2u);
    EXPECT_EQ(Positions(spills).back(), (std::pair<int, int>{2, 20}));
    EXPECT_EQ(spills.pages[1].firstLine, 4);

    const PrintPlan three = PlanPrint(4 + 5 + 1, 100, 10, 0);
    ASSERT_EQ(three.pages.size(), 3u);
    EXPECT_EQ(three.pages[1].lineCount, 5);
    EXPECT_EQ(three.pages[2].firstLine, 9);
    EXPECT_EQ(three.pages[2].number, 3);
}

TEST(TextPadPrint, NoLineRunsIntoTheFooterOrOffThePage)
{
    for (int h : {1, 7, 46, 116})
        for (int pageHeight : {6 * h, 6 * h + h - 1, 3300, 7016})
            for (int lines : {0, 1, 2, 3, 57, 200}) {
                const PrintPlan plan = PlanPrint(lines, pageHeight, h, 0);
                if (!plan.valid)
                    continue;
                int printed = 0;
                for (const PrintPage& p : plan.pages) {
                    const PageFooter footer = MakePageFooter(p.number, 4900, pageHeight, h);
                    EXPECT_EQ(p.firstLine, printed);
                    printed += p.lineCount;
                    if (p.lineCount > 0) {
                        EXPECT_LE(p.firstY + p.lineCount * h, footer.top)
                            << "h " << h << " page " << pageHeight << " lines " << lines;
                    }
                }
                EXPECT_EQ(printed, lines);
            }
}

TEST(TextPadPrint, FontTooLargeForThePageIsRefused)
{
    EXPECT_FALSE(PlanPrint(3, 100, 0, 0).valid);   // no usable font size
    EXPECT_FALSE(PlanPrint(3, 100, -5, 0).valid);
    const PrintPlan tooLarge = PlanPrint(3, 59, 10, 0);  // n = 1: lines would pass the footer
    EXPECT_FALSE(tooLarge.valid);
    EXPECT_FALSE(tooLarge.problem.isEmpty());
    EXPECT_FALSE(PlanPrint(3, 0, 10, 1).problem.isEmpty());

    // n = 2: page 1 holds no line, each further page one.
    const PrintPlan tight = PlanPrint(2, 60, 10, 0);
    ASSERT_TRUE(tight.valid);
    EXPECT_EQ(Positions(tight), (std::vector<std::pair<int, int>>{{2, 20}, {3, 20}}));
}

TEST(TextPadPrint, FooterNamesThePageBelowItsRule)
{
    const PageFooter f = MakePageFooter(3, 4900, 7016, 116);
    EXPECT_EQ(f.text, QStringLiteral("Page 3"));
    EXPECT_EQ(f.left, 20);
    EXPECT_EQ(f.right, 4900);
    EXPECT_EQ(f.top, 7016 - 232);
    EXPECT_EQ(f.bottom, 7016 - 116);
    EXPECT_EQ(f.ruleY, 7016 - 234);
}
