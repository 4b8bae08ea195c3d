// The detector window: entrance window, contact layer, dead layer, active thickness, CO2
// contamination, count rate and pulse-processor values for pile-up, and the shelf and tail
// factors. Its values take effect on OK or when the window closes.
#pragma once

#include <QSet>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TFormDetails : public QWidget {
    Q_OBJECT
public:
    explicit TFormDetails(QWidget* parent = nullptr);

    // Value edits: Be window (um), active thickness (mm), contact layer, dead layer (um,
    // magnitude), thin-window factor, CO2 layer (um), with their labels.
    QLineEdit* Edit_1 = nullptr;
    QLineEdit* Edit_3 = nullptr;
    QLineEdit* Edit_4 = nullptr;
    QLineEdit* Edit_5 = nullptr;
    QLineEdit* Edit_7 = nullptr;
    QLineEdit* Edit_8 = nullptr;
    QLabel* Label_1 = nullptr;
    QLabel* Label_3 = nullptr;
    QLabel* Label_4 = nullptr;
    QLabel* Label_5 = nullptr;
    QLabel* Label_7 = nullptr;
    QLabel* Label_8 = nullptr;
    QComboBox* ComboBoxContactMaterial = nullptr;   // 0 "Au", 1 "Ni", 2 "Al"
    QCheckBox* CheckBoxSiO2 = nullptr;              // checked: the dead layer is SiO2
    QCheckBox* CheckBoxPileUp = nullptr;
    // Pile-up controls, hidden until pile-up is ticked.
    QSpinBox* CSpinEditCps = nullptr;               // count rate, cps, 1000..500000
    QLineEdit* Edit_PulsePairResolving = nullptr;   // us
    QLineEdit* EditPulsePairEnergy = nullptr;       // keV
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* ButtonICC = nullptr;
    QLineEdit* EditShelf = nullptr;                 // hidden until ICC is pressed
    QLineEdit* EditTail = nullptr;
    QPushButton* BitBtnOK = nullptr;                // takes the values into DetectorParams
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;

    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    // Another detector window was chosen (in the settings): the window's values replace what
    // its edits show, typed or not, and the open dialog shows them at once.
    void WindowChosen();
    // Runs BitBtnOKClick when edits are pending (BitBtnOK enabled).
    void FormClose(QObject* Sender = nullptr);
    // Stores the edits. A field that is not a number or negative is reported, gets the
    // focus, and nothing is stored; BitBtnOK then stays enabled.
    void BitBtnOKClick(QObject* Sender = nullptr);
    void Edit_1Change(QObject* Sender = nullptr);
    void ComboBoxContactMaterialChange(QObject* Sender = nullptr);
    void EditShelfChange(QObject* Sender = nullptr);
    void EditTailChange(QObject* Sender = nullptr);
    void CheckBoxSiO2Click(QObject* Sender = nullptr);
    void CheckBoxPileUpClick(QObject* Sender = nullptr);
    void CSpinEditCpsChange(QObject* Sender = nullptr);
    void ButtonICCClick(QObject* Sender = nullptr);

    bool PileUpCountRateChanged = false;  // count rate changed while pile-up was ticked
    bool DetailsFirstLayout = true;       // the first activation is still to come

    // False when the last BitBtnOKClick found a field it could not take.
    bool LastApplySucceeded() const { return lastApplyOk_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applyLayout(int height, int panel3Top, int okTop, int iccTop);
    QLineEdit* editFor(int field) const;
    void refresh();  // values, texts and enabled states from the program-wide values

    bool filling_ = false;           // the window writes its own edits
    bool activating_ = false;        // FormActivate is running
    bool userStep_ = false;          // the count-rate spin is stepped by the user
    bool lastApplyOk_ = true;
    QSet<QLineEdit*> typed_;         // edits the user typed into since the last OK
};
