// The mass absorption window.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

class TFormMasco : public QWidget {
    Q_OBJECT
public:
    explicit TFormMasco(QWidget* parent = nullptr);

    QLineEdit* EditEnergy = nullptr;  // keV
    QLineEdit* EditThick = nullptr;
    QLabel* LabelElem = nullptr;
    QPushButton* ButtonEqual = nullptr;

    void ButtonEqualClick(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
