// The simulation control window: the controls the simulation reads and writes, the
// artefact switches, the compound element, the simulated acquisition, the depth panels,
// colours, copy, print, the periodic chart and the text export. The composer's own
// functions of the window come with the composer.
#include "simulation/TSpecSetting.h"

#include "app/TORVANE.h"
#include "app/plot_widget.h"
#include "app/program_state.h"
#include "app/tag_timer.h"
#include "app/text_helpers.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "chart/TElementChart.h"
#include "chart/TScratchPad.h"
#include "demo/TFormDemo.h"
#include "elements/TElementSelection.h"
#include "elements/current_element.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecComposerMDL.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_driver.h"
#include "simulation/simulation_state.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QShowEvent>
#include <QGridLayout>
#include <QLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace orvane::ui;

namespace {

// The clipboard copy of the chart's picture; false when there is no clipboard.
bool copyToClipboard(const QImage& image)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setImage(image);
    return true;
}

}  // namespace

// The order matters: the controls must exist before they are laid out and connected, and
// connecting comes after the initial captions and values are set, so that filling the percent
// field with 5 does not start a computation. The width is settled before FormCreate places the
// window.
TSpecSetting::TSpecSetting(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("SpecSetting"), QStringLiteral("Simulation"), 190, 470);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* v = new QVBoxLayout(this);
    createControls();
    layoutControls(v);
    connectSignals();
    // The print and copy handlers reach the printer dialog and the clipboard through these two
    // members. An empty ChoosePrinter makes printing return without a page, an empty CopyImage
    // counts as a failed copy and brings the message.
    ChoosePrinter = [this](QPrinter& printer) { return askForPrinter(printer); };
    CopyImage = copyToClipboard;
    // FormActivate therefore runs both when the window is shown and when it is activated, often
    // twice in a row. What it calls has to bear repetition.
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); }, orvane::ui::FillOn::ShowAndActivation);
    fixWidth();
    FormCreate(this);
}

// The printer dialog; false when the user cancels it.
bool TSpecSetting::askForPrinter(QPrinter& printer)
{
    // The dialog works on the caller's printer object, so the chosen device and page settings are
    // in it when the function returns true.
    QPrintDialog dialog(&printer, this);
    orvane::ui::keepDialogInFront(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

// Creates the controls with their starting state and no connections. Captions given here are
// mostly placeholders, since applyLanguage puts the words of the current language over them.
void TSpecSetting::createControls()
{
    LabelElement = label(this, QStringLiteral("LabelElement"));
    AtNumber = label(this, QStringLiteral("AtNumber"));
    CheckBoxNoise = named<QCheckBox>(this, QStringLiteral("CheckBoxNoise"), QStringLiteral("Noise"));
    CheckBoxEscape = named<QCheckBox>(this, QStringLiteral("CheckBoxEscape"), QStringLiteral("Escape"));
    CheckBoxShelf = named<QCheckBox>(this, QStringLiteral("CheckBoxShelf"), QStringLiteral("Shelf"));
    CheckBoxTail = named<QCheckBox>(this, QStringLiteral("CheckBoxTail"), QStringLiteral("Tail"));
    CheckBoxAllArtefacts = named<QCheckBox>(this, QStringLiteral("CheckBoxAllArtefacts"),
                                            QStringLiteral("all artefacts -->"));
    CheckBoxTake = named<QCheckBox>(this, QStringLiteral("CheckBoxTake"), QStringLiteral("take  -->"));
    CheckBoxOverlap = named<QCheckBox>(this, QStringLiteral("CheckBoxOverlap"), QStringLiteral("Overlap"));
    // Stays disabled until CheckBoxTakeClick has stored a partner element. Without one there is
    // nothing to overlay.
    CheckBoxOverlap->setEnabled(false);
    EditOverlap = named<QLineEdit>(this, QStringLiteral("EditOverlap"));
    // Read-only because the symbol comes from the element window when the take box is checked.
    // Typing here would not change the partner.
    EditOverlap->setReadOnly(true);
    EditPerCent = named<QLineEdit>(this, QStringLiteral("EditPerCent"), QStringLiteral("5"));
    EditPerCent->setEnabled(false);
    SpeedButtonFixCR = speedButton(this, QStringLiteral("SpeedButtonFixCR"), QStringLiteral("Fix CR"), true);
    SpeedButtonDepth = speedButton(this, QStringLiteral("SpeedButtonDepth"), QStringLiteral("Depth"), true);
    SpeedButtonComposer = speedButton(this, QStringLiteral("SpeedButtonComposer"),
                                      QStringLiteral("Specimen Composer ( )"));
    PanelComposer = named<QFrame>(this, QStringLiteral("PanelComposer"));
    PanelComposer->setFrameShape(QFrame::Panel);
    PanelComposer->setFrameShadow(QFrame::Raised);
    PanelComposer->setCursor(Qt::PointingHandCursor);
    {
        auto* pl = new QHBoxLayout(PanelComposer);
        pl->setContentsMargins(4, 2, 4, 2);
        pl->addWidget(label(PanelComposer, QStringLiteral("LabelPanelComposer"), QStringLiteral("Composer 'on'")),
                      0, Qt::AlignCenter);
    }
    // A frame has no clicked signal, so the window watches the panel's events itself and
    // eventFilter turns a mouse release into PanelComposerClick.
    PanelComposer->installEventFilter(this);
    // The hidden state of this panel is also a mode flag: SpeedButtonPSEClick and
    // RefreshCompoundForEnergy read a hidden panel as "composer off". Hiding or showing it for
    // mere looks would change what they do.
    PanelComposer->hide();
    PanelMeasSim = named<QFrame>(this, QStringLiteral("PanelMeasSim"));
    LabelMTime = label(PanelMeasSim, QStringLiteral("LabelMTime"));
    ProgressBar = named<QProgressBar>(PanelMeasSim, QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    auto* pm = new QVBoxLayout(PanelMeasSim);
    pm->setContentsMargins(0, 0, 0, 0);
    pm->addWidget(LabelMTime);
    pm->addWidget(ProgressBar);
    // One tick per second. The timer is created idle, ButtonAcqClick starts it and ButtonStopClick
    // stops it. Its active state is what the other methods take as "an acquisition is running".
    TimerMeas = new TagTimer(1000, this);
    TimerMeas->setObjectName(QStringLiteral("TimerMeas"));
    LabelCounts = label(this, QStringLiteral("LabelCounts"), QStringLiteral("counts"));
    LabelSek = label(this, QStringLiteral("LabelSek"), QStringLiteral("sek"));
    LabelMin = label(this, QStringLiteral("LabelMin"), QStringLiteral("min"));
    LabelCPS = label(this, QStringLiteral("LabelCPS"), QStringLiteral("(with 2000 cps)"));
    LabelDL = label(this, QStringLiteral("LabelDL"), QStringLiteral("MDL[%]:"));
    LabelK = label(this, QStringLiteral("LabelK"), QStringLiteral("K"));
    LabelL = label(this, QStringLiteral("LabelL"), QStringLiteral("L"));
    LabelM = label(this, QStringLiteral("LabelM"), QStringLiteral("M"));
    LabelDL_K = label(this, QStringLiteral("LabelDL_K"));
    LabelDL_L = label(this, QStringLiteral("LabelDL_L"));
    LabelDL_M = label(this, QStringLiteral("LabelDL_M"));
    GroupBoxDet = named<QGroupBox>(this, QStringLiteral("GroupBoxDet"), QStringLiteral("Detector ICC"));
    ButtonAcq = named<QPushButton>(this, QStringLiteral("ButtonAcq"), QStringLiteral("Acquire"));
    ButtonStop = named<QPushButton>(this, QStringLiteral("ButtonStop"), QStringLiteral("Stop"));
    SpeedButtonCopy = speedButton(this, QStringLiteral("SpeedButtonCopy"), QStringLiteral("Copy"));
    SpeedButtonColor = speedButton(this, QStringLiteral("SpeedButtonColor"), QStringLiteral("Colour"));
    SpeedButtonPrint = speedButton(this, QStringLiteral("SpeedButtonPrint"), QStringLiteral("Print"));
    SpeedButtonPSE = speedButton(this, QStringLiteral("SpeedButtonPSE"), QStringLiteral("PSE"));
    SpeedButtonSpExport = speedButton(this, QStringLiteral("SpeedButtonSpExport"), QStringLiteral("Text"));
    SpeedButtonSpExport->hide();
    CSpinButtonEl = named<QWidget>(this, QStringLiteral("CSpinButtonEl"));
    CSpinButtonElUp = speedButton(CSpinButtonEl, QStringLiteral("CSpinButtonElUp"), QStringLiteral("\u25B2"));
    CSpinButtonElDown = speedButton(CSpinButtonEl, QStringLiteral("CSpinButtonElDown"), QStringLiteral("\u25BC"));
    {
        auto* sl = new QVBoxLayout(CSpinButtonEl);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setSpacing(0);
        sl->addWidget(CSpinButtonElUp);
        sl->addWidget(CSpinButtonElDown);
    }
    // These wait for a spectrum. enableControls opens them according to the mode of the spectrum
    // window, except the stop button, which ButtonAcqClick enables.
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxNoise, CheckBoxEscape, CheckBoxShelf, CheckBoxTail,
                                                      CheckBoxAllArtefacts, CheckBoxTake, ButtonAcq, ButtonStop,
                                                      SpeedButtonDepth})
        w->setEnabled(false);
    {
        QFont big = LabelElement->font();
        big.setPointSize(14);
        big.setBold(true);
        LabelElement->setFont(big);
    }
}

// Builds the column from top to bottom. GroupBoxDet is added straight to the main layout and so
// spans the full width, which fixWidth relies on when it holds the window's width through that
// box.
void TSpecSetting::layoutControls(QVBoxLayout* v)
{
    auto* head = new QHBoxLayout;
    head->addWidget(LabelElement);
    head->addWidget(AtNumber);
    head->addStretch(1);
    head->addWidget(CSpinButtonEl);
    v->addLayout(head);
    auto* det = new QVBoxLayout(GroupBoxDet);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxNoise, CheckBoxEscape, CheckBoxShelf, CheckBoxTail})
        det->addWidget(w);
    v->addWidget(GroupBoxDet);
    v->addWidget(CheckBoxAllArtefacts);
    auto* take = new QGridLayout;
    take->addWidget(CheckBoxTake, 0, 0);
    take->addWidget(EditOverlap, 0, 1);
    take->addWidget(CheckBoxOverlap, 1, 0);
    take->addWidget(EditPerCent, 1, 1);
    v->addLayout(take);
    auto* time = new QHBoxLayout;
    time->addWidget(LabelMin);
    time->addWidget(LabelSek);
    time->addStretch(1);
    v->addLayout(time);
    v->addWidget(LabelCounts);
    v->addWidget(LabelCPS);
    auto* dl = new QGridLayout;
    dl->addWidget(LabelDL, 0, 0, 1, 2);
    int row = 1;
    // Row 0 holds the common caption over both columns, so the K, L and M pairs go to rows 1, 2
    // and 3.
    for (auto [name, value] : {std::pair{LabelK, LabelDL_K}, std::pair{LabelL, LabelDL_L},
                               std::pair{LabelM, LabelDL_M}}) {
        dl->addWidget(name, row, 0);
        dl->addWidget(value, row, 1);
        ++row;
    }
    v->addLayout(dl);
    auto* acq = new QHBoxLayout;
    acq->addWidget(ButtonAcq);
    acq->addWidget(ButtonStop);
    v->addLayout(acq);
    v->addWidget(PanelMeasSim);
    auto* tools = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButtonPSE, SpeedButtonColor, SpeedButtonCopy,
                                                      SpeedButtonPrint, SpeedButtonSpExport})
        tools->addWidget(w);
    tools->addStretch(1);
    v->addLayout(tools);
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButtonFixCR, SpeedButtonDepth,
                                                      SpeedButtonComposer, PanelComposer})
        v->addWidget(w);
    v->addStretch(1);
    v->setSizeConstraint(QLayout::SetFixedSize);  // a fixed border
}

// Connects each control to its handler. Since a check box reports changes made from code as well,
// a handler that sets another box starts that box's handler before its own next line runs. Where
// this is not wanted the code uses a QSignalBlocker.
void TSpecSetting::connectSignals()
{
    // Check boxes run their handlers on every change, also one made from code.
    connect(CheckBoxTake, &QCheckBox::toggled, this, [this] { CheckBoxTakeClick(this); });
    connect(CheckBoxNoise, &QCheckBox::toggled, this, [this] { CheckBoxNoiseClick(this); });
    for (QCheckBox* b : {CheckBoxEscape, CheckBoxShelf, CheckBoxTail})
        connect(b, &QCheckBox::toggled, this, [this] { CheckBoxEscapeClick(this); });
    connect(CheckBoxOverlap, &QCheckBox::toggled, this, [this] { CheckBoxOverlapClick(this); });
    // The tool buttons use clicked, which setChecked does not emit. Changing such a button's state
    // from code leaves its handler alone, unlike the check boxes above.
    connect(SpeedButtonComposer, &QToolButton::clicked, this, [this] { SpeedButtonComposerClick(this); });
    connect(SpeedButtonDepth, &QToolButton::clicked, this, [this] { SpeedButtonDepthClick(this); });
    // textChanged is also emitted by setText, which is why EditPerCentChange blocks the field's
    // signals when it writes the text back.
    connect(EditPerCent, &QLineEdit::textChanged, this, [this] { EditPerCentChange(this); });
    connect(CheckBoxAllArtefacts, &QCheckBox::toggled, this, [this] { CheckBoxAllArtefactsClick(this); });
    connect(SpeedButtonFixCR, &QToolButton::clicked, this, [this] { SpeedButtonFixCRClick(this); });
    connect(ButtonAcq, &QPushButton::clicked, this, [this] { ButtonAcqClick(this); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(this); });
    connect(TimerMeas, &QTimer::timeout, this, [this] { TimerMeasTimer(this); });
    connect(SpeedButtonColor, &QToolButton::clicked, this, [this] { SpeedButtonColorClick(this); });
    connect(SpeedButtonCopy, &QToolButton::clicked, this, [this] { SpeedButtonCopyClick(this); });
    connect(SpeedButtonPrint, &QToolButton::clicked, this, [this] { SpeedButtonPrintClick(this); });
    connect(SpeedButtonPSE, &QToolButton::clicked, this, [this] { SpeedButtonPSEClick(this); });
    connect(SpeedButtonSpExport, &QToolButton::clicked, this, [this] { SpeedButtonSpExportClick(this); });
    connect(CSpinButtonElUp, &QToolButton::clicked, this, [this] { CSpinButtonElUpClick(this); });
    connect(CSpinButtonElDown, &QToolButton::clicked, this, [this] { CSpinButtonElDownClick(this); });
}

// The border is fixed (the window takes its layout's size): the window keeps one width in
// both languages, the width the longer captions need, held by the full-width group box.
// Measured once, before the window is first shown.
void TSpecSetting::fixWidth()
{
    // The language is a global that the caption functions read, so measuring both languages means
    // switching it for a moment. The user's choice is kept here and put back below.
    const int language = LanguageGerman;
    int needed = 0;
    for (int german : {1, 0}) {
        LanguageGerman = german;
        applyLanguage();
        // The group box's inner layout is renewed before the window's layout, because the outer
        // size is computed from the inner one. Without the invalidation a size cached for the
        // previous language could be measured.
        for (QLayout* l : {GroupBoxDet->layout(), layout()}) {
            l->invalidate();
            l->activate();
        }
        needed = std::max(needed, layout()->totalSizeHint().width());
    }
    // The captions were last written in English by the loop, so they must be set once more after
    // the language is restored.
    LanguageGerman = language;
    applyLanguage();
    const QMargins m = layout()->contentsMargins();
    // The measured width includes the layout's margins while the box lies inside them. If the
    // wider language needs 208 pixels and the margins are 9 on either side, the box gets a minimum
    // of 190 and the window comes out at 208 again.
    GroupBoxDet->setMinimumWidth(needed - m.left() - m.right());
    layout()->invalidate();
}

// ---------------------------------------------------------------------------------------

int SpecSetColor = orvane::sim::kDefaultSpecColor;
std::uint8_t OverlapEnabledAtAcquisition = 0;

namespace {

// Both helpers take a window that has not been created as not shown, so callers may use them
// without testing the pointer first.
bool demoShown() { return FormDemo && FormDemo->isVisible(); }
bool reportShown() { return SpecComposerMDL && SpecComposerMDL->isVisible(); }

}  // namespace

// The common way from a changed switch to a new spectrum: it runs the element window's spectrum
// button with this window as sender. Before the element window exists a change has no effect
// beyond the control itself.
void TSpecSetting::recompute()
{
    if (ElementSelection)
        ElementSelection->SpeedButtonSpectrumClick(this);
}

void TSpecSetting::CheckBoxNoiseClick(QObject*) { recompute(); }
void TSpecSetting::CheckBoxEscapeClick(QObject*) { recompute(); }
void TSpecSetting::CheckBoxOverlapClick(QObject*) { recompute(); }

// The spectrum window owns the switching of the composer. FormActivate follows because the hint of
// the depth button and the enabled controls depend on the new mode.
void TSpecSetting::SpeedButtonComposerClick(QObject*)
{
    if (SpectDisplay)
        SpectDisplay->SpecimencomposerClick(this);
    FormActivate(this);
}

// A release of any mouse button over the panel is taken as the click and consumed. Other events go
// on to the base class, as the panel still needs them for painting and layout.
bool TSpecSetting::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PanelComposer && event->type() == QEvent::MouseButtonRelease) {
        PanelComposerClick(this);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Yes switches the composer off, by the same call as the composer button uses. Any other answer
// keeps it on and brings up its window instead.
void TSpecSetting::PanelComposerClick(QObject*)
{
    const QString text = tr2("Do you like to switch off the composer?", "Möchten Sie den Composer abschalten?");
    if (orvane::dialogs::messageBox(text, QString(), orvane::dialogs::Buttons::YesNo,
                                    orvane::dialogs::Icon::Question) == orvane::dialogs::Answer::Yes) {
        // The acquisition ends before the mode changes. Otherwise the next tick would go on
        // recomputing a measurement that was started for the composer's specimen.
        ButtonStopClick(this);
        if (SpectDisplay)
            SpectDisplay->SpecimencomposerClick(this);
        return;
    }
    // The composer is shown only if the engine data are there after this attempt. If loading
    // fails, the click ends without a window.
    if (ElementSelection)
        ElementSelection->LoadOrBuildEngineData();
    if (EngineDataLoaded && SpecComposer)
        SpecComposer->show();
}

// Checks and locks the four artefact boxes together, or unlocks and clears them. A box that
// already has the wanted state emits no signal, so with two boxes already checked switching on
// costs two computations, and with all four checked none.
void TSpecSetting::CheckBoxAllArtefactsClick(QObject*)
{
    const bool on = CheckBoxAllArtefacts->isChecked();
    for (QCheckBox* b : {CheckBoxNoise, CheckBoxEscape, CheckBoxShelf, CheckBoxTail}) {
        if (on) {
            b->setChecked(true);  // each one recomputes
            b->setEnabled(false);
        } else {
            b->setEnabled(true);
            b->setChecked(false);
        }
    }
    // The detection-limit captions are active only with the full set of artefacts. enableControls
    // greys them by the same rule but does not bring them back, so this is the place that does.
    for (QLabel* l : {LabelDL, LabelK, LabelL, LabelM})
        l->setEnabled(on);
}

// Checking the box freezes the current element's data as the partner of a binary compound: the
// globals of the current element are copied to a second set, which stays when another element is
// selected. Unchecking drops the partner and computes the spectrum without it.
void TSpecSetting::CheckBoxTakeClick(QObject*)
{
    if (CheckBoxTake->isChecked()) {
        if (ElementSelection) {
            // Symbol and atomic number come from the texts of the element window, so the partner
            // must be the selected element at this moment. A text that is not a number gives 0.
            EditOverlap->setText(ElementSelection->ElementSymbol->text());
            CompoundElementZ = ElementSelection->AtNumber->text().trimmed().toFloat();
        }
        if (!demoShown() && SpectDisplay)
            SpectDisplay->AutoImport->setChecked(false);
        ElementDensity2 = ElementDensity;
        EditPerCent->setEnabled(true);
        // The limit is exclusive: a partner with number 10 brings the warning, one with 11 does
        // not. RefreshCompoundForEnergy clears the flag while it takes the same partner again, so
        // that an energy change does not open this box.
        if (CompoundElementZ < 11.0f && OverlapWarningEnabled)
            orvane::dialogs::messageBox(
                tr2("Overlaps for light elements are changing with detector efficiency!",
                    "Überlagerungen der leichten elemente sind stark von der Detektoreffektivität abhängig!"),
                QStringLiteral("data error"), orvane::dialogs::Buttons::Ok, orvane::dialogs::Icon::Error);
        // All the copies must be finished before the overlap box is checked below, because that
        // toggle recomputes at once with the partner's values.
        CompoundLineValues = ElementLineValues;
        // One array holds both elements: slots 1 to 3 belong to the current element and 4 to 6 to
        // the partner, so slot 1 is copied to 4, 2 to 5 and 3 to 6.
        for (int i = 1; i <= 3; ++i)
            FamilyIntensity[static_cast<std::size_t>(i + 3)] = FamilyIntensity[static_cast<std::size_t>(i)];
        EdgeEnergies2 = EdgeEnergies;
        CompoundCosterKronigFactors = CosterKronigFactors;
        CompoundFluorescenceYields = FluorescenceYields;
        CheckBoxOverlap->setEnabled(true);
        CheckBoxOverlap->setChecked(true);  // recomputes when it was unchecked
        EditPerCent->setEnabled(true);
    } else {
        EditOverlap->clear();
        EditPerCent->setEnabled(false);
        {
            // The run below covers the overlap box too.
            const QSignalBlocker block(CheckBoxOverlap);
            CheckBoxOverlap->setChecked(false);
        }
        CheckBoxOverlap->setEnabled(false);
        // Cleared before the run, so that the computation already finds 0 as the partner's number.
        CompoundElementZ = 0.0f;
        recompute();
    }
    // isHidden asks for the panel's own state. isVisible would also be false while the spectrum
    // window as a whole is not shown, and the panels would then miss the new arrangement.
    if (SpectDisplay && !SpectDisplay->PanelParameter1->isHidden())
        SpectDisplay->FormResize(this);
}

// Parses the typed mass percent, stores it for the compound and recomputes. This happens at each
// keystroke, so the text may be half typed; the parser decides which number it stands for and
// whether the field has to be corrected.
void TSpecSetting::EditPerCentChange(QObject*)
{
    // While the spectrum window answers true here the change is dropped as a whole: neither the
    // stored percent nor the spectrum follows the text.
    if (SpectDisplay && SpectDisplay->TimerWait(4))
        return;
    const orvane::sim::CompoundPerCent p = orvane::sim::ParseCompoundPerCent(EditPerCent->text());
    CompoundMassPercent = p.percent;
    if (p.fieldChanged) {
        // The corrected text would otherwise emit textChanged and run this handler a second time
        // from inside itself.
        const QSignalBlocker block(EditPerCent);
        EditPerCent->setText(p.fieldText);
    }
    recompute();
}

// ---------------------------------------------------------------------------------------
// Simulated acquisition

void TSpecSetting::showPie(int angle)
{
    // Draws the progress clock of the acquisition into a pixmap and puts it on the spectrum
    // window. It reads the done part from this window's progress bar, so the bar must be set
    // before the call.
    if (!SpectDisplay)
        return;
    const int size = 28;
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    {
        // The painter lives in its own block because it has to be finished before the pixmap is
        // handed to the label.
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
        p.setBrush(QColor(0xF0, 0xF0, 0xF0));
        p.drawEllipse(1, 1, size - 2, size - 2);
        p.setBrush(QColor(0x30, 0x90, 0x30));
        // Done part: from the top, clockwise by the progress.
        const int done = std::clamp(ProgressBar->value(), 0, 100);
        // Qt counts angles in sixteenths of a degree, from three o'clock and counterclockwise. The
        // start 90 * 16 is the top and the minus sign makes the span clockwise: at 25 percent it
        // is -25 * 360 * 16 / 100 = -1440, a quarter of the circle.
        p.drawPie(1, 1, size - 2, size - 2, 90 * 16, -done * 360 * 16 / 100);
        // The turning hand.
        p.setBrush(QColor(0xD0, 0x20, 0x20));
        // The hand is a sector 20 degrees wide that begins at the given angle. It is drawn last
        // and so lies over the done part.
        p.drawPie(1, 1, size - 2, size - 2, angle * 16, 20 * 16);
    }
    SpectDisplay->PieMove->setPixmap(pix);
    SpectDisplay->PieMove->resize(size, size);
    // ButtonStopClick parks the label at x = -100, so the position has to be set again on each
    // call. The label's height in the window is kept unless it is negative, in which case 4 is
    // used.
    SpectDisplay->PieMove->move(57, SpectDisplay->PieMove->y() < 0 ? 4 : SpectDisplay->PieMove->y());
    SpectDisplay->PieMove->show();
    SpectDisplay->PieMove->raise();
}

// Starts a simulated measurement: clock, shared acquisition values and timer first, then the
// controls that would disturb the run are locked. From here on TimerMeasTimer does the work once a
// second until the time is over or Stop is pressed.
void TSpecSetting::ButtonAcqClick(QObject*)
{
    if (TimerMeas->isActive())
        return;
    // The clock is prepared in a local copy. If the acquisition time is refused, the function
    // leaves before any member, spectrum or control has been touched.
    orvane::sim::AcquisitionClock clock;
    if (!orvane::sim::StartAcquisitionClock(clock, AcquisitionTimeS))
        return;
    clock_ = clock;
    // The grid at the start is remembered, because TimerMeasTimer ends the acquisition as soon as
    // the current grid differs from it.
    acquisitionHighRes_ = HighResolutionMode != 0;
    if (SpectDisplay) {
        SpectDisplay->Series[0]->data()->clear();
        SpectDisplay->SpectraDisplay->replot();
    }
    // Every channel: maxima of an earlier acquisition on the other grid must not remain.
    AcquisitionSpectrum.fill(0.0);
    // The length and the remaining time are passed on through globals. TimerMeasTimer keeps the
    // remaining time up to date and ButtonStopClick sets the length back to 0.
    AcquisitionLengthS = clock_.lengthS;
    AcquisitionRemainingS = clock_.remainingS;
    TimerMeas->start(1000);
    EditPerCent->setEnabled(false);
    CheckBoxTake->setEnabled(false);
    ButtonAcq->setEnabled(false);
    if (SpectDisplay) {
        // endAcquisitionControls enables the same six widgets. A widget added to one list has to
        // be added to the other, or it stays locked after the measurement or open during it.
        for (QWidget* w : std::initializer_list<QWidget*>{SpectDisplay->ButtonScaleUp, SpectDisplay->ButtonScaleDown,
                                                          SpectDisplay->BtnSpectra, SpectDisplay->BtnBrems,
                                                          SpectDisplay->EditAcqTime, SpectDisplay->CheckBoxHiRes})
            w->setEnabled(false);
    }
    if (CheckBoxOverlap->isEnabled())
        OverlapEnabledAtAcquisition = 1;
    ButtonStop->setEnabled(true);
    ProgressBar->setValue(0);
    ProgressBar->show();
    // The first tick comes a full second later, so the label, the bars and the pie are set to
    // their zero state here.
    LabelMTime->setText(QStringLiteral("0 s /") + FloatToStr(clock_.lengthS) + QStringLiteral(" s"));
    if (SpectDisplay) {
        SpectDisplay->ProgressBar->setValue(0);
        SpectDisplay->LabelCPS->show();
        SpectDisplay->ProgressBar->show();
    }
    showPie(clock_.pieAngle);
}

// Opens again what ButtonAcqClick locked. It may run twice for one acquisition, from the timer
// handler and then from ButtonStopClick, and also when none was running, so it sets plain states
// and counts nothing. The percent field comes back only while a partner is taken.
void TSpecSetting::endAcquisitionControls()
{
    EditPerCent->setEnabled(CheckBoxTake->isChecked());
    CheckBoxTake->setEnabled(true);
    ButtonAcq->setEnabled(true);
    ButtonStop->setEnabled(false);
    if (SpectDisplay)
        for (QWidget* w : std::initializer_list<QWidget*>{SpectDisplay->ButtonScaleUp, SpectDisplay->ButtonScaleDown,
                                                          SpectDisplay->BtnSpectra, SpectDisplay->BtnBrems,
                                                          SpectDisplay->EditAcqTime, SpectDisplay->CheckBoxHiRes})
            w->setEnabled(true);
    if (OverlapEnabledAtAcquisition)
        CheckBoxOverlap->setEnabled(true);
}

// One second of the acquisition: advance the clock, show the progress, refresh an open
// detection-limit report and compute the next spectrum. The clock member carries the state from
// tick to tick.
void TSpecSetting::TimerMeasTimer(QObject*)
{
    // A tick that the guard refuses, or that arrives after the timer was stopped, does nothing.
    // Otherwise the clock would advance for a step that is not carried out.
    const TickGuard::Scope tick(measTick_);
    if (!tick || !TimerMeas->isActive())
        return;
    // A changed channel grid ends the acquisition: its maxima belong to the old grid.
    if ((HighResolutionMode != 0) != acquisitionHighRes_) {
        endAcquisitionControls();
        ButtonStopClick(this);
        return;
    }
    const orvane::sim::AcquisitionTick t = orvane::sim::TickAcquisitionClock(clock_);
    // Published before the report and the spectrum are computed, so that both work with the time
    // of this tick and not of the one before.
    AcquisitionRemainingS = clock_.remainingS;
    LabelMTime->setText(t.label);
    ProgressBar->setValue(t.progress);
    if (SpectDisplay)
        SpectDisplay->ProgressBar->setValue(t.progress);
    showPie(t.pieAngle);
    if (t.finished) {
        // On the last tick the timer is stopped here. The report below is still refreshed, but the
        // test of the timer at the end then fails and no further spectrum is computed.
        endAcquisitionControls();
        ButtonStopClick(this);
    }
    if (reportShown() && SpecComposer)
        SpecComposer->BitBtnMDLClick(this);
    // Tested again and not taken from the start of the function, since the finishing branch above
    // may have stopped the timer in the meantime.
    if (TimerMeas->isActive())
        recompute();
}

// Ends an acquisition, whether by the button, by the clock or by a change of mode. It may also be
// called with none running; stopping an idle timer does nothing. The timer goes first so that no
// tick follows the reset.
void TSpecSetting::ButtonStopClick(QObject*)
{
    TimerMeas->stop();
    endAcquisitionControls();
    AcquisitionLengthS = 0.0f;
    if (SpectDisplay) {
        // The pies are moved out of the window at the left instead of being hidden, and their
        // height is kept. showPie brings PieMove back to x = 57 at the same height.
        SpectDisplay->PieMove->move(-100, SpectDisplay->PieMove->y());
        SpectDisplay->PieMoveBack->move(-100, SpectDisplay->PieMoveBack->y());
        SpectDisplay->LabelCPS->hide();
        SpectDisplay->ProgressBar->hide();
    }
}

// ---------------------------------------------------------------------------------------
// Depth, enabling, count rate

// Composer off: the overvoltage and depth panels of the spectrum window. Composer on:
// the detection-limit report.
void TSpecSetting::SpeedButtonDepthClick(QObject*)
{
    // The button is a toggle and has already changed when this runs, so isChecked gives the new
    // state: checked opens the panels or the report, unchecked closes them.
    if (!SpectDisplay)
        return;
    // Whether the composer is on is read from its button on the spectrum window. In that mode the
    // function returns before it reaches the two panels, which belong to the single-element
    // display.
    if (!SpectDisplay->ButtonComposer->isHidden()) {
        if (SpeedButtonDepth->isChecked()) {
            if (SpecComposer) {
                SpecComposer->show();
                SpecComposer->BitBtnMDLClick(this);
            }
        } else if (reportShown()) {
            SpecComposerMDL->close();
        }
        return;
    }
    if (SpeedButtonDepth->isChecked()) {
        SpectDisplay->FormResize(this);
        SpectDisplay->PanelParameter1->show();
        // The second panel belongs to the partner element, so it needs an overlap box that is both
        // checked and enabled. A disabled box means that no partner is in use, whatever its check
        // mark says.
        if (CheckBoxOverlap->isChecked() && CheckBoxOverlap->isEnabled())
            SpectDisplay->PanelParameter2->show();
        recompute();
    } else {
        SpectDisplay->PanelParameter1->hide();
        SpectDisplay->PanelParameter2->hide();
    }
}

// The spectrum comes first and the report after it, so that an open report is refreshed from the
// new state.
void TSpecSetting::SpeedButtonFixCRClick(QObject*)
{
    recompute();
    if (reportShown() && SpecComposer)
        SpecComposer->BitBtnMDLClick(this);
}

// The call for a new display, which also switches the overlay on for a taken partner. RunShown
// uses the variant that leaves the overlap box as the user set it.
void TSpecSetting::EnabeledButtoms() { enableControls(true); }

// Brings the controls in line with the spectrum window. Without a displayed spectrum they are
// disabled; with one the detector artefacts and the take box open, and what needs the background
// as well waits for the BtnBrems button.
void TSpecSetting::enableControls(bool checkOverlap)
{
    if (!SpectDisplay)
        return;
    // This function can be called in the middle of a measurement, for example when the window is
    // activated. The flag keeps it from opening the take box and the acquire button, which
    // ButtonAcqClick has locked.
    const bool acquiring = TimerMeas->isActive();
    if (SpectDisplay->BtnSpectra->isChecked()) {
        // While the common artefact box is checked its four members stay locked, so that none of
        // them can be cleared alone and contradict it.
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxEscape, CheckBoxShelf, CheckBoxTail})
            w->setEnabled(!CheckBoxAllArtefacts->isChecked());
        CheckBoxTake->setEnabled(!acquiring);
        if (CheckBoxTake->isChecked())
            CheckBoxOverlap->setEnabled(true);
        const bool brems = SpectDisplay->BtnBrems->isChecked();
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxAllArtefacts, LabelCounts, LabelMin,
                                                          LabelSek, LabelCPS, SpeedButtonFixCR})
            w->setEnabled(brems);
        CheckBoxNoise->setEnabled(brems && !CheckBoxAllArtefacts->isChecked());
        ButtonAcq->setEnabled(brems && !acquiring);
        // Depth and overvoltage need the electron method in addition to the background, so with
        // MethodEpma at 0 the button stays disabled.
        SpeedButtonDepth->setEnabled(brems && MethodEpma > 0);
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{CheckBoxAllArtefacts, SpeedButtonDepth, CheckBoxEscape,
                                                          CheckBoxShelf, CheckBoxTail, CheckBoxNoise, CheckBoxTake,
                                                          CheckBoxOverlap, ButtonAcq, LabelCounts, LabelMin,
                                                          LabelSek, LabelCPS})
            w->setEnabled(false);
    }
    // Checking the box emits its signal and starts a computation. That is wanted for a new
    // display, but not on each activation of the window, and not while the demo window is shown.
    if (checkOverlap && !demoShown() && CheckBoxOverlap->isEnabled() && !CheckBoxOverlap->isChecked())
        CheckBoxOverlap->setChecked(true);
    if (!CheckBoxAllArtefacts->isChecked())
        for (QLabel* l : {LabelDL, LabelM, LabelL, LabelK})
            l->setEnabled(false);
}

// ---------------------------------------------------------------------------------------
// Colours, copy, print, periodic chart, text export, element spin

void TSpecSetting::ApplyColorScheme()
{
    // Paints the background of the plot area in the scheme held by SpecSetColor: plain white when
    // the scheme has no gradient, otherwise a vertical run from the start colour at the top to the
    // end colour at the bottom.
    if (!SpectDisplay)
        return;
    const orvane::sim::ChartGradient g = orvane::sim::SpecColorGradient(SpecSetColor);
    QCustomPlot* plot = SpectDisplay->SpectraDisplay;
    if (!g.on) {
        plot->axisRect()->setBackground(QBrush(Qt::white));
    } else {
        const QRect r = plot->axisRect()->rect();
        QLinearGradient grad(0, r.top(), 0, r.bottom());
        // In object mode the coordinates run from 0 to 1 over the painted area, so the end points
        // are set anew below and replace the pixel values from the constructor. The gradient then
        // fits the plot after a resize without being rebuilt.
        grad.setCoordinateMode(QGradient::ObjectMode);
        grad.setStart(0, 0);
        grad.setFinalStop(0, 1);
        grad.setColorAt(0.0, QColor::fromRgb(g.start));
        grad.setColorAt(1.0, QColor::fromRgb(g.end));
        plot->axisRect()->setBackground(QBrush(grad));
    }
    plot->replot();
}

// Moves on to the next scheme before painting. FormCreate relies on this order when it restores
// the stored scheme through this handler.
void TSpecSetting::SpeedButtonColorClick(QObject*)
{
    SpecSetColor = orvane::sim::NextSpecColor(SpecSetColor);
    ApplyColorScheme();
}

void TSpecSetting::SpeedButtonCopyClick(QObject*)
{
    if (!SpectDisplay)
        return;
    QCustomPlot* plot = SpectDisplay->SpectraDisplay;
    QImage image(plot->size(), QImage::Format_RGB32);
    // A new image holds undefined pixels and this format has no transparency, so parts the plot
    // does not paint would show up as garbage without the white fill.
    image.fill(Qt::white);
    {
        QPainter p(&image);
        plot->render(&p);
    }
    // A plot without any size yields a null image, which counts as a failed copy just like a
    // missing clipboard.
    const bool ok = !image.isNull() && CopyImage && CopyImage(image);
    if (!ok)
        orvane::dialogs::showMessage(tr2("Copy of image into clipboard failed!",
                                         "Kopieren des Bildes in die Zwischenablage fehlgeschlagen!"));
}

void TSpecSetting::SpeedButtonPrintClick(QObject*)
{
    if (!SpectDisplay || !ChoosePrinter)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!ChoosePrinter(printer))
        return;  // cancelled: nothing is printed
    QCustomPlot* plot = SpectDisplay->SpectraDisplay;
    QPainter p;
    // Fails when the printer cannot be opened, for instance when an output file cannot be written.
    // The function then ends without a page.
    if (!p.begin(&printer))
        return;
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The smaller ratio makes the whole plot fit and keeps its proportions. A plot of 600 x 400 on
    // a printable area of 4800 x 6800 gives 8 and 17; with 8 it prints as 4800 x 3200 and fills
    // the width.
    const double scale = std::min(page.width() / plot->width(), page.height() / plot->height());
    p.scale(scale, scale);
    plot->render(&p);
    p.end();
}

// Opens the periodic chart and marks the current element, or with the composer on the specimen's
// elements together with their concentrations. Sender decides whether the chart is also brought to
// the front.
void TSpecSetting::SpeedButtonPSEClick(QObject* Sender)
{
    if (!ElementChart)
        return;
    // Marks and concentrations of the previous call are removed first, because the code below only
    // adds to what the chart shows.
    ElementChart->ResetElementColours();
    ElementChart->HideConcentrations();
    ElementChart->show();
    if (ElementChart->isMinimized())
        ElementChart->showNormal();
    if (Sender != SpecComposer) {
        // Asked for: in front. (The composer refreshes an open chart after each computation
        // and leaves it where it is; its own pick brings the chart forward.)
        ElementChart->raise();
        ElementChart->activateWindow();
    }
    // A hidden composer panel means a single element, so one mark is enough and no concentrations
    // are shown.
    if (PanelComposer->isHidden()) {
        ElementChart->SetElementColour(CurrentAtomicNumber, 255);
        return;
    }
    if (SpecimenElementCount <= 0)
        return;
    // The count is cut to the number of specimen rows, so that the loop does not read past them.
    const int count = std::min(SpecimenElementCount, kSpecimenRows);
    for (int i = 0; i < count; ++i) {
        const QString z = QString::number(SpecimenZ[i]);
        ElementChart->SetElementColour(z, 255);
        ElementChart->ShowConcentration(z, orvane::sim::SpecimenConcentrationText(SpecimenConc[i]));
    }
    const QString kind = tr2("concentrations in ", "Konzentrationen in ") + QStringLiteral("mass%");
    for (QLabel* l : {ElementChart->LabelKind, ElementChart->LabelKind2, ElementChart->LabelKind3})
        l->setText(kind);
    ElementChart->LabelKind->show();
}

void TSpecSetting::SpeedButtonSpExportClick(QObject*)
{
    // The text export fixes the decimal point for the rest of the run.
    SetDecimalSeparator('.');
    if (!ScratchPad)
        return;
    // The grid flag goes with the data because the exporter has to know to which channel grid the
    // values belong. The separator must already be set at this point, since the numbers become
    // text here.
    ScratchPad->Memo->setPlainText(orvane::sim::SpectrumTextExport(SimulatedSpectrum, HighResolutionMode != 0));
    ScratchPad->show();
    ScratchPad->raise();
}

// With the composer checked the arrows do nothing, as the specimen then comes from the composer
// and not from a single element. Otherwise both arrows pass the step on to the element window,
// which does the selecting.
void TSpecSetting::CSpinButtonElDownClick(QObject*)
{
    if (SpectDisplay && SpectDisplay->Specimencomposer->isChecked())
        return;
    if (ElementSelection)
        ElementSelection->CSpinButton1DownClick(this);
}

void TSpecSetting::CSpinButtonElUpClick(QObject*)
{
    if (SpectDisplay && SpectDisplay->Specimencomposer->isChecked())
        return;
    if (ElementSelection)
        ElementSelection->CSpinButton1UpClick(this);
}

// The partner is selected with the take box off, taken again at the new energy, and the
// current element selected again; the warning of a light partner is not repeated.
void TSpecSetting::RefreshCompoundForEnergy()
{
    // There is something to renew only when a partner is taken and the composer is off. The chart
    // is needed because the elements are selected through it.
    if (!CheckBoxTake->isChecked() || !PanelComposer->isHidden() || !ElementChart)
        return;
    // Both numbers are read before anything is switched: unchecking the take box sets
    // CompoundElementZ to 0, and selecting the partner replaces the current element. The partner's
    // number is stored as a float and is rounded to the nearest integer.
    const int partner = static_cast<int>(std::lround(CompoundElementZ));
    const int current = CurrentAtomicNumber.trimmed().toInt();
    // A text that is not a number becomes 0 and is turned away here too, before the flag and the
    // take box have been changed.
    if (partner < 3 || partner > 95 || current < 3 || current > 95)
        return;
    OverlapWarningEnabled = 0;
    // With element 26 on display and partner 8 the steps are: drop the partner, select 8, take it
    // with its values at the new energy, select 26 again. The take box stores whatever element is
    // selected, so it may be checked only while 8 is current.
    CheckBoxTake->setChecked(false);
    ElementChart->ElementClick(partner);
    CheckBoxTake->setChecked(true);
    ElementChart->ElementClick(current);
    OverlapWarningEnabled = 1;
}

// ---------------------------------------------------------------------------------------
// Window life

// A place of this window's frame moved, where it would cover the main window's title and
// icon bar, to just below that bar, or beside the main window when the screen has no room
// below: this window stays on top, and clicks meant for the bar would land in it.
QPoint TSpecSetting::clearOfMainToolBar(QPoint at) const
{
    // Without a visible main window there is no bar to keep clear, and the place is returned
    // unchanged.
    if (!ORVANE || !ORVANE->isVisible())
        return at;
    const QRect main = ORVANE->frameGeometry();
    const QWidget* bar = ORVANE->PanelMenu;
    // The lower edge is taken in screen coordinates. When the bar is hidden, the top of the main
    // window's client area stands in for it and only the title bar is protected.
    const int barBottom = bar && bar->isVisible() ? bar->mapToGlobal(QPoint(0, bar->height())).y() : ORVANE->geometry().top();
    const QRect strip(main.left(), main.top(), main.width(), barBottom - main.top());
    const QSize frame = orvane::ui::expectedFrameSize(this);
    if (!QRect(at, frame).intersects(strip))
        return at;
    // The free places are tried in order: below the bar, to the right of the main window, to its
    // left. If none has room on this screen, the wanted place is kept although it covers the bar.
    const QRect area = orvane::ui::availableAreaAt(main.center());
    // Before the window manager has mapped this window its title bar is not known, and a
    // move may place the client area where the frame was meant: room for an estimated one.
    const QPoint below(at.x(), strip.bottom() + 1 + orvane::app::EstimatedFrame().top());
    // The bottom of a QRect is its last row inside, hence the + 1. On an area ending at row 1079 a
    // frame 500 high still fits at y = 580, since 580 + 500 = 1080. When the screen area is
    // unknown, the place below is taken without a test.
    if (!area.isValid() || below.y() + frame.height() <= area.bottom() + 1)
        return below;
    if (main.right() + 1 + frame.width() <= area.right() + 1)
        return {main.right() + 1, at.y()};
    if (main.left() - frame.width() >= area.left())
        return {main.left() - frame.width(), at.y()};
    return at;
}

void TSpecSetting::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The correction is made once, at the first show, and only for a default place. A place
    // restored from the registry is the user's own and is not moved.
    if (!defaultPlace_)
        return;
    // Cleared before the window is moved, so that later shows leave it where the user has put it.
    defaultPlace_ = false;
    const QPoint at = clearOfMainToolBar(frameGeometry().topLeft());
    if (at != frameGeometry().topLeft())
        orvane::ui::placeInsideScreen(this, at);
}

// Restores place and colour scheme. Without the program's key the window goes to (11, 56) with the
// default scheme. If the key is there but a value cannot be read, it goes 200 to the right of the
// spectrum window, at height 180.
void TSpecSetting::FormCreate(QObject*)
{
    QPoint at(11, 56);
    bool placeStored = false;
    SpecSetColor = orvane::sim::kDefaultSpecColor;
    orvane::registry::Registry reg;
    if (reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), false)) {
        try {
            // All three values are read before any is used. A failure at the third therefore does
            // not leave a stored place combined with a default colour.
            const int left = reg.readInteger(QStringLiteral("SpecSet_LeftPos"));
            const int top = reg.readInteger(QStringLiteral("SpecSet_TopPos"));
            const int colour = reg.readInteger(QStringLiteral("SpecSet_Color"));
            // The top is kept at 2 or lower on the screen so that the title bar can still be
            // grasped: a stored -30 becomes 2.
            at = QPoint(left, std::max(top, 2));
            placeStored = true;
            SpecSetColor = orvane::sim::StoredSpecColor(colour);
        } catch (const orvane::registry::RegistryError&) {
            at = QPoint((SpectDisplay ? SpectDisplay->x() : 0) + 200, 180);
            SpecSetColor = orvane::sim::kDefaultSpecColor;
        }
    }
    defaultPlace_ = !placeStored;
    orvane::ui::placeInsideScreen(this, at);
    // The colour handler moves one scheme on before it paints, so a scheme above 0 is stepped back
    // by one first to come out at the stored one.
    if (SpecSetColor > 0)
        --SpecSetColor;
    SpeedButtonColorClick(this);
}

// Writes captions and hints in the current language. It runs at each activation and twice more
// while fixWidth measures, so it may only set texts and not start a computation. A caption that is
// changed elsewhere is not part of the measured width.
void TSpecSetting::applyLanguage()
{
    setWindowTitle(QStringLiteral("Simulation"));
    // The last run's captions keep their numbers and take the language's words.
    for (QLabel* l : {LabelCPS, LabelCounts})
        l->setText(orvane::sim::CountCaptionInLanguage(l->text(), LanguageGerman != 0));
    CheckBoxAllArtefacts->setText(tr2("realistic spectrum", "realistisches Spek."));
    CheckBoxNoise->setText(tr2("noise", "Statistik"));
    CheckBoxTake->setText(tr2("pick up ->", "übern. ->"));
    CheckBoxOverlap->setText(tr2("% conc.", "% Konz."));
    ButtonAcq->setText(tr2("Acquire", "Messung"));
    GroupBoxDet->setTitle(tr2("Detector ICC", "Detektor ICC"));
    // The tool buttons' short captions follow the language as their hints do.
    SpeedButtonColor->setText(tr2("Colour", "Farben"));
    SpeedButtonCopy->setText(tr2("Copy", "Kopie"));
    SpeedButtonPrint->setText(tr2("Print", "Drucken"));
    struct Hint {
        QWidget* w;
        const char* english;
        const char* german;
    };
    // Each row pairs a control with its English and German hint. Hints that depend on the mode are
    // not in the table and are set one by one below.
    const Hint hints[] = {
        {SpeedButtonPSE, "Periodic Chart of Elements", "Periodensystem der Elemente"},
        {SpeedButtonColor, "Change display colors", "Farben der Darstellung ändern"},
        {SpeedButtonCopy, "Copy to clipboard", "In den Zwischenspeicher kopieren"},
        {SpeedButtonPrint, "Print spectra display", "Spektrendarstellung drucken"},
        {LabelDL, "Detection Limt [%wt] for M / L / K", "Nachweisgrenze [%Masse] für M / L / K"},
        {LabelDL_K, "Detection Limt [%wt] for K", "Nachweisgrenze [%Masse] für K"},
        {LabelDL_L, "Detection Limt [%wt] for L", "Nachweisgrenze [%Masse] für L"},
        {LabelDL_M, "Detection Limt [%wt] for M", "Nachweisgrenze [%Masse] für M"},
        {SpeedButtonComposer, "Switch composer on/off", "Composer an/ausschalten"},
        {CheckBoxTake, "Set the element for a binary compound specimen...",
         "Setzen des Elementes für eine binär zusammengesetzte Probe..."},
        {EditOverlap, "Symbol of the element which was set", "Symbol des gesetzten Elementes"},
        {EditPerCent, "Mass fraction (per cent) for the compound element...",
         "Masseanteil (%) für das Element in der Probe..."},
        {CheckBoxOverlap, "Display with/without the compound element...",
         "Darstellung mit/ohne gesetztem Element..."},
    };
    for (const Hint& h : hints)
        h.w->setToolTip(tr2(h.english, h.german));
    // The depth button does different things with and without the composer, so its hint is chosen
    // at each call and not fixed at creation.
    const bool composerShown = SpecComposer && SpecComposer->isVisible();
    SpeedButtonDepth->setToolTip(
        composerShown ? tr2("Detection limits (MDL) / depth of analysis / overvoltage (Uo)",
                            "Nachweisgrenzen (MDL) / Analysentiefe / Überspannungsverhältnis (Uo)")
                      : tr2("Overvoltage (Uo) and depth of analysis (d)", "Überspannung (Uo) und Analysentiefe (d)"));
    SpeedButtonFixCR->setToolTip(
        LanguageGerman ? QStringLiteral("Mit vorgewählter Impulsrate oder festem ") +
                             (MethodEpma > 0 ? QStringLiteral("Elelektronenstrom") : QStringLiteral("Röhrenstrom"))
                       : QStringLiteral("With predefined countrate or fix ") +
                             (MethodEpma > 0 ? QStringLiteral("beam") : QStringLiteral("tube")) +
                             QStringLiteral(" current"));
    // The arrows forward to the spin button of the element window, so they borrow its hint and
    // follow its wording.
    if (ElementSelection)
        CSpinButtonEl->setToolTip(ElementSelection->CSpinButton1->toolTip());
    QFont f = SpeedButtonComposer->font();
    f.setPointSize(7);
    SpeedButtonComposer->setFont(f);
}

void TSpecSetting::FormActivate(QObject*)
{
    // Marks this window as the active one. FormClose sets the code back to 0.
    ActiveFormCode = 8;
    applyLanguage();
    RunShown();
}

// The switches follow the spectrum window's display state as soon as it shows a run
// (without checking the overlap box the user may have unchecked).
void TSpecSetting::RunShown()
{
    // As long as no spectrum is displayed the controls keep their present state, at first the
    // disabled one from createControls.
    if (SpectrumViewActive)
        enableControls(false);
}

void TSpecSetting::closeEvent(QCloseEvent* event)
{
    FormClose(this);
    event->accept();
}

// Clears the active window code, releases the settings button of the spectrum window and stores
// place and colour scheme for the next FormCreate.
void TSpecSetting::FormClose(QObject*)
{
    ActiveFormCode = 0;
    if (SpectDisplay && SpectDisplay->BtnSettings->isChecked()) {
        // The button is only to show that the window is gone. Without the blocker its change
        // signal could act on this window while it is closing.
        const QSignalBlocker block(SpectDisplay->BtnSettings);
        SpectDisplay->BtnSettings->setChecked(false);
    }
    try {
        orvane::registry::Registry reg;
        if (reg.openKey(QString::fromLatin1(orvane::registry::kProgramKey), true)) {
            // x() and y() give the corner of the frame, not of the client area. FormCreate reads
            // the same two values back as the place of the window.
            reg.writeInteger(QStringLiteral("SpecSet_LeftPos"), x());
            reg.writeInteger(QStringLiteral("SpecSet_TopPos"), y());
            reg.writeInteger(QStringLiteral("SpecSet_Color"), SpecSetColor);
        }
    } catch (const orvane::registry::RegistryError&) {
        // The place and colours are conveniences; a store that cannot be written is ignored.
    }
    SettingsClosedByButton = 1;
}
