// The text pad; its text and commands come with the report functions.
#include "chart/TScratchPad.h"

#include "app/window_common.h"

TScratchPad::TScratchPad(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("ScratchPad"), QStringLiteral("Text pad"), 560, 420);
}

void TScratchPad::FormActivate(QObject*) {}
