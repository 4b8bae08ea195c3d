// The program's chart widget over QCustomPlot.
#include "app/plot_widget.h"

#include <algorithm>
#include <utility>

// Builds and drives a QCustomPlot with a title row, a vertical cursor line and a corner readout,
// all created in the constructor. Axis settings pass through applyAxis, and the ranges that result
// are remembered as the home view that undoZoom restores. Mouse events go to QCustomPlot, and
// moves then feed the readout formatter if one is set. The setters for axes, cursor line, title
// style and title margin do not redraw, so the caller has to replot after them; setTitle, undoZoom
// and the readout code request the redraw themselves.
PlotWidget::PlotWidget(QWidget* parent) : QCustomPlot(parent)
{
    setAutoAddPlottableToLegend(false);
    legend->setVisible(false);
    setNoAntialiasingOnDrag(true);

    // The new row pushes the default axis rectangle from row 0 to row 1; without it cell (0, 0)
    // would be occupied and could not take the title.
    plotLayout()->insertRow(0);
    title_ = new QCPTextElement(this, QString());
    plotLayout()->addElement(0, 0, title_);

    // Grid lines stay quiet so that the series carry the picture.
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->grid()->setPen(QPen(QColor(215, 215, 215), 0, Qt::DotLine));
        axis->grid()->setSubGridPen(QPen(QColor(235, 235, 235), 0, Qt::DotLine));
    }

    cursor_ = new QCPItemStraightLine(this);
    cursor_->setClipToAxisRect(true);
    cursor_->setVisible(false);
    // X follows the key axis while Y is a fraction of the axis rectangle, so the line stays at its
    // key when zoomed and needs no update when the value range changes.
    cursor_->point1->setTypeX(QCPItemPosition::ptPlotCoords);
    cursor_->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
    cursor_->point2->setTypeX(QCPItemPosition::ptPlotCoords);
    cursor_->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
    // The two points must differ in Y, since a straight line takes its direction from them: 0 is
    // the top edge and 1 the bottom.
    cursor_->point1->setCoords(0, 0);
    cursor_->point2->setCoords(0, 1);

    readout_ = new QCPItemText(this);
    readout_->setClipToAxisRect(true);
    readout_->position->setType(QCPItemPosition::ptAxisRectRatio);
    // One percent in from the right and top edges; with the alignment below, longer text grows to
    // the left and down, not out of the plot.
    readout_->position->setCoords(0.99, 0.01);
    readout_->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    readout_->setBrush(QBrush(QColor(255, 255, 255, 220)));
    readout_->setPadding(QMargins(3, 1, 3, 1));
    readout_->setVisible(false);

    // Without tracking, Qt sends move events only while a button is held, and the readout would
    // not follow a free mouse.
    setMouseTracking(true);
}

void PlotWidget::setTitle(const QString& text)
{
    if (title_->text() == text)
        return;
    title_->setText(text);
    replot(QCustomPlot::rpQueuedReplot);
}

QString PlotWidget::title() const
{
    return title_->text();
}

void PlotWidget::setTitleStyle(const QFont& font, const QColor& colour)
{
    title_->setFont(font);
    title_->setTextColor(colour);
}

void PlotWidget::setTitleTopMargin(int pixels)
{
    QMargins m = title_->margins();
    // Negative values count as 0; the other three margins keep their values.
    m.setTop(std::max(0, pixels));
    title_->setMargins(m);
}

QRect PlotWidget::titleTextRect() const
{
    const QFontMetrics fm(title_->font());
    // The element centres its text; leading blanks take room but show nothing.
    const QString text = title_->text();
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks) == QLatin1Char(' '))
        ++blanks;
    // For two blanks before "Fe", lead is the width of those blanks. The centred rectangle covers
    // the whole string, so only its left edge moves.
    const int lead = fm.horizontalAdvance(text.left(blanks));
    QRect r = fm.boundingRect(title_->rect(), Qt::AlignCenter, text);
    r.setLeft(r.left() + lead);
    return r;
}

void PlotWidget::applyAxis(QCPAxis* axis, double min, double max, bool logarithmic,
                           double tickStep)
{
    if (logarithmic) {
        // The negated test also catches NaN. With max 1000 and min 0 the axis starts at 0.001.
        if (!(min > 0))
            min = max > 0 ? max / 1e6 : 1e-6;
        axis->setScaleType(QCPAxis::stLogarithmic);
        auto ticker = QSharedPointer<QCPAxisTickerLog>::create();
        ticker->setLogBase(10);
        // Eight marks between decades fall on 2 to 9 times the lower power of ten.
        ticker->setSubTickCount(8);
        axis->setTicker(ticker);
        axis->setNumberFormat(QStringLiteral("gb"));
        axis->setNumberPrecision(6);
    } else {
        axis->setScaleType(QCPAxis::stLinear);
        if (tickStep > 0) {
            auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
            ticker->setTickStep(tickStep);
            // With step 2, a range of 12 is labelled every 2 and a range of 100 every 10.
            ticker->setScaleStrategy(QCPAxisTickerFixed::ssMultiples);
            ticker->setTickCount(10);  // about ten labels: every step on a short range
            axis->setTicker(ticker);
        } else {
            // A fresh default ticker removes a logarithmic or fixed one left by an earlier call.
            axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        }
        axis->setNumberFormat(QStringLiteral("g"));
        axis->setNumberPrecision(6);
    }
    // Set last, because switching to a logarithmic scale can itself change the range.
    axis->setRange(min, max);
}

void PlotWidget::setKeyAxis(double min, double max, bool logarithmic)
{
    applyAxis(xAxis, min, max, logarithmic, 0);
    // Read back from the axis and not taken from the arguments, so that a raised logarithmic
    // minimum is kept for undoZoom.
    homeKey_ = xAxis->range();
}

void PlotWidget::setValueAxis(double min, double max, bool logarithmic)
{
    applyAxis(yAxis, min, max, logarithmic, valueTickStep_);
    homeValue_ = yAxis->range();
}

void PlotWidget::setValueTickStep(double step)
{
    valueTickStep_ = step > 0 ? step : 0;
    // Reapplies the range now shown, so a zoomed view stays and homeValue_ is untouched. On a
    // logarithmic axis the step waits for the next linear setValueAxis.
    if (yAxis->scaleType() == QCPAxis::stLinear)
        applyAxis(yAxis, yAxis->range().lower, yAxis->range().upper, false, valueTickStep_);
}

void PlotWidget::setDragZoom(bool on)
{
    setSelectionRectMode(on ? QCP::srmZoom : QCP::srmNone);
    if (on && selectionRect()) {
        selectionRect()->setPen(QPen(QColor(60, 60, 60), 0, Qt::DashLine));
        selectionRect()->setBrush(QBrush(QColor(80, 120, 220, 40)));
    }
}

bool PlotWidget::dragZoom() const
{
    return selectionRectMode() == QCP::srmZoom;
}

void PlotWidget::undoZoom()
{
    // Before the first setKeyAxis or setValueAxis call, these are the 0 to 5 initial ranges.
    xAxis->setRange(homeKey_);
    yAxis->setRange(homeValue_);
    replot();
}

void PlotWidget::setAxisTitles(const QString& keyTitle, const QString& valueTitle)
{
    xAxis->setLabel(keyTitle);
    yAxis->setLabel(valueTitle);
}

bool PlotWidget::keyAxisLogarithmic() const
{
    return xAxis->scaleType() == QCPAxis::stLogarithmic;
}

bool PlotWidget::valueAxisLogarithmic() const
{
    return yAxis->scaleType() == QCPAxis::stLogarithmic;
}

QCPGraph* PlotWidget::addLineSeries(const QString& name, const QColor& colour, int width)
{
    QCPGraph* g = addGraph();
    g->setName(name);
    g->setPen(QPen(colour, width));
    g->setLineStyle(QCPGraph::lsLine);
    return g;
}

void PlotWidget::setCursorLine(double key)
{
    // Both points need the same key, or the line would tilt.
    cursor_->point1->setCoords(key, 0);
    cursor_->point2->setCoords(key, 1);
    cursor_->setVisible(true);
}

void PlotWidget::hideCursorLine()
{
    cursor_->setVisible(false);
}

bool PlotWidget::cursorLineVisible() const
{
    return cursor_->visible();
}

double PlotWidget::cursorLineKey() const
{
    // A hidden line still returns its last key, so check cursorLineVisible() when that matters.
    return cursor_->point1->coords().x();
}

void PlotWidget::setCursorLineStyle(const QColor& colour, int width)
{
    cursor_->setPen(QPen(colour, width));
}

void PlotWidget::setReadout(ReadoutFormatter formatter)
{
    readoutFormatter_ = std::move(formatter);
    // Without a formatter mouseMoveEvent returns early, so a readout still on show has to be
    // hidden here.
    if (!readoutFormatter_ && readout_->visible()) {
        readout_->setVisible(false);
        replot(QCustomPlot::rpQueuedReplot);
    }
}

QString PlotWidget::readoutText() const
{
    return readout_->visible() ? readout_->text() : QString();
}

void PlotWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || selectionRectMode() == QCP::srmNone) {
        QCustomPlot::mousePressEvent(event);
        return;
    }
    // Without a zoom mode the press cannot start the rectangle (and ends one in progress).
    const QCP::SelectionRectMode mode = selectionRectMode();
    // Read before the mode changes, because srmNone cancels an active rectangle; the replot at the
    // end then erases it.
    const bool dragging = selectionRect() && selectionRect()->isActive();
    setSelectionRectMode(QCP::srmNone);
    QCustomPlot::mousePressEvent(event);
    setSelectionRectMode(mode);
    if (dragging)
        replot(QCustomPlot::rpQueuedReplot);
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event)
{
    QCustomPlot::mouseMoveEvent(event);
    if (!readoutFormatter_)
        return;
    const QPointF p = event->position();
    const bool inside = axisRect()->rect().contains(p.toPoint());
    // Outside the plot with nothing shown there is no change, which spares a redraw for each mouse
    // move.
    if (!inside && !readout_->visible())
        return;
    if (inside)
        readout_->setText(readoutFormatter_(xAxis->pixelToCoord(p.x()), yAxis->pixelToCoord(p.y())));
    readout_->setVisible(inside);
    replot(QCustomPlot::rpQueuedReplot);
}

void PlotWidget::leaveEvent(QEvent* event)
{
    QCustomPlot::leaveEvent(event);
    // No move events follow once the mouse has left the widget, so the readout would otherwise
    // stay.
    if (readout_->visible()) {
        readout_->setVisible(false);
        replot(QCustomPlot::rpQueuedReplot);
    }
}
