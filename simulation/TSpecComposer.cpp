// The specimen composer window: the composition grid, normalisation, at%/wt% conversion,
// random specimen, carbon coat and the specimen computation.
#include "simulation/TSpecComposer.h"

#include "app/program_state.h"
#include "app/tag_timer.h"
#include "app/TORVANE.h"
#include "platform/registry.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "elements/TElementSelection.h"
#include "elements/engine_data_file.h"
#include "engine/engine.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TFormDetails.h"
#include "simulation/composer_files.h"
#include "chart/TElementChart.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/TSpecSetting.h"
#include "app/plot_widget.h"
#include "simulation/program_random.h"

#include <QAction>
#include <algorithm>
#include <memory>
#include <QComboBox>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace cmp = orvane::composer;

namespace {

QString cellText(const QTableWidget* g, int row, int col)
{
    const QTableWidgetItem* it = g->item(row, col);
    return it ? it->text() : QString();
}

void setCell(QTableWidget* g, int row, int col, const QString& text)
{
    QTableWidgetItem* it = g->item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        g->setItem(row, col, it);
    }
    it->setText(text);
}

void fixCell(QTableWidget* g, int row, int col)
{
    if (QTableWidgetItem* it = g->item(row, col)) {
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        it->setBackground(QColor(240, 240, 240));
    }
}

// Texts of the window in English and German.
struct WindowText {
    const char* name;
    const char* property;  // "text" or "toolTip"
    const char* english;
    const char* german;
};
const WindowText kTexts[] = {
    {"CheckBoxWithAbsorption", "text", "with absorption", "mit Absorption"},
    {"CheckBoxWithAbsorption", "toolTip", "Consideration of absorption in line mark ratios for selected element",
     "Berücksichtigung der Absorption im Linienmarken- Verhältnis des ausgewählten Elementes"},
    {"ButtonLMShow", "text", "LM of elements", "LM der Elemente"},
    {"ButtonLMShow", "toolTip", "Displays of line-marks of all elements in list (with/without absorption effects)...",
     "Darstellung der Linienmarken aller Listenelemente (mit/ohne Absorptionseffekte)..."},
    {"BitBtnClr", "toolTip", "Clear all elements...", "Löschen aller Elemente..."},
    {"BitBtnNorm", "toolTip", "Normalize of concentrations before calculation...",
     "Normalisierung der Konzentrationen vor der Berechnung..."},
    {"BitBtnCalc", "toolTip", "Computation of spectrum...", "Berechnung des Spektrums..."},
    {"BitBtnMDL", "toolTip", "Computation of MDL and analysis depth...", "Berechnung der MDL und der Analysentiefe..."},
    {"CheckBoxAtom", "toolTip", "c-input in weight%/atom%...", "c-Eingabe in %Masseanteil/%Atomanteil..."},
    {"BitBtnLoad", "toolTip", "Load a composed specimen which was stored ...", "Laden einer gespeicherten Composer-Probe ..."},
    {"BitBtnSave", "toolTip", "Save this composed specimen into store ...",
     "Sichern der aktuellen Composer-Probenzusammensetzung ..."},
    {"EditCoatNM", "toolTip", "... enter Carbon coating thickness with nm units, quit with <enter>",
     "... Eingabe Kohlenstoff Bedampfungsdicke in nm Einheiten, mit <enter> bestätigen"},
    {"ButtonAtWtChange", "toolTip", "... calculate from atom% into weight% and return",
     "... Transferieren von Atom% zu Masse% und zurück"},
    {"BitBtnMoreThan10", "toolTip", "... use more than 10 elements", "... Berechnung mit mehr als 10 elementen"},
    {"BitBtnPSE", "toolTip", "... select via element table", "... Auswahl über Periodensystem"},
};

// The composition grid: Tab walks element → concentration → next row's element and never
// enters the row numbers. `editingStarted` runs when a cell's editor opens.
class EntryGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    std::function<void()> editingStarted;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        const bool started = QTableWidget::edit(index, trigger, event);
        if (started && editingStarted)
            editingStarted();
        return started;
    }
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (action != MoveNext && action != MovePrevious)
            return QTableWidget::moveCursor(action, modifiers);
        const QModelIndex at = currentIndex();
        const cmp::GridCell from{at.isValid() ? at.row() : 0, at.isValid() ? at.column() : 0};
        const std::optional<cmp::GridCell> to = cmp::NextEntryCell(from, action == MovePrevious);
        return to ? model()->index(to->row, to->column) : QModelIndex();
    }
};

// A prompt shown in an edit ("input a name ...") stays only until the user's first click
// or key in it, which empties the edit; Enter on the untouched prompt is left to the edit's
// Enter handler, which must not take the prompt as input. The prompt is the edit's
// "prompt" property while its text is exactly that prompt.
const char* const kPromptProperty = "prompt";

void showPrompt(QLineEdit* edit, const QString& prompt)
{
    edit->setText(prompt);
    edit->setProperty(kPromptProperty, prompt);
}

bool showsPrompt(const QLineEdit* edit)
{
    const QString prompt = edit->property(kPromptProperty).toString();
    return !prompt.isEmpty() && edit->text() == prompt;
}

class PromptClearer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && showsPrompt(edit)) {
            bool clear = event->type() == QEvent::MouseButtonPress;
            if (event->type() == QEvent::KeyPress) {
                const int key = static_cast<QKeyEvent*>(event)->key();
                clear = key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab
                        && key != Qt::Key_Backtab && key != Qt::Key_Shift && key != Qt::Key_Control
                        && key != Qt::Key_Alt && key != Qt::Key_AltGr && key != Qt::Key_Meta;
            }
            if (clear) {
                edit->setProperty(kPromptProperty, QString());
                edit->clear();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Restores a program-wide flag however the enclosing block ends.
class FlagScope {
public:
    FlagScope(std::uint8_t& flag, std::uint8_t during) : flag_(flag), before_(flag) { flag_ = during; }
    ~FlagScope() { flag_ = before_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    std::uint8_t& flag_;
    std::uint8_t before_;
};

}  // namespace

TSpecComposer::TSpecComposer(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("SpecComposer"), QStringLiteral("Specimen Composer"), 480, 420);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* v = new QVBoxLayout(this);
    buildGrid(v);
    buildButtons(v);
    buildEntries(v);
    buildOxidesPanel(v);
    // Calc waits for a normalisation, MDL for a computation, Load for stored compositions.
    BitBtnCalc->setEnabled(false);
    BitBtnMDL->setEnabled(false);
    BitBtnLoad->setEnabled(false);
    connectSignals();
    buildPopupMenu();
    buildTimers();
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    FormCreate(this);
}

void TSpecComposer::buildGrid(QVBoxLayout* v)
{
    auto* grid = new EntryGrid(cmp::kComposerRows + 1, 3, this);
    // The pick button stands in the element cell beside the symbol; once the user types
    // into a cell, the typed text has the cell to itself.
    grid->editingStarted = [this] { BitBtnPSE->hide(); };
    Grid = grid;
    Grid->setObjectName(QStringLiteral("StringGridSpecimen"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setColumnWidth(0, 40);
    // The element and concentration columns share the window's width.
    Grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCell(Grid, 0, 1, QStringLiteral("element"));
    setCell(Grid, 0, 2, QStringLiteral("   wt%"));
    for (int r = 1; r <= cmp::kComposerRows; ++r)
        setCell(Grid, r, 0, QString::number(r));
    // The header row and the row numbers are fixed.
    for (int c = 0; c < 3; ++c)
        fixCell(Grid, 0, c);
    for (int r = 1; r <= cmp::kComposerRows; ++r)
        fixCell(Grid, r, 0);
    v->addWidget(Grid);
}

// The computation buttons, the unit switch, the chart pick and the absorption box.
void TSpecComposer::buildButtons(QVBoxLayout* v)
{
    auto button = [this](const QString& name, const QString& text) {
        return orvane::ui::named<QPushButton>(this, name, text);
    };
    auto* row1 = new QHBoxLayout;
    BitBtnClr = button(QStringLiteral("BitBtnClr"), QStringLiteral("Clear"));
    BitBtnNorm = button(QStringLiteral("BitBtnNorm"), QStringLiteral("Norm"));
    BitBtnCalc = button(QStringLiteral("BitBtnCalc"), QStringLiteral("Calc"));
    BitBtnMoreThan10 = button(QStringLiteral("BitBtnMoreThan10"), QStringLiteral("> 10"));
    BitBtnMDL = button(QStringLiteral("BitBtnMDL"), QStringLiteral("MDL"));
    BitBtnMoreThan10->setToolTip(QStringLiteral("... use more than 10 elements"));
    for (QPushButton* b : {BitBtnClr, BitBtnNorm, BitBtnCalc, BitBtnMDL, BitBtnMoreThan10})
        row1->addWidget(b);
    v->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    ButtonRandom = button(QStringLiteral("ButtonRandom"), QStringLiteral("R"));
    ButtonRandom->setToolTip(QStringLiteral("...random spectrum generation"));
    ButtonAtWtChange = button(QStringLiteral("ButtonAtWtChange"), QStringLiteral("<->"));
    CheckBoxAtom = orvane::ui::named<QCheckBox>(this, QStringLiteral("CheckBoxAtom"), QStringLiteral("Atom%"));
    row2->addWidget(ButtonRandom);
    row2->addWidget(ButtonAtWtChange);
    row2->addWidget(CheckBoxAtom);
    v->addLayout(row2);
    ButtonLMShow = button(QStringLiteral("ButtonLMShow"), QStringLiteral("LM of elements"));
    ButtonLMShow->hide();
    v->addWidget(ButtonLMShow);
    // The pick button floats beside the clicked element cell.
    BitBtnPSE = new QPushButton(QStringLiteral("PSE"), this);
    BitBtnPSE->setObjectName(QStringLiteral("BitBtnPSE"));
    BitBtnPSE->setToolTip(QStringLiteral("... select via element table"));
    // A mouse tool: Tab and typing stay in the grid.
    BitBtnPSE->setFocusPolicy(Qt::NoFocus);
    BitBtnPSE->hide();
    CheckBoxWithAbsorption = orvane::ui::named<QCheckBox>(this, QStringLiteral("CheckBoxWithAbsorption"),
                                                          QStringLiteral("with absorption"));
    CheckBoxWithAbsorption->setChecked(true);
    v->addWidget(CheckBoxWithAbsorption);
}

// The coat edit, the store buttons, the name edit and the list of stored compositions.
void TSpecComposer::buildEntries(QVBoxLayout* v)
{
    // The coat edit, the name edit and the list of stored compositions lie over the top of
    // the grid (placeOverGrid) while they are shown: the window keeps its size.
    EditCoatNM = orvane::ui::named<QLineEdit>(this, QStringLiteral("EditCoatNM"));
    EditCoatNM->hide();
    auto* row3 = new QHBoxLayout;
    BitBtnSave = orvane::ui::named<QPushButton>(this, QStringLiteral("BitBtnSave"), QStringLiteral("Save"));
    BitBtnLoad = orvane::ui::named<QPushButton>(this, QStringLiteral("BitBtnLoad"), QStringLiteral("Load"));
    row3->addWidget(BitBtnSave);
    row3->addWidget(BitBtnLoad);
    v->addLayout(row3);
    EditName = orvane::ui::named<QLineEdit>(this, QStringLiteral("EditName"));
    EditName->hide();
    SelectComposition = orvane::ui::named<QComboBox>(this, QStringLiteral("SelectComposition"));
    SelectComposition->hide();
    {
        auto* prompts = new PromptClearer(this);
        for (QLineEdit* e : {EditName, EditCoatNM})
            e->installEventFilter(prompts);
    }
    Grid->installEventFilter(this);
}

// The notice of a host's oxide simulation, closed by its own button.
void TSpecComposer::buildOxidesPanel(QVBoxLayout* v)
{
    PanelOxides = orvane::ui::named<QFrame>(this, QStringLiteral("PanelOxides"));
    PanelOxides->setFrameShape(QFrame::Panel);
    PanelOxides->setFrameShadow(QFrame::Raised);
    {
        auto* ov = new QVBoxLayout(PanelOxides);
        for (const char* t : {"Transfer of Oxide%", "and Oxygen with zero !!!", "Change fractions for element%"})
            ov->addWidget(new QLabel(QString::fromLatin1(t), PanelOxides));
        BitBtnClose = new QPushButton(QStringLiteral("Close"), PanelOxides);
        BitBtnClose->setObjectName(QStringLiteral("BitBtnClose"));
        ov->addWidget(BitBtnClose);
        connect(BitBtnClose, &QPushButton::clicked, this, [this] { PanelOxides->hide(); });
    }
    PanelOxides->hide();
    v->addWidget(PanelOxides);
}

void TSpecComposer::connectSignals()
{
    connect(BitBtnClr, &QPushButton::clicked, this, [this] { BitBtnClrClick(this); });
    connect(BitBtnNorm, &QPushButton::clicked, this, [this] { BitBtnNormClick(this); });
    connect(BitBtnCalc, &QPushButton::clicked, this, [this] { BitBtnCalcClick(this); });
    connect(ButtonRandom, &QPushButton::clicked, this, [this] { ButtonRandomClick(this); });
    connect(ButtonAtWtChange, &QPushButton::clicked, this, [this] { ButtonAtWtChangeClick(this); });
    connect(BitBtnMoreThan10, &QPushButton::clicked, this, [this] { BitBtnMoreThan10Click(this); });
    connect(BitBtnMDL, &QPushButton::clicked, this, [this] { BitBtnMDLClick(this); });
    connect(BitBtnPSE, &QPushButton::clicked, this, [this] { BitBtnPSEClick(this); });
    connect(ButtonLMShow, &QPushButton::clicked, this, [this] { ButtonLMShowClick(this); });
    connect(CheckBoxAtom, &QCheckBox::toggled, this, [this] { CheckBoxAtomClick(CheckBoxAtom); });
    connect(CheckBoxWithAbsorption, &QCheckBox::toggled, this,
            [this] { CheckBoxWithAbsorptionClick(CheckBoxWithAbsorption); });
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(this); });
    connect(BitBtnLoad, &QPushButton::clicked, this, [this] { BitBtnLoadClick(this); });
    connect(EditName, &QLineEdit::returnPressed, this, [this] { EditNameEnter(); });
    connect(SelectComposition, &QComboBox::activated, this, [this](int i) { SelectCompositionChange(i); });
    connect(EditCoatNM, &QLineEdit::returnPressed, this, [this] { EditCoatEnter(); });
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int col) { StringGridSpecimenClick(row, col); });
    connect(Grid, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) { StringGridSpecimenCellEntered(row, col); });
    connect(Grid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* it) { StringGridSpecimenItemChanged(it); });
}

// The grid's current cell moved to (row, col).
void TSpecComposer::StringGridSpecimenCellEntered(int row, int col)
{
    // The pick button belongs to the element cell it was offered for: it never stands
    // over the cell the user has moved on to.
    if (row != ChartPickRow || col != 1)
        BitBtnPSE->hide();
    // Tab into rows 11..30 brings their scroll bar as a click there does.
    if (row > 10)
        BitBtnMoreThan10Click(Grid);
}

// A cell's text changed: only element and concentration cells are the composition.
void TSpecComposer::StringGridSpecimenItemChanged(QTableWidgetItem* it)
{
    if (it && it->row() > 0 && it->column() > 0)
        gridEdited();
}

void TSpecComposer::buildPopupMenu()
{
    PopupMenuComposer = new QMenu(this);
    PopupMenuComposer->setObjectName(QStringLiteral("PopupMenuComposer"));
    auto item = [this](const QString& name, const QString& text, bool checkable) {
        QAction* a = PopupMenuComposer->addAction(text);
        a->setObjectName(name);
        a->setCheckable(checkable);
        return a;
    };
    allwayssymbols = item(QStringLiteral("allwayssymbols"), QStringLiteral("always symbols"), true);
    atompercent = item(QStringLiteral("atompercent"), QStringLiteral("atom%"), true);
    withpileup = item(QStringLiteral("withpileup"), QStringLiteral("with pile-up"), true);
    SetCarboncoating1 = item(QStringLiteral("SetCarboncoating1"), QStringLiteral("set Carbon coating"), false);
    PopupMenuComposer->addSeparator();
    savecomposedspecimen = item(QStringLiteral("savecomposedspecimen"), QStringLiteral("save composed specimen"), false);
    loadcomposedspecimen = item(QStringLiteral("loadcomposedspecimen"), QStringLiteral("load composed specimen"), false);
    PopupMenuComposer->addSeparator();
    deleteallcompositions = item(QStringLiteral("deleteallcompositions"), QStringLiteral("delete all stored compositions"), false);
    PopupMenuComposer->addSeparator();
    TransferAtomWeight = item(QStringLiteral("TransferAtomWeight"), QStringLiteral("atom% <--> weight%"), false);
    loadcomposedspecimen->setEnabled(false);
    deleteallcompositions->setEnabled(false);
    TransferAtomWeight->setEnabled(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenuComposer->popup(mapToGlobal(p)); });
    connect(allwayssymbols, &QAction::triggered, this, [this](bool on) { allwayssymbolsClick(on); });
    connect(atompercent, &QAction::triggered, this, [this](bool on) { atompercentClick(on); });
    connect(withpileup, &QAction::triggered, this, [this] { withpileupClick(withpileup); });
    connect(SetCarboncoating1, &QAction::triggered, this, [this] { SetCarboncoating1Click(this); });
    connect(savecomposedspecimen, &QAction::triggered, this, [this] { BitBtnSaveClick(this); });
    connect(loadcomposedspecimen, &QAction::triggered, this, [this] { BitBtnLoadClick(this); });
    connect(deleteallcompositions, &QAction::triggered, this, [this] { deleteallcompositionsClick(this); });
    connect(TransferAtomWeight, &QAction::triggered, this, [this] { ButtonAtWtChangeClick(this); });
}

// "always symbols": kept for the next start in the state file.
void TSpecComposer::allwayssymbolsClick(bool on)
{
    AlwaysSymbols = on;
    cmp::WriteAlwaysSymbols(cmp::StateFilePath(ProgramDir), on);
}

// "atom%" sets the unit box, whose handler does the rest.
void TSpecComposer::atompercentClick(bool on)
{
    if (CheckBoxAtom->isChecked() != on)
        CheckBoxAtom->setChecked(on);
}

void TSpecComposer::buildTimers()
{
    TimerCoat = new TagTimer(1500, this);
    TimerCoat->setObjectName(QStringLiteral("TimerCoat"));
    connect(TimerCoat, &QTimer::timeout, this, [this] { TimerCoatTimer(this); });

    TimerMDL = new TagTimer(500, this);
    TimerMDL->setObjectName(QStringLiteral("TimerMDL"));
    connect(TimerMDL, &QTimer::timeout, this, [this] { TimerMDLTimer(this); });
    TimerSimulStart = new TagTimer(2000, this);
    TimerSimulStart->setObjectName(QStringLiteral("TimerSimulStart"));
    connect(TimerSimulStart, &QTimer::timeout, this, [this] { TimerSimulStartTimer(this); });
}

void TSpecComposer::FormCreate(QObject*)
{
    // Cleared without letting messages through: the other windows are still being made.
    clearGrid();
    setProperty("Tag", 0);
    // The program's random numbers (noise, pile-up, random specimens) start from the clock
    // once per session; tests seed them again after the start.
    auto& sys = orvane::sys::services();
    sys.seedRandom(static_cast<std::uint32_t>(sys.now().toMSecsSinceEpoch()));
    readState();
    {
        const QSignalBlocker block(allwayssymbols);
        allwayssymbols->setChecked(AlwaysSymbols);
    }
    if (QFile::exists(cmp::StoreFilePath(ProgramDir))) {
        BitBtnLoad->setEnabled(true);
        loadcomposedspecimen->setEnabled(true);
        deleteallcompositions->setEnabled(true);
    }
    SetSmallGridFont(TableFontsSmaller > 0);
    if (const auto stored = orvane::registry::readWindowPosition(QStringLiteral("CompSet")))
        orvane::ui::placeInsideScreen(this, QPoint(stored->first, std::max(2, stored->second)));
    else
        orvane::ui::placeCentredOnScreen(this);
}

bool TSpecComposer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeOverGrid();
    if (watched == ElementChart && event->type() == QEvent::Hide && ChartPickPending != 0) {
        // A chart closed without a pick ends the pick: a later click on the chart, opened
        // from anywhere, must not write into the composer's grid.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (ElementChart && ElementChart->isHidden())
                    ChartPickPending = 0;
            },
            Qt::QueuedConnection);
    }
    if (watched == ElementChart && event->type() == QEvent::Hide && chartOnTopForPick_) {
        // Once the chart has closed (pick taken or not) it is an ordinary window again; the
        // flag is changed after the close has run its course.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!chartOnTopForPick_ || !ElementChart || !ElementChart->isHidden())
                    return;
                chartOnTopForPick_ = false;
                ElementChart->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// The coat edit, the name edit and the stored-composition list: across the top of the grid.
void TSpecComposer::placeOverGrid()
{
    const int frame = Grid->frameWidth();
    const QRect g = Grid->geometry().adjusted(frame, frame, -frame, -frame);
    for (QWidget* w : std::initializer_list<QWidget*>{EditCoatNM, EditName, SelectComposition}) {
        const int h = std::max(w->sizeHint().height(), Grid->rowHeight(0));
        w->setGeometry(g.x(), g.y(), g.width(), std::min(h, g.height()));
    }
}

void TSpecComposer::FormActivate(QObject*)
{
    const bool de = LanguageGerman != 0;
    for (const WindowText& t : kTexts) {
        QWidget* w = findChild<QWidget*>(QLatin1String(t.name));
        if (!w)
            continue;
        const QString text = QString::fromUtf8(de ? t.german : t.english);
        if (qstrcmp(t.property, "text") == 0)
            w->setProperty("text", text);
        else
            w->setToolTip(text);
    }
    ButtonRandom->show();
    if (!StoredE0Text.isEmpty()) {
        // A beam energy came with a request: compute the requested specimen with it.
        StoredE0Text.clear();
        BitBtnNormClick(this);
        BitBtnCalcClick(this);
    }
    if (firstActivation_) {
        firstActivation_ = false;
        if (ScreenScale != 1.0f) {
            const int width = static_cast<int>(Grid->horizontalHeader()->defaultSectionSize() * ScreenScale);
            Grid->horizontalHeader()->setDefaultSectionSize(width);
            for (QPushButton* b : {BitBtnSave, BitBtnLoad})
                b->setFixedSize(width / 2, Grid->verticalHeader()->defaultSectionSize());
        }
    }
    if (SpecSetting && SpecSetting->CheckBoxAllArtefacts)
        SpecSetting->CheckBoxAllArtefacts->setEnabled(true);
    SelectComposition->hide();
    EditName->hide();
}

void TSpecComposer::FormClose(QObject*)
{
    {
        // Back to the default for the next opening, without a computation on the way out.
        const QSignalBlocker block(CheckBoxWithAbsorption);
        CheckBoxWithAbsorption->setChecked(true);
    }
    ButtonLMShow->show();
    orvane::registry::writeWindowPosition(QStringLiteral("CompSet"), x(), y());
}

void TSpecComposer::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    QWidget::closeEvent(event);
}

cmp::ComposerGrid TSpecComposer::GridRows() const
{
    cmp::ComposerGrid rows{};
    for (int i = 0; i < cmp::kComposerRows; ++i)
        rows[i] = {cellText(Grid, i + 1, 1), cellText(Grid, i + 1, 2)};
    return rows;
}

void TSpecComposer::SetGridRows(const cmp::ComposerGrid& rows)
{
    const QSignalBlocker block(Grid);
    for (int i = 0; i < cmp::kComposerRows; ++i) {
        setCell(Grid, i + 1, 1, rows[i].element);
        setCell(Grid, i + 1, 2, rows[i].concentration);
    }
}

cmp::ElementLookup TSpecComposer::EngineElements()
{
    cmp::ElementLookup e;
    // The symbols come with the engine data. A composer that works before they were loaded
    // (a host's simulation request taken at the start) loads them, or builds the data file
    // from the tables as the spectrum window does; tried once per lookup.
    auto tried = std::make_shared<bool>(false);
    e.symbol = [tried](int z) {
        if (!EngineDataLoaded && ElementSelection && !*tried) {
            *tried = true;
            ElementSelection->LoadOrBuildEngineData();
            if (!EngineDataLoaded)
                qWarning("composer: no engine data (OrvaneData3.dat) could be loaded or built: "
                         "element symbols are unknown, the grid keeps what it holds");
        }
        if (z < 0 || z > 95 || !EngineDataLoaded)
            return QString();
        // A one-letter symbol ends in a zero byte.
        const char* s = ElementSymbols[z];
        return QString::fromLatin1(s, s[1] ? 2 : 1);
    };
    e.atomicWeight = [](int z) {
        if (z < 0 || z > 95 || !EngineDataLoaded)
            return 0.0;
        float rec[orvane::kAtomicValues] = {};
        orvane::DATA_TRANSFER_BACK_P(rec, z);
        return static_cast<double>(rec[36]);
    };
    return e;
}

void TSpecComposer::SetSmallGridFont(bool small)
{
    QFont f = Grid->font();
    f.setPointSize(small ? 8 : 10);
    Grid->setFont(f);
    // The header row and ten element rows are visible; rows 11..30 need the scroll bar.
    const int rowHeight = std::max(QFontMetrics(f).height() + 6, 22);
    Grid->verticalHeader()->setMinimumSectionSize(1);
    Grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    Grid->setFixedHeight(11 * rowHeight + 2 * Grid->frameWidth());
}

void TSpecComposer::nameComposition(const QString& name)
{
    const QSignalBlocker block(SelectComposition);
    if (name.isEmpty()) {
        SelectComposition->setCurrentIndex(-1);
        return;
    }
    SelectComposition->clear();
    SelectComposition->addItem(name);
    SelectComposition->setCurrentIndex(0);
}

void TSpecComposer::gridEdited()
{
    // A typed composition is no longer the one loaded or saved under a name.
    nameComposition(QString());
    // Typing invalidates the record until the next normalisation.
    BitBtnCalc->setEnabled(false);
    BitBtnMDL->setEnabled(false);
    ButtonLMShow->setEnabled(false);
    TransferAtomWeight->setEnabled(false);
    SimulOxygen = 0;
}

void TSpecComposer::StringGridSpecimenClick(int row, int col)
{
    SelectComposition->hide();
    if (ComposerCalcRunning)
        return;
    if (col == 1 && row >= 1) {
        ChartPickRow = row;
        // The pick button sits at the right end of the clicked element cell, over the blank
        // after the symbol: the concentration beside it stays readable.
        const QRect cell = Grid->visualRect(Grid->model()->index(row, col));
        const int h = cell.height();
        BitBtnPSE->setFixedSize(h * 3 / 2, h);
        const QPoint at = Grid->viewport()->mapTo(this, QPoint(cell.right() + 1 - BitBtnPSE->width(), cell.top()));
        BitBtnPSE->move(at);
        BitBtnPSE->show();
        BitBtnPSE->raise();
    } else {
        BitBtnPSE->hide();
    }
    if (row > 10)
        BitBtnMoreThan10Click(Grid);
}

void TSpecComposer::BitBtnNormClick(QObject*)
{
    BitBtnPSE->hide();
    SelectComposition->hide();
    EditName->hide();
    TransferAtomWeight->setEnabled(true);
    cmp::ComposerGrid rows = GridRows();
    cmp::NormOptions options;
    options.alwaysSymbols = AlwaysSymbols;
    options.coatOn = CarbonCoatThickness > 0.0f;
    options.atomPercent = CheckBoxAtom->isChecked();
    const cmp::NormResult res = cmp::Normalise(rows, Record, options, EngineElements());
    SetGridRows(rows);
    lastNormDone_ = res.status == cmp::NormStatus::Done;
    if (res.status != cmp::NormStatus::Done) {
        BitBtnCalc->setEnabled(false);
        if (res.invalidRow >= 0)
            Grid->setCurrentCell(res.invalidRow + 1, 1);
        return;
    }
    cmp::CommitToProgram(Record);
    setProperty("Tag", Record.count);
    BitBtnCalc->setEnabled(true);
    if (Record.count <= 10) {
        Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        BitBtnMoreThan10->show();
    }
    orvane::sys::processMessages();
}

void TSpecComposer::BitBtnCalcClick(QObject*)
{
    CalcFromAbsorptionBox = 0;
    CalcClick();
}

void TSpecComposer::CheckBoxWithAbsorptionClick(QObject*)
{
    CalcFromAbsorptionBox = 1;
    CalcClick();
}

void TSpecComposer::CalcClick()
{
    if (!ElementSelection)
        return;
    ButtonLMShow->setEnabled(true);
    // Cleared however the computation ends (a failed export, a dialog, a nested handler):
    // a flag left set would keep every later grid click from offering the chart pick.
    const FlagScope running(ComposerCalcRunning, 1);
    BitBtnPSE->hide();
    if (EfficiencyOnlyMode) {
        // Switching the efficiency view off recomputes the spectrum.
        if (SpectDisplay)
            SpectDisplay->DetectorEfficiencyOnlyClick(this);
        return;
    }
    if (SpectDisplay) {
        if (!SpectDisplay->BtnSpectra->isChecked())
            SpectDisplay->BtnSpectra->setChecked(true);
        if (!SpectDisplay->BtnBrems->isChecked())
            SpectDisplay->BtnBrems->setChecked(true);
    }
    if (!CalcFromAbsorptionBox) {
        const QSignalBlocker block(CheckBoxWithAbsorption);
        CheckBoxWithAbsorption->setChecked(true);
        ButtonLMShow->show();
    }
    ElementSelection->SpeedButtonSpectrumClick(this);
    if (SpectDisplay && SpectDisplay->LabelComposer0 && SpectDisplay->LabelComposer1) {
        const bool any = SpecimenElementCount > 0;
        if (any) {
            QString head = QStringLiteral("[Composer on]");
            if (!SelectComposition->currentText().isEmpty())
                head += QStringLiteral("   ") + SelectComposition->currentText() + QLatin1Char(' ');
            const cmp::ComposerGrid rows = GridRows();
            QString elements = QStringLiteral("Elements: ");
            // One entry per record row; a carbon row added for the coat has no grid row
            // and shows as "[" + "] ".
            const int n = std::min(SpecimenElementCount, cmp::kComposerRows);
            for (int i = 0; i < n; ++i)
                elements += rows[i].element
                            + (n <= 10 ? QStringLiteral("[") + rows[i].concentration + QStringLiteral("] ")
                                       : QStringLiteral(" / "));
            SpectDisplay->LabelComposer0->setText(head);
            SpectDisplay->LabelComposer1->setText(elements);
        }
        SpectDisplay->LabelComposer0->setVisible(any);
        SpectDisplay->LabelComposer1->setVisible(any);
    }
    SaveComposerState();
    if (MethodEpma == 1)
        BitBtnMDL->setEnabled(true);
    if (SpecComposerMDL && SpecComposerMDL->isVisible())
        BitBtnMDLClick(this);
    if (ElementChart && ElementChart->isVisible() && SpecSetting)
        SpecSetting->SpeedButtonPSEClick(this);
    Grid->setCurrentCell(1, 1);
    if (SpecSetting)
        SpecSetting->ButtonStopClick(this);
    if (SpectDisplay && SpectDisplay->Autospectrumexport && SpectDisplay->Autospectrumexport->isChecked())
        SpectDisplay->AutoExportSpectrum();
    // A coat acts through the carbon row of the normalisation; the note says so whenever it
    // does. The spectrum window starts with an empty note that is not hidden, so an empty
    // text counts as not shown.
    if (CarbonCoatThickness > 0.0f && SpectDisplay && SpectDisplay->LabelCoat
        && (SpectDisplay->LabelCoat->isHidden() || SpectDisplay->LabelCoat->text().isEmpty())) {
        SpectDisplay->LabelCoat->setText(cmp::CoatLabelText(CarbonCoatThickness));
        SpectDisplay->LabelCoat->adjustSize();  // the label is placed by hand, not by a layout
        SpectDisplay->LabelCoat->show();
    }
}

void TSpecComposer::CheckBoxAtomClick(QObject*)
{
    BitBtnCalc->setEnabled(false);
    BitBtnMDL->setEnabled(false);
    ButtonLMShow->setEnabled(false);
    {
        const QSignalBlocker block(Grid);
        setCell(Grid, 0, 2, CheckBoxAtom->isChecked() ? QStringLiteral("   at%") : QStringLiteral("   wt%"));
    }
    atompercent->setChecked(CheckBoxAtom->isChecked());
    const bool onShow = (isVisible() && SpecComposerMDL && SpecComposerMDL->isVisible())
                        || (ElementChart && ElementChart->isVisible());
    if (onShow && SpecimenElementCount > 0) {
        BitBtnNormClick(CheckBoxAtom);
        if (BitBtnCalc->isEnabled())
            BitBtnCalcClick(CheckBoxAtom);
    }
}

void TSpecComposer::readState()
{
    const std::optional<cmp::ComposerState> st = cmp::ReadComposerState(cmp::StateFilePath(ProgramDir));
    if (!st) {
        AlwaysSymbols = true;
        return;
    }
    for (const QString& problem : st->problems)
        qWarning("%s", qUtf8Printable(problem));
    if (!st->compositionGiven)
        return;
    if (!st->compName.isEmpty())
        nameComposition(st->compName);
    ImmediateRecompute = 1;
    cmp::ComposerGrid rows{};
    for (int i = 0; i < st->rowCount && i < cmp::kComposerRows; ++i)
        rows[i] = {st->elementCells[i], st->concCells[i]};
    SetGridRows(rows);
    AlwaysSymbols = st->alwaysSymbols;
    {
        const QSignalBlocker block(CheckBoxAtom);
        CheckBoxAtom->setChecked(st->atomPercent);
        setCell(Grid, 0, 2, st->atomPercent ? QStringLiteral("   at%") : QStringLiteral("   wt%"));
    }
    if (!st->e0Text.isEmpty())
        StoredE0Text = st->e0Text;
    if (!st->tiltText.isEmpty())
        StoredTiltText = st->tiltText;
    if (st->rowCount > 10)
        BitBtnMoreThan10Click(this);
    if (st->simulationRequested) {
        // The request was taken (the file says "no" again); the start sequence runs
        // 2 s from now.
        SimulOxygen = st->simulOxides ? 1 : 0;
        PanelOxides->setVisible(st->simulOxides);
        TimerSimulStart->start();
    }
}

bool TSpecComposer::SaveComposerState()
{
    cmp::ComposerState st;
    st.compName = SelectComposition->currentText();
    const cmp::ComposerGrid rows = GridRows();
    int n = 0;
    while (n < cmp::kComposerRows && !rows[n].element.trimmed().isEmpty()) {
        st.elementCells[n] = rows[n].element;
        st.concCells[n] = rows[n].concentration;
        ++n;
    }
    st.rowCount = n;
    st.compositionGiven = n > 0;
    st.atomPercent = CheckBoxAtom->isChecked();
    st.alwaysSymbols = AlwaysSymbols;
    st.e0Text = SpectDisplay ? SpectDisplay->EditPrimEnergy->text() : StoredE0Text.trimmed();
    st.tiltText = SpectDisplay ? SpectDisplay->EditTilt->text() : StoredTiltText.trimmed();
    return cmp::SaveComposerState(cmp::StateFilePath(ProgramDir), st);
}

void TSpecComposer::BitBtnSaveClick(QObject*)
{
    // Always normalised again: the grid may have changed without a key (a host's request,
    // a chart pick), and only a composition that passes is stored.
    BitBtnNormClick(BitBtnSave);
    showPrompt(EditName, LanguageGerman ? QStringLiteral("Eingabe eines Namens ...")
                                        : QStringLiteral("input a name ..."));
    placeOverGrid();
    EditName->show();
    EditName->raise();
    EditName->setFocus();
    EditName->selectAll();
}

void TSpecComposer::EditNameEnter()
{
    EditName->hide();
    // Enter on the untouched prompt names nothing: nothing is stored.
    if (showsPrompt(EditName))
        return;
    // Only a committed normalisation is stored, never the record of an earlier one.
    if (!lastNormDone_)
        return;
    // The rows the user typed; a carbon row the normalisation added for the coat is not part
    // of the composition.
    cmp::ComposerGrid rows = GridRows();
    const int typed = cmp::CountRows(rows);
    const cmp::StoredComposition c =
        cmp::CompositionFromSpecimen(EditName->text(), CheckBoxAtom->isChecked(), typed);
    orvane::sys::setLastWriteError(0);
    if (cmp::AppendComposition(cmp::StoreFilePath(ProgramDir), c) == 0) {
        // A store that is full or damaged was not written at all: no write error to tell.
        orvane::dialogs::showMessage(orvane::dialogs::writeFailureText(
            LanguageGerman ? QStringLiteral("Die Komposition konnte nicht gespeichert werden.")
                           : QStringLiteral("The composition could not be stored."),
            orvane::sys::lastWriteError(), LanguageGerman != 0));
        return;
    }
    nameComposition(c.name);
    BitBtnLoad->setEnabled(true);
    loadcomposedspecimen->setEnabled(true);
    deleteallcompositions->setEnabled(true);
}

void TSpecComposer::BitBtnLoadClick(QObject*)
{
    const cmp::CompositionList list = cmp::ListCompositions(cmp::StoreFilePath(ProgramDir), LanguageGerman);
    if (!list.fileExists) {
        SelectComposition->hide();
        loadcomposedspecimen->setEnabled(false);
        return;
    }
    if (list.replaceEntries) {
        const QSignalBlocker block(SelectComposition);
        SelectComposition->clear();
        SelectComposition->addItems(list.entries);
        SelectComposition->setCurrentIndex(-1);
        SelectComposition->setPlaceholderText(LanguageGerman ? QStringLiteral("Auswahl einer Komposition ...")
                                                             : QStringLiteral("select a composition ..."));
    }
    BitBtnClrClick(BitBtnLoad);
    placeOverGrid();
    SelectComposition->show();
    SelectComposition->raise();
}

void TSpecComposer::SelectCompositionChange(int index)
{
    const cmp::LoadedComposition loaded = cmp::LoadComposition(cmp::StoreFilePath(ProgramDir), index);
    if (loaded.status == cmp::LoadStatus::NoElements) {
        deleteallcompositionsClick(SelectComposition);
        SelectComposition->hide();
        return;
    }
    if (loaded.status != cmp::LoadStatus::Loaded)
        return;
    {
        // The entry picked names the composition on show (also when a host or the
        // demonstration picks it).
        const QSignalBlocker block(SelectComposition);
        SelectComposition->setCurrentIndex(index);
    }
    cmp::ApplyToSpecimen(loaded.composition);
    cmp::ComposerGrid rows{};
    for (int i = 0; i < loaded.composition.count && i < cmp::kComposerRows; ++i)
        rows[i] = {loaded.elementCells[i], loaded.concCells[i]};
    SetGridRows(rows);
    {
        const QSignalBlocker block(CheckBoxAtom);
        CheckBoxAtom->setChecked(loaded.composition.atomUnits);
        setCell(Grid, 0, 2, loaded.composition.atomUnits ? QStringLiteral("   at%") : QStringLiteral("   wt%"));
    }
    atompercent->setChecked(loaded.composition.atomUnits);
    if (loaded.composition.count > 10)
        BitBtnMoreThan10Click(SelectComposition);
    setProperty("Tag", 0);
    SelectComposition->hide();
    if (AlwaysSymbols) {
        BitBtnCalc->setEnabled(false);
        ButtonLMShow->setEnabled(false);
        orvane::sys::processMessages();
        orvane::sys::pause(500);
        BitBtnNormClick(SelectComposition);
    }
    BitBtnCalcClick(SelectComposition);
}

void TSpecComposer::deleteallcompositionsClick(QObject*)
{
    namespace dlg = orvane::dialogs;
    const dlg::Answer a = dlg::messageBox(
        LanguageGerman ? QStringLiteral("Wollen sie wirklich alle gespeicherten Kompositionen löschen?")
                       : QStringLiteral("Do you really like to delete all stored compositions?"),
        QStringLiteral("Question"), dlg::Buttons::YesNo, dlg::Icon::Question);
    if (a == dlg::Answer::Yes && cmp::DeleteCompositionStore(cmp::StoreFilePath(ProgramDir))) {
        BitBtnLoad->setEnabled(false);
        loadcomposedspecimen->setEnabled(false);
        deleteallcompositions->setEnabled(false);
    }
}

void TSpecComposer::BitBtnClrClick(QObject*)
{
    clearGrid();
    orvane::sys::processMessages();
}

void TSpecComposer::clearGrid()
{
    nameComposition(QString());
    SetGridRows(cmp::ComposerGrid{});
    SpecimenElementCount = 0;
    Record.count = 0;
    setProperty("Tag", 0);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    BitBtnMoreThan10->show();
    BitBtnPSE->hide();
}

void TSpecComposer::ButtonAtWtChangeClick(QObject*)
{
    cmp::ComposerGrid rows = GridRows();
    const bool atomToMass = CheckBoxAtom->isChecked();
    if (cmp::ConvertAtomMass(rows, Record, atomToMass, EngineElements()) != cmp::ConvertStatus::Done)
        return;
    SetGridRows(rows);
    // The check box's own handler normalises the converted grid.
    CheckBoxAtom->setChecked(!atomToMass);
}

void TSpecComposer::ButtonRandomClick(QObject*)
{
    namespace dlg = orvane::dialogs;
    if (!randomAsked_) {
        // Asked once per run; the answers hold until the program ends.
        randomAsked_ = true;
        const bool de = LanguageGerman != 0;
        randomTen_ = dlg::messageBox(de ? QStringLiteral("Zufallsprobe mit 10 Elementen [Ja] oder nur 5 Elemente [Nein]?")
                                        : QStringLiteral("Random specimen with 10 elements [Yes] or 5 elements only [No]?"),
                                     QStringLiteral("Question"), dlg::Buttons::YesNo, dlg::Icon::Question)
                     == dlg::Answer::Yes;
        randomEqual_ = dlg::messageBox(de ? QStringLiteral("Zufallsprobe mit 10 Elementen. Alle Elemente mit 10% [Ja] oder Konzentration zufällig [Nein]?")
                                          : QStringLiteral("Random specimen with 10 elements. All elements with 10% [Yes] or random weight fraction [No]?"),
                                       QStringLiteral("Question"), dlg::Buttons::YesNo, dlg::Icon::Question)
                       == dlg::Answer::Yes;
    }
    cmp::ComposerGrid rows{};
    cmp::FillRandomSpecimen(rows, randomTen_ ? 10 : 5, randomEqual_, orvane::sim::ProgramRandomSource());
    nameComposition(QString());
    SetGridRows(rows);
    BitBtnNormClick(ButtonRandom);
    if (BitBtnCalc->isEnabled())
        BitBtnCalcClick(ButtonRandom);
}

void TSpecComposer::BitBtnMoreThan10Click(QObject*)
{
    if (BitBtnMoreThan10->isHidden())
        return;
    BitBtnPSE->hide();
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BitBtnMoreThan10->hide();
    orvane::sys::processMessages();
}

void TSpecComposer::BitBtnMDLClick(QObject*)
{
    if (!SpecComposerMDL)
        return;
    SpecComposerMDL->RunReport(CheckBoxAtom->isChecked(), AtomToMassFactor);
}

void TSpecComposer::BitBtnPSEClick(QObject*)
{
    // The row was chosen by the grid click that showed this button.
    ChartPickPending = 1;
    if (ElementChart && !chartWatched_) {
        ElementChart->installEventFilter(this);
        chartWatched_ = true;
    }
    if (ElementChart && !(ElementChart->windowFlags() & Qt::WindowStaysOnTopHint)) {
        // The composer and its report stay on top; the chart joins them while the pick is
        // pending, so that it can come in front of both (taken back when it closes).
        ElementChart->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        chartOnTopForPick_ = true;
    }
    if (SpecSetting)
        SpecSetting->SpeedButtonPSEClick(this);
    if (ElementChart) {
        if (ElementChart->isHidden())
            ElementChart->show();
        if (ElementChart->isMinimized())
            ElementChart->showNormal();
        ElementChart->raise();
        ElementChart->activateWindow();
    }
}

void TSpecComposer::TakeElementFromChart()
{
    if (ChartPickRow >= 1 && ChartPickRow <= cmp::kComposerRows)
        setCell(Grid, ChartPickRow, 1, cmp::SymbolOfZ(ChartPickedZ, EngineElements()));
    BitBtnCalc->setEnabled(false);
    BitBtnMDL->setEnabled(false);
    ButtonLMShow->setEnabled(false);
    BitBtnPSE->hide();
    if (ElementChart)
        ElementChart->close();
}

void TSpecComposer::ButtonLMShowClick(QObject*)
{
    LineMarkersOn = 1;
    LineMarkerLabelsOn = 1;
    if (SpectDisplay && SpectDisplay->SpectraDisplay)
        SpectDisplay->SpectraDisplay->replot();
    CheckBoxWithAbsorption->setChecked(true);
    ButtonLMShow->hide();
}

void TSpecComposer::withpileupClick(QObject*)
{
    // The item has toggled itself.
    const bool on = withpileup->isChecked();
    if (!FormDetails)
        return;
    if (FormDetails->CheckBoxPileUp->isChecked() != on)
        FormDetails->CheckBoxPileUp->setChecked(on);
    if (on && !FormDetails->isVisible())
        FormDetails->show();
}

void TSpecComposer::SetCarboncoating1Click(QObject*)
{
    showPrompt(EditCoatNM, QStringLiteral("... input Carbon thickness [nm]"));
    placeOverGrid();
    EditCoatNM->show();
    EditCoatNM->raise();
    EditCoatNM->setFocus();
    EditCoatNM->selectAll();
    TimerCoat->start();
}

void TSpecComposer::TimerCoatTimer(QObject*)
{
    const QColor silver(192, 192, 192);
    QPalette p = EditCoatNM->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Base) == silver ? QColor(220, 220, 220) : silver);
    EditCoatNM->setPalette(p);
}

void TSpecComposer::EditCoatEnter()
{
    TimerCoat->stop();
    EditCoatNM->hide();
    // Enter on the untouched prompt, or on the edit a click emptied, leaves the coat as it
    // is: neither is a thickness ("0" switches the coat off).
    if (showsPrompt(EditCoatNM) || EditCoatNM->text().trimmed().isEmpty())
        return;
    CarbonCoatThickness = cmp::CoatThicknessFromText(EditCoatNM->text());
    if (SpectDisplay && SpectDisplay->LabelCoat) {
        SpectDisplay->LabelCoat->setText(CarbonCoatThickness > 0.0f ? cmp::CoatLabelText(CarbonCoatThickness)
                                                                   : QString());
        SpectDisplay->LabelCoat->adjustSize();  // the label is placed by hand, not by a layout
        SpectDisplay->LabelCoat->setVisible(CarbonCoatThickness > 0.0f);
    }
    orvane::SET_CARBON_COAT_THICKNESS_P(CarbonCoatThickness * 0.001f);
    BitBtnNormClick(EditCoatNM);
    if (BitBtnCalc->isEnabled())
        BitBtnCalcClick(EditCoatNM);
}

void TSpecComposer::TimerMDLTimer(QObject*)
{
    const TickGuard::Scope tick(mdlTick_);
    if (!tick)
        return;
    TimerMDL->stop();
    if (SpecComposerMDL && SpecComposerMDL->isVisible())
        BitBtnMDLClick(TimerMDL);
}

void TSpecComposer::TimerSimulStartTimer(QObject*)
{
    const TickGuard::Scope tick(simulStartTick_);
    if (!tick)
        return;
    auto& sys = orvane::sys::services();
    sys.beep();
    orvane::sys::pause(200);
    sys.beep();
    TimerSimulStart->stop();
    {
        // The main window's start leaves the composer switch to this sequence.
        const FlagScope starting(SimulStartDone, 1);
        if (ORVANE)
            ORVANE->SpeedButtonSpectClick(this);
        orvane::sys::pause(500);
    }
    // The requested specimen goes into the record before the next steps recompute: with an
    // empty record a recompute while the composer is on switches the composer off again.
    BitBtnNormClick(this);
    if (SpectDisplay)
        SpectDisplay->ButtonScaleDownClick(this);
    if (SpecSetting) {
        // Switched on only when it is off: the button toggles.
        if (SpectDisplay && !SpectDisplay->Specimencomposer->isChecked())
            SpecSetting->SpeedButtonComposerClick(this);
        SpecSetting->SpeedButtonFixCR->setChecked(true);
        SpecSetting->SpeedButtonFixCRClick(this);
    }
    {
        // The requested specimen is computed at once; the flag the start set never
        // outlives the sequence, whatever a handler does.
        struct ClearImmediate {
            ~ClearImmediate() { ImmediateRecompute = 0; }
        } clear;
        BitBtnNormClick(this);
        BitBtnCalcClick(this);
        BitBtnMDLClick(this);
    }
    if (SpectDisplay) {
        if (SpectDisplay->ImportQuellixspectrum->isVisible()) {
            orvane::sys::processMessages();
            orvane::sys::pause(500);
            SpectDisplay->ImportQuellixspectrumClick(this);
        } else if (SpectDisplay->ImportGenesisSpectrum->isVisible()) {
            orvane::sys::processMessages();
            orvane::sys::pause(500);
            SpectDisplay->ImportGenesisSpectrumClick(this);
        }
    }
}
