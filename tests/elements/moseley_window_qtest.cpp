// The Moseley plot window on the generated tables: the chart in both modes, series colours,
// undoing a zoom, and a missing table reported once with the watchdog armed.
#include "element_window_fixture.h"

#include "app/plot_widget.h"
#include "elements/TFormMoseleyPlot.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <cmath>

using elemtest::Program;

namespace {

// The value of a series at z, or NaN when it has no point there.
double valueAt(QCPGraph* g, double z)
{
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        if (it->key == z)
            return it->value;
    return std::nan("");
}

}  // namespace

class MoseleyWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Program> program;

private slots:
    void init()
    {
        program = std::make_unique<Program>();
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        program->start();
    }
    void cleanup() { program.reset(); }

    void chartAsDesigned()
    {
        PlotWidget* chart = FormMoseleyPlot->ChartMoseley;
        QCOMPARE(FormMoseleyPlot->windowTitle(), QStringLiteral("Moseley Plot"));
        QCOMPARE(chart->title(), QStringLiteral("Moseley-Plot"));
        // The legend says which colour is which series.
        QVERIFY(chart->legend->visible());
        QStringList legend;
        for (int i = 0; i < chart->legend->itemCount(); ++i)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(chart->legend->item(i)))
                legend << item->plottable()->name() + QLatin1Char(':') + item->plottable()->pen().color().name();
        QCOMPARE(legend, (QStringList{QStringLiteral("K:#ff0000"), QStringLiteral("L:#0000ff"),
                                      QStringLiteral("M:#ff0080"), QStringLiteral("N4-N6:#00ff00"),
                                      QStringLiteral("N5-N6:#00ff40")}));
        QCOMPARE(chart->xAxis->label(), QStringLiteral("Z"));
        QCOMPARE(chart->xAxis->range().upper, 95.0);
        QCOMPARE(chart->yAxis->label(), QStringLiteral("\u221A(E/keV)"));
        QCOMPARE(chart->yAxis->range().upper, 12.0);
        QVERIFY(FormMoseleyPlot->CheckBoxSQRT->isChecked());
        QCOMPARE(FormMoseleyPlot->CheckBoxSQRT->text(), QStringLiteral("SQRT (E):"));
        QCOMPARE(FormMoseleyPlot->Panel1->text(), QStringLiteral("Reset"));

        // Colours are given as 0x00BBGGRR values: 8388863 is red 255, blue 128.
        struct Expected {
            int series;
            QColor colour;
        };
        const Expected colours[] = {
            {1, QColor(255, 0, 0)},   {5, QColor(255, 0, 0)},    {6, QColor(0, 0, 255)},
            {17, QColor(0, 0, 255)},  {18, QColor(255, 0, 128)}, {26, QColor(255, 0, 128)},
            {27, QColor(0, 255, 0)},  {28, QColor(0, 255, 64)},
        };
        for (const Expected& e : colours)
            QCOMPARE(FormMoseleyPlot->Series[e.series - 1]->pen().color(), e.colour);
        for (QCPGraph* g : FormMoseleyPlot->Series)
            QCOMPARE(g->scatterStyle().shape(), QCPScatterStyle::ssNone);
    }

    // Square-root mode: Fe K alpha1 at sqrt(6.4039 keV), the N4-N6 line of Ce at
    // sqrt(0.110 keV) like every other line. Unticking the box: 0..120 keV and the energies
    // themselves.
    void fillsInBothModes()
    {
        FormMoseleyPlot->FillChart();
        QVERIFY(FormMoseleyPlot->isVisible());
        QVERIFY(program->responder.shown().empty());
        QVERIFY(std::abs(valueAt(FormMoseleyPlot->Series[0], 26) - std::sqrt(6.4039)) < 2e-4);
        QVERIFY(std::abs(valueAt(FormMoseleyPlot->Series[26], 58) - std::sqrt(0.110)) < 1e-6);
        QVERIFY(std::abs(valueAt(FormMoseleyPlot->Series[26], 92) - std::sqrt(0.390)) < 1e-6);
        QVERIFY(std::isnan(valueAt(FormMoseleyPlot->Series[27], 69)));
        QVERIFY(std::abs(valueAt(FormMoseleyPlot->Series[27], 70) - std::sqrt(0.178)) < 1e-6);
        QCOMPARE(FormMoseleyPlot->Series[0]->data()->at(0)->key, 3.0);  // Li, no H or He

        FormMoseleyPlot->CheckBoxSQRT->setChecked(false);
        PlotWidget* chart = FormMoseleyPlot->ChartMoseley;
        QCOMPARE(chart->yAxis->range().lower, 0.0);
        QCOMPARE(chart->yAxis->range().upper, 120.0);
        QCOMPARE(chart->yAxis->label(), QStringLiteral("energy [keV]"));
        QVERIFY(std::abs(valueAt(FormMoseleyPlot->Series[0], 26) - 6.4039) < 0.0012);
        QVERIFY(std::abs(valueAt(FormMoseleyPlot->Series[5], 79) - 9.7133) < 0.0012);
        QVERIFY(std::abs(valueAt(FormMoseleyPlot->Series[26], 58) - 0.110) < 1e-6);

        FormMoseleyPlot->CheckBoxSQRT->setChecked(true);
        QCOMPARE(chart->yAxis->range().upper, 12.0);
        QCOMPARE(chart->yAxis->label(), QStringLiteral("\u221A(E/keV)"));
        QVERIFY(std::abs(valueAt(FormMoseleyPlot->Series[0], 26) - std::sqrt(6.4039)) < 2e-4);
        // A refill replaces the points, it does not add to them.
        QCOMPARE(FormMoseleyPlot->Series[26]->data()->size(), 38);
    }

    // A rectangle dragged over the chart zooms into it; a click on "Reset" undoes it.
    void dragZoomAndReset()
    {
        FormMoseleyPlot->FillChart();
        PlotWidget* chart = FormMoseleyPlot->ChartMoseley;
        chart->replot();
        const QPoint from(int(chart->xAxis->coordToPixel(20)), int(chart->yAxis->coordToPixel(6)));
        const QPoint to(int(chart->xAxis->coordToPixel(40)), int(chart->yAxis->coordToPixel(3)));
        QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, from);  // a click alone: no zoom
        QCOMPARE(chart->xAxis->range().upper, 95.0);
        QCOMPARE(chart->yAxis->range().upper, 12.0);
        QTest::mousePress(chart, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), chart->mapToGlobal(QPointF(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(chart, &move);
        QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, to);
        QVERIFY(std::abs(chart->xAxis->range().lower - 20) < 1);
        QVERIFY(std::abs(chart->xAxis->range().upper - 40) < 1);
        QVERIFY(std::abs(chart->yAxis->range().upper - 6) < 0.2);

        QTest::mouseClick(FormMoseleyPlot->Panel1, Qt::LeftButton);
        QCOMPARE(chart->xAxis->range().lower, 0.0);
        QCOMPARE(chart->xAxis->range().upper, 95.0);
        QCOMPARE(chart->yAxis->range().lower, 0.0);
        QCOMPARE(chart->yAxis->range().upper, 12.0);
    }

    // Without the element table every element fails: one message, not 95, and the data
    // watchdog armed to restart; under external control the message is left out.
    void missingTableReportedOnce_data()
    {
        QTest::addColumn<int>("externalControl");
        QTest::addColumn<int>("messages");
        QTest::newRow("user") << 0 << 1;
        QTest::newRow("host") << 1 << 0;
    }
    void missingTableReportedOnce()
    {
        QFETCH(int, externalControl);
        QFETCH(int, messages);
        QVERIFY(QFile::remove(program->path(QStringLiteral("EdxData1.DBF"))));
        ExternalControlMode = externalControl;
        FormMoseleyPlot->FillChart();
        QCOMPARE(int(program->responder.shown().size()), messages);
        if (messages)
            QCOMPARE(program->responder.shown()[0].text, QStringLiteral("*** Data Error #2a *** "));
        QCOMPARE(ORVANE->TimerTestDataHandling->Tag, 2);
        QVERIFY(ORVANE->TimerTestDataHandling->enabled());
        ORVANE->TimerTestDataHandling->stop();
        for (QCPGraph* g : FormMoseleyPlot->Series)
            QVERIFY(g->data()->isEmpty());
        QVERIFY(FormMoseleyPlot->isVisible());
    }
};

QTEST_MAIN(MoseleyWindowTest)
#include "moseley_window_qtest.moc"
