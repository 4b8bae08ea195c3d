// The settings dialog; its settings act once the settings functions exist.
#include "app/TFormSettings.h"

#include "app/window_common.h"

#include <QSpinBox>

using namespace orvane::ui;

TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent)
{
    initWindow(this, QStringLiteral("FormSettings"), QStringLiteral("Settings"), 420, 360);
    auto* f = new QFormLayout(this);
    CSpinEditTakeOff = named<QSpinBox>(this, QStringLiteral("CSpinEditTakeOff"));
    CSpinEditTakeOff->setRange(0, 90);
    CSpinEditTakeOff->setValue(35);
    CSpinEditRes = named<QSpinBox>(this, QStringLiteral("CSpinEditRes"));
    CSpinEditRes->setRange(0, 1000);
    CSpinEditRes->setValue(130);
    CSpinEditCps = named<QSpinBox>(this, QStringLiteral("CSpinEditCps"));
    CSpinEditCps->setRange(0, 1000000);
    CSpinEditCps->setValue(2000);
    CheckBoxRFA = named<QCheckBox>(this, QStringLiteral("CheckBoxRFA"), QStringLiteral("RFA"));
    PanelUpdateArrow = named<QFrame>(this, QStringLiteral("PanelUpdateArrow"));
    PanelUpdateArrow->hide();
    LabelMan = label(this, QStringLiteral("LabelMan"), QStringLiteral("Manual"));
    LabelForum = label(this, QStringLiteral("LabelForum"), QStringLiteral("Forum"));
    LabelService = label(this, QStringLiteral("LabelService"), QStringLiteral("Service"));
    f->addRow(QStringLiteral("Take-off angle"), CSpinEditTakeOff);
    f->addRow(QStringLiteral("Resolution [eV]"), CSpinEditRes);
    f->addRow(QStringLiteral("Count rate [cps]"), CSpinEditCps);
    f->addRow(QString(), CheckBoxRFA);
    f->addRow(LabelMan);
    f->addRow(LabelForum);
    f->addRow(LabelService);
    f->addRow(PanelUpdateArrow);
}

void TFormSettings::SetEntryFlag() {}
void TFormSettings::ButtonDemoClick(QObject*) {}
void TFormSettings::Demo1Click(QObject*) {}
void TFormSettings::SwitchDetectorType() {}
void TFormSettings::LabelManClick(QObject*) {}
void TFormSettings::LabelForumClick(QObject*) {}
void TFormSettings::LabelServiceClick(QObject*) {}
void TFormSettings::FormActivate(QObject*) {}
