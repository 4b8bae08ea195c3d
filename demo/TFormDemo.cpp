// The demonstration window; the tour's script comes with the demonstration functions.
#include "demo/TFormDemo.h"

#include "app/window_common.h"

#include <QHBoxLayout>
#include <QTimer>

using namespace orvane::ui;

TFormDemo::TFormDemo(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormDemo"), QStringLiteral("Demo"), 473, 55);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    auto* h = new QHBoxLayout(this);
    SpeedButtonMovie1 = speedButton(this, QStringLiteral("SpeedButtonMovie1"), QStringLiteral("1"));
    SpeedButtonMovie2 = speedButton(this, QStringLiteral("SpeedButtonMovie2"), QStringLiteral("2"));
    SpeedButtonMovie3 = speedButton(this, QStringLiteral("SpeedButtonMovie3"), QStringLiteral("3"));
    for (QToolButton* b : {SpeedButtonMovie1, SpeedButtonMovie2, SpeedButtonMovie3}) {
        b->hide();
        h->addWidget(b);
    }
    h->addStretch(1);
    TimerDemo = new QTimer(this);
    TimerDemo->setObjectName(QStringLiteral("TimerDemo"));
    connect(TimerDemo, &QTimer::timeout, this, [this] { TimerDemoTimer(this); });
}

void TFormDemo::TimerDemoTimer(QObject*) {}
