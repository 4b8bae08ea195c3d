// The overlap window on the generated tables: a search applied to the four lists and to
// the periodic chart, the tolerance edit and switches running exactly one search each,
// German texts, "#4b" for a missing table, and the row selection of a host.
#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/windows.h"
#include "chart/TElementChart.h"
#include "elements/TOverlapShow.h"
#include "elements/current_element.h"
#include "platform/dialogs.h"
#include "platform/ini.h"

#include "support/window_program.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace orvane;
using apptest::FakeServices;
using apptest::ProgramFolder;

namespace {

// One row of the four lists.
struct Row {
    // The texts are kept as the window shows them, padding and unit included, so a test compares
    // "42   Mo" or "2.293 keV" literally.
    QString number, name, energy, difference;
};

// ListBox1 sets the number of rows. QListWidget::item returns null past the end, so the other
// lists must be at least as long; separator rows are copied like hits.
QList<Row> rows()
{
    QList<Row> r;
    for (int i = 0; i < OverlapShow->ListBox1->count(); ++i)
        r.push_back({OverlapShow->ListBox1->item(i)->text(), OverlapShow->ListBox2->item(i)->text(),
                     OverlapShow->ListBox3->item(i)->text(), OverlapShow->ListBox4->item(i)->text()});
    return r;
}

// Both texts must match exactly, and the first match wins. As separators are counted too, the
// index is also the row in the list boxes and can go straight to setCurrentRow; -1 means no such
// row.
int findRow(const QString& number, const QString& name)
{
    const QList<Row> r = rows();
    for (int i = 0; i < r.size(); ++i)
        if (r[i].number == number && r[i].name == name)
            return i;
    return -1;
}

// Reads the colour from the button's palette, so a test can check what is displayed separately
// from the number GetElementColour returns.
QColor shownColour(int z)
{
    return ElementChart->Element[z]->palette().color(QPalette::ButtonText);
}

// The searched line as the element window's line picker leaves it.
void selectLine(const QString& z, const QString& name, const QString& energyText)
{
    // Text and number come from the same argument and cannot disagree. Call this before
    // FormActivate or a change of the tolerance, because those run the search on these globals.
    CurrentAtomicNumber = z;
    SelectedLineName = name;
    SelectedLineEnergyText = energyText;
    SelectedLineEnergy = energyText.toFloat();
    OverlapShow->LabelElementLine->setText(name);
}

}  // namespace

// Each test sets the searched line through globals, starts a search by activating the window or
// changing a control, and then reads the lists and the chart's call log. Qt Test runs init and
// cleanup around every test function and every data row, so a deleted table or a changed control
// does not reach the next one through the program object.
class OverlapWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<apptest::WindowProgram> program;

private slots:
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>(true, true);
        // A failed check in init makes Qt Test skip the test function, so no test runs on missing
        // tables.
        QVERIFY(program->tablesBuilt());
        // Later tests delete a table and write a control file through the program's path, which
        // only has an effect if the code under test works in that folder.
        QCOMPARE(ProgramDir, program->folder.dir());
        // Resets logged before this point would otherwise be counted by the tests that expect
        // exactly one.
        ElementChart->clearCallLog();
    }

    void cleanup() { program.reset(); }

    // S Ka1 (2.307 keV) is overlapped by Mo La1 (2.293 keV) and Pb Ma (2.346 keV), the
    // classic EDX ambiguity.
    void sulphurKalphaListsMolybdenumAndLeadAndMarksThemOnTheChart()
    {
        selectLine(QStringLiteral("16"), QStringLiteral("S Ka1"), QStringLiteral("2.307"));
        OverlapShow->FormActivate();

        QCOMPARE(ActiveFormCode, 6);
        const int n = OverlapShow->ListBox1->count();
        QVERIFY(n > 0);
        // Equal lengths are checked before findRow, which reads all four lists by the index of the
        // first.
        for (QListWidget* l : {OverlapShow->ListBox2, OverlapShow->ListBox3, OverlapShow->ListBox4})
            QCOMPARE(l->count(), n);
        const int mo = findRow(QStringLiteral("42   Mo"), QStringLiteral("La1"));
        const int pb = findRow(QStringLiteral("82   Pb"), QStringLiteral("Ma1/2"));
        QVERIFY(mo >= 0);
        QVERIFY(pb >= 0);
        QCOMPARE(rows()[mo].energy, QStringLiteral("2.293 keV"));
        // The difference is hit minus searched line in eV: 2.293 - 2.307 keV gives -14, written
        // with a blank after the sign. For lead, 2.346 - 2.307 gives a positive value.
        QCOMPARE(rows()[mo].difference, QStringLiteral("- 14"));
        QVERIFY(rows()[pb].difference.startsWith(QLatin1Char('+')));
        QCOMPARE(findRow(QStringLiteral("16   S"), QStringLiteral("Ka1")), -1);  // the searched line
        // Sc Ka1 (4.091 keV) less the Si K-alpha energy (1.740 keV) lands at 2.351 keV.
        const int escape = findRow(QStringLiteral("21   Sc"), QStringLiteral("Ka1-Esc"));
        // The Sc line itself lies 1784 eV above the searched one, far outside 100 eV. Only its
        // escape peak, 44 eV above, can bring scandium into the list.
        QVERIFY(escape >= 0);
        QCOMPARE(rows()[escape].energy, QStringLiteral("2.351 keV"));
        QCOMPARE(OverlapShow->LabelEnergy->text(), QStringLiteral("2.307 keV +- "));

        QCOMPARE(ElementChart->resetCount(), 1);
        // Checked first because front() on an empty container is undefined.
        QVERIFY(!ElementChart->colourCalls().empty());
        QCOMPARE(ElementChart->colourCalls().front(),
                 (TElementChart::ColourCall{QStringLiteral("16"), 255}));  // the current element first
        // The numbers hold red in the lowest byte, then green, then blue. For example 4227327 = 64
        // * 65536 + 128 * 256 + 255, which is the QColor(255, 128, 64) expected for lead below.
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("16")), 255);       // red
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("42")), 16711935);  // magenta: L
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("82")), 4227327);   // orange: M
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("21")), 57600);     // green: K
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 16711680);  // blue: no hit
        QCOMPARE(shownColour(16), QColor(255, 0, 0));
        QCOMPARE(shownColour(42), QColor(255, 0, 255));
        QCOMPARE(shownColour(82), QColor(255, 128, 64));
        QCOMPARE(shownColour(26), QColor(0, 0, 255));
        QCOMPARE(ElementChart->PanelOverlap->text(), QStringLiteral("S Ka1"));
        QCOMPARE(ElementChart->PanelOverlap2->text(), QStringLiteral("Overlap (+- 100 eV)"));
        for (QLabel* l : {ElementChart->PanelOverlap, ElementChart->PanelOverlap2, ElementChart->LabelK,
                          ElementChart->LabelL, ElementChart->LabelM, ElementChart->LabelAlpha})
            QVERIFY2(!l->isHidden(), qPrintable(l->objectName()));
        // LabelAll and LabelAlpha exclude each other; the search starts with the main lines, so
        // only LabelAlpha shows.
        QVERIFY(ElementChart->LabelAll->isHidden());

        // The next reset by any window clears the marks and the overlap displays.
        ElementChart->ResetElementColours();
        // Blue is the colour an element has after a reset, the same as that of iron without a hit
        // above.
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("42")), 16711680);
        QVERIFY(ElementChart->PanelOverlap->isHidden());
        QVERIFY(ElementChart->LabelK->isHidden());
    }

    void theFourListsMoveTogether()
    {
        selectLine(QStringLiteral("26"), QStringLiteral("Fe Ka1"), QStringLiteral("6.404"));
        OverlapShow->EditRange->setText(QStringLiteral("2000"));
        // The wide tolerance is there to get enough rows for scrolling and for two separators.
        QVERIFY(OverlapShow->ListBox1->count() > 40);
        OverlapShow->ListBox3->setCurrentRow(7);
        // Setting the row from code involves no mouse, so the release handler is called directly;
        // it carries the row over to the other three lists.
        OverlapShow->ListBox3MouseUp();
        for (QListWidget* l : {OverlapShow->ListBox1, OverlapShow->ListBox2, OverlapShow->ListBox4})
            QCOMPARE(l->currentRow(), 7);
        OverlapShow->show();
        OverlapShow->ListBox4->verticalScrollBar()->setValue(12);
        // A scroll bar clamps its value to its range. Without this check, lists too short to
        // scroll would all stand at 0 and the comparison below would prove nothing.
        QCOMPARE(OverlapShow->ListBox4->verticalScrollBar()->value(), 12);
        for (QListWidget* l : {OverlapShow->ListBox1, OverlapShow->ListBox2, OverlapShow->ListBox3})
            QCOMPARE(l->verticalScrollBar()->value(), OverlapShow->ListBox4->verticalScrollBar()->value());
        // Separators in all four lists after every 20 hits.
        for (QListWidget* l : {OverlapShow->ListBox1, OverlapShow->ListBox2, OverlapShow->ListBox3,
                               OverlapShow->ListBox4}) {
            // Rows 0 to 19 are hits and row 20 is the separator; the next 20 hits take rows 21 to
            // 40, which puts the second separator at 41.
            QCOMPARE(l->item(20)->text(), QStringLiteral("-----"));
            QCOMPARE(l->item(41)->text(), QStringLiteral("-----"));
        }
        OverlapShow->hide();
    }

    void everyChangeOfTheSearchSettingsRunsOneSearch()
    {
        selectLine(QStringLiteral("26"), QStringLiteral("Fe Ka1"), QStringLiteral("6.404"));
        OverlapShow->FormActivate();
        // The row count at 100 eV with main lines only; the checks below return to it whenever
        // these settings are in force again.
        const int mainRows = OverlapShow->ListBox1->count();

        ElementChart->clearCallLog();
        OverlapShow->EditRange->setText(QStringLiteral("50"));
        QCOMPARE(ElementChart->resetCount(), 1);
        QCOMPARE(ElementChart->PanelOverlap2->text(), QStringLiteral("Overlap (+- 50 eV)"));

        // A text that is no tolerance stays in the edit as typed; the search uses 100 eV and
        // the window names the text beside the edit.
        const struct {
            QString typed;
            QString hint;
        } noTolerance[] = {
            {QString(), QStringLiteral("empty: 100 eV")},
            {QStringLiteral("abc"), QStringLiteral("no tolerance: 100 eV")},
            {QStringLiteral("-20"), QStringLiteral("no tolerance: 100 eV")},
            {QStringLiteral("-"), QStringLiteral("no tolerance: 100 eV")},
        };
        // Each text differs from the one before it, starting from "50". This matters because
        // QLineEdit signals no change when the same text is set again.
        for (const auto& c : noTolerance) {
            ElementChart->clearCallLog();
            OverlapShow->EditRange->setText(c.typed);
            QCOMPARE(ElementChart->resetCount(), 1);
            QCOMPARE(OverlapShow->EditRange->text(), c.typed);
            QCOMPARE(ElementChart->PanelOverlap2->text(), QStringLiteral("Overlap (+- 100 eV)"));
            QVERIFY(!OverlapShow->LabelRangeHint->isHidden());
            QCOMPARE(OverlapShow->LabelRangeHint->text(), c.hint);
            QCOMPARE(OverlapShow->ListBox1->count(), mainRows);
        }
        OverlapShow->EditRange->setText(QStringLiteral("100"));
        QVERIFY(OverlapShow->LabelRangeHint->isHidden());

        // Typed as a user types: three Backspaces empty the edit, then 50 is 50 eV.
        OverlapShow->EditRange->setFocus();
        // The cursor goes behind the last digit without a selection, so each Backspace removes one
        // character: "100", "10", "1", empty.
        OverlapShow->EditRange->end(false);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(OverlapShow->EditRange, Qt::Key_Backspace);
        QCOMPARE(OverlapShow->EditRange->text(), QString());
        QVERIFY(!OverlapShow->LabelRangeHint->isHidden());
        QTest::keyClicks(OverlapShow->EditRange, QStringLiteral("50"));
        QCOMPARE(OverlapShow->EditRange->text(), QStringLiteral("50"));
        QCOMPARE(ElementChart->PanelOverlap2->text(), QStringLiteral("Overlap (+- 50 eV)"));
        QVERIFY(OverlapShow->LabelRangeHint->isHidden());
        // Puts the tolerance back to 100 eV so that the switches below are compared with mainRows
        // under equal conditions.
        OverlapShow->EditRange->setText(QStringLiteral("100"));
        QCOMPARE(OverlapShow->ListBox1->count(), mainRows);

        ElementChart->clearCallLog();
        OverlapShow->CheckBoxAll->click();
        // The click also turns the other switch off. Two check boxes change state, yet only one
        // search may run.
        QCOMPARE(ElementChart->resetCount(), 1);
        QVERIFY(OverlapShow->CheckBoxAll->isChecked());
        QVERIFY(!OverlapShow->CheckBoxAlpha->isChecked());
        QVERIFY(OverlapShow->ListBox1->count() > mainRows);
        // With all lines the Fe Ka2 line is a hit, the searched Ka1 itself is not.
        QVERIFY(findRow(QStringLiteral("26   Fe"), QStringLiteral("Ka2")) >= 0);
        QCOMPARE(findRow(QStringLiteral("26   Fe"), QStringLiteral("Ka1")), -1);
        QVERIFY(!ElementChart->LabelAll->isHidden());
        QVERIFY(ElementChart->LabelAlpha->isHidden());

        ElementChart->clearCallLog();
        OverlapShow->CheckBoxAlpha->click();
        QCOMPARE(ElementChart->resetCount(), 1);
        QVERIFY(OverlapShow->CheckBoxAlpha->isChecked());
        QVERIFY(!OverlapShow->CheckBoxAll->isChecked());
        QCOMPARE(OverlapShow->ListBox1->count(), mainRows);

        ElementChart->clearCallLog();
        OverlapShow->CheckBoxEsc->click();
        QCOMPARE(ElementChart->resetCount(), 1);

        // The demonstration sets the switch from code: the search runs as on a click.
        ElementChart->clearCallLog();
        // setChecked emits toggled but not clicked, and only on a real change; the box is off here
        // since the click on CheckBoxAlpha.
        OverlapShow->CheckBoxAll->setChecked(true);
        QCOMPARE(ElementChart->resetCount(), 1);
        QVERIFY(!OverlapShow->CheckBoxAlpha->isChecked());
    }

    void germanTexts()
    {
        // The language is set before the activation, which writes the window's texts. The chart's
        // own labels are checked after its separate FormActivate.
        LanguageGerman = 1;
        selectLine(QStringLiteral("26"), QStringLiteral("Fe Ka1"), QStringLiteral("6.404"));
        OverlapShow->FormActivate();
        QCOMPARE(OverlapShow->windowTitle(), QStringLiteral("Orvane (Überlagerungsuche)"));
        QCOMPARE(OverlapShow->LabelOver->text(), QStringLiteral("Überlagerung"));
        QCOMPARE(OverlapShow->CheckBoxAll->text(), QStringLiteral("alle"));
        QCOMPARE(OverlapShow->CheckBoxAlpha->text(), QStringLiteral("Haupt"));
        QCOMPARE(ElementChart->PanelOverlap2->text(), QStringLiteral("Überlagerung (+- 100 eV)"));
        ElementChart->FormActivate();
        QCOMPARE(ElementChart->LabelK->text(), QStringLiteral("K-Überlagerung"));
        QCOMPARE(ElementChart->LabelAlpha->text(), QStringLiteral("mit den Hauptlinien"));

        LanguageGerman = 0;
        OverlapShow->FormActivate();
        QCOMPARE(OverlapShow->windowTitle(), QStringLiteral("Orvane (overlap query)"));
        QCOMPARE(OverlapShow->CheckBoxAlpha->text(), QStringLiteral("main"));
    }

    void missingTableShowsDataError4bAndArmsTheWatchdog_data()
    {
        QTest::addColumn<int>("externalControl");
        QTest::newRow("user") << 0;
        QTest::newRow("host") << 1;
    }

    void missingTableShowsDataError4bAndArmsTheWatchdog()
    {
        QFETCH(int, externalControl);
        ExternalControlMode = static_cast<byte_flag>(externalControl);
        selectLine(QStringLiteral("26"), QStringLiteral("Fe Ka1"), QStringLiteral("6.404"));
        // The removal is verified because with the table still in place there would be no error to
        // test.
        QVERIFY(QFile::remove(program->path(QStringLiteral("EdxData1.DBF"))));
        // Drops dialogs recorded earlier, so the count below covers this activation alone.
        program->responder.clear();
        OverlapShow->FormActivate();
        if (externalControl) {
            // Under a host no dialog appears, but the timer checks below hold for both rows.
            QVERIFY(program->responder.shown().empty());
        } else {
            QCOMPARE(program->responder.shown().size(), size_t(1));
            QCOMPARE(program->responder.shown()[0].text, QStringLiteral("*** Data Error #4b *** "));
        }
        QCOMPARE(ORVANE->TimerTestDataHandling->Tag, 2);
        QVERIFY(ORVANE->TimerTestDataHandling->isActive());
        // Stopped so that it cannot fire during the rest of the test.
        ORVANE->TimerTestDataHandling->stop();
        QCOMPARE(OverlapShow->ListBox1->count(), 0);
    }

    void hostSelectsTheElementOfAClickedRow()
    {
        selectLine(QStringLiteral("26"), QStringLiteral("Fe Ka1"), QStringLiteral("6.404"));
        OverlapShow->EditRange->setText(QStringLiteral("1000"));
        const int dy = findRow(QStringLiteral("66   Dy"), QStringLiteral("La1"));  // 6.495 keV
        QVERIFY(dy >= 0);
        // More than 20 rows guarantee that row 20, used at the end as the separator, exists.
        QVERIFY(OverlapShow->ListBox1->count() > 20);

        // Without a host a click only selects the row.
        OverlapShow->ListBox2->setCurrentRow(dy);
        OverlapShow->ListBox2MouseUp();
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));

        PluginMode = 1;
        ExternalControlMode = 1;
        {
            // The host's control file; the program only writes into it.
            QFile ctrFile(program->path(QStringLiteral("orvane.ctr")));
            // The enclosing block closes the file, so its content is on disk before the program
            // writes to it.
            QVERIFY(ctrFile.open(QIODevice::WriteOnly));
            ctrFile.write("[Data]\r\nStart=new\r\n");
        }
        // The same row as in the click before, so the different outcome comes from the two modes
        // set above.
        OverlapShow->ListBox2->setCurrentRow(dy);
        OverlapShow->ListBox2MouseUp();
        QCOMPARE(OverlapShow->ListBox1->currentRow(), dy);
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("66"));
        // Opened only after the click, to read what the handler wrote.
        ini::IniFile ctr(program->path(QStringLiteral("orvane.ctr")));
        QCOMPARE(ctr.readString(QStringLiteral("PSESet"), QStringLiteral("New"), {}), QStringLiteral("yes"));
        QCOMPARE(ctr.readString(QStringLiteral("PSESet"), QStringLiteral("Element"), {}), QStringLiteral("66"));
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("66")), 255);

        // A separator row selects nothing.
        OverlapShow->ListBox4->setCurrentRow(20);
        QCOMPARE(OverlapShow->ListBox4->currentItem()->text(), QStringLiteral("-----"));
        OverlapShow->ListBox4MouseUp();
        // Still the element of the earlier click, so the separator neither cleared nor replaced
        // it.
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("66"));
    }
};

// Supplies main with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(OverlapWindowTest)
#include "overlap_window_qtest.moc"

