// The energy input window; the search comes with the line search functions.
#include "elements/TFormEnergyInput.h"

#include "app/window_common.h"

#include <QHBoxLayout>

using namespace orvane::ui;

TFormEnergyInput::TFormEnergyInput(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormEnergyInput"), QStringLiteral("Energy input"), 300, 50);
    auto* h = new QHBoxLayout(this);
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Energy [keV]:"));
    InputEnergy = named<QLineEdit>(this, QStringLiteral("InputEnergy"), QString());
    ButtonSearch = named<QPushButton>(this, QStringLiteral("ButtonSearch"), QStringLiteral("Search"));
    h->addWidget(Label1);
    h->addWidget(InputEnergy);
    h->addWidget(ButtonSearch);
    connect(ButtonSearch, &QPushButton::clicked, this, [this] { ButtonSearchClick(this); });
}

void TFormEnergyInput::ButtonSearchClick(QObject*) {}
void TFormEnergyInput::FormActivate(QObject*) {}
