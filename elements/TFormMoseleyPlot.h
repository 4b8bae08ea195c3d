// The Moseley plot window: every characteristic line energy of the element table drawn as
// a curve over the atomic number, as sqrt(E) (nearly straight lines) or as E in keV.
#pragma once

#include <QWidget>

#include <array>

class PlotWidget;
class QCPGraph;
class QCheckBox;
class QFrame;
class QLabel;

class TFormMoseleyPlot : public QWidget {
    Q_OBJECT
public:
    explicit TFormMoseleyPlot(QWidget* parent = nullptr);

    PlotWidget* ChartMoseley = nullptr;
    // Series1 … Series28 at [0] … [27]: 26 lines of the element table, then the built-in
    // N4-N6 and N5-N6 lines.
    std::array<QCPGraph*, 28> Series{};
    QFrame* Panel = nullptr;         // bottom panel
    QLabel* Panel1 = nullptr;        // "Reset": undoes the zoom
    QFrame* PanelSQRT = nullptr;
    QCheckBox* CheckBoxSQRT = nullptr;

    // Fills the chart from the element table (one query per element, Z 1..95) and shows the
    // window. The main window's "Moseley-Plot" entry and the data-base launcher run it.
    // A table that cannot be read shows "*** Data Error #2a *** " once (not while a host
    // drives the program) and arms the data watchdog; what could be read is drawn.
    void FillChart();

    // Left axis 0..12 "√(E/keV)" when checked, 0..120 "energy [keV]" when not; then
    // the chart is filled again.
    void CheckBoxSQRTClick(QObject* Sender = nullptr);
    // Undoes the zoom: both axes return to their scales from before the user zoomed.
    void Panel1Click(QObject* Sender = nullptr);
    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
