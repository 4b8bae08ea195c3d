// A file, print or page dialog the program opens: on the layer of the stay-on-top tool
// windows, standing alone (no transient parent, which would stack it with a normal opener
// below them), and once shown wholly inside the screen over the middle of its opener; and a
// window with a fixed border placed at the screen's top edge before its first show.
#include "app/window_common.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QtTest>

#include <memory>

class DialogInFrontTest : public QObject {
    Q_OBJECT

private slots:
    // A window whose layout fixes its size takes that size when it is first shown; the place
    // given before must stay the place of its frame, or its title bar goes above the screen.
    void fixedBorderWindowPlacedBeforeItsFirstShowKeepsItsTitleBarOnTheScreen()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        auto* v = new QVBoxLayout(&window);
        v->addWidget(new QLabel(QStringLiteral("a window of fixed size")));
        v->setSizeConstraint(QLayout::SetFixedSize);
        orvane::ui::placeInsideScreen(&window, QPoint(area.left() + 100, area.top() - 50));
        // The size is settled with the place: the show does not resize the window (a resize
        // at the first show turns the frame's place into the client area's under X11).
        const QSize placed = window.size();
        window.show();
        QCOMPARE(window.size(), placed);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect frame = window.frameGeometry();
        QVERIFY2(frame.top() >= area.top() && frame.left() == area.left() + 100,
                 qPrintable(QStringLiteral("%1,%2").arg(frame.left()).arg(frame.top())));
        QVERIFY(window.geometry().top() > frame.top() || frame == window.geometry());
    }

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
