// The data-base launcher; its buttons come with the element data functions.
#include "elements/TFormSelectEditMosely.h"

#include "app/window_common.h"

#include <QVBoxLayout>

using namespace orvane::ui;

TFormSelectEditMosely::TFormSelectEditMosely(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormSelectEditMosely"),
               QStringLiteral("Moseley-Plot/Edit data base"), 260, 90);
    auto* v = new QVBoxLayout(this);
    LabelChanged = label(this, QStringLiteral("LabelChanged"));
    LabelChanged->setStyleSheet(QStringLiteral("color: red;"));
    LabelChanged->hide();
    v->addWidget(LabelChanged);
    v->addStretch(1);
}

void TFormSelectEditMosely::FormActivate(QObject*) {}
