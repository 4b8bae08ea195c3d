// The Moseley plot window; its chart comes with the element data functions.
#include "elements/TFormMoseleyPlot.h"

#include "app/window_common.h"

TFormMoseleyPlot::TFormMoseleyPlot(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("FormMoseleyPlot"), QStringLiteral("Moseley Plot"),
                           600, 450);
}

void TFormMoseleyPlot::FormActivate(QObject*) {}
