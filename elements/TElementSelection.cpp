// The element data window. Its refresh, pickers and follow-up buttons come with the element
// data functions; the data probe is here already since the watchdog needs it from the start.
#include "elements/TElementSelection.h"

#include "app/TORVANE.h"
#include "app/TStartForm.h"
#include "app/data_probe.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

using namespace orvane::ui;

TElementSelection::TElementSelection(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("ElementSelection"), QStringLiteral("Orvane (all lines)"),
               420, 380);
    auto* grid = new QGridLayout(this);
    AtNumber = label(this, QStringLiteral("AtNumber"), QStringLiteral("26"));
    AtNumber2 = label(this, QStringLiteral("AtNumber2"));
    AtNumber2->hide();
    ElementName2 = label(this, QStringLiteral("ElementName2"));
    ElementName2->hide();
    ElementSymbol = label(this, QStringLiteral("ElementSymbol"));
    ElementName = label(this, QStringLiteral("ElementName"));
    QFont big = AtNumber->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    AtNumber->setFont(big);
    ElementSymbol->setFont(big);

    CSpinButton1 = new QWidget(this);
    CSpinButton1->setObjectName(QStringLiteral("CSpinButton1"));
    auto* spin = new QHBoxLayout(CSpinButton1);
    spin->setContentsMargins(0, 0, 0, 0);
    CSpinButton1Down = speedButton(CSpinButton1, QStringLiteral("CSpinButton1Down"), QStringLiteral("<"));
    CSpinButton1Up = speedButton(CSpinButton1, QStringLiteral("CSpinButton1Up"), QStringLiteral(">"));
    spin->addWidget(CSpinButton1Down);
    spin->addWidget(CSpinButton1Up);

    ComboBox1 = named<QComboBox>(this, QStringLiteral("ComboBox1"));
    CheckBoxN = named<QCheckBox>(this, QStringLiteral("CheckBoxN"), QStringLiteral("N"));
    CheckBoxN->hide();
    SpeedButtonSpectrum = speedButton(this, QStringLiteral("SpeedButtonSpectrum"), QStringLiteral("Spectrum"));
    SpeedButtonInten = speedButton(this, QStringLiteral("SpeedButtonInten"), QStringLiteral("Intensities"));
    SpeedButtonMAC = speedButton(this, QStringLiteral("SpeedButtonMAC"), QStringLiteral("MAC"));
    SpeedButtonManual = speedButton(this, QStringLiteral("SpeedButtonManual"), QStringLiteral("?"));
    SpeedButtonManual2 = speedButton(this, QStringLiteral("SpeedButtonManual2"), QStringLiteral("?"));
    SpeedButtonManual3 = speedButton(this, QStringLiteral("SpeedButtonManual3"), QStringLiteral("?"));
    SpeedButtonManual2->hide();
    SpeedButtonManual3->hide();

    grid->addWidget(AtNumber, 0, 0);
    grid->addWidget(ElementSymbol, 0, 1);
    grid->addWidget(ElementName, 0, 2);
    grid->addWidget(CSpinButton1, 0, 3);
    grid->addWidget(ComboBox1, 1, 0, 1, 3);
    grid->addWidget(CheckBoxN, 1, 3);
    grid->addWidget(SpeedButtonSpectrum, 2, 0);
    grid->addWidget(SpeedButtonInten, 2, 1);
    grid->addWidget(SpeedButtonMAC, 2, 2);
    grid->addWidget(SpeedButtonManual, 2, 3);
    grid->setRowStretch(3, 1);

    connect(CSpinButton1Down, &QToolButton::clicked, this, [this] { CSpinButton1DownClick(this); });
    connect(CSpinButton1Up, &QToolButton::clicked, this, [this] { CSpinButton1UpClick(this); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(this); });
    connect(SpeedButtonSpectrum, &QToolButton::clicked, this, [this] { SpeedButtonSpectrumClick(this); });
    connect(SpeedButtonInten, &QToolButton::clicked, this, [this] { SpeedButtonIntenClick(this); });
    connect(SpeedButtonMAC, &QToolButton::clicked, this, [this] { SpeedButtonMACClick(this); });
}

void TElementSelection::TestDataBase()
{
    if (ProbeElementTable(qTableDatabaseEDX, ProgramDir))
        return;
    if (ORVANE)
        ORVANE->TimerTestDataHandling->Tag = 1;
    if (StartForm)
        StartForm->Tag = 1;
}

void TElementSelection::Refresh() {}
void TElementSelection::GetLineIntensities() {}
void TElementSelection::ConvertEdgeEnergies() {}
void TElementSelection::EnergyTransfer() {}
void TElementSelection::SpeedButtonSpectrumClick(QObject*) {}
void TElementSelection::SpectUpdate(QObject*) {}
void TElementSelection::SpeedButtonIntenClick(QObject*) {}
void TElementSelection::SpeedButtonMACClick(QObject*) {}
void TElementSelection::CSpinButton1DownClick(QObject*) {}
void TElementSelection::CSpinButton1UpClick(QObject*) {}
void TElementSelection::ComboBox1Change(QObject*) {}
void TElementSelection::FormActivate(QObject*) {}
