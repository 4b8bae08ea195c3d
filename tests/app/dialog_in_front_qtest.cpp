// A file, print or page dialog the program opens: on the layer of the stay-on-top tool
// windows, standing alone (no transient parent, which would stack it with a normal opener
// below them), and once shown wholly inside the screen over the middle of its opener.
#include "app/window_common.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <memory>

class DialogInFrontTest : public QObject {
    Q_OBJECT

private slots:
    void joinsTheTopLayerStandsAloneAndOpensOnTheScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const struct {
            const char* name;
            QPoint opener;  // top-left of the opening window
        } cases[] = {{"opener inside", area.topLeft() + QPoint(50, 40)},
                     {"opener partly below and right of the screen", area.bottomRight() - QPoint(100, 80)},
                     {"opener partly above and left of the screen", area.topLeft() - QPoint(150, 120)}};
        for (const auto& c : cases) {
            auto opener = std::make_unique<QWidget>();
            opener->resize(400, 300);
            opener->move(c.opener);
            opener->show();
            QVERIFY(QTest::qWaitForWindowExposed(opener.get()));
            QDialog dialog(opener.get());
            dialog.resize(320, 200);
            orvane::ui::keepDialogInFront(&dialog);
            QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTRY_VERIFY2(area.contains(dialog.frameGeometry()), c.name);
            QVERIFY2(dialog.windowHandle() && !dialog.windowHandle()->transientParent(), c.name);
            const QPoint middle = opener->frameGeometry().center();
            if (area.contains(opener->frameGeometry()))
                QVERIFY2((dialog.frameGeometry().center() - middle).manhattanLength() <= 2, c.name);
            dialog.hide();
        }
    }
};

QTEST_MAIN(DialogInFrontTest)
#include "dialog_in_front_qtest.moc"
