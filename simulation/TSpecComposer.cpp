// The specimen composer window; its contents come with the simulation functions.
#include "simulation/TSpecComposer.h"

#include "app/window_common.h"

#include <QTableWidget>
#include <QVBoxLayout>

TSpecComposer::TSpecComposer(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("SpecComposer"), QStringLiteral("Specimen Composer"), 480, 420);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* v = new QVBoxLayout(this);
    Grid = new QTableWidget(this);
    v->addWidget(Grid);
    SetSmallGridFont(false);
}

void TSpecComposer::SetSmallGridFont(bool small)
{
    QFont f = Grid->font();
    f.setPointSize(small ? 8 : 10);
    Grid->setFont(f);
}

void TSpecComposer::FormActivate(QObject*) {}
