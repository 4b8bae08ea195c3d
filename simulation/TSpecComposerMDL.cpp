// The detection-limit report window; its contents come with the simulation functions.
#include "simulation/TSpecComposerMDL.h"

#include "app/window_common.h"

#include <QTableWidget>
#include <QVBoxLayout>

TSpecComposerMDL::TSpecComposerMDL(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("SpecComposerMDL"), QStringLiteral("Detection limits / analysis depths / excitation"), 480, 420);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* v = new QVBoxLayout(this);
    Grid = new QTableWidget(this);
    v->addWidget(Grid);
    SetSmallGridFont(false);
}

void TSpecComposerMDL::SetSmallGridFont(bool small)
{
    QFont f = Grid->font();
    f.setPointSize(small ? 8 : 10);
    Grid->setFont(f);
}

void TSpecComposerMDL::FormActivate(QObject*) {}
