// The energy input window: an energy to search all lines near it.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormEnergyInput : public QWidget {
    Q_OBJECT
public:
    explicit TFormEnergyInput(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* InputEnergy = nullptr;  // energy in keV
    QPushButton* ButtonSearch = nullptr;

    void ButtonSearchClick(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
