// The element data window: atomic number, symbol and name of the current element, its
// line and edge energies (K, L, M boxes, edges, the N-shell panels), the line pickers and
// spin buttons, the follow-up buttons, the data probe of the watchdog and the engine data
// file operations.
#pragma once

#include "elements/element_view.h"
#include "elements/engine_data_file.h"
#include "platform/dbase.h"

#include <QWidget>

class QLabel;
class QFrame;
class QToolButton;
class QPushButton;
class QComboBox;
class QCheckBox;
class QFont;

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
    QFrame* Bevel7 = nullptr;         // frame of the K lines (upper left)
    QFrame* BevelL = nullptr;         // frame of the L lines
    QFrame* BevelM = nullptr;         // frame of the M lines
    QFrame* BevelEc = nullptr;        // frame of the edges
    QFrame* PanelN1 = nullptr;        // N edges
    QFrame* PanelN2 = nullptr;        // N lines
    QLabel* LabelKEV1 = nullptr;      // "keV" below the K box or the shown N panel
    QLabel* LabelKEV2 = nullptr;
    QLabel* Label33 = nullptr;        // "Overlaps?" above the pickers
    QComboBox* ComboBox1 = nullptr;   // K lines, or the N lines while N is shown
    QComboBox* ComboBox2 = nullptr;   // L lines
    QComboBox* ComboBox3 = nullptr;   // M lines
    QCheckBox* CheckBoxN = nullptr;   // N-shell panels, from Z 40 on
    QToolButton* SpeedButtonTable = nullptr;
    QToolButton* SpeedButtonSpectrum = nullptr;
    QToolButton* SpeedButtonInten = nullptr;
    QToolButton* SpeedButtonMAC = nullptr;
    QToolButton* SpeedButtonManual = nullptr;   // manual button (normal picture)
    QToolButton* SpeedButtonManual2 = nullptr;  // busy picture of the manual buttons
    QToolButton* SpeedButtonManual3 = nullptr;  // normal picture of the manual buttons
    QFrame* Panel = nullptr;                    // spectrum display switches
    QCheckBox* CheckBoxEc = nullptr;
    QCheckBox* CheckBoxLine = nullptr;
    QCheckBox* CheckBoxLog = nullptr;
    QCheckBox* CheckBoxComposer = nullptr;
    QPushButton* ButtonReset = nullptr;

    // Set when a refresh reported a data error; activation then does not query again
    // (the report itself re-activates the window). A refresh that succeeds, an explicit
    // refresh by an element change and closing the window clear it.
    bool DataErrorReportPending = false;

    // A label, check box or button of this window by object name; nullptr if none.
    QWidget* control(const QString& name) const;

    // The watchdog's data probe: queries record 26 of the element table; on any failure
    // sets the main window's TimerTestDataHandling Tag and the start window's Tag to 1.
    void TestDataBase();

    void Refresh();
    void GetLineIntensities();
    void ConvertEdgeEnergies();
    void EnergyTransfer(const QString& lineName);
    void SpeedButtonSpectrumClick(QObject* Sender = nullptr);
    void SpectUpdate(QObject* Sender = nullptr);
    // Display switches of the spectrum window, connected to the check boxes' toggled.
    void CheckBoxEcClick(QObject* Sender = nullptr);
    void CheckBoxLineClick(QObject* Sender = nullptr);
    void CheckBoxLogClick(QObject* Sender = nullptr);
    void ButtonResetClick(QObject* Sender = nullptr);
    void CheckBoxComposerClick(QObject* Sender = nullptr);
    void SpeedButtonTableClick(QObject* Sender = nullptr);
    void SpeedButtonIntenClick(QObject* Sender = nullptr);
    void SpeedButtonMACClick(QObject* Sender = nullptr);
    void SpeedButtonManualClick(QObject* Sender = nullptr);
    void CSpinButton1DownClick(QObject* Sender = nullptr);
    void CSpinButton1UpClick(QObject* Sender = nullptr);
    void ComboBox1Change(QObject* Sender = nullptr);
    void ComboBox2Change(QObject* Sender = nullptr);
    void ComboBox3Change(QObject* Sender = nullptr);
    void CheckBoxNClick(QObject* Sender = nullptr);
    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);

    // The engine data file OrvaneData3.dat: build (0 written, -1 not), load (0 loaded,
    // -10 loaded but stale, -1 missing), ask and rebuild (1 ran, -1 declined or running).
    int WriteEngineDataBase();
    int LoadDataForEngine();
    int CreateEngineDataBase(bool switchComposerOn);
    // Loads the engine data when they are not loaded, offering to build the file when that
    // fails (without switching the composer). 0 loaded, 1 file built, -1 declined.
    int LoadOrBuildEngineData();
    // After a run that rebuilt the engine data file: the composer switched on when a
    // rebuild asked for it and it is off; with `rebuilt`, the data loaded (or the file
    // offered once more) and, once loaded, the composer shown and computed again.
    void ComposerFollowUp(bool switchOn, bool rebuilt);
    // What the engine data operations see of the program.
    orvane::enginedata::Environment EngineEnvironment();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The controls, built in this order by buildControls.
    void buildControls();
    void buildHeader(const QFont& base);
    void buildLineBoxes();
    void buildPickers(const QFont& base);
    void buildDisplaySwitches(const QFont& base);
    void connectSignals();
    void applyView(const orvane::elements::ElementWindowView& view);
    void applyDataError(const orvane::elements::DataErrorAction& error);
    void placeKevLabel(bool belowPanelN2);
    void lineColumnLayout();
    void stepElement(bool up);
    void pickLine(int picker);
    void selectGridRow(int atomicNumber);
    bool refreshing_ = false;
    // A simulation run is under way: composer switches asked for by the engine data
    // operations wait until its output is stored.
    bool inRun_ = false;
    bool composerOnDeferred_ = false;
    bool composerOffDeferred_ = false;
};
