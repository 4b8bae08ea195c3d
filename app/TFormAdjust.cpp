// The icon-bar dialog; its buttons act once the icon-bar layout functions exist.
#include "app/TFormAdjust.h"

#include "app/window_common.h"

#include <QHBoxLayout>

using namespace orvane::ui;

TFormAdjust::TFormAdjust(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormAdjust"), QStringLiteral("Adjust icon bar"), 151, 40);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    auto* h = new QHBoxLayout(this);
    SpeedButton1 = speedButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("<"));
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("0"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignCenter);
    SpeedButton2 = speedButton(this, QStringLiteral("SpeedButton2"), QStringLiteral(">"));
    h->addWidget(SpeedButton1);
    h->addWidget(Label1, 1);
    h->addWidget(SpeedButton2);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(this); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(this); });
    FormCreate(this);
}

void TFormAdjust::FormCreate(QObject*) {}
void TFormAdjust::FormActivate(QObject*) {}
void TFormAdjust::SpeedButton1Click(QObject*) {}
void TFormAdjust::SpeedButton2Click(QObject*) {}
