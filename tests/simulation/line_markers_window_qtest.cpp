// Line markers on the spectrum chart of the running program: the LM button's mode cycle
// and its engine-data check, the element spin buttons, painting that shows no box and
// leaves the import state alone, markers actually on the chart in their row colour, and
// the count-axis guard for lines without detector broadening.
#include "support/window_program.h"

#include "elements/TElementSelection.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpectDisplay.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

namespace dlg = orvane::dialogs;

namespace {

using Mode = std::pair<int, int>;
Mode mode() { return {LineMarkersOn, LineMarkerLabelsOn}; }

// Whether column x of the chart image holds a pixel of colour rgb between rows y0 and y1.
bool columnHas(const QImage& img, int x, int y0, int y1, QRgb rgb)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y)
            if (x + dx >= 0 && x + dx < img.width() && (img.pixel(x + dx, y) & 0xFFFFFF) == (rgb & 0xFFFFFF))
                return true;
    return false;
}

}  // namespace

class LineMarkersWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<apptest::WindowProgram> program;

    void openIron()
    {
        apptest::OpenElement(QStringLiteral("26"));
    }
    void engineData()
    {
        QCOMPARE(ElementSelection->WriteEngineDataBase(), 0);
        QCOMPARE(ElementSelection->LoadDataForEngine(), 0);
    }

private slots:
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>();
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        program->start();
        LineMarkersOn = 0;
        LineMarkerLabelsOn = 0;
        SpecimenElementCount = 0;
        ImportedChannelCount = 0;
        ImportedChannelWidthKeV = 0.01f;
        ImportedOffsetKeV = 0.0f;
        openIron();
    }
    void cleanup()
    {
        program.reset();
        LineMarkersOn = 0;
        LineMarkerLabelsOn = 0;
        LineMarks = {};
        LineMarkZ = {};
        SimulatedSpectrum.fill(0.0);
    }

    void buttonCyclesTheModes()
    {
        engineData();
        const Mode expected[] = {{1, 1}, {1, 0}, {0, 1}, {1, 1}};
        for (const Mode& m : expected) {
            SpectDisplay->SpeedButtonLM->click();
            QCOMPARE(mode(), m);
            QCOMPARE(SpectDisplay->SpeedButtonLM->isChecked(), m.first == 1);
        }
        QVERIFY(program->responder.shown().empty());
        // The composer's absorption box is checked without starting the composer, and its
        // "LM of elements" button is offered.
        QVERIFY(SpecComposer->CheckBoxWithAbsorption->isChecked());
        QVERIFY(SpecComposer->ButtonLMShow->isVisibleTo(SpecComposer));
    }

    void modeStaysWithoutEngineData()
    {
        // No data file and "No" to building it.
        QCOMPARE(EngineDataLoaded, (unsigned char)0);
        program->responder.push(dlg::Answer::No);
        SpectDisplay->SpeedButtonLMClick(SpectDisplay);
        QCOMPARE(mode(), Mode(0, 0));
        QCOMPARE(program->responder.shown().size(), size_t(1));
        QVERIFY(!SpectDisplay->SpeedButtonLM->isChecked());
    }

    void elementSpinButtonsSwitchMarkersOff()
    {
        for (bool up : {true, false}) {
            LineMarkersOn = 1;
            LineMarkerLabelsOn = 1;
            if (up)
                ElementSelection->CSpinButton1UpClick(ElementSelection);
            else
                ElementSelection->CSpinButton1DownClick(ElementSelection);
            QCOMPARE(mode(), Mode(0, 0));
        }
    }

    // Iron at 20 kV with markers and labels: the K-alpha marker stands on the chart in the
    // first row's colour, and painting loads nothing, asks nothing and writes no import state.
    void markersAreDrawnAndPaintingOnlyReads()
    {
        engineData();
        ElementSelection->SpeedButtonSpectrumClick(ElementSelection);
        QCOMPARE(LineMarkZ[0], 26);
        QVERIFY(std::abs(LineMarks[0][0].energy - 6.404f) < 0.01f);
        SpectDisplay->SpeedButtonLMClick(SpectDisplay);
        QCOMPARE(mode(), Mode(1, 1));

        EngineDataLoaded = 0;
        ImportedChannelWidthKeV = 0.0f;
        ImportedOffsetKeV = 0.5f;
        program->responder.clear();
        const QImage img = SpectDisplay->SpectraDisplay->toPixmap().toImage();
        SpectDisplay->SpectraDisplay->replot();
        QVERIFY(program->responder.shown().empty());
        QCOMPARE(EngineDataLoaded, (unsigned char)0);
        QCOMPARE(ImportedChannelWidthKeV, 0.0f);
        QCOMPARE(ImportedOffsetKeV, 0.5f);

        QCPAxisRect* r = SpectDisplay->SpectraDisplay->axisRect();
        const int x = static_cast<int>(SpectDisplay->SpectraDisplay->xAxis->coordToPixel(LineMarks[0][0].energy));
        QVERIFY(columnHas(img, x, r->bottom() - 12, r->bottom() - 1, qRgb(0xFF, 0x00, 0xFF)));
        // Off: no marker colour in that column.
        LineMarkersOn = 0;
        const QImage off = SpectDisplay->SpectraDisplay->toPixmap().toImage();
        QVERIFY(!columnHas(off, x, r->top(), r->bottom() - 1, qRgb(0xFF, 0x00, 0xFF)));
    }

    // Lines without detector broadening far above the plot double the count axis after the
    // paint until they are within reach; a value that cannot be placed changes nothing.
    void offScaleGuard_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("grows");
        QTest::newRow("far above") << 1e9 << true;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
    }
    void offScaleGuard()
    {
        QFETCH(double, value);
        QFETCH(bool, grows);
        ElementSelection->CheckBoxLine->blockSignals(true);
        ElementSelection->CheckBoxLine->setChecked(true);
        ElementSelection->CheckBoxLine->blockSignals(false);
        LineMarks = {};
        LineMarks[0][0] = {6.4f, 1.0f};
        LineMarkZ[0] = 26;
        ChannelWidthKeV = 0.01f;
        SimulatedSpectrum[640] = value;
        SpectDisplay->show();
        PlotWidget* chart = SpectDisplay->SpectraDisplay;
        chart->setValueAxis(0.0, 10.0, false);
        chart->replot();
        for (int i = 0; i < 100; ++i)
            QCoreApplication::processEvents();
        const double upper = chart->yAxis->range().upper;
        if (!grows) {
            QCOMPARE(upper, 10.0);
            return;
        }
        QVERIFY2(upper > 10.0 && upper < 1e12, qPrintable(QString::number(upper)));
        // Whole doublings only, and the line is now within the guard's reach.
        const double steps = std::log2(upper / 10.0);
        QVERIFY(std::abs(steps - std::round(steps)) < 1e-9);
        QVERIFY(chart->yAxis->coordToPixel(value) >= chart->axisRect()->top() - 32760.0);
        QVERIFY(chart->yAxis->coordToPixel(value / 2.0 ) < chart->axisRect()->top());
    }
};

QTEST_MAIN(LineMarkersWindowTest)
#include "line_markers_window_qtest.moc"
