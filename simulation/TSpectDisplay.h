// The spectrum window: the simulated and imported spectra in a chart, with the beam,
// resolution and tilt inputs and the spectrum menu.
#pragma once

#include <QWidget>

class QAction;
class QCustomPlot;
class QLineEdit;
class QMenu;
class QToolButton;

class TSpectDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TSpectDisplay(QWidget* parent = nullptr);

    QCustomPlot* SpectraDisplay = nullptr;  // the spectrum chart
    QLineEdit* EditFWHM = nullptr;          // resolution, eV
    QLineEdit* EditPrimEnergy = nullptr;    // beam energy, kV
    QLineEdit* EditTilt = nullptr;          // specimen tilt, degrees
    QToolButton* BtnSpectra = nullptr;      // down: spectrum shown
    QToolButton* BtnBrems = nullptr;        // down: background shown
    QToolButton* SpeedButtonManual = nullptr;
    QMenu* SpectrumMenu = nullptr;
    QAction* PUSloglin = nullptr;           // checked: logarithmic counts axis
    QAction* AutoImport = nullptr;          // checked: import follows the spin buttons
    QAction* Specimencomposer = nullptr;    // checked: composer on

    void ImportSpectrumClick(QObject* Sender = nullptr);
    void SpecimencomposerClick(QObject* Sender = nullptr);
    void PUSloglinClick(QObject* Sender = nullptr);
    void BtnOllClearClick(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
