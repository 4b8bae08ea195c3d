// The energy input window: a typed energy opens the overlap window below it with the hits
// of that energy, a text that is not a number gives the input error, Enter searches, and
// the window's own placement and texts.
#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/startup.h"
#include "app/windows.h"
#include "chart/TElementChart.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TOverlapShow.h"
#include "elements/current_element.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include "support/window_program.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace orvane;
using apptest::FakeServices;
using apptest::ProgramFolder;

namespace {

// Matches on both columns because a line name such as La1 does not identify an element by itself.
// The list boxes are parallel, so row i of each describes the same hit and ListBox2 needs at least
// as many rows as ListBox1. Gives the first match or -1; callers check for >= 0 before using the
// result as an index.
int findRow(const QString& number, const QString& name)
{
    for (int i = 0; i < OverlapShow->ListBox1->count(); ++i)
        if (OverlapShow->ListBox1->item(i)->text() == number && OverlapShow->ListBox2->item(i)->text() == name)
            return i;
    return -1;
}

}  // namespace

class EnergyInputWindowTest : public QObject {
    Q_OBJECT

private:
    // Held by pointer so that init() can build a new program for each test and cleanup() can
    // destroy it before the next one.
    std::unique_ptr<apptest::WindowProgram> program;

private slots:
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>(true, true);
        // A failure here leaves init() at once, and Qt Test then skips the test function instead
        // of running it without tables.
        QVERIFY(program->tablesBuilt());
        // Iron is the current element so that the colour check in the search test can show that a
        // typed energy does not mark it.
        CurrentAtomicNumber = QStringLiteral("26");
        // The base of the expected overlap positions: left edge 100, and a top that is 100 plus
        // the offset.
        FormEnergyInput->move(100, 100);
    }

    void cleanup() { program.reset(); }

    // energyText is the number as it was typed, with its own decimal separator but without a unit.
    // moDifference is the text expected in ListBox4 for the Mo La1 row.
    void typedEnergySearchesAndOpensTheOverlapWindowBelow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("energyText");
        QTest::addColumn<QString>("moDifference");
        QTest::newRow("comma") << "2,293" << "2,293" << "-  0";  // Mo La1 is 2.293 keV
        QTest::newRow("point") << "2.293" << "2.293" << "-  0";
        // The unit is dropped but the trailing zero stays. 2.300 - 2.293 = 0.007 keV, which the
        // list shows as 7, so in eV.
        QTest::newRow("with unit") << "2.30 keV" << "2.30" << "-  7";
    }

    void typedEnergySearchesAndOpensTheOverlapWindowBelow()
    {
        QFETCH(QString, typed);
        QFETCH(QString, energyText);
        QFETCH(QString, moDifference);
        FormEnergyInput->InputEnergy->setText(typed);
        FormEnergyInput->ButtonSearchClick();

        QVERIFY(program->responder.shown().empty());
        QCOMPARE(SelectedLineEnergyText, energyText);
        // No tabulated line was chosen, so the typed text also serves as the line name.
        QCOMPARE(SelectedLineName, energyText);
        QCOMPARE(SelectedLineEnergy, energyText == QLatin1String("2.30") ? 2.30f : 2.293f);
        QCOMPARE(OverlapShow->LabelElementLine->text(), QStringLiteral(" ?"));
        QVERIFY(OverlapShow->isVisible());
        // Same left edge as the input window, top 72 below it: 100 + 72 = 172.
        QCOMPARE(OverlapShow->pos(), QPoint(100, 172));

        const int mo = findRow(QStringLiteral("42   Mo"), QStringLiteral("La1"));
        QVERIFY(mo >= 0);
        QCOMPARE(OverlapShow->ListBox4->item(mo)->text(), moDifference);
        // Sulphur Ka1 lies near 2.31 keV, so it is found for 2.293 as well as for 2.30: the search
        // takes in neighbours, not just exact matches.
        QVERIFY(findRow(QStringLiteral("16   S"), QStringLiteral("Ka1")) >= 0);
        // A typed energy marks no element red, not even the current one; every hit is marked.
        QCOMPARE(ElementChart->PanelOverlap->text(), energyText + QStringLiteral(" keV"));
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("26")), 16711680);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("42")), 16711935);
        QCOMPARE(ElementChart->GetElementColour(QStringLiteral("16")), 57600);
        OverlapShow->hide();
    }

    void textThatIsNotANumberGivesTheInputError()
    {
        // Starts from a non-zero energy, so the 0.0 expected below proves that the failed input
        // cleared it.
        SelectedLineEnergy = 6.404f;
        FormEnergyInput->InputEnergy->setText(QStringLiteral("abc"));
        FormEnergyInput->ButtonSearchClick();
        QCOMPARE(program->responder.shown().size(), size_t(1));
        QCOMPARE(program->responder.shown()[0].text, QStringLiteral("*** Input Error *** "));
        // The rejected text is removed from the edit; the empty-edit case at the end of this test
        // builds on that.
        QCOMPARE(FormEnergyInput->InputEnergy->text(), QString());
        QCOMPARE(SelectedLineEnergy, 0.0f);
        QCOMPARE(SelectedLineEnergyText, QString());
        QVERIFY(!OverlapShow->isVisible());

        LanguageGerman = 1;
        // A letter in front of the digit is an error, while text after the number, as in "2.30
        // keV", is accepted.
        FormEnergyInput->InputEnergy->setText(QStringLiteral("x1"));
        FormEnergyInput->ButtonSearchClick();
        // back() because the English message from the first search is still in the list.
        QCOMPARE(program->responder.shown().back().text, QStringLiteral("*** Eingabefehler *** "));

        // An empty edit: no message, no search.
        program->responder.clear();
        // No setText is needed: the failed search for "x1" has already emptied the edit.
        FormEnergyInput->ButtonSearchClick();
        QVERIFY(program->responder.shown().empty());
        QVERIFY(!OverlapShow->isVisible());
    }

    void enterSearches()
    {
        FormEnergyInput->show();
        FormEnergyInput->InputEnergy->setText(QStringLiteral("6.404"));
        // The button is not clicked here, so the search can only come from the key press in the
        // edit.
        QTest::keyClick(FormEnergyInput->InputEnergy, Qt::Key_Return);
        QCOMPARE(SelectedLineEnergyText, QStringLiteral("6.404"));
        QVERIFY(OverlapShow->isVisible());
        QVERIFY(findRow(QStringLiteral("26   Fe"), QStringLiteral("Ka1")) >= 0);
        FormEnergyInput->hide();
        OverlapShow->hide();
    }

    void overlapWindowPlacementFollowsTheScreenScale()
    {
        // Only the downward offset scales, the left edge stays at 100. The half pixel is lost:
        // 203.5 ends up as 203, not 204.
        ScreenScale = 1.25f;
        FormEnergyInput->InputEnergy->setText(QStringLiteral("1.0"));
        FormEnergyInput->ButtonSearchClick();
        QCOMPARE(OverlapShow->pos(), QPoint(100, 203));  // 100 + 72 * 1.25 * 1.15 = 203.5
        OverlapShow->hide();
    }

    void activationTextsAndPlacement()
    {
        LanguageGerman = 1;
        FormEnergyInput->FormActivate();
        QCOMPARE(ActiveFormCode, 1);
        QCOMPARE(FormEnergyInput->Label1->text(), QStringLiteral("Energie [keV]:"));
        QCOMPARE(FormEnergyInput->ButtonSearch->text(), QStringLiteral("Suche"));
        QCOMPARE(FormEnergyInput->windowTitle(), QStringLiteral("Energieeingabe"));
        QCOMPARE(FormEnergyInput->pos(), QPoint(100, 100));  // a stored place is kept

        LanguageGerman = 0;
        ORVANE->move(200, 50);
        // Position (0, 0) counts as "no stored place", so the activation centres the window on the
        // main window and puts its top 180 below the main window's.
        FormEnergyInput->move(0, 0);
        FormEnergyInput->FormActivate();
        QCOMPARE(FormEnergyInput->Label1->text(), QStringLiteral("Energy [keV]:"));
        QCOMPARE(FormEnergyInput->ButtonSearch->text(), QStringLiteral("Search"));
        QCOMPARE(FormEnergyInput->windowTitle(), QStringLiteral("Energy input"));
        const int mainWidth = ORVANE->frameGeometry().width();
        const int ownWidth = FormEnergyInput->frameGeometry().width();
        // Each width is halved by itself, which matters for odd widths: 800 and 301 give 400 - 150
        // = 250, whereas (800 - 301) / 2 would give 249.
        QCOMPARE(FormEnergyInput->pos(), QPoint(200 + mainWidth / 2 - ownWidth / 2, 50 + 180));
    }

    void closingStoresThePlaceAndClosesTheOverlapWindow()
    {
        FormEnergyInput->InputEnergy->setText(QStringLiteral("6.404"));
        FormEnergyInput->ButtonSearchClick();
        QVERIFY(OverlapShow->isVisible());
        // Moved after the search, with different left and top values, so the check catches swapped
        // values as well as a place stored too early.
        FormEnergyInput->move(321, 123);
        FormEnergyInput->FormClose();
        QVERIFY(!OverlapShow->isVisible());
        QCOMPARE(ActiveFormCode, 0);
        registry::Registry r;
        QVERIFY(r.openKey(QString::fromLatin1(registry::kProgramKey), false));
        QCOMPARE(r.readInteger(QStringLiteral("EnInput_LeftPos")), 321);
        QCOMPARE(r.readInteger(QStringLiteral("EnInput_TopPos")), 123);
        // Moves the window away first, so that only reading the stored values back can return it
        // to (321, 123).
        FormEnergyInput->move(1, 1);
        FormEnergyInput->FormCreate();
        QCOMPARE(FormEnergyInput->pos(), QPoint(321, 123));
    }
};

// Supplies main() with the application object the windows need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(EnergyInputWindowTest)
#include "energy_input_window_qtest.moc"

