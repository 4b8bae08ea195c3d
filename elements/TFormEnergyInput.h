// The energy input window: an energy typed in keV becomes the target of the overlap search,
// whose window opens just below this one.
#pragma once

#include <QWidget>

class QCloseEvent;
class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormEnergyInput : public QWidget {
    Q_OBJECT
public:
    explicit TFormEnergyInput(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;          // "Energy [keV]:"
    QLineEdit* InputEnergy = nullptr;  // energy in keV; ',' or '.' as decimal separator
    QPushButton* ButtonSearch = nullptr;

    // Searches the energy in InputEnergy; other windows write the edit and call it. A text
    // that is not a number shows "*** Input Error *** " and empties the edit; an energy of
    // 0 (also an empty edit) opens no overlap window.
    void ButtonSearchClick(QObject* Sender = nullptr);
    // Key code 13 (Enter) searches.
    void InputEnergyKeyUp(QObject* Sender, int key);
    void FormActivate(QObject* Sender = nullptr);
    // Position from the settings (EnInput_LeftPos, EnInput_TopPos); 20, 20 without them.
    void FormCreate(QObject* Sender = nullptr);
    // Stores the position and closes the overlap window as well.
    void FormClose(QObject* Sender = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
};
