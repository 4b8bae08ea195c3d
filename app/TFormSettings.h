// The settings dialog: language, method, detector, count rate, layout options, update
// and demonstration start.
#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QSpinBox;

class TFormSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormSettings(QWidget* parent = nullptr);

    QSpinBox* CSpinEditTakeOff = nullptr;  // take-off angle, degrees
    QSpinBox* CSpinEditRes = nullptr;      // detector resolution, eV
    QSpinBox* CSpinEditCps = nullptr;      // count rate, cps
    QCheckBox* CheckBoxRFA = nullptr;      // X-ray fluorescence excitation
    QFrame* PanelUpdateArrow = nullptr;    // points at the update part
    QLabel* LabelMan = nullptr;
    QLabel* LabelForum = nullptr;
    QLabel* LabelService = nullptr;

    void SetEntryFlag();
    void ButtonDemoClick(QObject* Sender = nullptr);
    void Demo1Click(QObject* Sender = nullptr);
    void SwitchDetectorType();
    void LabelManClick(QObject* Sender = nullptr);
    void LabelForumClick(QObject* Sender = nullptr);
    void LabelServiceClick(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
};
