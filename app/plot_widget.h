// The program's chart: one QCustomPlot for the absorption, Moseley and spectrum views.
// It offers a title, linear or logarithmic axes with titles, line series, a vertical
// cursor line, an optional readout of the position under the mouse, and an optional zoom
// by dragging a rectangle that can be undone. What the numbers
// mean (energies, channels, coefficients) and how they are converted is the owner's
// business: the chart only draws the values it is given.
#pragma once

#include <qcustomplot.h>

#include <QString>
#include <functional>

class PlotWidget : public QCustomPlot {
    Q_OBJECT
public:
    explicit PlotWidget(QWidget* parent = nullptr);

    // Title line above the axes ("" hides nothing: an empty title keeps its height). A new
    // text is drawn at the next pass of the event loop, without waiting for new data.
    void setTitle(const QString& text);
    QString title() const;
    void setTitleStyle(const QFont& font, const QColor& colour);
    // Space above the title text in pixels (0 by default), for controls that lie over the
    // chart's top edge; takes effect at the next layout.
    void setTitleTopMargin(int pixels);
    // Rectangle of the visible title text in chart coordinates after the last layout.
    QRect titleTextRect() const;
    // Lays the chart out for its current size and contents now, without drawing, so that
    // the axis rectangle, the legend and the title have their places before a replot.
    void layOutNow() { updateLayout(); }

    // Axis ranges. A logarithmic axis needs min > 0; a min of 0 or below is raised to
    // max / 1e6 so that the axis stays drawable. The range set here is the one undoZoom()
    // returns to.
    void setKeyAxis(double min, double max, bool logarithmic);
    void setValueAxis(double min, double max, bool logarithmic);
    // Linear value axis labelled at multiples of `step` (a larger multiple of it when the
    // labels would crowd); 0 or less: steps chosen freely (the default). Kept across
    // setValueAxis calls; a logarithmic axis ignores it.
    void setValueTickStep(double step);
    void setAxisTitles(const QString& keyTitle, const QString& valueTitle);
    bool keyAxisLogarithmic() const;
    bool valueAxisLogarithmic() const;

    // A line series drawn in `colour` with `width` pixels; owned by the chart.
    QCPGraph* addLineSeries(const QString& name, const QColor& colour, int width);

    // The vertical cursor line across the whole plot area at `key`; hidden at first.
    void setCursorLine(double key);
    void hideCursorLine();
    bool cursorLineVisible() const;
    double cursorLineKey() const;
    void setCursorLineStyle(const QColor& colour, int width);
    QCPItemStraightLine* cursorLine() const { return cursor_; }

    // Zoom: while on, dragging a rectangle with the left mouse button zooms both axes to it
    // (off by default); other buttons never start the rectangle (a right click opens menus,
    // which take the release, and a rectangle started by it would stay drawn). undoZoom() puts both axes back to the ranges last set through
    // setKeyAxis/setValueAxis and redraws.
    void setDragZoom(bool on);
    bool dragZoom() const;
    void undoZoom();

    // Readout: while a formatter is set, moving the mouse over the plot area shows its
    // text for the axis coordinates under the mouse in the top right corner of the plot.
    // An empty formatter switches the readout off.
    using ReadoutFormatter = std::function<QString(double key, double value)>;
    void setReadout(ReadoutFormatter formatter);
    QString readoutText() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void applyAxis(QCPAxis* axis, double min, double max, bool logarithmic, double tickStep);

    QCPTextElement* title_ = nullptr;
    QCPItemStraightLine* cursor_ = nullptr;
    QCPItemText* readout_ = nullptr;
    ReadoutFormatter readoutFormatter_;
    double valueTickStep_ = 0;
    QCPRange homeKey_{0, 5};
    QCPRange homeValue_{0, 5};
};
