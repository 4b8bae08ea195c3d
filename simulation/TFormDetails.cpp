// The detector window; taking its values comes with the simulation functions.
#include "simulation/TFormDetails.h"

#include "app/window_common.h"

#include <QComboBox>
#include <QSpinBox>

using namespace orvane::ui;

TFormDetails::TFormDetails(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormDetails"), QStringLiteral("Detector"), 300, 260);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* f = new QFormLayout(this);
    CSpinEditCps = named<QSpinBox>(this, QStringLiteral("CSpinEditCps"));
    CSpinEditCps->setRange(0, 1000000);
    CSpinEditCps->setValue(2000);
    ComboBoxContactMaterial = named<QComboBox>(this, QStringLiteral("ComboBoxContactMaterial"));
    ComboBoxContactMaterial->addItems({QStringLiteral("Au"), QStringLiteral("Ni"), QStringLiteral("Al")});
    CheckBoxSiO2 = named<QCheckBox>(this, QStringLiteral("CheckBoxSiO2"), QStringLiteral("SiO2"));
    Edit_3 = named<QLineEdit>(this, QStringLiteral("Edit_3"), QString());
    Edit_4 = named<QLineEdit>(this, QStringLiteral("Edit_4"), QString());
    Edit_5 = named<QLineEdit>(this, QStringLiteral("Edit_5"), QString());
    Edit_PulsePairResolving = named<QLineEdit>(this, QStringLiteral("Edit_PulsePairResolving"), QString());
    BitBtnOK = named<QPushButton>(this, QStringLiteral("BitBtnOK"), QStringLiteral("OK"));
    f->addRow(QStringLiteral("cps"), CSpinEditCps);
    f->addRow(QStringLiteral("Contact"), ComboBoxContactMaterial);
    f->addRow(QString(), CheckBoxSiO2);
    f->addRow(QStringLiteral("Contact layer"), Edit_3);
    f->addRow(QStringLiteral("Dead layer"), Edit_4);
    f->addRow(QStringLiteral("Active thickness"), Edit_5);
    f->addRow(QStringLiteral("Pulse pair"), Edit_PulsePairResolving);
    f->addRow(QString(), BitBtnOK);
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(this); });
}

void TFormDetails::BitBtnOKClick(QObject*) {}
void TFormDetails::FormActivate(QObject*) {}
