// The text pad window: the line-energy report filled through the main window's query, the
// data-error path, saving (name, Latin-1 with CR LF, remembered name), printing to a PDF
// file page by page, copying, the font height, Escape and the hints in the status bar.
#include "chart/TScratchPad.h"

#include "chart/line_energy_report.h"
#include "chart/text_pad.h"
#include "chart_fixture.h"

#include <QClipboard>
#include <cmath>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QSpinBox>
#include <QToolButton>

using charttest::Program;

namespace {

// Returns -1 when the file cannot be opened, so a print that wrote nothing is not mistaken for a
// document of zero pages. The search text for a page also matches the start of the page tree's
// entry, hence the subtraction: a one-page file with one tree node gives 2 - 1 = 1. It works on
// the raw bytes, so the page objects must stand uncompressed in the file.
int pdfPageCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray pdf = f.readAll();
    // Every page object names its type; the page tree is "/Type /Pages".
    return static_cast<int>(pdf.count("/Type /Page") - pdf.count("/Type /Pages"));
}

}  // namespace

// Each test builds its own Program before it touches ScratchPad or ORVANE, and replaces the pad's
// ChooseSaveFileName and ChoosePrinter callbacks where a dialog would otherwise wait for a user.
// Messages the program shows are collected in p.responder and checked there.
class ScratchPadTest : public QObject {
    Q_OBJECT

private slots:
    void reportListsEveryElementOfTheTable()
    {
        Program p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        ScratchPad->ShowLineEnergyReport(ORVANE->qTableDatabaseEDX, ORVANE->TimerTestDataHandling);
        QVERIFY(ScratchPad->isVisible());
        const QStringList lines = ScratchPad->lines();
        QCOMPARE(lines.size(), 4 + 93 + 1);  // Li .. Am
        // Rules over the whole width of the widened columns.
        QVERIFY(lines[0].size() > lines[2].size());
        // 166 is the length of the rule before any column is widened; longer table values can only
        // make it grow.
        QVERIFY(lines[0].size() >= 166);
        QCOMPARE(lines[0], QString(lines[0].size(), QLatin1Char('_')));
        QCOMPARE(lines[1], QString());
        QVERIFY(lines[2].startsWith(QStringLiteral(" Element ")));
        QCOMPARE(lines.last(), lines[0]);
        QVERIFY(lines[4].startsWith(QStringLiteral(" 3 Li ")));
        // Four head lines come first and the table starts at atomic number 3, so element Z stands
        // at index 4 + Z - 3: iron (26) at 27.
        const QString iron = lines[4 + 26 - 3];
        QVERIFY2(iron.startsWith(QStringLiteral("26 Fe ")), qPrintable(iron));
        QVERIFY(iron.contains(QStringLiteral("6.404")));  // Fe Ka1
        // The title has to move along when a column before it is widened, so the two positions are
        // compared with each other and not with a fixed number.
        QCOMPARE(lines[2].indexOf(QStringLiteral("Ka1")), iron.indexOf(QStringLiteral("6.404")));
        QVERIFY(lines[6].contains(QStringLiteral("....")));  // the third record is dotted
        QVERIFY(p.responder.shown().empty());
        // Tag stays 0 after a good report; the data-error path sets it to 2.
        QCOMPARE(ORVANE->TimerTestDataHandling->Tag, 0);
        // Filled when shown, without waiting for an activation, and centred on the screen.
        QCOMPARE(ScratchPad->windowTitle(), QStringLiteral("Orvane (print)"));
        QCOMPARE(ActiveFormCode, 7);
        const QRect screen = ScratchPad->screen()->availableGeometry();
        // Two pixels of tolerance cover the rounding of centres when a width or height is even.
        QVERIFY(std::abs(ScratchPad->frameGeometry().center().x() - screen.center().x()) <= 2);
        QVERIFY(std::abs(ScratchPad->frameGeometry().center().y() - screen.center().y()) <= 2);
        // Moved by the user, it stays where it was put the next time.
        ScratchPad->move(10, 20);
        // The second call shows the pad again; centring at this point would overwrite the position
        // set just above.
        ScratchPad->ShowLineEnergyReport(ORVANE->qTableDatabaseEDX, ORVANE->TimerTestDataHandling);
        QCOMPARE(ScratchPad->pos(), QPoint(10, 20));
    }

    void unreadableTableReportsDataErrorAndArmsTheWatchdog()
    {
        // The failure is run twice, without and with external control: the message box appears
        // only without a host, while the watchdog is armed and the pad shown in both cases.
        for (int host = 0; host <= 1; ++host) {
            Program p(false);
            ExternalControlMode = static_cast<byte_flag>(host);
            // Drops whatever was recorded while the program started, so the count below covers the
            // report alone.
            p.responder.clear();
            ORVANE->TimerTestDataHandling->Tag = 0;
            ScratchPad->ShowLineEnergyReport(ORVANE->qTableDatabaseEDX, ORVANE->TimerTestDataHandling);
            if (host == 0) {
                QCOMPARE(p.responder.shown().size(), size_t(1));
                QCOMPARE(p.responder.shown()[0].text, QStringLiteral("*** Data Error #1 *** "));
            } else {
                QVERIFY(p.responder.shown().empty());
            }
            QCOMPARE(ORVANE->TimerTestDataHandling->Tag, 2);
            QVERIFY(ORVANE->TimerTestDataHandling->enabled());
            // Stopped at once, so that the armed timer cannot fire during the remaining checks or
            // the next round.
            ORVANE->TimerTestDataHandling->stop();
            // Rule, empty, header, rule and the closing rule.
            QCOMPARE(ScratchPad->lines().size(), 5);
            QVERIFY(ScratchPad->isVisible());
        }
    }

    void savingAppendsTxtAndWritesLatin1Lines()
    {
        Program p;
        ScratchPad->setLines({QStringLiteral("K\u00DF1 6.404"), QStringLiteral("second")});
        QString asked;
        // Stands in for the save dialog: it notes the title it is given and returns a name without
        // extension, to which the pad must add ".txt".
        ScratchPad->ChooseSaveFileName = [&](const QString& title) {
            asked = title;
            return p.folder.path(QStringLiteral("table"));
        };
        ScratchPad->FileSaveAsClick();
        QCOMPARE(asked, QStringLiteral("Store"));
        QFile f(p.folder.path(QStringLiteral("table.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The literal is split after \xDF because a hex escape takes in every hex digit that
        // follows, and the "1" would become part of it. The last line ends with CR LF too.
        QCOMPARE(f.readAll(), QByteArray("K\xDF" "1 6.404\r\nsecond\r\n"));
        orvane::registry::Registry reg;
        QVERIFY(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false));
        // The remembered name is the one actually written, with the extension added.
        QCOMPARE(reg.readString(QStringLiteral("TextName")), p.folder.path(QStringLiteral("table.txt")));
        QVERIFY(!ScratchPad->Memo->document()->isModified());

        // A cancelled dialog writes nothing.
        ScratchPad->ChooseSaveFileName = [](const QString&) { return QString(); };
        // The file of the first save is removed, otherwise it would still exist and hide whether
        // the cancelled save wrote anything.
        QFile::remove(p.folder.path(QStringLiteral("table.txt")));
        ScratchPad->FileSaveAsClick();
        QVERIFY(!QFile::exists(p.folder.path(QStringLiteral("table.txt"))));
        // A folder that does not exist: reported, nothing claimed.
        ScratchPad->ChooseSaveFileName = [&](const QString&) {
            return p.folder.path(QStringLiteral("missing/table.txt"));
        };
        ScratchPad->FileSaveAsClick();
        // The responder is not cleared in this test, so a count of 1 also shows that the
        // successful and the cancelled save reported nothing.
        QCOMPARE(p.responder.shown().size(), size_t(1));
        QVERIFY(p.responder.shown()[0].text.contains(QStringLiteral("could not be saved")));
    }

    void printingPagesTheTextWithFooters()
    {
        Program p;
        // This is the pad's own printer object, so the settings made here apply to each later
        // print in the test.
        QPrinter* pr = ScratchPad->printer();
        pr->setOutputFormat(QPrinter::PdfFormat);
        pr->setPageSize(QPageSize(QPageSize::A4));
        pr->setResolution(300);
        const QString pdf = p.folder.path(QStringLiteral("print.pdf"));
        pr->setOutputFileName(pdf);

        // The printer is chosen first; a cancelled choice prints nothing.
        QPrinter* chosen = nullptr;
        ScratchPad->ChoosePrinter = [&](QPrinter& printer) {
            chosen = &printer;
            return false;
        };
        ScratchPad->setLines({QStringLiteral("a line")});
        ScratchPad->SpeedButton5Click();
        QCOMPARE(chosen, pr);
        QVERIFY(!QFile::exists(pdf));
        ScratchPad->ChoosePrinter = [](QPrinter&) { return true; };

        // An empty memo: one page with its footer.
        ScratchPad->setLines({});
        ScratchPad->SpeedButton5Click();
        QCOMPARE(pdfPageCount(pdf), 1);

        // 13 px Courier (10 pt) at 300 dpi: h = 42 x 1.4 = 58 px.
        const int h = orvane::textpad::PrintLineHeight(10, 300);
        QCOMPARE(h, 58);
        const int pageHeight = pr->pageLayout().paintRectPixels(300).height();
        // Derived from the page layout, since the printable height depends on the margins. With
        // 3300 px, for example, 3300 / 58 gives 56 and n is 52: 51 lines need a second page, 50
        // still fit on one.
        const int n = pageHeight / h - 4;
        QStringList lines;
        for (int i = 0; i < n - 1; ++i)  // line n - 1 starts page 2
            lines << QStringLiteral("line %1").arg(i + 1);
        ScratchPad->setLines(lines);
        // Without the removal, a print that failed would leave the previous PDF to be counted.
        QFile::remove(pdf);
        ScratchPad->SpeedButton5Click();
        QCOMPARE(pdfPageCount(pdf), 2);
        // One line fewer must fit on a single page, which pins the page break from both sides.
        lines.removeLast();
        ScratchPad->setLines(lines);
        QFile::remove(pdf);
        ScratchPad->SpeedButton5Click();
        QCOMPARE(pdfPageCount(pdf), 1);
        QVERIFY(p.responder.shown().empty());
    }

    void printedReportHoldsEveryColumn()
    {
        Program p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        ScratchPad->ShowLineEnergyReport(ORVANE->qTableDatabaseEDX, ORVANE->TimerTestDataHandling);
        QPrinter* pr = ScratchPad->printer();
        pr->setOutputFormat(QPrinter::PdfFormat);
        pr->setPageSize(QPageSize(QPageSize::A4));
        pr->setResolution(300);
        ScratchPad->ChoosePrinter = [](QPrinter&) { return true; };
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
            pr->setPageOrientation(orientation);
            const QString pdf = p.folder.path(QStringLiteral("report%1.pdf").arg(int(orientation)));
            pr->setOutputFileName(pdf);
            ScratchPad->SpeedButton5Click();
            QVERIFY(p.responder.shown().empty());
            QVERIFY(pdfPageCount(pdf) >= 1);
            // Without the tool only the page count is checked, still for both orientations; the
            // test is marked as skipped after the loop.
            if (pdftotext.isEmpty())
                continue;
            // The printed text, read back with the page layout kept: every line of the
            // table is whole, with its last column.
            QProcess extract;
            extract.start(pdftotext, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf,
                                      QStringLiteral("-")});
            QVERIFY(extract.waitForFinished(30000));
            // Blanks as the text extraction spaces them: compared word by word.
            const QString printed = QString::fromUtf8(extract.readAllStandardOutput()).simplified();
            const QStringList lines = ScratchPad->lines();
            // The header, iron and uranium. Neither element falls on a dotted row (record indexes
            // 23 and 89, where i % 5 is 3 and 4), so their words are separated by blanks alone.
            for (const QString& want : {lines[2], lines[4 + 26 - 3], lines[4 + 92 - 3]})
                QVERIFY2(printed.contains(want.simplified()), qPrintable(want));
        }
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed: the printed text was not read back");
    }

    void copyFontSizeEscapeAndHints()
    {
        Program p;
        ScratchPad->setLines({QStringLiteral("a"), QStringLiteral("b")});
        ScratchPad->CopyToClipClick();
        // The clipboard text has a plain line feed between lines and none at the end, unlike the
        // saved file.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a\nb"));

        QCOMPARE(ScratchPad->TextSizeSpinEdit->value(), 13);
        QCOMPARE(ScratchPad->Memo->font().pixelSize(), 13);
        ScratchPad->TextSizeSpinEdit->setValue(18);
        QCOMPARE(ScratchPad->Memo->font().pixelSize(), 18);
        // Values outside the range are clamped to its ends, 11 and 20, not refused.
        ScratchPad->TextSizeSpinEdit->setValue(30);
        QCOMPARE(ScratchPad->TextSizeSpinEdit->value(), 20);
        ScratchPad->TextSizeSpinEdit->setValue(2);
        QCOMPARE(ScratchPad->TextSizeSpinEdit->value(), 11);

        QCOMPARE(ActiveFormCode, 0);  // creating the pad is no activation
        ScratchPad->FormActivate();
        QCOMPARE(ActiveFormCode, 7);
        QCOMPARE(ScratchPad->windowTitle(), QStringLiteral("Orvane (print)"));
        QCOMPARE(ScratchPad->SpeedButton2->toolTip(), QStringLiteral("Store"));
        // The event is sent straight to the button, so the test does not depend on where the mouse
        // pointer is.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(ScratchPad->SpeedButton5, &enter);
        QCOMPARE(ScratchPad->StatusPanel1->text(), QStringLiteral("Printing of table"));
        // A control of another window shows its hint too.
        ORVANE->SpeedButtonPrint->setToolTip(QStringLiteral("Print table"));
        QCoreApplication::sendEvent(ORVANE->SpeedButtonPrint, &enter);
        QCOMPARE(ScratchPad->StatusPanel1->text(), QStringLiteral("Print table"));
        QCOMPARE(ScratchPad->StatusPanel0->text(), QStringLiteral("Table Print"));
        // The new language shows up in the texts once FormActivate has run again.
        LanguageGerman = 1;
        ScratchPad->FormActivate();
        QCOMPARE(ScratchPad->windowTitle(), QStringLiteral("Orvane (Druck)"));
        QCOMPARE(ScratchPad->StatusPanel0->text(), QStringLiteral("Druck der Tabelle"));
        QCOMPARE(ScratchPad->TextSizeSpinEdit->toolTip(), QStringLiteral("Schriftgröße"));

        ScratchPad->show();
        ActiveFormCode = 7;
        // The key goes to the memo, not to the window: Escape must close the pad even while the
        // text field receives the keys. The code is set to 7 beforehand, so the 0 checked below
        // comes from closing.
        QTest::keyClick(ScratchPad->Memo, Qt::Key_Escape);
        QVERIFY(!ScratchPad->isVisible());
        QCOMPARE(ActiveFormCode, 0);
    }

    void pictureOfThePadWithTheReport()
    {
        Program p;
        QVERIFY2(p.tablesBuilt(), p.missingTables().constData());
        ScratchPad->ShowLineEnergyReport(ORVANE->qTableDatabaseEDX, ORVANE->TimerTestDataHandling);
        ScratchPad->resize(900, 520);
        // The picture and the PDF are written only when this variable names a folder; otherwise
        // the test just checks that the pad is visible after resizing.
        const QString out = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        if (!out.isEmpty()) {
            ScratchPad->grab().save(out + QStringLiteral("/text_pad.png"));
            ScratchPad->printer()->setOutputFormat(QPrinter::PdfFormat);
            ScratchPad->printer()->setPageOrientation(QPageLayout::Landscape);
            ScratchPad->printer()->setOutputFileName(out + QStringLiteral("/text_pad.pdf"));
            ScratchPad->ChoosePrinter = [](QPrinter&) { return true; };
            ScratchPad->SpeedButton5Click();
        }
        QVERIFY(ScratchPad->isVisible());
    }
};

// The test class with Q_OBJECT is defined in a source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(ScratchPadTest)
#include "scratch_pad_qtest.moc"
