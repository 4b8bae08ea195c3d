// The simulation control window beside the spectrum window.
#pragma once

#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QToolButton;

class TSpecSetting : public QWidget {
    Q_OBJECT
public:
    explicit TSpecSetting(QWidget* parent = nullptr);

    QCheckBox* CheckBoxTake = nullptr;      // take the compound element into the simulation
    QCheckBox* CheckBoxOverlap = nullptr;
    QToolButton* SpeedButtonFixCR = nullptr;
    QToolButton* SpeedButtonComposer = nullptr;
    QFrame* PanelComposer = nullptr;        // shown while the composer is on
    QLabel* LabelElement = nullptr;         // element symbol
    QLabel* AtNumber = nullptr;             // atomic number

    void SpeedButtonComposerClick(QObject* Sender = nullptr);
    void CheckBoxTakeClick(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
