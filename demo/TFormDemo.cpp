// The demonstration window and the carrying out of the tour's script.
#include "demo/TFormDemo.h"

#include "app/TFormSettings.h"
#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/text_helpers.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "chart/TElementChart.h"
#include "demo/demo_script.h"
#include "demo/demo_state.h"
#include "elements/TElementSelection.h"
#include "elements/TFormEnergyInput.h"
#include "elements/TFormMasco.h"
#include "elements/TLineIntensities.h"
#include "elements/TOverlapShow.h"
#include "elements/current_element.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "simulation/TFormDetails.h"
#include "simulation/TSpecComposer.h"
#include "simulation/TSpecSetting.h"
#include "simulation/TSpectDisplay.h"
#include "simulation/simulation_state.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <cmath>

using namespace orvane::ui;
using namespace orvane::demo;

namespace {

// Milliseconds between two ticks of TimerDemo; one tick plays one step of the script, so this is
// the length of a step at normal speed, apart from any pauses the step makes itself.
constexpr int kNormalInterval = 1000;
constexpr int kQuickInterval = 100;

// Turns a script window code into the global window pointer as it stands at the moment of the
// call. The result can be null, which runWindowAction treats as nothing to do.
QWidget* windowOf(Win w)
{
    switch (w) {
    case Win::SpectDisplay: return SpectDisplay;
    case Win::FormMasco: return FormMasco;
    case Win::LineIntensities: return LineIntensities;
    case Win::ElementChart: return ElementChart;
    case Win::OverlapShow: return OverlapShow;
    case Win::FormEnergyInput: return FormEnergyInput;
    case Win::ElementSelection: return ElementSelection;
    case Win::SpecSetting: return SpecSetting;
    }
    // Reached for a number that matches no enumerator, which is possible because callers cast a
    // plain integer of the action to Win.
    return nullptr;
}

// Finds the real button whose picture the demonstration window borrows. Null, when the owning
// window does not exist, makes Op::Picture leave the picture shown before.
QToolButton* glyphSource(Glyph g)
{
    switch (g) {
    case Glyph::SmallUp: return ORVANE ? ORVANE->SpeedButton_Small_Up : nullptr;
    case Glyph::SmallDown: return ORVANE ? ORVANE->SpeedButton_Small_Down : nullptr;
    case Glyph::PSE: return ORVANE ? ORVANE->SpeedButtonPSE : nullptr;
    case Glyph::Select: return ORVANE ? ORVANE->SpeedButtonSelect : nullptr;
    case Glyph::Search: return ORVANE ? ORVANE->SpeedButtonSearch : nullptr;
    case Glyph::Inten: return ElementSelection ? ElementSelection->SpeedButtonInten : nullptr;
    case Glyph::MAC: return ElementSelection ? ElementSelection->SpeedButtonMAC : nullptr;
    case Glyph::Spectrum: return ElementSelection ? ElementSelection->SpeedButtonSpectrum : nullptr;
    case Glyph::BtnSpectra: return SpectDisplay ? SpectDisplay->BtnSpectra : nullptr;
    case Glyph::BtnBrems: return SpectDisplay ? SpectDisplay->BtnBrems : nullptr;
    case Glyph::BtnSettings: return SpectDisplay ? SpectDisplay->BtnSettings : nullptr;
    case Glyph::ScaleDown: return SpectDisplay ? SpectDisplay->ButtonScaleDown : nullptr;
    case Glyph::ScaleUp: return SpectDisplay ? SpectDisplay->ButtonScaleUp : nullptr;
    }
    return nullptr;
}

QCheckBox* boxOf(Box b)
{
    // Two of the boxes belong to OverlapShow and the rest to SpecSetting, so each group is tested
    // against its own window before a member is read.
    if (b == Box::OverlapEsc || b == Box::OverlapAll) {
        if (!OverlapShow)
            return nullptr;
        return b == Box::OverlapEsc ? OverlapShow->CheckBoxEsc : OverlapShow->CheckBoxAll;
    }
    if (!SpecSetting)
        return nullptr;
    switch (b) {
    case Box::AllArtefacts: return SpecSetting->CheckBoxAllArtefacts;
    case Box::Escape: return SpecSetting->CheckBoxEscape;
    case Box::Shelf: return SpecSetting->CheckBoxShelf;
    case Box::Tail: return SpecSetting->CheckBoxTail;
    case Box::Noise: return SpecSetting->CheckBoxNoise;
    case Box::Take: return SpecSetting->CheckBoxTake;
    case Box::Overlap: return SpecSetting->CheckBoxOverlap;
    default: return nullptr;
    }
}

// The edits are spread over three windows, so each case tests its own owner. Op::SetEdit skips the
// action when null comes back.
QLineEdit* editOf(Edit e)
{
    switch (e) {
    case Edit::PrimEnergy: return SpectDisplay ? SpectDisplay->EditPrimEnergy : nullptr;
    case Edit::Tilt: return SpectDisplay ? SpectDisplay->EditTilt : nullptr;
    case Edit::FWHM: return SpectDisplay ? SpectDisplay->EditFWHM : nullptr;
    case Edit::PerCent: return SpecSetting ? SpecSetting->EditPerCent : nullptr;
    case Edit::InputEnergy: return FormEnergyInput ? FormEnergyInput->InputEnergy : nullptr;
    }
    return nullptr;
}

// Returns a list because one paint code can stand for several controls. An empty list means the
// window is absent, and the loop in Op::SetColour then does nothing.
std::vector<QWidget*> paintTargets(Paint p)
{
    // Takes a pointer to member, so check boxes, labels and the panel all go through the same null
    // test and come out as plain widgets.
    const auto s = [](auto member) -> std::vector<QWidget*> {
        return SpecSetting ? std::vector<QWidget*>{SpecSetting->*member} : std::vector<QWidget*>{};
    };
    switch (p) {
    case Paint::AllArtefacts: return s(&TSpecSetting::CheckBoxAllArtefacts);
    case Paint::Escape: return s(&TSpecSetting::CheckBoxEscape);
    case Paint::Shelf: return s(&TSpecSetting::CheckBoxShelf);
    case Paint::Tail: return s(&TSpecSetting::CheckBoxTail);
    case Paint::Noise: return s(&TSpecSetting::CheckBoxNoise);
    case Paint::Take: return s(&TSpecSetting::CheckBoxTake);
    case Paint::Overlap: return s(&TSpecSetting::CheckBoxOverlap);
    case Paint::LabelCounts: return s(&TSpecSetting::LabelCounts);
    case Paint::LabelMin: return s(&TSpecSetting::LabelMin);
    case Paint::LabelSek: return s(&TSpecSetting::LabelSek);
    case Paint::PanelMeasSim: return s(&TSpecSetting::PanelMeasSim);
    // One code colours four labels together, so the script needs a single action to keep them
    // alike.
    case Paint::DetectionLimitLabels:
        if (!SpecSetting)
            return {};
        return {SpecSetting->LabelDL, SpecSetting->LabelDL_K, SpecSetting->LabelDL_L, SpecSetting->LabelDL_M};
    case Paint::EditPrimEnergy: return SpectDisplay ? std::vector<QWidget*>{SpectDisplay->EditPrimEnergy} : std::vector<QWidget*>{};
    case Paint::EditTilt: return SpectDisplay ? std::vector<QWidget*>{SpectDisplay->EditTilt} : std::vector<QWidget*>{};
    case Paint::EditFWHM: return SpectDisplay ? std::vector<QWidget*>{SpectDisplay->EditFWHM} : std::vector<QWidget*>{};
    }
    return {};
}

// A framework colour (0x00BBGGRR, or the button-face system colour) as the control's
// background: edits take it as their field colour, other controls as their face.
void setBackground(QWidget* w, int colour)
{
    if (!w)
        return;
    QPalette p = w->palette();
    if (colour == kButtonFace) {
        // The colours come from the style rather than from the widget, because the widget's own
        // palette may still hold the colour set by an earlier call.
        const QPalette standard = w->style()->standardPalette();
        p.setColor(QPalette::Window, standard.color(QPalette::Window));
        p.setColor(QPalette::Base, standard.color(QPalette::Base));
        w->setPalette(p);
        // Switching the fill off is also the mark that isButtonFace reads, so it must go together
        // with the standard colours.
        w->setAutoFillBackground(false);
        return;
    }
    // The lowest byte is red and the third is blue, the reverse of the usual RRGGBB order. For
    // example 0x0000FFFF gives red 255, green 255, blue 0, which is yellow.
    const QColor c(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Compares no colours: it relies on setBackground turning the fill on for a colour and off for the
// button face. A widget whose fill was switched on elsewhere therefore counts as coloured.
bool isButtonFace(const QWidget* w)
{
    return !w->autoFillBackground();
}

void setWindowMaximised(QWidget* w, bool maximised)
{
    if (!w)
        return;
    // The state alone: a hidden window stays hidden and opens in that state later.
    Qt::WindowStates s = w->windowState() & ~(Qt::WindowMinimized | Qt::WindowFullScreen);
    // Only the maximised bit is set or cleared; the minimised and full-screen bits are already
    // gone, since either could keep the window from appearing in the wanted state.
    w->setWindowState(maximised ? (s | Qt::WindowMaximized) : (s & ~Qt::WindowMaximized));
}

// Draws the plot again at once. Callers need it after clearing series data or changing the marker
// flags, as changed plot data does not redraw itself.
void repaintSpectrum()
{
    if (SpectDisplay)
        SpectDisplay->SpectraDisplay->replot();
}

// The composer's line-marker button and its specimen absorption, as the tour shows them.
void showComposerLineMarkers()
{
    // The composer may not exist, and the action is then dropped without stopping the step.
    if (!SpecComposer)
        return;
    SpecComposer->ButtonLMShow->show();
    SpecComposer->CheckBoxWithAbsorption->setChecked(true);
}

}  // namespace

TFormDemo::TFormDemo(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormDemo"), QStringLiteral("Demo"), 473, 55);
    // Naming the hints one by one leaves a title bar without a close button, and the top hint
    // keeps the window above those the tour opens. Changing flags hides a widget, so this belongs
    // before the first show.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint
                   | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The controls below are placed by fixed coordinates for this size; the rightmost, the Stop
    // button, ends at 386 + 83 = 469 of 473 pixels.
    setFixedSize(473, 55);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    // The timer is only prepared here and not started. As a child of the window it is deleted with
    // it.
    TimerDemo = new QTimer(this);
    TimerDemo->setObjectName(QStringLiteral("TimerDemo"));
    TimerDemo->setInterval(kNormalInterval);

    ButtonStop = named<QPushButton>(this, QStringLiteral("ButtonStop"), QStringLiteral("Stop Demo"));
    ButtonStop->setCursor(Qt::PointingHandCursor);
    ButtonStop->setGeometry(386, 3, 83, 25);

    LabelComment = label(this, QStringLiteral("LabelComment"));
    LabelComment->setFont(QFont(QStringLiteral("Arial"), 10));
    {
        QPalette p = LabelComment->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        p.setColor(QPalette::Window, Qt::yellow);
        LabelComment->setPalette(p);
        // A label does not paint its Window colour by itself, so the yellow would stay invisible
        // without the fill.
        LabelComment->setAutoFillBackground(true);
    }
    LabelComment->setGeometry(158, 20, 224, 18);

    Bevel1 = named<QFrame>(this, QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setGeometry(3, 3, 151, 49);

    ButtonShow = speedButton(this, QStringLiteral("ButtonShow"), QString());
    ButtonShow->setGeometry(7, 11, 105, 33);
    ButtonShow->setIconSize(QSize(28, 28));

    LabelTopic = label(this, QStringLiteral("LabelTopic"));
    QFont bold(QStringLiteral("Arial"), 10);
    bold.setBold(true);
    LabelTopic->setFont(bold);
    LabelTopic->setGeometry(158, 2, 224, 18);

    ButtonNavi = speedButton(this, QStringLiteral("ButtonNavi"), QString());
    ButtonNavi->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    ButtonWin = speedButton(this, QStringLiteral("ButtonWin"), QString());
    ButtonWin->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    ButtonUpDown = speedButton(this, QStringLiteral("ButtonUpDown"), QString());
    ButtonUpDown->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    // The three buttons share one place to the right of the picture, so the script should show
    // only one of them at a time through Op::Show. They start hidden.
    for (QToolButton* b : {ButtonNavi, ButtonWin, ButtonUpDown}) {
        b->setGeometry(116, 11, 34, 33);
        b->setIconSize(QSize(24, 24));
        b->hide();
    }

    LabelElement = label(this, QStringLiteral("LabelElement"));
    LabelElement->setFont(bold);
    {
        QPalette p = LabelElement->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        LabelElement->setPalette(p);
    }
    LabelElement->setGeometry(158, 38, 224, 16);

    SpeedButtonQuick = speedButton(this, QStringLiteral("SpeedButtonQuick"), QString(), true);
    SpeedButtonQuick->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    SpeedButtonQuick->setCursor(Qt::PointingHandCursor);
    SpeedButtonQuick->setGeometry(386, 30, 26, 22);

    // It has the same rectangle as Bevel1 and is created after the bevel and the picture button,
    // so when shown it lies on top of them and takes the clicks there.
    PanelComposer = named<QPushButton>(this, QStringLiteral("PanelComposer"), QStringLiteral("Composer testen"));
    PanelComposer->setFont(bold);
    PanelComposer->setCursor(Qt::PointingHandCursor);
    PanelComposer->setFlat(true);
    PanelComposer->setAutoFillBackground(true);
    {
        QPalette p = PanelComposer->palette();
        p.setColor(QPalette::Button, QColor(0x6C, 0xFF, 0x6C));
        p.setColor(QPalette::Window, QColor(0x6C, 0xFF, 0x6C));
        p.setColor(QPalette::ButtonText, Qt::red);
        PanelComposer->setPalette(p);
    }
    PanelComposer->setGeometry(3, 3, 151, 49);
    PanelComposer->hide();

    SpeedButtonPause = speedButton(this, QStringLiteral("SpeedButtonPause"), QString(), true);
    SpeedButtonPause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
    SpeedButtonPause->setCursor(Qt::PointingHandCursor);
    SpeedButtonPause->setGeometry(413, 30, 26, 22);

    SpeedButtonMovie2 = speedButton(this, QStringLiteral("SpeedButtonMovie2"), QString());
    SpeedButtonMovie1 = speedButton(this, QStringLiteral("SpeedButtonMovie1"), QString());
    SpeedButtonMovie3 = speedButton(this, QStringLiteral("SpeedButtonMovie3"), QString());
    // The buttons stand side by side from left to right in the order 1, 2, 3, whatever their order
    // of creation: at x 441, 450 and 459, ending at 468.
    int x = 441;
    for (QToolButton* b : {SpeedButtonMovie1, SpeedButtonMovie2, SpeedButtonMovie3}) {
        b->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        b->setIconSize(QSize(7, 12));
        b->setGeometry(x, 30, 9, 22);
        x += 9;
        b->hide();
    }

    connect(TimerDemo, &QTimer::timeout, this, [this] { TimerDemoTimer(this); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(this); });
    connect(SpeedButtonQuick, &QToolButton::clicked, this, [this] { SpeedButtonQuickClick(this); });
    connect(SpeedButtonPause, &QToolButton::clicked, this, [this] { SpeedButtonPauseClick(this); });
    connect(PanelComposer, &QPushButton::clicked, this, [this] { PanelComposerClick(this); });
    fillOnActivation(this, [this] { FormActivate(this); });
    // Subtracting the centre of the window's own rectangle puts its middle on the middle of the
    // screen. FormActivate later keeps the x and takes the y from the main window.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Must come last, because it writes to labels that have to exist by then.
    FormCreate(this);
}

void TFormDemo::FormCreate(QObject*)
{
    LabelComment->setText(QStringLiteral("     >>>     "));
    LabelTopic->clear();
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

// Runs on each played tick and on Op::Activate as well as on activation, so everything here has to
// bear repetition. Among other things, it closes the settings and puts the demonstration window
// back to its height during the tour.
void TFormDemo::FormActivate(QObject*)
{
    ActiveFormCode = 0;
    if (FormSettings)
        FormSettings->close();
    if (OverlapShow)
        OverlapShow->EditRange->setText(QStringLiteral("100"));
    // Keeps the present x and sets the y 80 pixels below the top of the main window, so a sideways
    // move by the user survives the next tick but a vertical one does not.
    if (ORVANE)
        orvane::ui::placeInsideScreen(this, QPoint(x(), ORVANE->y() + 80));
    // The language is read again on each call, so a change during the tour reaches the tool tips
    // at the next tick.
    const bool german = LanguageGerman != 0;
    SpeedButtonQuick->setToolTip(german ? QStringLiteral("Schneller Vorlauf") : QStringLiteral("Quick forward play"));
    SpeedButtonPause->setToolTip(QStringLiteral("Pause"));
    ButtonStop->setToolTip(german ? QStringLiteral("Beendigung der Demo") : QStringLiteral("Demo termination"));
}

void TFormDemo::TimerDemoTimer(QObject*)
{
    // A tick that falls due while a step lets messages through would run the next step
    // inside this one; it is skipped instead.
    const TickGuard::Scope tick(tickGuard_);
    if (!tick)
        return;
    // The count is raised before the step is played, so the first tick after a reset to 0 plays
    // step 1. The local copy is kept because an action may let messages through, during which
    // DemoStep can change.
    const int step = ++DemoStep;
    FormActivate(this);
    RotateMovieButtons();
    // Actions run in script order. A false result comes from the mass absorption sweep when the
    // window was closed during it. EndOfTour is exempt from the comparison below because it
    // changes DemoStep itself, either to the composer trial step or, through closing, to 0.
    for (const Action& a : ActionsOfStep(step)) {
        if (!runAction(a, step))
            return;
        // A step the user stopped inside its message pump does not go on with the
        // windows the stop has just restored.
        if (a.op != Op::EndOfTour && DemoStep != step)
            return;
    }
    // The last step makes no extra message run here; endOfTour makes its own after the question
    // has been answered.
    if (step != kLastStep)
        orvane::sys::processMessages();
}

// Moves the enabled state round the three buttons. All start enabled, so the first two calls only
// switch off 1 and then 2; the third switches off 3 and enables 1, and from then on exactly one is
// enabled.
void TFormDemo::RotateMovieButtons()
{
    if (SpeedButtonMovie1->isEnabled()) {
        SpeedButtonMovie1->setEnabled(false);
        SpeedButtonMovie2->setEnabled(true);
    } else if (SpeedButtonMovie2->isEnabled()) {
        SpeedButtonMovie2->setEnabled(false);
        SpeedButtonMovie3->setEnabled(true);
    } else if (SpeedButtonMovie3->isEnabled()) {
        SpeedButtonMovie3->setEnabled(false);
        SpeedButtonMovie1->setEnabled(true);
    }
}

void TFormDemo::ShowComposerTexts()
{
    LabelTopic->setText(QStringLiteral("(9) Orvane Composer"));
    LabelComment->setText(LanguageGerman != 0 ? QStringLiteral("... zum ausprobieren")
                                              : QStringLiteral("... try the functionality"));
}

void TFormDemo::SpeedButtonQuickClick(QObject*)
{
    // From this step on the click changes neither the interval nor the Stop button, which leaves
    // both to the script.
    if (DemoStep >= kQuickPlayEndStep)
        return;
    // Stop is locked during quick play. It is released here when the button is raised by a click,
    // or by Op::OfferComposer; raising the button from code does not run this handler.
    if (SpeedButtonQuick->isChecked()) {
        TimerDemo->setInterval(kQuickInterval);
        ButtonStop->setEnabled(false);
    } else {
        TimerDemo->setInterval(kNormalInterval);
        ButtonStop->setEnabled(true);
    }
}

// Stopping the timer lets a step already running finish; starting it again waits a full interval
// before the next one. The mass absorption sweep runs without the timer and therefore polls this
// button itself.
void TFormDemo::SpeedButtonPauseClick(QObject*)
{
    if (SpeedButtonPause->isChecked())
        TimerDemo->stop();
    else
        TimerDemo->start();
}

// Read at the moment of each use, so switching to quick play in the middle of a step already
// shortens the waits still to come in it.
bool TFormDemo::quick() const { return SpeedButtonQuick->isChecked(); }

QString TFormDemo::text(const Action& action) const
{
    // German is used only when the action has a German text; otherwise the English one serves both
    // languages. An action with neither gives an empty string.
    if (action.de && LanguageGerman != 0)
        return QString::fromUtf8(action.de);
    return QString::fromUtf8(action.en ? action.en : "");
}

void TFormDemo::setCountRate(int cps)
{
    // The count rate, its kcps form and the settings spin always agree; the spin is set
    // without running its handler.
    CountRateCps = static_cast<float>(cps);
    CountRateKcps = CountRateCps * 0.001f;
    if (FormSettings) {
        const QSignalBlocker block(FormSettings->CSpinEditCps);
        FormSettings->CSpinEditCps->setValue(cps);
    }
    // The details window has its own spin for the same rate, and it is blocked in the same way so
    // that this change does not come back through its handler.
    if (FormDetails) {
        const QSignalBlocker block(FormDetails->CSpinEditCps);
        FormDetails->CSpinEditCps->setValue(cps);
    }
}

// Moves only the upper end of the axis and leaves the lower end as it is. Setting the range does
// not redraw the plot, hence the replot.
void TFormDemo::setAxisMaximum(double counts)
{
    if (!SpectDisplay)
        return;
    SpectDisplay->SpectraDisplay->yAxis->setRangeUpper(counts);
    SpectDisplay->SpectraDisplay->replot();
}

void TFormDemo::restoreSpectrumSize()
{
    // A positive height is the sign that Op::SpectrumSaveSize has stored a size; without it the
    // window keeps its present one. Callers first take the window out of the maximised state, so
    // that the size applies to the normal window.
    if (SpectDisplay && savedSpectrumHeight_ > 0)
        SpectDisplay->resize(savedSpectrumWidth_, savedSpectrumHeight_);
}

// The restoring shared by Stop and by closing the window. It leaves DemoStep alone; FormClose,
// called after it, sets that back.
void TFormDemo::restoreAfterTour()
{
    for (QToolButton* b : {SpeedButtonMovie1, SpeedButtonMovie2, SpeedButtonMovie3})
        b->hide();
    TimerDemo->setInterval(kNormalInterval);
    // Raising the button from code emits no clicked signal, so the handler does not set the
    // interval; that is why it is set separately above.
    SpeedButtonQuick->setChecked(false);
    // A pause held inside the mass absorption sweep ends with the tour.
    SpeedButtonPause->setChecked(false);
    TimerDemo->stop();
    if (SpecSetting)
        setBackground(SpecSetting->PanelMeasSim, kSilver);
    setWindowMaximised(SpectDisplay, false);
    // Lets the change out of the maximised state take effect before the stored size is applied.
    orvane::sys::processMessages();
    restoreSpectrumSize();
    for (QToolButton* b : {ButtonUpDown, ButtonWin, ButtonNavi})
        b->hide();
    ButtonShow->setIcon(QIcon());
    ButtonShow->setText(QString());
    setCountRate(2000);
    // The axis top is sixteen times the count rate, so the 2000 cps just set give 32000. The rate
    // has to be set first, because it is read back from the global.
    setAxisMaximum(StrToIntRounded(FloatToStr(CountRateCps)) * 16.0);
}

void TFormDemo::ButtonStopClick(QObject*)
{
    // For a visible window close() runs closeEvent before it returns, so the tour is already
    // restored and DemoStep is 0 when the caller goes on. A hidden window gets the same two steps
    // directly.
    if (isVisible()) {
        close();  // restores, then FormClose
        return;
    }
    restoreAfterTour();
    FormClose(this);
}

void TFormDemo::FormClose(QObject*)
{
    TimerDemo->stop();
    // Makes the next tour begin with step 1. It also tells a step still running in TimerDemoTimer
    // that it was stopped, since the number no longer matches the step's own.
    DemoStep = 0;
    PanelComposer->hide();
    setWindowMaximised(SpectDisplay, false);
}

void TFormDemo::closeEvent(QCloseEvent* event)
{
    // Closing the window by any means ends the tour as Stop does.
    restoreAfterTour();
    FormClose(this);
    event->accept();
}

void TFormDemo::PanelComposerClick(QObject*)
{
    // Comes first because it closes the window, resets DemoStep and takes the spectrum window out
    // of the maximised state; the lines below then set these values for the trial and would be
    // undone if the order were reversed.
    ButtonStopClick(this);
    DemoStep = kComposerTrialStep;
    setCountRate(2000);
    setAxisMaximum(StrToIntRounded(FloatToStr(CountRateCps)) * 16.0);
    LineMarkersOn = 1;
    LineMarkerLabelsOn = 1;
    repaintSpectrum();
    TimerDemo->stop();
    if (SpecSetting)
        setBackground(SpecSetting->PanelMeasSim, kSilver);
    PanelComposer->hide();
    // Has to follow the stop above, which returned the spectrum window to its normal state.
    setWindowMaximised(SpectDisplay, true);
    ShowComposerTexts();
    if (SpectDisplay) {
        // The old comparison spectra are cleared before the composer is called up, so the trial
        // starts without curves left from the tour.
        SpectDisplay->BtnOllClearClick(this);
        SpectDisplay->SpecimencomposerClick(this);
    }
    orvane::sys::pause(1000);
    // The pointer is tested only now, after the composer was called up and the pause is over, and
    // once more after the second pause, instead of relying on an earlier test.
    if (SpecComposer) {
        SpecComposer->BitBtnNormClick(this);
        SpecComposer->BitBtnCalcClick(this);
    }
    orvane::sys::pause(500);
    if (SpecComposer)
        SpecComposer->BitBtnMDLClick(this);
}

void TFormDemo::endOfTour()
{
    setWindowMaximised(SpectDisplay, false);
    orvane::sys::processMessages();
    restoreSpectrumSize();
    setCountRate(2000);
    setAxisMaximum(StrToIntRounded(FloatToStr(CountRateCps)) * 16.0);
    // Stopped before the question, so that no tick stays due while the box waits for an answer and
    // none follows once this step has returned.
    TimerDemo->stop();
    if (SpecSetting)
        setBackground(SpecSetting->PanelMeasSim, kSilver);
    namespace dlg = orvane::dialogs;
    const bool german = LanguageGerman != 0;
    const dlg::Answer answer = dlg::messageBox(
        german ? QStringLiteral("Wollen sie den Specimen-Composer testen?")
               : QStringLiteral("Do you like to test the specimen-composer?"),
        QStringLiteral("Question"), dlg::Buttons::YesNo, dlg::Icon::Question);
    // Yes goes through PanelComposerClick, which closes the demonstration window and leaves
    // DemoStep at the trial step. No closes it through closeEvent, which leaves DemoStep at 0.
    if (answer == dlg::Answer::Yes) {
        PanelComposerClick(this);
        setWindowMaximised(SpectDisplay, true);
        orvane::sys::processMessages();
        ShowComposerTexts();
    } else {
        close();
    }
    orvane::sys::processMessages();
}

void TFormDemo::massAbsorptionSweep()
{
    namespace sys = orvane::sys;
    // The sweep holds the tick for a long time and paces itself, so the timer rests until the end.
    // ORVANE, ElementSelection and FormMasco must exist, as they are used below without a test.
    TimerDemo->stop();
    if (LineIntensities)
        LineIntensities->close();
    // 41 is one below molybdenum, number 42, whose line is named in the label further down; the Up
    // click after the selection makes the last step.
    CurrentAtomicNumber = QStringLiteral("41");
    if (ElementChart)
        ElementChart->SelectElement();
    ORVANE->SpeedButtonSelectClick(this);
    ElementSelection->CSpinButton1UpClick(this);
    sys::processMessages();
    sys::pause(500);

    LabelComment->setText(LanguageGerman != 0 ? QStringLiteral("... Massenschwächungskoffizienten")
                                              : QStringLiteral("... Mass Absorption Coefficients"));
    LabelElement->clear();
    ButtonShow->setIcon(ElementSelection->SpeedButtonMAC->icon());
    ElementSelection->SpeedButtonMACClick(this);

    FormMasco->EditEnergy->setText(QStringLiteral("2.293"));
    FormMasco->LabelElem->setText(QStringLiteral("Mo  La1"));
    FormMasco->LabelElem->show();
    {
        QComboBox* lines = ElementSelection->ComboBox2;
        // An editable list takes the text directly. In a fixed one the entry has to be found
        // first, and when it is missing the selection stays, because an index of -1 would clear
        // it.
        if (lines->isEditable()) {
            lines->setEditText(QStringLiteral("La1"));
        } else {
            const int i = lines->findText(QStringLiteral("La1"));
            if (i >= 0)
                lines->setCurrentIndex(i);
        }
    }
    FormMasco->EditThick->setText(FloatToStr(1.0));
    // Calculates from the fields, so energy, line and thickness are all filled in before it.
    FormMasco->ButtonEqualClick(this);
    sys::processMessages();
    if (!quick())
        sys::pause(1000);

    for (int pass = 1; pass <= kSweepPasses; ++pass) {
        // Pause holds the sweep; a stopped or closed tour releases it.
        while (SpeedButtonPause->isChecked() && isVisible()) {
            sys::pause(300);
            sys::processMessages();
        }
        // Leaves the timer stopped and skips the rest of the sweep; runElementAction then reports
        // false, which ends the step.
        if (!isVisible())
            return;
        SpectrumViewActive = 0;
        // Tested in each pass, so a spectrum window that has been opened meanwhile is closed again
        // before the next element is taken.
        if (SpectDisplay && SpectDisplay->isVisible())
            SpectDisplay->close();
        ElementSelection->CSpinButton1UpClick(this);
        LabelElement->setText(ORVANE->LabelElementMainForm->text());
        // Lets the windows draw the new element and also lets a click on Stop or Pause through,
        // which is why visibility is tested again below.
        sys::processMessages();
        if (!quick())
            sys::pause(300);
        if (!isVisible())
            return;
        // The buttons move on after passes 3, 6, 9 and so on, slower than the elements change.
        if (pass % 3 == 0)
            RotateMovieButtons();
    }

    if (!quick())
        sys::pause(1000);
    FormMasco->LabelElem->hide();
    FormMasco->close();
    // With Pause pressed the timer stays off; raising the button starts it through
    // SpeedButtonPauseClick.
    if (isVisible() && !SpeedButtonPause->isChecked())
        TimerDemo->start();

    CurrentAtomicNumber = QStringLiteral("25");
    if (ElementChart)
        ElementChart->SelectElement();
    ORVANE->SpeedButtonSelectClick(this);
    ElementSelection->CSpinButton1UpClick(this);
}

// The actions by kind: each kind is the run of operations (in the order of Op) that
// addresses one window or group of controls, and has one handler.
bool TFormDemo::runAction(const Action& a, int step)
{
    // One group of operations, from first to last inclusive, and the method that carries them out.
    struct Kind {
        Op first;
        Op last;
        bool (TFormDemo::*run)(const Action&, int);
    };
    // The table depends on the order of Op. An operation inserted inside a range goes to that
    // range's method without any change here, but it still needs a case there, because the default
    // branch ignores it silently.
    static constexpr Kind kinds[] = {
        {Op::Topic, Op::EndOfTour, &TFormDemo::runTourAction},
        {Op::MainNormal, Op::MainFindNext, &TFormDemo::runMainWindowAction},
        {Op::Close, Op::ShowIfHidden, &TFormDemo::runWindowAction},
        {Op::ChartResetColours, Op::MassAbsorptionSweep, &TFormDemo::runElementAction},
        {Op::EnergyInputBelowDemo, Op::OverlapActivate, &TFormDemo::runSearchAction},
        {Op::SetEdit, Op::SetColour, &TFormDemo::runControlAction},
        {Op::SpectraDown, Op::CountRate, &TFormDemo::runSpectrumAction},
        {Op::DepthDown, Op::ComposerLineMarkers, &TFormDemo::runSettingAction},
    };
    // The kinds follow each other without gap or overlap and cover every operation.
    static_assert([] {
        // Walks through the numbers at compile time: each range must begin where the one before
        // ended plus one, and the last must end with the final operation. If a range ends at 9,
        // the next has to begin at 10, or the build fails.
        int next = 0;
        for (const Kind& k : kinds) {
            if (static_cast<int>(k.first) != next || k.last < k.first)
                return false;
            next = static_cast<int>(k.last) + 1;
        }
        return next == static_cast<int>(Op::ComposerLineMarkers) + 1;
    }());
    // The ranges do not overlap, so the first match is the only one.
    for (const Kind& k : kinds)
        if (a.op >= k.first && a.op <= k.last)
            return (this->*k.run)(a, step);
    return true;
}

// The demonstration window itself: texts, picture, own controls, timing, the end.
bool TFormDemo::runTourAction(const Action& a, int)
{
    switch (a.op) {
    case Op::Topic: LabelTopic->setText(text(a)); break;
    case Op::Comment: LabelComment->setText(text(a)); break;
    case Op::Picture:
        if (QToolButton* source = glyphSource(static_cast<Glyph>(a.a))) {
            ButtonShow->setIcon(source->icon());
            // The source's caption is used only when it has no icon; otherwise the caption is
            // emptied, so that text from an earlier picture does not remain beside the new icon.
            ButtonShow->setText(source->icon().isNull() ? source->text() : QString());
        }
        break;
    case Op::PictureCleared:
        ButtonShow->setIcon(QIcon());
        ButtonShow->setText(QString());
        break;
    case Op::Show: {
        QWidget* w = nullptr;
        // a.a must be one of these four parts, because w is used below without a test for null.
        switch (static_cast<Part>(a.a)) {
        case Part::ButtonWin: w = ButtonWin; break;
        case Part::ButtonNavi: w = ButtonNavi; break;
        case Part::ButtonUpDown: w = ButtonUpDown; break;
        case Part::LabelElement: w = LabelElement; break;
        }
        w->setVisible(a.b != 0);
        break;
    }
    case Op::ElementLabel: LabelElement->setText(ORVANE->LabelElementMainForm->text()); break;
    case Op::ElementLabelEmpty: LabelElement->clear(); break;
    case Op::Activate: FormActivate(this); break;
    // Only the placing from FormActivate, without closing the settings or resetting the overlap
    // range.
    case Op::TopBelowMain: orvane::ui::placeInsideScreen(this, QPoint(x(), ORVANE->y() + 80)); break;
    case Op::ProcessMessages: orvane::sys::processMessages(); break;
    case Op::Sleep: orvane::sys::pause(a.a); break;
    // Waits that only give time for reading are left out in quick play; Op::Sleep keeps its wait
    // at both speeds.
    case Op::SleepIfNotQuick:
        if (!quick())
            orvane::sys::pause(a.a);
        break;
    case Op::IntervalIfNotQuick:
        if (!quick())
            TimerDemo->setInterval(a.a);
        break;
    case Op::Interval: TimerDemo->setInterval(a.a); break;
    // Raises the button without running its handler, so the interval stays as it was until an
    // interval action changes it.
    case Op::QuickUp: SpeedButtonQuick->setChecked(false); break;
    case Op::OfferComposer:
        PanelComposer->setText(text(a));
        PanelComposer->show();
        // Quick play may have locked Stop, and raising the button through Op::QuickUp does not
        // release it.
        ButtonStop->setEnabled(true);
        break;
    case Op::EndOfTour: endOfTour(); break;
    default: break;
    }
    return true;
}

// The main window: size, its speed buttons and its table navigator.
bool TFormDemo::runMainWindowAction(const Action& a, int)
{
    switch (a.op) {
    case Op::MainNormal: setWindowMaximised(ORVANE, false); break;
    case Op::MainMaximised: setWindowMaximised(ORVANE, true); break;
    case Op::MainSmallUp: ORVANE->SpeedButton_Small_UpClick(this); break;
    case Op::MainSmallDown: ORVANE->SpeedButton_Small_DownClick(this); break;
    case Op::MainPSE: ORVANE->SpeedButtonPSEClick(this); break;
    case Op::MainSelect: ORVANE->SpeedButtonSelectClick(this); break;
    case Op::MainSearch: ORVANE->SpeedButtonSearchClick(this); break;
    case Op::NaviFirst:
        // The record is moved first and the navigator's handler is called afterwards, so the
        // handler sees the new position.
        ORVANE->MoveRecord(0);
        ORVANE->DBNavigator1Click(this);
        break;
    case Op::NaviNext:
        ORVANE->MoveRecord(2);
        ORVANE->DBNavigator1Click(this);
        break;
    // The same move as NaviNext, but without calling the navigator's handler.
    case Op::MainFindNext: ORVANE->MoveRecord(2); break;
    default: break;
    }
    return true;
}

// Other windows opened and closed.
bool TFormDemo::runWindowAction(const Action& a, int)
{
    QWidget* w = windowOf(static_cast<Win>(a.a));
    // A missing window skips the action and the step goes on; false would end the step.
    if (!w)
        return true;
    switch (a.op) {
    case Op::Close: w->close(); break;
    case Op::CloseIfVisible:
        if (w->isVisible())
            w->close();
        break;
    case Op::ShowWindow: w->show(); break;
    case Op::ShowIfHidden:
        if (!w->isVisible())
            w->show();
        break;
    default: break;
    }
    return true;
}

// The periodic chart and the current element; false when the tour was stopped during the
// mass absorption sweep.
bool TFormDemo::runElementAction(const Action& a, int step)
{
    switch (a.op) {
    case Op::ChartResetColours: ElementChart->ResetElementColours(); break;
    // The atomic number is worked out from the action and the step together, so the step number
    // has to be handed down as far as this method.
    case Op::ChartColour: ElementChart->SetElementColour(QString::number(AtomicNumberAt(a, step)), a.b); break;
    case Op::Select:
        // SelectElement takes no argument, so the number has to be in the global before the call.
        CurrentAtomicNumber = QString::number(AtomicNumberAt(a, step));
        ElementChart->SelectElement();
        break;
    case Op::Up: ElementSelection->CSpinButton1UpClick(this); break;
    case Op::Down: ElementSelection->CSpinButton1DownClick(this); break;
    case Op::Simulate: ElementSelection->SpeedButtonSpectrumClick(this); break;
    case Op::Combo1First:
        ElementSelection->ComboBox1->setCurrentIndex(0);
        // Called directly because setCurrentIndex signals nothing when the first entry is already
        // chosen.
        ElementSelection->ComboBox1Change(this);
        break;
    case Op::Intensities: ElementSelection->SpeedButtonIntenClick(this); break;
    case Op::MassAbsorptionSweep:
        massAbsorptionSweep();
        // A hidden window means that the tour was stopped or closed during the sweep, so the
        // remaining actions of the step must not run.
        return isVisible();
    default: break;
    }
    return true;
}

// The energy input and the overlap search.
bool TFormDemo::runSearchAction(const Action& a, int)
{
    switch (a.op) {
    case Op::EnergyInputBelowDemo:
        // Places the input 10 pixels below the demonstration window and keeps its own x. The frame
        // height includes the title bar, which the fixed height of 55 does not: at y 100 with a
        // frame of 85 the input goes to 195.
        orvane::ui::placeInsideScreen(FormEnergyInput, QPoint(FormEnergyInput->x(), y() + frameGeometry().height() + 10));
        break;
    case Op::EnergySearch: FormEnergyInput->ButtonSearchClick(this); break;
    case Op::OverlapActivate: OverlapShow->FormActivate(this); break;
    default: break;
    }
    return true;
}

// Edits, check boxes and colours of the simulation control and the overlap search.
bool TFormDemo::runControlAction(const Action& a, int)
{
    switch (a.op) {
    case Op::SetEdit:
        // Takes the English text in both languages, as the content of an edit is not translated.
        if (QLineEdit* e = editOf(static_cast<Edit>(a.a)))
            e->setText(QString::fromUtf8(a.en));
        break;
    case Op::SetBox:
        if (QCheckBox* b = boxOf(static_cast<Box>(a.a)))
            b->setChecked(a.b != 0);  // runs the box's handler when the state changes
        break;
    // Runs the handler whatever the state of the box, whereas Op::SetBox has an effect only when
    // the state changes.
    case Op::AllArtefactsClick: SpecSetting->CheckBoxAllArtefactsClick(this); break;
    case Op::TakeClick: SpecSetting->CheckBoxTakeClick(this); break;
    case Op::SetColour:
        for (QWidget* w : paintTargets(static_cast<Paint>(a.a)))
            setBackground(w, a.b);
        break;
    default: break;
    }
    return true;
}

// The spectrum window: its buttons, size, panels, series, axis and the count rate.
bool TFormDemo::runSpectrumAction(const Action& a, int)
{
    switch (a.op) {
    // Only presses or raises the button, since setChecked emits no clicked signal; Op::RedrawLines
    // runs the handler as a separate action.
    case Op::SpectraDown: SpectDisplay->BtnSpectra->setChecked(a.b != 0); break;
    case Op::BremsDown: SpectDisplay->BtnBrems->setChecked(a.b != 0); break;
    case Op::Take:
        // The button is pressed before its handler is called, so the handler finds the state a
        // user's click would have left.
        SpectDisplay->ButtonTakeIt->setChecked(true);
        SpectDisplay->ButtonTakeItClick(this);
        break;
    case Op::ClearComparisons: SpectDisplay->BtnOllClearClick(this); break;
    case Op::RedrawLines: SpectDisplay->BtnSpectraClick(this); break;
    case Op::Markers:
        // The flags are plain globals, so the plot has to be drawn again afterwards to show or
        // drop the markers.
        LineMarkersOn = static_cast<std::uint8_t>(a.a);
        LineMarkerLabelsOn = static_cast<std::uint8_t>(a.b);
        repaintSpectrum();
        break;
    case Op::ScaleUpIfNotStep1:
        // At step 1 the scale is already where the script wants it, and another click would move
        // it on.
        if (AcquisitionScaleStep != 1)
            SpectDisplay->ButtonScaleUpClick(this);
        break;
    case Op::ScaleDown: SpectDisplay->ButtonScaleDownClick(this); break;
    case Op::ScaleUp: SpectDisplay->ButtonScaleUpClick(this); break;
    case Op::EoDown: SpectDisplay->CSpinButtonEoDownClick(this); break;
    case Op::EoUp: SpectDisplay->CSpinButtonEoUpClick(this); break;
    case Op::TiltDown: SpectDisplay->CSpinButtonTiltDownClick(this); break;
    case Op::TiltUp: SpectDisplay->CSpinButtonTiltUpClick(this); break;
    case Op::SpectrumSaveSize:
        // Has to come before the window is maximised, or restoreSpectrumSize would later bring
        // back the maximised size.
        savedSpectrumHeight_ = SpectDisplay->height();
        savedSpectrumWidth_ = SpectDisplay->width();
        break;
    case Op::SpectrumMaximised: setWindowMaximised(SpectDisplay, true); break;
    case Op::SpectrumNormal: setWindowMaximised(SpectDisplay, false); break;
    case Op::SpectrumRestoreSize: restoreSpectrumSize(); break;
    case Op::PanelsBlink: {
        // With a.a at 0 the panels change between yellow and the button face; any other value
        // returns them to the button face. The first panel alone decides for both, so they cannot
        // drift apart.
        const bool toYellow = a.a == 0 && isButtonFace(SpectDisplay->PanelParameter1);
        for (QWidget* w : {static_cast<QWidget*>(SpectDisplay->PanelParameter1),
                           static_cast<QWidget*>(SpectDisplay->PanelParameter2)})
            setBackground(w, toYellow ? kYellow : kButtonFace);
        break;
    }
    case Op::PanelsHide:
        SpectDisplay->PanelParameter1->hide();
        SpectDisplay->PanelParameter2->hide();
        break;
    case Op::ClearFirstSeries:
        // Emptying the series leaves the old curve on the screen until the plot is drawn again.
        SpectDisplay->Series[0]->data()->clear();
        repaintSpectrum();
        break;
    case Op::AxisMax: setAxisMaximum(a.a); break;
    // Follows the present rate: 1000 cps, for example, gives an axis top of 16000. It should come
    // after Op::CountRate, which does not touch the axis.
    case Op::AxisMaxFromCountRate: setAxisMaximum(StrToIntRounded(FloatToStr(CountRateCps)) * 16.0); break;
    case Op::CountRate: setCountRate(a.a); break;
    default: break;
    }
    return true;
}

// The simulation control and the composer.
bool TFormDemo::runSettingAction(const Action& a, int)
{
    switch (a.op) {
    // This and Op::Acquire need SpecSetting to exist, while the composer action below tests its
    // own window and does nothing without it.
    case Op::DepthDown: SpecSetting->SpeedButtonDepth->setChecked(a.b != 0); break;
    case Op::Acquire: SpecSetting->ButtonAcqClick(this); break;
    case Op::ComposerLineMarkers: showComposerLineMarkers(); break;
    default: break;
    }
    return true;
}
