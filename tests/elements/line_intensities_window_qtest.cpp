// The line intensities window: it shows what the intensity table holds for the current
// element, follows the element, docks beside the element window and keeps its position.
#include "element_window_fixture.h"

#include "elements/TElementSelection.h"
#include "elements/TLineIntensities.h"
#include "platform/dbase.h"
#include "simulation/TSpectDisplay.h"

#include <QLabel>

using elemtest::Program;

namespace {

QString shown(const char* name)
{
    QLabel* l = LineIntensities->valueLabel(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<no label %1>").arg(QString::fromLatin1(name));
}

// The intensity table's own text of a field, read straight from the file.
QString tableText(const QString& folder, int z, const char* field)
{
    orvane::dbase::Table t;
    t.setTableName(folder + QStringLiteral("/EdxData2.DBF"));
    t.open();
    if (!t.locate(QStringLiteral("ATOMIC_NR"), QString::number(z)))
        return QStringLiteral("<no record %1>").arg(z);
    return t.fieldText(QString::fromLatin1(field));
}

}  // namespace

class LineIntensitiesWindowTest : public QObject {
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

    void showsTheTableAndFollowsTheElement()
    {
        ElementSelection->show();
        ElementSelection->AtNumber->setText(QStringLiteral("26"));
        CurrentAtomicNumber = QStringLiteral("26");
        ElementSelection->Refresh();
        ElementSelection->SpeedButtonIntenClick(ElementSelection);
        QVERIFY(LineIntensities->isVisible());
        QCOMPARE(IntensityViewActive, std::uint8_t(1));
        QCOMPARE(LineIntensities->windowTitle(), QStringLiteral("Orvane (relative line hights)"));
        QCOMPARE(shown("AtNumber"), QStringLiteral("26"));
        QCOMPARE(shown("ElementSymbol"), QStringLiteral("Fe"));
        const QString folder = program->folder.dir().chopped(1);
        for (const char* f : {"K_ALPHA1", "K_BETA1", "L_ALPHA1", "OMEGA_K", "COSTER_F23"})
            QCOMPARE(shown(f), tableText(folder, 26, f));
        QCOMPARE(shown("OMEGA_M5"), tableText(folder, 26, "OMEGA_M"));
        QCOMPARE(shown("OMEGA_M4"), QString());
        QVERIFY(!shown("K_ALPHA1").isEmpty());
        if (const QByteArray dir = qgetenv("ORVANE_SCREENSHOT_DIR"); !dir.isEmpty())
            LineIntensities->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/line_intensities_fe.png"));

        // A spin step drags the open window along.
        ElementSelection->CSpinButton1UpClick(ElementSelection);
        QCOMPARE(shown("AtNumber"), QStringLiteral("27"));
        QCOMPARE(shown("ElementSymbol"), QStringLiteral("Co"));
        QCOMPARE(shown("K_ALPHA1"), tableText(folder, 27, "K_ALPHA1"));
        QCOMPARE(shown("L_BETA1"), tableText(folder, 27, "L_BETA1"));

        // Gold: M lines and the German caption.
        LanguageGerman = 1;
        ElementSelection->AtNumber->setText(QStringLiteral("79"));
        CurrentAtomicNumber = QStringLiteral("79");
        ElementSelection->Refresh();
        LineIntensities->FormActivate(LineIntensities);
        QCOMPARE(LineIntensities->windowTitle(), QStringLiteral("Orvane (relative Linienhöhen)"));
        QCOMPARE(shown("M_ALPHA1_2"), tableText(folder, 79, "M_ALPHA1_2"));
        QVERIFY(!shown("M_ALPHA1_2").isEmpty());

        // Closed, it no longer follows.
        LineIntensities->close();
        QCOMPARE(IntensityViewActive, std::uint8_t(0));
    }

    void docksBesideTheElementWindow()
    {
        DockingShift = 5;
        // Far enough left that the docked window fits on the test screen (a dock beyond the
        // screen's edge is pulled back inside).
        ElementSelection->move(0, 120);
        ElementSelection->show();
        LineIntensities->show();
        LineIntensities->FormActivate(LineIntensities);
        QCOMPARE(LineIntensities->pos(),
                 QPoint(0 + ElementSelection->frameGeometry().width() + 5, 120));

        LineIntensities->move(600, 20);
        MultiMonitor = 1;
        LineIntensities->FormActivate(LineIntensities);
        QCOMPARE(LineIntensities->pos(), QPoint(600, 20));

        MultiMonitor = 0;
        SpectDisplay->show();
        LineIntensities->FormActivate(LineIntensities);
        QCOMPARE(LineIntensities->pos(), QPoint(600, 20));
    }

    void positionKeptInTheSettings()
    {
        // Nothing stored: beside the element window's left edge (2, 180) at 413 pixels.
        QCOMPARE(LineIntensities->pos(), QPoint(2 + 413, 180));
        LineIntensities->move(400, 44);  // wholly on the small test screen
        LineIntensities->FormClose(LineIntensities);
        DestroyAllWindows();
        program->start();
        QCOMPARE(LineIntensities->pos(), QPoint(400, 44));
    }
};

QTEST_MAIN(LineIntensitiesWindowTest)
#include "line_intensities_window_qtest.moc"
