// The program's chart widget: only the left button drags a zoom rectangle (a right click
// opens menus that take the release, and a rectangle it started stayed drawn), and a new
// title is drawn without waiting for new data.
#include "app/plot_widget.h"

#include <QSignalSpy>
#include <QtTest>
#include <cstdlib>

class PlotWidgetTest : public QObject {
    Q_OBJECT

    static QPoint plotCentre(const PlotWidget& chart) { return chart.axisRect()->rect().center(); }

private slots:
    void onlyTheLeftButtonStartsTheZoomRectangle_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("zooms");
        QTest::newRow("left") << Qt::LeftButton << true;
        QTest::newRow("right") << Qt::RightButton << false;
        QTest::newRow("middle") << Qt::MiddleButton << false;
    }
    void onlyTheLeftButtonStartsTheZoomRectangle()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, zooms);
        PlotWidget chart;
        chart.resize(600, 400);
        chart.setKeyAxis(0, 20, false);
        chart.setValueAxis(0, 1000, false);
        chart.setDragZoom(true);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.replot();

        const QPoint from = plotCentre(chart) - QPoint(80, 60);
        QTest::mousePress(&chart, button, Qt::NoModifier, from);
        QCOMPARE(chart.selectionRect()->isActive(), zooms);
        QTest::mouseMove(&chart, from + QPoint(160, 120));
        QTest::mouseRelease(&chart, button, Qt::NoModifier, from + QPoint(160, 120));
        QVERIFY(!chart.selectionRect()->isActive());
        // Only the left drag changes the axes.
        QCOMPARE(chart.xAxis->range().upper < 20.0, zooms);
        QVERIFY(chart.dragZoom());
    }

    // A right press during a left drag ends the rectangle instead of leaving it drawn.
    void aRightPressEndsALeftDrag()
    {
        PlotWidget chart;
        chart.resize(600, 400);
        chart.setKeyAxis(0, 20, false);
        chart.setDragZoom(true);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.replot();
        const QPoint from = plotCentre(chart);
        QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, from);
        QVERIFY(chart.selectionRect()->isActive());
        QTest::mousePress(&chart, Qt::RightButton, Qt::NoModifier, from + QPoint(30, 30));
        QVERIFY(!chart.selectionRect()->isActive());
        QCOMPARE(chart.xAxis->range().upper, 20.0);
    }

    void aNewTitleIsDrawnWithoutNewData()
    {
        PlotWidget chart;
        chart.resize(400, 300);
        chart.setTitle(QStringLiteral("          EDX Spectra Simulation"));
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.replot();
        QSignalSpy drawn(&chart, &QCustomPlot::afterReplot);
        chart.setTitle(QStringLiteral("          EDX Spektrensimulation"));
        QTRY_VERIFY(drawn.count() >= 1);
        // The same text again asks for nothing.
        QCoreApplication::processEvents();
        drawn.clear();
        chart.setTitle(QStringLiteral("          EDX Spektrensimulation"));
        QCoreApplication::processEvents();
        QCOMPARE(drawn.count(), 0);
    }

    // The visible title text: the leading blanks take room but are not part of it.
    void titleTextRectStartsAtTheFirstLetter()
    {
        PlotWidget chart;
        chart.resize(500, 300);
        chart.setTitle(QStringLiteral("          EDX"));
        chart.layOutNow();
        const QRect withBlanks = chart.titleTextRect();
        chart.setTitle(QStringLiteral("EDX"));
        chart.layOutNow();
        const QRect bare = chart.titleTextRect();
        QVERIFY(std::abs(withBlanks.width() - bare.width()) <= 2);
        QVERIFY(withBlanks.left() > bare.left());  // the blanks push the centred text right
        chart.setTitleTopMargin(30);
        chart.layOutNow();
        QVERIFY(chart.titleTextRect().top() >= 30);
        QVERIFY(chart.axisRect()->rect().top() > chart.titleTextRect().bottom());
    }
};

QTEST_MAIN(PlotWidgetTest)
#include "plot_widget_qtest.moc"
