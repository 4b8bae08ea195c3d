// The mass absorption window; its computation comes with the element data functions.
#include "elements/TFormMasco.h"

#include "app/window_common.h"

#include <QHBoxLayout>

using namespace orvane::ui;

TFormMasco::TFormMasco(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormMasco"), QStringLiteral("Masco"), 420, 320);
    auto* h = new QHBoxLayout(this);
    LabelElem = label(this, QStringLiteral("LabelElem"));
    EditEnergy = named<QLineEdit>(this, QStringLiteral("EditEnergy"), QString());
    EditThick = named<QLineEdit>(this, QStringLiteral("EditThick"), QString());
    ButtonEqual = named<QPushButton>(this, QStringLiteral("ButtonEqual"), QStringLiteral("="));
    h->addWidget(LabelElem);
    h->addWidget(EditEnergy);
    h->addWidget(EditThick);
    h->addWidget(ButtonEqual);
    h->setAlignment(Qt::AlignTop);
    connect(ButtonEqual, &QPushButton::clicked, this, [this] { ButtonEqualClick(this); });
}

void TFormMasco::ButtonEqualClick(QObject*) {}
void TFormMasco::FormActivate(QObject*) {}
