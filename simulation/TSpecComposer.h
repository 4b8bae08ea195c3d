// The specimen composer: up to 30 elements with their concentrations.
#pragma once

#include <QWidget>

class QCheckBox;
class QTableWidget;
class TagTimer;

class TSpecComposer : public QWidget {
    Q_OBJECT
public:
    explicit TSpecComposer(QWidget* parent = nullptr);

    QTableWidget* Grid = nullptr;  // the composition grid
    QCheckBox* CheckBoxWithAbsorption = nullptr;  // specimen absorption in the simulation (checked)
    // Recomputes the detection-limit report after a change of the spectrum window's
    // parameters; its tick comes with the report.
    TagTimer* TimerMDL = nullptr;

    // The composition grid in 8 pt when `small` is set, else 10 pt.
    void SetSmallGridFont(bool small);
    void FormActivate(QObject* Sender = nullptr);
    void TimerMDLTimer(QObject* Sender = nullptr);
};
