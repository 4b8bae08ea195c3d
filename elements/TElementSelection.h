// The element data window: atomic number, symbol and name of the current element, its
// line and edge energies, the line pickers and spin buttons, the follow-up buttons, and
// the data probe of the watchdog.
#pragma once

#include "platform/dbase.h"

#include <QWidget>

class QLabel;
class QToolButton;
class QComboBox;
class QCheckBox;

class TElementSelection : public QWidget {
    Q_OBJECT
public:
    explicit TElementSelection(QWidget* parent = nullptr);

    orvane::dbase::Query qTableDatabaseEDX;   // EdxData1.DBF
    orvane::dbase::Query qTableDatabaseEDX2;  // EdxData2.DBF

    QLabel* AtNumber = nullptr;       // atomic number; the input of Refresh ("26")
    QLabel* AtNumber2 = nullptr;      // hidden; written by other windows
    QLabel* ElementName2 = nullptr;   // hidden
    QLabel* ElementSymbol = nullptr;
    QLabel* ElementName = nullptr;
    QWidget* CSpinButton1 = nullptr;  // atomic number up / down
    QToolButton* CSpinButton1Up = nullptr;
    QToolButton* CSpinButton1Down = nullptr;
    QComboBox* ComboBox1 = nullptr;   // line picker
    QCheckBox* CheckBoxN = nullptr;   // N-shell panels, from Z 40 on
    QToolButton* SpeedButtonSpectrum = nullptr;
    QToolButton* SpeedButtonInten = nullptr;
    QToolButton* SpeedButtonMAC = nullptr;
    QToolButton* SpeedButtonManual = nullptr;   // manual button (normal picture)
    QToolButton* SpeedButtonManual2 = nullptr;  // busy picture of the manual buttons
    QToolButton* SpeedButtonManual3 = nullptr;  // normal picture of the manual buttons

    // The watchdog's data probe: queries record 26 of the element table; on any failure
    // sets the main window's TimerTestDataHandling Tag and the start window's Tag to 1.
    void TestDataBase();

    void Refresh();
    void GetLineIntensities();
    void ConvertEdgeEnergies();
    void EnergyTransfer();
    void SpeedButtonSpectrumClick(QObject* Sender = nullptr);
    void SpectUpdate(QObject* Sender = nullptr);
    void SpeedButtonIntenClick(QObject* Sender = nullptr);
    void SpeedButtonMACClick(QObject* Sender = nullptr);
    void CSpinButton1DownClick(QObject* Sender = nullptr);
    void CSpinButton1UpClick(QObject* Sender = nullptr);
    void ComboBox1Change(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
