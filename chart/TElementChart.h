// The periodic chart window: element buttons and labels, overlap displays and result
// charts.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

class TElementChart : public QWidget {
    Q_OBJECT
public:
    explicit TElementChart(QWidget* parent = nullptr);

    QLabel* PanelOverlap = nullptr;   // searched line or energy
    QLabel* PanelOverlap2 = nullptr;  // "Overlap (+- n eV)"
    QLabel* LabelK = nullptr;
    QLabel* LabelL = nullptr;
    QLabel* LabelM = nullptr;
    QLabel* LabelAll = nullptr;
    QLabel* LabelAlpha = nullptr;
    QToolButton* SpeedButtonSimulation = nullptr;

    // Hides the overlap displays and gives every element label the blue font colour.
    void ResetElementColours();
    // Font colour (0x00BBGGRR) of the element given as "1".."95"; other texts: nothing.
    void SetElementColour(const QString& atomicNumber, int colour);
    void SelectElement();
    void HideConcentrations();
    void SpeedButtonSimulationClick(QObject* Sender = nullptr);
    void ApplyLabelFonts(bool small);
    void FormActivate(QObject* Sender = nullptr);
};
