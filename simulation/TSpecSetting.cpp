// The simulation control window; its controls act once the simulation functions exist.
#include "simulation/TSpecSetting.h"

#include "app/window_common.h"

#include <QVBoxLayout>

using namespace orvane::ui;

TSpecSetting::TSpecSetting(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("SpecSetting"), QStringLiteral("Simulation"), 170, 420);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* v = new QVBoxLayout(this);
    LabelElement = label(this, QStringLiteral("LabelElement"));
    AtNumber = label(this, QStringLiteral("AtNumber"));
    CheckBoxTake = named<QCheckBox>(this, QStringLiteral("CheckBoxTake"), QStringLiteral("Take"));
    CheckBoxOverlap = named<QCheckBox>(this, QStringLiteral("CheckBoxOverlap"), QStringLiteral("Overlap"));
    CheckBoxOverlap->setEnabled(false);
    SpeedButtonFixCR = speedButton(this, QStringLiteral("SpeedButtonFixCR"), QStringLiteral("Fix CR"), true);
    SpeedButtonComposer = speedButton(this, QStringLiteral("SpeedButtonComposer"), QStringLiteral("Composer"));
    PanelComposer = named<QFrame>(this, QStringLiteral("PanelComposer"));
    PanelComposer->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{LabelElement, AtNumber, CheckBoxTake,
                                                      CheckBoxOverlap, SpeedButtonFixCR,
                                                      SpeedButtonComposer, PanelComposer})
        v->addWidget(w);
    v->addStretch(1);
    connect(CheckBoxTake, &QCheckBox::clicked, this, [this] { CheckBoxTakeClick(this); });
    connect(SpeedButtonComposer, &QToolButton::clicked, this, [this] { SpeedButtonComposerClick(this); });
}

void TSpecSetting::SpeedButtonComposerClick(QObject*) {}
void TSpecSetting::CheckBoxTakeClick(QObject*) {}
void TSpecSetting::FormActivate(QObject*) {}
