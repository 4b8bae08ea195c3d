// The element data window over the generated tables: opening an element from the main
// grid, the N-shell display, languages, the data-error path with and without a host, the
// spin buttons, the line pickers and the stored window position.
#include "element_window_fixture.h"

#include "app/element_grid_model.h"
#include "chart/TElementChart.h"
#include "elements/TElementSelection.h"
#include "elements/TFormMasco.h"
#include "elements/TOverlapShow.h"
#include "elements/element_view.h"
#include "platform/ini.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

using elemtest::Program;

namespace {

// A missing label gives a marker text with its name, so a comparison fails with a readable message
// instead of dereferencing a null pointer.
QString text(const char* name)
{
    auto* l = ElementSelection->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<no label %1>").arg(QString::fromLatin1(name));
}

// Unlike text(), this does not check the lookup, so the name must belong to an existing label.
// WindowText is the palette role a QLabel draws its text with.
QColor colour(const char* name)
{
    return ElementSelection->findChild<QLabel*>(QString::fromLatin1(name))->palette().color(QPalette::WindowText);
}

// Copies the entries in their list order, so that tests can compare just the first few or look for
// one without touching the selection.
QStringList items(QComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

// Opens the element `z` the way the program does from elsewhere: number, then refresh.
void openElement(int z)
{
    // The number is kept in two places, the field and the global. Both are set before Refresh() so
    // that it never runs with one of them still naming the previous element.
    ElementSelection->AtNumber->setText(QString::number(z));
    CurrentAtomicNumber = QString::number(z);
    ElementSelection->Refresh();
}

// Gives the first column of the grid's current row, trimmed so that it compares with a bare
// number, or an empty string when the grid has no current row.
QString gridRowNumber()
{
    const QModelIndex i = ORVANE->DBGrid2->currentIndex();
    return i.isValid() ? ORVANE->GridModel->cellText(i.row(), 0).trimmed() : QString();
}

}  // namespace

// The windows and the current-element state are globals, so the tests reach them directly rather
// than through the program object. Qt Test runs init() and cleanup() around each test function,
// and around each data row of nShellDisplay, which gives every run its own program.
class ElementWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Program> program;

private slots:
    void init()
    {
        program = std::make_unique<Program>();
        // A failed QVERIFY2 returns from init(), so the windows are not started without their
        // tables and Qt Test skips the test function.
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        program->start();
    }
    // Destroys the program before the next init() builds another. Relying on the assignment there
    // would construct the new one while the old one still existed, and both would share the global
    // windows.
    void cleanup() { program.reset(); }

    void doubleClickOnTheIronRowOpensIron()
    {
        // Finds the row by its atomic number instead of a fixed index, so the test does not depend
        // on the grid's order. An empty result fails the check below before it is dereferenced.
        const std::optional<int> row = [] {
            for (int r = 0; r < ORVANE->GridModel->rowCount(); ++r)
                if (ORVANE->GridModel->cellText(r, 0).trimmed() == QLatin1String("26"))
                    return std::optional<int>(r);
            return std::optional<int>();
        }();
        QVERIFY(row);
        // The handler is passed no row, so the grid's current index has to name the element before
        // the call.
        ORVANE->DBGrid2->setCurrentIndex(ORVANE->GridModel->index(*row, 0));
        ORVANE->DBGrid2DblClick(ORVANE);

        QVERIFY(ElementSelection->isVisible());
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("26"));
        QCOMPARE(ElementSelection->AtNumber2->text(), QStringLiteral("26"));
        QCOMPARE(text("ElementSymbol"), QStringLiteral("Fe"));
        QCOMPARE(text("ElementName"), QStringLiteral("Iron"));
        QCOMPARE(ORVANE->LabelElementMainForm->text(), QStringLiteral("26  Fe"));
        // Published energies of iron (keV).
        QCOMPARE(text("K_ALPHA1"), QStringLiteral("6.404"));
        QCOMPARE(text("K_ALPHA2"), QStringLiteral("6.391"));
        QCOMPARE(text("K_BETA1"), QStringLiteral("7.058"));
        QCOMPARE(text("K_EC"), QStringLiteral("7.112"));
        QCOMPARE(text("Label1"), QStringLiteral("Ka1"));
        QCOMPARE(text("Label24"), QStringLiteral("Ec-K"));
        QCOMPARE(text("LabelKEV1"), QStringLiteral("keV"));
        QCOMPARE(items(ElementSelection->ComboBox1).mid(0, 3),
                 (QStringList{QStringLiteral("Ka1"), QStringLiteral("Ka2"), QString::fromUtf8("Kß1")}));
        QVERIFY(items(ElementSelection->ComboBox2).contains(QStringLiteral("La1")));
        // Filling the pickers must leave no entry selected, as a selection stands for a line the
        // user picked.
        QCOMPARE(ElementSelection->ComboBox1->currentIndex(), -1);
        QCOMPARE(colour("K_ALPHA1"), QColor(255, 0, 0));
        QCOMPARE(colour("K_BETA1"), QColor(0, 0, 255));
        // The current-element state behind the window.
        QCOMPARE(LineTable[1].EnergyText, QStringLiteral("6.404"));
        // Values that iron lacks are kept in two ways: these line slots hold an empty text, while
        // edge slots 9 to 15 hold the text "0".
        QVERIFY(LineTable[6].EnergyText.isEmpty() && LineTable[19].EnergyText.isEmpty());
        for (int i = 9; i <= 15; ++i)
            QCOMPARE(EdgeEnergyTexts[i], QStringLiteral("0"));
        QCOMPARE(LineIntensitiesLoaded, std::uint8_t(1));
        QVERIFY(!LineTable[1].IntensityText.isEmpty());
        // isVisibleTo() asks whether the widget would show if the window did, so the result does
        // not depend on the window's own state. Iron has no N-shell display, so the check box is
        // hidden and Bevel7 takes the place of the panels.
        QVERIFY(!ElementSelection->CheckBoxN->isVisibleTo(ElementSelection));
        QVERIFY(ElementSelection->Bevel7->isVisibleTo(ElementSelection));
        // Tag 0 with a stopped timer is the state without a data error; a failed query leaves Tag
        // 2 and a running timer, as the data-error tests check.
        QVERIFY(ORVANE->TimerTestDataHandling->Tag == 0 && !ORVANE->TimerTestDataHandling->isActive());
        QVERIFY(program->responder.shown().empty());

        // Pictures are written only on request, and after all checks, because taking them opens
        // other elements and changes the N-shell box.
        if (const QByteArray folder = qgetenv("ORVANE_SCREENSHOT_DIR"); !folder.isEmpty()) {
            ElementSelection->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/element_window_fe.png"));
            CheckBoxNPictures(folder);
        }
    }

    // The edge and n6o4 columns are compared only in rows with panelsShown, so they stay empty
    // elsewhere. kPicker lists just the leading entries, except that an empty list means the
    // picker must have no entries at all.
    void nShellDisplay_data()
    {
        QTest::addColumn<int>("z");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("checkBoxShown");
        QTest::addColumn<bool>("panelsShown");
        QTest::addColumn<QString>("n1Edge");
        QTest::addColumn<QString>("n5Edge");
        QTest::addColumn<QStringList>("kPicker");  // first entries of ComboBox1
        QTest::addColumn<QString>("n6o4");
        QTest::newRow("Y: no N shells") << 39 << true << false << false << QString() << QString()
                                        << QStringList{QStringLiteral("Ka1")} << QString();
        // With the box ticked the picker holds N lines instead of K lines. Zirconium has N edges
        // but no N lines, so its picker ends up empty.
        QTest::newRow("Zr: edges, no lines") << 40 << true << true << true << QStringLiteral("0.062")
                                             << QString() << QStringList{} << QString();
        QTest::newRow("Ce: one N line") << 58 << true << true << true << QStringLiteral("0.29")
                                        << QStringLiteral("0.111") << QStringList{QStringLiteral("N4-N6")}
                                        << QString();
        QTest::newRow("Th: four N lines") << 90 << true << true << true << QStringLiteral("1.33")
                                          << QStringLiteral("0.677")
                                          << QStringList{QStringLiteral("N4-N6"), QStringLiteral("N5-N6"),
                                                         QStringLiteral("N6-O5"), QStringLiteral("N6-O4")}
                                          << QStringLiteral("0.248");
        // Same element as the row above with the box cleared: the box stays available, but the
        // panels go and the picker starts with Ka1 again.
        QTest::newRow("Th, N not ticked") << 90 << false << true << false << QString() << QString()
                                          << QStringList{QStringLiteral("Ka1")} << QString();
    }
    void nShellDisplay()
    {
        QFETCH(int, z);
        QFETCH(bool, ticked);
        // isVisible() is false for every child of a hidden window, so the window must be shown
        // before the checks below mean anything.
        ElementSelection->show();
        ElementSelection->AtNumber->setText(QString::number(z));
        CurrentAtomicNumber = QString::number(z);
        ElementSelection->CheckBoxN->setChecked(ticked);  // runs its handler, which refreshes
        // Setting the box to the state it already has toggles nothing, so its handler cannot be
        // relied on to refresh; this call covers that case.
        ElementSelection->Refresh();

        QTEST(ElementSelection->CheckBoxN->isVisible(), "checkBoxShown");
        QTEST(ElementSelection->PanelN1->isVisible(), "panelsShown");
        QTEST(ElementSelection->PanelN2->isVisible(), "panelsShown");
        QFETCH(bool, panelsShown);
        QCOMPARE(ElementSelection->Bevel7->isVisible(), !panelsShown);
        QFETCH(QStringList, kPicker);
        // For an empty kPicker this compares two empty lists and always passes, which is why the
        // count is checked separately below.
        QCOMPARE(items(ElementSelection->ComboBox1).mid(0, kPicker.size()), kPicker);
        if (kPicker.isEmpty())
            QCOMPARE(ElementSelection->ComboBox1->count(), 0);
        if (panelsShown) {
            QTEST(text("N1_EC"), "n1Edge");
            QTEST(text("N5_EC"), "n5Edge");
            QTEST(text("LabelN1"), "n6o4");
            // The expected position comes from the same StackBelow() the program offers, so this
            // checks which panel the label is stacked under, not fixed pixel values. With the N
            // panels shown that is PanelN2.
            QCOMPARE(ElementSelection->LabelKEV1->y(),
                     orvane::elements::StackBelow(ElementSelection->PanelN2->y(),
                                                  ElementSelection->PanelN2->height(), 4, ScreenScale));
        } else {
            // Without the N panels the label is placed from PanelN1, whose geometry can still be
            // read while it is hidden.
            QCOMPARE(ElementSelection->LabelKEV1->y(),
                     orvane::elements::StackBelow(ElementSelection->PanelN1->y(),
                                                  ElementSelection->PanelN1->height(), 4, ScreenScale));
        }
        // The edges stay below the keV label and inside the window.
        QVERIFY(ElementSelection->BevelEc->y() > ElementSelection->LabelKEV1->y());
        // bottom() is the last row the frame covers, y + height - 1. In a window 500 high a frame
        // ending in row 499 still passes, and one ending in row 500 fails.
        QVERIFY(ElementSelection->BevelEc->geometry().bottom() < ElementSelection->height());
    }

    // Changing the global flag is followed by an activation, which is what sets the texts.
    // Switching back to 0 in the same window shows that each text is set for both languages and no
    // German one is left over.
    void germanTexts()
    {
        LanguageGerman = 1;
        ElementSelection->AtNumber->setText(QStringLiteral("26"));
        CurrentAtomicNumber = QStringLiteral("26");
        ElementSelection->FormActivate(ElementSelection);
        QCOMPARE(ActiveFormCode, 3);
        QCOMPARE(ElementSelection->windowTitle(), QStringLiteral("Orvane (alle Linien)"));
        QCOMPARE(text("Label33"), QStringLiteral("Überlagerungen?"));
        QCOMPARE(text("ElementName"), QStringLiteral("Eisen"));
        QCOMPARE(ElementSelection->SpeedButtonMAC->toolTip(), QStringLiteral("Massenschächngskoeffizienten"));
        QCOMPARE(ElementSelection->ComboBox2->toolTip(), QStringLiteral("Suche nach überlagerten Linien..."));
        QCOMPARE(ElementSelection->CheckBoxN->toolTip(), QStringLiteral("N-Schalen und Energien"));

        LanguageGerman = 0;
        ElementSelection->FormActivate(ElementSelection);
        QCOMPARE(ElementSelection->windowTitle(), QStringLiteral("Orvane (all lines)"));
        QCOMPARE(text("Label33"), QStringLiteral("Overlaps?"));
        QCOMPARE(text("ElementName"), QStringLiteral("Iron"));
        QCOMPARE(ElementSelection->SpeedButtonInten->toolTip(), QStringLiteral("Relative line heights"));
    }

    // Follows one error through its life: the first failed query reports it and sets
    // DataErrorReportPending, further activations stay quiet, and a successful query after an
    // element change clears the flag.
    void dataErrorOnActivationIsReportedOnce()
    {
        ElementSelection->AtNumber->setText(QStringLiteral("26"));
        CurrentAtomicNumber = QStringLiteral("26");
        const QString table = program->path(QStringLiteral("EdxData1.DBF"));
        // Renamed rather than deleted, so that the same table can be put back further down.
        QVERIFY(QFile::rename(table, table + QStringLiteral(".away")));

        ElementSelection->FormActivate(ElementSelection);
        QCOMPARE(program->responder.shown().size(), size_t(1));
        QCOMPARE(program->responder.shown()[0].text, QStringLiteral("*** Data Error #2b *** "));
        QCOMPARE(ORVANE->TimerTestDataHandling->Tag, 2);
        QVERIFY(ORVANE->TimerTestDataHandling->isActive());
        QVERIFY(ElementSelection->DataErrorReportPending);

        // Closing the report activates the window again: no second query, no second box.
        ElementSelection->FormActivate(ElementSelection);
        ElementSelection->FormActivate(ElementSelection);
        QCOMPARE(program->responder.shown().size(), size_t(1));

        // An element change queries again; with the table back it succeeds and activation
        // refreshes as before.
        QVERIFY(QFile::rename(table + QStringLiteral(".away"), table));
        // One step up from 26 gives 27, cobalt. The new symbol proves that the table was really
        // read again, not just that the flag was cleared.
        ElementSelection->CSpinButton1UpClick(ElementSelection);
        QVERIFY(!ElementSelection->DataErrorReportPending);
        QCOMPARE(text("ElementSymbol"), QStringLiteral("Co"));
        ElementSelection->FormActivate(ElementSelection);
        // The count is a running total, so 1 still means the box from the first activation.
        QCOMPARE(program->responder.shown().size(), size_t(1));
    }

    // Under host control a failed query must not open a box. The error state of the timer is the
    // same as without a host, but the element is handed over through orvane.ctr.
    void failedQueryUnderHostControl()
    {
        ExternalControlMode = 1;
        {  // the host's file of a plug-in start
            // The inner scope closes the file, which flushes it, before the program works with it.
            QFile f(program->path(QStringLiteral("orvane.ctr")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Handles]\r\nStart=no\r\n");
        }
        ElementSelection->AtNumber->setText(QStringLiteral("29"));
        CurrentAtomicNumber = QStringLiteral("29");
        const QString table = program->path(QStringLiteral("EdxData1.DBF"));
        QVERIFY(QFile::remove(table));
        ElementSelection->Refresh();

        QVERIFY(program->responder.shown().empty());
        QCOMPARE(ORVANE->TimerTestDataHandling->Tag, 2);
        QVERIFY(ORVANE->TimerTestDataHandling->isActive());
        // Opened only after Refresh(), so that it reads what the refresh wrote.
        orvane::ini::IniFile ctr(program->path(QStringLiteral("orvane.ctr")));
        QCOMPARE(ctr.readString(QStringLiteral("PSESet"), QStringLiteral("New"), QString()), QStringLiteral("yes"));
        QCOMPARE(ctr.readString(QStringLiteral("PSESet"), QStringLiteral("Element"), QString()), QStringLiteral("29"));
    }

    // Each limit is approached from one step away and then pushed once more: 4, 3, 3 downwards and
    // 94, 95, 95 upwards. The grid's current row must move along with the field.
    void spinButtonsStopAt3And95AndTheGridFollows()
    {
        openElement(4);
        ElementSelection->CSpinButton1DownClick(ElementSelection);
        QCOMPARE(ElementSelection->AtNumber->text(), QStringLiteral("3"));
        QCOMPARE(text("ElementSymbol"), QStringLiteral("Li"));
        ElementSelection->CSpinButton1DownClick(ElementSelection);
        QCOMPARE(ElementSelection->AtNumber->text(), QStringLiteral("3"));
        QCOMPARE(CurrentAtomicNumber, QStringLiteral("3"));
        QCOMPARE(gridRowNumber(), QStringLiteral("3"));
        // Lithium leaves the flag at 0, whereas iron sets it to 1.
        QCOMPARE(LineIntensitiesLoaded, std::uint8_t(0));

        openElement(94);
        ElementSelection->CSpinButton1UpClick(ElementSelection);
        ElementSelection->CSpinButton1UpClick(ElementSelection);
        QCOMPARE(ElementSelection->AtNumber->text(), QStringLiteral("95"));
        QCOMPARE(text("ElementSymbol"), QStringLiteral("Am"));
        QCOMPARE(gridRowNumber(), QStringLiteral("95"));
        // Stepping down from the limit gives 94 at once, so the refused step past 95 was not
        // counted.
        ElementSelection->CSpinButton1DownClick(ElementSelection);
        QCOMPARE(gridRowNumber(), QStringLiteral("94"));
    }

    void pickedLineGoesToTheOverlapWindow()
    {
        ElementSelection->move(40, 60);
        ElementSelection->show();
        openElement(26);
        ElementSelection->ComboBox1->setCurrentIndex(ElementSelection->ComboBox1->findText(QStringLiteral("Ka1")));
        // Selects something in the other picker first; otherwise the check for -1 below could not
        // show that the handler clears it.
        ElementSelection->ComboBox2->setCurrentIndex(0);
        ElementSelection->ComboBox1Change(ElementSelection);
        QCOMPARE(SelectedLineName, QStringLiteral("Fe Ka1"));
        QCOMPARE(SelectedLineEnergyText, QStringLiteral("6.404"));
        QCOMPARE(SelectedLineEnergy, 6.404f);
        QCOMPARE(ElementSelection->ComboBox2->currentIndex(), -1);
        QCOMPARE(OverlapShow->LabelElementLine->text(), QStringLiteral("Fe    Ka1"));
        QVERIFY(OverlapShow->isVisible());
        // The overlap window opens beside this one, 413 pixels to the right at the same height;
        // with x at 40 that is 453. The expectation uses the actual position rather than the one
        // asked for.
        QCOMPARE(OverlapShow->pos(), QPoint(ElementSelection->x() + 413, ElementSelection->y()));
    }

    void pickedLineGoesToTheMassAbsorptionWindowWhileItFollows()
    {
        openElement(26);
        // This flag decides where a picked line goes: at 1 it reaches the mass absorption window,
        // and the overlap window stays closed.
        MacViewActive = 1;
        ElementSelection->ComboBox1->setCurrentIndex(ElementSelection->ComboBox1->findText(QString::fromUtf8("Kß1")));
        ElementSelection->ComboBox1Change(ElementSelection);
        QCOMPARE(FormMasco->EditEnergy->text(), QStringLiteral("7.058"));
        QCOMPARE(FormMasco->LabelElem->text(), QString::fromUtf8("Fe  Kß1"));
        // isHidden() looks at the label's own state, so the check holds whether or not its window
        // is on screen.
        QVERIFY(!FormMasco->LabelElem->isHidden());
        QVERIFY(!OverlapShow->isVisible());
    }

    void macButtonHandsTheElementToTheMassAbsorptionWindow()
    {
        openElement(26);
        ElementSelection->SpeedButtonMACClick(ElementSelection);
        QVERIFY(FormMasco->isVisible());
        QCOMPARE(MacViewActive, std::uint8_t(1));
        QCOMPARE(FormMasco->CurveZ, 26);
        // The edges are floats widened to double. The literal 7.112 as a double differs from
        // 7.112f by more than QCOMPARE tolerates, so the expected value takes the same route.
        QCOMPARE(FormMasco->CurveEdges[0], double(7.112f));   // K edge
        QCOMPARE(FormMasco->CurveEdges[3], double(0.846f));   // L1 edge
        QCOMPARE(FormMasco->CurveEdges[9], 0.0);              // no N edges below Z 40
        QCOMPARE(EdgeEnergies[1], 0.708f);                     // L3 edge

        // A frozen element stays, and the follow flag is not touched.
        MacViewActive = 0;
        FormMasco->CheckBoxFreezeElement->setChecked(true);
        openElement(29);
        ElementSelection->SpeedButtonMACClick(ElementSelection);
        QCOMPARE(FormMasco->CurveZ, 26);
        QCOMPARE(MacViewActive, std::uint8_t(0));
    }

    void positionKeptInTheSettings()
    {
        QCOMPARE(ElementSelection->pos(), QPoint(2, 180));  // nothing stored yet
        ElementSelection->move(321, 123);
        ElementSelection->FormClose(ElementSelection);
        orvane::registry::Registry reg;
        QVERIFY(reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false));
        QCOMPARE(reg.readInteger(QStringLiteral("ElSelect_LeftPos")), 321);
        QCOMPARE(reg.readInteger(QStringLiteral("ElSelect_TopPos")), 123);
        // Only the windows are rebuilt; the program object and its settings store live on, so the
        // new window can get its position only from what FormClose() stored.
        DestroyAllWindows();
        program->start();
        QCOMPARE(ElementSelection->pos(), QPoint(321, 123));
    }

private:
    // Writes pictures without checking anything, so a failed save goes unnoticed. It leaves
    // element 92 open with the N-shell box ticked, which is why the caller runs it last.
    void CheckBoxNPictures(const QByteArray& folder)
    {
        for (int z : {79, 92}) {
            openElement(z);
            ElementSelection->grab().save(QString::fromLocal8Bit(folder)
                                          + QStringLiteral("/element_window_%1.png").arg(z));
        }
        ElementSelection->CheckBoxN->setChecked(true);
        ElementSelection->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/element_window_92_n.png"));
        LanguageGerman = 1;
        ElementSelection->FormActivate(ElementSelection);
        ElementSelection->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/element_window_92_de.png"));
        // Puts the global language flag back, as it does not belong to a window and would outlast
        // this function.
        LanguageGerman = 0;
    }
};

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ElementWindowTest)
#include "element_window_qtest.moc"
