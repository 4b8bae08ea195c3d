// The overlap search window. The search is elements/overlap_search; this window feeds it
// the selected line and its controls, and applies the rows and chart marks it returns.
#include "elements/TOverlapShow.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "chart/TElementChart.h"
#include "elements/current_element.h"
#include "elements/overlap_search.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace orvane::ui;
namespace ov = orvane::overlap;

namespace {

// Shared by all four lists: with equal row and list heights, row i sits level across them and one
// scroll value fits all. 323 / 16 shows about 20 rows.
constexpr int kRowHeight = 16;
constexpr int kListHeight = 323;

// Red is in the lowest byte and blue in the third, the reverse of the usual 0xRRGGBB. Example:
// 8388608 is 0x800000, which gives red 0, green 0, blue 128, a navy; read the other way round it
// would be a dark red.
QColor fromProgramColour(int colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QFont listFont(const QString& family, bool italic = false)
{
    QFont f(family);
    // The hint steers the substitute when the family is not installed, so that the differences
    // still get a typewriter style.
    f.setStyleHint(family == QLatin1String("Arial") ? QFont::SansSerif : QFont::TypeWriter);
    // A size in pixels, not points, keeps the text within the 16 pixel rows whatever the screen
    // resolution.
    f.setPixelSize(13);
    f.setBold(true);
    f.setItalic(italic);
    return f;
}

QListWidget* makeList(QWidget* parent, const QString& name, const QFont& font, int textColour,
                      int width)
{
    auto* l = named<QListWidget>(parent, name);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::Base, fromProgramColour(12320767));  // pale yellow
    p.setColor(QPalette::Text, fromProgramColour(textColour));
    l->setPalette(p);
    l->setFixedSize(width, kListHeight);
    // Lets Qt measure one item for all of them, which holds because fill() gives each item the
    // same height.
    l->setUniformItemSizes(true);
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This only hides the bar; the QScrollBar object still exists, and syncScroll() moves the list
    // through it.
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setFrameShape(QFrame::Box);
    l->setFocusPolicy(Qt::ClickFocus);
    return l;
}

void fill(QListWidget* list, const QStringList& rows, Qt::Alignment alignment)
{
    list->clear();
    list->addItems(rows);
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        // An explicit height is needed because the lists use different fonts, whose natural row
        // heights could differ and let the rows drift apart.
        item->setSizeHint(QSize(0, kRowHeight));
        item->setTextAlignment(alignment | Qt::AlignVCenter);
    }
}

}  // namespace

TOverlapShow::TOverlapShow(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("OverlapShow"), QStringLiteral("Orvane (overlap query)"),
               290, 389);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });

    LabelElementLine = label(this, QStringLiteral("LabelElementLine"), QStringLiteral("Fe"));
    {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(16);
        f.setBold(true);
        LabelElementLine->setFont(f);
        QPalette p = LabelElementLine->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        LabelElementLine->setPalette(p);
    }
    LabelOver = label(this, QStringLiteral("LabelOver"), QStringLiteral("Overlap"));
    {
        QFont f = LabelOver->font();
        f.setBold(true);
        LabelOver->setFont(f);
    }
    LabelEnergy = label(this, QStringLiteral("LabelEnergy"), QStringLiteral("2.564 keV +-"));
    {
        QFont f = LabelEnergy->font();
        f.setBold(true);
        LabelEnergy->setFont(f);
        QPalette p = LabelEnergy->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        LabelEnergy->setPalette(p);
    }
    EditRange = named<QLineEdit>(this, QStringLiteral("EditRange"), QStringLiteral("100"));
    EditRange->setFixedWidth(48);
    EditRange->setAlignment(Qt::AlignRight);
    Label2 = label(this, QStringLiteral("Label2"), QStringLiteral("eV"));
    // Beside the edit while its text is no tolerance: what the search used instead.
    LabelRangeHint = label(this, QStringLiteral("LabelRangeHint"), QString());
    {
        QPalette p = LabelRangeHint->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        LabelRangeHint->setPalette(p);
        LabelRangeHint->hide();
    }
    CheckBoxAlpha = named<QCheckBox>(this, QStringLiteral("CheckBoxAlpha"), QStringLiteral("main"));
    CheckBoxAll = named<QCheckBox>(this, QStringLiteral("CheckBoxAll"), QStringLiteral("all"));
    CheckBoxEsc = named<QCheckBox>(this, QStringLiteral("CheckBoxEsc"), QStringLiteral("Escape"));
    CheckBoxAlpha->setChecked(true);
    CheckBoxAll->setChecked(false);
    CheckBoxEsc->setChecked(true);
    SpeedButtonPSE = speedButton(this, QStringLiteral("SpeedButtonPSE"), QString());
    SpeedButtonPSE->setIcon(QIcon(QStringLiteral(":/icons/chart.png")));
    SpeedButtonPSE->setIconSize(QSize(24, 24));
    SpeedButtonPSE->setFixedSize(32, 32);

    // In Arial two blanks are as wide as a digit and digits share one width, so the
    // blank-padded numbers line up; the differences are in a fixed-width font.
    ListBox1 = makeList(this, QStringLiteral("ListBox1"), listFont(QStringLiteral("Arial")),
                        8388608 /* navy */, 70);
    ListBox2 = makeList(this, QStringLiteral("ListBox2"), listFont(QStringLiteral("Arial"), true),
                        32768 /* green */, 78);
    ListBox3 = makeList(this, QStringLiteral("ListBox3"), listFont(QStringLiteral("Arial")),
                        8421504 /* grey */, 83);
    ListBox4 = makeList(this, QStringLiteral("ListBox4"), listFont(QStringLiteral("Courier New")),
                        8421504, 56);
    // One scroll bar, at the right, moves all four lists.
    ListBox4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The bar takes its width from inside the list, so it is added to keep 56 pixels for the text.
    ListBox4->setFixedWidth(56 + ListBox4->verticalScrollBar()->sizeHint().width());

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(4);
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(2);
    top->addWidget(LabelElementLine, 0, 0, 1, 2);
    top->addWidget(LabelOver, 0, 2, 1, 2);
    top->addWidget(SpeedButtonPSE, 0, 5, 2, 1, Qt::AlignRight | Qt::AlignTop);
    top->addWidget(LabelEnergy, 1, 0, 1, 2);
    auto* range = new QHBoxLayout;
    range->setSpacing(4);
    range->addWidget(EditRange);
    range->addWidget(Label2);
    range->addWidget(LabelRangeHint);
    range->addStretch(1);
    top->addLayout(range, 1, 2, 1, 3);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(12);
    boxes->addWidget(CheckBoxAlpha);
    boxes->addWidget(CheckBoxAll);
    boxes->addWidget(CheckBoxEsc);
    boxes->addStretch(1);
    top->addLayout(boxes, 2, 0, 1, 6);
    top->setColumnStretch(4, 1);
    v->addLayout(top);
    auto* lists = new QHBoxLayout;
    lists->setSpacing(0);
    for (QListWidget* l : {ListBox1, ListBox2, ListBox3, ListBox4})
        lists->addWidget(l);
    v->addLayout(lists);
    // The window takes its size from the layout and cannot be resized by the user; it adapts when
    // the range hint appears or goes.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The connections come after the initial texts and check states above, so that setting those
    // does not start searches while the window is still being built.
    connect(EditRange, &QLineEdit::textChanged, this, [this] { EditRangeChange(EditRange); });
    // CheckBoxAll also runs when its state is set from code (CheckBoxAlphaClick, the
    // demonstration); CheckBoxAlpha only on the user's click.
    connect(CheckBoxAll, &QCheckBox::toggled, this, [this] { CheckBoxAllClick(CheckBoxAll); });
    connect(CheckBoxAlpha, &QCheckBox::clicked, this, [this] { CheckBoxAlphaClick(CheckBoxAlpha); });
    connect(CheckBoxEsc, &QCheckBox::toggled, this, [this] { CheckBoxEscClick(CheckBoxEsc); });
    connect(SpeedButtonPSE, &QToolButton::clicked, this, [this] { SpeedButtonPSEClick(SpeedButtonPSE); });
    // clicked comes only from a mouse click on an item. Moving through a list with the keys
    // changes the current row, and so runs syncRow(), but does not make an element current.
    connect(ListBox1, &QListWidget::clicked, this, [this] { ListBox1MouseUp(ListBox1); });
    connect(ListBox2, &QListWidget::clicked, this, [this] { ListBox2MouseUp(ListBox2); });
    connect(ListBox3, &QListWidget::clicked, this, [this] { ListBox3MouseUp(ListBox3); });
    connect(ListBox4, &QListWidget::clicked, this, [this] { ListBox4MouseUp(ListBox4); });
    for (QListWidget* l : {ListBox1, ListBox2, ListBox3, ListBox4}) {
        connect(l, &QListWidget::currentRowChanged, this, [this](int row) { syncRow(row); });
        connect(l->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this](int value) { syncScroll(value); });
    }
    FormCreate(this);
}

void TOverlapShow::FormCreate(QObject*)
{
    // The window icon is the application's, which the main window sets.
}

void TOverlapShow::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    QWidget::closeEvent(event);
}

void TOverlapShow::FormClose(QObject*)
{
    ActiveFormCode = 0;
}

// Runs the whole search and redraws everything from the present state of the controls. It serves
// both window activation and every control change, so the handlers below need to pass nothing on:
// they bring their controls into the right state and call it.
void TOverlapShow::FormActivate(QObject*)
{
    ActiveFormCode = 6;
    if (ORVANE && ORVANE->SpeedButtonPSE)
        SpeedButtonPSE->setToolTip(ORVANE->SpeedButtonPSE->toolTip());

    const ov::WindowTexts texts = ov::OverlapWindowTexts(LanguageGerman);
    LabelOver->setText(texts.labelOver);
    CheckBoxAll->setText(texts.checkBoxAll);
    CheckBoxAlpha->setText(texts.checkBoxAlpha);
    setWindowTitle(texts.caption);

    ov::SearchInput in;
    in.tableFolder = ProgramDir;
    // This class writes the label only in its constructor, so whoever selects a line must set the
    // label along with the Selected... variables before the search runs.
    in.searchedCaption = LabelElementLine->text();
    in.selectedLineName = SelectedLineName;
    in.selectedLineEnergyText = SelectedLineEnergyText;
    in.selectedLineEnergy = SelectedLineEnergy;
    in.currentAtomicNumber = CurrentAtomicNumber;
    in.toleranceText = EditRange->text();
    in.allLines = CheckBoxAll->isChecked();
    in.escapePeaks = CheckBoxEsc->isChecked();
    in.languageGerman = LanguageGerman;
    const ov::SearchResult r = ov::RunOverlapSearch(in, qTableDatabaseEDX);

    // The edit keeps what the user typed; a text that is no tolerance is named beside it.
    LabelRangeHint->setText(r.toleranceHint);
    LabelRangeHint->setVisible(r.toleranceReplaced);
    EditRange->setToolTip(r.toleranceReplaced ? r.toleranceHint : QString());

    if (ElementChart) {
        TElementChart* chart = ElementChart;
        // The reset comes first because the loop at the end colours only the elements that this
        // search found.
        chart->ResetElementColours();
        const ov::LegendLabel legends[3] = {ov::LegendK(), ov::LegendL(), ov::LegendM()};
        QLabel* legendLabels[3] = {chart->LabelK, chart->LabelL, chart->LabelM};
        // The two arrays are parallel: entry i of legends colours entry i of legendLabels.
        for (int i = 0; i < 3; ++i) {
            QPalette p = legendLabels[i]->palette();
            p.setColor(QPalette::WindowText, fromProgramColour(legends[i].colour));
            legendLabels[i]->setPalette(p);
            legendLabels[i]->show();
        }
        chart->PanelOverlap->setText(r.chart.panelOverlap);
        chart->PanelOverlap2->setText(r.chart.panelOverlap2);
        chart->PanelOverlap->show();
        chart->PanelOverlap2->show();
        chart->LabelAll->setVisible(r.chart.withAllLines);
        chart->LabelAlpha->setVisible(!r.chart.withAllLines);
        for (const ov::ElementColour& c : r.chart.colours)
            chart->SetElementColour(c.atomicNumber, c.colour);
    }

    // A rebuilt list loses its selection and starts at the top.
    syncing_ = true;
    // Clearing and refilling can change the current row and the scroll value. With syncing_ set,
    // those signals are ignored; otherwise a list already rebuilt and one still holding old rows
    // would drive each other.
    fill(ListBox1, r.numbers, Qt::AlignLeft);
    fill(ListBox2, r.names, Qt::AlignLeft);
    fill(ListBox3, r.energies, Qt::AlignRight);
    fill(ListBox4, r.differences, Qt::AlignLeft);
    syncing_ = false;

    // An empty text means there is nothing new to show, so the previous energy stays.
    if (!r.labelEnergy.isEmpty())
        LabelEnergy->setText(r.labelEnergy);

    // Handled last, after the lists and chart have taken over whatever the result holds. Under
    // external control no message appears, but the timer is armed in both cases.
    if (r.dataError) {
        if (!r.errorDetail.isEmpty())
            qWarning("Overlap search: %s", qUtf8Printable(r.errorDetail));
        if (ExternalControlMode == 0)
            orvane::dialogs::showMessage(ov::DataErrorText());
        if (ORVANE && ORVANE->TimerTestDataHandling) {
            ORVANE->TimerTestDataHandling->Tag = 2;
            ORVANE->TimerTestDataHandling->setEnabled(true);
        }
    }
}

void TOverlapShow::EditRangeChange(QObject*)
{
    // textChanged also fires when code sets the text. A change that arrives while the search
    // started here is still running is dropped, so the handler cannot call itself.
    if (editRangeGuard_)
        return;
    editRangeGuard_ = true;
    FormActivate(this);
    editRangeGuard_ = false;
}

void TOverlapShow::CheckBoxAllClick(QObject*)
{
    // The two boxes are always opposite; CheckBoxAlpha's handler runs only on a click.
    CheckBoxAlpha->setChecked(!CheckBoxAll->isChecked());
    FormActivate(this);
}

// One click gives one search. Example: unchecking this box checks CheckBoxAll, whose toggled
// signal runs CheckBoxAllClick; that sets this box to unchecked, which it already is, and
// searches. Calling FormActivate here as well would search twice.
void TOverlapShow::CheckBoxAlphaClick(QObject*)
{
    // CheckBoxAll's handler searches.
    CheckBoxAll->setChecked(!CheckBoxAlpha->isChecked());
}

void TOverlapShow::CheckBoxEscClick(QObject*)
{
    FormActivate(this);
}

void TOverlapShow::SpeedButtonPSEClick(QObject*)
{
    if (!ElementChart)
        return;
    ElementChart->HideConcentrations();
    ElementChart->show();
    // show() leaves a minimized window minimized, so that case needs showNormal() before raise()
    // has a visible effect.
    if (ElementChart->isMinimized())
        ElementChart->showNormal();
    ElementChart->raise();
}

// Clicking the row that is already current emits no currentRowChanged, so the selection hangs on
// the click itself. When the row did change, the lists have usually been aligned already and
// syncRow() finds nothing to do.
void TOverlapShow::mouseUpIn(QListWidget* list)
{
    const int row = list->currentRow();
    syncRow(row);
    SelectRow(row);
}

void TOverlapShow::ListBox1MouseUp(QObject*) { mouseUpIn(ListBox1); }
void TOverlapShow::ListBox2MouseUp(QObject*) { mouseUpIn(ListBox2); }
void TOverlapShow::ListBox3MouseUp(QObject*) { mouseUpIn(ListBox3); }
void TOverlapShow::ListBox4MouseUp(QObject*) { mouseUpIn(ListBox4); }

void TOverlapShow::SelectRow(int row)
{
    // currentRow() is -1 when no row is current, so negative rows must be turned away before
    // item() is used.
    if (PluginMode == 0 || row < 0 || row >= ListBox1->count())
        return;
    // The number is read back from the text of the first list, the one that shows it; the other
    // lists are no help here. A row without a number gives no value and leaves the current element
    // as it was.
    const std::optional<QString> z = ov::RowAtomicNumber(ListBox1->item(row)->text());
    if (!z)
        return;
    // SelectElement() takes no argument, so the new number has to be in place before the call. It
    // is stored even if there is no chart.
    CurrentAtomicNumber = *z;
    if (ElementChart)
        ElementChart->SelectElement();
}

// Setting the row in another list emits its currentRowChanged, which leads back here; the flag
// ends that nested call at once. Row -1 passes the count test and clears the current row in all
// lists, while a row beyond a list's end leaves that list alone.
void TOverlapShow::syncRow(int row)
{
    if (syncing_)
        return;
    syncing_ = true;
    for (QListWidget* l : {ListBox1, ListBox2, ListBox3, ListBox4})
        if (l->currentRow() != row && row < l->count())
            l->setCurrentRow(row);
    syncing_ = false;
}

void TOverlapShow::syncScroll(int value)
{
    if (syncing_)
        return;
    syncing_ = true;
    // The list that sent the value is in the loop too; setting an unchanged value does nothing,
    // and QScrollBar limits the value to its own range.
    for (QListWidget* l : {ListBox1, ListBox2, ListBox3, ListBox4})
        l->verticalScrollBar()->setValue(value);
    syncing_ = false;
}
