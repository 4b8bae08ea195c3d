// The icon-bar dialog; the main window's resize handler does the layout.
#include "app/TFormAdjust.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"

#include <QHBoxLayout>
#include <QEvent>
#include <QStyle>

using namespace orvane::ui;

// Builds the row arrow, number, arrow, then connects both arrows to step() through their click
// handlers. The buttons, the label and the layout are children of the dialog, so Qt deletes them
// with it. FormCreate comes last and only takes over the main window's icon; the number in the
// label is filled by FormActivate, which showEvent also calls.
TFormAdjust::TFormAdjust(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormAdjust"), QStringLiteral("Adjust icon bar"), 151, 40);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(151, 40);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(6, 4, 6, 4);
    SpeedButton1 = speedButton(this, QStringLiteral("SpeedButton1"), QString());
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    SpeedButton1->setFixedSize(30, 28);
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("0"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignCenter);
    SpeedButton2 = speedButton(this, QStringLiteral("SpeedButton2"), QString());
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    SpeedButton2->setFixedSize(30, 28);
    h->addWidget(SpeedButton1);
    // The stretch of 1 gives the label what the fixed parts leave: 151 - 12 for the margins - 60
    // for the buttons = 79 pixels, less the layout's spacing.
    h->addWidget(Label1, 1);
    h->addWidget(SpeedButton2);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(this); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(this); });
    FormCreate(this);
}

void TFormAdjust::FormCreate(QObject*)
{
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

void TFormAdjust::FormActivate(QObject*)
{
    Label1->setText(QString::number(IconBarAdjust));
}

void TFormAdjust::step(int pixels)
{
    // The new offset has to be stored before FormResize runs, because the layout is done there.
    // From 0, right, right, left gives 2, 4, 2.
    IconBarAdjust = IconBarAdjust + pixels;
    if (ORVANE)
        ORVANE->FormResize(this);
    Label1->setText(QString::number(IconBarAdjust));
}

void TFormAdjust::SpeedButton1Click(QObject*) { step(-2); }
void TFormAdjust::SpeedButton2Click(QObject*) { step(2); }

void TFormAdjust::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormActivate(this);
}

