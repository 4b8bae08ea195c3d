// The specimen composer window: the composition grid, normalisation, at%/wt% conversion,
// random specimen, carbon coat and the specimen computation.
#include "simulation/TSpecComposer.h"

#include "app/program_state.h"
#include "app/tag_timer.h"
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
#include <QComboBox>
#include <QMenu>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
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

}  // namespace

TSpecComposer::TSpecComposer(QWidget* parent) : QWidget(parent)
{
    orvane::ui::initWindow(this, QStringLiteral("SpecComposer"), QStringLiteral("Specimen Composer"), 480, 420);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* v = new QVBoxLayout(this);
    Grid = new QTableWidget(cmp::kComposerRows + 1, 3, this);
    Grid->setObjectName(QStringLiteral("StringGridSpecimen"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setColumnWidth(0, 40);
    setCell(Grid, 0, 1, QStringLiteral("element"));
    setCell(Grid, 0, 2, QStringLiteral("   wt%"));
    for (int r = 1; r <= cmp::kComposerRows; ++r)
        setCell(Grid, r, 0, QString::number(r));
    v->addWidget(Grid);

    auto button = [this](const QString& name, const QString& text) {
        return orvane::ui::named<QPushButton>(this, name, text);
    };
    auto* row1 = new QHBoxLayout;
    BitBtnClr = button(QStringLiteral("BitBtnClr"), QStringLiteral("Clear"));
    BitBtnNorm = button(QStringLiteral("BitBtnNorm"), QStringLiteral("Norm"));
    BitBtnCalc = button(QStringLiteral("BitBtnCalc"), QStringLiteral("Calc"));
    BitBtnMoreThan10 = button(QStringLiteral("BitBtnMoreThan10"), QStringLiteral("> 10"));
    BitBtnMDL = button(QStringLiteral("BitBtnMDL"), QStringLiteral("MDL"));
    for (QPushButton* b : {BitBtnClr, BitBtnNorm, BitBtnCalc, BitBtnMDL, BitBtnMoreThan10})
        row1->addWidget(b);
    v->addLayout(row1);
    auto* row2 = new QHBoxLayout;
    ButtonRandom = button(QStringLiteral("ButtonRandom"), QStringLiteral("Random"));
    ButtonAtWtChange = button(QStringLiteral("ButtonAtWtChange"), QStringLiteral("at% <-> wt%"));
    CheckBoxAtom = orvane::ui::named<QCheckBox>(this, QStringLiteral("CheckBoxAtom"), QStringLiteral("atom %"));
    row2->addWidget(ButtonRandom);
    row2->addWidget(ButtonAtWtChange);
    row2->addWidget(CheckBoxAtom);
    v->addLayout(row2);
    ButtonLMShow = button(QStringLiteral("ButtonLMShow"), QStringLiteral("LM of elements"));
    ButtonLMShow->hide();
    v->addWidget(ButtonLMShow);
    // The pick button floats beside the clicked element cell.
    BitBtnPSE = button(QStringLiteral("BitBtnPSE"), QStringLiteral("PSE"));
    BitBtnPSE->hide();
    CheckBoxWithAbsorption = orvane::ui::named<QCheckBox>(this, QStringLiteral("CheckBoxWithAbsorption"),
                                                          QStringLiteral("with absorption"));
    CheckBoxWithAbsorption->setChecked(true);
    v->addWidget(CheckBoxWithAbsorption);
    EditCoatNM = orvane::ui::named<QLineEdit>(this, QStringLiteral("EditCoatNM"));
    EditCoatNM->hide();
    v->addWidget(EditCoatNM);
    auto* row3 = new QHBoxLayout;
    BitBtnSave = button(QStringLiteral("BitBtnSave"), QStringLiteral("Save"));
    BitBtnLoad = button(QStringLiteral("BitBtnLoad"), QStringLiteral("Load"));
    row3->addWidget(BitBtnSave);
    row3->addWidget(BitBtnLoad);
    v->addLayout(row3);
    EditName = orvane::ui::named<QLineEdit>(this, QStringLiteral("EditName"));
    EditName->hide();
    v->addWidget(EditName);
    SelectComposition = orvane::ui::named<QComboBox>(this, QStringLiteral("SelectComposition"));
    SelectComposition->hide();
    v->addWidget(SelectComposition);
    BitBtnCalc->setEnabled(false);
    BitBtnMDL->setEnabled(false);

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
    connect(BitBtnSave, &QPushButton::clicked, this, [this] { BitBtnSaveClick(this); });
    connect(BitBtnLoad, &QPushButton::clicked, this, [this] { BitBtnLoadClick(this); });
    connect(EditName, &QLineEdit::returnPressed, this, [this] { EditNameEnter(); });
    connect(SelectComposition, &QComboBox::activated, this, [this](int i) { SelectCompositionChange(i); });
    connect(EditCoatNM, &QLineEdit::returnPressed, this, [this] { EditCoatEnter(); });
    connect(Grid, &QTableWidget::cellClicked, this, [this](int row, int) {
        SelectComposition->hide();
        if (row > 10)
            BitBtnMoreThan10Click(Grid);
    });
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (it && it->row() > 0 && it->column() > 0)
            gridEdited();
    });

    PopupMenuComposer = new QMenu(this);
    PopupMenuComposer->setObjectName(QStringLiteral("PopupMenuComposer"));
    auto item = [this](const QString& name, const QString& text, bool checkable) {
        QAction* a = PopupMenuComposer->addAction(text);
        a->setObjectName(name);
        a->setCheckable(checkable);
        return a;
    };
    allwayssymbols = item(QStringLiteral("allwayssymbols"), QStringLiteral("always symbols"), true);
    atompercent = item(QStringLiteral("atompercent"), QStringLiteral("atom %"), true);
    withpileup = item(QStringLiteral("withpileup"), QStringLiteral("with pile-up"), true);
    SetCarboncoating1 = item(QStringLiteral("SetCarboncoating1"), QStringLiteral("set carbon coating"), false);
    savecomposedspecimen = item(QStringLiteral("savecomposedspecimen"), QStringLiteral("save composed specimen"), false);
    loadcomposedspecimen = item(QStringLiteral("loadcomposedspecimen"), QStringLiteral("load composed specimen"), false);
    deleteallcompositions = item(QStringLiteral("deleteallcompositions"), QStringLiteral("delete all compositions"), false);
    TransferAtomWeight = item(QStringLiteral("TransferAtomWeight"), QStringLiteral("at% <-> wt%"), false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenuComposer->popup(mapToGlobal(p)); });
    connect(allwayssymbols, &QAction::triggered, this, [this](bool on) {
        AlwaysSymbols = on;
        cmp::WriteAlwaysSymbols(cmp::StateFilePath(ProgramDir), on);
    });
    connect(atompercent, &QAction::triggered, this, [this](bool on) { CheckBoxAtom->setChecked(on); });
    connect(withpileup, &QAction::triggered, this, [this] { withpileupClick(withpileup); });
    connect(SetCarboncoating1, &QAction::triggered, this, [this] { SetCarboncoating1Click(this); });
    connect(savecomposedspecimen, &QAction::triggered, this, [this] { BitBtnSaveClick(this); });
    connect(loadcomposedspecimen, &QAction::triggered, this, [this] { BitBtnLoadClick(this); });
    connect(deleteallcompositions, &QAction::triggered, this, [this] { deleteallcompositionsClick(this); });
    connect(TransferAtomWeight, &QAction::triggered, this, [this] { ButtonAtWtChangeClick(this); });
    TimerCoat = new TagTimer(1500, this);
    TimerCoat->setObjectName(QStringLiteral("TimerCoat"));
    connect(TimerCoat, &QTimer::timeout, this, [this] { TimerCoatTimer(this); });

    TimerMDL = new TagTimer(500, this);
    TimerMDL->setObjectName(QStringLiteral("TimerMDL"));
    TimerMDL->setSingleShot(true);
    connect(TimerMDL, &QTimer::timeout, this, [this] { TimerMDLTimer(this); });
    SetSmallGridFont(false);
    readState();
    allwayssymbols->setChecked(AlwaysSymbols);
    // The program's random numbers (noise, pile-up, random specimens) start from the clock
    // once per session; tests seed them again after the start.
    auto& sys = orvane::sys::services();
    sys.seedRandom(static_cast<std::uint32_t>(sys.now().toMSecsSinceEpoch()));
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
    e.symbol = [](int z) {
        if (!EngineDataLoaded && ElementSelection)
            ElementSelection->LoadDataForEngine();
        if (z < 0 || z > 95)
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
}

void TSpecComposer::gridEdited()
{
    // Typing invalidates the record until the next normalisation.
    BitBtnCalc->setEnabled(false);
    TransferAtomWeight->setEnabled(false);
}

void TSpecComposer::BitBtnNormClick(QObject*)
{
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
    TransferAtomWeight->setEnabled(true);
    setProperty("Tag", Record.count);
    BitBtnCalc->setEnabled(true);
    BitBtnMoreThan10->setVisible(Record.count <= 10);
}

void TSpecComposer::BitBtnCalcClick(QObject*)
{
    if (ComposerCalcRunning || !ElementSelection)
        return;
    ComposerCalcRunning = 1;
    // Cleared however the run ends.
    struct Reset {
        ~Reset() { ComposerCalcRunning = 0; }
    } reset;
    {
        const QSignalBlocker block(CheckBoxWithAbsorption);
        CheckBoxWithAbsorption->setChecked(true);
    }
    cmp::CommitToProgram(Record);
    ElementSelection->SpeedButtonSpectrumClick(this);
    if (SpectDisplay && SpectDisplay->LabelComposer0 && SpectDisplay->LabelComposer1) {
        const bool any = SpecimenElementCount > 0;
        if (any) {
            QString head = QStringLiteral("[Composer on]");
            if (!SelectComposition->currentText().isEmpty())
                head += QStringLiteral("   ") + SelectComposition->currentText() + QLatin1Char(' ');
            const cmp::ComposerGrid rows = GridRows();
            QString elements = QStringLiteral("Elements: ");
            // The grid's rows; a hidden carbon row for the coat is not among them.
            const int shown = std::min(Record.count, cmp::kComposerRows);
            int n = 0;
            while (n < shown && !rows[n].element.isEmpty())
                ++n;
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
    Grid->setCurrentCell(1, 1);
}

void TSpecComposer::CheckBoxAtomClick(QObject*)
{
    BitBtnCalc->setEnabled(false);
    setCell(Grid, 0, 2, CheckBoxAtom->isChecked() ? QStringLiteral("   at%") : QStringLiteral("   wt%"));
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
    if (!st->compositionGiven)
        return;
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
    st.e0Text = StoredE0Text;
    st.tiltText = StoredTiltText;
    return cmp::SaveComposerState(cmp::StateFilePath(ProgramDir), st);
}

void TSpecComposer::BitBtnSaveClick(QObject*)
{
    // Always normalised again: the grid may have changed without a key (a host's request,
    // a chart pick), and only a composition that passes is stored.
    BitBtnNormClick(BitBtnSave);
    EditName->setText(LanguageGerman ? QStringLiteral("Eingabe eines Namens ...")
                                     : QStringLiteral("input a name ..."));
    EditName->show();
    EditName->setFocus();
    EditName->selectAll();
}

void TSpecComposer::EditNameEnter()
{
    EditName->hide();
    // Only a committed normalisation is stored, never the record of an earlier one.
    if (!lastNormDone_)
        return;
    const cmp::StoredComposition c = cmp::CompositionFromSpecimen(EditName->text(), CheckBoxAtom->isChecked());
    if (cmp::AppendComposition(cmp::StoreFilePath(ProgramDir), c) == 0)
        orvane::dialogs::showMessage(LanguageGerman ? QStringLiteral("Die Komposition konnte nicht gespeichert werden.")
                                                    : QStringLiteral("The composition could not be stored."));
    BitBtnLoad->setEnabled(true);
}

void TSpecComposer::BitBtnLoadClick(QObject*)
{
    const cmp::CompositionList list = cmp::ListCompositions(cmp::StoreFilePath(ProgramDir), LanguageGerman);
    if (!list.fileExists) {
        SelectComposition->hide();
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
    SelectComposition->show();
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
    BitBtnNormClick(SelectComposition);
}

void TSpecComposer::deleteallcompositionsClick(QObject*)
{
    namespace dlg = orvane::dialogs;
    const dlg::Answer a = dlg::messageBox(
        LanguageGerman ? QStringLiteral("Wollen sie wirklich alle gespeicherten Kompositionen löschen?")
                       : QStringLiteral("Do you really like to delete all stored compositions?"),
        QStringLiteral("Question"), dlg::Buttons::YesNo, dlg::Icon::Question);
    if (a == dlg::Answer::Yes && cmp::DeleteCompositionStore(cmp::StoreFilePath(ProgramDir)))
        BitBtnLoad->setEnabled(false);
}

void TSpecComposer::BitBtnClrClick(QObject*)
{
    SetGridRows(cmp::ComposerGrid{});
    BitBtnCalc->setEnabled(false);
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
    SetGridRows(rows);
    BitBtnNormClick(ButtonRandom);
    if (BitBtnCalc->isEnabled())
        BitBtnCalcClick(ButtonRandom);
}

void TSpecComposer::BitBtnMoreThan10Click(QObject*)
{
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    BitBtnMoreThan10->hide();
}

void TSpecComposer::BitBtnMDLClick(QObject*)
{
    if (!SpecComposerMDL)
        return;
    SpecComposerMDL->RunReport(CheckBoxAtom->isChecked(), AtomToMassFactor);
}

void TSpecComposer::BitBtnPSEClick(QObject*)
{
    ChartPickPending = 1;
    ChartPickRow = std::max(1, Grid->currentRow());
    if (SpecSetting)
        SpecSetting->SpeedButtonPSEClick(this);
}

void TSpecComposer::TakeElementFromChart()
{
    if (ChartPickRow >= 1 && ChartPickRow <= cmp::kComposerRows)
        setCell(Grid, ChartPickRow, 1, cmp::SymbolOfZ(ChartPickedZ, EngineElements()));
    BitBtnCalc->setEnabled(false);
    BitBtnMDL->setEnabled(false);
    ButtonLMShow->setEnabled(false);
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
    EditCoatNM->setText(QStringLiteral("... input Carbon thickness [nm]"));
    EditCoatNM->show();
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
    CarbonCoatThickness = cmp::CoatThicknessFromText(EditCoatNM->text());
    if (SpectDisplay && SpectDisplay->LabelCoat) {
        SpectDisplay->LabelCoat->setText(CarbonCoatThickness > 0.0f ? cmp::CoatLabelText(CarbonCoatThickness)
                                                                   : QString());
        SpectDisplay->LabelCoat->setVisible(CarbonCoatThickness > 0.0f);
    }
    orvane::SET_CARBON_COAT_THICKNESS_P(CarbonCoatThickness * 0.001f);
    BitBtnNormClick(EditCoatNM);
    if (BitBtnCalc->isEnabled())
        BitBtnCalcClick(EditCoatNM);
}

void TSpecComposer::FormActivate(QObject*) {}
void TSpecComposer::TimerMDLTimer(QObject*) {}
