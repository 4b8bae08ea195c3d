// The settings dialog: language, excitation method, detector (window, type, count rate,
// resolution, elevation angle), autostart, service links, the pop-up menu of layout
// options and utilities, and the start of the guided demonstration.
#pragma once

#include "app/tag_timer.h"

#include <QDeadlineTimer>
#include <QDialog>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TFormSettings : public QDialog {
    Q_OBJECT
public:
    explicit TFormSettings(QWidget* parent = nullptr);

    // --- language, update, options, demonstration ----------------------------------
    QGroupBox* GroupBoxLang = nullptr;
    QCheckBox* CheckBoxGer = nullptr;
    QCheckBox* CheckBoxEng = nullptr;
    QLabel* LabelUpdate = nullptr;          // opens the update page; blinks when due
    QLabel* PanelUpdateArrow = nullptr;     // points at LabelUpdate
    QLabel* LabelPopUp = nullptr;           // opens PopupMenuSettings
    QPushButton* ButtonDemo = nullptr;
    QCheckBox* CheckBoxAutostart = nullptr;
    QCheckBox* CheckBoxMultiMonitor = nullptr;

    // --- method -------------------------------------------------------------------
    QGroupBox* GroupBoxMeth = nullptr;
    QCheckBox* CheckBoxESMA = nullptr;      // electron excitation
    QCheckBox* CheckBoxRFA = nullptr;       // X-ray tube excitation
    QLabel* LabelTakeOff = nullptr;
    QSpinBox* CSpinEditTakeOff = nullptr;   // detector elevation angle, degrees 0..90
    QLabel* LabelXRF = nullptr;

    // --- detector -----------------------------------------------------------------
    QGroupBox* GroupBoxDetector = nullptr;
    QLabel* Label1 = nullptr;               // "Window"
    QComboBox* ComboBoxWindow = nullptr;
    QPushButton* ButtonDetDetails = nullptr;
    QRadioButton* RadioButtonSiLi = nullptr;
    QRadioButton* RadioButtonSDD = nullptr;
    QLabel* Label2 = nullptr;               // "Count rate"
    QSpinBox* CSpinEditCps = nullptr;       // count rate, cps 1000..500000
    QLabel* Label3 = nullptr;               // "Resolution"
    QSpinBox* CSpinEditRes = nullptr;       // resolution (FWHM), eV 120..1000

    // --- service links and header -------------------------------------------------
    QGroupBox* GroupBoxService = nullptr;
    QLabel* LabelMan = nullptr;
    QLabel* LabelForum = nullptr;
    QLabel* LabelService = nullptr;
    QLabel* LabelMailTo = nullptr;
    QLabel* LabelVrsion = nullptr;
    QLabel* LabelVersion = nullptr;
    QPushButton* ButtonOK = nullptr;
    TagTimer* TimerUpdate = nullptr;        // 500 ms blink of LabelUpdate

    // --- pop-up menu --------------------------------------------------------------
    QMenu* PopupMenuSettings = nullptr;
    QAction* Setallwindowspositionstodefault1 = nullptr;
    QAction* NoDocking = nullptr;
    QAction* N1 = nullptr;
    QAction* Adjust = nullptr;
    QAction* DockingShift = nullptr;
    QAction* TableFontsSmaller = nullptr;
    QAction* FullSizeLogic = nullptr;
    QAction* N2 = nullptr;
    QAction* Demo1 = nullptr;
    QAction* Update1 = nullptr;
    QAction* N3 = nullptr;
    QAction* AllWindowsSizeable = nullptr;
    QAction* N4 = nullptr;

    // --- dialog flags -------------------------------------------------------------
    bool LanguageBoxGuard = false;
    bool SettingsFirstActivation = true;
    bool RadioUpdating = false;
    bool DetectorRevertPending = false;
    bool DetectorTypeSdd = true;   // true SDD, false Si(Li)
    bool OpenedFromMainButton = false;

    // --- handlers -----------------------------------------------------------------
    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);
    void ButtonOKClick(QObject* Sender = nullptr);
    void CheckBoxGerClick(QObject* Sender = nullptr);
    void CheckBoxEngClick(QObject* Sender = nullptr);
    void CheckBoxESMAClick(QObject* Sender = nullptr);
    void CheckBoxRFAClick(QObject* Sender = nullptr);
    void ComboBoxWindowChange(QObject* Sender = nullptr);
    void ButtonDetDetailsClick(QObject* Sender = nullptr);
    void CSpinEditCpsChange(QObject* Sender = nullptr);
    void CSpinEditResChange(QObject* Sender = nullptr);
    // Shows the spectrum window's resolution (eV, clamped to the spin's 120..1000) without
    // running CSpinEditResChange, so the spin never writes back over the typed value.
    void ShowResolution(int fwhmEv);
    void RadioButtonSDDClick(QObject* Sender = nullptr);
    void RadioButtonSiLiClick(QObject* Sender = nullptr);
    void CheckBoxAutostartClick(QObject* Sender = nullptr);
    void LabelManClick(QObject* Sender = nullptr);
    void LabelForumClick(QObject* Sender = nullptr);
    void LabelServiceClick(QObject* Sender = nullptr);
    void LabelMailToClick(QObject* Sender = nullptr);
    void LabelUpdateClick(QObject* Sender = nullptr);
    void TimerUpdateTimer(QObject* Sender = nullptr);
    void ApplyLanguage();
    void SwitchDetectorType();
    void SetEntryFlag();

    void LabelPopUpClick(QObject* Sender = nullptr);
    void PopupMenuSettingsPopup(QObject* Sender = nullptr);
    void Setallwindowspositionstodefault1Click(QObject* Sender = nullptr);
    void NoDockingClick(QObject* Sender = nullptr);
    void CheckBoxMultiMonitorClick(QObject* Sender = nullptr);
    void AdjustClick(QObject* Sender = nullptr);
    void DockingShiftClick(QObject* Sender = nullptr);
    void TableFontsSmallerClick(QObject* Sender = nullptr);
    void FullSizeLogicClick(QObject* Sender = nullptr);
    void Demo1Click(QObject* Sender = nullptr);
    void Update1Click(QObject* Sender = nullptr);
    void AllWindowsSizeableClick(QObject* Sender = nullptr);
    void ButtonDemoClick(QObject* Sender = nullptr);

    // Every way of closing (OK, window button, Escape) runs FormClose first.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Opens over the middle of the window that opened it, wholly on the screen.
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildPopupMenu();
    void setRadiosBack();
    void openWebPage(const QString& url, bool reapplyCompact);
    void hideForLink(bool& wasVisible);
    void showAfterLink(bool wasVisible);
    bool creating_ = false;
    // How long after a show the places the window manager gives are pulled inside the screen.
    static constexpr int kPlacingMs = 1000;
    QDeadlineTimer placingUntil_{0};
    void keepOnScreen();
    // The places the window manager gives in the next kPlacingMs are pulled inside the screen.
    void keepOnScreenForAWhile();
};
