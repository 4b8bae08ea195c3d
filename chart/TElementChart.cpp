// The periodic chart window. Marking lives only in the buttons' font colours, so any window
// may mark elements while the chart is hidden. Layout, result points and chart values come
// from chart_results; this file only applies them.
#include "chart/TElementChart.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "chart/external_control.h"
#include "demo/TFormDemo.h"
#include "elements/TElementSelection.h"
#include "elements/TFormMasco.h"
#include "elements/TLineIntensities.h"
#include "elements/current_element.h"
#include "elements/element_view.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_state.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QDebug>
#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <cmath>

using namespace orvane::ui;
namespace oc = orvane::chart;

namespace {

// The int holds red in its lowest byte, then green, then blue, so the bytes are taken apart here;
// QColor's own packed form has red and blue the other way round. Example: 4227327 is 0x4080FF,
// which gives red 255, green 128, blue 64.
QColor toQColor(int colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// 8421504 is 0x808080, 128 in each channel, so the byte order makes no difference here.
constexpr int kGrey = 8421504;
constexpr int kBlack = 0;

// Sized in pixels because the texts drawn with it sit in rectangles given in pixels; a point size
// would grow with the screen's logical resolution and could overrun them.
QFont arialBold(int pixelSize, bool italic = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    f.setBold(true);
    f.setItalic(italic);
    return f;
}

// The Windows font names the chart is designed with, falling back to a metric-compatible
// sans serif instead of the wider default where they are not installed.
QFont windowsFont(const QString& family)
{
    QFont f(family);
    f.setFamilies({family, QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    return f;
}

// The pixel height of a point size depends on the screen's resolution, so a label that gets this
// font needs adjustSize() afterwards to hold its text.
QFont pointFont(const QString& family, int points, bool bold = false)
{
    QFont f = windowsFont(family);
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// Disabled controls keep the toolkit's grey.
void setFontColour(QWidget* w, int colour)
{
    QPalette p = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        // Both roles are set because the function serves buttons, which draw with ButtonText, and
        // labels, which draw with WindowText.
        p.setColor(g, QPalette::ButtonText, toQColor(colour));
        p.setColor(g, QPalette::WindowText, toQColor(colour));
    }
    w->setPalette(p);
}

const QString kKindText = QStringLiteral("concentrations in mass%");

// Keeps a concentration caption whole: it takes the width of its text and, where that would
// run past its parent's right edge, moves left to end inside it. Other windows write the
// caption (the control window, host requests), so it is fitted whenever its parent lays out
// (a shown label that changes its text asks for that) or is shown.
class CaptionFit : public QObject {
public:
    // The object is a child of its caption and is deleted with it, so callers need not keep the
    // pointer. The caption must already have a parent widget, since the event filter goes on that
    // parent.
    CaptionFit(QLabel* caption, int left) : QObject(caption), caption_(caption), left_(left)
    {
        caption->parentWidget()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning false below leaves the event to the parent, which still has to handle its own
        // layout and showing.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
            fit();
        return false;
    }
    void fit()
    {
        caption_->adjustSize();
        const int room = caption_->parentWidget()->width() - 4;
        // Example: in a parent 735 wide, room is 731. A caption 100 wide stays at its wanted 608,
        // one 140 wide moves to 591 and ends at 731. A text wider than the parent starts at 0, so
        // its beginning stays readable. The height is not changed.
        caption_->move(std::max(0, std::min(left_, room - caption_->width())), caption_->y());
    }

private:
    QLabel* caption_;
    // The wanted left edge is kept here and not read back from the caption, since fit() moves the
    // caption and a shorter text must be able to return to its place.
    int left_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Pie chart

ResultPieChart::ResultPieChart(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

// Paints from back to front: title, legend, rim of the pie, top face, marks. Legend rows, slices
// and marks are matched by index alone, so slices[i] must belong to points[i] and both take
// automatic colour i.
void ResultPieChart::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0, 0, 128));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.drawText(QRect(0, 8, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter, title);

    // Legend on the right: colour, symbol and value of every point.
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(11);
    painter.setFont(small);
    const QFontMetrics fm(small);
    int legendWidth = 0;
    for (const auto& p : points)
        legendWidth = std::max(legendWidth, fm.horizontalAdvance(p.label + QStringLiteral("  ")
                                                                 + oc::ValueMarkText(p.value)));
    // The extra 28 pixels hold the colour square and the margins: with a widest text of 80 the box
    // is 108 wide, and the text rectangle, starting 24 pixels in, gets 108 - 26 = 82.
    legendWidth = points.empty() ? 0 : legendWidth + 28;
    const int rowHeight = fm.height() + 2;
    // Points beyond the rows that fit are left out of the legend but keep their slices. At a
    // height of 345 and rows of 15 pixels, (345 - 60) / 15 gives 19 rows; a very low widget still
    // gets one.
    const int maxRows = std::max(1, (height() - 60) / rowHeight);
    const int shownRows = std::min(static_cast<int>(points.size()), maxRows);
    if (shownRows > 0) {
        const QRect box(width() - legendWidth - 10, 40, legendWidth, shownRows * rowHeight + 8);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        painter.drawRect(box);
        for (int i = 0; i < shownRows; ++i) {
            const int y = box.top() + 4 + i * rowHeight;
            painter.setBrush(toQColor(oc::AutomaticPointColour(i)));
            painter.drawRect(box.left() + 6, y + 2, 12, rowHeight - 5);
            painter.drawText(QRect(box.left() + 24, y, legendWidth - 26, rowHeight),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             points[i].label + QStringLiteral("  ") + oc::ValueMarkText(points[i].value));
        }
    }

    const std::vector<oc::PieSlice> slices = oc::PieSlices(points);
    // Without slices the title and the legend are already painted and stay as the whole picture.
    if (slices.empty())
        return;
    // The pie seen from above at an angle: an ellipse with a rim below it.
    const QRect area(20, 40, width() - legendWidth - 50, height() - 60);
    const int depth = 16;
    // The smaller of two limits decides, so that the tilted ellipse, its rim and the marks around
    // it fit. In a 473 × 345 widget with a legend of 100, the area is 323 × 285: the width allows
    // 253, the height (285 - 16 - 60) / 0.7 = 298, so w is 253 and h 177. The floor of 40 keeps
    // the ellipse drawable in a tiny widget.
    const int w = std::max(40, std::min(area.width() - 70, static_cast<int>((area.height() - depth - 60) / 0.7)));
    const int h = static_cast<int>(w * 0.7);
    const QRectF top(area.center().x() - w / 2.0, area.top() + (area.height() - h - depth) / 2.0, w, h);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    // The rim is a stack of darker pies, each one pixel above the last. It must run from the
    // lowest layer upwards so that the higher layers cover the lower ones; the bright top face at
    // offset 0 follows after the loop.
    for (int d = depth; d > 0; --d) {
        const QRectF layer = top.translated(0, d);
        for (size_t i = 0; i < slices.size(); ++i) {
            // A skipped slice still counts in i, so the slices after it keep the colour of their
            // legend row.
            if (slices[i].spanDeg <= 0)
                continue;
            QColor c = toQColor(oc::AutomaticPointColour(static_cast<int>(i))).darker(150);
            // Only the lowest layer is outlined in black, which draws the bottom edge. The others
            // use their own fill colour as pen, otherwise the side would show black lines instead
            // of a plain surface.
            painter.setPen(d == depth ? QPen(Qt::black, 1) : QPen(c, 1));
            painter.setBrush(c);
            // drawPie() counts in sixteenths of a degree, anticlockwise from three o'clock: a span
            // of 90 degrees is passed as 1440.
            painter.drawPie(layer, qRound(slices[i].startDeg * 16), qRound(slices[i].spanDeg * 16));
        }
    }
    painter.setPen(QPen(Qt::black, 1));
    for (size_t i = 0; i < slices.size(); ++i) {
        if (slices[i].spanDeg <= 0)
            continue;
        painter.setBrush(toQColor(oc::AutomaticPointColour(static_cast<int>(i))));
        painter.drawPie(top, qRound(slices[i].startDeg * 16), qRound(slices[i].spanDeg * 16));
    }
    // Marks: the symbol in a small box, 8 px out from the rim with a line to it.
    painter.setFont(small);
    // Boxes already drawn in this paint; each new mark is tested against them.
    std::vector<QRectF> placed;
    for (size_t i = 0; i < slices.size(); ++i) {
        const QString text = points[i].label;
        if (text.isEmpty() || slices[i].spanDeg <= 0)
            continue;
        // Angles run anticlockwise while y grows downwards on the screen, hence the minus before
        // the sine below. At 90 degrees the rim point is the top of the ellipse; at 270 degrees it
        // is the bottom, shifted down by depth so that the line starts at the lower edge of the
        // rim and not on the side.
        const double a = slices[i].midDeg * M_PI / 180.0;
        const QPointF c = top.center();
        const double rx = top.width() / 2, ry = top.height() / 2;
        const QPointF rim(c.x() + rx * std::cos(a), c.y() - ry * std::sin(a) + (std::sin(a) < 0 ? depth : 0));
        const QPointF out(c.x() + (rx + 8) * std::cos(a), c.y() - (ry + 8) * std::sin(a) + (std::sin(a) < 0 ? depth : 0));
        painter.setPen(Qt::black);
        painter.drawLine(rim, out);
        const int tw = fm.horizontalAdvance(text) + 6;
        const int th = fm.height() + 2;
        // On the left half the box ends at the outer point, on the right half it starts there, so
        // it grows away from the pie.
        QRectF box(out.x() - (std::cos(a) < 0 ? tw : 0), out.y() - th / 2.0, tw, th);
        // Marks of thin neighbouring slices move apart instead of covering each other.
        const double step = std::sin(a) < 0 ? th + 1.0 : -(th + 1.0);
        // Marks of the upper half step upwards and those of the lower half downwards, away from
        // the pie, each step one pixel more than a box height. The limit of 40 steps ends the
        // search in a crowded chart, where an overlap is then accepted.
        for (int guard = 0; guard < 40; ++guard) {
            const bool clash = std::any_of(placed.begin(), placed.end(),
                                           [&](const QRectF& r) { return r.intersects(box); });
            if (!clash)
                break;
            box.translate(0, step);
        }
        placed.push_back(box);
        // A box that was moved off its outer point gets a second line to its near side, so the
        // mark can still be traced to its slice.
        if (box.center().y() != out.y())
            painter.drawLine(out, QPointF(std::cos(a) < 0 ? box.right() : box.left(), box.center().y()));
        painter.setBrush(QColor(255, 255, 225));
        painter.drawRect(box);
        painter.drawText(box, Qt::AlignCenter, text);
    }
}

// ---------------------------------------------------------------------------------------
// Window

TElementChart::TElementChart(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("ElementChart"),
               QStringLiteral("Orvane (Periodic System of Elements)"), 735, 390);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); }, orvane::ui::FillOn::ShowAndActivation);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    // Every child is placed by pixel coordinates without a layout, so a window of another size
    // would not rearrange them.
    setFixedSize(735, 390);
    QFont formFont = windowsFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(13);
    setFont(formFont);

    // The arrays are indexed by atomic number, from 1. Buttons below 3 and above kElementCount are
    // created too, because the table shows them, but they stay disabled and have no click handler.
    for (int z = 1; z <= kButtonCount; ++z) {
        auto* b = named<QToolButton>(this, QStringLiteral("Element%1").arg(z));
        b->setText(oc::ElementSymbol(z));
        b->setGeometry(oc::ElementButtonRect(z));
        b->setCursor(Qt::PointingHandCursor);
        b->setEnabled(z >= 3 && z <= kElementCount);
        colours_[z] = kColourUnmarked;
        setFontColour(b, kColourUnmarked);
        if (z >= 3 && z <= kElementCount)
            connect(b, &QToolButton::clicked, this, [this, z] { ElementClick(z); });
        Element[z] = b;
        auto* n = label(this, QStringLiteral("Number%1").arg(z), QString::number(z));
        n->move(oc::NumberLabelPos(z));
        // Takes the label out of mouse handling, so a click on the number reaches what lies below
        // it.
        n->setAttribute(Qt::WA_TransparentForMouseEvents);
        Number[z] = n;
    }
    // Conc is filled only from 3 to kElementCount, unlike Element and Number, so loops over it
    // must keep to these bounds.
    for (int z = 3; z <= kElementCount; ++z) {
        auto* c = label(this, QStringLiteral("Conc%1").arg(z), QStringLiteral("0.001"));
        c->setGeometry(oc::ResultLabelRect(z));
        c->setFont(arialBold(9));
        c->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setFontColour(c, kColourSelected);
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->hide();
        Conc[z] = c;
    }

    PanelOverlap = label(this, QStringLiteral("PanelOverlap"));
    PanelOverlap->setGeometry(144, 48, 185, 33);
    PanelOverlap->setFont(arialBold(16));
    setFontColour(PanelOverlap, kColourSelected);
    PanelOverlap2 = label(this, QStringLiteral("PanelOverlap2"));
    PanelOverlap2->setGeometry(144, 81, 185, 33);
    PanelOverlap2->setFont(arialBold(13, true));
    setFontColour(PanelOverlap2, kGrey);
    for (QLabel* panel : {PanelOverlap, PanelOverlap2}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
        panel->setAlignment(Qt::AlignCenter);
        // Makes the panel opaque; otherwise the element buttons behind it would show through its
        // text.
        panel->setAutoFillBackground(true);
    }

    LabelK = label(this, QStringLiteral("LabelK"), QStringLiteral("K-overlaps"));
    LabelL = label(this, QStringLiteral("LabelL"), QStringLiteral("L-overlaps"));
    LabelM = label(this, QStringLiteral("LabelM"), QStringLiteral("M-overlaps"));
    // Colours in the order K, L, M of the loop below, red in the lowest byte: 57600 is green 225,
    // 16711935 is full red with full blue, and 4227327 is an orange.
    const int legendColours[3] = {57600, 16711935, 4227327};
    int legendTop = 312;
    int i = 0;
    for (QLabel* l : {LabelK, LabelL, LabelM}) {
        l->setFont(arialBold(13));
        l->setGeometry(48, legendTop, 118, 16);
        setFontColour(l, legendColours[i++]);
        legendTop += 16;
    }
    LabelAll = label(this, QStringLiteral("LabelAll"), QStringLiteral("with all lines"));
    LabelAlpha = label(this, QStringLiteral("LabelAlpha"), QStringLiteral("with main lines"));
    for (QLabel* l : {LabelAll, LabelAlpha}) {
        l->setFont(arialBold(13));
        l->setGeometry(352, 88, 130, 16);
        setFontColour(l, kGrey);
    }
    LabelKeno = label(this, QStringLiteral("LabelKeno"));
    LabelKeno->setFont(arialBold(13));
    LabelKeno->setGeometry(48, 296, 118, 16);
    setFontColour(LabelKeno, kBlack);
    LabelAnalysisType = label(this, QStringLiteral("LabelAnalysisType"));
    LabelAnalysisType->setFont(arialBold(16));
    LabelAnalysisType->setGeometry(230, 268, 381, 19);
    setFontColour(LabelAnalysisType, kGrey);
    LabelKind = label(this, QStringLiteral("LabelKind"), kKindText);
    LabelKind->move(608, 252);
    new CaptionFit(LabelKind, 608);
    setFontColour(LabelKind, kColourSelected);
    LabelKindO = label(this, QStringLiteral("LabelKindO"), QStringLiteral("[Oxides]"));
    LabelKindO->setFont(pointFont(QStringLiteral("MS Sans Serif"), 8, true));
    LabelKindO->adjustSize();
    LabelKindO->move(552, 252);
    setFontColour(LabelKindO, kColourSelected);
    Label = label(this, QStringLiteral("Label"));
    Label->setGeometry(16, 370, 560, 16);
    Label->setEnabled(false);
    setFontColour(Label, kGrey);
    for (QLabel* l : {PanelOverlap, PanelOverlap2, LabelK, LabelL, LabelM, LabelAll, LabelKeno,
                      LabelAnalysisType, LabelKind, LabelKindO})
        l->hide();

    SpeedButtonCallList = speedButton(this, QStringLiteral("SpeedButtonCallList"), QString());
    SpeedButtonCallList->setGeometry(624, 266, 49, 25);
    SpeedButtonSimulation = speedButton(this, QStringLiteral("SpeedButtonSimulation"), QString());
    SpeedButtonSimulation->setGeometry(680, 266, 47, 25);
    for (QToolButton* b : {SpeedButtonCallList, SpeedButtonSimulation}) {
        b->setAutoRaise(false);
        b->setIconSize(QSize(18, 18));
        // Stays hidden until FormActivate() decides whether the shortcut is of use.
        b->hide();
    }
    connect(SpeedButtonCallList, &QToolButton::clicked, this, [this] { SpeedButtonCallListClick(this); });
    connect(SpeedButtonSimulation, &QToolButton::clicked, this,
            [this] { SpeedButtonSimulationClick(this); });

    // --- results ---------------------------------------------------------------------
    ChartPie = named<ResultPieChart>(this, QStringLiteral("ChartPie"));
    ChartPie->setGeometry(120, 40, 473, 345);
    ChartPie->title = QStringLiteral("Element Result Chart (Pie)");
    LabelKind3 = label(ChartPie, QStringLiteral("LabelKind3"), kKindText);
    LabelKind3->move(341, 12);
    new CaptionFit(LabelKind3, 341);

    ChartBars = named<QCustomPlot>(this, QStringLiteral("ChartBars"));
    ChartBars->setGeometry(120, 40, 473, 345);
    // No mouse dragging or zooming: the axis ranges are set by updateBars() alone, so the scale
    // shown agrees with BarsAxis.
    ChartBars->setInteractions(QCP::Interactions());
    // The axis rectangle of a new QCustomPlot occupies cell (0, 0). The inserted row moves it down
    // and frees that cell for the title.
    ChartBars->plotLayout()->insertRow(0);
    auto* barsTitle = new QCPTextElement(ChartBars, QStringLiteral("Element Result Chart (Bars)"),
                                         arialBold(13));
    barsTitle->setTextColor(QColor(0, 0, 128));
    ChartBars->plotLayout()->addElement(0, 0, barsTitle);
    ChartBars->yAxis->setLabel(QStringLiteral("%"));
    ChartBars->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText));
    ChartBars->xAxis->grid()->setVisible(false);
    ChartBars->legend->setVisible(false);
    LabelKind2 = label(ChartBars, QStringLiteral("LabelKind2"), kKindText);
    LabelKind2->move(341, 12);
    new CaptionFit(LabelKind2, 341);
    // The arrows are children of the bar chart, so they appear and vanish with it.
    BarsSpinButton = named<QWidget>(ChartBars, QStringLiteral("BarsSpinButton"));
    BarsSpinButton->setGeometry(8, 8, 20, 25);
    BarsSpinButtonUp = named<QToolButton>(BarsSpinButton, QStringLiteral("BarsSpinButtonUp"));
    BarsSpinButtonUp->setArrowType(Qt::UpArrow);
    BarsSpinButtonUp->setGeometry(0, 0, 20, 12);
    BarsSpinButtonDown = named<QToolButton>(BarsSpinButton, QStringLiteral("BarsSpinButtonDown"));
    BarsSpinButtonDown->setArrowType(Qt::DownArrow);
    BarsSpinButtonDown->setGeometry(0, 13, 20, 12);
    connect(BarsSpinButtonUp, &QToolButton::clicked, this, [this] { BarsSpinButtonUpClick(this); });
    connect(BarsSpinButtonDown, &QToolButton::clicked, this, [this] { BarsSpinButtonDownClick(this); });
    for (QLabel* l : {LabelKind3, LabelKind2}) {
        l->setFont(pointFont(QStringLiteral("MS Sans Serif"), 8));
        l->adjustSize();
        setFontColour(l, kColourSelected);
        l->hide();  // shown with a result that is a concentration
    }

    SpeedButtonBars = speedButton(this, QStringLiteral("SpeedButtonBars"), QStringLiteral("Bars"));
    SpeedButtonBars->setGeometry(376, 12, 50, 22);
    SpeedButtonBars->setToolTip(QStringLiteral("... show/delete an element bar diagram"));
    SpeedButtonPie = speedButton(this, QStringLiteral("SpeedButtonPie"), QStringLiteral("Pie"));
    SpeedButtonPie->setGeometry(432, 12, 50, 22);
    SpeedButtonPie->setToolTip(QStringLiteral("... show/delete an element pie diagram"));
    SpeedButtonReport = speedButton(this, QStringLiteral("SpeedButtonReport"),
                                    QStringLiteral("Quellix-Quant capture"));
    SpeedButtonReport->setGeometry(488, 12, 145, 22);
    for (QToolButton* b : {SpeedButtonBars, SpeedButtonPie, SpeedButtonReport}) {
        b->setAutoRaise(false);
        b->setFont(pointFont(QStringLiteral("MS Sans Serif"), 8, true));
        setFontColour(b, b == SpeedButtonReport ? kColourSelected : kColourUnmarked);
        b->hide();
    }
    SpeedButtonBars->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpeedButtonPie->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    for (QToolButton* b : {SpeedButtonBars, SpeedButtonPie}) {
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(12, 12));
    }
    connect(SpeedButtonBars, &QToolButton::clicked, this, [this] { SpeedButtonBarsClick(this); });
    connect(SpeedButtonPie, &QToolButton::clicked, this, [this] { SpeedButtonPieClick(this); });
    connect(SpeedButtonReport, &QToolButton::clicked, this, [this] { SpeedButtonReportClick(this); });
    ChartPie->hide();
    ChartBars->hide();

    // Must come last: FormCreate() sets the fonts of the element buttons, the number labels and
    // LabelKind, which have to exist by then.
    FormCreate(this);
}

void TElementChart::FormCreate(QObject*)
{
    // Reads the position that FormClose() writes under the same key, so the two names must change
    // together.
    if (const auto stored = orvane::registry::readWindowPosition(QStringLiteral("PChart")))
        orvane::ui::placeInsideScreen(this, QPoint(stored->first, stored->second));
    else
        orvane::ui::placeCentredOnScreen(this);
    ApplyLabelFonts(TableFontsSmaller);
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

// Returns 0 for a text that names no clickable element. Callers must test for 0 before they index
// Element, Conc or colours_ with the result.
int TElementChart::elementIndex(const QString& atomicNumber)
{
    return oc::ClickableElement(atomicNumber);
}

void TElementChart::ResetElementColours()
{
    ++resetCount_;
    colourCalls_.clear();  // the log covers the marking since the last reset
    for (QLabel* l : {PanelOverlap, PanelOverlap2, LabelK, LabelL, LabelM, LabelAlpha, LabelAll})
        l->hide();
    // colours_ is the copy that GetElementColour() reads and the palette is what the user sees, so
    // both are always set together.
    for (int z = 3; z <= kElementCount; ++z) {
        colours_[z] = kColourUnmarked;
        setFontColour(Element[z], kColourUnmarked);
    }
}

void TElementChart::SetElementColour(const QString& atomicNumber, int colour)
{
    // The log keeps the marking since the last reset; a host that marks without ever
    // resetting must not make it grow for ever, so only the newest calls are kept.
    if (colourCalls_.size() >= kColourLogLimit)
        colourCalls_.erase(colourCalls_.begin(), colourCalls_.begin() + kColourLogLimit / 2);
    // The call is logged before its number is checked, so marks for unknown elements appear in the
    // log although no button changes. With a limit of 8, the ninth call first drops the oldest 4
    // and leaves 5 entries, so the costly removal from the front happens only now and then.
    colourCalls_.push_back({atomicNumber, colour});
    const int z = elementIndex(atomicNumber);
    if (z == 0)
        return;
    colours_[z] = colour;
    setFontColour(Element[z], colour);
}

int TElementChart::GetElementColour(const QString& atomicNumber) const
{
    // The 0 for an unknown element is also the value of black, so the result alone does not tell
    // the two apart.
    const int z = elementIndex(atomicNumber);
    return z == 0 ? 0 : colours_[z];
}

// Clears only the record of calls; the marks on the buttons stay. ResetElementColours() in
// contrast empties the log but counts itself in resetCount_.
void TElementChart::clearCallLog()
{
    resetCount_ = 0;
    colourCalls_.clear();
}

void TElementChart::ElementClick(int z)
{
    if (z < 3 || z > kElementCount)
        return;
    // SelectElement() takes no argument and works on this shared value, so it has to be set first.
    CurrentAtomicNumber = QString::number(z);
    SelectElement();
}

// Takes one of three ways: under external control it reports the element and marks it, for a
// waiting composer it hands the element over, and otherwise it marks it and brings the open views
// up to date. The first two return early, so later steps run only for an ordinary selection.
void TElementChart::SelectElement()
{
    if (ExternalControlMode != 0) {
        // A control file the host has removed is not brought back.
        if (!orvane::elements::WriteElementToControlFile(ProgramDir, CurrentAtomicNumber))
            qWarning("orvane.ctr missing or not writable: the host does not learn the element");
        if (!LastMarkedElement.isEmpty())
            SetElementColour(LastMarkedElement, SavedElementColour);
        // Read only after the previous mark was undone, because the same element may be chosen
        // twice. Say it had colour 57600: the second click first restores 57600 and then saves it
        // again. Read earlier, the selection colour would be saved and the original lost.
        SavedElementColour = GetElementColour(CurrentAtomicNumber);
        SetElementColour(CurrentAtomicNumber, kColourSelected);
        LastMarkedElement = CurrentAtomicNumber;
        return;
    }

    // Taken before the window may be opened. Once opened here, the window counts as visible
    // further down and is filled there like one that was open before.
    const bool selectionVisible = ElementSelection && ElementSelection->isVisible();
    if (ElementSelection && !selectionVisible && SpectrumViewActive == 0
        && !(FormDemo && FormDemo->isVisible())) {
        ElementSelection->AtNumber->setText(CurrentAtomicNumber);
        ElementSelection->AtNumber2->setText(CurrentAtomicNumber);
        ElementSelection->show();
    }
    if (ChartPickPending != 0) {
        // A pick for the composer: it takes the element and closes the chart; nothing is
        // marked.
        ChartPickedZ = CurrentAtomicNumber.trimmed().toInt();
        if (SpecComposer)
            SpecComposer->TakeElementFromChart();
        // Cleared after the composer has taken the element, and also when there is no composer, so
        // the next click is an ordinary selection again.
        ChartPickPending = 0;
        return;
    }
    if (SpecSetting && SpecSetting->CheckBoxOverlap && SpecSetting->CheckBoxOverlap->isEnabled()
        && !SpecSetting->CheckBoxOverlap->isChecked())
        SpecSetting->CheckBoxOverlap->setChecked(true);
    FirstSelection = 0;
    // The reset has to come before the mark, since it returns every clickable element to the
    // unmarked colour.
    ResetElementColours();
    SetElementColour(CurrentAtomicNumber, kColourSelected);

    if (ElementSelection && (ElementSelection->isVisible() || SpectrumViewActive != 0)) {
        // This clears LineIntensitiesLoaded, so the views below cannot go on with the lines of the
        // previous element. Each of them tests the flag before loading, as the view before it may
        // have loaded them already.
        RestoreSelectionWindow();
        if (IntensityViewActive != 0) {
            if (LineIntensitiesLoaded == 0)
                ElementSelection->GetLineIntensities();
            ElementSelection->SpeedButtonIntenClick(this);
            if (LineIntensities && LineIntensities->isMinimized())
                LineIntensities->showNormal();
        }
        if (SpectrumViewActive != 0) {
            if (LineIntensitiesLoaded == 0)
                ElementSelection->GetLineIntensities();
            ElementSelection->SpeedButtonSpectrumClick(this);
            if (SpectDisplay && SpectDisplay->isMinimized())
                SpectDisplay->showNormal();
        }
        if (MacViewActive != 0) {
            ElementSelection->SpeedButtonMACClick(this);
            if (FormMasco)
                FormMasco->ButtonEqualClick(this);
        }
    }

    if (ORVANE) {
        // Walk the element table from its first record until the element is found; at the
        // end of the table go back to the first record.
        ORVANE->MoveRecord(0);
        QString previous;
        for (;;) {
            const QString number = ORVANE->currentRecordField(0);
            if (number == CurrentAtomicNumber)
                break;
            ORVANE->MoveRecord(2);
            // The end of the table is recognised by reading the same number twice, which relies on
            // a move past the last record staying there. In a table ending with 92 and 93, a
            // search for 99 reads 93, moves, reads 93 again and goes back to the start. An empty
            // first field also equals the still empty previous, so an empty table ends at once.
            if (number == previous) {
                ORVANE->MoveRecord(0);
                break;
            }
            previous = number;
        }
        // Shows the record the walk ended on, which is the first one if the element was not found.
        ORVANE->LabelElementMainForm->setText(ORVANE->currentRecordField(0) + QStringLiteral("  ")
                                              + ORVANE->currentRecordField(1));
        ORVANE->LabelElementMainForm->adjustSize();
        UpdateManualButtonVisibility();
    }

    ImportElementNumber.clear();
    if (SpectDisplay && SpectDisplay->AutoImport && SpectDisplay->AutoImport->isChecked()) {
        // Set before the import starts and empty whenever automatic import is off, so no number
        // from an earlier selection is left behind.
        ImportElementNumber = CurrentAtomicNumber;
        SpectDisplay->ImportSpectrumClick(this);
    }
}

void TElementChart::RestoreSelectionWindow()
{
    if (!ElementSelection)
        return;
    // The loaded lines belong to the element chosen before, so the flag is dropped before the
    // window is refilled.
    LineIntensitiesLoaded = 0;
    ElementSelection->AtNumber->setText(CurrentAtomicNumber);
    ElementSelection->AtNumber2->setText(CurrentAtomicNumber);
    ElementSelection->show();
    if (ElementSelection->isMinimized())
        ElementSelection->showNormal();
    // An open window gets no activation from show(), and a window manager that prevents
    // focus stealing may not activate it at all: it is filled here, as its activation
    // would, and then brought forward.
    ElementSelection->FormActivate(this);
    ElementSelection->raise();
    ElementSelection->activateWindow();
}

void TElementChart::ApplyLabelFonts(int flag)
{
    QFont buttonFont(QStringLiteral("Arial Narrow"));
    buttonFont.setPointSize(flag != 0 ? 12 : 14);
    buttonFont.setBold(true);
    for (int z = 1; z <= kButtonCount; ++z)
        Element[z]->setFont(buttonFont);
    // The shift is relative to the present position, so the flag makes sure it happens once;
    // without it each call would move the numbers up by another 2 pixels.
    if (flag > 0 && !NumberLabelsRaised) {
        NumberLabelsRaised = true;
        for (int z = 1; z <= kButtonCount; ++z)
            Number[z]->move(Number[z]->pos() - QPoint(0, 2));
    }
    const QFont numberFont = flag != 0 ? pointFont(QStringLiteral("Arial Unicode MS"), 7)
                                       : pointFont(QStringLiteral("MS Sans Serif"), 8);
    for (int z = 1; z <= kButtonCount; ++z) {
        Number[z]->setFont(numberFont);
        // The label keeps its old size when its font changes, so it is fitted to the text again.
        Number[z]->adjustSize();
    }
    LabelKind->setFont(numberFont);
    LabelKind->adjustSize();
}

// ---------------------------------------------------------------------------------------
// Results

void TElementChart::HideConcentrations()
{
    // Only hides the values and both charts. The points stay stored until ClearResults(), so a
    // chart opened again still shows them.
    for (int z = 3; z <= kElementCount; ++z)
        Conc[z]->hide();
    ChartBars->hide();
    ChartPie->hide();
}

void TElementChart::ShowConcentration(const QString& atomicNumber, const QString& valueText)
{
    oc::ResultPoint point = oc::MakeResultPoint(atomicNumber, valueText, ResultPointCount);
    // A number without a clickable element gets no label in the table, but its point still goes
    // into both charts with the label it was made with.
    if (const int z = elementIndex(atomicNumber)) {
        Conc[z]->setText(valueText);
        Conc[z]->show();
        point.label = Element[z]->text();
    }
    Series1.push_back(point);
    PieSeries1.push_back(point);
    // Counted up after the point was made, so the first result is made with 0, the next with 1.
    ++ResultPointCount;
    // The pie holds its own list, so it is handed the whole series again for each new point;
    // update() only schedules the painting.
    ChartPie->points = Series1;
    ChartPie->update();
    updateBars();
}

void TElementChart::ClearResults()
{
    Series1.clear();
    PieSeries1.clear();
    // Back to 0 so that the next results start again at the first position.
    ResultPointCount = 0;
    ChartPie->points.clear();
    ChartPie->update();
    updateBars();
}

// Rebuilds the bar chart from PieSeries1 each time, so it can be called after any change to the
// points or the scale, also with no points.
void TElementChart::updateBars()
{
    ChartBars->clearPlottables();
    ChartBars->clearItems();
    auto ticker = QSharedPointer<QCPAxisTickerText>(new QCPAxisTickerText);
    double low = 0;
    double minX = 0, maxX = 0;
    for (size_t i = 0; i < PieSeries1.size(); ++i) {
        const oc::ResultPoint& p = PieSeries1[i];
        // One plottable for each point, because a QCPBars has a single brush and every bar needs
        // its own colour.
        auto* bars = new QCPBars(ChartBars->xAxis, ChartBars->yAxis);
        bars->setWidth(0.6);
        bars->setData(QVector<double>{p.x}, QVector<double>{p.value}, true);
        const QColor colour = toQColor(oc::AutomaticPointColour(static_cast<int>(i)));
        bars->setBrush(colour);
        bars->setPen(QPen(colour.darker(150)));
        auto* mark = new QCPItemText(ChartBars);
        mark->position->setType(QCPItemPosition::ptPlotCoords);
        mark->position->setCoords(p.x, p.value);
        // The mark sits beyond the end of its bar: below it for a negative value, above it
        // otherwise.
        mark->setPositionAlignment(p.value < 0 ? Qt::AlignHCenter | Qt::AlignTop
                                               : Qt::AlignHCenter | Qt::AlignBottom);
        mark->setPadding(QMargins(2, 0, 2, 0));
        mark->setText(oc::ValueMarkText(p.value));
        mark->setFont(arialBold(10));
        mark->setBrush(QColor(255, 255, 225));
        mark->setPen(QPen(Qt::black));
        // The mark of the highest bar may reach past the axis rectangle and would be cut off
        // there.
        mark->setClipToAxisRect(false);
        ticker->addTick(p.x, p.label);
        // Leaves a tenth of room below a negative bar: -5 lowers the axis to -5.5. Positive values
        // never move it from 0.
        low = std::min(low, p.value * 1.1);
        // The first point sets both ends; starting from 0 would stretch the axis to 0 even if no
        // bar stands there.
        minX = i == 0 ? p.x : std::min(minX, p.x);
        maxX = i == 0 ? p.x : std::max(maxX, p.x);
    }
    ChartBars->xAxis->setTicker(ticker);
    // Bars are 0.6 wide, so 0.7 leaves 0.4 free beside the outer ones: points at 3 and 4 give 2.3
    // to 4.7. Without points the range is -0.7 to 0.7 and stays valid.
    ChartBars->xAxis->setRange(minX - 0.7, maxX + 0.7);
    // Only an automatic axis follows the data; a maximum chosen with the arrows is kept when
    // further points arrive.
    if (BarsAxis.automatic)
        BarsAxis.maximum = oc::AutomaticBarMaximum(PieSeries1);
    ChartBars->yAxis->setRange(low, BarsAxis.maximum);
    ChartBars->replot();
}

void TElementChart::SpeedButtonPieClick(QObject*)
{
    ChartPie->setVisible(!ChartPie->isVisible());
    if (ChartPie->isVisible()) {
        ChartPie->raise();
        // Both charts occupy the same rectangle, so opening one closes the other. Closing one does
        // not bring the other back.
        ChartBars->hide();
    }
}

void TElementChart::SpeedButtonBarsClick(QObject*)
{
    ChartBars->setVisible(!ChartBars->isVisible());
    // Each click on this button drops a scale set with the arrows and returns to the automatic
    // maximum.
    BarsAxis.automatic = true;
    updateBars();
    if (ChartBars->isVisible()) {
        ChartBars->raise();
        ChartPie->hide();
    }
}

void TElementChart::BarsSpinButtonDownClick(QObject*)
{
    // Starts from the upper end now shown, so the first click after automatic scaling continues
    // from the automatic maximum. The down arrow passes the factor 2, the up arrow one half.
    BarsAxis = oc::ScaleBarAxis(ChartBars->yAxis->range().upper, 2.0);
    updateBars();
}

void TElementChart::BarsSpinButtonUpClick(QObject*)
{
    BarsAxis = oc::ScaleBarAxis(ChartBars->yAxis->range().upper, 0.5);
    updateBars();
}

void TElementChart::SpeedButtonReportClick(QObject*)
{
    // The picture is drawn by the window itself, so its client area is what can be taken;
    // the frame around it belongs to the desktop.
    const QRect area = oc::CaptureRect(rect(), ChartBars->isVisible(), ChartBars->geometry(),
                                       ChartPie->isVisible(), ChartPie->geometry());
    // The buttons lie inside the window and would otherwise appear in the picture. The events are
    // then processed so that the hiding has taken effect before the capture.
    SpeedButtonReport->hide();
    SpeedButtonPie->hide();
    SpeedButtonBars->hide();
    orvane::sys::processMessages();
    // The capture takes left, top, right and bottom in screen coordinates. For a client area at
    // (100, 50) of 735 × 390 these are 100, 50, 835 and 440. Width and height are added because
    // QRect::right() and bottom() lie one pixel short of the edge.
    const QPoint topLeft = mapToGlobal(area.topLeft());
    // The button's caption decides the target, so whoever changes that text also changes where the
    // picture goes.
    const bool toClipboard = SpeedButtonReport->text() == QStringLiteral("Copy");
    // Failures are not reported: the host finds no new picture.
    CopyFormImageToClipboard(this, topLeft.x(), topLeft.y(), topLeft.x() + area.width(),
                             topLeft.y() + area.height(), !toClipboard, QStringLiteral("pse.bmp"));
}

// ---------------------------------------------------------------------------------------
// Shortcuts, activation, closing

void TElementChart::SpeedButtonCallListClick(QObject*)
{
    if (ORVANE)
        ORVANE->SpeedButtonSelectClick(this);
    if (SpectDisplay && SpectDisplay->isMinimized())
        SpectDisplay->showNormal();
}

// Opens the spectrum window with its panels and starts a simulation. Events are processed between
// the steps so that each one has taken effect before the next builds on it.
void TElementChart::SpeedButtonSimulationClick(QObject*)
{
    if (ORVANE)
        ORVANE->SpeedButtonSelectClick(this);
    orvane::sys::processMessages();
    SimulationFromChart = 1;
    if (SpectDisplay) {
        if (!SpectDisplay->BtnSpectra->isChecked()) {
            // setChecked() does not emit clicked(), so the click handler is called directly. A
            // button already down is left alone.
            SpectDisplay->BtnSpectra->setChecked(true);
            SpectDisplay->BtnSpectraClick(this);
            orvane::sys::processMessages();
        }
        if (!SpectDisplay->BtnBrems->isChecked()) {
            SpectDisplay->BtnBrems->setChecked(true);
            SpectDisplay->BtnBremsClick(this);
            orvane::sys::processMessages();
        }
        SpectDisplay->showMaximized();
        orvane::sys::processMessages();
        if (!SpectDisplay->BtnSettings->isChecked()) {
            SpectDisplay->BtnSettings->setChecked(true);
            SpectDisplay->BtnSettingsClick(this);
            orvane::sys::processMessages();
        }
    }
    if (SpecSetting && !SpecSetting->CheckBoxAllArtefacts->isChecked()) {
        // Checking the box runs its handler; the second run is the program's own.
        SpecSetting->CheckBoxAllArtefacts->setChecked(true);
        SpecSetting->CheckBoxAllArtefactsClick(this);
        orvane::sys::processMessages();
    }
    if (ElementSelection)
        ElementSelection->SpeedButtonSpectrumClick(this);
    orvane::sys::processMessages();
    if (SpectDisplay)
        SpectDisplay->show();
    // Cleared last, after the simulation and the events it left behind have been handled.
    ImmediateRecompute = 0;
}

void TElementChart::closeEvent(QCloseEvent* event)
{
    // Runs before the base class handles the event, so the position is saved while the window is
    // still open.
    FormClose(this);
    QWidget::closeEvent(event);
}

void TElementChart::FormActivate(QObject*)
{
    ActiveFormCode = 2;
    if (ORVANE) {
        SpeedButtonCallList->setToolTip(ORVANE->SpeedButtonSelect->toolTip());
        SpeedButtonCallList->setIcon(ORVANE->SpeedButtonSelect->icon());
        SpeedButtonSimulation->setToolTip(ORVANE->SpeedButtonSpect->toolTip());
        SpeedButtonSimulation->setIcon(ORVANE->SpeedButtonSpect->icon());
    }
    // Texts are set on every activation and not only once, so a change of language or of control
    // mode shows the next time the chart comes to the front.
    const bool german = LanguageGerman != 0;
    setWindowTitle(german ? QStringLiteral("Orvane (Periodensystem der Elemente)")
                          : QStringLiteral("Orvane (Periodic System of Elements)"));
    LabelAlpha->setText(german ? QStringLiteral("mit den Hauptlinien") : QStringLiteral("with main lines"));
    LabelAll->setText(german ? QStringLiteral(" mit allen Linien") : QStringLiteral("with all lines"));
    // Under external control the three legend texts have another meaning and stay English in both
    // languages.
    if (ExternalControlMode != 0) {
        LabelK->setText(QStringLiteral("K-shell quantif."));
        LabelL->setText(QStringLiteral("L-shell quantif."));
        LabelM->setText(QStringLiteral("M-shell quantif."));
    } else {
        LabelK->setText(german ? QStringLiteral("K-Überlagerung") : QStringLiteral("K-overlaps"));
        LabelL->setText(german ? QStringLiteral("L-Überlagerung") : QStringLiteral("L-overlaps"));
        LabelM->setText(german ? QStringLiteral("M-Überlagerung") : QStringLiteral("M-overlaps"));
    }
    if (orvane::extctl::QuellixEnabled != 0)
        SpeedButtonReport->setToolTip(german ? QStringLiteral("... das PSE in den Quellix-Report")
                                             : QStringLiteral("... this table into Quellix report"));
    else
        SpeedButtonReport->setToolTip(german ? QStringLiteral("... eine Bild-Kopie des PSE in den Zwischenspeicher")
                                             : QStringLiteral("... an image copy of this table into clip-board"));
    Label->setText(CreditLineText);
    // Each shortcut is offered only while the window it leads to is not visible, and neither under
    // external control. A window that does not exist counts as not visible.
    SpeedButtonCallList->setVisible(!(ElementSelection && ElementSelection->isVisible())
                                    && ExternalControlMode == 0);
    SpeedButtonSimulation->setVisible(!(SpectDisplay && SpectDisplay->isVisible())
                                      && ExternalControlMode == 0);
    LabelKindO->setVisible(SimulOxygen != 0);
}

void TElementChart::FormClose(QObject*)
{
    orvane::sys::processMessages();
    ActiveFormCode = 0;
    orvane::registry::writeWindowPosition(QStringLiteral("PChart"), x(), y());
    // The captions belong to the results of this session and must not greet the next opening.
    // LabelKindO is set again by FormActivate(). The marks on the elements are kept.
    for (QLabel* l : {LabelKind, LabelKindO, LabelKeno, LabelAnalysisType})
        l->hide();
}
