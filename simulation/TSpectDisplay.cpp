// The spectrum window; the simulation and its drawing come with the simulation functions.
#include "simulation/TSpectDisplay.h"

#include "app/window_common.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>
#include <qcustomplot.h>

using namespace orvane::ui;

TSpectDisplay::TSpectDisplay(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("SpectDisplay"), QStringLiteral("Orvane (Spectra Simulation)"),
               720, 480);
    auto* v = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    BtnSpectra = speedButton(this, QStringLiteral("BtnSpectra"), QStringLiteral("Spectrum"), true);
    BtnBrems = speedButton(this, QStringLiteral("BtnBrems"), QStringLiteral("Background"), true);
    EditPrimEnergy = named<QLineEdit>(this, QStringLiteral("EditPrimEnergy"), QStringLiteral("20"));
    EditFWHM = named<QLineEdit>(this, QStringLiteral("EditFWHM"), QStringLiteral("130"));
    EditTilt = named<QLineEdit>(this, QStringLiteral("EditTilt"), QStringLiteral("0"));
    SpeedButtonManual = speedButton(this, QStringLiteral("SpeedButtonManual"), QStringLiteral("?"));
    for (QLineEdit* e : {EditPrimEnergy, EditFWHM, EditTilt})
        e->setMaximumWidth(60);
    bar->addWidget(BtnSpectra);
    bar->addWidget(BtnBrems);
    bar->addWidget(EditPrimEnergy);
    bar->addWidget(EditFWHM);
    bar->addWidget(EditTilt);
    bar->addStretch(1);
    bar->addWidget(SpeedButtonManual);
    v->addLayout(bar);
    SpectraDisplay = new QCustomPlot(this);
    SpectraDisplay->setObjectName(QStringLiteral("SpectraDisplay"));
    SpectraDisplay->xAxis->setLabel(QStringLiteral("keV"));
    SpectraDisplay->xAxis->setRange(0, 20);
    v->addWidget(SpectraDisplay, 1);

    SpectrumMenu = new QMenu(this);
    PUSloglin = SpectrumMenu->addAction(QStringLiteral("log/lin"));
    PUSloglin->setCheckable(true);
    AutoImport = SpectrumMenu->addAction(QStringLiteral("Auto import"));
    AutoImport->setCheckable(true);
    Specimencomposer = SpectrumMenu->addAction(QStringLiteral("Specimen composer"));
    Specimencomposer->setCheckable(true);
    connect(PUSloglin, &QAction::triggered, this, [this] { PUSloglinClick(this); });
    connect(Specimencomposer, &QAction::triggered, this, [this] { SpecimencomposerClick(this); });
}

void TSpectDisplay::ImportSpectrumClick(QObject*) {}
void TSpectDisplay::SpecimencomposerClick(QObject*) {}
void TSpectDisplay::PUSloglinClick(QObject*) {}
void TSpectDisplay::BtnOllClearClick(QObject*) {}
void TSpectDisplay::FormActivate(QObject*) {}
