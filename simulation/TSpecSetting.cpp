// The simulation control window. This file holds the controls the simulation reads and
// writes and the switches that only recompute; the acquisition, compound and composer
// functions of the window come with the simulation control.
#include "simulation/TSpecSetting.h"

#include "app/tag_timer.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "elements/TElementSelection.h"
#include "simulation/TSpectDisplay.h"

#include <QPushButton>

#include <QGridLayout>
#include <QProgressBar>
#include <QVBoxLayout>

using namespace orvane::ui;

TSpecSetting::TSpecSetting(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("SpecSetting"), QStringLiteral("Simulation"), 190, 470);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* v = new QVBoxLayout(this);
    LabelElement = label(this, QStringLiteral("LabelElement"));
    AtNumber = label(this, QStringLiteral("AtNumber"));
    CheckBoxNoise = named<QCheckBox>(this, QStringLiteral("CheckBoxNoise"), QStringLiteral("Noise"));
    CheckBoxEscape = named<QCheckBox>(this, QStringLiteral("CheckBoxEscape"), QStringLiteral("Escape"));
    CheckBoxShelf = named<QCheckBox>(this, QStringLiteral("CheckBoxShelf"), QStringLiteral("Shelf"));
    CheckBoxTail = named<QCheckBox>(this, QStringLiteral("CheckBoxTail"), QStringLiteral("Tail"));
    CheckBoxAllArtefacts = named<QCheckBox>(this, QStringLiteral("CheckBoxAllArtefacts"),
                                            QStringLiteral("all artefacts -->"));
    CheckBoxTake = named<QCheckBox>(this, QStringLiteral("CheckBoxTake"), QStringLiteral("take  -->"));
    CheckBoxOverlap = named<QCheckBox>(this, QStringLiteral("CheckBoxOverlap"), QStringLiteral("Overlap"));
    CheckBoxOverlap->setEnabled(false);
    EditOverlap = named<QLineEdit>(this, QStringLiteral("EditOverlap"));
    EditOverlap->setReadOnly(true);
    EditPerCent = named<QLineEdit>(this, QStringLiteral("EditPerCent"), QStringLiteral("5"));
    EditPerCent->setEnabled(false);
    SpeedButtonFixCR = speedButton(this, QStringLiteral("SpeedButtonFixCR"), QStringLiteral("Fix CR"), true);
    SpeedButtonDepth = speedButton(this, QStringLiteral("SpeedButtonDepth"), QStringLiteral("Depth"), true);
    SpeedButtonComposer = speedButton(this, QStringLiteral("SpeedButtonComposer"),
                                      QStringLiteral("Specimen Composer ( )"));
    PanelComposer = named<QFrame>(this, QStringLiteral("PanelComposer"));
    PanelComposer->hide();
    PanelMeasSim = named<QFrame>(this, QStringLiteral("PanelMeasSim"));
    LabelMTime = label(PanelMeasSim, QStringLiteral("LabelMTime"));
    ProgressBar = named<QProgressBar>(PanelMeasSim, QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    auto* pm = new QVBoxLayout(PanelMeasSim);
    pm->setContentsMargins(0, 0, 0, 0);
    pm->addWidget(LabelMTime);
    pm->addWidget(ProgressBar);
    TimerMeas = new TagTimer(1000, this);
    TimerMeas->setObjectName(QStringLiteral("TimerMeas"));
    LabelCounts = label(this, QStringLiteral("LabelCounts"), QStringLiteral("counts"));
    LabelSek = label(this, QStringLiteral("LabelSek"), QStringLiteral("sek"));
    LabelMin = label(this, QStringLiteral("LabelMin"), QStringLiteral("min"));
    LabelCPS = label(this, QStringLiteral("LabelCPS"), QStringLiteral("(with 2000 cps)"));
    LabelDL = label(this, QStringLiteral("LabelDL"), QStringLiteral("MDL[%]:"));
    LabelK = label(this, QStringLiteral("LabelK"), QStringLiteral("K"));
    LabelL = label(this, QStringLiteral("LabelL"), QStringLiteral("L"));
    LabelM = label(this, QStringLiteral("LabelM"), QStringLiteral("M"));
    LabelDL_K = label(this, QStringLiteral("LabelDL_K"));
    LabelDL_L = label(this, QStringLiteral("LabelDL_L"));
    LabelDL_M = label(this, QStringLiteral("LabelDL_M"));

    auto* head = new QHBoxLayout;
    head->addWidget(LabelElement);
    head->addWidget(AtNumber);
    head->addStretch(1);
    v->addLayout(head);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxNoise, CheckBoxEscape, CheckBoxShelf,
                                                      CheckBoxTail, CheckBoxAllArtefacts})
        v->addWidget(w);
    auto* take = new QGridLayout;
    take->addWidget(CheckBoxTake, 0, 0);
    take->addWidget(EditOverlap, 0, 1);
    take->addWidget(CheckBoxOverlap, 1, 0);
    take->addWidget(EditPerCent, 1, 1);
    v->addLayout(take);
    auto* time = new QHBoxLayout;
    time->addWidget(LabelMin);
    time->addWidget(LabelSek);
    time->addStretch(1);
    v->addLayout(time);
    v->addWidget(LabelCounts);
    v->addWidget(LabelCPS);
    auto* dl = new QGridLayout;
    dl->addWidget(LabelDL, 0, 0, 1, 2);
    int row = 1;
    for (auto [name, value] : {std::pair{LabelK, LabelDL_K}, std::pair{LabelL, LabelDL_L},
                               std::pair{LabelM, LabelDL_M}}) {
        dl->addWidget(name, row, 0);
        dl->addWidget(value, row, 1);
        ++row;
    }
    v->addLayout(dl);
    v->addWidget(PanelMeasSim);
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButtonFixCR, SpeedButtonDepth,
                                                      SpeedButtonComposer, PanelComposer})
        v->addWidget(w);
    v->addStretch(1);

    // Check boxes run their handlers on every change, also one made from code.
    connect(CheckBoxTake, &QCheckBox::toggled, this, [this] { CheckBoxTakeClick(this); });
    connect(CheckBoxNoise, &QCheckBox::toggled, this, [this] { CheckBoxNoiseClick(this); });
    for (QCheckBox* b : {CheckBoxEscape, CheckBoxShelf, CheckBoxTail})
        connect(b, &QCheckBox::toggled, this, [this] { CheckBoxEscapeClick(this); });
    connect(CheckBoxOverlap, &QCheckBox::toggled, this, [this] { CheckBoxOverlapClick(this); });
    connect(SpeedButtonComposer, &QToolButton::clicked, this, [this] { SpeedButtonComposerClick(this); });
    connect(SpeedButtonDepth, &QToolButton::clicked, this, [this] { SpeedButtonDepthClick(this); });
    connect(EditPerCent, &QLineEdit::textChanged, this, [this] { EditPerCentChange(this); });
}

void TSpecSetting::recompute()
{
    if (ElementSelection)
        ElementSelection->SpeedButtonSpectrumClick(this);
}

void TSpecSetting::CheckBoxNoiseClick(QObject*) { recompute(); }
void TSpecSetting::CheckBoxEscapeClick(QObject*) { recompute(); }
void TSpecSetting::CheckBoxOverlapClick(QObject*) { recompute(); }

void TSpecSetting::SpeedButtonComposerClick(QObject*) {}
void TSpecSetting::CheckBoxTakeClick(QObject*) {}
void TSpecSetting::EnabeledButtoms() {}
// Overvoltage and depth panels of the spectrum window. With the composer on, the button
// belongs to the detection-limit report, which comes with the composer.
void TSpecSetting::SpeedButtonDepthClick(QObject*)
{
    if (!SpectDisplay || !SpectDisplay->ButtonComposer->isHidden())
        return;
    if (SpeedButtonDepth->isChecked()) {
        SpectDisplay->FormResize(this);
        SpectDisplay->PanelParameter1->show();
        if (CheckBoxOverlap->isChecked() && CheckBoxOverlap->isEnabled())
            SpectDisplay->PanelParameter2->show();
        recompute();
    } else {
        SpectDisplay->PanelParameter1->hide();
        SpectDisplay->PanelParameter2->hide();
    }
}
void TSpecSetting::EditPerCentChange(QObject*) {}
void TSpecSetting::FormActivate(QObject*) {}
