// The detector window: entrance window, contact layer, dead layer, count rate and
// pulse-pair resolution of the simulated detector.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TFormDetails : public QWidget {
    Q_OBJECT
public:
    explicit TFormDetails(QWidget* parent = nullptr);

    QSpinBox* CSpinEditCps = nullptr;               // count rate, cps
    QPushButton* BitBtnOK = nullptr;                // takes the values into DetectorParams
    QComboBox* ComboBoxContactMaterial = nullptr;   // 0 Au, 1 Ni, 2 Al
    QCheckBox* CheckBoxSiO2 = nullptr;
    QLineEdit* Edit_3 = nullptr;
    QLineEdit* Edit_4 = nullptr;
    QLineEdit* Edit_5 = nullptr;
    QLineEdit* Edit_PulsePairResolving = nullptr;

    void BitBtnOKClick(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
