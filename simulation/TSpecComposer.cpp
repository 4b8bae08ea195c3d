// The specimen composer window; its contents come with the composer functions.
#include "simulation/TSpecComposer.h"

#include "app/tag_timer.h"
#include "app/window_common.h"
#include "platform/system.h"

#include <QDateTime>
#include <QTableWidget>
#include <QVBoxLayout>

TSpecComposer::TSpecComposer(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("SpecComposer"), QStringLiteral("Specimen Composer"), 480, 420);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* v = new QVBoxLayout(this);
    Grid = new QTableWidget(this);
    v->addWidget(Grid);
    CheckBoxWithAbsorption = orvane::ui::named<QCheckBox>(this, QStringLiteral("CheckBoxWithAbsorption"),
                                                          QStringLiteral("with absorption"));
    CheckBoxWithAbsorption->setChecked(true);
    v->addWidget(CheckBoxWithAbsorption);
    TimerMDL = new TagTimer(500, this);
    TimerMDL->setObjectName(QStringLiteral("TimerMDL"));
    TimerMDL->setSingleShot(true);
    connect(TimerMDL, &QTimer::timeout, this, [this] { TimerMDLTimer(this); });
    SetSmallGridFont(false);
    // The program's random numbers (noise, pile-up, random specimens) start from the clock
    // once per session; tests seed them again after the start.
    auto& sys = orvane::sys::services();
    sys.seedRandom(static_cast<std::uint32_t>(sys.now().toMSecsSinceEpoch()));
}

void TSpecComposer::SetSmallGridFont(bool small)
{
    QFont f = Grid->font();
    f.setPointSize(small ? 8 : 10);
    Grid->setFont(f);
}

void TSpecComposer::FormActivate(QObject*) {}
void TSpecComposer::TimerMDLTimer(QObject*) {}
