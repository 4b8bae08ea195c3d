// The mass absorption window. Curve, texts, steps and layout come from
// mass_absorption_view; the window applies them to its controls.
#include "elements/TFormMasco.h"

#include "app/TORVANE.h"
#include "app/plot_widget.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "elements/TElementSelection.h"
#include "elements/TLineIntensities.h"
#include "elements/current_element.h"
#include "elements/line_intensities.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "simulation/TSpectDisplay.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace orvane::ui;
using namespace orvane::elements;

namespace {

// Plots the mass absorption curve of one element and computes the results shown in LabelMass and
// LabelTrans from the typed energy, density and thickness. SetElementCurve supplies the atomic
// number and edges, which are kept so that later calculations use the same element as the curve.
// The "=" button, the energy spin buttons and Enter in the energy or thickness edit all end in
// ButtonEqualClick, while a mere change of text only clears results that no longer apply. The
// controls lying on the chart belong to no layout and are moved by applyChartControls when the
// chart is resized.
constexpr int kClientWidth = 459;
constexpr int kClientHeight = 389;
constexpr int kPanelHeight = 41;

const QColor kMascoEditColour(234, 253, 217);   // pale background of the three edits
const QColor kCursorColour(6, 231, 1);
const QColor kResultColour(0, 0, 255);
const QColor kElementColour(0, 128, 0);

QLineEdit* paleEdit(QWidget* parent, const QString& name, int width)
{
    auto* e = named<QLineEdit>(parent, name);
    // Starts from the edit's own palette so that only the background role changes and the other
    // colours stay as they were.
    QPalette p = e->palette();
    p.setColor(QPalette::Base, kMascoEditColour);
    e->setPalette(p);
    e->setFixedWidth(width);
    return e;
}

}  // namespace

TFormMasco::TFormMasco(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormMasco"), QStringLiteral("Masco"), kClientWidth,
               kClientHeight);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); }, orvane::ui::FillOn::ShowAndActivation);
    // The minimum width equals the starting width, so the window can only grow sideways, while its
    // height may shrink from 389 to 260.
    setMinimumSize(kClientWidth, 260);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // --- chart -------------------------------------------------------------------------
    ChartM = named<PlotWidget>(this, QStringLiteral("ChartM"));
    ChartM->setTitle(QStringLiteral("Masco"));
    ChartM->setTitleStyle(arial(13, true), Qt::red);
    ChartM->setAxisTitles(QStringLiteral("keV"), QStringLiteral("cm2/g"));
    // false matches the unchecked start state of CheckBoxLog; CheckBoxLogClick sets the axis again
    // only when the box is toggled, so the two have to agree here.
    const AxisRange energy = MascoEnergyAxis(false);
    ChartM->setKeyAxis(energy.min, energy.max, energy.logarithmic);
    const AxisRange value = MascoValueAxis();
    ChartM->setValueAxis(value.min, value.max, value.logarithmic);
    // Room on the right for the controls that sit on the chart.
    ChartM->axisRect()->setAutoMargins(QCP::msLeft | QCP::msTop | QCP::msBottom);
    // The right side is left out of the automatic margins above, so its 24 pixels persist; the
    // zeros for the other three sides are recalculated by the plot.
    ChartM->axisRect()->setMargins(QMargins(0, 0, 24, 0));
    Series1 = ChartM->addLineSeries(QStringLiteral("MascoGaph"), Qt::red, 2);
    Series2 = ChartM->cursorLine();
    ChartM->setCursorLineStyle(kCursorColour, 1);
    outer->addWidget(ChartM, 1);

    const QFont small = arial(11, false);
    LabelElem = label(ChartM, QStringLiteral("LabelElem"), QStringLiteral("Fe"));
    LabelElem->setFont(arial(15, true));
    LabelElem->setStyleSheet(QStringLiteral("color: rgb(0,128,0); background: transparent;"));
    // Only the x of 8 is lasting: applyChartControls reuses it and replaces the y with a
    // calculated one.
    LabelElem->move(8, 0);
    LabelElem->hide();

    // A child of the chart without a layout, so it floats above the plot. It fills its own
    // background, otherwise the curve and grid would show through between its controls.
    PanelDens = named<QFrame>(ChartM, QStringLiteral("PanelDens"));
    PanelDens->setAutoFillBackground(true);
    {
        auto* h = new QHBoxLayout(PanelDens);
        h->setContentsMargins(2, 2, 2, 2);
        h->setSpacing(2);
        EditRho = paleEdit(PanelDens, QStringLiteral("EditRho"), 44);
        EditRho->setFont(small);
        LabelDens = label(PanelDens, QStringLiteral("LabelDens"), QStringLiteral("g/cm"));
        LabelDens->setFont(small);
        LabelDens2 = label(PanelDens, QStringLiteral("LabelDens2"), QStringLiteral("3"));
        LabelDens2->setFont(arial(8, false));
        // The small "3" aligned to the top stands as the exponent of "g/cm", so the two labels
        // read as one unit.
        LabelDens2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        h->addWidget(EditRho);
        h->addWidget(LabelDens);
        h->addWidget(LabelDens2);
        h->addStretch(1);
    }
    PanelDens->setFixedSize(100, 26);

    CheckBoxFreezeElement = named<QCheckBox>(ChartM, QStringLiteral("CheckBoxFreezeElement"),
                                             QStringLiteral("Element einfrieren"));
    CheckBoxFreezeElement->setFont(small);
    // No layout sizes this box, so it must be fitted to its caption by hand; FormActivate does so
    // again after changing the caption.
    CheckBoxFreezeElement->adjustSize();
    CheckBoxLog = named<QCheckBox>(ChartM, QStringLiteral("CheckBoxLog"), QStringLiteral("log"));
    CheckBoxLog->setFont(small);
    CheckBoxLog->adjustSize();

    // --- energy and thickness row -------------------------------------------------------
    Panel = named<QFrame>(this, QStringLiteral("Panel"));
    Panel->setFrameShape(QFrame::StyledPanel);
    Panel->setFixedHeight(kPanelHeight);
    auto* row = new QHBoxLayout(Panel);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(3);

    CSpinButtonEnergy = new QWidget(Panel);
    CSpinButtonEnergy->setObjectName(QStringLiteral("CSpinButtonEnergy"));
    {
        auto* v = new QVBoxLayout(CSpinButtonEnergy);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        CSpinButtonEnergyUp = named<QToolButton>(CSpinButtonEnergy, QStringLiteral("CSpinButtonEnergyUp"));
        CSpinButtonEnergyUp->setArrowType(Qt::UpArrow);
        CSpinButtonEnergyDown = named<QToolButton>(CSpinButtonEnergy, QStringLiteral("CSpinButtonEnergyDown"));
        CSpinButtonEnergyDown->setArrowType(Qt::DownArrow);
        for (QToolButton* b : {CSpinButtonEnergyUp, CSpinButtonEnergyDown}) {
            b->setFixedSize(18, 14);
            // Holding a button down repeats its clicked signal, so the energy keeps stepping and
            // each step runs the calculation again.
            b->setAutoRepeat(true);
            v->addWidget(b);
        }
    }
    EditEnergy = paleEdit(Panel, QStringLiteral("EditEnergy"), 46);
    Label3 = label(Panel, QStringLiteral("Label3"), QStringLiteral("keV"));
    ButtonEqual = named<QPushButton>(Panel, QStringLiteral("ButtonEqual"), QStringLiteral("="));
    ButtonEqual->setFixedSize(26, 24);
    LabelMass = label(Panel, QStringLiteral("LabelMass"));
    // The bold font has to be set before the minimum width is measured below, because fontMetrics
    // follows the label's current font.
    LabelMass->setFont(arial(12, true));
    // Room for the widest value ("399999 cm2/g") so that the row does not jump.
    LabelMass->setMinimumWidth(LabelMass->fontMetrics().horizontalAdvance(QStringLiteral("399999 cm2/g")));
    EditThick = paleEdit(Panel, QStringLiteral("EditThick"), 38);
    Label4 = label(Panel, QStringLiteral("Label4"), QStringLiteral("um"));
    LabelEqual = label(Panel, QStringLiteral("LabelEqual"), QStringLiteral("="));
    LabelTrans = label(Panel, QStringLiteral("LabelTrans"));
    LabelTrans->setFont(arial(12, true));
    for (QLabel* l : {LabelMass, LabelTrans}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, kResultColour);
        l->setPalette(p);
    }

    row->addWidget(CSpinButtonEnergy);
    row->addWidget(EditEnergy);
    row->addWidget(Label3);
    row->addWidget(ButtonEqual);
    row->addWidget(LabelMass);
    row->addWidget(EditThick);
    row->addWidget(Label4);
    row->addWidget(LabelEqual);
    row->addWidget(LabelTrans, 1);
    outer->addWidget(Panel);

    // --- events --------------------------------------------------------------------------
    connect(ButtonEqual, &QPushButton::clicked, this, [this] { ButtonEqualClick(this); });
    connect(CSpinButtonEnergyUp, &QToolButton::clicked, this, [this] { CSpinButtonEnergyUpClick(this); });
    connect(CSpinButtonEnergyDown, &QToolButton::clicked, this, [this] { CSpinButtonEnergyDownClick(this); });
    connect(CheckBoxLog, &QCheckBox::toggled, this, [this] { CheckBoxLogClick(this); });
    connect(EditEnergy, &QLineEdit::textChanged, this, [this] { EditEnergyChange(this); });
    connect(EditThick, &QLineEdit::textChanged, this, [this] { EditThickChange(this); });
    // Density shares the thickness handler: a change to either clears LabelTrans but leaves
    // LabelMass standing, whereas a change of energy clears both.
    connect(EditRho, &QLineEdit::textChanged, this, [this] { EditThickChange(this); });
    EditEnergy->installEventFilter(this);
    EditThick->installEventFilter(this);
    // Installed after the controls on the chart exist, since a resize passing through the filter
    // makes applyChartControls use PanelDens, both check boxes and LabelElem without null checks.
    ChartM->installEventFilter(this);
    setTabOrder(EditEnergy, ButtonEqual);
    setTabOrder(ButtonEqual, EditThick);
    setTabOrder(EditThick, EditRho);
    setTabOrder(EditRho, CheckBoxFreezeElement);
    setTabOrder(CheckBoxFreezeElement, CheckBoxLog);
    EditEnergy->setFocus();

    FormCreate(this);
}

// A stored position wins; without one the window is placed relative to the element window, and if
// that does not exist either it keeps the position it already has.
void TFormMasco::FormCreate(QObject*)
{
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());

    // This window keeps its place under the line intensities window's names.
    if (const auto stored = orvane::registry::readWindowPosition(kElIntenPrefix)) {
        orvane::ui::placeInsideScreen(this, QPoint(stored->first, stored->second));
        return;
    }
    if (ElementSelection)
        orvane::ui::placeInsideScreen(this, LineIntensitiesDefaultPosition(ElementSelection->pos(), ScreenScale));
}

void TFormMasco::SetElementCurve(int z, const std::array<double, 16>& edges,
                                 const QString& elementSymbol, float density)
{
    CurveZ = z;
    CurveEdges = edges;
    const MascoCurvePoints curve = MascoCurve(z, edges);
    // The final true declares the points already sorted by energy, so the plot skips sorting.
    // MascoCurve therefore has to deliver ascending energies, or the curve would be drawn wrongly.
    Series1->setData(QVector<double>(curve.energies.begin(), curve.energies.end()),
                     QVector<double>(curve.values.begin(), curve.values.end()), true);
    ChartM->setTitle(MascoChartTitle(elementSymbol));
    // When this changes the text, textChanged runs EditThickChange, which clears the LabelTrans
    // result of the previous element.
    EditRho->setText(MascoDensityText(density));
    ChartM->replot();
}

void TFormMasco::ButtonEqualClick(QObject*)
{
    // The texts are passed on unparsed; reading the numbers and choosing the language of messages
    // is left to ComputeMasco.
    MascoInput in;
    in.z = CurveZ;
    in.edges = CurveEdges;
    in.energyText = EditEnergy->text();
    in.densityText = EditRho->text();
    in.thicknessText = EditThick->text();
    in.languageGerman = LanguageGerman;
    const MascoResult r = ComputeMasco(in);
    // When the calculation did not run, nothing is touched: labels, cursor and ElementDensity keep
    // their values and no message appears.
    if (!r.ran)
        return;
    // The fields of the result are optional, and an absent one leaves its target alone. The
    // density goes into program-wide state, so it outlasts this calculation.
    if (r.density)
        ElementDensity = *r.density;
    if (r.massText)
        LabelMass->setText(*r.massText);
    if (r.transText)
        LabelTrans->setText(*r.transText);
    // An action other than Show or Hide leaves the cursor line as it is.
    if (r.cursor == CursorAction::Show)
        ChartM->setCursorLine(r.cursorEnergy);
    else if (r.cursor == CursorAction::Hide)
        ChartM->hideCursorLine();
    ChartM->replot();
    // The message comes last, so labels and chart are already up to date while the box is open.
    if (!r.errorText.isEmpty())
        orvane::dialogs::showMessage(r.errorText);
}

void TFormMasco::CSpinButtonEnergyDownClick(QObject*)
{
    // Setting a different text fires EditEnergyChange, which clears the result labels. The
    // calculation must follow the step, or its fresh results would be wiped at once.
    EditEnergy->setText(StepEnergyDown(EditEnergy->text()));
    ButtonEqualClick(this);
}

void TFormMasco::CSpinButtonEnergyUpClick(QObject*)
{
    EditEnergy->setText(StepEnergyUp(EditEnergy->text()));
    ButtonEqualClick(this);
}

void TFormMasco::CheckBoxLogClick(QObject*)
{
    // Only the range and scale of the energy axis change; the curve points stay, so no new element
    // data are needed.
    const AxisRange axis = MascoEnergyAxis(CheckBoxLog->isChecked());
    ChartM->setKeyAxis(axis.min, axis.max, axis.logarithmic);
    ChartM->replot();
}

void TFormMasco::EditEnergyChange(QObject*)
{
    // Runs for typed text and for text set by the spin buttons alike. Both results depend on the
    // energy, so neither may stay beside a new one.
    LabelMass->clear();
    LabelTrans->clear();
    LabelElem->hide();
}

void TFormMasco::EditThickChange(QObject*)
{
    LabelTrans->clear();
}

void TFormMasco::EditEnergyKeyUp(QObject*, int Key)
{
    // 13 is the code eventFilter passes for either Enter key; other keys arrive with their Qt
    // codes and are ignored here.
    if (Key == 13)
        ButtonEqualClick(this);
}

void TFormMasco::EditThickKeyUp(QObject*, int Key)
{
    if (Key == 13)
        ButtonEqualClick(this);
}

void TFormMasco::FormActivate(QObject*)
{
    ActiveFormCode = 4;

    if (ElementSelection) {
        // The element window's position and the visible neighbours decide the docking place. Each
        // neighbour's pointer is tested before isVisible, so a window not yet created counts as
        // not visible. Without a result this window stays put.
        const auto dock = MascoDockPosition(
            ElementSelection->isVisible(), MultiMonitor != 0,
            SpectDisplay && SpectDisplay->isVisible(),
            LineIntensities && LineIntensities->isVisible(), frameGeometry().height(),
            ElementSelection->pos(), ElementSelection->frameGeometry().width(), DockingShift);
        if (dock)
            orvane::ui::placeInsideScreen(this, *dock);
    }

    const MascoWindowTexts t = MascoTexts(LanguageGerman);
    CheckBoxFreezeElement->setText(t.freezeCaption);
    CheckBoxFreezeElement->adjustSize();
    CSpinButtonEnergy->setToolTip(t.energyHint);
    CSpinButtonEnergyUp->setToolTip(t.energyHint);
    CSpinButtonEnergyDown->setToolTip(t.energyHint);
    EditThick->setToolTip(t.thicknessHint);
    ButtonEqual->setToolTip(t.equalHint);
    EditRho->setToolTip(t.densityHint);
    EditEnergy->setToolTip(t.energyHint);
}

void TFormMasco::FormClose(QObject*)
{
    ActiveFormCode = 0;
    MacViewActive = 0;
}

void TFormMasco::FormCanResize(QObject*, int& NewWidth, int&, bool& Resize)
{
    // The controls follow the width the window is getting, so they never lag behind it.
    applyChartControls(NewWidth);
    Resize = true;
}

void TFormMasco::applyChartControls(int formWidth)
{
    // The call comes from the chart's resize event, when ChartM already has its new height; the
    // width is that of the whole form.
    const MascoChartControls c = MascoResizeLayout(formWidth, ChartM->height(), ScreenScale);
    // The offset of 24 is scaled and cut to whole pixels. With a ScreenScale of 1.25 it is 30,
    // which puts the freeze box at 30 + 26 + 2 = 58, just below the density panel of fixed height
    // 26.
    const int top = static_cast<int>(24 * static_cast<double>(ScreenScale));
    PanelDens->move(c.densityLeft, top);
    CheckBoxFreezeElement->move(c.freezeLeft, top + PanelDens->height() + 2);
    CheckBoxLog->move(c.logLeft, c.logTop);
    LabelElem->move(LabelElem->x(), c.elementTop);
}

void TFormMasco::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    event->accept();
}

bool TFormMasco::eventFilter(QObject* watched, QEvent* event)
{
    // The chart gets its new size after the form; the controls on it follow from there.
    if (watched == ChartM && event->type() == QEvent::Resize) {
        // Local copies serve as the reference arguments, so whatever FormCanResize writes to them
        // does not alter the window.
        int w = width();
        int h = height();
        bool allowed = true;
        FormCanResize(this, w, h, allowed);
    }
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        && (watched == EditEnergy || watched == EditThick)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Stays 0 for events that must not reach a handler: key presses, the releases that
        // auto-repeat produces while Enter is held, and an Enter pressed elsewhere. One long press
        // of Enter thus calculates once, at the final release.
        int keyUp = 0;
        if (event->type() == QEvent::KeyPress) {
            if (enter)
                enterPressedIn_ = watched;
        } else if (!enter) {
            keyUp = key->key();
        } else if (!key->isAutoRepeat()) {
            // Only an Enter pressed in this edit is its key-up: the Enter that closed a
            // message box is pressed in the box and released here, and taking it would
            // open the same box again at once.
            if (enterPressedIn_ == watched)
                keyUp = 13;
            // Forgotten at the real release in either edit, so one press counts once. Pressing
            // Enter in EditThick and releasing it in EditEnergy triggers nothing.
            enterPressedIn_ = nullptr;
        }
        if (keyUp != 0 && watched == EditEnergy)
            EditEnergyKeyUp(this, keyUp);
        else if (keyUp != 0)
            EditThickKeyUp(this, keyUp);
    }
    // The base filter does not consume the event, so the edits still receive their keys and the
    // chart its resize.
    return QWidget::eventFilter(watched, event);
}
