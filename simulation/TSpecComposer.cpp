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
#include "platform/system.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/program_random.h"

#include <QDateTime>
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
    for (QPushButton* b : {BitBtnClr, BitBtnNorm, BitBtnCalc, BitBtnMoreThan10})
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
    CheckBoxWithAbsorption = orvane::ui::named<QCheckBox>(this, QStringLiteral("CheckBoxWithAbsorption"),
                                                          QStringLiteral("with absorption"));
    CheckBoxWithAbsorption->setChecked(true);
    v->addWidget(CheckBoxWithAbsorption);
    EditCoatNM = orvane::ui::named<QLineEdit>(this, QStringLiteral("EditCoatNM"));
    EditCoatNM->hide();
    v->addWidget(EditCoatNM);
    BitBtnCalc->setEnabled(false);

    connect(BitBtnClr, &QPushButton::clicked, this, [this] { BitBtnClrClick(this); });
    connect(BitBtnNorm, &QPushButton::clicked, this, [this] { BitBtnNormClick(this); });
    connect(BitBtnCalc, &QPushButton::clicked, this, [this] { BitBtnCalcClick(this); });
    connect(ButtonRandom, &QPushButton::clicked, this, [this] { ButtonRandomClick(this); });
    connect(ButtonAtWtChange, &QPushButton::clicked, this, [this] { ButtonAtWtChangeClick(this); });
    connect(BitBtnMoreThan10, &QPushButton::clicked, this, [this] { BitBtnMoreThan10Click(this); });
    connect(CheckBoxAtom, &QCheckBox::toggled, this, [this](bool on) {
        setCell(Grid, 0, 2, on ? QStringLiteral("   at%") : QStringLiteral("   wt%"));
        BitBtnNormClick(CheckBoxAtom);
    });
    connect(EditCoatNM, &QLineEdit::returnPressed, this, [this] { EditCoatEnter(); });
    connect(Grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (it && it->row() > 0 && it->column() > 0)
            gridEdited();
    });

    TimerMDL = new TagTimer(500, this);
    TimerMDL->setObjectName(QStringLiteral("TimerMDL"));
    TimerMDL->setSingleShot(true);
    connect(TimerMDL, &QTimer::timeout, this, [this] { TimerMDLTimer(this); });
    SetSmallGridFont(false);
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
}

void TSpecComposer::BitBtnNormClick(QObject*)
{
    cmp::ComposerGrid rows = GridRows();
    cmp::NormOptions options;
    options.coatOn = CarbonCoatThickness > 0.0f;
    options.atomPercent = CheckBoxAtom->isChecked();
    const cmp::NormResult res = cmp::Normalise(rows, Record, options, EngineElements());
    SetGridRows(rows);
    if (res.status != cmp::NormStatus::Done) {
        BitBtnCalc->setEnabled(false);
        if (res.invalidRow >= 0)
            Grid->setCurrentCell(res.invalidRow + 1, 1);
        return;
    }
    cmp::CommitToProgram(Record);
    setProperty("Tag", Record.count);
    BitBtnCalc->setEnabled(true);
    BitBtnMoreThan10->setVisible(Record.count <= 10);
}

void TSpecComposer::BitBtnCalcClick(QObject*)
{
    if (CalcRunning || !ElementSelection)
        return;
    CalcRunning = true;
    // Cleared however the run ends.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{CalcRunning};
    {
        const QSignalBlocker block(CheckBoxWithAbsorption);
        CheckBoxWithAbsorption->setChecked(true);
    }
    cmp::CommitToProgram(Record);
    ElementSelection->SpeedButtonSpectrumClick(this);
    Grid->setCurrentCell(1, 1);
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
    cmp::ComposerGrid rows{};
    cmp::FillRandomSpecimen(rows, 10, false, orvane::sim::ProgramRandomSource());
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

void TSpecComposer::EditCoatEnter()
{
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
