// The line intensities window; its table comes with the element data functions.
#include "elements/TLineIntensities.h"

#include "app/window_common.h"

TLineIntensities::TLineIntensities(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("LineIntensities"),
                           QStringLiteral("Orvane (line intensities)"), 360, 420);
}

void TLineIntensities::FormActivate(QObject*) {}
