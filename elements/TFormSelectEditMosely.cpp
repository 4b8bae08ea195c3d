// The data-base launcher. Its texts come from moseley_plot; the table view itself belongs
// to the main window, which the editing walk steps through EditClick.
#include "elements/TFormSelectEditMosely.h"

#include "app/TORVANE.h"
#include "app/program_state.h"
#include "app/window_common.h"
#include "app/windows.h"
#include "elements/TElementSelection.h"
#include "elements/TFormMoseleyPlot.h"
#include "elements/engine_data_file.h"
#include "elements/moseley_plot.h"
#include "platform/system.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

using namespace orvane::ui;
namespace ms = orvane::moseley;

namespace {

// Runs a small launcher whose labels act as links and whose state is kept in Tag and in which
// labels are hidden. Mouse releases on the three links pass through eventFilter to their click
// methods; the arrow button takes the same path as the edit link. LabelEditClick advances the walk
// and marks the engine data as outdated, and LabelStoreDatClick rebuilds and reloads it. The plot
// and the walk share LabelStep, so the plot link is disabled while the walk runs. Slow work is
// preceded by a wait text and a pass through the message queue so that the text gets painted.
constexpr int kSelectClientWidth = 146;
constexpr int kSelectClientHeight = 85;

QFrame* bevel(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* b = named<QFrame>(parent, name);
    b->setFrameStyle(QFrame::Box | QFrame::Sunken);
    b->setGeometry(geometry);
    return b;
}

// Only gives a label the look of a link. It reacts to clicks once the constructor has installed
// the event filter on it and eventFilter has a branch for it.
QLabel* link(QWidget* parent, const QString& name, const QString& caption, const QColor& colour,
             const QRect& geometry)
{
    QLabel* l = label(parent, name, caption);
    l->setFont(arial(11, false));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    l->setCursor(Qt::PointingHandCursor);
    l->setGeometry(geometry);
    return l;
}

}  // namespace

TFormSelectEditMosely::TFormSelectEditMosely(QWidget* parent) : QWidget(parent)
{
    initWindow(this, QStringLiteral("FormSelectEditMosely"), QStringLiteral("Data base access"),
               kSelectClientWidth, kSelectClientHeight);
    orvane::ui::fillOnActivation(this, [this] { FormActivate(this); });
    // setWindowFlags replaces all earlier flags. CustomizeWindowHint switches off the default
    // title bar buttons, so just the title and the close button are asked for. Staying on top
    // keeps the launcher in reach while the walk works in the main window.
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(kSelectClientWidth, kSelectClientHeight);

    // Three rows of links and a line for the change mark; the step and wait texts take
    // the place of the restore link while it is hidden.
    const QRect row1(3, 3, 140, 20), row2(3, 26, 118, 20), row3(3, 49, 140, 20);
    Bevel1 = bevel(this, QStringLiteral("Bevel1"), row1);
    // The link is one pixel smaller on each side than its bevel, so the frame stays visible around
    // it: (3, 3, 140, 20) becomes (4, 4, 138, 18).
    LabelMoseley = link(this, QStringLiteral("LabelMoseley"), QStringLiteral("  Moseley-Plot..."),
                        Qt::blue, row1.adjusted(1, 1, -1, -1));
    Bevel2 = bevel(this, QStringLiteral("Bevel2"), row2);
    LabelEdit = link(this, QStringLiteral("LabelEdit"), QStringLiteral("  Edit data base..."),
                     Qt::blue, row2.adjusted(1, 1, -1, -1));

    SpeedButtonNext = named<QToolButton>(this, QStringLiteral("SpeedButtonNext"));
    SpeedButtonNext->setArrowType(Qt::RightArrow);
    SpeedButtonNext->setAutoRaise(true);
    // Row 2 is narrower than the others to make room for this button: it ends at 3 + 118 = 121,
    // and the button starts at 124.
    SpeedButtonNext->setGeometry(124, 27, 18, 18);
    SpeedButtonNext->hide();

    Bevel3 = bevel(this, QStringLiteral("Bevel3"), row3);
    Bevel3->hide();
    LabelStoreDat = link(this, QStringLiteral("LabelStoreDat"), QStringLiteral("Restore: OrvaneData3.dat"),
                         QColor(0, 128, 0), row3.adjusted(1, 1, -1, -1));
    LabelStoreDat->setAlignment(Qt::AlignCenter);
    LabelStoreDat->hide();

    LabelStep = label(this, QStringLiteral("LabelStep"));
    LabelStep->setFont(arial(11, true));
    LabelStep->setGeometry(row3);
    LabelStep->setAlignment(Qt::AlignCenter);
    LabelStep->hide();

    LabelChanged = label(this, QStringLiteral("LabelChanged"));
    LabelChanged->setFont(arial(11, true));
    {
        QPalette p = LabelChanged->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        LabelChanged->setPalette(p);
    }
    LabelChanged->setGeometry(3, 70, 140, 14);
    LabelChanged->setAlignment(Qt::AlignCenter);
    LabelChanged->hide();

    // Over the whole window.
    PanelWait = label(this, QStringLiteral("PanelWait"),
                      LanguageGerman ? QStringLiteral("Bitte warten!") : QStringLiteral("Please wait!"));
    PanelWait->setFont(arial(13, true));
    PanelWait->setAlignment(Qt::AlignCenter);
    PanelWait->setAutoFillBackground(true);
    PanelWait->setStyleSheet(QStringLiteral("background: yellow;"));
    // Created after the other children, so it lies above them; resizeEvent keeps it as large as
    // the window.
    PanelWait->setGeometry(rect());
    PanelWait->hide();

    for (QLabel* l : {LabelMoseley, LabelEdit, LabelStoreDat})
        l->installEventFilter(this);
    connect(SpeedButtonNext, &QToolButton::clicked, this, [this] { SpeedButtonNextClick(this); });

    FormCreate(this);
}

void TFormSelectEditMosely::FormCreate(QObject*)
{
    if (ORVANE)
        setWindowIcon(ORVANE->windowIcon());
}

void TFormSelectEditMosely::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Needs PanelWait to exist. Qt holds back the resize event of a hidden widget until it is
    // shown, so the sizes set in the constructor do not lead here too early.
    PanelWait->setGeometry(rect());
}

void TFormSelectEditMosely::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored; the position is then kept. Otherwise the launcher is centred: main window at x =
    // 100 and 1000 wide gives 100 + (1000 - 146) / 2 = 527.
    if (ORVANE && !event->spontaneous()) {
        const QRect main = ORVANE->geometry();
        orvane::ui::placeInsideScreen(this, QPoint(main.x() + (main.width() - width()) / 2, main.y() + (main.height() - height()) / 2));
    }
}

bool TFormSelectEditMosely::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* w = static_cast<QWidget*>(watched);
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // An event filter also sees mouse events of disabled widgets, so without the isEnabled
        // test LabelMoseley would still react during the walk.
        if (mouse->button() == Qt::LeftButton && w->isEnabled()
            && w->rect().contains(mouse->position().toPoint())) {
            if (watched == LabelMoseley)
                LabelMoseleyClick(LabelMoseley);
            else if (watched == LabelEdit)
                LabelEditClick(LabelEdit);
            else if (watched == LabelStoreDat)
                LabelStoreDatClick(LabelStoreDat);
            else
                return QWidget::eventFilter(watched, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormSelectEditMosely::FormActivate(QObject*)
{
    const ms::LauncherTexts t = ms::LauncherWindowTexts(LanguageGerman);
    LabelStoreDat->setToolTip(t.labelStoreDatHint);
    LabelMoseley->setToolTip(t.labelMoseleyHint);
    LabelEdit->setToolTip(t.labelEditHint);
    SpeedButtonNext->setToolTip(t.nextHintAtRest);
    PanelWait->setText(t.panelWait);
    // The text doubles as the flag: any non-empty text means that the tables were changed, and it
    // is replaced by the wording for the current language.
    if (!LabelChanged->text().isEmpty()) {
        LabelChanged->setText(t.labelChanged);
        LabelChanged->show();
    }
}

void TFormSelectEditMosely::LabelMoseleyClick(QObject*)
{
    // processMessages below can deliver another click on the link while this call is still
    // running; the flag makes that nested call return at once.
    if (plotting_)
        return;
    plotting_ = true;
    // isHidden asks for the label's own state, whereas isVisible would also be false when the
    // launcher itself is not shown.
    const bool changedShown = !LabelChanged->isHidden();
    LabelChanged->hide();
    LabelStoreDat->hide();
    Bevel3->hide();
    LabelStep->setText(ms::LauncherWindowTexts(LanguageGerman).stepWait);
    LabelStep->show();
    // Gives the wait text a chance to be painted before FillChart occupies the thread.
    orvane::sys::processMessages();

    if (FormMoseleyPlot)
        FormMoseleyPlot->FillChart();

    LabelStep->hide();
    if (changedShown)
        LabelChanged->show();
    plotting_ = false;
}

void TFormSelectEditMosely::LabelEditClick(QObject*)
{
    const ms::LauncherTexts t = ms::LauncherWindowTexts(LanguageGerman);
    // One walk takes four clicks. Click 1 offers the restore link and the arrow button, clicks 2
    // and 3 call EditClick and show the two step texts, and click 4 calls EditClick a last time
    // and returns Tag to 0. EditClick therefore runs three times per walk.
    ++Tag;
    if (Tag == 1) {
        LabelStoreDat->show();
        Bevel3->show();
        SpeedButtonNext->show();
        // Plotting would overwrite and then hide LabelStep, which shows the step of the walk, so
        // the link stays disabled until Tag returns to 0.
        LabelMoseley->setEnabled(false);
    }
    if (Tag > 1 && ORVANE)
        ORVANE->EditClick(this);
    if (Tag == 2) {
        LabelStoreDat->hide();
        Bevel3->hide();
        LabelStep->setText(t.step1);
        LabelStep->show();
        SpeedButtonNext->setToolTip(t.nextHintInWalk);
    }
    if (Tag == 3)
        LabelStep->setText(t.step2);
    // The restore link stays visible after the walk, so that the edited tables can be written to
    // the data file.
    if (Tag >= 4) {
        Tag = 0;
        LabelStep->hide();
        LabelMoseley->setEnabled(true);
        SpeedButtonNext->hide();
        LabelStoreDat->show();
        Bevel3->show();
        SpeedButtonNext->setToolTip(t.nextHintAtRest);
    }
    // The tables may have been edited: the engine must load its data again, and the data
    // file counts as stale.
    EngineDataLoaded = 0;
    EngineDataRebuildPending = 1;
    LabelChanged->hide();
}

void TFormSelectEditMosely::SpeedButtonNextClick(QObject* Sender)
{
    LabelEditClick(Sender);
}

void TFormSelectEditMosely::LabelStoreDatClick(QObject*)
{
    PanelWait->setText(ms::LauncherWindowTexts(LanguageGerman).panelWait);
    PanelWait->raise();
    PanelWait->show();
    // The build below runs in this thread, so the panel must get its paint event now.
    orvane::sys::processMessages();
    // Without ElementSelection the result is -1, which is handled like a failed build: the panel
    // goes, the launcher closes and nothing is loaded. Only a result of 0 leads to
    // LoadDataForEngine.
    const int result = ElementSelection ? ElementSelection->WriteEngineDataBase() : -1;
    PanelWait->hide();
    close();
    if (result == 0 && ElementSelection)
        ElementSelection->LoadDataForEngine();
}
