// The spectrum window. Every change of a parameter or display switch ends in the element
// window's SpeedButtonSpectrumClick (the simulation run), which reads this window's
// controls through GatherDriverInput and hands the result to ApplyDriverOutput.
#include "simulation/TSpectDisplay.h"

#include "app/TFormSettings.h"
#include "app/TORVANE.h"
#include "app/plot_widget.h"
#include "app/program_state.h"
#include "app/tag_timer.h"
#include "app/text_helpers.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "demo/TFormDemo.h"
#include "elements/TElementSelection.h"
#include "elements/engine_data_file.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TFormMasco.h"
#include "elements/TLineIntensities.h"
#include "platform/dialogs.h"
#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpecSetting.h"
#include "simulation/composer_files.h"
#include "simulation/line_markers.h"
#include "simulation/simulation_driver.h"
#include "simulation/simulation_state.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QIcon>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

using namespace orvane::ui;

// Set to 1 only around a text the program writes itself (setEditTextPending). TimerWait sees it,
// skips the typing delay and clears it, so the change handler recomputes within the same call.
std::uint8_t SpinEditPending = 0;
std::uint8_t FirstImportPending = 1;
std::uint8_t FilterListPending = 1;
// 0 from an accepted wheel step until TimerMouseWheel fires 30 ms later; FormMouseWheel drops
// wheel events in between.
std::uint8_t WheelReady = 1;
std::uint8_t ClickMarkerDrawing = 0;
// While 1, ClickMarkerLayer draws the marker on each replot. showClickedEnergy sets it and the
// next mouse press on the chart clears it, each followed by a replot so that the screen agrees.
std::uint8_t ClickMarkerShown = 0;
QString ClickEnergyText;
double ClickEnergyKeV = 0.0;
// Set when the Settings button closes the control window. BtnSettingsClick then also opens the
// chart's menu with the control window, unless the simulation was started from the chart.
std::uint8_t SettingsClosedByButton = 0;
std::uint8_t OverlapWarningEnabled = 1;
// The size taken at the end of FormCreate; WindowSizeableClick returns the window to it before
// locking the size.
int SpectInitialWidth = 0;
int SpectInitialHeight = 0;
QString AutoExportFileName;
QString GenesisIniPath;
QString QuellixSpectrumPath;
// Filter index, 1-based. A stored value is clamped to 1..4 on reading, and FormClose stores the
// current one.
int SpectOpenFilterIndex = 1;
int SimulationRunCount = 0;

namespace {

const QColor kEditColour(0xF9, 0xFB, 0x9B);     // the edits' normal colour
const QColor kWaitingColour(0xF9, 0xBD, 0xBE);  // an edit waiting for the typing delay
// EditFWHMChange subtracts this from the squared resolution to get the noise term. Its root is
// about 122.4 eV, which is why 123 eV is the smallest whole resolution accepted outside the high
// resolution mode.
constexpr double kFanoTermEv2 = 14983.46;       // (2.54 eV × 5899 eV), Fano term at Mn K-alpha
constexpr int kFwhmMaxEv = 2000;               // upper limit of the resolution spin buttons
// setCountMaximum keeps the top of the count axis between this and kCountCeiling, so repeated
// halving ends at 10 instead of running towards an empty axis.
constexpr double kCountFloor = 10.0;            // smallest count maximum of the zoom
constexpr double kCountCeiling = 1e12;
constexpr double kEnergyCeilingKeV = 120.0;

struct SeriesLook {
    const char* name;
    QColor colour;
};
// The position in this table is the index into Series: 0 the main spectrum, 1 the imported one, 2
// to 9 comparisons, 10 and up the helper series. ApplyDriverOutput and BtnOllClearClick address
// series by these numbers, so entries must not be reordered.
const SeriesLook kSeries[TSpectDisplay::kSeriesCount] = {
    {"MainSpectrum", QColor(255, 0, 0)},    {"Imported", QColor(0x00, 0x00, 0xA0)},
    {"CompSpectrum2", QColor(0x00, 0x80, 0x00)}, {"CompSpectrum3", QColor(0x80, 0x00, 0x40)},
    {"CompSpectrum4", QColor(0xFF, 0x00, 0xFF)}, {"CompSpectrum5", QColor(0x80, 0x00, 0x00)},
    {"CompSpectrum6", QColor(0x80, 0x00, 0xFF)}, {"CompSpectrum7", QColor(0x80, 0x80, 0x00)},
    {"CompSpectrum8", QColor(0x40, 0x80, 0x80)}, {"CompSpectrum9", QColor(0xFF, 0x80, 0xFF)},
    {"Cursor1", QColor(0, 0, 0)},            {"Cursor2", QColor(0, 0, 0)},
    {"Region", QColor(0, 0, 0)},             {"Cursor1", QColor(0, 0, 0)},
};

// The control is given by its object name, which applyLanguage looks up with findChild. A name
// without a matching widget is skipped silently, so renaming a control loses its hint without an
// error.
struct Hint {
    const char* control;
    const char* english;
    const char* german;
};
// Hints that do not depend on a mode (the others are set in FormActivate).
const Hint kHints[] = {
    {"BtnBrems", "Bremsstrahlung (on/off)", "Bremsstrahlung (an/aus)"},
    {"ButtonScaleUp", "Higher acquisition time", "Erhöhung der Messzeit"},
    {"ButtonScaleDown", "Lower acquisition time", "Verringerung der Messzeit"},
    {"ButtonTakeIt", "Add spectrum to spectra comparison", "Spektrum dem Spektrenvergleich hinzufügen"},
    {"BtnOllClear", "Cancel last spectrum from comparison", "Letztes Spektrum aus dem Vergleich entfernen"},
    {"EditPrimEnergy", "Primary electron energy (high voltage)", "Primäre Elektronenenrgie (Hochspanung)"},
    {"EditTilt", "Specimen tilt angle", "Kippwinkel der Probe"},
    {"EditFWHM", "Spectrometer resolution @Mn/K-alpha", "Auflösung des Spektrometers @Mn/K-alpha"},
    {"ButtonComposer", "Activate the composer window / close composer...",
     "Composer Fenster aktivieren / Composer schließen"},
    {"PanelParameter1", "Overvoltage (Eo/Ec) and mean analytical depth (d) of the main element.",
     "Überspannung (Eo/Ec) und mittlere Analysentiefe (d) des Hauptelementes."},
    {"PanelParameter2", "Overvoltage (Eo/Ec) and mean analytical depth (d) of the compound element.",
     "Überspannung (Eo/Ec) und mittlere Analysentiefe (d) des Nebenelementes."},
    {"SpecFitCalc", "... fit on selected energy or changed acquisition time",
     "... anpassen bei ausgewählter Energie oder nach Änderung der Messzeit"},
    {"SpecFitCompOff", "... switch calculated spectrum on/off", "... Aus/Anschalten des simulierten Spektrums"},
    {"EditFitEnergy", "energy for fit [keV]", "Energie für die Anpassung [keV]"},
    {"EditAcqTime", "used/wished spectrum acquisition time [sec]", "benutzte/gewünschte Spektren-Messzeit [sek]"},
    {"SpeedButtonWide", "<--> expand spectrum", "<--> Spektrum expandieren"},
    {"SpeedButtonSmall", "-><- compress spectrum", "-><- Spektrum komprimieren"},
    {"SpeedButtonUp", "Scale spectrum up", "Spectrum größer"},
    {"SpeedButtonDown", "Scale spectrum down", "Spektrum stauchen"},
    {"SpeedButtonHome", "Spectrum default display", "Spektrumdarstellung rücksetzen"},
    {"SpeedButtonLM", "Element labels on/off", "Elementbeschriftungen an/aus"},
    {"SpeedButtonLoad", "Load a spectrum to compare", "Laden eines Spektrums zum Vergleich"},
    {"LabelCoat", "... consideration of Carbon coating", "... Berücksichtigung einer Kohlenstoffbedampfung"},
    {"LabelKCPS", "... consideration of Pile-Up spectrum distortion",
     "... Berücksichtigung der Pile-Up Spektrenverschmierung"},
    {"LabelXRF", "... XRF spectra simulation is not quantitative", "... RFA Spektrensimulation ist nicht quantitativ"},
    {"ElementSymbol", "switch spectrum composer on", "Spectrum Composer einschalten"},
    {"ElementSymbol2", "switch spectrum composer on", "Spectrum Composer einschalten"},
};

// Changes only the base colour and keeps the rest of the edit's palette. A null edit is accepted
// because pendingEdit returns null for the percent field while there is no control window.
void setEditColour(QLineEdit* e, const QColor& c)
{
    if (!e)
        return;
    QPalette p = e->palette();
    p.setColor(QPalette::Base, c);
    e->setPalette(p);
}

// Converts a design measure to screen pixels and truncates: with a ScreenScale of 1.25, 413 gives
// 516.25 and so 516.
int scaled(double v) { return static_cast<int>(v * static_cast<double>(ScreenScale)); }

// Up/down pair of small arrow buttons in one frame, as the program's spin buttons.
QWidget* spinPair(QWidget* parent, const QString& name, QToolButton*& up, QToolButton*& down)
{
    auto* w = named<QWidget>(parent, name);
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    up = named<QToolButton>(w, name + QStringLiteral("Up"));
    down = named<QToolButton>(w, name + QStringLiteral("Down"));
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {up, down}) {
        b->setFixedSize(16, 12);
        b->setAutoRaise(true);
        v->addWidget(b);
    }
    return w;
}


// Lays its items out left to right at their preferred sizes and starts a new row where the
// next item would not fit. An item aligned right sits at the right end of its row. Its
// minimum width is that of its widest item, so it never holds the window wide.
class FlowLayout : public QLayout {
public:
    // QLayout holds one spacing value, used here for the gap between items; the gap between rows
    // is therefore kept separately in vSpacing_.
    FlowLayout(int horizontalSpacing, int verticalSpacing) : vSpacing_(verticalSpacing)
    {
        setSpacing(horizontalSpacing);
        setContentsMargins(0, 0, 0, 0);
    }
    // A QLayout subclass has to delete its own items. takeAt(0) returns null once the list is
    // empty, which ends the loop.
    ~FlowLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // value() gives null for an index outside the list. Qt walks a layout by raising the index
    // until it gets null, so an access that asserts on the range would not do here.
    QLayoutItem* itemAt(int i) const override { return items_.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A trial run of the same row breaking that setGeometry uses, without moving anything, so the
    // height reported to the parent layout agrees with the rows placed later.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& r) override
    {
        QLayout::setGeometry(r);
        arrange(r, true);
    }
    // The preferred size is a single row holding the items that are not hidden; wrapping happens
    // only when the window gives less width than this.
    QSize sizeHint() const override
    {
        int w = 0, h = 0;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty()) {
                w += (w ? spacing() : 0) + item->sizeHint().width();
                h = std::max(h, item->sizeHint().height());
            }
        return {w, h};
    }
    // Width and height are maximised separately, so the result can combine the width of one item
    // with the height of another.
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem* item : items_)
            if (!item->isEmpty())
                s = s.expandedTo(item->sizeHint());
        return s;
    }

private:
    // Places the items in `r` (when `apply`) and returns the height the rows take.
    int arrange(const QRect& r, bool apply) const
    {
        // Works in two passes: the first distributes the items over rows, the second places them.
        // An item is centred vertically in its row, and the row's height is known only after its
        // last item.
        struct Row {
            QList<QLayoutItem*> items;
            int height = 0;
        };
        QList<Row> rows(1);
        int x = 0;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty())
                continue;
            const QSize s = item->sizeHint();
            // A row always takes its first item, even one wider than the rectangle, so no empty
            // row arises. With 300 pixels, a gap of 8 and items of 150, 120 and 100: 150 + 8 + 120
            // = 278 fits, 278 + 8 + 100 = 386 does not, and the third item opens the next row.
            if (!rows.back().items.isEmpty() && x + spacing() + s.width() > r.width()) {
                rows.append(Row{});
                x = 0;
            }
            x += (rows.back().items.isEmpty() ? 0 : spacing()) + s.width();
            rows.back().items.append(item);
            rows.back().height = std::max(rows.back().height, s.height());
        }
        int y = r.y();
        for (const Row& row : rows) {
            int left = r.x();
            for (QLayoutItem* item : row.items) {
                const QSize s = item->sizeHint();
                // QRect::right() is left + width - 1, hence the + 1: a rectangle from 2 with width
                // 300 has right() 301, and an item of 80 starts at 222. The maximum with left
                // stops a right-aligned item from sliding over its neighbour in a full row.
                const int at = (item->alignment() & Qt::AlignRight) ? std::max(left, r.right() + 1 - s.width()) : left;
                if (apply)
                    item->setGeometry(QRect(QPoint(at, y + (row.height - s.height()) / 2), s));
                left = at + s.width() + spacing();
            }
            y += row.height + vSpacing_;
        }
        // The loop adds the row gap after the last row too, so it is taken off again. Without
        // visible items the single empty row has height 0 and the result is 0.
        return y - r.y() - vSpacing_;
    }

    QList<QLayoutItem*> items_;
    int vSpacing_;
};

bool reportVisible() { return SpecComposerMDL && SpecComposerMDL->isVisible(); }
bool demoVisible() { return FormDemo && FormDemo->isVisible(); }

}  // namespace

// The clicked-energy marker: a vertical line with the energy text, drawn on the chart's
// top layer after everything else. It only reads the marker state.
class ClickMarkerLayer : public QCPLayerable {
public:
    explicit ClickMarkerLayer(QCustomPlot* plot, TSpectDisplay* owner)
        : QCPLayerable(plot, QStringLiteral("marker")), owner_(owner)
    {
    }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override
    {
        applyAntialiasingHint(painter, false, QCP::aeOther);
    }
    // Limits the drawing to the plot area, so neither the line nor its text runs into the axis
    // labels.
    QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
    void draw(QCPPainter* painter) override
    {
        // The line markers are drawn first and on each replot, whether or not an energy was
        // clicked; the clicked-energy line then lies on top of them.
        if (owner_)
            owner_->SpectraDisplayAfterDraw(painter);
        if (!ClickMarkerShown)
            return;
        QCPAxisRect* r = mParentPlot->axisRect();
        const double x = mParentPlot->xAxis->coordToPixel(ClickEnergyKeV);
        // A clicked energy outside the shown range is not drawn, but the state stays: scrolling or
        // zooming back brings the marker into view again.
        if (!std::isfinite(x) || x < r->left() || x > r->right())
            return;
        // The line and its text leave the legend readable: the line breaks off where it
        // would cross the legend, and the text goes left of the line, or below the legend.
        QCPLegend* legend = mParentPlot->legend;
        // The legend's rectangle with a margin of 2 pixels. A hidden or empty legend yields an
        // invalid rectangle, and the tests below then treat the plot area as free.
        const QRect box = legend && legend->visible() && legend->itemCount() > 0
                              ? legend->outerRect().adjusted(-2, -2, 2, 2)
                              : QRect();
        painter->setPen(QPen(QColor(0, 0, 0), 1, Qt::DashLine));
        if (box.isValid() && x >= box.left() && x <= box.right()) {
            if (box.top() > r->top())
                painter->drawLine(QPointF(x, r->top()), QPointF(x, box.top()));
            painter->drawLine(QPointF(x, box.bottom()), QPointF(x, r->bottom()));
        } else {
            painter->drawLine(QPointF(x, r->top()), QPointF(x, r->bottom()));
        }
        painter->setPen(QPen(QColor(0, 0, 0)));
        const QFontMetrics fm(painter->font());
        // The baseline lies 14 pixels below the top of the plot. The rectangle is kept by its top
        // edge, so the ascent is subtracted here and added again when the text is drawn.
        QRect text(QPoint(int(x) + 4, r->top() + 14 - fm.ascent()), fm.size(Qt::TextSingleLine, ClickEnergyText));
        if (box.isValid() && text.intersects(box)) {
            // Second choice is the left side of the line. If the text still touches the legend
            // there, or would leave the plot on the left, it goes under the legend on the right
            // side of the line.
            text.moveRight(int(x) - 4);
            if (text.intersects(box) || text.left() < r->left())
                text.moveTo(int(x) + 4, box.bottom() + 4);
        }
        painter->drawText(QPointF(text.left(), text.top() + fm.ascent()), ClickEnergyText);
    }

private:
    TSpectDisplay* owner_ = nullptr;
};

TSpectDisplay::TSpectDisplay(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("SpectDisplay"), QStringLiteral("Orvane (Spectra Simulation)"),
               900, 560);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    setMinimumSize(300, 260);
    // The build steps come before the layout because the groups below take the finished controls.
    // The chart's menu is an exception: its lambda looks up PopupMenuSpectrum only when the menu
    // is asked for, so the chart may be built before the menus.
    buildToolBar();
    buildChart();
    buildMenus();
    buildFloating();
    buildFileActions();

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    // The tool bar in groups that wrap to a second row where the window is too narrow for
    // one: every caption stays readable at every width the window allows.
    auto* bar = new FlowLayout(8, 2);
    auto group = [this, bar](const char* name, std::initializer_list<QWidget*> widgets, int spacing) {
        auto* g = named<QWidget>(this, QString::fromLatin1(name));
        auto* h = new QHBoxLayout(g);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(spacing);
        for (QWidget* w : widgets)
            h->addWidget(w);
        bar->addWidget(g);
        return g;
    };
    group("ToolBarButtons", {BtnSpectra, BtnBrems, BtnSettings, ButtonScaleDown, ButtonScaleUp, ButtonTakeIt,
                             BtnOllClear}, 3);
    group("ToolBarEnergy", {EditPrimEnergy, CSpinButtonEo, LabelE0}, 3);
    group("ToolBarResolution", {Label4, EditFWHM, CSpinButton2, Label3}, 3);
    group("ToolBarTilt", {EditTilt, CSpinButtonTilt, LabelTilt, LabelXRF}, 3);
    // Stands directly in the bar, aligned right. While the composer is off the button is hidden,
    // counts as an empty item and takes no room in the rows.
    bar->addWidget(ButtonComposer);
    bar->setAlignment(ButtonComposer, Qt::AlignRight);
    v->addLayout(bar);
    v->addWidget(SpectraDisplay, 1);

    // The common typing delay of the edits: single shot, restarted by each change, so it fires 2 s
    // after the last one. The other two timers repeat, and their handlers stop them.
    TimerEdit = new TagTimer(2000, this);
    TimerEdit->setObjectName(QStringLiteral("TimerEdit"));
    TimerEdit->setSingleShot(true);
    TimerMouseWheel = new TagTimer(30, this);
    TimerMouseWheel->setObjectName(QStringLiteral("TimerMouseWheel"));
    TimerWidth = new TagTimer(500, this);
    TimerWidth->setObjectName(QStringLiteral("TimerWidth"));
    connect(TimerEdit, &QTimer::timeout, this, [this] { TimerEditTimer(this); });
    connect(TimerMouseWheel, &QTimer::timeout, this, [this] { TimerMouseWheelTimer(this); });
    connect(TimerWidth, &QTimer::timeout, this, [this] { TimerWidthTimer(this); });

    // Runs last: it sets visibility, texts and positions of controls created above and stores the
    // window's size as the initial one.
    FormCreate(this);
}

TSpectDisplay::~TSpectDisplay() = default;

void TSpectDisplay::buildToolBar()
{
    BtnSpectra = speedButton(this, QStringLiteral("BtnSpectra"), QStringLiteral("Spectrum"), true);
    BtnBrems = speedButton(this, QStringLiteral("BtnBrems"), QStringLiteral("Bremsstr."), true);
    BtnSettings = speedButton(this, QStringLiteral("BtnSettings"), QStringLiteral("Settings"), true);
    ButtonScaleDown = speedButton(this, QStringLiteral("ButtonScaleDown"), QStringLiteral("t-"));
    ButtonScaleUp = speedButton(this, QStringLiteral("ButtonScaleUp"), QStringLiteral("t+"));
    ButtonTakeIt = speedButton(this, QStringLiteral("ButtonTakeIt"), QStringLiteral("+ Comp."), true);
    BtnOllClear = speedButton(this, QStringLiteral("BtnOllClear"), QStringLiteral("- Comp."));
    // Pictures on the buttons, the captions in their tool tips (ToolBarTip).
    const struct {
        QToolButton* button;
        const char* theme;
        const char* file;
    } pictures[] = {
        {BtnSpectra, nullptr, "spectrum-lines"},   {BtnBrems, nullptr, "spectrum-continuum"},
        {BtnSettings, "preferences-system", "settings-sliders"},
        {ButtonScaleDown, nullptr, "time-less"},   {ButtonScaleUp, nullptr, "time-more"},
        {ButtonTakeIt, nullptr, "compare-add"},    {BtnOllClear, nullptr, "compare-remove"},
    };
    for (const auto& p : pictures) {
        const QIcon own(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(p.file)));
        // A desktop theme icon is used only where a theme name is given, with the program's own
        // picture as fallback; the other buttons take the program's picture directly.
        const QIcon icon = p.theme ? QIcon::fromTheme(QString::fromLatin1(p.theme), own) : own;
        p.button->setAutoRaise(false);
        p.button->setIcon(icon);
        p.button->setIconSize(QSize(20, 20));
        // Without a picture (an installation that cannot draw it) the caption stays.
        p.button->setToolButtonStyle(icon.pixmap(20, 20).isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        // The filter replaces the button's plain tool tip by caption and hint together
        // (ToolBarTip), because the icon alone does not show the caption.
        p.button->installEventFilter(this);
    }
    BtnSpectra->setChecked(true);
    BtnBrems->setChecked(true);
    ButtonScaleUp->hide();

    EditPrimEnergy = named<QLineEdit>(this, QStringLiteral("EditPrimEnergy"), QStringLiteral("20"));
    CSpinButtonEo = spinPair(this, QStringLiteral("CSpinButtonEo"), CSpinButtonEoUp, CSpinButtonEoDown);
    LabelE0 = label(this, QStringLiteral("LabelE0"), QStringLiteral("keV"));
    Label4 = label(this, QStringLiteral("Label4"), QStringLiteral("FWHM:"));
    EditFWHM = named<QLineEdit>(this, QStringLiteral("EditFWHM"), QStringLiteral("130"));
    CSpinButton2 = spinPair(this, QStringLiteral("CSpinButton2"), CSpinButton2Up, CSpinButton2Down);
    Label3 = label(this, QStringLiteral("Label3"), QStringLiteral("eV (Mn-Ka)"));
    EditTilt = named<QLineEdit>(this, QStringLiteral("EditTilt"), QStringLiteral("0"));
    CSpinButtonTilt = spinPair(this, QStringLiteral("CSpinButtonTilt"), CSpinButtonTiltUp, CSpinButtonTiltDown);
    LabelTilt = label(this, QStringLiteral("LabelTilt"), QStringLiteral("° tilt"));
    LabelXRF = label(this, QStringLiteral("LabelXRF"), QStringLiteral("XRF"));
    LabelXRF->hide();
    for (QLineEdit* e : {EditPrimEnergy, EditFWHM, EditTilt}) {
        e->setFixedWidth(48);
        e->setAlignment(Qt::AlignRight);
        setEditColour(e, kEditColour);
    }
    ButtonComposer = named<QPushButton>(this, QStringLiteral("ButtonComposer"), QStringLiteral("Compose"));
    ButtonComposer->hide();
    CheckBoxNov2012 = named<QCheckBox>(this, QStringLiteral("CheckBoxNov2012"), QStringLiteral("Nov2012"));
    // Checked before the toggled signal is connected further down. setChecked emits toggled as
    // well, so the other order would start a simulation run while the window is still being built.
    CheckBoxNov2012->setChecked(true);
    CheckBoxNov2012->hide();
    CheckBoxHiRes = named<QCheckBox>(this, QStringLiteral("CheckBoxHiRes"), QStringLiteral("high res."));
    CheckBoxHiRes->hide();

    connect(BtnSpectra, &QToolButton::clicked, this, [this] { BtnSpectraClick(this); });
    connect(BtnBrems, &QToolButton::clicked, this, [this] { BtnBremsClick(this); });
    connect(BtnSettings, &QToolButton::clicked, this, [this] { BtnSettingsClick(this); });
    connect(ButtonScaleDown, &QToolButton::clicked, this, [this] { ButtonScaleDownClick(this); });
    connect(ButtonScaleUp, &QToolButton::clicked, this, [this] { ButtonScaleUpClick(this); });
    connect(ButtonTakeIt, &QToolButton::clicked, this, [this] { ButtonTakeItClick(this); });
    connect(BtnOllClear, &QToolButton::clicked, this, [this] { BtnOllClearClick(this); });
    // textChanged also reports texts set by the program, unlike textEdited. setEditTextPending
    // relies on this: writing a text is what runs the matching change handler.
    connect(EditPrimEnergy, &QLineEdit::textChanged, this, [this] { EditPrimEnergyChange(this); });
    connect(EditFWHM, &QLineEdit::textChanged, this, [this] { EditFWHMChange(this); });
    connect(EditTilt, &QLineEdit::textChanged, this, [this] { EditTiltChange(this); });
    connect(CSpinButtonEoUp, &QToolButton::clicked, this, [this] { CSpinButtonEoUpClick(this); });
    connect(CSpinButtonEoDown, &QToolButton::clicked, this, [this] { CSpinButtonEoDownClick(this); });
    connect(CSpinButton2Up, &QToolButton::clicked, this, [this] { CSpinButton2UpClick(this); });
    connect(CSpinButton2Down, &QToolButton::clicked, this, [this] { CSpinButton2DownClick(this); });
    connect(CSpinButtonTiltUp, &QToolButton::clicked, this, [this] { CSpinButtonTiltUpClick(this); });
    connect(CSpinButtonTiltDown, &QToolButton::clicked, this, [this] { CSpinButtonTiltDownClick(this); });
    connect(CheckBoxNov2012, &QCheckBox::toggled, this, [this] { CheckBoxNov2012Click(this); });
    connect(CheckBoxHiRes, &QCheckBox::toggled, this, [this] { CheckBoxHiResClick(this); });
    connect(ButtonComposer, &QPushButton::clicked, this, [this] { ButtonComposerClick(this); });
    // Needed for the double click on the resolution field, which eventFilter turns into the FWHM
    // display switch.
    EditFWHM->installEventFilter(this);
}

void TSpectDisplay::buildChart()
{
    SpectraDisplay = new PlotWidget(this);
    SpectraDisplay->setObjectName(QStringLiteral("SpectraDisplay"));
    SpectraDisplay->setAxisTitles(QStringLiteral("keV"), QString());
    SpectraDisplay->setTitle(QStringLiteral("          EDX Spectra Simulation"));
    // The graphs are created in the order of kSeries and kept under the same index. Series 12 gets
    // the broader pen.
    for (int i = 0; i < kSeriesCount; ++i) {
        QCPGraph* g = SpectraDisplay->addGraph();
        g->setName(QString::fromLatin1(kSeries[i].name));
        g->setPen(QPen(kSeries[i].colour, i == 12 ? 2 : 1));
        g->setAdaptiveSampling(true);
        Series[i] = g;
    }
    // Area series: the main spectrum (red, stairs) and the two cursor series.
    Series[0]->setLineStyle(QCPGraph::lsStepCenter);
    Series[0]->setBrush(QBrush(QColor(255, 0, 0, 150)));
    // These two are drawn as vertical sticks and stay out of the legend. ApplyDriverOutput fills
    // series 10 with the edge data of a run.
    for (int i : {10, 11}) {
        Series[i]->setLineStyle(QCPGraph::lsImpulse);
        Series[i]->setBrush(QBrush(QColor(0, 0, 0)));
    }
    Series[10]->removeFromLegend();
    Series[11]->removeFromLegend();
    // Hidden until there is something to show. ApplyDriverOutput makes a series from 1 to 9
    // visible and adds it to the legend when a run writes it.
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13}) {
        Series[i]->setVisible(false);
        Series[i]->removeFromLegend();
    }
    SpectraDisplay->legend->setVisible(true);
    SpectraDisplay->legend->setFont(QFont(font().family(), 9));
    SpectraDisplay->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    SpectraDisplay->setKeyAxis(-0.2, 20.0, false);
    SpectraDisplay->setValueTickStep(1000);
    SpectraDisplay->setValueAxis(2.0, 16000.0, false);
    SpectraDisplay->setDragZoom(true);
    // Thousands of stair steps per series: straight polylines and unsmoothed fills keep a
    // redraw well under a typing interval.
    SpectraDisplay->setPlottingHint(QCP::phFastPolylines, true);
    SpectraDisplay->setNotAntialiasedElements(QCP::aeFills | QCP::aePlottables);

    // The layer must exist before the marker object is constructed, because ClickMarkerLayer finds
    // it by its name. It lies above the overlay layer, so the marker comes after the curves and
    // the legend.
    SpectraDisplay->addLayer(QStringLiteral("marker"), SpectraDisplay->layer(QStringLiteral("overlay")),
                             QCustomPlot::limAbove);
    marker_ = new ClickMarkerLayer(SpectraDisplay, this);

    connect(SpectraDisplay, &QCustomPlot::mousePress, this, [this](QMouseEvent*) { SpectraDisplayMouseDown(this); });
    // A click on the energy axis marks that energy; clicks on other axes are ignored.
    connect(SpectraDisplay, &QCustomPlot::axisClick, this,
            [this](QCPAxis* axis, QCPAxis::SelectablePart, QMouseEvent* e) {
                if (axis == SpectraDisplay->xAxis)
                    SpectraDisplayClickAxis(axis->pixelToCoord(e->pos().x()), e->pos());
            });
    // The main spectrum is an area series: a click anywhere inside the plot area lies on it.
    connect(SpectraDisplay, &QCustomPlot::mouseRelease, this, [this](QMouseEvent* e) {
        if (e->button() != Qt::LeftButton || !SpectraDisplay->axisRect()->rect().contains(e->pos()))
            return;
        // The distance counts both directions added: pressed at (100, 80) and released at (102,
        // 82) gives 4 and is a click, released at (102, 83) gives 5 and is a drag.
        if ((e->pos() - pressAt_).manhattanLength() > 4)
            return;  // a drag (zoom), not a click
        SpectraDisplayClickSeries(SpectraDisplay->xAxis->pixelToCoord(e->pos().x()), e->pos());
    });
    // Remembers where the button went down, so that the release handler can tell a click from a
    // zoom drag.
    connect(SpectraDisplay, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) { pressAt_ = e->pos(); });
    // Catches range changes from any source, including dragging, so that SpectraDisplayZoom can
    // keep the linear count axis from starting below zero.
    connect(SpectraDisplay->yAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange&) { SpectraDisplayZoom(this); });
    // The wheel over the chart scales the counts (at most one step per TimerMouseWheel
    // period, so an event that also reaches the window takes no second step).
    connect(SpectraDisplay, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* e) {
        e->accept();
        FormMouseWheel(e->angleDelta().y());
    });
    SpectraDisplay->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SpectraDisplay, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenuSpectrum->popup(SpectraDisplay->mapToGlobal(p)); });
}

void TSpectDisplay::buildMenus()
{
    PopupMenuSpectrum = new QMenu(this);
    PopupMenuSpectrum->setObjectName(QStringLiteral("PopupMenuSpectrum"));
    auto item = [this](const char* name, const char* caption, bool checkable) {
        QAction* a = PopupMenuSpectrum->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    PUSloglin = item("PUSloglin", "log (on/off)", true);
    PUSFWHMonoff = item("PUSFWHMonoff", "FWHM (off/on) ", true);
    PUSEc = item("PUSEc", "Ec (on/off)", true);
    PUReset = item("PUReset", "Reset", false);
    PopupMenuSpectrum->addSeparator();
    ImportSpectrum = item("ImportSpectrum", "Import spectrum", false);
    ImportGenesisSpectrum = item("ImportGenesisSpectrum", "Import Genesis spectrum", false);
    ImportGenesisSpectrum->setVisible(false);
    ImportQuellixspectrum = item("ImportQuellixspectrum", "Import Quellix spectrum", false);
    ImportQuellixspectrum->setVisible(false);
    AutoImport = item("AutoImport", "Auto *.spc import", true);
    ExportSpectrum = item("ExportSpectrum", "Export spectrum", false);
    Autospectrumexport = item("Autospectrumexport", "Auto spectrum export", true);
    PopupMenuSpectrum->addSeparator();
    Specimencomposer = item("Specimencomposer", "Specimen composer", true);
    EDXparameters = item("EDXparameters", "EDX parameters", false);
    DetectorEfficiencyOnly = item("DetectorEfficiencyOnly", "Detector efficiency only", true);
    N3 = PopupMenuSpectrum->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    WindowSizeable = item("WindowSizeable", "Window size changeable", true);
    WindowSizeable->setChecked(true);
    TestandWDSoptions = item("TestandWDSoptions", "Test and WDS options", true);

    // The display items reflect the element window's check boxes: the handlers set them.
    orvane::ui::connectToggling(PUSloglin, this, [this] { PUSloglinClick(this); });
    orvane::ui::connectToggling(PUSFWHMonoff, this, [this] { PUSFWHMonoffClick(this); });
    orvane::ui::connectToggling(PUSEc, this, [this] { PUSEcClick(this); });
    connect(PUReset, &QAction::triggered, this, [this] { PUResetClick(this); });
    connect(ImportSpectrum, &QAction::triggered, this, [this] { ImportSpectrumClick(this); });
    // SpecimencomposerClick inverts the check mark itself, so that it also works when called
    // directly, as ElementSymbolClick does. A plain connection to triggered would invert it twice,
    // because Qt toggles a checkable action before sending the signal.
    orvane::ui::connectToggling(Specimencomposer, this, [this] { SpecimencomposerClick(this); });
    connect(EDXparameters, &QAction::triggered, this, [this] { EDXparametersClick(this); });
    orvane::ui::connectToggling(DetectorEfficiencyOnly, this, [this] { DetectorEfficiencyOnlyClick(this); });
    orvane::ui::connectToggling(WindowSizeable, this, [this] { WindowSizeableClick(this); });
    orvane::ui::connectToggling(TestandWDSoptions, this, [this] { TestandWDSoptionsClick(this); });
    // Import and export act with the spectrum files.

    PopupMenuClick = new QMenu(this);
    PopupMenuClick->setObjectName(QStringLiteral("PopupMenuClick"));
    PopupEnergy = PopupMenuClick->addAction(QStringLiteral("keV"));
    PopupEnergy->setObjectName(QStringLiteral("PopupEnergy"));
    connect(PopupEnergy, &QAction::triggered, this, [this] { PopupEnergyClick(this); });
}

// These controls are children of the window, not of the chart, and belong to no layout. FormResize
// gives them their places and raises them above the chart.
void TSpectDisplay::buildFloating()
{
    ElementSymbol = label(this, QStringLiteral("ElementSymbol"));
    ElementSymbol2 = label(this, QStringLiteral("ElementSymbol2"));
    QFont big = font();
    big.setPointSize(14);
    big.setBold(true);
    for (QLabel* l : {ElementSymbol, ElementSymbol2}) {
        l->setFont(big);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(255, 0, 0));
        l->setPalette(p);
    }
    ElementSymbol2->hide();

    // The label array has a fixed order: 0 is the element, then overvoltage and depth for K, L and
    // M in turn. For shell s the overvoltage is at 1 + 2s and the depth at 2 + 2s, so L uses 3 and
    // 4. ApplyDriverOutput fills the panels by the same rule.
    auto panel = [this](const char* name, const char* prefix, std::array<QLabel*, 7>& labels) {
        auto* f = named<QFrame>(this, QString::fromLatin1(name));
        f->setFrameShape(QFrame::Box);
        f->setAutoFillBackground(true);
        auto* g = new QGridLayout(f);
        g->setContentsMargins(4, 2, 4, 2);
        g->setHorizontalSpacing(6);
        g->setVerticalSpacing(0);
        const char* suffix[7] = {"El", "KU", "KD", "LU", "LD", "MU", "MD"};
        for (int i = 0; i < 7; ++i)
            labels[i] = label(f, QString::fromLatin1(prefix) + QString::fromLatin1(suffix[i]));
        QFont bold = labels[0]->font();
        bold.setBold(true);
        labels[0]->setFont(bold);
        g->addWidget(labels[0], 0, 0, 1, 3);
        const char* shell[3] = {"K:", "L:", "M:"};
        for (int s = 0; s < 3; ++s) {
            g->addWidget(new QLabel(QString::fromLatin1(shell[s]), f), s + 1, 0);
            g->addWidget(labels[1 + 2 * s], s + 1, 1, Qt::AlignRight);
            g->addWidget(labels[2 + 2 * s], s + 1, 2, Qt::AlignRight);
        }
        f->hide();
        return f;
    };
    PanelParameter1 = panel("PanelParameter1", "LabelPan1", Pan1);
    PanelParameter2 = panel("PanelParameter2", "LabelPan2", Pan2);

    EditFitEnergy = named<QLineEdit>(this, QStringLiteral("EditFitEnergy"));
    EditAcqTime = named<QLineEdit>(this, QStringLiteral("EditAcqTime"));
    SpecFitCalc = speedButton(this, QStringLiteral("SpecFitCalc"), QStringLiteral("fit"));
    SpecFitCompOff = speedButton(this, QStringLiteral("SpecFitCompOff"), QStringLiteral("S"));
    EditFitEnergy->setFixedSize(36, 20);
    EditAcqTime->setFixedSize(36, 20);
    SpecFitCalc->setFixedSize(28, 20);
    SpecFitCompOff->setFixedSize(20, 20);
    for (QWidget* w : std::initializer_list<QWidget*>{EditFitEnergy, EditAcqTime, SpecFitCalc, SpecFitCompOff})
        w->hide();
    SpeedButtonWide = speedButton(this, QStringLiteral("SpeedButtonWide"), QStringLiteral("<>"));
    SpeedButtonSmall = speedButton(this, QStringLiteral("SpeedButtonSmall"), QStringLiteral("><"));
    SpeedButtonUp = speedButton(this, QStringLiteral("SpeedButtonUp"), QString());
    SpeedButtonUp->setArrowType(Qt::UpArrow);
    SpeedButtonDown = speedButton(this, QStringLiteral("SpeedButtonDown"), QString());
    SpeedButtonDown->setArrowType(Qt::DownArrow);
    SpeedButtonHome = speedButton(this, QStringLiteral("SpeedButtonHome"), QStringLiteral("H"));
    SpeedButtonLM = speedButton(this, QStringLiteral("SpeedButtonLM"), QStringLiteral("LM"), true);
    for (QToolButton* b : {SpeedButtonWide, SpeedButtonSmall, SpeedButtonUp, SpeedButtonDown,
                           SpeedButtonHome, SpeedButtonLM})
        b->setFixedSize(24, 20);
    SpeedButtonLoad = speedButton(this, QStringLiteral("SpeedButtonLoad"), QStringLiteral("Load"));
    SpeedButtonLoad->hide();
    // Shares its place beside the fit controls with SpeedButtonLoad. FormActivate shows the load
    // button only while this panel is hidden.
    PanelSpectrumLoad = named<QFrame>(this, QStringLiteral("PanelSpectrumLoad"));
    PanelSpectrumLoad->hide();
    LabelCoat = label(this, QStringLiteral("LabelCoat"), QStringLiteral("80 nm Carbon coat"));
    LabelKCPS = label(this, QStringLiteral("LabelKCPS"), QStringLiteral("100 kcps pileup"));
    // A QLabel has no clicked signal; the filter turns a mouse release on these labels into their
    // click handlers.
    LabelKCPS->installEventFilter(this);
    for (QLabel* l : {ElementSymbol, ElementSymbol2, LabelCoat})
        l->installEventFilter(this);
    LabelCPS = label(this, QStringLiteral("LabelCPS"));
    LabelCPS->hide();
    LabelComposer0 = label(this, QStringLiteral("LabelComposer0"));
    LabelComposer1 = label(this, QStringLiteral("LabelComposer1"));
    for (QLabel* l : {LabelComposer0, LabelComposer1}) {
        // The composer writes its lines after each computation (FormResize gives them their
        // room); clicks go through to the chart.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->hide();
    }
    ProgressBar = named<QProgressBar>(this, QStringLiteral("ProgressBar"));
    ProgressBar->hide();
    PieMove = label(this, QStringLiteral("PieMove"));
    PieMoveBack = label(this, QStringLiteral("PieMoveBack"));
    Label = label(this, QStringLiteral("Label"));
    QFont small = font();
    small.setPointSize(7);
    Label->setFont(small);
    SpeedButtonManual = speedButton(this, QStringLiteral("SpeedButtonManual"), QStringLiteral("?"));
    SpeedButtonManual->setFixedSize(20, 20);

    connect(SpeedButtonWide, &QToolButton::clicked, this, [this] { SpeedButtonWideClick(this); });
    connect(SpeedButtonSmall, &QToolButton::clicked, this, [this] { SpeedButtonSmallClick(this); });
    connect(SpeedButtonUp, &QToolButton::clicked, this, [this] { SpeedButtonUpClick(this); });
    connect(SpeedButtonDown, &QToolButton::clicked, this, [this] { SpeedButtonDownClick(this); });
    connect(SpeedButtonHome, &QToolButton::clicked, this, [this] { SpeedButtonHomeClick(this); });
    connect(SpeedButtonLM, &QToolButton::clicked, this, [this] { SpeedButtonLMClick(this); });
    connect(SpeedButtonLoad, &QToolButton::clicked, this, [this] { ImportSpectrumClick(this); });
    connect(SpecFitCalc, &QToolButton::clicked, this, [this] { SpecFitCalcClick(this); });
    connect(SpecFitCompOff, &QToolButton::clicked, this, [this] { SpecFitCompOffClick(this); });
    connect(SpeedButtonManual, &QToolButton::clicked, this, [this] { SpeedButtonManualClick(this); });
}

// ---------------------------------------------------------------------------------------
// Driver wiring

void TSpectDisplay::GatherDriverInput(orvane::sim::DriverInput& in) const
{
    in.linesOn = BtnSpectra->isChecked();
    in.continuumOn = BtnBrems->isChecked();
    in.takeIt = ButtonTakeIt->isChecked();
    // Asks for the explicit hidden state, not isVisible(): that one is also false while the whole
    // window is hidden, and a run started then would take the fit as switched off.
    in.specFitCalcVisible = !SpecFitCalc->isHidden();
    in.e0Text = EditPrimEnergy->text();
    in.tiltText = EditTilt->text();
    in.acqTimeText = EditAcqTime->text();
}

void TSpectDisplay::ApplyDriverOutput(const orvane::sim::DriverOutput& out)
{
    // A run that did not take place leaves the chart, the captions and the run counter as they
    // were.
    if (!out.ran)
        return;
    ++SimulationRunCount;
    // Only the spectrum series 0 to 9 may be written here; the clamp keeps a wrong index away from
    // the helper series behind them.
    const int idx = std::clamp(out.seriesIndex, 0, 9);
    QCPGraph* g = Series[idx];
    QVector<double> keys, values;
    keys.reserve(static_cast<int>(out.seriesPoints.size()));
    values.reserve(static_cast<int>(out.seriesPoints.size()));
    for (const auto& [k, v] : out.seriesPoints) {
        keys.push_back(k);
        values.push_back(v);
    }
    // Only the main spectrum changes between sticks and stairs; the other series keep their line
    // style.
    if (idx == 0)
        g->setLineStyle(out.stickDisplay ? QCPGraph::lsImpulse : QCPGraph::lsStepCenter);
    // The last argument tells the chart that the keys are already ascending. That is claimed for
    // the channel-by-channel display only; stick points are left to the chart to sort.
    g->setData(keys, values, !out.stickDisplay);
    g->setName(out.seriesTitle);
    g->setVisible(true);
    // Adding a series that is already in the legend changes nothing, so this may run after each
    // simulation.
    g->addToLegend();
    if (out.edgeSeriesWritten) {
        QVector<double> ek, ev;
        for (const auto& [k, v] : out.edgeSeries) {
            ek.push_back(k);
            ev.push_back(v);
        }
        Series[10]->setData(ek, ev, false);
    }
    // The request to keep a spectrum holds for one run. GatherDriverInput reads this button, so it
    // is released here; otherwise the next run would ask for another comparison spectrum.
    ButtonTakeIt->setChecked(false);

    if (out.captionsWritten) {
        if (SpecSetting) {
            SpecSetting->LabelCPS->setText(out.controlCpsCaption);
            SpecSetting->LabelCounts->setText(out.countsCaption);
            SpecSetting->LabelSek->setText(out.secondsCaption);
            SpecSetting->LabelMin->setText(out.minutesCaption);
        }
        LabelCPS->setText(out.spectrumCpsCaption);
    }
    if (SpecSetting) {
        QLabel* dl[3] = {SpecSetting->LabelDL_K, SpecSetting->LabelDL_L, SpecSetting->LabelDL_M};
        // Every run empties the labels; only a run that computed a limit writes one.
        for (int s = 0; s < 3; ++s)
            dl[s]->setText(out.detectionLimitLabels[s]);
        SpecSetting->RunShown();
    }
    // The element's symbol names a single-element spectrum; a composed specimen is named by
    // the composer's caption lines instead.
    ElementSymbol->setText(ElementSelection && SpecimenElementCount <= 0 ? ElementSelection->ElementSymbol->text()
                                                                         : QString());
    ElementSymbol->adjustSize();
    ElementSymbol->move(scaled(out.elementSymbolLeft), ElementSymbol->y());
    ElementSymbol2->setText(out.elementSymbol2);
    ElementSymbol2->adjustSize();
    // The second symbol follows the actual width of the first, so the first must have its text and
    // size before this line.
    ElementSymbol2->move(ElementSymbol->x() + ElementSymbol->width() + 2, ElementSymbol->y());
    ElementSymbol2->setVisible(out.elementSymbol2Visible);

    // Overvoltage and depth panels.
    const QColor green(0x00, 0x80, 0x00), red(0xFF, 0x00, 0x00);
    // The argument first selects the block of depth labels: 0 for the main element, 3 for the
    // compound element, each followed by K, L and M. For the compound element's M shell that is
    // index 3 + 2 = 5.
    auto fill = [&](std::array<QLabel*, 7>& labels, const QString& element, int first) {
        labels[0]->setText(element);
        for (int s = 0; s < 3; ++s) {
            const orvane::sim::DepthLabel& d = out.depthLabels[first + s];
            for (int j = 0; j < 2; ++j) {
                QLabel* l = labels[1 + 2 * s + j];
                l->setText(j == 0 ? d.overvoltage : d.depth);
                QPalette p = l->palette();
                p.setColor(QPalette::WindowText, d.green ? green : red);
                l->setPalette(p);
            }
        }
    };
    if (out.panel1Visible)
        fill(Pan1, out.panel1Element, 0);
    if (out.panel2Visible)
        fill(Pan2, out.panel2Element, 3);
    // The panels belong to the complete spectrum: with lines or continuum switched off they stay
    // hidden, even if the run supplied values.
    const bool shown = BtnSpectra->isChecked() && BtnBrems->isChecked();
    PanelParameter1->setVisible(shown && out.panel1Visible);
    PanelParameter2->setVisible(shown && out.panel2Visible);
    // The new texts and the changed visibility move the floating controls, and the title margin
    // may change too, so the placement is renewed before the chart is redrawn.
    FormResize(this);

    SpectraDisplay->replot();
    // A finished run brings its window up, also when it was closed or minimised. Code that
    // recomputes in the background has to expect this.
    if (isHidden())
        show();
    if (isMinimized())
        showNormal();
}

// The single way from this window into the simulation. The element window runs it, reads the
// controls here through GatherDriverInput and returns the result to ApplyDriverOutput. Without an
// element window nothing happens.
void TSpectDisplay::recompute()
{
    if (ElementSelection)
        ElementSelection->SpeedButtonSpectrumClick(this);
}

// Starts the composer's report timer only while the report window is open, after a parameter
// change that affects the report.
void TSpectDisplay::startReportTimer()
{
    if (reportVisible() && SpecComposer)
        SpecComposer->TimerMDL->start();
}

// ---------------------------------------------------------------------------------------
// Window

void TSpectDisplay::FormCreate(QObject*)
{
    SpinEditPending = 0;
    FirstImportPending = 1;
    FilterListPending = 1;
    WheelReady = 1;
    ClickMarkerDrawing = 0;
    ClickMarkerShown = 0;
    ClickEnergyText.clear();
    ClickEnergyKeV = 0.0;
    SettingsClosedByButton = 0;
    OverlapWarningEnabled = 1;
    AutoExportFileName.clear();
    GenesisIniPath = QStringLiteral("\\Edax32\\Genesis\\Genesis.ini");
    QuellixSpectrumPath.clear();
    SpectOpenFilterIndex = 1;
    // The two time buttons share one role: at steps 1 and 2 the lower button shows, at step 3 only
    // the upper one.
    ButtonScaleDown->setVisible(AcquisitionScaleStep < 3);
    ButtonScaleUp->setVisible(AcquisitionScaleStep >= 3);

    const QPoint beside = ElementSelection
                              ? QPoint(ElementSelection->x() + scaled(413), ElementSelection->y())
                              : QPoint(scaled(413), 0);
    QPoint at = beside;
    orvane::registry::Registry reg;
    if (reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false)) {
        // The four values are read before one of them is used. If a read throws, the place beside
        // the element window and filter 1 stay in force, and ComposerOnAtStart keeps its value.
        try {
            const int left = reg.readInteger(QStringLiteral("Spect_LeftPos"));
            const int top = reg.readInteger(QStringLiteral("Spect_TopPos"));
            const int filter = reg.readInteger(QStringLiteral("Spect_Filter"));
            const bool composerOn = reg.readBool(QStringLiteral("Composer_on"));
            at = QPoint(left, top);
            SpectOpenFilterIndex = std::clamp(filter, 1, 4);
            ComposerOnAtStart = composerOn ? 1 : 0;
        } catch (const orvane::registry::RegistryError&) {
            at = beside;
            SpectOpenFilterIndex = 1;
        }
    }
    orvane::ui::placeInsideScreen(this, at);
    // Taken after the placing, so a size changed by it is the one that counts as initial.
    SpectInitialWidth = width();
    SpectInitialHeight = height();
    LabelCoat->clear();
    LabelKCPS->clear();
    // The progress pies wait outside the left edge of the window. FormResize keeps their
    // horizontal position and only sets the height, so they stay out of sight until something
    // moves them in.
    PieMove->move(-100, PieMove->y());
    PieMoveBack->move(-100, PieMoveBack->y());
    // This inverts the element window's log check box and does not set it to a fixed state; what
    // the chart shows then depends on the box's state before.
    if (MethodEpma == 0)
        PUSloglinClick(this);
    ElementSymbol->move(scaled(124), ElementSymbol->y());
}

void TSpectDisplay::applyLanguage()
{
    setWindowTitle(tr2("Orvane (Spectra Simulation)", "Orvane (Spektrensimulation)"));
    // The window's controls are searched by object name. Modes are considered afterwards: the
    // hints of BtnSpectra and BtnSettings depend on the continuum and the composer and are set
    // below.
    for (const Hint& h : kHints)
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(h.control)))
            w->setToolTip(tr2(h.english, h.german));
    // Whether ButtonComposer is hidden serves in this class as the record of the composer being
    // off; BtnBremsClick and FormClose read it the same way.
    const bool composerOn = !ButtonComposer->isHidden();
    BtnSpectra->setToolTip(BtnBrems->isChecked()
                               ? tr2("Characteristic line spectra (on/off)",
                                     "Charakteristische Linienspektren Faltung(an/aus)")
                               : tr2("Characteristic line spectra convolution (on/off)",
                                     "Charakteristische Linienspektren Faltung(an/aus)"));
    BtnSettings->setToolTip(composerOn ? tr2("Settings/Spectra acquisition (simulation)",
                                             "Einstellungen/Spektrenmessung (Simulation)")
                                       : tr2("Settings/Element overlaps/Spectra acquisition (simulation)",
                                             "Einstellungen/Elementüberlagerung/Spektrenmessung (Simulation)"));
    SpectraDisplay->setTitle(tr2("          EDX Spectra Simulation", "          EDX Spektrensimulation"));
    LabelXRF->setText(tr2("XRF", "RFA"));
    // Captions of the tool bar buttons.
    BtnSpectra->setText(tr2("Spectrum", "Spektrum"));
    BtnBrems->setText(tr2("Bremsstr.", "Bremsstr."));
    BtnSettings->setText(tr2("Settings", "Einstellungen"));
    ButtonTakeIt->setText(tr2("+ Comp.", "+ Vergl."));
    BtnOllClear->setText(tr2("- Comp.", "- Vergl."));
    LabelTilt->setText(tr2("° tilt", "° Kipp."));
    SpeedButtonLoad->setText(tr2("Load", "Laden"));
    FormResize(this);  // the title and the captions changed their widths
}

// Runs on activation and is also called by other handlers, among them BtnBremsClick,
// leaveTypedAcquisitionTime and SpecimencomposerClick. What it does must therefore bear repetition
// at any time, including the docking, which moves the window back beside the element window.
void TSpectDisplay::FormActivate(QObject*)
{
    ActiveFormCode = 9;
    if (!HighResolutionMode && FormSettings) {
        // The spin shows the resolution within its own range; a typed value beyond that
        // range is kept (the spin then shows its limit).
        const QSpinBox* spin = FormSettings->CSpinEditRes;
        // The typed value is limited to the spin's range before the comparison. If, for example,
        // the spin ended at 200 and 500 were typed, both sides would be 200 and the 500 would
        // stay; a spin changed to 150 would differ and replace the text.
        const int typed = std::clamp(StrToIntRounded(EditFWHM->text()), spin->minimum(), spin->maximum());
        if (typed != spin->value())
            setEditTextPending(EditFWHM, QString::number(spin->value()));
    }
    applyLanguage();
    // Only releases the continuum button, never locks it. During a simulated acquisition or with a
    // composed specimen it is left as it is.
    const bool acquiring = SpecSetting && SpecSetting->TimerMeas->isActive();
    if (!acquiring && SpecimenElementCount <= 0)
        BtnBrems->setEnabled(true);

    const bool epma = MethodEpma != 0;
    if (SpecSetting) {
        SpecSetting->SpeedButtonDepth->setEnabled(epma);
        for (QLabel* l : {SpecSetting->LabelDL, SpecSetting->LabelDL_M, SpecSetting->LabelDL_L,
                          SpecSetting->LabelDL_K, SpecSetting->LabelM, SpecSetting->LabelL, SpecSetting->LabelK})
            l->setVisible(epma);
    }
    LabelE0->setText(epma ? QStringLiteral("keV") : QStringLiteral("kV"));
    for (QWidget* w : {static_cast<QWidget*>(EditTilt), CSpinButtonTilt, static_cast<QWidget*>(LabelTilt)})
        w->setVisible(epma);
    LabelXRF->setVisible(!epma);
    if (!epma) {
        PanelParameter1->hide();
        PanelParameter2->hide();
    }

    for (QAction* a : {AutoImport, ExportSpectrum, Autospectrumexport, TestandWDSoptions, N3, WindowSizeable})
        a->setVisible(true);
    ImportSpectrum->setEnabled(true);
    if (PanelSpectrumLoad->isHidden())
        SpeedButtonLoad->show();

    // The other acquisition program's settings file is a Windows path; it exists only
    // where that program is installed.
    bool genesis = false;
    if (QFile::exists(GenesisIniPath)) {
        orvane::ini::IniFile ini(GenesisIniPath);
        genesis = !ini.readString(QStringLiteral("File Path Names"), QStringLiteral("SpectrumSpc"), QString()).isEmpty();
    }
    ImportGenesisSpectrum->setVisible(genesis);
    {
        // Read anew on each activation, so an entry that was added or removed while the program
        // runs shows or hides the menu item.
        orvane::registry::Registry reg;
        QuellixSpectrumPath.clear();
        if (reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false)) {
            try {
                QuellixSpectrumPath = reg.readString(QStringLiteral("QuellixsimSpectrum"));
            } catch (const orvane::registry::RegistryError&) {
                QuellixSpectrumPath.clear();
            }
        }
        ImportQuellixspectrum->setVisible(!QuellixSpectrumPath.isEmpty());
    }

    Label->setText(CreditLineText);
    Label->adjustSize();
    // The window attaches itself to the element window only in the plain arrangement: one monitor,
    // normal window state, no absorption or line table open and no composed specimen. In the other
    // cases it stays where the user put it.
    const bool docked = ElementSelection && ElementSelection->isVisible()
                        && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) && !MultiMonitor
                        && !(FormMasco && FormMasco->isVisible())
                        && !(LineIntensities && LineIntensities->isVisible()) && SpecimenElementCount <= 0;
    if (docked)
        orvane::ui::placeInsideScreen(
            this, QPoint(ElementSelection->x() + ElementSelection->frameGeometry().width() + DockingShift,
                         ElementSelection->y()));

    // A stored text is used once: the single blank written afterwards marks it as consumed, and
    // later activations keep what the user typed. Setting the text runs the edit's change handler,
    // with the typing delay unless one of TimerWait's exceptions applies.
    if (!StoredE0Text.isEmpty() && StoredE0Text != QLatin1String(" ")) {
        EditPrimEnergy->setText(StoredE0Text);
        StoredE0Text = QStringLiteral(" ");
    }
    if (!StoredTiltText.isEmpty() && StoredTiltText != QLatin1String(" ")) {
        EditTilt->setText(StoredTiltText);
        StoredTiltText = QStringLiteral(" ");
    }
    if (FilterListPending)
        FilterListPending = 0;  // the open dialog takes its filter list when it opens

    const bool small = TableFontsSmaller > 0;
    auto pointSize = [](QWidget* w, int pt) {
        QFont f = w->font();
        f.setPointSize(pt);
        w->setFont(f);
    };
    for (QLineEdit* e : {EditPrimEnergy, EditFWHM, EditTilt})
        pointSize(e, small ? 10 : 11);
    for (QLabel* l : {LabelE0, Label4, Label3})
        pointSize(l, small ? 8 : 9);
    pointSize(LabelTilt, small ? 10 : 11);
    LabelKCPS->move(scaled(140), LabelKCPS->y());
}

void TSpectDisplay::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    event->accept();
}

void TSpectDisplay::FormClose(QObject*)
{
    ActiveFormCode = 0;
    SpectrumViewActive = 0;
    // These switches of the element window act on the spectrum shown here and are locked once it
    // closes.
    if (ElementSelection)
        for (QWidget* w : std::initializer_list<QWidget*>{ElementSelection->CheckBoxEc, ElementSelection->CheckBoxLine,
                                                          ElementSelection->CheckBoxLog, ElementSelection->ButtonReset,
                                                          ElementSelection->CheckBoxComposer})
            w->setEnabled(false);
    // Returns to the normal state before the position is read, so that the stored place is meant
    // for the normal window and not for the corner of a maximised one.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
        setWindowState(Qt::WindowNoState);
    try {
        orvane::registry::Registry reg;
        if (reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), true)) {
            reg.writeInteger(QStringLiteral("Spect_LeftPos"), x());
            reg.writeInteger(QStringLiteral("Spect_TopPos"), y());
            reg.writeInteger(QStringLiteral("Spect_Filter"), SpectOpenFilterIndex);
            reg.writeBool(QStringLiteral("Composer_on"), !ButtonComposer->isHidden());
        }
    } catch (const orvane::registry::RegistryError&) {
        // Only the place and filter of the next start are lost.
    }
    // When the simulation was started from the chart, the element and control windows were helpers
    // of this window and close with it.
    if (SimulationFromChart) {
        if (ElementSelection)
            ElementSelection->close();
        if (SpecSetting)
            SpecSetting->close();
    }
}

// FormCanResize only checks the width and may start a timer; the controls are placed at once for
// each intermediate size.
void TSpectDisplay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormCanResize(width());
    FormResize(this);
}

// Places the controls that float over the chart. The order matters: the button row first, then the
// title that may have to give way to it, then everything measured from the plot area and the
// legend. It is called after changes of size, text or visibility, not only from resizeEvent.
void TSpectDisplay::FormResize(QObject*)
{
    const int w = width();
    const int h = height();
    const bool wide = w >= 550;
    const bool take = SpecSetting && SpecSetting->CheckBoxTake->isChecked();
    // Distance of the panels from the right edge. At scale 1 and a width of 900 with a compound
    // element it is 114 + 15 = 129, so the panels start at 771.
    const int k = (wide ? 114 : 112) + (take ? 15 : 0);
    const int t = wide ? 185 : 176;
    PanelParameter1->adjustSize();
    PanelParameter2->adjustSize();
    // Both panels get the width of the wider one, so that they line up above each other.
    const int pw = std::max(PanelParameter1->width(), PanelParameter2->width());
    PanelParameter1->setGeometry(w - scaled(k), h - scaled(t), pw, PanelParameter1->height());
    PanelParameter2->setGeometry(w - scaled(k), PanelParameter1->y() - scaled(84), pw, PanelParameter2->height());
    const int chartTop = SpectraDisplay->y();
    const int chartBottom = chartTop + SpectraDisplay->height();
    const int chartRight = SpectraDisplay->x() + SpectraDisplay->width();

    // Controls over the chart's top edge: the zoom buttons from the left, the test options
    // beside them, the fit controls around the fit energy at Width - 175, each control 2 px
    // from the next (the "S" button 4 px), the load button or the name of the imported file
    // after them.
    const int rowTop = chartTop + 4;
    int x = 60;
    for (QToolButton* b : {SpeedButtonWide, SpeedButtonSmall, SpeedButtonUp, SpeedButtonDown, SpeedButtonHome,
                           SpeedButtonLM}) {
        b->move(x, rowTop);
        x += b->width() + 2;
    }
    x += 10;
    for (QCheckBox* b : {CheckBoxNov2012, CheckBoxHiRes}) {
        b->adjustSize();
        b->move(x, rowTop);
        x += b->width() + 6;
    }
    // The fit controls are anchored at this field: the time field and the "S" button are placed
    // leftwards from it, the fit button and the load button rightwards. At scale 1 and a width of
    // 900 it starts at 725.
    EditFitEnergy->move(w - scaled(175), rowTop);
    {
        // The time field shows up to six digits (999999 s, the longest time an import takes):
        // as wide as those, the frame and the edit's own margins (2 pixels a side, and the
        // cursor's pixel), so that a long time is not shown scrolled to its last digits.
        const int frame = EditAcqTime->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, EditAcqTime);
        const int digits = EditAcqTime->fontMetrics().horizontalAdvance(QStringLiteral("999999"));
        // With digits 42 pixels wide and a frame of 2 this gives 42 + 4 + 4 + 1 = 51; narrower
        // fonts keep the minimum of 36. The width must be set before the next line, which places
        // the field by its right end.
        EditAcqTime->setFixedWidth(std::max(36, digits + 2 * frame + 2 * 2 + 1));
    }
    EditAcqTime->move(EditFitEnergy->x() - 2 - EditAcqTime->width(), rowTop);
    SpecFitCompOff->move(EditAcqTime->x() - 4 - SpecFitCompOff->width(), rowTop);
    SpecFitCalc->move(EditFitEnergy->x() + EditFitEnergy->width() + 2, rowTop);
    const int loadLeft = SpecFitCalc->x() + SpecFitCalc->width() + 2;
    SpeedButtonLoad->adjustSize();
    SpeedButtonLoad->move(loadLeft, rowTop);
    PanelSpectrumLoad->adjustSize();
    // A long file name is cut at the chart's right edge less 2 pixels, but the panel keeps at
    // least 20 pixels even when the fit controls already reach that edge.
    PanelSpectrumLoad->setGeometry(loadLeft, rowTop, std::max(20, std::min(PanelSpectrumLoad->width(), chartRight - 2 - loadLeft)),
                                   PanelSpectrumLoad->height());
    int rowBottom = rowTop;
    for (QWidget* c : std::initializer_list<QWidget*>{SpeedButtonWide, SpeedButtonSmall, SpeedButtonUp, SpeedButtonDown,
                                                      SpeedButtonHome, SpeedButtonLM, CheckBoxNov2012, CheckBoxHiRes,
                                                      SpecFitCompOff, EditAcqTime, EditFitEnergy, SpecFitCalc,
                                                      SpeedButtonLoad, PanelSpectrumLoad})
        if (!c->isHidden())
            rowBottom = std::max(rowBottom, c->y() + c->height());

    // The title drops below that row where one of its controls would cover it.
    const int oldTitleMargin = titleMargin_;
    titleMargin_ = 0;
    // The title is first laid out at its natural height and only then tested. Testing it at the
    // lowered place would find no overlap, move it up again, and so let it jump at every second
    // call.
    SpectraDisplay->setTitleTopMargin(0);
    SpectraDisplay->layOutNow();
    const QRect title = SpectraDisplay->titleTextRect().translated(SpectraDisplay->pos());
    bool titleCovered = false;
    for (QWidget* c : std::initializer_list<QWidget*>{SpeedButtonWide, SpeedButtonSmall, SpeedButtonUp, SpeedButtonDown,
                                                      SpeedButtonHome, SpeedButtonLM, CheckBoxNov2012, CheckBoxHiRes,
                                                      SpecFitCompOff, EditAcqTime, EditFitEnergy, SpecFitCalc,
                                                      SpeedButtonLoad, PanelSpectrumLoad})
        if (!c->isHidden() && c->geometry().adjusted(-4, 0, 4, 0).intersects(title))
            titleCovered = true;
    if (titleCovered) {
        // The margin counts from the top of the chart. With the chart at 40, the row at 44 and
        // controls 20 high, rowBottom is 64 and the title moves down by 26.
        titleMargin_ = rowBottom + 2 - chartTop;
        SpectraDisplay->setTitleTopMargin(titleMargin_);
        SpectraDisplay->layOutNow();
    }
    // Redrawn only when the title really moved, and queued: several layouts in a row then cost one
    // replot, made after this function has returned.
    if (titleMargin_ != oldTitleMargin)
        SpectraDisplay->replot(QCustomPlot::rpQueuedReplot);
    // Taken after the title has its final margin, because that margin shifts the plot area and the
    // legend. Both are moved by the chart's position, since the floating controls use window
    // coordinates.
    const QRect plot = SpectraDisplay->axisRect()->rect().translated(SpectraDisplay->pos());
    const QRect legend = SpectraDisplay->legend->visible() && SpectraDisplay->legend->itemCount() > 0
                             ? SpectraDisplay->legend->outerRect().translated(SpectraDisplay->pos())
                             : QRect();

    SpeedButtonManual->move(4, chartBottom - scaled(22));
    // The coat and pile-up notes stand left of the energy axis' title ("keV", centred under
    // the plot); in a narrow window they move left, never under the help button.
    const QFontMetrics axisFont(SpectraDisplay->xAxis->labelFont());
    const int axisTitleLeft = plot.center().x() - axisFont.horizontalAdvance(SpectraDisplay->xAxis->label()) / 2;
    LabelKCPS->adjustSize();
    const int notesWidth = std::max(LabelCoat->text().isEmpty() ? 0 : LabelCoat->width(),
                                    LabelKCPS->text().isEmpty() ? 0 : LabelKCPS->width());
    // At scale 1 with notes 120 wide and the help button ending at 24: an axis title at 300 allows
    // 172, so the usual 140 holds; a title at 200 moves the notes to 72; a title at 120 would give
    // -8, and the lower limit of 28 applies.
    const int notesLeft = std::max(SpeedButtonManual->x() + SpeedButtonManual->width() + 4,
                                   std::min(scaled(140), axisTitleLeft - 8 - notesWidth));
    LabelCoat->move(notesLeft, chartBottom - scaled(18));
    LabelKCPS->move(notesLeft, LabelCoat->y() - LabelKCPS->height());
    Label->move(w - scaled(105), h - 79);

    // The element symbols; right of them, while an acquisition runs, the count rate and the
    // progress bar. The progress pie keeps the left edge the control window gives it.
    const int symbolTop = std::max(chartTop + 50, plot.top() + 20);
    ElementSymbol->move(ElementSymbol->x(), symbolTop);
    ElementSymbol2->move(ElementSymbol->x() + ElementSymbol->width() + 2, symbolTop);
    const int symbolHeight = ElementSymbol->height();
    // An empty symbol label may still have a width; it is not counted, so the count rate does not
    // keep room for a text that is not there.
    int symbolsRight = ElementSymbol->text().isEmpty() ? ElementSymbol->x() : ElementSymbol->x() + ElementSymbol->width();
    if (!ElementSymbol2->isHidden())
        symbolsRight = ElementSymbol2->x() + ElementSymbol2->width();
    LabelCPS->adjustSize();
    LabelCPS->move(std::max(scaled(140), symbolsRight + 8), symbolTop + (symbolHeight - LabelCPS->height()) / 2);
    const int barHeight = std::max(12, LabelCPS->height() - 2);
    ProgressBar->setGeometry(LabelCPS->x() + LabelCPS->width() + 6, symbolTop + (symbolHeight - barHeight) / 2,
                             scaled(90), barHeight);
    // The legend's top right corner stays clear: there the bar goes under the count rate.
    if (legend.isValid() && ProgressBar->geometry().adjusted(-6, 0, 6, 0).intersects(legend))
        ProgressBar->move(LabelCPS->x(), LabelCPS->y() + LabelCPS->height() + 2);
    PieMove->move(PieMove->x(), symbolTop + (symbolHeight - PieMove->height()) / 2);
    PieMoveBack->move(PieMoveBack->x(), PieMove->y());
    int infoRight = symbolsRight;
    int infoBottom = symbolTop + symbolHeight;
    for (QWidget* c : std::initializer_list<QWidget*>{LabelCPS, ProgressBar})
        if (!c->isHidden()) {
            infoRight = std::max(infoRight, c->x() + c->width());
            infoBottom = std::max(infoBottom, c->y() + c->height());
        }

    // The composer's two lines at 200 on the symbol row, below that row when the acquisition
    // reaches into them, wrapped left of the legend; where that leaves room for only a narrow
    // column (more than two lines each), below the legend across the chart.
    const int composerLeft = scaled(200);
    int composerTop = infoRight + 8 > composerLeft ? infoBottom + 2 : symbolTop;
    int composerRight = plot.right() - 4;
    // The larger number of text lines that either caption would need at the given width; empty
    // captions do not count.
    auto linesAt = [this](int width) {
        int most = 0;
        for (QLabel* l : {LabelComposer0, LabelComposer1})
            if (!l->text().isEmpty())
                most = std::max(most, l->heightForWidth(width) / std::max(1, l->fontMetrics().lineSpacing()));
        return most;
    };
    // Has to be set before linesAt measures: without word wrap, heightForWidth reports a long
    // caption as a single line.
    for (QLabel* l : {LabelComposer0, LabelComposer1})
        l->setWordWrap(true);
    // The legend matters only if the captions start above its lower edge. With the captions at 200
    // and the legend at 500, 294 pixels are left beside it; they are used if at least 40 wide and
    // neither caption needs more than two lines there.
    if (legend.isValid() && composerTop <= legend.bottom()) {
        if (legend.left() - 6 - composerLeft >= 40 && linesAt(legend.left() - 6 - composerLeft) <= 2)
            composerRight = legend.left() - 6;
        else
            composerTop = legend.bottom() + 4;
    }
    const int composerWidth = std::max(40, composerRight - composerLeft);
    for (QLabel* l : {LabelComposer0, LabelComposer1}) {
        const int lh = l->text().isEmpty() ? l->fontMetrics().height() : l->heightForWidth(composerWidth);
        // The label is made no wider than its text needs, with 4 pixels to spare, so that it
        // covers as little of the chart as possible.
        const int natural = l->fontMetrics().horizontalAdvance(l->text()) + 4;
        l->setGeometry(composerLeft, composerTop, std::min(composerWidth, std::max(natural, 10)), lh);
        // The second caption starts below the actual height of the first, which may be wrapped,
        // and at least 18 scaled pixels further down.
        composerTop += std::max(lh, scaled(18));
    }

    // The list is also the stacking order, as the last one raised lies on top: PieMove comes after
    // PieMoveBack and therefore covers it.
    for (QWidget* f : std::initializer_list<QWidget*>{PanelParameter1, PanelParameter2, EditFitEnergy, EditAcqTime,
                                                      SpecFitCalc, SpecFitCompOff, SpeedButtonLoad, PanelSpectrumLoad,
                                                      SpeedButtonManual, LabelCoat, LabelKCPS, Label, SpeedButtonWide,
                                                      SpeedButtonSmall, SpeedButtonUp, SpeedButtonDown,
                                                      SpeedButtonHome, SpeedButtonLM, CheckBoxNov2012, CheckBoxHiRes,
                                                      ElementSymbol, ElementSymbol2, LabelCPS, ProgressBar, PieMoveBack,
                                                      PieMove, LabelComposer0, LabelComposer1})
        f->raise();
    // Records the texts and states this placement was made for. Without it event() would take each
    // later layout request for a change and call this function again.
    placedTexts_ = floatingTexts();
}

// The width is not refused but corrected later: each resize below the limit restarts the 500 ms
// timer, and only when the user has stopped dragging does TimerWidthTimer widen the window to 477
// scaled pixels.
void TSpectDisplay::FormCanResize(int newWidth)
{
    if (newWidth < scaled(477))
        TimerWidth->start();
}

void TSpectDisplay::TimerWidthTimer(QObject*)
{
    TimerWidth->stop();
    if (width() < scaled(477))
        resize(scaled(477), height());
}

void TSpectDisplay::WindowSizeableClick(QObject*)
{
    WindowSizeable->setChecked(!WindowSizeable->isChecked());
    // The size was fixed through equal minimum and maximum sizes, so both limits must be lifted to
    // make the window changeable again.
    if (WindowSizeable->isChecked()) {
        setMinimumSize(300, 260);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        resize(SpectInitialWidth, SpectInitialHeight);
        setFixedSize(SpectInitialWidth, SpectInitialHeight);
    }
}

void TSpectDisplay::wheelEvent(QWheelEvent* event)
{
    event->accept();
    FormMouseWheel(event->angleDelta().y());
}

void TSpectDisplay::FormMouseWheel(int delta)
{
    // On a linear axis the wheel first sets the lower end to zero, so that the scaling then
    // changes the height above a fixed base line.
    if (SpectraDisplay->yAxis->range().lower != 0.0 && !SpectraDisplay->valueAxisLogarithmic()) {
        SpectraDisplay->setValueAxis(0.0, SpectraDisplay->yAxis->range().upper, false);
        EditPrimEnergy->setFocus();
        orvane::sys::processMessages();
    }
    if (demoVisible() || !WheelReady)
        return;
    // Cleared before the step because the handling of messages below can deliver further wheel
    // events; they re-enter here and are dropped.
    WheelReady = 0;
    // A delta of 0, as a purely horizontal wheel movement reports, counts as down. Up halves the
    // count maximum and so makes the spectrum taller.
    if (delta < 1)
        SpeedButtonDownClick(this);
    else
        SpeedButtonUpClick(this);
    orvane::sys::processMessages();
    TimerMouseWheel->start();
}

void TSpectDisplay::TimerMouseWheelTimer(QObject*)
{
    TimerMouseWheel->stop();
    WheelReady = 1;
}

void TSpectDisplay::SpeedButtonManualClick(QObject*)
{
    if (ElementSelection && ElementSelection->SpeedButtonManual2)
        SpeedButtonManual->setIcon(ElementSelection->SpeedButtonManual2->icon());
    if (ORVANE)
        ORVANE->SpeedButtonManualClick(this);
}

// Caption and hint on two lines, for example "t+" above "Higher acquisition time". An empty hint,
// or one that only repeats the caption, gives the caption alone.
QString TSpectDisplay::ToolBarTip(const QToolButton* button) const
{
    if (!button)
        return {};
    const QString caption = button->text();
    const QString hint = button->toolTip();
    if (hint.isEmpty() || hint == caption)
        return caption;
    return caption + QLatin1Char('\n') + hint;
}

// The texts and states the placement of the floating labels depends on.
QString TSpectDisplay::floatingTexts() const
{
    QString s;
    for (const QLabel* l : {LabelComposer0, LabelComposer1, LabelCPS})
        s += l->text() + QChar(0x1F);
    for (const QWidget* w : std::initializer_list<const QWidget*>{LabelComposer0, LabelComposer1, LabelCPS,
                                                                  ProgressBar, EditFitEnergy, SpeedButtonLoad,
                                                                  PanelSpectrumLoad, CheckBoxNov2012})
        s += w->isHidden() ? QLatin1Char('0') : QLatin1Char('1');
    return s;
}

// Other windows write the composer lines and show the acquisition labels: a label that
// changes its text or appears asks for a layout, and the floating texts are placed again.
bool TSpectDisplay::event(QEvent* event)
{
    const bool done = QWidget::event(event);
    // The comparison is what ends the cycle: FormResize changes labels and can cause new layout
    // requests itself, but these find the recorded texts unchanged.
    if (event->type() == QEvent::LayoutRequest && floatingTexts() != placedTexts_)
        FormResize(this);
    return done;
}

bool TSpectDisplay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        for (QToolButton* b : {BtnSpectra, BtnBrems, BtnSettings, ButtonScaleDown, ButtonScaleUp, ButtonTakeIt,
                               BtnOllClear})
            if (watched == b) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ToolBarTip(b), b);
                return true;
            }
    }
    if (watched == EditFWHM && event->type() == QEvent::MouseButtonDblClick) {
        // Consumed here, so the edit does not also select its text as it would on a double click.
        EditFWHMDblClick(this);
        return true;
    }
    if (watched == LabelKCPS && event->type() == QEvent::MouseButtonRelease) {
        LabelKCPSClick(this);
        return true;
    }
    if ((watched == ElementSymbol || watched == ElementSymbol2) && event->type() == QEvent::MouseButtonRelease) {
        ElementSymbolClick(this);
        return true;
    }
    if (watched == LabelCoat && event->type() == QEvent::MouseButtonRelease) {
        LabelCoatClick(this);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Parameters and the typing delay

QLineEdit* TSpectDisplay::pendingEdit(int k) const
{
    switch (k) {
    case 1: return EditPrimEnergy;
    case 2: return EditFWHM;
    case 3: return EditTilt;
    case 4: return SpecSetting ? SpecSetting->EditPerCent : nullptr;
    default: return nullptr;
    }
}

void TSpectDisplay::tintEdit(int k, bool waiting)
{
    setEditColour(pendingEdit(k), waiting ? kWaitingColour : kEditColour);
}

// True means the change is postponed and the calling handler must return; false means it should
// run now. Typing "15" calls the energy handler twice, each time with true; 2 s later
// TimerEditTimer calls it once more, now with false and the complete text.
bool TSpectDisplay::TimerWait(int k)
{
    if (k < 1 || k > 4)
        return false;
    // Cases without a delay: the call comes from the timer itself, immediate computation is set,
    // the program wrote the text, a demonstration runs, or the program is controlled from outside.
    if (runningDeferred_ || ImmediateRecompute || SpinEditPending || demoVisible() || ExternalControlMode) {
        SpinEditPending = 0;
        return false;
    }
    pending_[k] = true;
    tintEdit(k, true);
    TimerEdit->start();  // restarts: 2 s after the last change of any edit
    return true;
}

void TSpectDisplay::TimerEditTimer(QObject*)
{
    const TickGuard::Scope tick(editTick_);
    if (!tick)
        return;
    TimerEdit->stop();
    // The marks are copied and cleared together, since several edits may have been changed within
    // one delay; each of them is then handled in this single tick.
    const std::array<bool, 5> due = pending_;
    pending_ = {};
    for (int k = 1; k <= 4; ++k)
        if (due[k])
            tintEdit(k, false);
    // Makes TimerWait answer false for the handlers below. Without it each of them would only
    // start the delay again and never compute. The guard object clears the flag on leaving, also
    // when a handler throws.
    runningDeferred_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{runningDeferred_};
    if (due[1])
        EditPrimEnergyChange(this);
    if (due[2])
        EditFWHMChange(this);
    if (due[3])
        EditTiltChange(this);
    if (due[4] && SpecSetting)
        SpecSetting->EditPerCentChange(this);
}

// Writes a text the handler chose itself: its change runs at once, without a second delay.
void TSpectDisplay::setEditTextPending(QLineEdit* edit, const QString& text)
{
    if (edit->text() == text)
        return;
    SpinEditPending = 1;
    edit->setText(text);
    // TimerWait usually clears the flag, but a handler can return before asking it, as the energy
    // handler does for a value over the limit. Cleared here, the flag does not reach the user's
    // next keystroke.
    SpinEditPending = 0;
}

// Takes the depth display off for the time of a run and reports through wasDown whether it was on,
// so that the caller can switch it on again afterwards.
void TSpectDisplay::depthButtonRelease(bool& wasDown)
{
    wasDown = false;
    if (SpecSetting && SpecSetting->SpeedButtonDepth->isChecked()) {
        SpecSetting->SpeedButtonDepth->setChecked(false);
        SpecSetting->SpeedButtonDepthClick(this);
        wasDown = true;
    }
}

void TSpectDisplay::EditPrimEnergyChange(QObject*)
{
    // With the continuum the energy is limited before the delay is considered: "all" becomes 4 and
    // anything above 50 becomes 50. The corrected text re-enters this handler and does the work,
    // so the outer call just returns.
    if (BtnBrems->isChecked()) {
        const QString text = EditPrimEnergy->text();
        if (text == QLatin1String("all")) {
            setEditTextPending(EditPrimEnergy, QStringLiteral("4"));
            return;
        }
        if (StrToFloatTolerant(text) > 50.0f) {
            setEditTextPending(EditPrimEnergy, QStringLiteral("50"));
            return;
        }
    }
    if (TimerWait(1))
        return;
    // The depth button is released before the run and pressed again at the end, so the depth
    // display is built for the new energy.
    bool depthWasDown = false;
    depthButtonRelease(depthWasDown);
    // The compound partner's intensities belong to the beam energy: take it again.
    if (SpecSetting)
        SpecSetting->RefreshCompoundForEnergy();
    if (EditPrimEnergy->text().contains(QLatin1Char(','))) {
        // The blocker keeps the replacement of the comma from entering this handler a second time.
        const QSignalBlocker block(EditPrimEnergy);
        EditPrimEnergy->setText(EditPrimEnergy->text().replace(QLatin1Char(','), QLatin1Char('.')));
    }
    // Under external control no run is started from here, but the new energy is still written to
    // the composer's state file.
    if (!ExternalControlMode)
        recompute();
    orvane::composer::WriteBeamEnergyText(orvane::composer::StateFilePath(ProgramDir), EditPrimEnergy->text());
    startReportTimer();
    if (depthWasDown && SpecSetting) {
        SpecSetting->SpeedButtonDepth->setChecked(true);
        SpecSetting->SpeedButtonDepthClick(this);
    }
}

void TSpectDisplay::EditFWHMChange(QObject*)
{
    if (TimerWait(2))
        return;
    const double f = StrToFloatTolerant(EditFWHM->text());
    if (f > kFwhmMaxEv) {
        // A typed resolution is held to the spin buttons' range; the new text re-enters.
        setEditTextPending(EditFWHM, QString::number(kFwhmMaxEv));
        return;
    }
    // In this mode the typed width is stored negated and without subtracting the Fano term, so
    // values far below 123 eV are possible.
    if (HighResolutionMode) {
        NoiseTermEv = static_cast<float>(-f);
        recompute();
    } else if (f * f <= kFanoTermEv2) {
        NoiseTermEv = 55.0f;
        setEditTextPending(EditFWHM, QStringLiteral("123"));
    } else {
        // For 130 eV: 16900 - 14983.46 = 1916.54, and its root gives a noise term of about 43.8
        // eV.
        NoiseTermEv = static_cast<float>(std::sqrt(f * f - kFanoTermEv2));
        recompute();
    }
    if (FormSettings)
        FormSettings->ShowResolution(StrToIntRounded(EditFWHM->text()));
    startReportTimer();
}

void TSpectDisplay::EditTiltChange(QObject*)
{
    if (TimerWait(3))
        return;
    SpecimenTilt = StrToFloatTolerant(EditTilt->text());
    if (SpecimenTilt > 87.0f) {
        SpecimenTilt = 87.0f;
        setEditTextPending(EditTilt, QStringLiteral("87"));
        return;
    }
    // Tilt and take-off angle together must be at least 3 degrees; with a take-off angle of 30 the
    // smallest tilt is -27.
    if (SpecimenTilt + TakeOffAngle < 3.0f) {
        SpecimenTilt = 3.0f - TakeOffAngle;
        const QString text = FloatToStr(SpecimenTilt);
        // If the limited value reads the same as the text, writing it would trigger nothing. The
        // handler then goes on and computes, instead of returning without a run.
        if (text != EditTilt->text()) {
            setEditTextPending(EditTilt, text);
            return;
        }
    }
    orvane::composer::WriteTiltText(orvane::composer::StateFilePath(ProgramDir), EditTilt->text());
    recompute();
    startReportTimer();
}

void TSpectDisplay::CSpinButtonEoDownClick(QObject*)
{
    if (EditPrimEnergy->text() == QLatin1String("all"))
        return;
    const int v = StrToIntRounded(EditPrimEnergy->text()) - 1;
    QString text;
    // Below 4 follows "all": 5 goes to 4, and 4 to "all". With the continuum on,
    // EditPrimEnergyChange turns "all" back into 4.
    if (v >= 4) {
        text = QString::number(v);
    } else {
        text = QStringLiteral("all");
        LabelE0->hide();
    }
    if (text == EditPrimEnergy->text())
        recompute();
    else
        setEditTextPending(EditPrimEnergy, text);
}

void TSpectDisplay::CSpinButtonEoUpClick(QObject*)
{
    const QString old = EditPrimEnergy->text();
    // "all" counts as 3, so one step up leads to 4, the reverse of the step down.
    int v = (old == QLatin1String("all") ? 3 : StrToIntRounded(old)) + 1;
    if (v > 0)
        LabelE0->show();
    // With the continuum on, the tighter limit of 50 comes from EditPrimEnergyChange: at 50 this
    // writes 51, and the change handler puts 50 back and runs.
    v = std::min(v, BtnBrems->isChecked() ? 1000 : 100);
    const QString text = QString::number(v);
    if (text == old)
        recompute();
    else
        setEditTextPending(EditPrimEnergy, text);
}

void TSpectDisplay::CSpinButton2DownClick(QObject*)
{
    const int v = StrToIntRounded(EditFWHM->text());
    // Steps of 10 above 130, then of 5, then the last short one: 150, 140, 130, 125, 123. The
    // maximum below catches steps that would go past 123.
    int n = v > 130 ? v - 10 : (v == 125 ? 123 : v - 5);
    n = std::max(n, 123);
    const QString text = QString::number(n);
    // At the limit the text stays the same and the edit reports no change, so the run is started
    // directly.
    if (text == EditFWHM->text())
        recompute();
    else
        setEditTextPending(EditFWHM, text);
}

void TSpectDisplay::CSpinButton2UpClick(QObject*)
{
    const int v = StrToIntRounded(EditFWHM->text());
    // The way down in reverse: 123, 125, 130, 140, and on in tens up to kFwhmMaxEv.
    int n = v >= 130 ? v + 10 : (v == 123 ? 125 : v + 5);
    n = std::min(n, kFwhmMaxEv);
    const QString text = QString::number(n);
    if (text == EditFWHM->text())
        recompute();
    else
        setEditTextPending(EditFWHM, text);
}

void TSpectDisplay::CSpinButtonTiltDownClick(QObject*)
{
    const float t = StrToFloatTolerant(EditTilt->text());
    // Only refuses to start from the limit. A step that crosses it is corrected by EditTiltChange:
    // with a take-off angle of 30, -26 becomes -28 and is then set to -27.
    if (t + TakeOffAngle <= 3.0f)
        return;
    setEditTextPending(EditTilt, FloatToStr(t - 2.0f));
}

void TSpectDisplay::CSpinButtonTiltUpClick(QObject*)
{
    const float t = StrToFloatTolerant(EditTilt->text());
    // In the same way 86 goes to 88 here and is set to 87 by EditTiltChange.
    if (t >= 87.0f)
        return;
    setEditTextPending(EditTilt, FloatToStr(t + 2.0f));
}

namespace {
// Factor of the count scale for a time step; each step is a tenth of the one before: 2, 0.2 and
// 0.02.
float StepFactor(int step) { return step == 1 ? 2.0f : (step == 2 ? 0.2f : 0.02f); }
}  // namespace

// A typed acquisition time is dropped first: the scale buttons then go back to the time
// steps at the step last used.
bool TSpectDisplay::leaveTypedAcquisitionTime()
{
    if (EditAcqTime->text().isEmpty())
        return false;
    EditAcqTime->clear();
    FormActivate(this);
    ContinuumScale = StepFactor(AcquisitionScaleStep);
    return true;
}

// What follows every change of the count scale.
void TSpectDisplay::afterScaleChange()
{
    if (SpecSetting)
        SpecSetting->EnabeledButtoms();
    recompute();
    if (!SpecFitCalc->isHidden())
        SpecFitCalcClick(this);
    startReportTimer();
}

void TSpectDisplay::ButtonScaleDownClick(QObject*)
{
    if (leaveTypedAcquisitionTime()) {
        // back on the time steps; the step itself stays
    } else if (AcquisitionScaleStep == 1) {
        AcquisitionScaleStep = 2;
        ContinuumScale = StepFactor(2);
    } else if (AcquisitionScaleStep == 2) {
        AcquisitionScaleStep = 3;
        ContinuumScale = StepFactor(3);
        ButtonScaleDown->hide();
        ButtonScaleUp->show();
    }
    afterScaleChange();
}

void TSpectDisplay::ButtonScaleUpClick(QObject*)
{
    if (!leaveTypedAcquisitionTime()) {
        // Goes back to the first step at once, not step by step: from step 3 the factor rises from
        // 0.02 to 2.
        AcquisitionScaleStep = 1;
        ContinuumScale = StepFactor(1);
        ButtonScaleDown->show();
        ButtonScaleUp->hide();
    }
    afterScaleChange();
}

// ---------------------------------------------------------------------------------------
// Display switches

void TSpectDisplay::BtnSpectraClick(QObject*)
{
    // Switching the lines by hand ends the detector efficiency display; its menu mark is taken off
    // with it.
    if (EfficiencyOnlyMode) {
        EfficiencyOnlyMode = 0;
        DetectorEfficiencyOnly->setChecked(false);
    }
    const bool lines = BtnSpectra->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{EditFWHM, CSpinButton2, Label3, Label4})
        w->setEnabled(lines);
    // Line markers make no sense without lines, so both marker states are cleared before the run.
    if (!lines) {
        LineMarkersOn = 0;
        LineMarkerLabelsOn = 0;
    }
    if (SpecSetting)
        SpecSetting->EnabeledButtoms();
    const bool continuum = BtnBrems->isChecked();
    ButtonScaleDown->setEnabled(continuum);
    ButtonScaleUp->setEnabled(continuum);
    recompute();
}

void TSpectDisplay::BtnBremsClick(QObject*)
{
    // With the composer on, the continuum stays on: the button's own toggling is undone and no run
    // is started.
    if (!ButtonComposer->isHidden()) {
        BtnBrems->setChecked(true);
        return;
    }
    const bool continuum = BtnBrems->isChecked();
    ButtonScaleDown->setEnabled(continuum);
    ButtonScaleUp->setEnabled(continuum);
    // The continuum has an energy limit that does not apply to lines alone, so a text left from
    // that display is corrected before the run. Coming from "all", the energy becomes 20.
    if (continuum) {
        if (EditPrimEnergy->text() == QLatin1String("all"))
            setEditTextPending(EditPrimEnergy, QStringLiteral("20"));
        else if (StrToFloatTolerant(EditPrimEnergy->text()) > 50.0f)
            setEditTextPending(EditPrimEnergy, QStringLiteral("50"));
    }
    if (SpecSetting)
        SpecSetting->EnabeledButtoms();
    recompute();
    // Also renews the hint of BtnSpectra, which applyLanguage words according to the continuum
    // switch.
    FormActivate(this);
}

void TSpectDisplay::BtnSettingsClick(QObject*)
{
    if (!SpecSetting)
        return;
    if (!BtnSettings->isChecked()) {
        SpecSetting->close();
        SettingsClosedByButton = 1;
        return;
    }
    if (isMaximized()) {
        // Taken while this window may not have its maximised size yet: the corner is pulled
        // inside the screen, never above or left of it.
        int x = SpecSetting->x(), y = SpecSetting->y();
        // Limits the control window's corner so that it ends inside this window: with 1920 and 300
        // pixels of width, x is at most 1620.
        x = std::min(x, width() - SpecSetting->width());
        y = std::min(y, height() - SpecSetting->height());
        orvane::ui::placeInsideScreen(SpecSetting, QPoint(x, y));
    }
    SpecSetting->show();
    SpecSetting->raise();
    if (!SimulationFromChart && SettingsClosedByButton)
        PopupMenuSpectrum->popup(QPoint(x() + width() / 2 - 20, y() + height() / 2 - 30));
}

void TSpectDisplay::ButtonTakeItClick(QObject*)
{
    // Nine comparison places exist, series 1 to 9. With all taken the button springs back and no
    // run starts. Setting the button matters for callers other than the button itself, since the
    // run reads its state.
    if (ComparisonSpectrumCount < 9) {
        ButtonTakeIt->setChecked(true);
        recompute();
    } else {
        ButtonTakeIt->setChecked(false);
    }
}

void TSpectDisplay::BtnOllClearClick(QObject*)
{
    if (ComparisonSpectrumCount > 0) {
        // The count is also the index of the series added last, so the removal goes backwards one
        // by one.
        const int idx = std::min(ComparisonSpectrumCount, 9);
        Series[idx]->setVisible(false);
        Series[idx]->removeFromLegend();
        // The last remaining place is that of the imported spectrum. Its channels are emptied over
        // the length actually used, and the load button takes the place of the file's name.
        if (ComparisonSpectrumCount == 1) {
            const int n = std::clamp(static_cast<int>(ImportedChannelCount), 0, static_cast<int>(ImportedSpectrum.size()));
            std::fill(ImportedSpectrum.begin(), ImportedSpectrum.begin() + n, 0.0);
            PanelSpectrumLoad->hide();
            SpeedButtonLoad->show();
        }
        // Lowered before the run, so that the run already sees the smaller number.
        --ComparisonSpectrumCount;
        recompute();
    } else {
        Series[1]->data()->clear();
        SpectraDisplay->replot();
    }
}

void TSpectDisplay::DetectorEfficiencyOnlyClick(QObject*)
{
    DetectorEfficiencyOnly->setChecked(!DetectorEfficiencyOnly->isChecked());
    const bool on = DetectorEfficiencyOnly->isChecked();
    if (FormDetails) {
        if (on && FormDetails->isHidden())
            EDXparametersClick(this);
        else if (!on)
            FormDetails->close();
    }
    EfficiencyOnlyMode = on ? 1 : 0;
    // setChecked does not send the clicked signal, so BtnSpectraClick, which would end this mode
    // at once, is not entered.
    if (on) {
        BtnSpectra->setChecked(false);
        BtnBrems->setChecked(true);
    } else {
        BtnSpectra->setChecked(true);
    }
    recompute();
}

void TSpectDisplay::PUSloglinClick(QObject*)
{
    // Only the element window's check box is switched; the menu's mark follows when SetLogarithmic
    // is called.
    if (ElementSelection)
        ElementSelection->CheckBoxLog->setChecked(!ElementSelection->CheckBoxLog->isChecked());
}

void TSpectDisplay::PUSFWHMonoffClick(QObject*)
{
    if (ElementSelection)
        ElementSelection->CheckBoxLine->setChecked(!ElementSelection->CheckBoxLine->isChecked());
}

void TSpectDisplay::EditFWHMDblClick(QObject* sender) { PUSFWHMonoffClick(sender); }

void TSpectDisplay::PUSEcClick(QObject*)
{
    // Not available for a composed specimen.
    if (ElementSelection && SpecimenElementCount <= 0)
        ElementSelection->CheckBoxEc->setChecked(!ElementSelection->CheckBoxEc->isChecked());
}

void TSpectDisplay::PUResetClick(QObject*)
{
    if (ElementSelection)
        ElementSelection->ButtonResetClick(this);
}

void TSpectDisplay::SpecFitCompOffClick(QObject*)
{
    // Hides or shows the calculated curve without a new run, so an imported spectrum can be seen
    // alone. The next run that writes series 0 makes it visible again.
    Series[0]->setVisible(!Series[0]->visible());
    SpectraDisplay->replot();
}

void TSpectDisplay::CheckBoxHiResClick(QObject*)
{
    const bool on = CheckBoxHiRes->isChecked();
    // Must be set before the text changes, because EditFWHMChange chooses its formula by it.
    // Otherwise 25 would be taken for a normal resolution and raised to 123. Switched on, 25 gives
    // a noise term of -25; switched off, 125 gives about 25.3.
    HighResolutionMode = on ? 1 : 0;
    const QString text = on ? QStringLiteral("25") : QStringLiteral("125");
    if (EditFWHM->text() == text)
        recompute();
    else
        setEditTextPending(EditFWHM, text);  // its change recomputes
}

void TSpectDisplay::TestandWDSoptionsClick(QObject*)
{
    TestandWDSoptions->setChecked(!TestandWDSoptions->isChecked());
    CheckBoxNov2012->setVisible(TestandWDSoptions->isChecked());
    CheckBoxHiRes->setVisible(TestandWDSoptions->isChecked());
}

void TSpectDisplay::CheckBoxNov2012Click(QObject*)
{
    Nov2012Model = CheckBoxNov2012->isChecked() ? 1 : 0;
    // The composer switch sets the box and computes itself once its state is complete.
    if (!composerSwitching_)
        recompute();
}

void TSpectDisplay::EDXparametersClick(QObject*)
{
    if (!FormDetails)
        return;
    if (FormDetails->isVisible()) {
        FormDetails->close();
    } else {
        FormDetails->show();
        FormDetails->raise();
    }
}

void TSpectDisplay::LabelKCPSClick(QObject* sender) { EDXparametersClick(sender); }

// ---------------------------------------------------------------------------------------
// Navigation

void TSpectDisplay::setCountMaximum(double max)
{
    const double min = SpectraDisplay->yAxis->range().lower;
    const bool log = SpectraDisplay->valueAxisLogarithmic();
    if (!std::isfinite(max))
        max = kCountCeiling;
    max = std::clamp(max, kCountFloor, kCountCeiling);
    double lower = log ? min : std::max(0.0, min);
    // Written as a negation so that an undefined lower end is caught as well. The linear axis then
    // starts at 0, the logarithmic one six decades below its top.
    if (!(max > lower))
        lower = log ? max / 1e6 : 0.0;
    SpectraDisplay->setValueAxis(lower, max, log);
    SpectraDisplay->replot();
}

void TSpectDisplay::setEnergyRange(double min, double max)
{
    // At least ten channels stay visible; with channels of 0.01 keV that is 0.1 keV.
    const double minWidth = 10.0 * static_cast<double>(ChannelWidthKeV > 0.0f ? ChannelWidthKeV : 0.01f);
    if (!std::isfinite(min))
        min = 0.0;
    if (!std::isfinite(max))
        max = kEnergyCeilingKeV;
    max = std::min(max, kEnergyCeilingKeV);
    if (max - min < minWidth) {
        // A range that is too narrow is widened upwards, and at the ceiling downwards: 119.98 to
        // 120 becomes 119.9 to 120.
        max = std::min(min + minWidth, kEnergyCeilingKeV);
        min = max - minWidth;
    }
    SpectraDisplay->setKeyAxis(min, max, false);
    SpectraDisplay->replot();
}

void TSpectDisplay::SpeedButtonHomeClick(QObject*)
{
    // The zoom is undone first, because the axis ranges set afterwards are meant to be final. The
    // upper end of the counts stays as the undone zoom leaves it.
    SpectraDisplay->undoZoom();
    SpectraDisplay->setValueAxis(0.0, SpectraDisplay->yAxis->range().upper, SpectraDisplay->valueAxisLogarithmic());
    SpectraDisplay->setKeyAxis(0.0, 20.0, false);
    SpectraDisplay->replot();
}

void TSpectDisplay::SpeedButtonWideClick(QObject*)
{
    const QCPRange r = SpectraDisplay->xAxis->range();
    // The lower end stays and the upper end comes down by 1/8, 2/8 and 4/8 of the starting width:
    // 0 to 20 passes 17.5 and 15 and ends at 10. The short pauses make the movement visible; r is
    // not read again, so the steps do not build on each other.
    const double d = (r.upper - r.lower) * 0.125;
    for (int k : {1, 2, 4}) {
        setEnergyRange(r.lower, r.upper - k * d);
        if (k != 4) {
            orvane::sys::processMessages();
            orvane::sys::pause(50);
        }
    }
}

void TSpectDisplay::SpeedButtonSmallClick(QObject*)
{
    const QCPRange r = SpectraDisplay->xAxis->range();
    // Both ends move outwards by 1/16, 2/16 and 4/16 of the width, the lower one not below 0: 5 to
    // 15 ends at 2.5 to 17.5, while 0 to 20 ends at 0 to 25.
    const double d = (r.upper - r.lower) * 0.0625;
    for (int k : {1, 2, 4}) {
        setEnergyRange(std::max(0.0, r.lower - k * d), r.upper + k * d);
        if (k != 4) {
            orvane::sys::processMessages();
            orvane::sys::pause(50);
        }
    }
}

void TSpectDisplay::SpeedButtonUpClick(QObject*) { setCountMaximum(SpectraDisplay->yAxis->range().upper / 2.0); }
void TSpectDisplay::SpeedButtonDownClick(QObject*) { setCountMaximum(SpectraDisplay->yAxis->range().upper * 2.0); }

void TSpectDisplay::SpectraDisplayZoom(QObject*)
{
    // setRangeLower reports a range change itself and so calls this handler again; the flag ends
    // that inner call.
    if (zooming_)
        return;
    const QCPRange r = SpectraDisplay->yAxis->range();
    if (!SpectraDisplay->valueAxisLogarithmic() && r.lower < 0.0) {
        zooming_ = true;
        SpectraDisplay->yAxis->setRangeLower(0.0);
        zooming_ = false;
    }
}

// Sets a fixed starting range for either kind of axis, so an earlier zoom of the counts is lost on
// switching, and brings the menu's mark into line.
void TSpectDisplay::SetLogarithmic(bool on)
{
    if (on) {
        SpectraDisplay->setValueAxis(0.0, 900000.0, true);
    } else {
        SpectraDisplay->setValueTickStep(1000);
        SpectraDisplay->setValueAxis(0.0, 32000.0, false);
    }
    PUSloglin->setChecked(on);
    SpectraDisplay->replot();
}

// ---------------------------------------------------------------------------------------
// Clicked energy

void TSpectDisplay::showClickedEnergy(double keV, QPoint at)
{
    ClickEnergyKeV = keV;
    // Two decimals, or three on the finer channel grid. The same text serves the marker, the menu
    // item and the search field.
    ClickEnergyText = QString::number(keV, 'f', HighResolutionMode ? 3 : 2) + QStringLiteral(" keV");
    PopupEnergy->setText(ClickEnergyText);
    ClickMarkerDrawing = 1;
    // Set before the replot, which calls ClickMarkerLayer's draw; position and text must be
    // complete by then as well.
    ClickMarkerShown = 1;
    SpectraDisplay->replot();
    ClickMarkerDrawing = 0;
    if (ClickSearchFollow)
        runClickSearch();
    PopupMenuClick->popup(SpectraDisplay->mapToGlobal(at) + QPoint(0, 15));
}

void TSpectDisplay::runClickSearch()
{
    if (ORVANE)
        ORVANE->SpeedButtonSearchClick(this);
    if (FormEnergyInput) {
        FormEnergyInput->InputEnergy->setText(ClickEnergyText);
        FormEnergyInput->ButtonSearchClick(this);
    }
}

void TSpectDisplay::SpectraDisplayClickAxis(double keV, QPoint at) { showClickedEnergy(keV, at); }
void TSpectDisplay::SpectraDisplayClickSeries(double keV, QPoint at) { showClickedEnergy(keV, at); }

// Switches following on and off. The first choice searches the marked energy and from then on
// showClickedEnergy searches with each click; choosing the item again ends this without a search.
void TSpectDisplay::PopupEnergyClick(QObject*)
{
    if (ClickSearchFollow) {
        ClickSearchFollow = 0;
        return;
    }
    runClickSearch();
    ClickSearchFollow = 1;
}

void TSpectDisplay::SpectraDisplayMouseDown(QObject*)
{
    // Without a marker no redraw is made, so an ordinary press on the chart costs nothing.
    if (!ClickMarkerShown)
        return;
    ClickMarkerShown = 0;
    SpectraDisplay->replot();
}

// ---------------------------------------------------------------------------------------
// Line markers and element labels

void TSpectDisplay::SpeedButtonLMClick(QObject*)
{
    // The markers need the engine data. If they cannot be loaded the marker state stays as it was
    // and only the button is set back.
    const bool ready = !ElementSelection || ElementSelection->LoadOrBuildEngineData() >= 0;
    if (ready) {
        // Three states in turn: off, markers with labels, markers without labels, and off again.
        // The last step leaves the label state at 1 while the markers are off; the next press then
        // sets both.
        if (LineMarkersOn && LineMarkerLabelsOn) {
            LineMarkerLabelsOn = 0;
        } else {
            LineMarkersOn = LineMarkersOn ? 0 : 1;
            LineMarkerLabelsOn = 1;
        }
        SpectraDisplay->replot();
    }
    // The button has already toggled itself on the click, which does not fit a cycle of three, so
    // its state is set from the markers.
    SpeedButtonLM->setChecked(LineMarkersOn != 0);
    if (SpecComposer && SpecComposer->ButtonLMShow)
        SpecComposer->ButtonLMShow->show();
    if (SpecComposer && SpecComposer->CheckBoxWithAbsorption) {
        // Checking the box while the composer is off must not start its computation.
        const bool composerOn = Specimencomposer->isChecked();
        // A blocker built with a null pointer blocks nothing, so the box's handler runs only while
        // the composer is on.
        QSignalBlocker block(composerOn ? nullptr : SpecComposer->CheckBoxWithAbsorption);
        SpecComposer->CheckBoxWithAbsorption->setChecked(true);
    }
}

void TSpectDisplay::LineMarkersOff()
{
    const bool drawn = LineMarkersOn != 0;
    LineMarkersOn = 0;
    LineMarkerLabelsOn = 0;
    SpeedButtonLM->setChecked(false);
    if (drawn)
        SpectraDisplay->replot();
}

// Called by ClickMarkerLayer on each replot, so it must neither replot nor change the axes itself.
// It collects the view for ComputeLineMarkers and draws the lines and labels that come back.
void TSpectDisplay::SpectraDisplayAfterDraw(QCPPainter* painter)
{
    QCPAxisRect* rect = SpectraDisplay->axisRect();
    QCPAxis* xAxis = SpectraDisplay->xAxis;
    QCPAxis* yAxis = SpectraDisplay->yAxis;
    const bool guardWanted = ElementSelection && ElementSelection->CheckBoxLine
                             && ElementSelection->CheckBoxLine->isChecked();
    // With the element window's line box checked the computation also runs without markers,
    // because its check of the count axis is needed then.
    if (!LineMarkersOn && !guardWanted)
        return;

    orvane::sim::MarkerView view;
    view.axisMinKeV = xAxis->range().lower;
    view.axisMaxKeV = xAxis->range().upper;
    view.bottomY = rect->bottom();
    view.topY = rect->top();
    view.markerHeight = std::trunc(SpectraDisplay->height() * 0.8);
    view.xOfEnergy = [xAxis](double e) { return xAxis->coordToPixel(e); };
    view.yOfCount = [yAxis](double v) { return yAxis->coordToPixel(v); };
    view.markersOn = LineMarkersOn != 0;
    view.labelsOn = LineMarkerLabelsOn != 0;
    view.linesUnbroadened = guardWanted;
    // Number of marker rows: the elements of a composed specimen up to the table's size, otherwise
    // two with a compound element and one without.
    if (SpecimenElementCount > 0)
        view.rows = std::min(SpecimenElementCount, kSpecimenRows);
    else
        view.rows = (SpecSetting && SpecSetting->CheckBoxTake && SpecSetting->CheckBoxTake->isChecked()) ? 2 : 1;
    view.marks = std::span<const orvane::sim::LineMarkRow>(LineMarks.data(), LineMarks.size());
    view.z = std::span<const int>(LineMarkZ.data(), LineMarkZ.size());
    // The normal grid fills only half of the spectrum array; the rest must not be offered to the
    // computation.
    const size_t channels = HighResolutionMode ? kSpectrumChannels : kSpectrumChannels / 2;
    view.simulated = std::span<const double>(SimulatedSpectrum.data(), channels);
    view.simulatedWidthKeV = ChannelWidthKeV;
    view.simulatedShown = Series[0]->visible();
    view.imported = std::span<const double>(ImportedSpectrum.data(), ImportedSpectrum.size());
    // Limited while still a float: converting an undefined or too large value to int has no
    // defined result in C++.
    view.importedCount = std::isfinite(ImportedChannelCount) ? static_cast<int>(std::clamp(
                             ImportedChannelCount, 0.0f, static_cast<float>(ImportedSpectrum.size())))
                                                             : 0;
    view.importedWidthKeV = ImportedChannelWidthKeV;
    view.importedOffsetKeV = ImportedOffsetKeV;
    view.importedScale = std::isfinite(ImportedSpectrumScale) ? ImportedSpectrumScale : 1.0;

    const orvane::sim::MarkerGeometry g = orvane::sim::ComputeLineMarkers(view);
    // The axis is enlarged after the drawing, through the event queue, since a replot from within
    // a draw would re-enter it. The flag allows one request at a time; the replot it causes tests
    // again, so the maximum doubles until it suffices or reaches the ceiling.
    if (g.countAxisTooLow && !markerGuardPosted_ && yAxis->range().upper < kCountCeiling) {
        markerGuardPosted_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                markerGuardPosted_ = false;
                SpeedButtonDownClick(this);
            },
            Qt::QueuedConnection);
    }
    if (g.lines.empty() && g.labels.empty())
        return;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    for (const auto& l : g.lines) {
        painter->setPen(QPen(QColor::fromRgb(l.rgb), 1, Qt::SolidLine));
        painter->drawLine(QPointF(l.x, l.yTop), QPointF(l.x, l.yBottom));
    }
    QFont labelFont(QStringLiteral("Arial"), 12);
    painter->setFont(labelFont);
    for (const auto& t : g.labels) {
        painter->setPen(QColor::fromRgb(t.rgb));
        // The rectangle only gives the upper left corner; longer texts are not clipped at its 200
        // by 100 pixels.
        painter->drawText(QRectF(t.x, t.y, 200.0, 100.0), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                          QString::fromStdString(t.text));
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------
// Functions that come with the spectrum files, the composer and the fit.

namespace {

// The control window's part of the composer switch.
void showComposerInControlWindow(bool on)
{
    if (!SpecSetting)
        return;
    TSpecSetting* s = SpecSetting;
    // The composer replaces the two-element compound, so the compound's controls are locked and
    // the element selector disappears. The other branch gives them back.
    if (on) {
        for (QWidget* w : std::initializer_list<QWidget*>{s->CheckBoxTake, s->CheckBoxOverlap, s->EditOverlap,
                                                          s->EditPerCent})
            w->setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*>{s->CSpinButtonEl, s->AtNumber, s->LabelElement})
            w->hide();
        s->PanelComposer->show();
        s->SpeedButtonComposer->setText(QStringLiteral("Specimen Composer (+)"));
        s->SpeedButtonDepth->setChecked(false);
    } else {
        if (MethodEpma != 0)
            s->SpeedButtonDepth->setEnabled(true);
        s->CheckBoxTake->setEnabled(true);
        // The overlap switch has a meaning only with a compound element taken, so it is not
        // released without one.
        if (s->CheckBoxTake->isChecked())
            s->CheckBoxOverlap->setEnabled(true);
        for (QWidget* w : std::initializer_list<QWidget*>{s->CSpinButtonEl, s->AtNumber, s->LabelElement})
            w->show();
        s->PanelComposer->hide();
        s->SpeedButtonComposer->setText(QStringLiteral("Specimen Composer ( )"));
        s->EditOverlap->setEnabled(true);
        s->EditPerCent->setEnabled(true);
    }
    QPalette p = s->SpeedButtonComposer->palette();
    p.setColor(QPalette::ButtonText, on ? QColor(255, 0, 0) : QColor(0x00, 0x00, 0x80));
    s->SpeedButtonComposer->setPalette(p);
}

}  // namespace

void TSpectDisplay::SpecimencomposerClick(QObject*)
{
    // The switch drives check boxes whose handlers would run it again.
    if (composerSwitching_)
        return;
    composerSwitching_ = true;
    // Clears the switching flag on each way out, including the early return when the engine data
    // are not available. A flag left set would block the composer switch for good.
    const struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{composerSwitching_};

    // A running acquisition is stopped before the specimen changes, so that its ticks do not fall
    // into the switching.
    if (SpecSetting && SpecSetting->TimerMeas->isActive())
        SpecSetting->ButtonStopClick(this);
    Specimencomposer->setChecked(!Specimencomposer->isChecked());
    QCheckBox* composerBox = ElementSelection ? ElementSelection->CheckBoxComposer : nullptr;

    if (Specimencomposer->isChecked()) {
        // The engine data come first: a composer without them would show as on everywhere
        // (background lock, export, the next start) while it cannot compute.
        const int data = ElementSelection ? ElementSelection->LoadOrBuildEngineData() : -1;
        if (data < 0 || !EngineDataLoaded) {
            // Takes the marks back on failure, with the box's signals blocked, so that its
            // handlers do not react to a composer that never came on.
            Specimencomposer->setChecked(false);
            if (composerBox && composerBox->isChecked()) {
                const QSignalBlocker block(composerBox);
                composerBox->setChecked(false);
            }
            return;
        }
        if (composerBox && !composerBox->isChecked())
            composerBox->setChecked(true);
        // Shown before FormActivate, because applyLanguage reads from this button whether the
        // composer is on. It also makes BtnBremsClick hold the continuum.
        ButtonComposer->show();
        FormActivate(this);
        CheckBoxNov2012->setChecked(true);

        if (SpecComposer) {
            SpecComposer->show();
            BtnBrems->setChecked(true);
            SpecComposer->BitBtnCalc->setEnabled(false);
            SpecComposer->ButtonLMShow->setEnabled(false);
            // With a positive Tag the composer computes at once: the pending messages and the half
            // second let its window appear first, then the composition is normalised before it is
            // calculated.
            if (SpecComposer->property("Tag").toInt() > 0) {
                orvane::sys::processMessages();
                orvane::sys::pause(500);
                SpecComposer->BitBtnNormClick(this);
                SpecComposer->BitBtnCalcClick(this);
            }
        }
        showComposerInControlWindow(true);
        PanelParameter1->hide();
        PanelParameter2->hide();
        if (!LabelComposer1->text().isEmpty()) {
            LabelComposer0->show();
            LabelComposer1->show();
        }
        // Locked only here, after FormActivate: that releases the button as long as no specimen
        // elements are counted, which can still be so at this point.
        BtnBrems->setEnabled(false);
        return;
    }

    if (composerBox && composerBox->isChecked())
        composerBox->setChecked(false);
    ButtonComposer->hide();
    FormActivate(this);
    CheckBoxNov2012->setChecked(false);
    // Cleared before the runs below, which would otherwise still be made and labelled for a
    // composed specimen.
    SpecimenElementCount = 0;
    if (SpecComposer && SpecComposer->isVisible())
        SpecComposer->close();
    if (reportVisible())
        SpecComposerMDL->close();
    LabelComposer0->hide();
    LabelComposer1->hide();
    showComposerInControlWindow(false);
    recompute();
    recompute();
    if (SpecSetting && MethodEpma != 0)
        SpecSetting->SpeedButtonDepth->setEnabled(true);
    LabelCoat->hide();
    // Released explicitly, because FormActivate ran above while the composed specimen could still
    // be counted and then left the button locked.
    BtnBrems->setEnabled(true);
}

void TSpectDisplay::ButtonComposerClick(QObject*)
{
    // With the composer window open the button leads to the question whether to switch the
    // composer off. With the window closed it is only shown again, provided the engine data are
    // loaded.
    if (SpecComposer && SpecComposer->isVisible()) {
        if (SpecSetting)
            SpecSetting->PanelComposerClick(this);
        return;
    }
    if (ElementSelection)
        ElementSelection->LoadOrBuildEngineData();
    if (EngineDataLoaded && SpecComposer)
        SpecComposer->show();
}

void TSpectDisplay::ElementSymbolClick(QObject*)
{
    // Asks first, because a click on the symbol can easily happen by accident while working in the
    // chart.
    const QString text = tr2("Do you like to switch on the composer?", "Möchten Sie den Composer anschalten?");
    if (orvane::dialogs::messageBox(text, QString(), orvane::dialogs::Buttons::YesNo,
                                    orvane::dialogs::Icon::Question) != orvane::dialogs::Answer::Yes)
        return;
    // A composer that is already on stays on.
    if (!Specimencomposer->isChecked())
        SpecimencomposerClick(this);
}

void TSpectDisplay::LabelCoatClick(QObject*)
{
    if (!SpecComposer)
        return;
    if (SpecComposer->isHidden())
        SpecComposer->show();
    // The thickness is edited in the composer window, which is opened if needed. The field gets
    // the current value without decimals, so 80 nm appears as "80".
    SpecComposer->EditCoatNM->show();
    SpecComposer->EditCoatNM->setFocus();
    SpecComposer->TimerCoat->start();
    SpecComposer->EditCoatNM->setText(FloatToStrF(CarbonCoatThickness, FloatFormat::Fixed, 15, 0));
}
// Import, export and the fit: TSpectDisplayFiles.cpp.
