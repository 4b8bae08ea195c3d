// The specimen composer: up to 30 elements with their concentrations.
#pragma once

#include "app/tick_guard.h"
#include "simulation/specimen_composer.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QVBoxLayout;
class TagTimer;

class TSpecComposer : public QWidget {
    Q_OBJECT
public:
    explicit TSpecComposer(QWidget* parent = nullptr);

    QTableWidget* Grid = nullptr;  // the composition grid: 3 columns × 31 rows, row 0 the header
    QCheckBox* CheckBoxWithAbsorption = nullptr;  // specimen absorption in the simulation (checked)
    QCheckBox* CheckBoxAtom = nullptr;            // the grid holds atom %
    QPushButton* BitBtnClr = nullptr;
    QPushButton* BitBtnNorm = nullptr;
    QPushButton* BitBtnCalc = nullptr;
    QPushButton* BitBtnMDL = nullptr;        // the detection-limit report (disabled at start)
    QPushButton* ButtonLMShow = nullptr;     // line markers of all elements (hidden at start)
    QPushButton* BitBtnPSE = nullptr;        // element pick in the periodic chart (hidden at start)
    QPushButton* ButtonRandom = nullptr;
    QPushButton* ButtonAtWtChange = nullptr;
    QPushButton* BitBtnMoreThan10 = nullptr;
    QLineEdit* EditCoatNM = nullptr;
    QPushButton* BitBtnSave = nullptr;
    QPushButton* BitBtnLoad = nullptr;
    QLineEdit* EditName = nullptr;           // name of a composition to store
    QComboBox* SelectComposition = nullptr;  // the stored compositions
    QMenu* PopupMenuComposer = nullptr;      // the window's context menu
    QAction* allwayssymbols = nullptr;
    QAction* atompercent = nullptr;
    QAction* withpileup = nullptr;
    QAction* SetCarboncoating1 = nullptr;
    QAction* savecomposedspecimen = nullptr;
    QAction* loadcomposedspecimen = nullptr;
    QAction* deleteallcompositions = nullptr;
    QAction* TransferAtomWeight = nullptr;
    TagTimer* TimerCoat = nullptr;           // blinks the coat edit while it waits for input
    bool AlwaysSymbols = true;               // rewrite element cells with their symbols
    // Recomputes the detection-limit report after a change of the spectrum window's
    // parameters; its tick comes with the report.
    TagTimer* TimerMDL = nullptr;
    // One shot 2 s after creation when orvane.cmp asked for a simulation: the start sequence.
    TagTimer* TimerSimulStart = nullptr;
    QFrame* PanelOxides = nullptr;           // notice of a host's oxide simulation
    QPushButton* BitBtnClose = nullptr;      // closes PanelOxides

    // The composition as the grid shows it, and back.
    orvane::composer::ComposerGrid GridRows() const;
    void SetGridRows(const orvane::composer::ComposerGrid& rows);
    // The symbol and atomic weight of the engine's atomic data (loaded on first use).
    static orvane::composer::ElementLookup EngineElements();

    // The composition grid in 8 pt when `small` is set, else 10 pt.
    void SetSmallGridFont(bool small);
    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);
    // Stops the timer; refreshes the detection-limit report when it is visible.
    void TimerMDLTimer(QObject* Sender = nullptr);
    // The start sequence of a host's simulation request.
    void TimerSimulStartTimer(QObject* Sender = nullptr);
    // A click in the grid: offers the chart pick for an element cell.
    void StringGridSpecimenClick(int row, int col);
    // "with absorption" changed by the user: computes again with the box as set.
    void CheckBoxWithAbsorptionClick(QObject* Sender = nullptr);
    // The specimen computation: spectrum, captions, state file, report and chart refresh.
    void CalcClick();
    // Normalises the grid into the specimen record; Calc is enabled only by a success.
    void BitBtnNormClick(QObject* Sender = nullptr);
    // Simulates the specimen record through the element window's simulation driver.
    void BitBtnCalcClick(QObject* Sender = nullptr);
    void BitBtnClrClick(QObject* Sender = nullptr);
    void ButtonAtWtChangeClick(QObject* Sender = nullptr);
    void ButtonRandomClick(QObject* Sender = nullptr);
    void BitBtnMoreThan10Click(QObject* Sender = nullptr);
    // Fills and shows the detection-limit report for the current specimen, in atom % when
    // the grid holds atom %.
    void BitBtnMDLClick(QObject* Sender = nullptr);
    // Element pick: shows the periodic chart with the pick pending for ChartPickRow.
    void BitBtnPSEClick(QObject* Sender = nullptr);
    // After a pick in the chart: the symbol of ChartPickedZ goes into row ChartPickRow, the
    // chart closes and the record must be normalised again.
    void TakeElementFromChart();
    // Line markers and labels of all specimen elements on the spectrum.
    void ButtonLMShowClick(QObject* Sender = nullptr);
    // The unit of the concentration column; normalises and computes again when the result
    // is on show (report or periodic chart visible).
    void CheckBoxAtomClick(QObject* Sender = nullptr);
    // Writes the grid, units and symbol setting to orvane.cmp; false on a failed write.
    bool SaveComposerState();
    // Stored compositions in composer.ini.
    void BitBtnSaveClick(QObject* Sender = nullptr);
    void EditNameEnter();
    void BitBtnLoadClick(QObject* Sender = nullptr);
    void SelectCompositionChange(int index);
    void deleteallcompositionsClick(QObject* Sender = nullptr);
    // The pile-up menu item: toggled, carried to the detector dialog, which is shown when
    // pile-up is now on.
    void withpileupClick(QObject* Sender = nullptr);
    // Opens the coat edit with its prompt and starts its blinking.
    void SetCarboncoating1Click(QObject* Sender = nullptr);
    void TimerCoatTimer(QObject* Sender = nullptr);
    // Enter in the coat edit: takes the thickness, then normalises and computes.
    void EditCoatEnter();

    orvane::composer::SpecimenRecord Record;   // the composer's specimen record

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's parts, built in this order by the constructor.
    void buildGrid(QVBoxLayout* v);
    void buildButtons(QVBoxLayout* v);
    void buildEntries(QVBoxLayout* v);
    void buildOxidesPanel(QVBoxLayout* v);
    void connectSignals();
    void buildPopupMenu();
    void buildTimers();
    // The grid's current cell moved: hides a pick button left behind, brings the scroll
    // bar for rows 11..30.
    void StringGridSpecimenCellEntered(int row, int col);
    // An element or concentration cell changed.
    void StringGridSpecimenItemChanged(QTableWidgetItem* it);
    // The menu's "always symbols" (stored in orvane.cmp) and "atom%" (sets CheckBoxAtom).
    void allwayssymbolsClick(bool on);
    void atompercentClick(bool on);
    void placeOverGrid();
    bool chartOnTopForPick_ = false;  // the chart was put on top for a pending pick
    bool chartWatched_ = false;       // this window watches the chart's closing
    void gridEdited();
    // The name the composition on show goes by (the list's current text); "" = none.
    void nameComposition(const QString& name);
    void clearGrid();
    TickGuard mdlTick_;
    TickGuard simulStartTick_;
    bool firstActivation_ = true;
    void readState();
    bool lastNormDone_ = false;
    bool randomAsked_ = false;   // the random specimen's two questions were answered
    bool randomTen_ = true;
    bool randomEqual_ = false;   // the last normalisation committed the grid
};
