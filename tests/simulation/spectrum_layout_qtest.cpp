// The spectrum window's layout in the running program: at the narrowest width the window
// allows and at a usual one, in English and German, with the composer lines and during an
// acquisition, every caption reads in full and no control covers another. Also the tool-bar
// pictures and tool tips, the typed resolution held to the spin range, and the chart title
// that follows the language at once.
#include "support/window_program.h"

#include "elements/TElementSelection.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"

#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// Place of a control in the window's coordinates.
QRect placed(const QWidget* w) { return QRect(w->mapTo(SpectDisplay, QPoint(0, 0)), w->size()); }

QString describe(const QWidget* w)
{
    const QRect r = placed(w);
    return QStringLiteral("%1 at %2,%3 %4x%5").arg(w->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether the whole text shows: a label's text (a wrapping label: its widest word and the
// height of its wrapped lines), a button's caption unless it shows a picture, an edit's value.
bool readable(const QWidget* w, QString* why)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const QFontMetrics fm = l->fontMetrics();
        const int room = l->contentsRect().width();
        if (l->wordWrap()) {
            for (const QString& word : l->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
                if (fm.horizontalAdvance(word) > room) {
                    *why = QStringLiteral("word \"%1\" wider than %2").arg(word).arg(room);
                    return false;
                }
            if (l->height() < l->heightForWidth(l->width())) {
                *why = QStringLiteral("wrapped lines need %1 px").arg(l->heightForWidth(l->width()));
                return false;
            }
            return true;
        }
        if (fm.horizontalAdvance(l->text()) > room) {
            *why = QStringLiteral("\"%1\" needs %2 px").arg(l->text()).arg(fm.horizontalAdvance(l->text()));
            return false;
        }
        return true;
    }
    if (auto* b = qobject_cast<const QToolButton*>(w)) {
        if (b->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return true;
        if (b->fontMetrics().horizontalAdvance(b->text()) + 6 > b->width()) {
            *why = QStringLiteral("\"%1\" cut").arg(b->text());
            return false;
        }
        return true;
    }
    if (auto* b = qobject_cast<const QPushButton*>(w)) {
        if (b->fontMetrics().horizontalAdvance(b->text()) + 8 > b->width()) {
            *why = QStringLiteral("\"%1\" cut").arg(b->text());
            return false;
        }
        return true;
    }
    if (auto* e = qobject_cast<const QLineEdit*>(w)) {
        if (e->fontMetrics().horizontalAdvance(e->text()) + 6 > e->width()) {
            *why = QStringLiteral("\"%1\" cut").arg(e->text());
            return false;
        }
        return true;
    }
    return true;
}

// Shown: visible, and not put out of sight left of the window (the progress pie between
// acquisitions).
bool shown(const QWidget* w) { return w && w->isVisibleTo(SpectDisplay) && w->x() + w->width() > 0; }

// Every shown control of `controls`: inside the window, readable, and clear of every other.
void checkClear(const QList<QWidget*>& controls)
{
    QList<QWidget*> shown;
    for (QWidget* w : controls)
        if (::shown(w))
            shown.append(w);
    for (QWidget* w : shown) {
        QVERIFY2(SpectDisplay->rect().contains(placed(w)), qPrintable(describe(w) + QStringLiteral(" outside")));
        QString why;
        QVERIFY2(readable(w, &why), qPrintable(describe(w) + QStringLiteral(": ") + why));
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            QVERIFY2(!placed(shown[i]).intersects(placed(shown[j])),
                     qPrintable(describe(shown[i]) + QStringLiteral(" covers ") + describe(shown[j])));
}

QList<QWidget*> toolBar()
{
    TSpectDisplay* s = SpectDisplay;
    return {s->BtnSpectra, s->BtnBrems,      s->BtnSettings,  s->ButtonScaleDown, s->ButtonScaleUp,
            s->ButtonTakeIt, s->BtnOllClear, s->EditPrimEnergy, s->CSpinButtonEo, s->LabelE0,
            s->Label4,     s->EditFWHM,      s->CSpinButton2, s->Label3,          s->EditTilt,
            s->CSpinButtonTilt, s->LabelTilt, s->LabelXRF,    s->ButtonComposer};
}

// The controls over the chart's top row and the floating texts.
QList<QWidget*> overChart()
{
    TSpectDisplay* s = SpectDisplay;
    return {s->SpeedButtonWide, s->SpeedButtonSmall, s->SpeedButtonUp,    s->SpeedButtonDown,
            s->SpeedButtonHome, s->SpeedButtonLM,    s->CheckBoxNov2012,  s->CheckBoxHiRes,
            s->SpecFitCompOff,  s->EditAcqTime,      s->EditFitEnergy,    s->SpecFitCalc,
            s->SpeedButtonLoad, s->PanelSpectrumLoad, s->ElementSymbol,   s->ElementSymbol2,
            s->LabelCPS,        s->ProgressBar,      s->PieMove,          s->LabelComposer0,
            s->LabelComposer1};
}

QRect inWindow(const QRect& chartRect) { return chartRect.translated(SpectDisplay->SpectraDisplay->pos()); }

void runSpectrum() { ElementSelection->SpeedButtonSpectrumClick(ElementSelection); }

}  // namespace

class SpectrumLayoutTest : public QObject {
    Q_OBJECT
    std::unique_ptr<apptest::WindowProgram> program;

    void setWidth(int width)
    {
        SpectDisplay->resize(width, 560);
        QCoreApplication::processEvents();
        QCOMPARE(SpectDisplay->width(), width);
    }

private slots:
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>();
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        program->start();
        apptest::OpenElement(QStringLiteral("26"));
        runSpectrum();
        QVERIFY(SpectDisplay->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(SpectDisplay));
    }
    void cleanup()
    {
        if (SpecSetting && SpecSetting->TimerMeas->isActive())
            SpecSetting->ButtonStopClick(SpecSetting);
        program.reset();
        LanguageGerman = 0;
        SpecimenElementCount = 0;
        AcquisitionTimeS = 0.0f;
    }

    void everyCaptionReadsAndNothingCovers_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("german");
        QTest::addColumn<bool>("composerLines");
        QTest::addColumn<bool>("acquiring");
        QTest::addColumn<bool>("fitControls");
        QTest::newRow("477 English") << 477 << 0 << false << false << false;
        QTest::newRow("477 German") << 477 << 1 << false << false << false;
        QTest::newRow("477 German, composer lines") << 477 << 1 << true << false << false;
        QTest::newRow("477 English, acquisition") << 477 << 0 << false << true << false;
        QTest::newRow("477 German, composer lines, acquisition") << 477 << 1 << true << true << false;
        QTest::newRow("477 English, fit controls") << 477 << 0 << false << false << true;
        QTest::newRow("900 German, composer lines, acquisition, fit") << 900 << 1 << true << true << true;
        QTest::newRow("900 English") << 900 << 0 << false << false << false;
    }
    void everyCaptionReadsAndNothingCovers()
    {
        QFETCH(int, width);
        QFETCH(int, german);
        QFETCH(bool, composerLines);
        QFETCH(bool, acquiring);
        QFETCH(bool, fitControls);
        LanguageGerman = german;
        SpectDisplay->FormActivate(SpectDisplay);
        if (composerLines) {
            // What the composer shows while it is on (the button and the two lines it writes).
            SpectDisplay->ButtonComposer->show();
            SpectDisplay->FormActivate(SpectDisplay);
            SpectDisplay->LabelComposer0->setText(QStringLiteral("[Composer on]   stainless steel 316 "));
            SpectDisplay->LabelComposer1->setText(
                QStringLiteral("Elements: Fe[65.5] Cr[17] Ni[12] Mo[2.5] Mn[2] Si[0.75] C[0.08] "));
            SpectDisplay->LabelComposer0->show();
            SpectDisplay->LabelComposer1->show();
        }
        if (fitControls) {
            for (QWidget* w : std::initializer_list<QWidget*>{SpectDisplay->EditFitEnergy, SpectDisplay->EditAcqTime,
                                                              SpectDisplay->SpecFitCalc, SpectDisplay->SpecFitCompOff})
                w->show();
            SpectDisplay->EditFitEnergy->setText(QStringLiteral("6.4"));
            SpectDisplay->SpeedButtonLoad->hide();
        }
        if (acquiring) {
            AcquisitionTimeS = 10.0f;
            SpecSetting->ButtonAcqClick(SpecSetting);
            QVERIFY(SpecSetting->TimerMeas->isActive());
            SpecSetting->TimerMeasTimer(SpecSetting);  // a run writes the count rate
            QVERIFY(SpectDisplay->LabelCPS->text().contains(QStringLiteral("cps")));
            // A composed specimen's acquisition has a wider legend entry.
            SpectDisplay->Series[0]->setName(QStringLiteral("comp 20/0 125s"));
        }
        setWidth(width);
        QCoreApplication::processEvents();

        checkClear(toolBar());
        if (QTest::currentTestFailed())
            return;
        checkClear(overChart());
        if (QTest::currentTestFailed())
            return;

        // The tool bar above the chart; the floating controls on it, never over the tool bar.
        const QRect chart = placed(SpectDisplay->SpectraDisplay);
        for (QWidget* w : toolBar())
            if (w->isVisibleTo(SpectDisplay))
                QVERIFY2(!placed(w).intersects(chart), qPrintable(describe(w)));
        for (QWidget* w : overChart())
            if (shown(w))
                QVERIFY2(chart.contains(placed(w)), qPrintable(describe(w) + QStringLiteral(" off the chart")));

        // The title and the legend stay clear of the floating controls.
        SpectDisplay->SpectraDisplay->layOutNow();
        const QRect title = inWindow(SpectDisplay->SpectraDisplay->titleTextRect());
        const QRect legend = inWindow(SpectDisplay->SpectraDisplay->legend->outerRect());
        QVERIFY(SpectDisplay->SpectraDisplay->legend->visible());
        for (QWidget* w : overChart()) {
            if (!shown(w))
                continue;
            QVERIFY2(!placed(w).intersects(title), qPrintable(describe(w) + QStringLiteral(" covers the title")));
            QVERIFY2(!placed(w).intersects(legend), qPrintable(describe(w) + QStringLiteral(" covers the legend")));
        }
        if (acquiring) {
            QVERIFY(shown(SpectDisplay->PieMove));
            QCOMPARE(placed(SpectDisplay->PieMove).x(), 57);  // the control window's place for it
        }
    }

    // The acquisition-time field shows every time it can hold (up to 999999 s) whole: a
    // field too narrow scrolls to the last digits, and "250000" and "050000" would look the
    // same.
    void acquisitionTimeFieldShowsTheWholeTime_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("477") << 477;
        QTest::newRow("900") << 900;
    }
    void acquisitionTimeFieldShowsTheWholeTime()
    {
        QFETCH(int, width);
        SpectDisplay->FormActivate(SpectDisplay);
        for (QWidget* w : std::initializer_list<QWidget*>{SpectDisplay->EditFitEnergy, SpectDisplay->EditAcqTime,
                                                          SpectDisplay->SpecFitCalc, SpectDisplay->SpecFitCompOff})
            w->show();
        SpectDisplay->SpeedButtonLoad->hide();
        setWidth(width);
        QLineEdit* e = SpectDisplay->EditAcqTime;
        const auto look = [e](const char* text) {
            e->setText(QString::fromLatin1(text));
            e->setCursorPosition(e->text().size());
            return e->grab().toImage();
        };
        for (const auto& [a, b] : {std::pair{"250000", "050000"}, std::pair{"999999", "099999"},
                                   std::pair{"3000", "0000"}})
            QVERIFY2(look(a) != look(b), a);
        checkClear(overChart());
    }

    // The coat and pile-up notes at the chart's foot stand clear of the energy axis' title
    // "keV" (centred under the plot) and of the help button, at every width.
    void footNotesLeaveTheAxisTitle_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("477") << 477;
        QTest::newRow("560") << 560;
        QTest::newRow("900") << 900;
    }
    void footNotesLeaveTheAxisTitle()
    {
        QFETCH(int, width);
        SpectDisplay->LabelCoat->setText(QStringLiteral("20 nm Carbon coat"));
        SpectDisplay->LabelCoat->adjustSize();
        SpectDisplay->LabelCoat->show();
        SpectDisplay->LabelKCPS->setText(QStringLiteral("100 kcps pileup"));
        SpectDisplay->LabelKCPS->show();
        setWidth(width);
        SpectDisplay->FormResize(SpectDisplay);
        QCPAxis* axis = SpectDisplay->SpectraDisplay->xAxis;
        const QRect plot = inWindow(SpectDisplay->SpectraDisplay->axisRect()->rect());
        const QRect chart = placed(SpectDisplay->SpectraDisplay);
        const int titleWidth = QFontMetrics(axis->labelFont()).horizontalAdvance(axis->label());
        const QRect axisTitle(plot.center().x() - titleWidth / 2, plot.bottom(), titleWidth, chart.bottom() - plot.bottom());
        for (QWidget* w : std::initializer_list<QWidget*>{SpectDisplay->LabelCoat, SpectDisplay->LabelKCPS}) {
            QVERIFY2(!placed(w).intersects(axisTitle), qPrintable(describe(w) + QStringLiteral(" covers \"keV\"")));
            QVERIFY2(!placed(w).intersects(placed(SpectDisplay->SpeedButtonManual)), qPrintable(describe(w)));
            QVERIFY2(chart.contains(placed(w)), qPrintable(describe(w) + QStringLiteral(" off the chart")));
        }
    }

    // The tool-bar buttons show pictures (they render: the SVG support is installed); their
    // captions follow the language in the tool tips, above the hints.
    void toolBarButtonsShowPicturesWithTheirCaptionsAsTips_data()
    {
        QTest::addColumn<int>("german");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tip");
        QTest::newRow("Spectrum") << 0 << "BtnSpectra" << "Spectrum\nCharacteristic line spectra (on/off)";
        QTest::newRow("Spektrum") << 1 << "BtnSpectra"
                                  << QString::fromUtf8("Spektrum\nCharakteristische Linienspektren Faltung(an/aus)");
        QTest::newRow("Bremsstr.") << 1 << "BtnBrems" << "Bremsstr.\nBremsstrahlung (an/aus)";
        QTest::newRow("Settings") << 0 << "BtnSettings"
                                  << "Settings\nSettings/Element overlaps/Spectra acquisition (simulation)";
        QTest::newRow("Einstellungen") << 1 << "BtnSettings"
                                       << QString::fromUtf8(
                                              "Einstellungen\nEinstellungen/Elementüberlagerung/Spektrenmessung "
                                              "(Simulation)");
        QTest::newRow("t-") << 0 << "ButtonScaleDown" << "t-\nLower acquisition time";
        QTest::newRow("t+") << 1 << "ButtonScaleUp" << QString::fromUtf8("t+\nErhöhung der Messzeit");
        QTest::newRow("+ Comp.") << 0 << "ButtonTakeIt" << "+ Comp.\nAdd spectrum to spectra comparison";
        QTest::newRow("- Vergl.") << 1 << "BtnOllClear" << "- Vergl.\nLetztes Spektrum aus dem Vergleich entfernen";
    }
    void toolBarButtonsShowPicturesWithTheirCaptionsAsTips()
    {
        QFETCH(int, german);
        QFETCH(QString, button);
        QFETCH(QString, tip);
        LanguageGerman = german;
        SpectDisplay->FormActivate(SpectDisplay);
        auto* b = SpectDisplay->findChild<QToolButton*>(button);
        QVERIFY(b);
        QCOMPARE(SpectDisplay->ToolBarTip(b), tip);
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        const QImage picture = b->icon().pixmap(b->iconSize()).toImage();
        QVERIFY(!picture.isNull());
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                drawn += qAlpha(picture.pixel(x, y)) > 0;
        QVERIFY2(drawn > picture.width() * picture.height() / 10, qPrintable(QString::number(drawn)));
    }

    // A tool tip event shows the caption and the hint.
    void aToolTipEventShowsTheCaption()
    {
        const QPoint at = SpectDisplay->BtnBrems->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, SpectDisplay->BtnBrems->mapToGlobal(at));
        QVERIFY(QCoreApplication::sendEvent(SpectDisplay->BtnBrems, &help));
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Bremsstr.\nBremsstrahlung (on/off)"));
        QToolTip::hideText();
    }

    // After a language switch the chart shows the new title at once, not at the next run.
    void chartTitleFollowsTheLanguageAtOnce()
    {
        QSignalSpy drawn(SpectDisplay->SpectraDisplay, &QCustomPlot::afterReplot);
        const int runs = SimulationRunCount;
        LanguageGerman = 1;
        SpectDisplay->FormActivate(SpectDisplay);
        QCOMPARE(SpectDisplay->SpectraDisplay->title(), QStringLiteral("          EDX Spektrensimulation"));
        QTRY_VERIFY(drawn.count() >= 1);
        QCOMPARE(SimulationRunCount, runs);
    }

    // A typed resolution is held to the spin buttons' range (123..2000 eV outside high
    // resolution; a fixed FWHM up to 2000 eV in it).
    void typedResolutionIsHeldToTheSpinRange_data()
    {
        QTest::addColumn<bool>("highResolution");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("noiseTerm");
        // Fano term at Mn K-alpha: 2.54 eV × 5899 eV = 14983.46 eV².
        QTest::newRow("1e9") << false << "1e9" << "2000" << std::sqrt(2000.0 * 2000.0 - 14983.46);
        QTest::newRow("2001") << false << "2001" << "2000" << std::sqrt(2000.0 * 2000.0 - 14983.46);
        QTest::newRow("2000 stays") << false << "2000" << "2000" << std::sqrt(2000.0 * 2000.0 - 14983.46);
        QTest::newRow("high resolution 1e9") << true << "1e9" << "2000" << -2000.0;
    }
    void typedResolutionIsHeldToTheSpinRange()
    {
        QFETCH(bool, highResolution);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, noiseTerm);
        HighResolutionMode = highResolution ? 1 : 0;
        SpectDisplay->EditFWHM->setText(typed);
        SpectDisplay->TimerEditTimer(SpectDisplay);
        QCOMPARE(SpectDisplay->EditFWHM->text(), shown);
        QVERIFY2(std::abs(NoiseTermEv - noiseTerm) < 0.01, qPrintable(QString::number(NoiseTermEv)));
        QVERIFY(!SpectDisplay->TimerEdit->isActive());
        HighResolutionMode = 0;
        NoiseTermEv = 55.0f;
    }
};

QTEST_MAIN(SpectrumLayoutTest)
#include "spectrum_layout_qtest.moc"
