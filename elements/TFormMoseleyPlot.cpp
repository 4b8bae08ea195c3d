// The Moseley plot window. The points come from moseley_plot; the window draws them.
#include "elements/TFormMoseleyPlot.h"

#include "app/TORVANE.h"
#include "app/plot_widget.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "elements/moseley_plot.h"
#include "platform/dbase.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace orvane::ui;
namespace ms = orvane::moseley;

namespace {

// Builds the chart window once and refills its curves on request. The constructor sets up the
// chart, one graph per series and the bottom bar, but reads no data; the curves stay empty until
// FillChart runs. FillChart takes the unit of the values from CheckBoxSQRT, replaces the points of
// the graphs, redraws, handles a read error and brings the window to the front. A toggle of the
// box goes through CheckBoxSQRTClick, which changes the value axis before it refills, so that
// scale and points keep the same unit.
constexpr int kPlotClientWidth = 452;
constexpr int kPlotClientHeight = 387;
constexpr int kPlotPanelHeight = 22;

// Chart colours are 0x00BBGGRR.
QColor chartColour(int bgr)
{
    // Red sits in the lowest byte, the reverse of the usual RRGGBB order: 0x00FF0000 gives
    // QColor(0, 0, 255), which is blue.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

}  // namespace

TFormMoseleyPlot::TFormMoseleyPlot(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormMoseleyPlot"), QStringLiteral("Moseley Plot"),
               kPlotClientWidth, kPlotClientHeight);
    setMinimumSize(260, 200);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    ChartMoseley = named<PlotWidget>(this, QStringLiteral("ChartMoseley"));
    ChartMoseley->setTitle(QStringLiteral("Moseley-Plot"));
    ChartMoseley->setTitleStyle(arial(13, true), Qt::blue);
    ChartMoseley->setValueTickStep(ms::kValueTickStep);
    const ms::Axis key = ms::MoseleyKeyAxis();
    // The argument true must agree with the start state of CheckBoxSQRT, which is checked further
    // down; otherwise the scale and the first fill would use different units.
    const ms::Axis value = ms::MoseleyValueAxis(true);
    ChartMoseley->setKeyAxis(key.min, key.max, false);
    ChartMoseley->setValueAxis(value.min, value.max, false);
    ChartMoseley->setAxisTitles(key.title, value.title);
    for (QCPAxis* axis : {ChartMoseley->xAxis, ChartMoseley->yAxis}) {
        axis->setLabelFont(arial(12, false));
        axis->setTickLabelFont(arial(11, false));
    }
    ChartMoseley->setDragZoom(true);
    // Names and colours count from 1, the array from 0, so Series1 is stored in Series[0].
    // kSeriesCount must not exceed the 28 slots of the array.
    for (int s = 1; s <= ms::kSeriesCount; ++s)
        Series[s - 1] = ChartMoseley->addLineSeries(QStringLiteral("Series%1").arg(s),
                                                   chartColour(ms::SeriesColour(s)), 1);
    // Which colour is which line series, in the corner the curves leave free (low Z,
    // high energy).
    for (QCPGraph* g : Series)
        g->removeFromLegend();
    // The loop above has taken the graphs out of the legend, so just the series listed here appear
    // in it. The entry's series number counts from 1 as well.
    for (const ms::LegendEntry& e : ms::MoseleyLegend()) {
        Series[e.series - 1]->setName(e.text);
        Series[e.series - 1]->addToLegend();
    }
    ChartMoseley->legend->setFont(arial(11, false));
    ChartMoseley->legend->setIconSize(18, 10);
    ChartMoseley->legend->setRowSpacing(0);
    // Index 0 relies on the legend being the first element of the inset layout, where QCustomPlot
    // puts it, by default at the top right.
    ChartMoseley->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    ChartMoseley->legend->setVisible(true);
    outer->addWidget(ChartMoseley, 1);

    Panel = named<QFrame>(this, QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setFixedHeight(kPlotPanelHeight);
    auto* row = new QHBoxLayout(Panel);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    Panel1 = label(Panel, QStringLiteral("Panel1"), QStringLiteral("Reset"));
    Panel1->setFont(arial(12, false));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedWidth(64);
    Panel1->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter turns a mouse release on it into Panel1Click.
    Panel1->installEventFilter(this);
    row->addWidget(Panel1);
    row->addStretch(1);

    PanelSQRT = named<QFrame>(Panel, QStringLiteral("PanelSQRT"));
    auto* sqrtRow = new QHBoxLayout(PanelSQRT);
    sqrtRow->setContentsMargins(6, 0, 6, 0);
    CheckBoxSQRT = named<QCheckBox>(PanelSQRT, QStringLiteral("CheckBoxSQRT"),
                                    QStringLiteral("SQRT (E):"));
    CheckBoxSQRT->setFont(arial(12, false));
    // The caption ends in a colon: the box sits to the right of it.
    CheckBoxSQRT->setLayoutDirection(Qt::RightToLeft);
    // Checked before the connect below: a toggled signal at this point would reach
    // CheckBoxSQRTClick and FillChart, which would read the table and show the window during
    // construction.
    CheckBoxSQRT->setChecked(true);
    sqrtRow->addWidget(CheckBoxSQRT);
    row->addWidget(PanelSQRT);
    outer->addWidget(Panel);

    connect(CheckBoxSQRT, &QCheckBox::toggled, this, [this] { CheckBoxSQRTClick(this); });

    FormCreate(this);
}

void TFormMoseleyPlot::FormCreate(QObject*)
{
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

void TFormMoseleyPlot::FormActivate(QObject*) {}

void TFormMoseleyPlot::FillChart()
{
    for (QCPGraph* g : Series)
        g->data()->clear();
    const bool squareRoot = CheckBoxSQRT->isChecked();

    // The main window's query when there is one, as every table reader of the program.
    orvane::dbase::Query ownQuery;
    orvane::dbase::Query& query = ORVANE ? ORVANE->qTableDatabaseEDX : ownQuery;
    // Points and error come back together, so a partly failed read can still be drawn before the
    // error is handled.
    const ms::Fill fill = ms::FillMoseleySeries(query, ProgramDir, squareRoot, ExternalControlMode != 0);

    for (int s = 0; s < ms::kSeriesCount; ++s) {
        QVector<double> keys, values;
        keys.reserve(int(fill.series[s].size()));
        values.reserve(int(fill.series[s].size()));
        for (const ms::Point& p : fill.series[s]) {
            keys.append(p.z);
            values.append(p.value);
        }
        // The last argument tells QCustomPlot that the keys are already sorted, so it does not
        // sort them. The points of a series must therefore arrive in ascending z. A series without
        // points gets empty vectors and draws nothing.
        Series[s]->setData(keys, values, true);
    }
    ChartMoseley->replot();

    if (fill.error) {
        // The log entry is written for every error, even when showMessage is off.
        qWarning("Moseley plot: %zu element(s) unreadable, first: %s", fill.failedElements.size(),
                 qUtf8Printable(fill.firstErrorDetail));
        if (fill.error->showMessage)
            orvane::dialogs::showMessage(fill.error->message);
        if (fill.error->armWatchdog && ORVANE && ORVANE->TimerTestDataHandling) {
            // The tag is set before the timer is enabled, so it is in place at the first timeout.
            ORVANE->TimerTestDataHandling->Tag = fill.error->watchdogTag;
            ORVANE->TimerTestDataHandling->setEnabled(true);
        }
    }

    // Centres the window over the main window only when it is about to appear; a refill while it
    // is open leaves it where the user moved it. With the main window at x = 100 and 1000 wide, a
    // width of 452 gives 100 + 548 / 2 = 374.
    if (!isVisible() && ORVANE) {
        const QRect main = ORVANE->geometry();
        orvane::ui::placeInsideScreen(this, QPoint(main.x() + (main.width() - width()) / 2, main.y() + (main.height() - height()) / 2));
    }
    show();
    raise();
}

void TFormMoseleyPlot::CheckBoxSQRTClick(QObject*)
{
    // The new scale and label need no replot here, because FillChart ends its drawing with one.
    const ms::Axis axis = ms::MoseleyValueAxis(CheckBoxSQRT->isChecked());
    ChartMoseley->setValueAxis(axis.min, axis.max, false);
    ChartMoseley->yAxis->setLabel(axis.title);
    FillChart();
}

void TFormMoseleyPlot::Panel1Click(QObject*)
{
    ChartMoseley->undoZoom();
}

bool TFormMoseleyPlot::eventFilter(QObject* watched, QEvent* event)
{
    // The release goes to the label that got the press, even if the pointer has left it, so the
    // rectangle test lets the user cancel by dragging away before letting go.
    if (watched == Panel1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
        && Panel1->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        Panel1Click(Panel1);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
