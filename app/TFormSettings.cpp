// The settings dialog. Decisions and texts come from settings_dialog_logic; this file
// builds the controls, applies the results and reaches the other windows.
#include "app/TFormSettings.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/settings_dialog_logic.h"
#include "app/startup.h"
#include "app/text_helpers.h"
#include "app/watchdog.h"
#include "app/web_links.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "chart/TElementChart.h"
#include "demo/TFormDemo.h"
#include "demo/demo_state.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TFormMasco.h"
#include "elements/TFormSelectEditMosely.h"
#include "elements/TLineIntensities.h"
#include "elements/TOverlapShow.h"
#include "elements/engine_data_file.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_state.h"

#include <algorithm>
#include <QAction>
#include <QMoveEvent>
#include <QShowEvent>
#include <QTimer>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <qcustomplot.h>

using namespace orvane::ui;
namespace st = orvane::settings;
namespace dlg = orvane::dialogs;

namespace {

// The user types nothing into the spins; their arrows and keys still step them.
void makeUntypeable(QSpinBox* spin)
{
    // The spin box keeps its editor as a child line edit. Only that editor is made read-only:
    // setReadOnly() on the spin box itself would switch off the arrows and keys as well.
    if (auto* edit = spin->findChild<QLineEdit*>())
        edit->setReadOnly(true);
}

void styleLink(QLabel* l)
{
    l->setCursor(Qt::PointingHandCursor);
    l->setStyleSheet(QStringLiteral("QLabel { color: #0000c0; text-decoration: underline; }"));
}

// Sizeable or fixed border of a window (the program's "all windows sizeable" option).
void setSizeable(QWidget* w, bool sizeable)
{
    if (!w)
        return;
    if (sizeable) {
        // A fixed size in Qt is a minimum equal to the maximum, so both bounds have to be opened
        // before the border can be dragged. QWIDGETSIZE_MAX is Qt's value for no upper limit.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // A layout that was told to keep its window at a fixed size would set the bounds again at
        // its next activation, so its constraint goes back to the default too.
        if (w->layout())
            w->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    } else {
        // Freezes the window at the size it has now, not at the one it was built with: a window
        // dragged to 600 x 500 stays 600 x 500.
        w->setFixedSize(w->size());
    }
}

// Sets a check box from code and runs `handler` once when its state changed, whichever
// signal its window connected the handler to.
template <typename Handler>
void uncheckRunningHandler(QCheckBox* box, Handler handler)
{
    // A missing box or one that is already clear ends here without running the handler, so callers
    // need no test of their own.
    if (!box || !box->isChecked())
        return;
    {
        // With the signals blocked, a handler connected to toggled cannot run from setChecked(),
        // and one connected to clicked would not run from it anyway. The direct call below is then
        // the single run in both cases.
        const QSignalBlocker block(box);
        box->setChecked(false);
    }
    // The blocker is gone by now, so whatever the handler changes on the box is signalled
    // normally.
    handler();
}

}  // namespace

// The order of the three calls at the end matters: FormCreate ticks the autostart box made by
// buildControls and a menu entry made by buildPopupMenu, so both must exist first. Values that
// depend on the program's state, such as language, method and detector type, are not read here but
// in FormActivate.
TFormSettings::TFormSettings(QWidget* parent) : QDialog(parent)
{
    initWindow(this, QStringLiteral("FormSettings"), QStringLiteral("Settings"), 340, 382);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    // Modal to the main window: it joins the stay-on-top tool windows so that none of them
    // hides it.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    buildControls();
    buildPopupMenu();
    FormCreate(this);
}

// Creates all controls with their starting values, lays them out and connects the signals at the
// end. The order keeps setChecked(), setValue() and setEditText() in the first part from running
// any handler; once the connections exist, the same calls from code do run them. Controls are
// children of this dialog or of a group box in it, so Qt owns them.
void TFormSettings::buildControls()
{
    // --- header ---------------------------------------------------------------------
    LabelVrsion = label(this, QStringLiteral("LabelVrsion"), QStringLiteral("Orvane"));
    QFont big = LabelVrsion->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    LabelVrsion->setFont(big);
    LabelVersion = label(this, QStringLiteral("LabelVersion"));
    LabelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // --- language, update, options, demonstration -----------------------------------
    GroupBoxLang = named<QGroupBox>(this, QStringLiteral("GroupBoxLang"));
    CheckBoxGer = named<QCheckBox>(GroupBoxLang, QStringLiteral("CheckBoxGer"), QStringLiteral("Deutsch"));
    CheckBoxEng = named<QCheckBox>(GroupBoxLang, QStringLiteral("CheckBoxEng"), QStringLiteral("Englisch"));
    LabelUpdate = label(GroupBoxLang, QStringLiteral("LabelUpdate"), QStringLiteral("Update"));
    LabelUpdate->setToolTip(QStringLiteral("--> WWW update"));
    LabelUpdate->setCursor(Qt::PointingHandCursor);
    LabelUpdate->setAlignment(Qt::AlignCenter);
    LabelUpdate->setMinimumWidth(56);
    LabelUpdate->setStyleSheet(QStringLiteral("QLabel { background-color: lime; padding: 1px 4px; }"));
    PanelUpdateArrow = label(GroupBoxLang, QStringLiteral("PanelUpdateArrow"), QStringLiteral("      >"));
    PanelUpdateArrow->setStyleSheet(QStringLiteral("QLabel { background-color: yellow; font-weight: bold; }"));
    PanelUpdateArrow->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PanelUpdateArrow->setFrameShape(QFrame::Panel);
    PanelUpdateArrow->setFrameShadow(QFrame::Raised);
    {
        QSizePolicy p = PanelUpdateArrow->sizePolicy();
        // The hidden arrow keeps its cell in the grid, so showing or hiding it does not shift the
        // controls around it.
        p.setRetainSizeWhenHidden(true);
        PanelUpdateArrow->setSizePolicy(p);
    }
    PanelUpdateArrow->hide();
    LabelPopUp = label(GroupBoxLang, QStringLiteral("LabelPopUp"), QStringLiteral("Settings"));
    styleLink(LabelPopUp);
    ButtonDemo = named<QPushButton>(GroupBoxLang, QStringLiteral("ButtonDemo"), QStringLiteral("Demo"));
    CheckBoxAutostart = named<QCheckBox>(GroupBoxLang, QStringLiteral("CheckBoxAutostart"),
                                         QStringLiteral("  Autostart"));
    CheckBoxMultiMonitor = named<QCheckBox>(GroupBoxLang, QStringLiteral("CheckBoxMultiMonitor"),
                                            QStringLiteral("Multi monitor"));
    auto* gl = new QGridLayout(GroupBoxLang);
    gl->addWidget(CheckBoxGer, 0, 0);
    gl->addWidget(CheckBoxEng, 0, 1);
    gl->addWidget(PanelUpdateArrow, 1, 0);
    gl->addWidget(LabelUpdate, 1, 1);
    gl->addWidget(LabelPopUp, 2, 0);
    gl->addWidget(ButtonDemo, 2, 1);
    gl->addWidget(CheckBoxAutostart, 3, 0, 1, 2);
    gl->addWidget(CheckBoxMultiMonitor, 4, 0, 1, 2);
    gl->setRowStretch(5, 1);

    // --- method ---------------------------------------------------------------------
    GroupBoxMeth = named<QGroupBox>(this, QStringLiteral("GroupBoxMeth"));
    CheckBoxESMA = named<QCheckBox>(GroupBoxMeth, QStringLiteral("CheckBoxESMA"), QStringLiteral("ESMA"));
    CheckBoxESMA->setChecked(true);
    CheckBoxRFA = named<QCheckBox>(GroupBoxMeth, QStringLiteral("CheckBoxRFA"), QStringLiteral("RFA"));
    LabelTakeOff = label(GroupBoxMeth, QStringLiteral("LabelTakeOff"), QStringLiteral("Elevation angle"));
    CSpinEditTakeOff = named<QSpinBox>(GroupBoxMeth, QStringLiteral("CSpinEditTakeOff"));
    CSpinEditTakeOff->setRange(0, 90);
    CSpinEditTakeOff->setValue(35);
    CSpinEditTakeOff->setSuffix(QStringLiteral(" °"));
    LabelXRF = label(GroupBoxMeth, QStringLiteral("LabelXRF"), QStringLiteral("No background, not quantitative!"));
    LabelXRF->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    LabelXRF->setWordWrap(true);
    {
        QSizePolicy p = LabelXRF->sizePolicy();
        // The dialog's fixed size is worked out once, while this warning is hidden. Its room has
        // to be counted then, or showing it for RFA would squeeze the other controls of the group.
        p.setRetainSizeWhenHidden(true);
        LabelXRF->setSizePolicy(p);
    }
    LabelXRF->hide();
    auto* gm = new QGridLayout(GroupBoxMeth);
    gm->addWidget(CheckBoxESMA, 0, 0);
    gm->addWidget(CheckBoxRFA, 0, 1);
    gm->addWidget(LabelTakeOff, 1, 0, 1, 2);
    gm->addWidget(CSpinEditTakeOff, 2, 0, 1, 2);
    gm->addWidget(LabelXRF, 3, 0, 1, 2);
    gm->setRowStretch(4, 1);

    // --- detector -------------------------------------------------------------------
    GroupBoxDetector = named<QGroupBox>(this, QStringLiteral("GroupBoxDetector"));
    Label1 = label(GroupBoxDetector, QStringLiteral("Label1"), QStringLiteral("Window"));
    ComboBoxWindow = named<QComboBox>(GroupBoxDetector, QStringLiteral("ComboBoxWindow"));
    ComboBoxWindow->setEditable(true);
    // Typed text is used as it stands and is not added to the list when Enter is pressed;
    // ComboBoxWindowChange works from the text, not from the index.
    ComboBoxWindow->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxWindow->addItems({QStringLiteral("Be  (10 um)"), QStringLiteral("sutw/slew AP3 (Moxtek)"),
                              QStringLiteral("light shield (0.2 um)")});
    // This text matches none of the entries above, which an editable box allows. It is set before
    // the signal is connected, so it does not run ComboBoxWindowChange and open the detector
    // dialog.
    ComboBoxWindow->setEditText(QStringLiteral("sutw/slew (Moxtek)"));
    ButtonDetDetails = named<QPushButton>(GroupBoxDetector, QStringLiteral("ButtonDetDetails"),
                                          QStringLiteral("Details"));
    RadioButtonSiLi = named<QRadioButton>(GroupBoxDetector, QStringLiteral("RadioButtonSiLi"),
                                          QStringLiteral("Si(Li)"));
    RadioButtonSDD = named<QRadioButton>(GroupBoxDetector, QStringLiteral("RadioButtonSDD"),
                                         QStringLiteral("SDD"));
    RadioButtonSDD->setChecked(true);
    Label2 = label(GroupBoxDetector, QStringLiteral("Label2"), QStringLiteral("Count rate"));
    CSpinEditCps = named<QSpinBox>(GroupBoxDetector, QStringLiteral("CSpinEditCps"));
    CSpinEditCps->setRange(1000, 500000);
    // Only the starting step: CSpinEditCpsChange replaces it with the step that fits the value
    // reached.
    CSpinEditCps->setSingleStep(1000);
    CSpinEditCps->setValue(2000);
    CSpinEditCps->setSuffix(QStringLiteral(" cps"));
    Label3 = label(GroupBoxDetector, QStringLiteral("Label3"), QStringLiteral("Resolution"));
    CSpinEditRes = named<QSpinBox>(GroupBoxDetector, QStringLiteral("CSpinEditRes"));
    CSpinEditRes->setRange(120, 1000);
    CSpinEditRes->setSingleStep(5);
    CSpinEditRes->setValue(130);
    CSpinEditRes->setSuffix(QStringLiteral(" eV"));
    for (QSpinBox* s : {CSpinEditTakeOff, CSpinEditCps, CSpinEditRes}) {
        s->setAlignment(Qt::AlignRight);
        makeUntypeable(s);
    }
    auto* gd = new QGridLayout(GroupBoxDetector);
    gd->addWidget(Label1, 0, 0);
    gd->addWidget(ComboBoxWindow, 0, 1, 1, 2);
    gd->addWidget(ButtonDetDetails, 0, 3);
    gd->addWidget(RadioButtonSiLi, 1, 1);
    gd->addWidget(RadioButtonSDD, 1, 2);
    gd->addWidget(Label2, 2, 0);
    gd->addWidget(CSpinEditCps, 2, 1);
    gd->addWidget(Label3, 2, 2, Qt::AlignRight);
    gd->addWidget(CSpinEditRes, 2, 3);
    gd->setColumnStretch(1, 1);
    gd->setColumnStretch(2, 1);

    // --- service links --------------------------------------------------------------
    GroupBoxService = named<QGroupBox>(this, QStringLiteral("GroupBoxService"));
    GroupBoxService->setTitle(QStringLiteral("Service links"));
    LabelMan = label(GroupBoxService, QStringLiteral("LabelMan"), QStringLiteral("Manual"));
    LabelForum = label(GroupBoxService, QStringLiteral("LabelForum"), QStringLiteral("Forum"));
    LabelService = label(GroupBoxService, QStringLiteral("LabelService"), QStringLiteral("Service"));
    LabelMailTo = label(GroupBoxService, QStringLiteral("LabelMailTo"), QStringLiteral("MailTo"));
    auto* gs = new QHBoxLayout(GroupBoxService);
    for (QLabel* l : {LabelMan, LabelForum, LabelService, LabelMailTo}) {
        styleLink(l);
        l->setAlignment(Qt::AlignCenter);
        gs->addWidget(l, 1);
    }

    ButtonOK = named<QPushButton>(this, QStringLiteral("ButtonOK"), QStringLiteral("OK"));
    ButtonOK->setDefault(true);
    ButtonOK->setMinimumWidth(80);
    TimerUpdate = new TagTimer(500, this);
    TimerUpdate->setObjectName(QStringLiteral("TimerUpdate"));

    // --- layout ---------------------------------------------------------------------
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 6, 8, 8);
    v->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(LabelVrsion);
    head->addStretch(1);
    head->addWidget(LabelVersion);
    v->addLayout(head);
    auto* top = new QHBoxLayout;
    top->addWidget(GroupBoxLang, 1);
    top->addWidget(GroupBoxMeth, 1);
    v->addLayout(top);
    v->addWidget(GroupBoxDetector);
    v->addWidget(GroupBoxService);
    v->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ButtonOK);
    v->addLayout(bottom);

    // --- wiring: state changes from code run the handlers, as the dialog relies on ----
    connect(CheckBoxGer, &QCheckBox::toggled, this, [this] { CheckBoxGerClick(this); });
    connect(CheckBoxEng, &QCheckBox::toggled, this, [this] { CheckBoxEngClick(this); });
    connect(CheckBoxESMA, &QCheckBox::toggled, this, [this] { CheckBoxESMAClick(this); });
    connect(CheckBoxRFA, &QCheckBox::toggled, this, [this] { CheckBoxRFAClick(this); });
    connect(CheckBoxAutostart, &QCheckBox::toggled, this, [this] { CheckBoxAutostartClick(this); });
    connect(CheckBoxMultiMonitor, &QCheckBox::toggled, this, [this] { CheckBoxMultiMonitorClick(this); });
    connect(ComboBoxWindow, &QComboBox::editTextChanged, this, [this] { ComboBoxWindowChange(this); });
    connect(ButtonDetDetails, &QPushButton::clicked, this, [this] { ButtonDetDetailsClick(this); });
    connect(ButtonDemo, &QPushButton::clicked, this, [this] { ButtonDemoClick(this); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(this); });
    connect(CSpinEditCps, &QSpinBox::valueChanged, this, [this] { CSpinEditCpsChange(this); });
    connect(CSpinEditRes, &QSpinBox::valueChanged, this, [this] { CSpinEditResChange(this); });
    // A radio button's click handler runs when it becomes checked.
    connect(RadioButtonSDD, &QRadioButton::toggled, this, [this](bool on) {
        // Switching from one radio button to the other sends toggled twice, once for the button
        // going off and once for the one coming on. The test on the state leaves one handler run
        // for each switch.
        if (on) RadioButtonSDDClick(this);
    });
    connect(RadioButtonSiLi, &QRadioButton::toggled, this, [this](bool on) {
        if (on) RadioButtonSiLiClick(this);
    });
    connect(TimerUpdate, &QTimer::timeout, this, [this] { TimerUpdateTimer(this); });
    // A QLabel has no clicked signal, so eventFilter() watches these labels for the mouse. A label
    // used as a link has to be in this list and also have a branch there.
    for (QLabel* l : {LabelUpdate, LabelPopUp, LabelMan, LabelForum, LabelService, LabelMailTo})
        l->installEventFilter(this);

    layout()->activate();
    // The hint counts only as far as it exceeds 340 x 382, in each direction by itself: a hint of
    // 360 x 370 gives 360 x 382. Wider fonts therefore enlarge the dialog instead of cutting off
    // texts.
    setFixedSize(sizeHint().expandedTo(QSize(340, 382)));
}

// Creates the menu, gives its entries their starting marks and connects them. The connections use
// triggered, which Qt sends for a user's choice but not for setChecked(), so FormActivate can set
// the marks without running the handlers.
void TFormSettings::buildPopupMenu()
{
    PopupMenuSettings = new QMenu(this);
    PopupMenuSettings->setObjectName(QStringLiteral("PopupMenuSettings"));
    // The action is taken as a reference to the member pointer, so the call fills in the member
    // itself. The menu owns the action and the dialog owns the menu.
    auto add = [this](QAction*& a, const char* name, const char* caption) {
        a = PopupMenuSettings->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
    };
    auto separator = [this](QAction*& a, const char* name) {
        a = PopupMenuSettings->addSeparator();
        a->setObjectName(QString::fromLatin1(name));
    };
    add(Setallwindowspositionstodefault1, "Setallwindowspositionstodefault1",
        "Set all windows positions to default");
    add(NoDocking, "NoDocking", "Multi monitor (no windows docking)");
    separator(N1, "N1");
    add(Adjust, "Adjust", "Adjust / wide screens...");
    add(DockingShift, "DockingShift", "   Docking shift: 0");
    add(TableFontsSmaller, "TableFontsSmaller", "   Table fonts smaller");
    add(FullSizeLogic, "FullSizeLogic", "   Full size logic");
    separator(N2, "N2");
    add(Demo1, "Demo1", "Demo");
    add(Update1, "Update1", "Update");
    separator(N3, "N3");
    add(AllWindowsSizeable, "AllWindowsSizeable", "All windows sizeable");
    separator(N4, "N4");
    for (QAction* a : {NoDocking, Adjust, DockingShift, TableFontsSmaller, FullSizeLogic,
                       AllWindowsSizeable})
        a->setCheckable(true);
    Adjust->setChecked(true);
    FullSizeLogic->setChecked(true);
    DockingShift->setVisible(false);
    TableFontsSmaller->setVisible(false);
    FullSizeLogic->setVisible(false);

    // The entries' handlers toggle their own check mark (other code calls them too), so
    // the toggle the menu makes on a click is taken back first.
    auto toggling = [this](QAction* a, void (TFormSettings::*handler)(QObject*)) {
        // For an entry that is off, a click goes off, on by the menu, off again here, on by the
        // handler. Without the step back the handler would undo the click. The blocker keeps the
        // intermediate state from being signalled.
        connect(a, &QAction::triggered, this, [this, a, handler] {
            {
                const QSignalBlocker block(a);
                a->setChecked(!a->isChecked());
            }
            (this->*handler)(this);
        });
    };
    toggling(NoDocking, &TFormSettings::NoDockingClick);
    toggling(Adjust, &TFormSettings::AdjustClick);
    toggling(TableFontsSmaller, &TFormSettings::TableFontsSmallerClick);
    toggling(FullSizeLogic, &TFormSettings::FullSizeLogicClick);
    toggling(AllWindowsSizeable, &TFormSettings::AllWindowsSizeableClick);
    // Connected without the step back, because DockingShiftClick sets the mark from the new shift
    // value and does not invert it.
    connect(DockingShift, &QAction::triggered, this, [this] { DockingShiftClick(this); });
    connect(Setallwindowspositionstodefault1, &QAction::triggered, this,
            [this] { Setallwindowspositionstodefault1Click(this); });
    connect(Demo1, &QAction::triggered, this, [this] { Demo1Click(this); });
    connect(Update1, &QAction::triggered, this, [this] { Update1Click(this); });
    connect(PopupMenuSettings, &QMenu::aboutToShow, this, [this] { PopupMenuSettingsPopup(this); });

    // The menu is the pop-up menu of the whole window.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenuSettings->popup(mapToGlobal(p)); });
}

// Turns a left-button release on one of the link labels into a call of its click handler and
// reports the event as used up. Other events, and releases on other objects, go on to QDialog
// unchanged.
bool TFormSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == LabelUpdate) LabelUpdateClick(this);
        else if (watched == LabelPopUp) LabelPopUpClick(this);
        else if (watched == LabelMan) LabelManClick(this);
        else if (watched == LabelForum) LabelForumClick(this);
        else if (watched == LabelService) LabelServiceClick(this);
        else if (watched == LabelMailTo) LabelMailToClick(this);
        else return QDialog::eventFilter(watched, event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog ends through done() for accept, for reject and for closing the visible window, and OK
// comes here directly. Overriding it makes FormClose store the values on each of these ways. It
// runs before the base call, while the dialog is still open.
void TFormSettings::done(int result)
{
    FormClose(this);
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------
// Creation, activation, closing

void TFormSettings::FormCreate(QObject*)
{
    // Tells CheckBoxAutostartClick that the tick set below comes from the start of the program: if
    // the entry cannot be written then, the box is corrected without a message.
    creating_ = true;
    // An existing autostart entry is written again with the current program path.
    if (st::AutostartEntryPresent())
        CheckBoxAutostart->setChecked(true);
    ApplyLanguage();
    // In this class the plain name is the menu entry and the name with :: is the program's
    // setting. The same holds for DockingShift and FullSizeLogic, so leaving out the :: picks the
    // wrong one. Setting the mark here does not run the entry's handler and leaves the grids
    // alone.
    if (::TableFontsSmaller > 0)
        TableFontsSmaller->setChecked(true);
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
    ComboBoxWindow->addItem(QStringLiteral("Si3N4 (Amptek)"));
    creating_ = false;
}

void TFormSettings::FormActivate(QObject*)
{
    // Repeated at each activation, so an editor that has become typeable in the meantime is
    // read-only again.
    for (QSpinBox* s : {CSpinEditTakeOff, CSpinEditCps, CSpinEditRes})
        makeUntypeable(s);
    ActiveFormCode = 5;
    // On the first activation both boxes are clear, so the tick runs the box's handler, which
    // applies the language. If the other box is still ticked, that handler clears it. A box that
    // is already ticked sends nothing.
    if (LanguageGerman != 0)
        CheckBoxGer->setChecked(true);
    else
        CheckBoxEng->setChecked(true);
    Adjust->setChecked(Adjustments != 0);
    // The three entries belong to Adjust and are shown only while it is ticked, as in AdjustClick.
    for (QAction* a : {DockingShift, TableFontsSmaller, FullSizeLogic})
        a->setVisible(Adjust->isChecked());
    // Runs CheckBoxESMAClick only if the box and the stored method differ; that handler then also
    // brings the RFA box, the elevation angle and the warning in line.
    CheckBoxESMA->setChecked(MethodEpma == 1);
    NoDocking->setChecked(MultiMonitor != 0);
    DockingShift->setEnabled(!NoDocking->isChecked());
    {
        // Everything the box's handler would do is done here already; the handler would
        // also open the pop-up menu, which an activation must not do.
        const QSignalBlocker block(CheckBoxMultiMonitor);
        CheckBoxMultiMonitor->setChecked(MultiMonitor != 0);
    }
    FullSizeLogic->setChecked(::FullSizeLogic != 0);
    LabelVersion->setText(VersionText + VersionDateText);
    // The blinking starts here only when an update notice is due, and FormClose stops it.
    if (UpdateLabelDue)
        TimerUpdate->setEnabled(true);
    if (ORVANE) {
        const st::Point p = st::DialogPosition(ORVANE->x(), ORVANE->y(), ScreenScale);
        orvane::ui::placeInsideScreen(this, QPoint(p.x, p.y));
    }
    // Only the first activation reads the radio buttons from the detector parameters; slot 1 is
    // the one SwitchDetectorType fills with the contact value. Setting a button runs its handler,
    // which returns while SettingsFirstActivation is true. The flag must therefore be cleared
    // after the buttons are set, or opening the dialog would ask the override question.
    if (SettingsFirstActivation) {
        if (DetectorParams[1] == 13.0f) {
            RadioButtonSDD->setChecked(true);
            DetectorTypeSdd = true;
        } else {
            RadioButtonSiLi->setChecked(true);
            DetectorTypeSdd = false;
        }
        SettingsFirstActivation = false;
    }
}

void TFormSettings::FormClose(QObject*)
{
    ActiveFormCode = 0;
    // Boxes and menu marks are read from the controls, the docking shift and the font setting from
    // the program's variables, since those two hold numbers and not just a mark.
    st::ClosingValues v;
    v.englishChecked = CheckBoxEng->isChecked();
    v.esmaChecked = CheckBoxESMA->isChecked();
    v.multiMonitorChecked = CheckBoxMultiMonitor->isChecked();
    v.adjustChecked = Adjust->isChecked();
    v.fullSizeLogicChecked = FullSizeLogic->isChecked();
    v.dockingShift = ::DockingShift;
    v.tableFontsSmaller = ::TableFontsSmaller;
    // A store that cannot be written keeps the earlier values; the program runs on.
    st::WriteClosingValues(v);
    TimerUpdate->setEnabled(false);
    PanelUpdateArrow->hide();
}

void TFormSettings::ButtonOKClick(QObject*) { done(QDialog::Accepted); }

// Notes that the dialog was opened from the main window's button. SwitchDetectorType hands the
// flag to the radio decision and stores back what is left of it.
void TFormSettings::SetEntryFlag() { OpenedFromMainButton = true; }

void TFormSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on its opener as a dialog is, but pulled inside the screen: a main window low on
    // the screen would otherwise leave the OK button below its edge. A window manager may
    // place the dialog itself once it maps it: the places it gets in the first moments after
    // the show are pulled inside as well (the user's own moves later are left alone).
    const QWidget* opener = parentWidget() ? parentWidget()->window() : nullptr;
    // The frame as it will be: the decoration estimated until the window manager has added
    // it, the size the dialog has (fixed larger than its layout's wish).
    const QSize frame = orvane::ui::expectedFrameSize(this).expandedTo(frameGeometry().size());
    // Without a parent the dialog's own centre is used, so it stays about where it is and is only
    // pulled inside the screen.
    const QPoint centre = opener ? opener->frameGeometry().center() : frameGeometry().center();
    // With a centre of (500, 400) and a frame of 340 x 410 the corner wanted is (330, 195);
    // PullInside then corrects it for the screen that holds the centre.
    move(orvane::app::PullInside(centre - QPoint(frame.width() / 2, frame.height() / 2), frame,
                                 orvane::ui::availableAreaAt(centre)));
    keepOnScreenForAWhile();
}

void TFormSettings::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A window manager may put a dialog back at the place it chose itself when the dialog is
    // activated again (after a click into the detector dialog beside it, say): that place
    // is pulled inside the screen as well.
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow()) {
        keepOnScreenForAWhile();
    }
}

void TFormSettings::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // Acts only until the deadline set by keepOnScreenForAWhile. The move() in keepOnScreen sends
    // a further move event, but a frame that already lies inside the area is not moved again.
    if (isVisible() && !placingUntil_.hasExpired())
        keepOnScreen();
}

// Opens a period of kPlacingMs in which moveEvent corrects the position, and checks once more at
// its end, which also covers a frame that grew without a move. A second call sets a later
// deadline; the check queued by the first still runs and does no harm to a frame that lies inside.
// The timer is bound to the dialog, so a deleted dialog gets no call.
void TFormSettings::keepOnScreenForAWhile()
{
    placingUntil_ = QDeadlineTimer(kPlacingMs);
    QTimer::singleShot(kPlacingMs, this, [this] {
        if (isVisible())
            keepOnScreen();
    });
}

void TFormSettings::keepOnScreen()
{
    // The frame as the window manager has it now: its size is known once the window is mapped.
    const QRect frame = frameGeometry();
    const QRect area = orvane::ui::availableAreaAt(frame.center());
    // Without a valid screen area there is nothing to measure against and the position stays.
    // Otherwise the whole frame has to lie inside, not just its centre.
    if (area.isValid() && !area.contains(frame))
        move(orvane::app::PullInside(frame.topLeft(), frame.size(), area));
}

// ---------------------------------------------------------------------------------------
// Language and method

void TFormSettings::ApplyLanguage()
{
    // The message boxes have a language setting of their own, which has to follow this one before
    // the next question is asked.
    dlg::setGerman(LanguageGerman != 0);
    const st::DialogTexts t = st::BuildDialogTexts(LanguageGerman != 0);
    GroupBoxLang->setTitle(t.groupBoxLang);
    GroupBoxMeth->setTitle(t.groupBoxMeth);
    GroupBoxDetector->setTitle(t.groupBoxDetector);
    Label1->setText(t.label1);
    Label2->setText(t.label2);
    Label3->setText(t.label3);
    LabelTakeOff->setText(t.labelTakeOff);
    CheckBoxESMA->setText(t.checkBoxEsma);
    CheckBoxRFA->setText(t.checkBoxRfa);
    LabelPopUp->setToolTip(t.labelPopUpHint);
    CheckBoxAutostart->setToolTip(t.checkBoxAutostartHint);
    CheckBoxMultiMonitor->setToolTip(t.checkBoxMultiMonitorHint);
    LabelXRF->setText(t.labelXrfCaption);
    LabelXRF->setToolTip(t.labelXrfHint);
    // Has to come before the next line, which copies the two version strings into the label.
    SetVersionTexts();
    LabelVersion->setText(VersionText + VersionDateText);
}

// Keeps the two language boxes exclusive. Ticking German while English is ticked sets the guard
// and clears English. That runs CheckBoxEngClick, which finds the guard set, clears it and does
// not touch this box. It still refreshes the texts in the old language, because LanguageGerman
// changes only after it has returned; the second refresh below then shows German.
void TFormSettings::CheckBoxGerClick(QObject*)
{
    if (!LanguageBoxGuard) {
        if (CheckBoxEng->isChecked()) {
            LanguageBoxGuard = true;
            CheckBoxEng->setChecked(false);  // its handler clears the guard
        }
    } else {
        LanguageBoxGuard = false;
    }
    // Only a ticked box sets the language. When the handler runs because the box was cleared,
    // LanguageGerman stays as it is and the box that was ticked decides.
    if (CheckBoxGer->isChecked())
        LanguageGerman = 1;
    SetVersionTexts();
    ApplyLanguage();
    // Comes last, when LanguageGerman and the dialog's own texts are already set.
    FollowLanguageInOpenWindows();
}

// The mirror image of CheckBoxGerClick, sharing its guard. Here the nested call comes from
// clearing the German box, and the language becomes 0 after that call has returned.
void TFormSettings::CheckBoxEngClick(QObject*)
{
    if (!LanguageBoxGuard) {
        if (CheckBoxGer->isChecked()) {
            LanguageBoxGuard = true;
            CheckBoxGer->setChecked(false);
        }
    } else {
        LanguageBoxGuard = false;
    }
    if (CheckBoxEng->isChecked())
        LanguageGerman = 0;
    SetVersionTexts();
    ApplyLanguage();
    FollowLanguageInOpenWindows();
}

// Holds the whole switch between the two methods; CheckBoxRFAClick only passes its state on to
// this box. Clearing ESMA therefore switches to RFA, whichever box was clicked, and one of the two
// boxes ends up ticked.
void TFormSettings::CheckBoxESMAClick(QObject*)
{
    if (CheckBoxESMA->isChecked()) {
        LabelTakeOff->setEnabled(true);
        CSpinEditTakeOff->setEnabled(true);
        MethodEpma = 1;
        // Clearing the RFA box runs CheckBoxRFAClick, which sets ESMA to the state it already has.
        // No signal follows and the chain ends.
        CheckBoxRFA->setChecked(false);
        LabelXRF->hide();
    } else {
        LabelTakeOff->setEnabled(false);
        CSpinEditTakeOff->setEnabled(false);
        MethodEpma = 0;
        orvane::sys::services().beep();
        // The method is already stored when the message appears, so code that runs while it is
        // open sees the new value. The RFA box and the red warning follow after it is closed.
        dlg::showMessage(st::XrfMessage(LanguageGerman != 0));
        CheckBoxRFA->setChecked(true);
        LabelXRF->show();
    }
}

void TFormSettings::CheckBoxRFAClick(QObject*)
{
    // Ticking RFA clears ESMA, whose handler then sets RFA to the tick it already has, so nothing
    // comes back here. Clearing RFA ticks ESMA in the same way.
    CheckBoxESMA->setChecked(!CheckBoxRFA->isChecked());
}

// ---------------------------------------------------------------------------------------
// Detector

void TFormSettings::ComboBoxWindowChange(QObject*)
{
    // The signal comes for each change of the text, so this also runs while a name is being typed,
    // with the part typed so far.
    const st::WindowChoice w = st::ChooseDetectorWindow(ComboBoxWindow->currentText());
    ThinWindow = w.thinWindow ? 1 : 0;
    DetectorParams[5] = w.windowCode;
    DetectorParams[0] = w.berylliumUm;
    // Some choices bring no factor of their own; slot 6 then keeps the value of the earlier
    // window.
    if (w.setsFactor)
        DetectorParams[6] = w.thicknessFactor;
    // Brings up the detector dialog beside this one if it is hidden, so that the new window can be
    // seen there; this comes before the dialog is told of the choice.
    ButtonDetDetailsClick(this);
    if (FormDetails) {
        // An open dialog is not activated again: it is told.
        FormDetails->WindowChosen();
        FormDetails->BitBtnOK->setEnabled(true);
    }
    // Clears the box and runs its handler once; if it is already clear, nothing runs. The lambda
    // captures nothing and therefore names the dialog by its global pointer.
    if (SpecSetting)
        uncheckRunningHandler(SpecSetting->CheckBoxTake, [] { SpecSetting->CheckBoxTakeClick(FormSettings); });
}

void TFormSettings::ButtonDetDetailsClick(QObject*)
{
    if (!FormDetails)
        return;
    // Asked before show(), because only a dialog that was hidden is placed. One that is already
    // open stays where the user has put it.
    const bool wasVisible = FormDetails->isVisible();
    FormDetails->show();
    // Puts it to the right of this dialog at the same height. With x = 100, a frame width of 350
    // and a docking shift of 20 its left edge is wanted at 470, as far as the screen allows.
    if (!wasVisible)
        orvane::ui::placeInsideScreen(FormDetails, QPoint(x() + frameGeometry().width() + ::DockingShift, y()));
}

void TFormSettings::CSpinEditCpsChange(QObject*)
{
    // The logic gets the new value together with the step that led to it and returns the value and
    // step to use from here on.
    const st::SpinState next =
        st::CountRateSpinStep({CSpinEditCps->value(), CSpinEditCps->singleStep()});
    {
        // Without the blocker, a corrected value would run this handler again, and the step rule
        // would be applied to its own result.
        const QSignalBlocker block(CSpinEditCps);
        CSpinEditCps->setSingleStep(next.step);
        CSpinEditCps->setValue(next.value);
    }
    const int v = CSpinEditCps->value();
    if (FormDetails) {
        // The detector dialog shows the same rate. The step goes first here too, and this box is
        // not blocked, so its own handlers may run on the new value.
        FormDetails->CSpinEditCps->setSingleStep(next.step);
        FormDetails->CSpinEditCps->setValue(v);
    }
    CountRateCps = static_cast<float>(v);
    // The same rate in thousands: 2000 cps gives 2. Both variables must change together.
    CountRateKcps = 0.001f * CountRateCps;
    // When the rate was edited in the detector dialog the variables above are still set, but the
    // spectrum's axis and windows are left alone.
    if (DetailsCountRateEdited)
        return;
    if (SpectDisplay) {
        SpectDisplay->SpectraDisplay->yAxis->setRangeUpper(
            st::CountRateAxisMaximum(v, CountRateCps, PileUpEnabled != 0));
        if (SpectDisplay->isVisible()) {
            if (ElementSelection)
                ElementSelection->SpeedButtonSpectrumClick(this);
            // The order of the two raise() calls sets the order on screen: the spectrum settings
            // come above the spectrum, and this dialog above both.
            if (SpecSetting && SpecSetting->isVisible())
                SpecSetting->raise();
            if (isVisible())
                raise();
        }
    }
}

void TFormSettings::CSpinEditResChange(QObject*)
{
    if (HighResolutionMode)
        return;
    // A value below the limit is put right with the signals blocked, so the correction does not
    // come back here. The field below then reads the corrected value from the box.
    if (CSpinEditRes->value() < st::kMinimumResolutionEv) {
        const QSignalBlocker block(CSpinEditRes);
        CSpinEditRes->setValue(st::ClampResolution(CSpinEditRes->value()));
    }
    if (SpectDisplay && SpectDisplay->isVisible())
        SpectDisplay->EditFWHM->setText(QString::number(CSpinEditRes->value()));
}

// Takes a resolution set elsewhere into the box, the opposite direction to CSpinEditResChange. The
// blocker keeps that handler from writing the value back into the spectrum window's field. The box
// limits it to its range of 120 to 1000: 90 is shown as 120.
void TFormSettings::ShowResolution(int fwhmEv)
{
    const QSignalBlocker block(CSpinEditRes);
    CSpinEditRes->setValue(std::clamp(fwhmEv, CSpinEditRes->minimum(), CSpinEditRes->maximum()));
}

void TFormSettings::RadioButtonSDDClick(QObject*)
{
    // Changes that come from code are left out: the first activation and setRadiosBack() both move
    // the buttons without asking the user anything. RadioButtonSiLiClick has the same test.
    if (!SettingsFirstActivation && !RadioUpdating)
        SwitchDetectorType();
}

void TFormSettings::RadioButtonSiLiClick(QObject*)
{
    if (!SettingsFirstActivation && !RadioUpdating)
        SwitchDetectorType();
}

// Makes the buttons show the detector type in force again. DetectorTypeSdd must therefore still
// hold the old type, which is why SwitchDetectorType changes it only after the user has agreed.
// RadioUpdating silences the button handlers meanwhile.
void TFormSettings::setRadiosBack()
{
    RadioUpdating = true;
    if (DetectorTypeSdd)
        RadioButtonSDD->setChecked(true);
    else
        RadioButtonSiLi->setChecked(true);
    RadioUpdating = false;
}

void TFormSettings::SwitchDetectorType()
{
    // The decision gets a copy of the flags and may change it. Two of them are copied back below,
    // before the early returns, so that an event which is ignored or silently reverted updates
    // them too.
    st::DetectorTypeState s{SettingsFirstActivation, RadioUpdating, DetectorRevertPending,
                            DetectorTypeSdd, OpenedFromMainButton};
    const st::RadioDecision d = st::DecideRadioEvent(s, RadioButtonSDD->isChecked());
    DetectorRevertPending = s.revertPending;
    OpenedFromMainButton = s.openedFromMainButton;
    if (d == st::RadioDecision::Ignore)
        return;
    if (d == st::RadioDecision::RevertSilently) {
        setRadiosBack();
        return;
    }

    const bool german = LanguageGerman != 0;
    bool openedHere = false;
    // A hidden detector dialog is opened first, so that the user sees the values the question is
    // about. The messages are processed before the pause, or the window would stay unpainted
    // during it.
    if (FormDetails && !FormDetails->isVisible()) {
        orvane::ui::placeInsideScreen(FormDetails, QPoint(x() + frameGeometry().width() + ::DockingShift, y()));
        FormDetails->show();
        openedHere = true;
        orvane::sys::processMessages();
        orvane::sys::pause(1000);
    }
    orvane::sys::processMessages();
    if (dlg::messageBox(st::DetectorOverrideQuestion(german), QString::fromLatin1(st::kQuestionTitle),
                        dlg::Buttons::YesNo, dlg::Icon::Question)
        != dlg::Answer::Yes) {
        // Closes the detector dialog only if it was opened for this question; one the user had
        // open stays.
        if (openedHere)
            FormDetails->close();
        setRadiosBack();
        // Set after the buttons are back, and handed to the decision at the next button event.
        DetectorRevertPending = true;
        return;
    }

    // The SDD has a single preset. For Si(Li) the contact material decides: Yes takes gold, and
    // No, or an answer other than Yes, takes nickel.
    st::DetectorKind kind = st::DetectorKind::Sdd;
    if (RadioButtonSDD->isChecked()) {
        DetectorTypeSdd = true;
    } else {
        DetectorTypeSdd = false;
        const bool gold = dlg::messageBox(st::ContactMaterialQuestion(german),
                                          QString::fromLatin1(st::kQuestionTitle),
                                          dlg::Buttons::YesNo, dlg::Icon::Question)
                          == dlg::Answer::Yes;
        kind = gold ? st::DetectorKind::SiLiGold : st::DetectorKind::SiLiNickel;
    }
    // From here on the change is agreed. The preset overwrites slots 1 to 4 and the pulse pair
    // time, so values entered by hand there are lost; slots 0, 5 and 6 belong to the window choice
    // and stay.
    const st::DetectorPreset p = st::PresetFor(kind);
    DetectorParams[1] = p.contactZ;
    DetectorParams[2] = p.activeMm;
    DetectorParams[3] = p.contactLayerNm;
    DetectorParams[4] = p.deadLayerUm;
    PulsePairTimeUs = p.pulsePairUs;
    // The parameters are already in force, so without a detector dialog there is only nothing to
    // show.
    if (!FormDetails)
        return;
    FormDetails->ComboBoxContactMaterial->setCurrentIndex(p.contactIndex);
    FormDetails->CheckBoxSiO2->setChecked(p.sio2);
    // Seven significant digits hide the rounding of the float values: 0.3 kept as a float is
    // 0.3000000119 as a double and appears as 0.3.
    auto g7 = [](double x) { return FloatToStrF(x, FloatFormat::General, 7, 0); };
    FormDetails->Edit_3->setText(g7(DetectorParams[2]));
    FormDetails->Edit_4->setText(g7(DetectorParams[3]));
    // The sign is dropped for display only: a stored -0.1 appears as 0.1, while slot 4 keeps its
    // sign.
    FormDetails->Edit_5->setText(g7(std::abs(DetectorParams[4])));
    FormDetails->Edit_PulsePairResolving->setText(g7(PulsePairTimeUs));
    FormDetails->BitBtnOK->setEnabled(true);
}

// ---------------------------------------------------------------------------------------
// Autostart, links, update label

void TFormSettings::CheckBoxAutostartClick(QObject*)
{
    const bool on = CheckBoxAutostart->isChecked();
    // The box already shows the state wanted, so a successful change needs nothing more.
    if (st::ApplyAutostart(on, ProgramDir + ExecutableName()))
        return;
    // The box shows what the system will do, not what was asked for.
    {
        // Without the blocker, setting the box back would run this handler again and try a second
        // change of the entry.
        const QSignalBlocker block(CheckBoxAutostart);
        CheckBoxAutostart->setChecked(st::AutostartEntryPresent());
    }
    if (!creating_)
        dlg::showMessage(st::AutostartFailedMessage(LanguageGerman != 0));
}

void TFormSettings::hideForLink(bool& wasVisible)
{
    // The state is kept for showAfterLink, so that a dialog which was not on show before the link
    // is not brought up by it.
    wasVisible = isVisible();
    // QWidget's own hide: QDialog's would end a running exec().
    QWidget::setVisible(false);
}

void TFormSettings::showAfterLink(bool wasVisible)
{
    if (!wasVisible)
        return;
    orvane::sys::pause(2000);
    QWidget::setVisible(true);
}

// Hides the dialog, opens the page and brings the dialog back after a pause. Without a main window
// nothing is opened. Because the dialog is only hidden, a running exec() goes on and the dialog
// returns as it was.
void TFormSettings::openWebPage(const QString& url, bool reapplyCompact)
{
    if (!ORVANE)
        return;
    bool wasVisible = false;
    hideForLink(wasVisible);
    if (reapplyCompact && ORVANE->compactMode())
        ORVANE->SpeedButton_Small_UpClick(this);
    StartWWW(url);
    showAfterLink(wasVisible);
}

void TFormSettings::LabelManClick(QObject*)
{
    if (!ORVANE)
        return;
    // The main window is made compact before the dialog is hidden. The manual is then opened
    // through the main window's own button handler, not through openWebPage.
    if (!ORVANE->compactMode())
        ORVANE->SpeedButton_Small_UpClick(this);
    bool wasVisible = false;
    hideForLink(wasVisible);
    ORVANE->SpeedButtonManualClick(this);
    showAfterLink(wasVisible);
}

namespace {
// Does nothing without a main window or when it is compact already, so the link handlers can call
// it without a test.
void compactFirst()
{
    if (ORVANE && !ORVANE->compactMode())
        ORVANE->SpeedButton_Small_UpClick(ORVANE);
}
}  // namespace

void TFormSettings::LabelForumClick(QObject*)
{
    compactFirst();
    // The address depends on the language at the moment of the click, so a change of language
    // needs no update of the labels. The service and update links work the same way.
    openWebPage(st::LinkUrl(st::Link::Forum, LanguageGerman != 0), true);
}

void TFormSettings::LabelServiceClick(QObject*)
{
    compactFirst();
    openWebPage(st::LinkUrl(st::Link::Service, LanguageGerman != 0), true);
}

void TFormSettings::LabelUpdateClick(QObject*)
{
    compactFirst();
    openWebPage(st::LinkUrl(st::Link::Update, LanguageGerman != 0), true);
}

void TFormSettings::LabelMailToClick(QObject*)
{
    compactFirst();
    // The dialog stays on show here, since no page is opened. If the system cannot pass the
    // address to a mail program, the user is told.
    if (!orvane::sys::services().openUrl(st::MailToUrl()))
        dlg::showMessage(st::MailClientFailedMessage());
}

void TFormSettings::TimerUpdateTimer(QObject*)
{
    // The timer's Tag carries the step of the blinking from one tick to the next; the logic
    // returns the colour for this tick and the Tag for the following one.
    const st::BlinkStep b = st::UpdateBlinkStep(TimerUpdate->Tag);
    TimerUpdate->Tag = b.tag;
    // In the dark phase the label takes the palette's button colour and so blends into the dialog
    // in any colour scheme. The padding is repeated because a new style sheet replaces the old one
    // whole.
    const QString colour = b.lime ? QStringLiteral("lime") : palette().color(QPalette::Button).name();
    LabelUpdate->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; padding: 1px 4px; }").arg(colour));
}

// ---------------------------------------------------------------------------------------
// Pop-up menu

void TFormSettings::LabelPopUpClick(QObject*)
{
    const QRect f = frameGeometry();
    const st::Point p = st::PopupMenuPoint(f.left(), f.top(), f.width(), f.height());
    // popup() returns at once and does not wait for a choice. Handlers of the menu's entries call
    // this function at their end, so the menu comes back after a click and several options can be
    // set in a row.
    PopupMenuSettings->popup(QPoint(p.x, p.y));
}

void TFormSettings::PopupMenuSettingsPopup(QObject*)
{
    // Renewed each time the menu opens, because the shift may have changed since the caption was
    // written.
    DockingShift->setText(st::DockingShiftCaption(::DockingShift));
    DockingShift->setChecked(::DockingShift >= 1);
}

void TFormSettings::NoDockingClick(QObject*)
{
    NoDocking->setChecked(!NoDocking->isChecked());
    MultiMonitor = NoDocking->isChecked() ? 1 : 0;
    // If the box changes, its handler enables or disables the docking shift and opens the menu
    // again, so neither is done here.
    CheckBoxMultiMonitor->setChecked(NoDocking->isChecked());
}

void TFormSettings::CheckBoxMultiMonitorClick(QObject*)
{
    // Sets the mark without running NoDockingClick, since the entry is connected by triggered, so
    // the box and the entry cannot call each other in circles.
    NoDocking->setChecked(CheckBoxMultiMonitor->isChecked());
    MultiMonitor = CheckBoxMultiMonitor->isChecked() ? 1 : 0;
    // Docking shift can be chosen only while docking is on, that is, without multi monitor.
    DockingShift->setEnabled(!NoDocking->isChecked());
    LabelPopUpClick(this);
}

void TFormSettings::DockingShiftClick(QObject*)
{
    ::DockingShift = st::NextDockingShift(::DockingShift);
    // The mark follows the number: ticked for a shift other than 0. It overwrites the toggle the
    // menu made on the click.
    DockingShift->setChecked(::DockingShift != 0);
    DockingShift->setText(st::DockingShiftCaption(::DockingShift));
    LabelPopUpClick(this);
}

void TFormSettings::TableFontsSmallerClick(QObject*)
{
    TableFontsSmaller->setChecked(!TableFontsSmaller->isChecked());
    const bool small = TableFontsSmaller->isChecked();
    ::TableFontsSmaller = small ? 1 : 0;
    if (ORVANE) {
        // In compact mode no grid is shown; leaving it shows the grid chosen here.
        const bool gridShown = !ORVANE->compactMode();
        // Outside compact mode exactly one of the two grids is visible, DBGrid2a with the small
        // font and DBGrid2 with the normal one. In compact mode both conditions are false.
        ORVANE->DBGrid2->setVisible(gridShown && !small);
        ORVANE->DBGrid2a->setVisible(gridShown && small);
    }
    // Only windows on show are changed from here on. The last two have no font call and run their
    // activation code again instead.
    if (ElementChart && ElementChart->isVisible())
        ElementChart->ApplyLabelFonts(small);
    if (SpecComposer && SpecComposer->isVisible())
        SpecComposer->SetSmallGridFont(small);
    if (SpecComposerMDL && SpecComposerMDL->isVisible())
        SpecComposerMDL->SetSmallGridFont(small);
    if (SpectDisplay && SpectDisplay->isVisible())
        SpectDisplay->FormActivate(this);
    if (SpecSetting && SpecSetting->isVisible())
        SpecSetting->FormActivate(this);
    LabelPopUpClick(this);
}

void TFormSettings::AdjustClick(QObject*)
{
    Adjust->setChecked(!Adjust->isChecked());
    Adjustments = Adjust->isChecked() ? 1 : 0;
    // Hiding the entries does not reset their settings: a docking shift of 20 still moves the
    // detector dialog while Adjust is off.
    for (QAction* a : {DockingShift, TableFontsSmaller, FullSizeLogic})
        a->setVisible(Adjust->isChecked());
    LabelPopUpClick(this);
}

void TFormSettings::FullSizeLogicClick(QObject*)
{
    FullSizeLogic->setChecked(!FullSizeLogic->isChecked());
    ::FullSizeLogic = FullSizeLogic->isChecked() ? 1 : 0;
    LabelPopUpClick(this);
}

void TFormSettings::AllWindowsSizeableClick(QObject*)
{
    AllWindowsSizeable->setChecked(!AllWindowsSizeable->isChecked());
    const bool sizeable = AllWindowsSizeable->isChecked();
    // The list is made at each click from the current pointers. A window that does not exist is a
    // null entry, which setSizeable skips; one created later keeps its own border until the next
    // click.
    const QList<QWidget*> windows = {this, ElementSelection, SpecComposer, SpecComposerMDL,
                                     ElementChart, FormDetails, FormDemo, FormEnergyInput,
                                     FormMasco, LineIntensities, OverlapShow, SpecSetting};
    for (QWidget* w : windows)
        setSizeable(w, sizeable);
}

void TFormSettings::Setallwindowspositionstodefault1Click(QObject*)
{
    const bool german = LanguageGerman != 0;
    if (!st::WriteDefaultWindowPositions(ScreenScale))
        dlg::showMessage(st::PositionResetFailedMessage(german));
    orvane::sys::services().beep();
    dlg::showMessage(st::RestartMessage(german));
    // Lets the closed message box disappear from the screen before the pause stops the repainting.
    orvane::sys::processMessages();
    orvane::sys::pause(2000);
    // The new instance is started while this one is still running; the request to end follows only
    // afterwards.
    StartProgram(ProgramDir + ExecutableName());
    // The new instance reads the positions just written: end without the close-time writes.
    if (ORVANE)
        ORVANE->RequestTerminate();
}

void TFormSettings::Demo1Click(QObject*) { ButtonDemoClick(this); }
void TFormSettings::Update1Click(QObject*) { LabelUpdateClick(this); }

// ---------------------------------------------------------------------------------------
// Demonstration start

void TFormSettings::ButtonDemoClick(QObject*)
{
    // Brings the program into a known state before the tour starts: data loaded, electron
    // excitation, standard spectrum values, other windows closed. The checks that can fail come
    // early, so without engine data the input fields and the remaining windows stay as they are.
    if (SpectDisplay && SpectDisplay->isVisible())
        SpectDisplay->close();
    if (!EngineDataLoaded && ElementSelection) {
        // Building the database is tried only if loading reports a result other than 0 and the
        // Mosely editor is not on show. The flag is tested again below, because either attempt may
        // have set it.
        if (ElementSelection->LoadDataForEngine() != 0
            && !(FormSelectEditMosely && FormSelectEditMosely->isVisible()))
            ElementSelection->CreateEngineDataBase(false);
    }
    if (!EngineDataLoaded) {
        dlg::showMessage(st::DemoNeedsDatabaseMessage(LanguageGerman != 0));
        return;
    }
    if (CheckBoxRFA->isChecked())
        CheckBoxRFA->setChecked(false);  // runs CheckBoxRFAClick: electron excitation
    if (SpectDisplay && SpectDisplay->PUSloglin->isChecked())
        SpectDisplay->PUSloglinClick(this);
    DemoStep = 0;
    if (SpectDisplay) {
        // The upper end of the axis is 16 times the whole-number count rate: 2000 cps gives 32000.
        SpectDisplay->SpectraDisplay->yAxis->setRangeUpper(
            StrToIntRounded(FloatToStr(CountRateCps)) * 16.0);
        for (int i = 0; i < 10; ++i)
            SpectDisplay->BtnOllClearClick(this);
        SpectDisplay->BtnSpectra->setChecked(false);
        SpectDisplay->BtnBrems->setChecked(false);
        SpectDisplay->EditPrimEnergy->setText(QStringLiteral("20"));
        SpectDisplay->EditTilt->setText(QStringLiteral("0"));
        SpectDisplay->EditFWHM->setText(QStringLiteral("130"));
        // The tour is not on show yet, so these texts wait for the typing delay; applied
        // two seconds later they would reopen the spectrum window the tour has closed.
        if (SpectDisplay->TimerEdit->isActive())
            SpectDisplay->TimerEditTimer(this);
    }
    if (SpecSetting) {
        SpecSetting->SpeedButtonFixCR->setChecked(false);
        uncheckRunningHandler(SpecSetting->CheckBoxTake, [] { SpecSetting->CheckBoxTakeClick(FormSettings); });
        SpecSetting->CheckBoxOverlap->setEnabled(false);
    }
    // Null pointers are skipped, so windows not created yet do no harm. The list names QWidget* as
    // its type because the entries have different classes.
    for (QWidget* w : std::initializer_list<QWidget*>{SpecSetting, FormEnergyInput, ElementChart,
                                                      SpectDisplay, ElementSelection, LineIntensities})
        if (w) w->close();
    // close() sends a close event to a hidden window too. The test keeps the detector dialog's
    // closing code from running when it was not open.
    if (FormDetails && FormDetails->isVisible())
        FormDetails->close();
    for (QWidget* w : std::initializer_list<QWidget*>{FormMasco, OverlapShow, FormSelectEditMosely})
        if (w) w->close();
    // The window around the panel has just been closed, so isVisible() would be false in any case.
    // isHidden() tells whether the panel itself was switched off.
    if (SpecSetting && SpectDisplay && !SpecSetting->PanelComposer->isHidden())
        SpectDisplay->SpecimencomposerClick(this);  // composer off
    if (SpecSetting && SpecSetting->CheckBoxTake->isChecked())
        SpecSetting->CheckBoxTakeClick(this);
    SpectrumViewActive = 0;
    // Without the demonstration window the program stays reset and no tour starts.
    if (!FormDemo)
        return;
    FormDemo->show();
    for (QToolButton* b : {FormDemo->SpeedButtonMovie1, FormDemo->SpeedButtonMovie2,
                           FormDemo->SpeedButtonMovie3})
        b->show();
    // The tour begins with the first film button; the other two are shown but cannot be pressed
    // yet.
    FormDemo->SpeedButtonMovie1->setEnabled(true);
    FormDemo->SpeedButtonMovie2->setEnabled(false);
    FormDemo->SpeedButtonMovie3->setEnabled(false);
    // Started last, so the first tick finds DemoStep at 0, the other windows closed and the
    // buttons ready.
    FormDemo->TimerDemo->start();
}
