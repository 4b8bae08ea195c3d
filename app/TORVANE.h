// The main window: icon bar, the read-only grid of line energies over the element table
// and the two edit grids, the start-up of the program (tables, settings, screen scale),
// the data watchdog and the close-time settings.
#pragma once

#include "app/tag_timer.h"
#include "app/tick_guard.h"
#include "platform/dbase.h"

#include <QWidget>

class QFrame;
class QLabel;
class QMenu;
class QAction;
class QTableView;
class QToolButton;
class QStackedWidget;
class ElementGridModel;
class TableEditModel;

class TORVANE : public QWidget {
    Q_OBJECT
public:
    explicit TORVANE(QWidget* parent = nullptr);
    ~TORVANE() override;

    // --- data ---------------------------------------------------------------------
    orvane::dbase::Table Table1;               // EdxData1.DBF
    orvane::dbase::Table Table2;               // EdxData2.DBF
    orvane::dbase::Query qTableDatabaseEDX;    // local queries of the main window
    ElementGridModel* GridModel = nullptr;     // rows of DBGrid2 / DBGrid2a
    TableEditModel* EditModel1 = nullptr;      // every field of EdxData1.DBF (DBGrid1)
    TableEditModel* EditModel3 = nullptr;      // every field of EdxData2.DBF (DBGrid3)

    // --- icon bar -----------------------------------------------------------------
    QFrame* PanelMenu = nullptr;
    QToolButton* SpeedButton_Small_Up = nullptr;    // to compact mode
    QToolButton* SpeedButton_Small_Down = nullptr;  // back to full mode (visible = compact)
    QToolButton* SpeedButtonPrint = nullptr;
    QToolButton* SpeedButton_Edit = nullptr;
    QToolButton* SpeedButtonPSE = nullptr;
    QToolButton* SpeedButtonSearch = nullptr;
    QToolButton* SpeedButtonSetting = nullptr;
    QToolButton* SpeedButtonManual = nullptr;
    QToolButton* SpeedButtonSpect = nullptr;
    QToolButton* SpeedButtonSelect = nullptr;
    QFrame* DBNavigator1 = nullptr;                 // first, prior, next, last
    QToolButton* DBNavigatorButtons[4] = {};
    QFrame* Panel3 = nullptr;                        // web-link strip
    QLabel* ImageLabel1 = nullptr;
    QLabel* LabelWWW = nullptr;
    QLabel* ImageLabel2 = nullptr;
    QLabel* LabelElementMainForm = nullptr;
    QFrame* Panel_2_0 = nullptr;                     // start banner
    QLabel* LabelTenYears = nullptr;

    // --- grids --------------------------------------------------------------------
    QTableView* DBGrid2 = nullptr;   // read-only main grid
    QTableView* DBGrid2a = nullptr;  // the same in a small font
    QTableView* DBGrid1 = nullptr;   // edit grid of EdxData1.DBF
    QTableView* DBGrid3 = nullptr;   // edit grid of EdxData2.DBF

    // --- timers -------------------------------------------------------------------
    TagTimer* TimerExternControl = nullptr;     // 100 ms, host control protocol
    TagTimer* TimerStart = nullptr;             // 500 ms, start-up sequence
    TagTimer* TimerTestDataHandling = nullptr;  // 500 ms one-shot data watchdog; Tag 0/1/2
    TagTimer* TimerVisualControl = nullptr;     // 200 ms after a resize
    TagTimer* TimerManual = nullptr;            // 7000 ms after the manual was opened
    TagTimer* TimerLogo = nullptr;              // 1000 ms, web label

    // --- pop-up menu --------------------------------------------------------------
    QMenu* PopupMenu = nullptr;
    QAction* PUSimulation = nullptr;
    QAction* PUMoseleyPlot = nullptr;
    QAction* PUElementchart = nullptr;
    QAction* PUSettings = nullptr;
    QAction* WebSearch1 = nullptr;
    QAction* AdvancedXRaysearch1 = nullptr;
    QAction* Manual1 = nullptr;
    QAction* Forum = nullptr;
    QAction* Service1 = nullptr;
    QAction* Iconbar1 = nullptr;

    // Set when the program is to end (start failure, watchdog restart); the program entry
    // then does not start its message loop, and a running loop ends without close writes.
    bool TerminateRequested = false;
    void RequestTerminate();

    // --- handlers -----------------------------------------------------------------
    void FormCreate(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void FormResize(QObject* Sender = nullptr);
    void TimerTestDataHandlingTimer(QObject* Sender = nullptr);
    void TimerExternControlTimer(QObject* Sender = nullptr);
    void TimerStartTimer(QObject* Sender = nullptr);
    void TimerVisualControlTimer(QObject* Sender = nullptr);
    void TimerManualTimer(QObject* Sender = nullptr);
    void TimerLogoTimer(QObject* Sender = nullptr);
    void SpeedButton_Small_UpClick(QObject* Sender = nullptr);
    void SpeedButton_Small_DownClick(QObject* Sender = nullptr);
    void EditClick(QObject* Sender = nullptr);
    void SpeedButton_EditClick(QObject* Sender = nullptr);
    void PUEditClick(QObject* Sender = nullptr);
    void DBGrid2MouseUp(QObject* Sender = nullptr);
    void DBGrid2KeyUp(QObject* Sender = nullptr);
    void DBNavigator1Click(QObject* Sender = nullptr);
    void DBGrid2DblClick(QObject* Sender = nullptr);
    void SpeedButtonSelectClick(QObject* Sender = nullptr);
    void SpeedButtonPSEClick(QObject* Sender = nullptr);
    void PUElementchartClick(QObject* Sender = nullptr);
    void SpeedButtonSearchClick(QObject* Sender = nullptr);
    void SpeedButtonSpectClick(QObject* Sender = nullptr);
    void PUSimulationClick(QObject* Sender = nullptr);
    void PUMoseleyPlotClick(QObject* Sender = nullptr);
    void SpeedButtonSettingClick(QObject* Sender = nullptr);
    void PUSettingsClick(QObject* Sender = nullptr);
    void SpeedButtonPrintClick(QObject* Sender = nullptr);
    void SpeedButtonManualClick(QObject* Sender = nullptr);
    void Iconbar1Click(QObject* Sender = nullptr);
    void LabelWWWClick(QObject* Sender = nullptr);
    void ImageLabel1Click(QObject* Sender = nullptr);
    void ImageLabel2Click(QObject* Sender = nullptr);
    void AdvancedXRaysearch1Click(QObject* Sender = nullptr);
    void Manual1Click(QObject* Sender = nullptr);
    void ForumClick(QObject* Sender = nullptr);
    void Service1Click(QObject* Sender = nullptr);
    void ApplyLanguageTexts();

    // The grid shown as the main grid: DBGrid2a when TableFontsSmaller > 0, else DBGrid2.
    QTableView* mainGrid() const;
    // The grid of the current table view (TableViewState): main grid, DBGrid1 or DBGrid3.
    QTableView* viewGrid() const;
    // A field of the element table's current record as text (0 atomic number, 1 symbol):
    // the row of the edit grid while it is shown, else of the main grid; the first record
    // when no row was picked yet; "" for an empty table.
    QString currentRecordField(int column) const;
    // Moves the current record: 0 first, 1 prior, 2 next, 3 last (the navigator's buttons).
    void MoveRecord(int button);
    // Compact mode is on exactly while SpeedButton_Small_Down is shown.
    bool compactMode() const;

    // Web label: which site it shows now, and the timer ticks counted toward the switch.
    bool WebLabelGerman = true;
    int LogoTicks = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TickGuard externTick_;  // skips a host tick that falls due while one runs
    void buildIconBar();
    void buildGrids();
    void fitGridColumns();
    void openSettingsDialog();
    void applyStartPlacement(const struct MainWindowSettings& s);
    void openElement(bool selectButton);
    void showElementCaption(bool fromNavigator);
    void reapplyCompact();
    void applyWebLabel();
    void selectRecordRow(int row);
    bool centreOnScreen_ = false;
};

// A picture of the part of `window` inside the screen rectangle left, top, right, bottom
// (screen pixels): saved as a BMP file ProgramDir + fileName when `save`, else put on the
// clipboard. An empty rectangle does nothing. Returns false when nothing was copied or the
// file could not be written (an existing file is then left as it was).
bool CopyFormImageToClipboard(QWidget* window, int left, int top, int right, int bottom,
                              bool save, const QString& fileName);

// Hides the main window's manual button while an element name is shown in a window that
// is too narrow for both (at most 700 * ScreenScale wide); shows it otherwise.
void UpdateManualButtonVisibility();
