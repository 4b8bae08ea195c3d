// The main window. Its decisions live in logic files (startup, settings_store, watchdog,
// startup_sequence, main_layout, grid_editing, main_texts, web_links); this file builds the
// controls and applies their results.
#include "app/TORVANE.h"

#include "app/element_grid_model.h"
#include "app/grid_editing.h"
#include "app/main_layout.h"
#include "app/main_texts.h"
#include "app/startup_sequence.h"
#include "app/web_links.h"
#include "app/window_common.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "app/program_state.h"
#include "app/settings_store.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/watchdog.h"
#include "app/windows.h"
#include "chart/external_control.h"
#include "simulation/composer_files.h"
#include "elements/current_element.h"
#include "platform/system.h"
#include "simulation/simulation_state.h"

#include "app/TFormAdjust.h"
#include "app/TFormSettings.h"
#include "app/TStartForm.h"
#include "chart/TElementChart.h"
#include "chart/TScratchPad.h"
#include "demo/TFormDemo.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TFormMasco.h"
#include "elements/TFormMoseleyPlot.h"
#include "elements/TFormSelectEditMosely.h"
#include "elements/TLineIntensities.h"
#include "elements/TOverlapShow.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"

#include <algorithm>

#include <QApplication>
#include <qcustomplot.h>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------

namespace {

// The parent owns the button through Qt's object tree, so callers may keep the raw pointer without
// deleting it. The fixed 23 px width leaves a 3 px gap in the 26 px steps buildIconBar uses to
// place the left-hand buttons.
QToolButton* makeButton(QWidget* parent, const QString& icon, const QString& objectName)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setIcon(QIcon(icon));
    b->setIconSize(QSize(18, 18));
    b->setAutoRaise(true);
    b->setFixedSize(23, 23);
    return b;
}

// Gives the four tables one common base: read-only, with whole rows selected one at a time.
// buildGrids loosens the edit and selection settings again for DBGrid1 and DBGrid3, so a change
// here reaches those two only where they do not override it.
QTableView* makeGrid(QWidget* parent, const QString& objectName)
{
    auto* g = new QTableView(parent);
    g->setObjectName(objectName);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setAlternatingRowColors(false);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setHighlightSections(false);
    g->setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    return g;
}

}  // namespace

// Builds the controls and connects the timers but reads no table or setting; that is left to
// FormCreate. Of the six timers only TimerLogo is enabled here. The others are enabled where their
// work begins: TimerTestDataHandling in FormCreate, TimerStart in FormActivate, TimerVisualControl
// on a resize and TimerManual after the manual button.
TORVANE::TORVANE(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ORVANE"));
    setWindowTitle(QStringLiteral("Orvane"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/orvane.png")));
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });

    TimerExternControl = new TagTimer(100, this);
    TimerStart = new TagTimer(500, this);
    TimerTestDataHandling = new TagTimer(500, this);
    TimerVisualControl = new TagTimer(200, this);
    TimerManual = new TagTimer(7000, this);
    TimerLogo = new TagTimer(1000, this);
    connect(TimerExternControl, &QTimer::timeout, this, [this] { TimerExternControlTimer(this); });
    connect(TimerStart, &QTimer::timeout, this, [this] { TimerStartTimer(this); });
    connect(TimerTestDataHandling, &QTimer::timeout, this,
            [this] { TimerTestDataHandlingTimer(this); });
    connect(TimerVisualControl, &QTimer::timeout, this, [this] { TimerVisualControlTimer(this); });
    connect(TimerManual, &QTimer::timeout, this, [this] { TimerManualTimer(this); });
    connect(TimerLogo, &QTimer::timeout, this, [this] { TimerLogoTimer(this); });

    // Both builders must run before the layout below, which takes over PanelMenu and the four
    // grids they create. Resize handling reads the same pointers and does not test them for null.
    buildIconBar();
    buildGrids();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelMenu);
    auto* gridArea = new QWidget(this);
    auto* grids = new QVBoxLayout(gridArea);
    grids->setContentsMargins(0, 0, 0, 0);
    grids->setSpacing(0);
    // The four grids share one column. A layout gives hidden widgets no space, so switching the
    // view is just a matter of hiding one grid and showing another.
    for (QTableView* g : {DBGrid2, DBGrid2a, DBGrid1, DBGrid3})
        grids->addWidget(g);
    // The stretch factor hands spare height to the grids, while PanelMenu keeps its fixed 26 px.
    layout->addWidget(gridArea, 1);

    resize(596, FullWindowHeight);

    applyWebLabel();
    TimerLogo->setEnabled(true);
}

// Other code reaches the window through the global ORVANE, for example
// UpdateManualButtonVisibility, which tests it for null. Clearing it here keeps that test
// meaningful, and the comparison leaves the global alone if it points to another instance.
TORVANE::~TORVANE()
{
    if (ORVANE == this)
        ORVANE = nullptr;
}

// PanelMenu has no layout, so its children are placed by hand. The six left-hand buttons get their
// fixed places here; the navigator, the link strip, the manual, spectrum and select buttons and
// the element caption are placed by FormResize because their positions depend on the window width.
void TORVANE::buildIconBar()
{
    PanelMenu = new QFrame(this);
    PanelMenu->setObjectName(QStringLiteral("PanelMenu"));
    PanelMenu->setFrameShape(QFrame::StyledPanel);
    PanelMenu->setFixedHeight(26);
    // With this policy a right click emits customContextMenuRequested, which is connected further
    // down to open PopupMenu at the clicked point.
    PanelMenu->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton_Small_Up = makeButton(PanelMenu, QStringLiteral(":/icons/compact.png"),
                                      QStringLiteral("SpeedButton_Small_Up"));
    SpeedButton_Small_Down = makeButton(PanelMenu, QStringLiteral(":/icons/full.png"),
                                        QStringLiteral("SpeedButton_Small_Down"));
    // The hidden state of this button doubles as the mode flag: compactMode() reports compact as
    // soon as it is not hidden. Hiding it here makes the window start in full mode, so do not show
    // or hide it for another purpose.
    SpeedButton_Small_Down->hide();
    SpeedButtonPrint = makeButton(PanelMenu, QStringLiteral(":/icons/print.png"),
                                  QStringLiteral("SpeedButtonPrint"));
    SpeedButton_Edit = makeButton(PanelMenu, QStringLiteral(":/icons/edit.png"),
                                  QStringLiteral("SpeedButton_Edit"));
    SpeedButtonPSE = makeButton(PanelMenu, QStringLiteral(":/icons/chart.png"),
                                QStringLiteral("SpeedButtonPSE"));
    SpeedButtonSearch = makeButton(PanelMenu, QStringLiteral(":/icons/search.png"),
                                   QStringLiteral("SpeedButtonSearch"));
    SpeedButtonSetting = makeButton(PanelMenu, QStringLiteral(":/icons/settings.png"),
                                    QStringLiteral("SpeedButtonSetting"));
    SpeedButtonManual = makeButton(PanelMenu, QStringLiteral(":/icons/manual.png"),
                                   QStringLiteral("SpeedButtonManual"));
    SpeedButtonManual->setToolTip(QStringLiteral("Manual"));
    SpeedButtonSpect = makeButton(PanelMenu, QStringLiteral(":/icons/spectrum.png"),
                                  QStringLiteral("SpeedButtonSpect"));
    SpeedButtonSelect = makeButton(PanelMenu, QStringLiteral(":/icons/select.png"),
                                   QStringLiteral("SpeedButtonSelect"));

    // Left edges run 2, 28, 54, 80, 106 and 132, which puts the right edge of the last button at
    // 155.
    int left = 2;
    for (QToolButton* b : {SpeedButton_Small_Up, SpeedButtonPrint, SpeedButton_Edit,
                           SpeedButtonPSE, SpeedButtonSearch, SpeedButtonSetting}) {
        b->move(left, 1);
        left += 26;
    }
    // Both mode buttons occupy the same spot, and the two click handlers swap which of them is
    // visible.
    SpeedButton_Small_Down->move(SpeedButton_Small_Up->pos());

    DBNavigator1 = new QFrame(PanelMenu);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    auto* nav = new QHBoxLayout(DBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    const QStyle::StandardPixmap navIcons[4] = {QStyle::SP_MediaSkipBackward,
                                                QStyle::SP_MediaSeekBackward,
                                                QStyle::SP_MediaSeekForward,
                                                QStyle::SP_MediaSkipForward};
    // The loop index is the command code that MoveRecord understands: 0 first, 1 previous, 2 next,
    // 3 last. The icon order must therefore match the cases there. Four buttons of 22 px fill the
    // 88 px frame exactly.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(DBNavigator1);
        b->setIcon(style()->standardIcon(navIcons[i]));
        b->setAutoRaise(true);
        b->setFixedSize(22, 23);
        nav->addWidget(b);
        DBNavigatorButtons[i] = b;
        connect(b, &QToolButton::clicked, this, [this, i] {
            // The move has to come first, because DBNavigator1Click reads the number and symbol of
            // the record that is current by then.
            MoveRecord(i);
            DBNavigator1Click(this);
        });
    }
    DBNavigator1->setFixedSize(88, 23);

    Panel3 = new QFrame(PanelMenu);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* links = new QHBoxLayout(Panel3);
    links->setContentsMargins(4, 0, 4, 0);
    // The two picture links frame the web label: web search left, X-ray search right.
    ImageLabel1 = new QLabel(Panel3);
    ImageLabel1->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(18, 18));
    LabelWWW = new QLabel(Panel3);
    LabelWWW->setAlignment(Qt::AlignCenter);
    ImageLabel2 = new QLabel(Panel3);
    ImageLabel2->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(18, 18));
    ImageLabel1->setObjectName(QStringLiteral("ImageLabel1"));
    LabelWWW->setObjectName(QStringLiteral("LabelWWW"));
    ImageLabel2->setObjectName(QStringLiteral("ImageLabel2"));
    links->setSpacing(8);
    for (QLabel* l : {ImageLabel1, LabelWWW, ImageLabel2}) {
        // The text label alone takes the spare width; the two pictures keep their own size at the
        // edges of the strip.
        links->addWidget(l, l == LabelWWW ? 1 : 0);
        l->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so eventFilter turns mouse releases on these three
        // labels into calls of their click handlers.
        l->installEventFilter(this);
    }
    Panel3->setFixedSize(250, 23);

    LabelElementMainForm = new QLabel(PanelMenu);
    LabelElementMainForm->setObjectName(QStringLiteral("LabelElementMainForm"));
    // The caption ("95  Am") fits the 41 px between its place and the spectrum icon.
    LabelElementMainForm->setStyleSheet(QStringLiteral(
        "color: grey; font-weight: bold; font-family: 'Liberation Sans'; font-size: 11px;"));
    // Placed again whenever its caption changes its width.
    LabelElementMainForm->installEventFilter(this);

    PopupMenu = new QMenu(this);
    PUSimulation = PopupMenu->addAction(QStringLiteral("Simulation"));
    PUMoseleyPlot = PopupMenu->addAction(QStringLiteral("Moseley-Plot"));
    PUElementchart = PopupMenu->addAction(QStringLiteral("Element chart"));
    PUSettings = PopupMenu->addAction(QStringLiteral("Settings"));
    PopupMenu->addSeparator();
    WebSearch1 = PopupMenu->addAction(QStringLiteral("WebSearch"));
    AdvancedXRaysearch1 = PopupMenu->addAction(QStringLiteral("Adv. X-ray search"));
    PopupMenu->addSeparator();
    Manual1 = PopupMenu->addAction(QStringLiteral("Manual"));
    Forum = PopupMenu->addAction(QStringLiteral("Forum (Discussion)"));
    Service1 = PopupMenu->addAction(QStringLiteral("Service"));
    PopupMenu->addSeparator();
    Iconbar1 = PopupMenu->addAction(QStringLiteral("Icon bar adjustment"));
    connect(PanelMenu, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu->popup(PanelMenu->mapToGlobal(p)); });

    connect(SpeedButton_Small_Up, &QToolButton::clicked, this, [this] { SpeedButton_Small_UpClick(this); });
    connect(SpeedButton_Small_Down, &QToolButton::clicked, this, [this] { SpeedButton_Small_DownClick(this); });
    connect(SpeedButtonPrint, &QToolButton::clicked, this, [this] { SpeedButtonPrintClick(this); });
    connect(SpeedButton_Edit, &QToolButton::clicked, this, [this] { SpeedButton_EditClick(this); });
    connect(SpeedButtonPSE, &QToolButton::clicked, this, [this] { SpeedButtonPSEClick(this); });
    connect(SpeedButtonSearch, &QToolButton::clicked, this, [this] { SpeedButtonSearchClick(this); });
    connect(SpeedButtonSetting, &QToolButton::clicked, this, [this] { SpeedButtonSettingClick(this); });
    connect(SpeedButtonManual, &QToolButton::clicked, this, [this] { SpeedButtonManualClick(this); });
    connect(SpeedButtonSpect, &QToolButton::clicked, this, [this] { SpeedButtonSpectClick(this); });
    connect(SpeedButtonSelect, &QToolButton::clicked, this, [this] { SpeedButtonSelectClick(this); });
    connect(PUSimulation, &QAction::triggered, this, [this] { PUSimulationClick(this); });
    connect(PUMoseleyPlot, &QAction::triggered, this, [this] { PUMoseleyPlotClick(this); });
    connect(PUElementchart, &QAction::triggered, this, [this] { PUElementchartClick(this); });
    connect(PUSettings, &QAction::triggered, this, [this] { PUSettingsClick(this); });
    connect(WebSearch1, &QAction::triggered, this, [this] { ImageLabel1Click(this); });
    connect(AdvancedXRaysearch1, &QAction::triggered, this, [this] { AdvancedXRaysearch1Click(this); });
    connect(Manual1, &QAction::triggered, this, [this] { Manual1Click(this); });
    connect(Forum, &QAction::triggered, this, [this] { ForumClick(this); });
    connect(Service1, &QAction::triggered, this, [this] { Service1Click(this); });
    connect(Iconbar1, &QAction::triggered, this, [this] { Iconbar1Click(this); });

    // The banner is a child of the window but belongs to no layout, so it floats over the grids.
    // TimerStartTimer positions, shows and raises it, and FormResize keeps it centred. Without the
    // filled background the grid would show through it.
    Panel_2_0 = new QFrame(this);
    Panel_2_0->setObjectName(QStringLiteral("Panel_2_0"));
    Panel_2_0->setFrameShape(QFrame::Panel);
    Panel_2_0->setFixedSize(321, 60);
    auto* banner = new QVBoxLayout(Panel_2_0);
    auto* title = new QLabel(QStringLiteral("Orvane 2.xx"), Panel_2_0);
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    title->setFont(big);
    LabelTenYears = new QLabel(QStringLiteral("Ten years Orvane data base and spectra simulation"),
                               Panel_2_0);
    LabelTenYears->setAlignment(Qt::AlignCenter);
    QFont note = LabelTenYears->font();
    note.setPointSizeF(note.pointSizeF() * 0.85);
    LabelTenYears->setFont(note);
    banner->setContentsMargins(4, 4, 4, 4);
    banner->setSpacing(2);
    banner->addWidget(title);
    banner->addWidget(LabelTenYears);
    Panel_2_0->setAutoFillBackground(true);
    Panel_2_0->hide();
}

// DBGrid2 and DBGrid2a are two views of one model in different font sizes, so loading or reloading
// GridModel serves both. DBGrid1 and DBGrid3 have an edit model each, filled when EditClick enters
// their view. DBGrid2 is the one left visible at the start.
void TORVANE::buildGrids()
{
    GridModel = new ElementGridModel(this);
    DBGrid2 = makeGrid(this, QStringLiteral("DBGrid2"));
    DBGrid2a = makeGrid(this, QStringLiteral("DBGrid2a"));
    DBGrid1 = makeGrid(this, QStringLiteral("DBGrid1"));
    DBGrid3 = makeGrid(this, QStringLiteral("DBGrid3"));
    DBGrid2->setModel(GridModel);
    DBGrid2a->setModel(GridModel);
    EditModel1 = new TableEditModel(this);
    EditModel3 = new TableEditModel(this);
    DBGrid1->setModel(EditModel1);
    DBGrid3->setModel(EditModel3);
    for (QTableView* g : {DBGrid1, DBGrid3}) {
        // These two grids edit single cells, so the read-only and whole-row settings from makeGrid
        // are replaced. A double click, the platform's edit key or simply typing opens the cell
        // editor.
        g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                           | QAbstractItemView::AnyKeyPressed);
        g->setSelectionBehavior(QAbstractItemView::SelectItems);
        g->verticalHeader()->setDefaultSectionSize(19);
        g->horizontalHeader()->setDefaultSectionSize(72);
    }
    DBGrid3->setFrameShape(QFrame::NoFrame);
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPixelSize(8);
    DBGrid2a->setFont(small);
    // The header and the rows of the small-font grid follow its font.
    DBGrid2a->horizontalHeader()->setFont(small);
    // Row height follows the 8 px font with 3 px to spare. The minimum section size is set to the
    // same value because a style's larger minimum would otherwise limit how low the rows can get.
    const int smallRow = QFontMetrics(small).height() + 3;
    DBGrid2a->verticalHeader()->setMinimumSectionSize(smallRow);
    DBGrid2a->verticalHeader()->setDefaultSectionSize(smallRow);
    DBGrid2->verticalHeader()->setDefaultSectionSize(19);
    DBGrid2a->hide();
    DBGrid1->hide();
    DBGrid3->hide();
    for (QTableView* g : {DBGrid2, DBGrid2a}) {
        // Key releases reach DBGrid2KeyUp through this filter, so moving with the arrow keys
        // updates the caption just as a mouse click does.
        g->installEventFilter(this);
        connect(g, &QTableView::clicked, this, [this] { DBGrid2MouseUp(this); });
        connect(g, &QTableView::doubleClicked, this, [this] { DBGrid2DblClick(this); });
        // Enter on a row opens the element as a double click does.
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            // Qt treats the main Return key and the keypad's Enter as different keys, hence two
            // shortcuts per grid. WidgetShortcut limits them to the grid that has the focus, so
            // Enter keeps its usual meaning elsewhere, such as in the cell editors of DBGrid1.
            auto* enter = new QShortcut(QKeySequence(key), g);
            enter->setContext(Qt::WidgetShortcut);
            connect(enter, &QShortcut::activated, this, [this] { DBGrid2DblClick(this); });
        }
    }
}

// Picks between the two font sizes of the element table. Code that needs the current row of that
// table should go through here, not through DBGrid2 directly, since one of the pair is hidden.
QTableView* TORVANE::mainGrid() const
{
    return TableFontsSmaller > 0 ? DBGrid2a : DBGrid2;
}

bool TORVANE::compactMode() const
{
    // isHidden() reflects the button's own flag, whereas isVisible() would also be false while the
    // main window has not been shown. That matters because applyStartPlacement can enter compact
    // mode before the first show.
    return !SpeedButton_Small_Down->isHidden();
}

void TORVANE::RequestTerminate()
{
    // Set before the exit is queued, so that a close event arriving in between skips FormClose.
    // The queued call also works when the event loop has not started yet; a direct exit() at that
    // point would have no effect.
    TerminateRequested = true;
    // exit() rather than quit(): it ends the loop without closing the windows, so no
    // close handler writes settings on the way out.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------
// Creation

void TORVANE::FormCreate(QObject*)
{
    using namespace orvane;
    // File names are appended to this path without a separator, as in the next test and in
    // CopyFormImageToClipboard, so it has to end with one.
    ProgramDir = ResolveProgramDir(QCoreApplication::applicationDirPath());

    // The presence of the control file selects external control. Two results of this block are
    // used further down, so it must stay first: PluginStart goes into OpenTables, and the enabled
    // state of TimerExternControl goes into ReadStartSettings.
    if (QFileInfo::exists(ProgramDir + QStringLiteral("orvane.ctr"))) {
        setVisible(false);
        sys::processMessages();
        TimerExternControl->setEnabled(true);
        move(-100, -100);
        setWindowFlag(Qt::WindowMinimizeButtonHint, false);
        setWindowFlag(Qt::WindowMaximizeButtonHint, false);
        PluginStart = 1;
    }

    DbaseTableAccess access1(Table1), access2(Table2);
    const TableOpenResult opened = OpenTables(access1, access2, ProgramDir, PluginStart != 0);
    // RequestTerminate only queues the exit, so after a failed open the rest of this method still
    // runs. Code added below must cope with tables that are not open.
    if (opened.exception || opened.code > 0) {
        TimerTestDataHandling->setEnabled(false);
        TimerStart->setEnabled(false);
        ReportTableOpenFailure(opened, ProgramDir);
        RequestTerminate();
    } else {
        // The data check is started only once both tables have opened; on the failure path the
        // timer stays off because the program is ending anyway.
        TimerTestDataHandling->setEnabled(true);
    }

    const MainWindowSettings settings = ReadStartSettings(TimerExternControl->enabled());
    applyStartPlacement(settings);

    // The language has to be stored before the texts are applied and the grid model is loaded,
    // since both take LanguageGerman as input.
    LanguageGerman = settings.language;
    orvane::dialogs::setGerman(LanguageGerman != 0);
    SetVersionTexts();
    ApplyLanguageTexts();
    MethodEpma = settings.method;

    GridModel->load(&Table1, LanguageGerman);

    WriteRunningPath();
    // A negative top would leave the title bar above the screen. Only the top is corrected: a
    // window still at (-100, -100) from the external-control start ends up at (-100, 0).
    if (y() < 0)
        move(x(), 0);
    ClearMdlResultCells();
    ApplyScreenScale();
    // The width must be final before the centring below, which halves it. On an available area of
    // 1920 x 1080 the centre is (959, 539), so a 596 x 400 window goes to (661, 339).
    resize(MainWindowWidth(), height());
    if (centreOnScreen_) {
        // No stored position yet: the window opens in the middle of the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

    // Comes last because it measures the text of the loaded rows and multiplies by ScreenScale.
    fitGridColumns();
}

void TORVANE::fitGridColumns()
{
    // The design widths are the minimum; a column widens to its widest text in the grid's
    // own font, so energies of 10 keV and more and long overlap notes stay readable.
    const int scaledColumn = static_cast<int>(44 * static_cast<double>(ScreenScale));
    // At a scale of 1.0 the three design widths are 26, 88 and 44 px (44 * 6 / 10 is cut to 26);
    // at 1.25 they are 33, 110 and 55 px.
    const int narrow = scaledColumn * 6 / 10;
    const int wide = scaledColumn * 2;
    for (QTableView* g : {DBGrid2, DBGrid2a}) {
        g->horizontalHeader()->setDefaultSectionSize(scaledColumn);
        // The two grids are measured separately because their fonts differ, although the text
        // comes from the same model.
        const QFontMetrics cellMetrics(g->font());
        const QFontMetrics headerMetrics(g->horizontalHeader()->font());
        // Room the cell and header painters keep beside the text.
        const int cellPad = 2 * (g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1) + 4;
        const int headerPad = 2 * g->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, g) + 4;
        for (int c = 0; c < GridModel->columnCount(); ++c) {
            // Columns 0 and 1, which hold the atomic number and symbol, and those from 28 on start
            // narrow; 2 and 27 start wide; the rest start at the scaled width. The header text and
            // then the cells of each row can only enlarge that value. A change to the model's
            // column order has to be followed here.
            int width = (c <= 1 || c >= 28) ? narrow : (c == 2 || c == 27) ? wide : scaledColumn;
            const QString title = GridModel->headerData(c, Qt::Horizontal).toString();
            width = std::max(width, headerMetrics.horizontalAdvance(title) + headerPad);
            for (int r = 0; r < GridModel->rowCount(); ++r)
                width = std::max(width, cellMetrics.horizontalAdvance(GridModel->cellText(r, c)) + cellPad);
            g->setColumnWidth(c, width);
        }
    }
}

void TORVANE::applyStartPlacement(const MainWindowSettings& s)
{
    // The font choice is applied even when no placement was read, because mainGrid() already
    // answers according to TableFontsSmaller and the visible grid has to agree with it.
    if (TableFontsSmaller > 0) {
        DBGrid2a->show();
        DBGrid2->hide();
    }
    if (!s.placementRead)
        return;
    // A stored position is applied at once. Centring is only noted in centreOnScreen_ and done at
    // the end of FormCreate, because the window does not have its final width yet.
    if (s.positionStored)
        orvane::ui::placeInsideScreen(this, QPoint(s.left, s.top));
    else
        centreOnScreen_ = true;
    // The codes are those FormClose stores: 0 normal, 1 minimised, 2 maximised. With 2 the stored
    // compact flag is not looked at, so a window closed while maximised reopens with its table.
    if (s.windowState != 2) {
        if (s.windowState == 1)
            setWindowState(Qt::WindowMinimized);
        if (s.small) {
            SpeedButton_Small_UpClick(this);
            // The layout check after the first resize compares the window state with the
            // one it saw last; starting in compact mode is not a state change that should
            // bring the table back.
            LastWindowState = static_cast<byte_flag>(s.windowState);
        }
    } else {
        if (!PluginMode)
            TimerVisualControl->setEnabled(true);
        // A stored maximised state is honoured only when FullSizeLogic is 1; otherwise the window
        // opens in its normal state.
        setWindowState(FullSizeLogic == 1 ? Qt::WindowMaximized : Qt::WindowNoState);
    }
}

// ---------------------------------------------------------------------------------------
// Closing

void TORVANE::FormClose(QObject*)
{
    // When PluginCloseCleanup returns true nothing is stored, so the window place and settings of
    // a normal run are left as they were.
    if (PluginCloseCleanup())
        return;
    MainWindowCloseState state;
    state.small = compactMode();
    state.maximised = isMaximized();
    state.left = x();
    state.top = TopToStore(y(), screen() ? screen()->availableGeometry().top() : 0);
    // Minimised is tested first, so a window that is both minimised and maximised is stored as 1.
    // The numbers must stay in step with applyStartPlacement.
    state.windowState = isMinimized() ? 1 : (isMaximized() ? 2 : 0);
    // Clearing the last error first ensures that a code found after a failed write belongs to this
    // write and not to an earlier one. If the write fails without leaving a code, the storage file
    // is probed so that the message can still give a reason.
    orvane::sys::setLastWriteError(0);
    if (!WriteCloseSettings(state)) {
        const int error = orvane::sys::lastWriteError() != 0
                              ? orvane::sys::lastWriteError()
                              : orvane::sys::probeWriteFailure(orvane::registry::storageFile());
        orvane::dialogs::messageBox(
            orvane::dialogs::writeFailureText(
                LanguageGerman != 0
                    ? QStringLiteral("Die Einstellungen (Fensterlage, Detektor, Kohlenstoffschicht) "
                                     "konnten nicht gespeichert werden.")
                    : QStringLiteral("The settings (window place, detector, carbon coat) could not be stored."),
                error, LanguageGerman != 0),
            QString(), orvane::dialogs::Buttons::Ok, orvane::dialogs::Icon::Warning);
    }
}

void TORVANE::closeEvent(QCloseEvent* event)
{
    // After RequestTerminate the settings are not written, for instance when the tables could not
    // be opened. A normal close does run FormClose, and the flag set below keeps a second close
    // event from storing everything again.
    if (!TerminateRequested)
        FormClose(this);
    event->accept();
    // Closing the main window ends the program, whatever tool windows are open.
    TerminateRequested = true;
    // Queued so that this event is handled to its end before the loop stops.
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------
// Activation

void TORVANE::FormActivate(QObject*)
{
    // Runs on each activation, but everything after the FirstActivation test belongs to the first
    // one only.
    ActiveFormCode = 0;
    if (FirstActivation == 0)
        return;
    Activating = 1;
    // Cleared before the message boxes below can appear. Closing such a box activates the window
    // again, and with the flag still set the start checks would run a second time.
    FirstActivation = 0;
    StartStep = 0;
    // A Tag above 0 on StartForm means the data probe has failed, in which case the start sequence
    // is not begun. TimerStartTimer makes the same test on its ticks, as the failure may come
    // later.
    if (StartForm && StartForm->Tag == 0)
        TimerStart->setEnabled(true);

    const QDate today = orvane::sys::services().now().date();
    const UpdateReminder reminder = DecideUpdateReminder(today.month(), today.year(), ReleaseMonth,
                                                         ReleaseYear, UpdateYears, UpdateYearStored);
    // The decision returns an updated UpdateYears along with the two flags. Of these,
    // UpdateReminderDue is what TimerStartTimer later passes on to decide whether to ask the
    // update question.
    UpdateYears = reminder.updateYears;
    UpdateReminderDue = reminder.reminderDue ? 1 : 0;
    UpdateLabelDue = reminder.labelDue ? 1 : 0;

    // A missing table file ends the start: the user is told its name and close() leads through
    // closeEvent to the end of the program. An error during the check is only reported, and the
    // start goes on.
    const TableDateCheck tables = CheckTableDates(ProgramDir);
    if (!tables.missingFile.isEmpty()) {
        orvane::dialogs::showMessage(MissingTableText(tables.missingFile));
        Activating = 0;
        close();
        return;
    }
    if (tables.error)
        orvane::dialogs::showMessage(QString::fromLatin1(kDataError10Text));
    // Changed tables are flagged in two places, by asterisks in FormSelectEditMosely and by a
    // label on the start form. The other branch empties the asterisk label so that no earlier mark
    // remains.
    if (tables.changed) {
        if (FormSelectEditMosely) {
            FormSelectEditMosely->LabelChanged->setText(QStringLiteral("***"));
            FormSelectEditMosely->LabelChanged->show();
        }
        if (StartForm)
            StartForm->LabelChangedDatabase->show();
    } else if (FormSelectEditMosely) {
        FormSelectEditMosely->LabelChanged->setText(QString());
    }
    Activating = 0;
}

void TORVANE::TimerStartTimer(QObject*)
{
    if (StartForm && StartForm->Tag > 0) {
        // The data probe failed: the watchdog restarts the program; the show ends here.
        TimerStart->setEnabled(false);
        if (StartForm->isVisible())
            StartForm->close();
        StartStep = 0;
        Panel_2_0->hide();
        return;
    }
    // Steps count from 1 at one per tick of 500 ms, so step 4 comes about two seconds after the
    // timer was enabled. DecideStartStep chooses what happens at which step; the code below only
    // carries out its answer, and several actions may fall on one tick.
    StartStep = StartStep + 1;
    StartStepInput in;
    in.step = StartStep;
    in.externalControl = ExternalControlMode != 0;
    in.pluginMode = PluginMode != 0;
    in.demoVisible = FormDemo && FormDemo->isVisible();
    in.bannerShown = BannerShown != 0;
    in.reminderDue = UpdateReminderDue == 1;
    const StartStepAction a = DecideStartStep(in);

    // The banner is moved before it is shown, so it does not appear first in its old place. Its
    // top lies 60 px below the 26 px icon bar, at 86.
    if (a.centreBanner)
        Panel_2_0->move(CentredLeft(width(), Panel_2_0->width()), PanelMenu->height() + 60);
    if (a.showBanner) {
        Panel_2_0->show();
        Panel_2_0->raise();
        BannerShown = 1;
    }
    if (a.showStartForm && StartForm) {
        StartForm->show();
        // Lets the start form paint itself now, without waiting for control to return to the event
        // loop.
        orvane::sys::processMessages();
    }
    if (a.hideBanner)
        Panel_2_0->hide();
    if (a.closeStartForm && StartForm)
        StartForm->close();
    // The stop is carried out before the question box opens. That box runs an event loop of its
    // own, in which further ticks would otherwise still arrive and advance the sequence.
    if (a.stopTimer) {
        TimerStart->setEnabled(false);
        StartStep = 0;
    }
    if (!a.askUpdate)
        return;
    orvane::sys::services().beep();
    // Yes opens the settings with the arrow that points at the update link, Cancel calls
    // PostponeUpdateReminder, and No changes nothing.
    const orvane::dialogs::Answer answer = orvane::dialogs::messageBox(
        UpdateQuestionText(LanguageGerman), QString(), orvane::dialogs::Buttons::YesNoCancel,
        orvane::dialogs::Icon::Question);
    if (answer == orvane::dialogs::Answer::Yes) {
        if (FormSettings) {
            FormSettings->PanelUpdateArrow->show();
            openSettingsDialog();
        }
    } else if (answer == orvane::dialogs::Answer::Cancel) {
        PostponeUpdateReminder();
    }
}

// ---------------------------------------------------------------------------------------
// Data watchdog

void TORVANE::TimerTestDataHandlingTimer(QObject*)
{
    // Switched off first, which makes each enabling good for one check: a slow probe or a message
    // box cannot be overtaken by the next tick. Whoever wants another check has to enable the
    // timer again, as EditClick does after a failed reopen.
    TimerTestDataHandling->setEnabled(false);
    // Tag carries the state of the data check into the decision. The callback does the actual
    // probing through ElementSelection; if that window does not exist the Tag is set to 1 instead.
    // Any outcome other than Idle ends this process.
    const WatchdogOutcome outcome = RunWatchdogTick(
        TimerTestDataHandling->Tag,
        [this] {
            if (ElementSelection)
                ElementSelection->TestDataBase();
            else
                TimerTestDataHandling->Tag = 1;
        },
        ExecutableName());
    if (outcome != WatchdogOutcome::Idle)
        RequestTerminate();
}

// ---------------------------------------------------------------------------------------
// Layout: compact icon bar and full window

void TORVANE::SpeedButton_Small_UpClick(QObject*)
{
    // FormResize hands this flag to its decision, so that the resizes made here can be told from
    // those of the user. It is cleared only after processMessages(), since resize events may be
    // delivered during that call.
    LayoutChanging = 1;
    // Zero means the height of the strip is not known yet. It has to be worked out before the grid
    // is hidden below, because the grid's current height goes into it; later calls reuse the
    // stored value.
    if (SmallBarHeight == 0) {
        // Before the window was first shown its layout has not sized the grid yet; the grid
        // then takes all the height below the icon bar.
        const int gridHeight = isVisible() ? viewGrid()->height() : height() - PanelMenu->height();
        SmallBarHeight = CompactBarHeight(height(), gridHeight);
    }
    // Under external control the grid is left shown and only the window height shrinks.
    if (!TimerExternControl->enabled())
        viewGrid()->hide();
    // The layouts hold the window at least as high as the grid needs until they have seen
    // the grid go: the grid area's own layout first, then the window's, so that the strip
    // is the icon bar alone however compact mode is reached.
    if (QWidget* area = viewGrid()->parentWidget(); area && area->layout())
        area->layout()->activate();
    if (layout())
        layout()->activate();
    // A normal window takes the design width times the screen scale. A maximised one keeps its
    // width and records 0 in CompactWidth.
    if (!isMaximized()) {
        CompactWidth = static_cast<int>(kMainDesignWidth * static_cast<double>(ScreenScale));
        resize(CompactWidth, SmallBarHeight);
    } else {
        CompactWidth = 0;
        resize(width(), SmallBarHeight);
    }
    // SavedTop is set when compact mode is left, so switching back returns the strip to the height
    // on the screen remembered then. Zero or less means there is nothing to restore.
    if (SavedTop > 0)
        move(x(), SavedTop);
    SpeedButton_Small_Up->hide();
    SpeedButton_Small_Down->show();
    orvane::sys::processMessages();
    LayoutChanging = 0;
}

void TORVANE::SpeedButton_Small_DownClick(QObject*)
{
    LayoutChanging = 1;
    // The grid is shown before the window grows, so the layout already counts it when the new
    // height arrives.
    viewGrid()->show();
    // Under external control the height is not touched. Otherwise a normal window returns to
    // FullWindowHeight, which TimerVisualControlTimer keeps up to date, and a maximised one asks
    // for 2000 px.
    if (!TimerExternControl->enabled())
        resize(width(), isMaximized() ? 2000 : FullWindowHeight);
    // The decision sees the top edge as it is after the resize. It returns the value to remember
    // for the next compact switch and, optionally, a new top for the full window; with no new top
    // the window stays where it is.
    const LeaveCompactPlacement placement = DecideLeaveCompactPlacement(y(), isMaximized());
    SavedTop = placement.savedTop;
    if (placement.newTop)
        move(x(), *placement.newTop);
    SpeedButton_Small_Up->show();
    SpeedButton_Small_Down->hide();
    orvane::sys::processMessages();
    LayoutChanging = 0;
}

// Called before web pages and documents are opened. It runs the whole compact switch again, which
// brings the strip back to its width, height and remembered top; in full mode it does nothing.
void TORVANE::reapplyCompact()
{
    if (compactMode())
        SpeedButton_Small_UpClick(this);
}

void TORVANE::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize(this);
}

void TORVANE::FormResize(QObject*)
{
    // The state is gathered into a plain structure and judged by DecideResizeHeights, which
    // returns optional values: an empty one means leave that height alone.
    ResizeInput in;
    in.height = height();
    in.smallBarHeight = SmallBarHeight;
    in.panelMenuHeight = PanelMenu->height();
    in.layoutChanging = LayoutChanging != 0;
    in.compact = compactMode();
    in.gridVisible = !viewGrid()->isHidden();
    in.externControl = TimerExternControl->enabled();
    in.firstActivation = FirstActivation != 0;
    const ResizeHeights heights = DecideResizeHeights(in);
    // This resize raises another resize event and so re-enters FormResize. The chain ends once no
    // height is returned or the height is already right, because Qt sends no event for an
    // unchanged size.
    if (heights.windowHeight)
        resize(width(), *heights.windowHeight);
    if (heights.smallBarHeight)
        SmallBarHeight = *heights.smallBarHeight;

    // These controls are outside any layout, so their places are worked out from the new width on
    // each resize. The caption is placed last because its left edge depends on the other positions
    // and on its own width.
    const IconBarPositions p = ComputeIconBarPositions(width(), ScreenScale, IconBarAdjust);
    DBNavigator1->move(p.navigator, 1);
    Panel3->move(p.webStrip, 1);
    SpeedButtonManual->move(p.manual, 1);
    SpeedButtonSpect->move(p.spect, 1);
    SpeedButtonSelect->move(p.select, 1);
    LabelElementMainForm->move(ElementLabelLeft(p, LabelElementMainForm->width()), 5);
    UpdateManualButtonVisibility();
    // Changes of window state are not judged here but on the tick of this timer, 200 ms later,
    // when the change has had time to settle.
    if (!PluginMode)
        TimerVisualControl->setEnabled(true);
    // Only the horizontal place is renewed; the banner keeps the top that TimerStartTimer gave it.
    if (!Panel_2_0->isHidden())
        Panel_2_0->move(CentredLeft(width(), Panel_2_0->width()), Panel_2_0->y());
}

void TORVANE::TimerVisualControlTimer(QObject*)
{
    // One check per enabling; the next resize enables the timer again.
    TimerVisualControl->setEnabled(false);
    VisualControlInput in;
    in.state = isMinimized() ? kStateMinimised : (isMaximized() ? kStateMaximised : kStateNormal);
    in.lastState = LastWindowState;
    in.compact = compactMode();
    in.width = width();
    in.height = height();
    in.fullSizeLogic = FullSizeLogic;
    in.scale = ScreenScale;
    // Compares the present window state with the last one seen. The full height is recorded even
    // if the state has not changed, because SpeedButton_Small_DownClick needs it to restore the
    // window.
    const VisualControlDecision d = DecideVisualControl(in);
    if (d.fullWindowHeight)
        FullWindowHeight = *d.fullWindowHeight;
    if (!d.stateChanged)
        return;
    // Has to be stored before compact mode is left. That call resizes the window, which enables
    // this timer again, and the next tick would otherwise see the same state change once more.
    LastWindowState = static_cast<byte_flag>(in.state);
    if (d.leaveCompact)
        SpeedButton_Small_DownClick(this);
    if (d.left && d.width) {
        // y() is the frame's top, setGeometry places the client area: the frame stays on
        // the screen with its title bar.
        const QRect frame = frameGeometry();
        const QRect client = geometry();
        const QRect area = screen() ? screen()->availableGeometry() : frame;
        // The differences passed in are the thickness of the frame above and below the client
        // area. With a frame top of 100 and a client top of 130 the title bar counts as 30 px.
        // They are measured after leaving compact mode, so they describe the current window.
        const ClientSpan span = KeepFrameOnScreen(frame.top(), client.height(), client.top() - frame.top(),
                                                  frame.bottom() - client.bottom(), area.top(), area.height());
        setGeometry(*d.left, span.top, *d.width, span.height);
    }
}

// A free function, so other windows can call it without holding a pointer to the main window. The
// result depends on the caption text and the window width, so it must be called after either has
// changed, as showElementCaption and FormResize do.
void UpdateManualButtonVisibility()
{
    if (!ORVANE)
        return;
    ORVANE->SpeedButtonManual->setVisible(
        !ManualButtonHidden(ORVANE->LabelElementMainForm->text(), ORVANE->width(), ScreenScale));
}

void TORVANE::Iconbar1Click(QObject*)
{
    if (!FormAdjust)
        return;
    // Centres the adjustment window on the main window: with the main centre at (500, 300), a 200
    // x 100 window goes to (400, 250) before placeInsideScreen has its say. Showing, raising and
    // activating also brings forward a window that is already open.
    const QRect main = frameGeometry();
    orvane::ui::placeInsideScreen(FormAdjust, main.center() - QPoint(FormAdjust->width() / 2, FormAdjust->height() / 2));
    FormAdjust->show();
    FormAdjust->raise();
    FormAdjust->activateWindow();
}

// ---------------------------------------------------------------------------------------
// Grids, table views and the current record

QTableView* TORVANE::viewGrid() const
{
    // Returns the grid the user is meant to see in the current view: 1 and 2 are the two editable
    // tables, anything else the element table. The layout code hides and shows whatever is
    // returned, so TableViewState must change together with the grids, as in EditClick.
    switch (TableViewState) {
    case 1: return DBGrid1;
    case 2: return DBGrid3;
    default: return mainGrid();
    }
}

QString TORVANE::currentRecordField(int column) const
{
    // In the first edit view the record is taken from the row being edited. The column is found by
    // field name because the edit model has its own column order; 0 stands for the atomic number
    // and any other value for the symbol. If no cell is current or the field is missing, the main
    // grid answers.
    if (TableViewState == 1 && !DBGrid1->isHidden()) {
        const QModelIndex i = DBGrid1->currentIndex();
        const QString field = column == 0 ? QStringLiteral("ATOMIC_NR") : QStringLiteral("EL_SYMB");
        if (i.isValid()) {
            for (int c = 0; c < EditModel1->columnCount(); ++c)
                if (EditModel1->headerData(c, Qt::Horizontal).toString() == field)
                    return EditModel1->cellText(i.row(), c).trimmed();
        }
    }
    const QModelIndex current = mainGrid()->currentIndex();
    // With no current row the first record is used, so a number is available before the user has
    // clicked anything.
    const int row = current.isValid() ? current.row() : 0;
    return GridModel->cellText(row, column).trimmed();
}

// Keeps both element grids, the first edit grid and the table cursor on one record. An index
// outside the model is ignored, which also covers an empty table.
void TORVANE::selectRecordRow(int row)
{
    if (row < 0 || row >= GridModel->rowCount())
        return;
    for (QTableView* g : {DBGrid2, DBGrid2a}) {
        g->setCurrentIndex(GridModel->index(row, 0));
        g->selectRow(row);
        g->scrollTo(GridModel->index(row, 0));
    }
    // The edit model may hold fewer rows, for example none before its first load. The current
    // column is kept, so stepping through records stays in the same field; without a current cell,
    // column -1 becomes 0.
    if (row < EditModel1->rowCount()) {
        const int column = std::max(0, DBGrid1->currentIndex().column());
        DBGrid1->setCurrentIndex(EditModel1->index(row, column));
    }
    try {
        // Grid rows count from 0 and table records from 1, so row 0 is record 1.
        if (Table1.active())
            Table1.moveTo(row + 1);
    } catch (const std::exception&) {
        // The grids show the row; the table cursor follows only as a convenience.
    }
}

void TORVANE::MoveRecord(int button)
{
    const int rows = GridModel->rowCount();
    if (rows == 0)
        return;
    // Steps are counted from the grid the user is working in, which in the first edit view is
    // DBGrid1.
    const QTableView* grid = TableViewState == 1 ? DBGrid1 : mainGrid();
    const int current = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
    int row = current;
    switch (button) {
    case 0: row = 0; break;
    // Both single steps stop at the ends instead of wrapping: with 90 rows, next on row 89 stays
    // at 89 and previous on row 0 stays at 0.
    case 1: row = std::max(0, current - 1); break;
    case 2: row = std::min(rows - 1, current + 1); break;
    default: row = rows - 1; break;
    }
    selectRecordRow(row);
}

void TORVANE::EditClick(QObject*)
{
    // Compact mode hides the grid, so the full window is restored first. This must come before
    // TableViewState changes, because the restore shows the grid of the view that is still
    // current.
    if (compactMode())
        SpeedButton_Small_DownClick(this);
    // Remembered before the switch, so that the edit view opens on the record selected in the
    // element table.
    const int row = mainGrid()->currentIndex().isValid() ? mainGrid()->currentIndex().row() : 0;
    TableViewState = NextTableView(TableViewState);
    if (TableViewState == 1) {
        // Loaded on entry, so the view shows the table as it is now and not as it was on an
        // earlier visit.
        EditModel1->load(&Table1);
        DBGrid1->resizeColumnsToContents();
        mainGrid()->hide();
        DBGrid3->hide();
        DBGrid1->show();
        if (row < EditModel1->rowCount())
            DBGrid1->setCurrentIndex(EditModel1->index(row, 0));
    } else if (TableViewState == 2) {
        EditModel3->load(&Table2);
        DBGrid3->resizeColumnsToContents();
        DBGrid1->hide();
        mainGrid()->hide();
        DBGrid3->show();
    } else {
        // Read before the models are reloaded below; selectRecordRow then puts the grids back on
        // the record last edited. Without a current cell in DBGrid1 the row of the main grid is
        // used.
        const int editedRow = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : row;
        DBGrid1->hide();
        mainGrid()->show();
        DBGrid3->hide();
        // Reopen both tables so that the read-only grid and every query see the edits.
        Table1.close();
        Table2.close();
        orvane::sys::pause(100);
        bool reopened = true;
        for (orvane::dbase::Table* t : {&Table1, &Table2}) {
            // Caught per table, so a failure of the first does not stop the second from being
            // opened.
            try {
                t->open();
            } catch (const std::exception&) {
                reopened = false;
            }
        }
        GridModel->reload();
        // Edited values may be wider than the old ones, so the widths are measured again after the
        // reload.
        fitGridColumns();
        EditModel1->load(&Table1);
        EditModel3->load(&Table2);
        selectRecordRow(editedRow);
        if (!reopened) {
            // A table that cannot be opened again leaves the program without data: the
            // watchdog restarts it, as for any other data-access failure.
            TimerTestDataHandling->Tag = 2;
            // The Tag of 2 is set before enabling, because the tick hands it to RunWatchdogTick.
            TimerTestDataHandling->setEnabled(true);
        }
    }
}

void TORVANE::SpeedButton_EditClick(QObject*)
{
    // The edit button leads to this selection window and does not change the table view itself;
    // the switching between views is done in EditClick.
    if (!FormSelectEditMosely)
        return;
    FormSelectEditMosely->show();
    FormSelectEditMosely->raise();
    FormSelectEditMosely->activateWindow();
}

void TORVANE::PUEditClick(QObject* Sender) { SpeedButton_EditClick(Sender); }

void TORVANE::showElementCaption(bool fromNavigator)
{
    const QString number = currentRecordField(0);
    const QString symbol = currentRecordField(1);
    // A record has now been picked deliberately, and openElement passes this flag to DecidePick
    // when it chooses the element to open.
    FirstSelection = 0;
    LabelElementMainForm->setText(ElementCaption(number, symbol));
    // A change of width raises a Resize event on the label, and eventFilter answers it by placing
    // the label again. The caption needs no further positioning here.
    LabelElementMainForm->adjustSize();
    // The chart is recoloured only when stepping with the navigator; a click in the grid changes
    // the caption alone.
    if (fromNavigator && ElementChart) {
        ElementChart->ResetElementColours();
        ElementChart->SetElementColour(number, 255);
    }
    UpdateManualButtonVisibility();
}

void TORVANE::DBGrid2MouseUp(QObject*)
{
    const QModelIndex i = mainGrid()->currentIndex();
    // The clicked grid is already on this row; the call brings the other grids and the table
    // cursor along, so the caption and later queries refer to the same record.
    if (i.isValid())
        selectRecordRow(i.row());
    showElementCaption(false);
}

void TORVANE::DBGrid2KeyUp(QObject* Sender) { DBGrid2MouseUp(Sender); }

void TORVANE::DBNavigator1Click(QObject*) { showElementCaption(true); }

bool TORVANE::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LabelElementMainForm && event->type() == QEvent::Resize) {
        const IconBarPositions p = ComputeIconBarPositions(width(), ScreenScale, IconBarAdjust);
        LabelElementMainForm->move(ElementLabelLeft(p, LabelElementMainForm->width()), 5);
        // Returning false lets the label process its own resize as well; the filter only adds the
        // move.
        return false;
    }
    if (event->type() == QEvent::KeyRelease && (watched == DBGrid2 || watched == DBGrid2a)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key held down produces repeated release events marked as auto-repeat. Skipping them
        // refreshes the caption once, when the key is really let go.
        if (!key->isAutoRepeat())
            DBGrid2KeyUp(this);
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == LabelWWW)
            LabelWWWClick(this);
        else if (watched == ImageLabel1)
            ImageLabel1Click(this);
        else if (watched == ImageLabel2)
            ImageLabel2Click(this);
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Opening an element, the chart, the search and the simulation

void TORVANE::openElement(bool selectButton)
{
    // Common path for a double click in the grid and for the select button. DecidePick weighs the
    // element opened last against the current record, then both number fields,
    // CurrentAtomicNumber, the chart and the element window are brought to the chosen number.
    if (!ElementSelection)
        return;
    PickInput in;
    in.selectButton = selectButton;
    in.demoVisible = FormDemo && FormDemo->isVisible();
    in.currentAtomicNumber = CurrentAtomicNumber;
    in.recordNumber = currentRecordField(0);
    in.firstSelection = FirstSelection != 0;
    const PickResult pick = DecidePick(in);
    if (pick.clearFirstSelection)
        FirstSelection = 0;
    // An empty table has no record to open.
    if (pick.number.isEmpty())
        return;
    ElementSelection->AtNumber->setText(pick.number);
    ElementSelection->AtNumber2->setText(pick.number);
    CurrentAtomicNumber = pick.number;
    if (ElementChart) {
        // With the select button the chart carries out its own selection; otherwise it only moves
        // the highlight. CurrentAtomicNumber has to be set before, since the highlight uses it.
        if (selectButton) {
            ElementChart->SelectElement();
        } else {
            ElementChart->ResetElementColours();
            ElementChart->SetElementColour(CurrentAtomicNumber, 255);
        }
    }
    ElementSelection->show();
    if (ElementSelection->isMinimized())
        ElementSelection->showNormal();
    ElementSelection->raise();
    ElementSelection->activateWindow();
    // The window's activation refreshes it too, but only when it was not active already.
    ElementSelection->Refresh();
    // Each view that was in use is brought up to date for the new element. This happens after
    // Refresh(), and the absorption window is recalculated after its button handler has run.
    if (SpectrumViewActive)
        ElementSelection->SpectUpdate(this);
    if (IntensityViewActive)
        ElementSelection->SpeedButtonIntenClick(this);
    if (MacViewActive) {
        ElementSelection->SpeedButtonMACClick(this);
        if (FormMasco)
            FormMasco->ButtonEqualClick(this);
    }
    if (selectButton) {
        // Removing just the minimised bit brings the spectrum window back while keeping a
        // maximised state, which showNormal() would drop.
        if (SpectDisplay && SpectDisplay->isMinimized())
            SpectDisplay->setWindowState(SpectDisplay->windowState() & ~Qt::WindowMinimized);
        SimulationFromChart = 0;
        UpdateManualButtonVisibility();
    }
}

void TORVANE::DBGrid2DblClick(QObject*) { openElement(false); }
void TORVANE::SpeedButtonSelectClick(QObject*) { openElement(true); }

void TORVANE::SpeedButtonPSEClick(QObject*)
{
    if (ElementSelection) {
        const QString number = currentRecordField(0);
        ElementSelection->AtNumber->setText(number);
        ElementSelection->AtNumber2->setText(number);
    }
    if (!ElementChart)
        return;
    // The old colours are cleared first, or the element highlighted before would stay marked
    // beside the new one.
    ElementChart->ResetElementColours();
    ElementChart->SetElementColour(CurrentAtomicNumber, 255);
    ElementChart->HideConcentrations();
    ElementChart->show();
    if (ElementChart->isMinimized())
        ElementChart->showNormal();
    ElementChart->raise();
    ElementChart->activateWindow();
}

void TORVANE::PUElementchartClick(QObject* Sender) { SpeedButtonPSEClick(Sender); }

void TORVANE::SpeedButtonSearchClick(QObject*)
{
    // The element window is closed before a search starts, and the overlap window goes with it.
    if (ElementSelection && ElementSelection->isVisible()) {
        ElementSelection->close();
        if (OverlapShow && OverlapShow->isVisible())
            OverlapShow->close();
    }
    if (!FormEnergyInput)
        return;
    FormEnergyInput->show();
    FormEnergyInput->raise();
    FormEnergyInput->activateWindow();
}

void TORVANE::SpeedButtonSpectClick(QObject*)
{
    if (ElementChart)
        ElementChart->SpeedButtonSimulationClick(this);
    UpdateManualButtonVisibility();
    // A one-time start action: the first click switches to the icon bar, closes the element window
    // and turns the composer on. ComposerOnAtStart is cleared at the end, so later clicks just
    // open the simulation.
    if (ComposerOnAtStart != 0 && SimulStartDone == 0) {
        SpeedButton_Small_UpClick(this);
        if (ElementSelection)
            ElementSelection->close();
        orvane::sys::processMessages();
        if (SpecSetting) {
            // Switched on, never off: it may be on already.
            if (SpectDisplay && !SpectDisplay->Specimencomposer->isChecked())
                SpecSetting->SpeedButtonComposerClick(this);
            SpecSetting->close();
        }
        ComposerOnAtStart = 0;
    }
}

void TORVANE::PUSimulationClick(QObject* Sender) { SpeedButtonSpectClick(Sender); }

void TORVANE::openSettingsDialog()
{
    // Modal to the main window only: the detector dialog and the demonstration it opens
    // take clicks while the settings stay open.
    if (FormSettings->parentWidget() != this) {
        // The flags are passed along because setParent() with a parent alone would clear them and
        // turn the dialog into an embedded child widget. The parent test lets this block run once,
        // so finished is not connected again at each opening.
        FormSettings->setParent(this, FormSettings->windowFlags());
        // The language may have changed in the dialog.
        connect(FormSettings, &QDialog::finished, this, [this] {
            ApplyLanguageTexts();
            orvane::sys::processMessages();
        });
    }
    FormSettings->setWindowModality(Qt::WindowModal);
    // open() returns at once, unlike exec(), so nothing after this call may rely on the dialog
    // being closed. Work due on closing belongs in the finished handler above.
    FormSettings->open();
    FormSettings->raise();
    FormSettings->activateWindow();
}

void TORVANE::SpeedButtonSettingClick(QObject*)
{
    if (FormSettings) {
        // Marks this way of opening before the dialog appears. The update question in
        // TimerStartTimer opens the same dialog without this call.
        FormSettings->SetEntryFlag();
        openSettingsDialog();
    }
}

void TORVANE::PUSettingsClick(QObject* Sender) { SpeedButtonSettingClick(Sender); }

void TORVANE::PUMoseleyPlotClick(QObject*)
{
    if (FormMoseleyPlot)
        FormMoseleyPlot->FillChart();
}

// ---------------------------------------------------------------------------------------
// Language texts, web links, manual

void TORVANE::ApplyLanguageTexts()
{
    const MainWindowTexts t = MainTexts(LanguageGerman);
    setWindowTitle(t.caption);
    SpeedButton_Small_Down->setToolTip(t.smallDown);
    SpeedButton_Small_Up->setToolTip(t.smallUp);
    SpeedButtonPrint->setToolTip(t.print);
    SpeedButton_Edit->setToolTip(t.edit);
    SpeedButtonPSE->setToolTip(t.pse);
    SpeedButtonSelect->setToolTip(t.select);
    SpeedButtonSearch->setToolTip(t.search);
    SpeedButtonSpect->setToolTip(t.spect);
    SpeedButtonSetting->setToolTip(t.setting);
    // The text list may hold fewer than four entries; the remaining buttons then get an empty
    // tooltip instead of a read past its end.
    for (int i = 0; i < 4; ++i)
        DBNavigatorButtons[i]->setToolTip(i < t.navigator.size() ? t.navigator[i] : QString());
    ImageLabel1->setToolTip(t.imageLabel1);
    ImageLabel2->setToolTip(t.imageLabel2);
    PanelMenu->setToolTip(t.panelMenu);
    // The element grid's name beside the symbol follows the language.
    if (GridModel && GridModel->setLanguage(LanguageGerman) && GridModel->rowCount() > 0)
        fitGridColumns();
}

// WebLabelGerman belongs to this label alone and is separate from the program language, since
// TimerLogoTimer flips it to show the two versions in turn.
void TORVANE::applyWebLabel()
{
    const WebLabel l = WebLabelFor(WebLabelGerman);
    LabelWWW->setText(l.text);
    LabelWWW->setToolTip(l.hint);
    LabelWWW->setStyleSheet(l.green ? QStringLiteral("color: green; font-weight: bold;")
                                    : QStringLiteral("color: red; font-weight: bold;"));
}

void TORVANE::TimerLogoTimer(QObject*)
{
    // The timer ticks once a second, and WebLabelTick uses the counter LogoTicks to say on which
    // ticks the label changes.
    if (!WebLabelTick(LogoTicks))
        return;
    WebLabelGerman = !WebLabelGerman;
    applyWebLabel();
}

void TORVANE::LabelWWWClick(QObject*)
{
    reapplyCompact();
    // The target follows the version the label shows at the moment of the click, whereas the two
    // picture links follow the program language.
    StartWWW(WebLabelTarget(WebLabelGerman));
}

void TORVANE::ImageLabel1Click(QObject*)
{
    reapplyCompact();
    StartWWW(WebPage(LanguageGerman != 0, QString::fromLatin1(kPageWebSearch)));
}

void TORVANE::ImageLabel2Click(QObject*)
{
    reapplyCompact();
    StartWWW(WebPage(LanguageGerman != 0, QString::fromLatin1(kPageXraySearch)));
}

void TORVANE::AdvancedXRaysearch1Click(QObject* Sender) { ImageLabel2Click(Sender); }

void TORVANE::Manual1Click(QObject*)
{
    // The menu entries for manual, forum and service reuse the handlers of the settings dialog, so
    // a link is changed in one place. The dialog itself does not have to be open.
    if (FormSettings)
        FormSettings->LabelManClick(this);
}

void TORVANE::ForumClick(QObject*)
{
    if (FormSettings)
        FormSettings->LabelForumClick(this);
}

void TORVANE::Service1Click(QObject*)
{
    if (FormSettings)
        FormSettings->LabelServiceClick(this);
}

void TORVANE::SpeedButtonManualClick(QObject*)
{
    // Swaps the picture while the manual is being opened. TimerManual puts the normal one back 7
    // seconds after it is enabled at the end of this method.
    if (ElementSelection)
        SpeedButtonManual->setIcon(ElementSelection->SpeedButtonManual2->icon());
    const QString file = ManualFile(ProgramDir, LanguageGerman,
                                     [](const QString& f) { return QFileInfo::exists(f); });
    bool openWeb = false;
    bool documentFailed = false;
    // Tested again because the name returned may belong to a file that does not exist; in that
    // case the web page is opened without a question.
    if (QFileInfo::exists(file)) {
        // Yes opens the local manual and the web page, No the local manual alone, and Cancel
        // neither.
        const orvane::dialogs::Answer answer = orvane::dialogs::messageBox(
            ManualUpdateQuestion(LanguageGerman), QString(), orvane::dialogs::Buttons::YesNoCancel,
            orvane::dialogs::Icon::Question);
        if (answer == orvane::dialogs::Answer::Cancel) {
            // Nothing is being opened: the button shows its normal picture again at once.
            TimerManualTimer(this);
            return;
        }
        openWeb = answer == orvane::dialogs::Answer::Yes;
        reapplyCompact();
        // A non-zero result counts as failure, and the web page is then opened even if the user
        // answered No.
        documentFailed = OpenDocument(file) != 0;
        orvane::sys::processMessages();
        // Gives the local document three seconds to come up before the web page may open on top of
        // it. The call sits between two rounds of event processing, so the window does not react
        // in the meantime.
        orvane::sys::pause(3000);
    } else {
        openWeb = true;
        reapplyCompact();
    }
    if (openWeb || documentFailed)
        StartWWW(WebPage(LanguageGerman != 0, QString::fromLatin1(kPageManual)));
    orvane::sys::processMessages();
    TimerManual->setEnabled(true);
}

void TORVANE::TimerManualTimer(QObject*)
{
    // One-shot, and also called directly when the question is cancelled. The normal picture is put
    // back on the main, element and spectrum windows together, so their manual buttons look alike.
    TimerManual->setEnabled(false);
    if (!ElementSelection)
        return;
    const QIcon normal = ElementSelection->SpeedButtonManual3->icon();
    SpeedButtonManual->setIcon(normal);
    ElementSelection->SpeedButtonManual->setIcon(normal);
    if (SpectDisplay && SpectDisplay->SpeedButtonManual)
        SpectDisplay->SpeedButtonManual->setIcon(normal);
}

bool CopyFormImageToClipboard(QWidget* window, int left, int top, int right, int bottom,
                              bool save, const QString& fileName)
{
    // The edges are global screen coordinates, with right and bottom exclusive: left 100 and right
    // 500 give 400 px. An empty or reversed area is refused before anything is drawn.
    if (!window || right <= left || bottom <= top)
        return false;
    // The window draws itself into the picture (never a capture of the screen), so windows
    // lying over it do not end up in the picture.
    const QRect area(window->mapFromGlobal(QPoint(left, top)), QSize(right - left, bottom - top));
    const QPixmap picture = window->grab(area);
    if (picture.isNull())
        return false;
    if (save) {
        // The picture is encoded in memory first, so an encoding failure leaves an existing file
        // untouched and the finished bytes are written in one step. The file goes into the program
        // folder; when saving, the clipboard is not used.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP"))
            return false;
        return orvane::sys::writeFileAtomic(ProgramDir + fileName, bytes);
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setPixmap(picture);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Host control through the control file (run on the timer tick), and the print button.

// The line energies of all elements as a text table in the text pad.
void TORVANE::SpeedButtonPrintClick(QObject*)
{
    // Nothing is sent to a printer from here. The report window gets the query to read from and
    // the data-check timer, and builds the text itself.
    if (ScratchPad)
        ScratchPad->ShowLineEnergyReport(qTableDatabaseEDX, TimerTestDataHandling);
}
