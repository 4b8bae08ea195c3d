// The mass absorption window: the mu/rho curve of one pure element, its value at a chosen
// energy and the transmission through a layer of given thickness and density.
#pragma once

#include "elements/mass_absorption_view.h"

#include <QWidget>

#include <array>

class PlotWidget;
class QCPGraph;
class QCPItemStraightLine;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFormMasco : public QWidget {
    Q_OBJECT
public:
    explicit TFormMasco(QWidget* parent = nullptr);

    // The element shown: written by the element data window's MAC button (unless frozen).
    int CurveZ = 0;
    std::array<double, 16> CurveEdges{};  // keV, K, L3, L2, L1, M5..M1, N7..N1; 0 = none

    PlotWidget* ChartM = nullptr;
    QCPGraph* Series1 = nullptr;              // the mu/rho curve ("MascoGaph")
    QCPItemStraightLine* Series2 = nullptr;   // the cursor at the chosen energy
    QLabel* LabelElem = nullptr;              // element and line sent by the element window
    QFrame* PanelDens = nullptr;
    QLineEdit* EditRho = nullptr;             // g/cm3
    QLabel* LabelDens = nullptr;
    QLabel* LabelDens2 = nullptr;
    QCheckBox* CheckBoxFreezeElement = nullptr;
    QCheckBox* CheckBoxLog = nullptr;
    QFrame* Panel = nullptr;
    QWidget* CSpinButtonEnergy = nullptr;
    QToolButton* CSpinButtonEnergyUp = nullptr;
    QToolButton* CSpinButtonEnergyDown = nullptr;
    QLineEdit* EditEnergy = nullptr;          // keV
    QLabel* Label3 = nullptr;
    QPushButton* ButtonEqual = nullptr;
    QLabel* LabelMass = nullptr;
    QLineEdit* EditThick = nullptr;           // um
    QLabel* Label4 = nullptr;
    QLabel* LabelEqual = nullptr;
    QLabel* LabelTrans = nullptr;

    // The curve of element z with its edges: sets CurveZ and CurveEdges, fills Series1 with
    // the 4990 points, sets the chart title "Masco [MAC]:   <symbol>" and writes the density
    // (two decimals) into EditRho. The MAC button calls this unless CheckBoxFreezeElement is
    // ticked; it then shows the window and sets MacViewActive itself.
    void SetElementCurve(int z, const std::array<double, 16>& edges, const QString& elementSymbol,
                         float density);

    void ButtonEqualClick(QObject* Sender = nullptr);
    void CSpinButtonEnergyDownClick(QObject* Sender = nullptr);
    void CSpinButtonEnergyUpClick(QObject* Sender = nullptr);
    void CheckBoxLogClick(QObject* Sender = nullptr);
    void EditEnergyChange(QObject* Sender = nullptr);
    void EditThickChange(QObject* Sender = nullptr);  // also bound to EditRho
    // Key released in an edit; Key 13 (Enter) computes.
    void EditEnergyKeyUp(QObject* Sender, int Key);
    void EditThickKeyUp(QObject* Sender, int Key);
    void FormActivate(QObject* Sender = nullptr);
    void FormCreate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);
    // Lays out the controls on the chart for the width the form is getting; always allowed.
    void FormCanResize(QObject* Sender, int& NewWidth, int& NewHeight, bool& Resize);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyChartControls(int formWidth);
    QObject* enterPressedIn_ = nullptr;  // the edit that got the last Enter press
};
