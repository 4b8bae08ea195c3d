// The main window. Start-up decisions live in startup, settings_store and watchdog; this
// file builds the controls and applies their results.
#include "app/TORVANE.h"

#include "app/element_grid_model.h"
#include "app/program_state.h"
#include "app/settings_store.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/watchdog.h"
#include "app/windows.h"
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

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TORVANE* ORVANE = nullptr;
TElementSelection* ElementSelection = nullptr;
TOverlapShow* OverlapShow = nullptr;
TElementChart* ElementChart = nullptr;
TScratchPad* ScratchPad = nullptr;
TLineIntensities* LineIntensities = nullptr;
TSpectDisplay* SpectDisplay = nullptr;
TFormSettings* FormSettings = nullptr;
TSpecSetting* SpecSetting = nullptr;
TStartForm* StartForm = nullptr;
TFormEnergyInput* FormEnergyInput = nullptr;
TFormDemo* FormDemo = nullptr;
TFormDetails* FormDetails = nullptr;
TFormMoseleyPlot* FormMoseleyPlot = nullptr;
TFormSelectEditMosely* FormSelectEditMosely = nullptr;
TFormMasco* FormMasco = nullptr;
TSpecComposer* SpecComposer = nullptr;
TSpecComposerMDL* SpecComposerMDL = nullptr;
TFormAdjust* FormAdjust = nullptr;

static void initResources()
{
    // The pictures are compiled into the window library, which is static: register them.
    Q_INIT_RESOURCE(orvane);
}

void CreateAllWindows()
{
    initResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/orvane.png")));
    // The pointer is set inside each constructor's caller before the next window is
    // made, so a window may reach the ones created before it.
    ORVANE = new TORVANE;
    ORVANE->FormCreate();
    ElementSelection = new TElementSelection;
    OverlapShow = new TOverlapShow;
    ElementChart = new TElementChart;
    ScratchPad = new TScratchPad;
    LineIntensities = new TLineIntensities;
    SpectDisplay = new TSpectDisplay;
    FormSettings = new TFormSettings;
    SpecSetting = new TSpecSetting;
    StartForm = new TStartForm;
    FormEnergyInput = new TFormEnergyInput;
    FormDemo = new TFormDemo;
    FormDetails = new TFormDetails;
    FormMoseleyPlot = new TFormMoseleyPlot;
    FormSelectEditMosely = new TFormSelectEditMosely;
    FormMasco = new TFormMasco;
    SpecComposer = new TSpecComposer;
    SpecComposerMDL = new TSpecComposerMDL;
    FormAdjust = new TFormAdjust;
}

namespace {
template <typename T>
void destroy(T*& window)
{
    delete window;
    window = nullptr;
}
}  // namespace

void DestroyAllWindows()
{
    destroy(FormAdjust);
    destroy(SpecComposerMDL);
    destroy(SpecComposer);
    destroy(FormMasco);
    destroy(FormSelectEditMosely);
    destroy(FormMoseleyPlot);
    destroy(FormDetails);
    destroy(FormDemo);
    destroy(FormEnergyInput);
    destroy(StartForm);
    destroy(SpecSetting);
    destroy(FormSettings);
    destroy(SpectDisplay);
    destroy(LineIntensities);
    destroy(ScratchPad);
    destroy(ElementChart);
    destroy(OverlapShow);
    destroy(ElementSelection);
    destroy(ORVANE);
}

// ---------------------------------------------------------------------------------------

namespace {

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

TORVANE::TORVANE(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ORVANE"));
    setWindowTitle(QStringLiteral("Orvane"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/orvane.png")));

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
    for (QTableView* g : {DBGrid2, DBGrid2a, DBGrid1, DBGrid3})
        grids->addWidget(g);
    layout->addWidget(gridArea, 1);

    resize(596, FullWindowHeight);
}

TORVANE::~TORVANE()
{
    if (ORVANE == this)
        ORVANE = nullptr;
}

void TORVANE::buildIconBar()
{
    PanelMenu = new QFrame(this);
    PanelMenu->setObjectName(QStringLiteral("PanelMenu"));
    PanelMenu->setFrameShape(QFrame::StyledPanel);
    PanelMenu->setFixedHeight(26);
    PanelMenu->setContextMenuPolicy(Qt::CustomContextMenu);

    SpeedButton_Small_Up = makeButton(PanelMenu, QStringLiteral(":/icons/compact.png"),
                                      QStringLiteral("SpeedButton_Small_Up"));
    SpeedButton_Small_Down = makeButton(PanelMenu, QStringLiteral(":/icons/full.png"),
                                        QStringLiteral("SpeedButton_Small_Down"));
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

    int left = 2;
    for (QToolButton* b : {SpeedButton_Small_Up, SpeedButtonPrint, SpeedButton_Edit,
                           SpeedButtonPSE, SpeedButtonSearch, SpeedButtonSetting}) {
        b->move(left, 1);
        left += 26;
    }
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
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(DBNavigator1);
        b->setIcon(style()->standardIcon(navIcons[i]));
        b->setAutoRaise(true);
        b->setFixedSize(22, 23);
        nav->addWidget(b);
        DBNavigatorButtons[i] = b;
        connect(b, &QToolButton::clicked, this, [this] { DBNavigator1Click(this); });
    }
    DBNavigator1->setFixedSize(88, 23);

    Panel3 = new QFrame(PanelMenu);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto* links = new QHBoxLayout(Panel3);
    links->setContentsMargins(4, 0, 4, 0);
    ImageLabel1 = new QLabel(QStringLiteral("WebSearch"), Panel3);
    LabelWWW = new QLabel(Panel3);
    LabelWWW->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    ImageLabel2 = new QLabel(QStringLiteral("-> Advanced X-ray search"), Panel3);
    for (QLabel* l : {ImageLabel1, LabelWWW, ImageLabel2})
        links->addWidget(l);
    Panel3->setFixedSize(250, 23);

    LabelElementMainForm = new QLabel(PanelMenu);
    LabelElementMainForm->setObjectName(QStringLiteral("LabelElementMainForm"));
    LabelElementMainForm->setStyleSheet(QStringLiteral("color: grey; font-weight: bold;"));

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
    banner->addWidget(title);
    banner->addWidget(LabelTenYears);
    Panel_2_0->setAutoFillBackground(true);
    Panel_2_0->hide();
}

void TORVANE::buildGrids()
{
    GridModel = new ElementGridModel(this);
    DBGrid2 = makeGrid(this, QStringLiteral("DBGrid2"));
    DBGrid2a = makeGrid(this, QStringLiteral("DBGrid2a"));
    DBGrid1 = makeGrid(this, QStringLiteral("DBGrid1"));
    DBGrid3 = makeGrid(this, QStringLiteral("DBGrid3"));
    DBGrid2->setModel(GridModel);
    DBGrid2a->setModel(GridModel);
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPixelSize(8);
    DBGrid2a->setFont(small);
    DBGrid2a->verticalHeader()->setDefaultSectionSize(12);
    DBGrid2->verticalHeader()->setDefaultSectionSize(19);
    DBGrid2a->hide();
    DBGrid1->hide();
    DBGrid3->hide();
    for (QTableView* g : {DBGrid2, DBGrid2a}) {
        connect(g, &QTableView::clicked, this, [this] { DBGrid2MouseUp(this); });
        connect(g, &QTableView::doubleClicked, this, [this] { DBGrid2DblClick(this); });
        // Enter on a row opens the element as a double click does.
        for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            auto* enter = new QShortcut(QKeySequence(key), g);
            enter->setContext(Qt::WidgetShortcut);
            connect(enter, &QShortcut::activated, this, [this] { DBGrid2DblClick(this); });
        }
    }
}

QTableView* TORVANE::mainGrid() const
{
    return TableFontsSmaller > 0 ? DBGrid2a : DBGrid2;
}

bool TORVANE::compactMode() const
{
    return !SpeedButton_Small_Down->isHidden();
}

void TORVANE::RequestTerminate()
{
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
    ProgramDir = ResolveProgramDir(QCoreApplication::applicationDirPath());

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
    if (opened.exception || opened.code > 0) {
        TimerTestDataHandling->setEnabled(false);
        TimerStart->setEnabled(false);
        ReportTableOpenFailure(opened, ProgramDir);
        RequestTerminate();
    } else {
        TimerTestDataHandling->setEnabled(true);
    }

    const MainWindowSettings settings = ReadStartSettings(TimerExternControl->enabled());
    applyStartPlacement(settings);

    LanguageGerman = settings.language;
    SetVersionTexts();
    ApplyLanguageTexts();
    MethodEpma = settings.method;

    GridModel->load(&Table1, LanguageGerman);

    WriteRunningPath();
    if (y() < 0)
        move(x(), 0);
    ClearMdlResultCells();
    ApplyScreenScale();
    resize(MainWindowWidth(), height());
    if (centreOnScreen_) {
        // No stored position yet: the window opens in the middle of the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }

    const int scaledColumn = static_cast<int>(44 * static_cast<double>(ScreenScale));
    for (QTableView* g : {DBGrid2, DBGrid2a}) {
        g->horizontalHeader()->setDefaultSectionSize(scaledColumn);
        g->setColumnWidth(0, scaledColumn * 6 / 10);
        g->setColumnWidth(1, scaledColumn * 6 / 10);
        g->setColumnWidth(2, scaledColumn * 2);
        g->setColumnWidth(27, scaledColumn * 2);
        g->setColumnWidth(28, scaledColumn * 6 / 10);
        g->setColumnWidth(29, scaledColumn * 6 / 10);
    }
}

void TORVANE::applyStartPlacement(const MainWindowSettings& s)
{
    if (TableFontsSmaller > 0) {
        DBGrid2a->show();
        DBGrid2->hide();
    }
    if (!s.placementRead)
        return;
    if (s.positionStored)
        move(s.left, s.top);
    else
        centreOnScreen_ = true;
    if (s.windowState != 2) {
        if (s.windowState == 1)
            setWindowState(Qt::WindowMinimized);
        if (s.small)
            SpeedButton_Small_UpClick(this);
    } else {
        if (!PluginMode)
            TimerVisualControl->setEnabled(true);
        setWindowState(FullSizeLogic == 1 ? Qt::WindowMaximized : Qt::WindowNoState);
    }
}

// ---------------------------------------------------------------------------------------
// Closing

void TORVANE::FormClose(QObject*)
{
    if (PluginCloseCleanup())
        return;
    MainWindowCloseState state;
    state.small = compactMode();
    state.maximised = isMaximized();
    state.left = x();
    state.top = y();
    state.windowState = isMinimized() ? 1 : (isMaximized() ? 2 : 0);
    WriteCloseSettings(state);
}

void TORVANE::closeEvent(QCloseEvent* event)
{
    if (!TerminateRequested)
        FormClose(this);
    event->accept();
    // Closing the main window ends the program, whatever tool windows are open.
    TerminateRequested = true;
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------
// Activation

void TORVANE::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate(this);
}

void TORVANE::FormActivate(QObject*)
{
    ActiveFormCode = 0;
    if (FirstActivation == 0)
        return;
    Activating = 1;
    FirstActivation = 0;
    StartStep = 0;
    if (StartForm && StartForm->Tag == 0)
        TimerStart->setEnabled(true);
    Activating = 0;
}

void TORVANE::TimerStartTimer(QObject*)
{
    // The start-up show is not part of this program yet: the timer stops at once.
    TimerStart->setEnabled(false);
}

// ---------------------------------------------------------------------------------------
// Data watchdog

void TORVANE::TimerTestDataHandlingTimer(QObject*)
{
    TimerTestDataHandling->setEnabled(false);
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
    LayoutChanging = 1;
    if (SmallBarHeight == 0) {
        // Before the window was first shown its layout has not sized the grid yet; the grid
        // then takes all the height below the icon bar.
        const int gridHeight = isVisible() ? mainGrid()->height() : height() - PanelMenu->height();
        SmallBarHeight = height() - gridHeight;
    }
    if (!TimerExternControl->enabled()) {
        mainGrid()->hide();
    }
    if (!isMaximized()) {
        CompactWidth = static_cast<int>(596 * static_cast<double>(ScreenScale));
        resize(CompactWidth, SmallBarHeight);
    } else {
        CompactWidth = 0;
        resize(width(), SmallBarHeight);
    }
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
    mainGrid()->show();
    if (!TimerExternControl->enabled())
        resize(width(), isMaximized() ? 2000 : FullWindowHeight);
    SavedTop = 0;
    if (y() > 400) {
        SavedTop = y();
        move(x(), isMaximized() ? 0 : 100);
    }
    SpeedButton_Small_Up->show();
    SpeedButton_Small_Down->hide();
    orvane::sys::processMessages();
    LayoutChanging = 0;
}

void TORVANE::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize(this);
}

void TORVANE::FormResize(QObject*)
{
    const double scale = ScreenScale;
    int extra = static_cast<int>(width() - 596 * scale);
    if (extra < 0)
        extra = 0;
    auto place = [&](QWidget* w, int designLeft, int shift) {
        w->move(static_cast<int>(designLeft * scale) + shift + IconBarAdjust, w->y());
    };
    place(DBNavigator1, 506, extra);
    place(Panel3, 165, extra / 2);
    place(SpeedButtonManual, 428, extra);
    if (width() > 700 * scale)
        SpeedButtonManual->move(SpeedButtonManual->x() - static_cast<int>(40 * scale),
                                SpeedButtonManual->y());
    place(SpeedButtonSpect, 460, extra);
    place(SpeedButtonSelect, 483, extra);
    place(LabelElementMainForm, 419, extra);
    for (QWidget* w : {static_cast<QWidget*>(DBNavigator1), static_cast<QWidget*>(Panel3),
                       static_cast<QWidget*>(SpeedButtonManual),
                       static_cast<QWidget*>(SpeedButtonSpect),
                       static_cast<QWidget*>(SpeedButtonSelect)})
        w->move(w->x(), 1);
    LabelElementMainForm->move(LabelElementMainForm->x(), 5);
    UpdateManualButtonVisibility();
    if (!Panel_2_0->isHidden())
        Panel_2_0->move(width() / 2 - Panel_2_0->width() / 2, Panel_2_0->y());
}

void UpdateManualButtonVisibility()
{
    if (!ORVANE)
        return;
    const bool crowded = !ORVANE->LabelElementMainForm->text().isEmpty()
                      && ORVANE->width() <= 700 * static_cast<double>(ScreenScale);
    ORVANE->SpeedButtonManual->setVisible(!crowded);
}

// ---------------------------------------------------------------------------------------
// Opening an element from the grid

void TORVANE::DBGrid2DblClick(QObject*)
{
    if (!ElementSelection)
        return;
    QString number;
    if (FormDemo && FormDemo->isVisible()) {
        number = CurrentAtomicNumber;
    } else {
        const QModelIndex current = mainGrid()->currentIndex();
        if (!current.isValid())
            return;
        number = GridModel->cellText(current.row(), 0).trimmed();
    }
    if (number.isEmpty())
        return;
    ElementSelection->AtNumber->setText(number);
    ElementSelection->AtNumber2->setText(number);
    CurrentAtomicNumber = number;
    if (ElementChart) {
        ElementChart->ResetElementColours();
        ElementChart->SetElementColour(CurrentAtomicNumber, 255);
    }
    ElementSelection->show();
    if (ElementSelection->isMinimized())
        ElementSelection->showNormal();
    ElementSelection->raise();
    ElementSelection->activateWindow();
    // The window's activation refreshes it too, but only when it was not active already.
    ElementSelection->Refresh();
    if (SpectrumViewActive)
        ElementSelection->SpectUpdate(this);
    if (IntensityViewActive)
        ElementSelection->SpeedButtonIntenClick(this);
    if (MacViewActive) {
        ElementSelection->SpeedButtonMACClick(this);
        if (FormMasco)
            FormMasco->ButtonEqualClick(this);
    }
}

// ---------------------------------------------------------------------------------------
// Handlers of the windows and functions that come later; they do nothing yet.

void TORVANE::TimerExternControlTimer(QObject*) {}
void TORVANE::TimerVisualControlTimer(QObject*) { TimerVisualControl->setEnabled(false); }
void TORVANE::TimerManualTimer(QObject*) { TimerManual->setEnabled(false); }
void TORVANE::TimerLogoTimer(QObject*) {}
void TORVANE::EditClick(QObject*) {}
void TORVANE::SpeedButton_EditClick(QObject*) {}
void TORVANE::PUEditClick(QObject*) {}
void TORVANE::DBGrid2MouseUp(QObject*) {}
void TORVANE::DBGrid2KeyUp(QObject*) {}
void TORVANE::DBNavigator1Click(QObject*) {}
void TORVANE::SpeedButtonSelectClick(QObject*) {}
void TORVANE::SpeedButtonPSEClick(QObject*) {}
void TORVANE::PUElementchartClick(QObject*) {}
void TORVANE::SpeedButtonSearchClick(QObject*) {}
void TORVANE::SpeedButtonSpectClick(QObject*) {}
void TORVANE::PUSimulationClick(QObject*) {}
void TORVANE::PUMoseleyPlotClick(QObject*) {}
void TORVANE::SpeedButtonSettingClick(QObject*) {}
void TORVANE::PUSettingsClick(QObject*) {}
void TORVANE::SpeedButtonPrintClick(QObject*) {}
void TORVANE::SpeedButtonManualClick(QObject*) {}
void TORVANE::Iconbar1Click(QObject*) {}
void TORVANE::LabelWWWClick(QObject*) {}
void TORVANE::ImageLabel1Click(QObject*) {}
void TORVANE::ImageLabel2Click(QObject*) {}
void TORVANE::AdvancedXRaysearch1Click(QObject*) {}
void TORVANE::Manual1Click(QObject*) {}
void TORVANE::ForumClick(QObject*) {}
void TORVANE::Service1Click(QObject*) {}
void TORVANE::ApplyLanguageTexts() {}
