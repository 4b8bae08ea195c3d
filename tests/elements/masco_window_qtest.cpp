// The mass absorption window with iron from the generated tables: the curve, value,
// transmission and cursor, no value at 0 keV, energy steps, clearing, the log switch,
// German texts, closing, the saved position, and a picture of the finished window.
#include "app/plot_widget.h"
#include "app/program_state.h"
#include "elements/TFormMasco.h"
#include "elements/current_element.h"
#include "elements/engine_data_file.h"
#include "elements/line_intensities.h"
#include "elements/mass_absorption_view.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace orvane;
using namespace orvane::elements;

namespace {

// Iron's edges and density as the element data window hands them over.
struct Iron {
    // Zeros mean that the tables could not be read; initTestCase() relies on this when it tests
    // the first edge.
    std::array<double, 16> edges{};
    float density = 0;
};

// Builds the engine data image in memory from the generated tables and parses it back, so no data
// file has to exist beforehand. Returns an all-zero Iron if the build is incomplete or the image
// cannot be parsed.
Iron IronFromTables()
{
    const enginedata::BuildResult built =
        enginedata::BuildEngineDataImage(QStringLiteral(ORVANE_BIN_DIR), {});
    const auto parsed = enginedata::ParseEngineDataImage(built.image);
    Iron fe;
    if (!built.complete || !parsed)
        return fe;
    std::array<float, 16> edges{};
    // The records are indexed by atomic number. Values 1 to 9 of record 26 become edges 0 to 8, K
    // first; the other seven edges stay 0.
    for (int i = 0; i < 9; ++i)
        edges[i] = parsed->records[26][1 + i];
    fe.edges = WidenEdges(edges);
    fe.density = parsed->records[26][37];
    return fe;
}

// The curve's value at the point nearest to e.
double valueAt(const QCPGraph* g, double e)
{
    // Stays -1 for an empty graph. Of two points equally near, the first one wins, because the
    // comparison below is strict.
    double best = -1, distance = 1e9;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        if (std::abs(it->key - e) < distance) {
            distance = std::abs(it->key - e);
            best = it->value;
        }
    return best;
}

}  // namespace

// Tests one TFormMasco at a time, without the rest of the program. The window works on global
// state (language, active form, density, scale) and on the settings file, so init() sets the
// globals afresh and cleanup() removes the file. A scripted responder takes the place of the
// message boxes and records them, which lets the tests count the errors shown. Iron's data are
// read once and loaded into each new window.
class MascoWindowTest : public QObject {
    Q_OBJECT

private:
    // Holds the settings file, so the tests do not touch the user's own settings; it is deleted
    // together with the test object.
    QTemporaryDir tmp;
    std::unique_ptr<dialogs::ScriptedResponder> responder;
    // Declared after the responder and therefore destroyed before it, the same order as in
    // cleanup().
    std::unique_ptr<TFormMasco> w;
    Iron fe;

    void loadIron()
    {
        w->SetElementCurve(26, fe.edges, QStringLiteral("Fe"), fe.density);
    }

private slots:
    void initTestCase()
    {
        // The storage has to be redirected before the first window is built, because the
        // constructor reads its position from there.
        registry::setStorageFile(tmp.filePath(QStringLiteral("settings.conf")));
        fe = IronFromTables();
        // Iron's K edge is 7.112 keV, whereas tables that were not built leave 0. A failure here
        // skips all the tests.
        QVERIFY2(fe.edges[0] > 7.0, "build orvane_tables first");
    }

    // The globals outlive a window, so a test that ends in German or with another density would
    // otherwise affect the next one. The responder is installed before the window, so that it is
    // there for any box.
    void init()
    {
        LanguageGerman = 0;
        ActiveFormCode = 0;
        MacViewActive = 0;
        ElementDensity = 0;
        ScreenScale = 1.0f;
        responder = std::make_unique<dialogs::ScriptedResponder>();
        w = std::make_unique<TFormMasco>();
        loadIron();
    }

    void cleanup()
    {
        // The window goes first, while the responder still exists. The settings file follows last,
        // so that a saved position does not place the next test's window.
        w.reset();
        responder.reset();
        QFile::remove(registry::storageFile());
    }

    void showsIronsCurveWithStepsAtItsEdges()
    {
        QCOMPARE(w->CurveZ, 26);
        QCOMPARE(w->Series1->data()->size(), 4990);
        QCOMPARE(w->ChartM->title(), QStringLiteral("Masco [MAC]:   Fe"));
        QCOMPARE(w->EditRho->text(), QStringLiteral("7.87"));
        // Iron's K edge (7.112 keV) and L3 edge (0.707 keV): the curve jumps up across each.
        QVERIFY(valueAt(w->Series1, 7.12) > 5 * valueAt(w->Series1, 7.11));
        QVERIFY(valueAt(w->Series1, 0.71) > 2 * valueAt(w->Series1, 0.70));
        // Between edges absorption falls with energy, so the last point below the edge must still
        // be lower than its neighbour; a step placed too early would fail here.
        QVERIFY(valueAt(w->Series1, 7.11) < valueAt(w->Series1, 7.10));
        QVERIFY(!w->ChartM->cursorLineVisible());
    }

    void enterComputesValueTransmissionAndCursor()
    {
        w->EditThick->setText(QStringLiteral("10"));
        w->EditEnergy->setText(QStringLiteral("6.404"));
        QTest::keyClick(w->EditEnergy, Qt::Key_Return);

        // The expected texts come from ComputeMasco() with the same inputs, so this checks what
        // the window passes on and displays, not the formula. The density 7.87 was never typed: it
        // is what loading iron put into the edit.
        MascoInput in;
        in.z = 26;
        in.edges = fe.edges;
        in.energyText = QStringLiteral("6.404");
        in.densityText = QStringLiteral("7.87");
        in.thicknessText = QStringLiteral("10");
        const MascoResult expected = ComputeMasco(in);
        QCOMPARE(w->LabelMass->text(), *expected.massText);
        // Checks the format on its own, one decimal and the unit, which comparing with
        // ComputeMasco() would not pin down.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d cm2/g$")).match(w->LabelMass->text()).hasMatch());
        QCOMPARE(w->LabelTrans->text(), *expected.transText);
        QVERIFY(w->LabelTrans->text().endsWith(QStringLiteral(" %  transmission")));
        QVERIFY(w->ChartM->cursorLineVisible());
        // The window keeps the energy as a float. 6.404f widened to double is not the double
        // 6.404, and the difference is larger than QCOMPARE tolerates.
        QCOMPARE(w->ChartM->cursorLineKey(), static_cast<double>(6.404f));
        // init() had set the global to 0, so the calculation has stored the density from the edit.
        QCOMPARE(ElementDensity, 7.87f);
        QVERIFY(responder->shown().empty());
    }

    void zeroEnergyShowsNoValueAndNoCursor()
    {
        // A valid calculation comes first, so that the texts and the cursor have something to
        // lose.
        w->EditThick->setText(QStringLiteral("10"));
        w->EditEnergy->setText(QStringLiteral("6.404"));
        w->ButtonEqual->click();
        QVERIFY(w->ChartM->cursorLineVisible());

        w->EditEnergy->setText(QStringLiteral("0"));
        w->ButtonEqual->click();
        QCOMPARE(w->LabelMass->text(), QString());
        QCOMPARE(w->LabelTrans->text(), QString());
        QVERIFY(!w->ChartM->cursorLineVisible());
        // Zero is a readable number without a result, so it clears the display silently;
        // unreadable text is what brings up a box.
        QVERIFY(responder->shown().empty());
    }

    void textThatIsNotANumberIsReported()
    {
        // The number in front does not help: the whole text has to be a number. The box quotes the
        // text as typed, and no value is shown.
        w->EditEnergy->setText(QStringLiteral("6.4 keV"));
        w->ButtonEqual->click();
        QCOMPARE(responder->shown().size(), size_t(1));
        QCOMPARE(responder->shown()[0].text, QStringLiteral("'6.4 keV' is not a valid floating point value"));
        QCOMPARE(w->LabelMass->text(), QString());
    }

    // The Enter that closes the error box is pressed in the box and released in the edit:
    // that release is no Enter of the edit, so the box does not come again.
    void enterThatClosesTheErrorBoxDoesNotReopenIt()
    {
        // Both edits start the same calculation, so the bad energy text is reported with the focus
        // in either one.
        for (QLineEdit* edit : {w->EditEnergy, w->EditThick}) {
            responder->clear();
            w->EditEnergy->setText(QStringLiteral("abc"));
            w->EditThick->setText(QStringLiteral("10"));
            // One complete Enter, press and release, must bring up exactly one box.
            QTest::keyPress(edit, Qt::Key_Return);
            QTest::keyRelease(edit, Qt::Key_Return);
            QCOMPARE(responder->shown().size(), size_t(1));
            QCOMPARE(responder->shown()[0].text, QStringLiteral("'abc' is not a valid floating point value"));
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Return})
                QTest::keyRelease(edit, key);  // the box's OK taken with Enter, three times
            QCOMPARE(responder->shown().size(), size_t(1));
            // A new Enter typed in the edit asks again.
            QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
            QCOMPARE(responder->shown().size(), size_t(2));
        }
    }

    // The steps are 0.05 keV here and 0.05 is the lower end: 0.08 goes down to 0.05 and stays
    // there on the next click, and two clicks up give 0.15. A step also calculates at once, so
    // value and cursor follow without Enter.
    void spinButtonsStepTheEnergy()
    {
        w->EditEnergy->setText(QStringLiteral("0.08"));
        w->CSpinButtonEnergyDown->click();
        QCOMPARE(w->EditEnergy->text(), QStringLiteral("0.05"));
        QVERIFY(!w->LabelMass->text().isEmpty());
        QCOMPARE(w->ChartM->cursorLineKey(), static_cast<double>(0.05f));
        w->CSpinButtonEnergyDown->click();
        QCOMPARE(w->EditEnergy->text(), QStringLiteral("0.05"));
        w->CSpinButtonEnergyUp->click();
        w->CSpinButtonEnergyUp->click();
        QCOMPARE(w->EditEnergy->text(), QStringLiteral("0.15"));
    }

    void editsClearWhatTheyInvalidate()
    {
        w->EditThick->setText(QStringLiteral("10"));
        w->EditEnergy->setText(QStringLiteral("8.048"));
        w->ButtonEqualClick();
        // Stands for the name of a line chosen elsewhere; it has to disappear once the energy no
        // longer belongs to that line.
        w->LabelElem->setText(QStringLiteral("Cu  Ka1"));
        w->LabelElem->show();

        // Density and thickness enter only into the transmission, so the mass absorption value may
        // stay. A changed energy clears that too.
        w->EditRho->setText(QStringLiteral("7.5"));
        QCOMPARE(w->LabelTrans->text(), QString());
        QVERIFY(!w->LabelMass->text().isEmpty());
        // Fills the transmission again; otherwise the thickness check below would find it empty
        // already.
        w->ButtonEqualClick();
        QVERIFY(!w->LabelTrans->text().isEmpty());
        w->EditThick->setText(QStringLiteral("20"));
        QCOMPARE(w->LabelTrans->text(), QString());
        w->EditEnergy->setText(QStringLiteral("8.05"));
        QCOMPARE(w->LabelMass->text(), QString());
        QVERIFY(w->LabelElem->isHidden());
    }

    void logSwitchChangesOnlyTheAxis()
    {
        w->CheckBoxLog->setChecked(true);
        QVERIFY(w->ChartM->keyAxisLogarithmic());
        // A logarithmic axis cannot begin at 0, so it runs from 0.09 to 60, against 0 to 30 on the
        // linear axis.
        QCOMPARE(w->ChartM->xAxis->range().lower, 0.09);
        QCOMPARE(w->ChartM->xAxis->range().upper, 60.0);
        // The number of points is the same as after loading: the switch does not rebuild the
        // curve.
        QCOMPARE(w->Series1->data()->size(), 4990);
        w->CheckBoxLog->setChecked(false);
        QVERIFY(!w->ChartM->keyAxisLogarithmic());
        QCOMPARE(w->ChartM->xAxis->range().lower, 0.0);
        QCOMPARE(w->ChartM->xAxis->range().upper, 30.0);
        // The value axis is logarithmic in either position of the switch.
        QVERIFY(w->ChartM->valueAxisLogarithmic());
        QCOMPARE(w->ChartM->yAxis->range().upper, 400000.0);
    }

    void germanTexts()
    {
        LanguageGerman = 1;
        // The texts are chosen during activation, so a change of language shows at the next one.
        // Activation also registers the window as form 4.
        w->FormActivate();
        QCOMPARE(ActiveFormCode, 4);
        QCOMPARE(w->CheckBoxFreezeElement->text(), QStringLiteral("Element einfrieren"));
        QCOMPARE(w->EditRho->toolTip(),
                 QStringLiteral("Materialdichte für die Transmissionsberechnung (änderbar)..."));
        QCOMPARE(w->EditEnergy->toolTip(), w->CSpinButtonEnergy->toolTip());
        QCOMPARE(w->ButtonEqual->toolTip(),
                 QStringLiteral("Berechnung derTransmission (Materialdickeneingabe ist erforderlich)..."));
        // Nothing is absorbed at zero thickness, so the result is exactly 100.00 %, and the word
        // after it is in German.
        w->EditThick->setText(QStringLiteral("0"));
        w->EditEnergy->setText(QStringLiteral("6.404"));
        w->ButtonEqualClick();
        QCOMPARE(w->LabelTrans->text(), QStringLiteral("100.00 %  Transmission"));

        LanguageGerman = 0;
        w->FormActivate();
        QCOMPARE(w->CheckBoxFreezeElement->text(), QStringLiteral("Freeze element"));
    }

    void showingFillsTheTextsWithoutAnActivation()
    {
        // A window manager that prevents focus stealing shows the window without
        // activating it: the texts of the language must be there all the same.
        LanguageGerman = 1;
        w->show();
        QCOMPARE(w->CheckBoxFreezeElement->text(), QStringLiteral("Element einfrieren"));
        // Hidden in between, because show() on a window already visible would not produce another
        // show event.
        w->hide();
        LanguageGerman = 0;
        w->show();
        QCOMPARE(w->CheckBoxFreezeElement->text(), QStringLiteral("Freeze element"));
        w->hide();
    }

    void closingStopsFollowing()
    {
        // Set by hand, since this window is made without the program around it; closing has to
        // take it back.
        MacViewActive = 1;
        w->show();
        // Sets ActiveFormCode to 4, so the 0 after closing is a real change.
        w->FormActivate();
        w->close();
        QCOMPARE(MacViewActive, std::uint8_t(0));
        QCOMPARE(ActiveFormCode, 0);
    }

    void opensWhereTheLineIntensitiesWindowWasSaved()
    {
        {
            // The inner block ends the registry object before the window is constructed and reads
            // the values.
            registry::Registry reg;
            QVERIFY(reg.openKey(QString::fromLatin1(registry::kProgramKey), true));
            reg.writeInteger(kElInten_LeftPos, 321);
            reg.writeInteger(kElInten_TopPos, 123);
        }
        // A second window is needed: w was built in init(), before the position was written.
        TFormMasco placed;
        QCOMPARE(placed.pos(), QPoint(321, 123));
    }

    void controlsOnTheChartFollowTheWidth()
    {
        w->resize(700, 500);
        w->show();
        // Lets the pending resize and layout events run; the positions below are computed from the
        // new size.
        QCoreApplication::processEvents();
        // The panel keeps its distance from the right edge: at a width of 700 it stands at x =
        // 590, and the log box at 655.
        QCOMPARE(w->PanelDens->x(), w->width() - 110);
        QCOMPARE(w->CheckBoxLog->x(), w->width() - 45);
        QCOMPARE(w->CheckBoxLog->y(), w->ChartM->height() - 16);
        QCOMPARE(w->LabelElem->y(), w->ChartM->height() - 24);
    }

    void chartReadoutFollowsTheMouse()
    {
        w->show();
        QCoreApplication::processEvents();
        PlotWidget* chart = w->ChartM;
        chart->setReadout([](double key, double value) {
            return QStringLiteral("%1 keV  %2").arg(key, 0, 'f', 1).arg(value, 0, 'g', 2);
        });
        // The middle of the plot area: 15 keV on the linear axis, 400000^(1/2) on the log axis.
        const QRect area = chart->axisRect()->rect();
        QTest::mouseMove(chart, area.center());
        // The centre falls on a whole pixel, which can lie slightly left of 15 keV, so 14.9 is
        // accepted too.
        QVERIFY(chart->readoutText().startsWith(QStringLiteral("15.0 keV")) ||
                chart->readoutText().startsWith(QStringLiteral("14.9 keV")));
        QVERIFY(chart->readoutText().endsWith(QStringLiteral("6.3e+02")));
        // This point lies in the margin outside the axis rectangle, where there is nothing to
        // read, so the text is cleared.
        QTest::mouseMove(chart, QPoint(2, 2));
        QCOMPARE(chart->readoutText(), QString());
        // An empty function switches the readout off, even over the plot area.
        chart->setReadout({});
        QTest::mouseMove(chart, area.center());
        QCOMPARE(chart->readoutText(), QString());
    }

    void picture()
    {
        w->show();
        w->FormActivate();
        w->EditThick->setText(QStringLiteral("10"));
        w->EditEnergy->setText(QStringLiteral("6.404"));
        w->LabelElem->setText(QStringLiteral("Fe  Ka1"));
        w->LabelElem->show();
        w->ButtonEqualClick();
        w->LabelElem->show();
        QCoreApplication::processEvents();
        // Pictures are saved only if this variable names a folder; the window is grabbed and its
        // size checked in any case.
        const QString dir = qEnvironmentVariable("ORVANE_SCREENSHOT_DIR");
        const QPixmap shot = w->grab();
        QCOMPARE(shot.size(), w->size());
        if (!dir.isEmpty()) {
            shot.save(dir + QStringLiteral("/masco_fe.png"));
            // The widest texts: a value above 10000 and a full transmission in German.
            w->CheckBoxLog->setChecked(true);
            LanguageGerman = 1;
            w->FormActivate();
            // Just above the L3 edge at 0.707 keV, where the curve is high. With thickness 0 the
            // transmission reads 100.00 %.
            w->EditEnergy->setText(QStringLiteral("0.72"));
            w->EditThick->setText(QStringLiteral("0"));
            w->ButtonEqualClick();
            QCoreApplication::processEvents();
            w->grab().save(dir + QStringLiteral("/masco_fe_log_de.png"));
        }
    }
};

QTEST_MAIN(MascoWindowTest)
#include "masco_window_qtest.moc"
