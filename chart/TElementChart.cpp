// The periodic chart window; its element buttons, marking and results come with the chart
// functions.
#include "chart/TElementChart.h"

#include "app/window_common.h"

#include <QGridLayout>

using namespace orvane::ui;

TElementChart::TElementChart(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("ElementChart"), QStringLiteral("Periodic chart of elements"),
               760, 440);
    auto* g = new QGridLayout(this);
    PanelOverlap = label(this, QStringLiteral("PanelOverlap"));
    PanelOverlap2 = label(this, QStringLiteral("PanelOverlap2"));
    LabelK = label(this, QStringLiteral("LabelK"), QStringLiteral("K-overlaps"));
    LabelL = label(this, QStringLiteral("LabelL"), QStringLiteral("L-overlaps"));
    LabelM = label(this, QStringLiteral("LabelM"), QStringLiteral("M-overlaps"));
    LabelAll = label(this, QStringLiteral("LabelAll"), QStringLiteral("with all lines"));
    LabelAlpha = label(this, QStringLiteral("LabelAlpha"), QStringLiteral("with alpha lines"));
    SpeedButtonSimulation = speedButton(this, QStringLiteral("SpeedButtonSimulation"),
                                        QStringLiteral("Simulation"));
    int row = 0;
    for (QLabel* l : {PanelOverlap, PanelOverlap2, LabelK, LabelL, LabelM, LabelAll, LabelAlpha}) {
        g->addWidget(l, row++, 0);
        l->hide();
    }
    g->addWidget(SpeedButtonSimulation, row, 0);
    g->setRowStretch(row + 1, 1);
    connect(SpeedButtonSimulation, &QToolButton::clicked, this,
            [this] { SpeedButtonSimulationClick(this); });
}

void TElementChart::ResetElementColours() {}
void TElementChart::SetElementColour(const QString&, int) {}
void TElementChart::SelectElement() {}
void TElementChart::HideConcentrations() {}
void TElementChart::SpeedButtonSimulationClick(QObject*) {}
void TElementChart::ApplyLabelFonts(bool) {}
void TElementChart::FormActivate(QObject*) {}
