// The detection-limit report window in the running program: the grid filled from the
// specimen and the driver's limits, the panels that switch the third quantity, plug-in mode,
// and closing.
#include "support/window_program.h"

#include "elements/TElementSelection.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/detection_limit_report.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>
#include <QToolButton>
#include <QWindow>
#include <QScreen>
#include <QtTest>
#include <memory>

class DetectionLimitWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<apptest::WindowProgram> program;

    QString cell(int row, int col) const { return SpecComposerMDL->Grid->item(row, col)->text(); }

private slots:
    void init()
    {
        program = std::make_unique<apptest::WindowProgram>();
        QVERIFY2(program->tablesBuilt(), program->missingTables().constData());
        program->start();
        QCOMPARE(ElementSelection->WriteEngineDataBase(), 0);
        QCOMPARE(ElementSelection->LoadDataForEngine(), 0);
        // Iron with a trace of aluminium at 20 kV.
        SpecimenElementCount = 2;
        SpecimenZ[0] = 26;
        SpecimenZ[1] = 13;
        SpecimenConc[0] = 0.99f;
        SpecimenConc[1] = 0.01f;
        SpecimenMdl = {};
        SpecimenMdl[0] = {0.001f, 0.004f, 0.0f};
        SpecimenMdl[1] = {0.0025f, 0.0f, 0.0f};
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("20"));
    }
    void cleanup()
    {
        program.reset();
        SpecimenElementCount = 0;
        SpecimenMdl = {};
    }

    void reportFromTheSpecimen()
    {
        SpecComposerMDL->RunReport(false, {});
        QVERIFY(SpecComposerMDL->isVisible());
        QCOMPARE(SpecComposerMDL->Grid->horizontalHeaderItem(0)->text(), QStringLiteral("elem."));
        QCOMPARE(cell(0, 0), QStringLiteral("Fe (26)"));
        QCOMPARE(cell(1, 0), QStringLiteral("Al (13)"));
        QCOMPARE(cell(0, 3), QStringLiteral("0.10"));
        QCOMPARE(cell(0, 2), QStringLiteral("0.4"));
        QCOMPARE(cell(0, 1), QStringLiteral(" --"));
        QCOMPARE(cell(1, 3), QStringLiteral("0.25"));
        // Fe K: the electron range 0.033 × (400 − 7.112²) / 7.85 ≈ 1.47 µm, below its absorption depth.
        QCOMPARE(cell(0, 6), QStringLiteral("1.5"));
        QVERIFY(cell(2, 0).isEmpty());
        QCOMPARE(SpecComposerMDL->Panel2->text(), QStringLiteral("analysis depth [um]"));
        QVERIFY(SpecComposerMDL->CheckBoxBestMDL->isVisible());
        QVERIFY(SpecComposerMDL->LabelMin->isVisible());
        QCOMPARE(SpecComposerMDL->LabelCPS->text(), SpecSetting->LabelCPS->text());

        // A click on the third-quantity panel switches to the overvoltage and recomputes.
        QTest::mouseClick(SpecComposerMDL->Panel2, Qt::LeftButton);
        QVERIFY(SpecComposerMDL->CheckBoxU0->isChecked());
        QCOMPARE(SpecComposerMDL->Panel2->text(), QStringLiteral("Uo (Eo/Ec)"));
        QCOMPARE(cell(0, 6), QStringLiteral("2.8"));
        QCOMPARE(cell(1, 6), QStringLiteral("12.8"));   // 20 / 1.56
        QCOMPARE(SpecComposerMDL->CheckBoxLateral->palette().color(QPalette::WindowText), QColor(128, 128, 128));

        // A click on the limit panel keeps only each row's best series.
        QTest::mouseClick(SpecComposerMDL->Panel1, Qt::LeftButton);
        QVERIFY(SpecComposerMDL->CheckBoxBestMDL->isChecked());
        QCOMPARE(cell(0, 3), QStringLiteral("0.10"));
        QVERIFY(cell(0, 2).isEmpty());
        QVERIFY(cell(0, 5).isEmpty());
    }

    void tubeExcitationShowsNoLimits()
    {
        MethodEpma = 0;
        SpecComposerMDL->RunReport(false, {});
        MethodEpma = 1;
        for (int col = 1; col <= 3; ++col) QCOMPARE(cell(0, col), QStringLiteral(" --"));
    }

    void pluginModeOnlyAsksForTheHost()
    {
        SpecComposerMDL->RunReport(false, {});
        PluginMode = 1;
        ControlRequestPending = 0;
        SpecComposerMDL->CheckBoxLateral->setChecked(true);
        QCOMPARE(int(ControlRequestPending), 1);
        QCOMPARE(SpecComposerMDL->Panel2->text(), QStringLiteral("lateral resolution [um]"));
        QCOMPARE(cell(0, 6), QStringLiteral("1.5"));   // not recomputed
        PluginMode = 0;
    }

    void closingHidesLabelsAndReleasesDepth()
    {
        SpecComposerMDL->RunReport(false, {});
        SpecSetting->SpeedButtonDepth->setCheckable(true);
        SpecSetting->SpeedButtonDepth->setChecked(true);
        SpecComposerMDL->close();
        QVERIFY(!SpecComposerMDL->CheckBoxBestMDL->isVisibleTo(SpecComposerMDL));
        QVERIFY(!SpecComposerMDL->LabelMin->isVisibleTo(SpecComposerMDL));
        QVERIFY(!SpecSetting->SpeedButtonDepth->isChecked());
    }

    void docksBesideTheComposerAndHidesUoForXrf()
    {
        DockingShift = 7;
        SpecComposer->move(100, 80);
        SpecComposer->show();
        SpecComposerMDL->FormActivate();
        const QRect frame = SpecComposer->frameGeometry();
        const QRect report = SpecComposerMDL->frameGeometry();
        const QRect area = SpecComposer->screen()->availableGeometry();
        QCOMPARE(report.y(), frame.y());
        if (frame.right() + 7 + report.width() <= area.right())
            QCOMPARE(report.x(), frame.x() + frame.width() + 7);
        else  // the small test screen: never off its right edge
            QVERIFY2(area.contains(report), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(report.x()).arg(report.y()).arg(report.width()).arg(report.height())));
        QVERIFY(SpecComposerMDL->CheckBoxU0->isVisibleTo(SpecComposerMDL));

        // In plug-in mode the host's method stays; X-ray excitation has no overvoltage.
        PluginMode = 1;
        SpecComposerMDL->LabelMethod->setText(QStringLiteral("uXRF"));
        SpecComposerMDL->FormActivate();
        QCOMPARE(SpecComposerMDL->LabelMethod->text(), QStringLiteral("uXRF"));
        QVERIFY(!SpecComposerMDL->CheckBoxU0->isVisibleTo(SpecComposerMDL));
        PluginMode = 0;
        SpecComposerMDL->FormActivate();
        QCOMPARE(SpecComposerMDL->LabelMethod->text(), QStringLiteral("EPMA"));
        QVERIFY(SpecComposerMDL->CheckBoxU0->isVisibleTo(SpecComposerMDL));
        DockingShift = 0;
    }

    // The report docks when the composer has moved, not on every mouse move: a report put
    // elsewhere stays while the composer stays, nothing moves between press and release, and a
    // move over the report's own area (not only its grid) docks it after the composer moved.
    void docksOnlyAfterTheComposerMoved()
    {
        SpecComposer->move(20, 40);
        SpecComposer->show();
        SpecComposerMDL->RunReport(false, {});
        SpecComposerMDL->FormActivate();
        const QPoint put = SpecComposerMDL->pos() + QPoint(30, 40);
        SpecComposerMDL->move(put);
        // Mouse events through the window system, as the user's mouse sends them.
        QVERIFY(QTest::qWaitForWindowExposed(SpecComposerMDL));
        QWindow* report = SpecComposerMDL->windowHandle();
        QTest::mouseMove(report, QPoint(3, 3));
        SpecComposerMDL->FormActivate();
        QCOMPARE(SpecComposerMDL->pos(), put);

        SpecComposer->move(10, 30);
        QTest::mousePress(report, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseMove(report, QPoint(4, 4));
        SpecComposerMDL->FormActivate();
        QCOMPARE(SpecComposerMDL->pos(), put);
        QTest::mouseRelease(report, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseMove(report, QPoint(3, 3));
        const QRect area = SpecComposer->screen()->availableGeometry();
        QCOMPARE(SpecComposerMDL->pos(), orvane::sim::DockBeside(SpecComposer->frameGeometry(),
                                                                 SpecComposerMDL->frameGeometry().size(),
                                                                 DockingShift, area));
    }

    void germanCaptionsAndMethod()
    {
        LanguageGerman = 1;
        SpecComposerMDL->FormActivate();
        SpecComposerMDL->UpdateDepthColumn();
        QCOMPARE(SpecComposerMDL->LabelMethod->text(), QStringLiteral("ESMA"));
        QCOMPARE(SpecComposerMDL->Panel2->text(), QStringLiteral("Analysentiefe [um]"));
        LanguageGerman = 0;
    }
};

QTEST_MAIN(DetectionLimitWindowTest)
#include "detection_limit_window_qtest.moc"
