// Small helpers the window classes share when they build their controls.
#pragma once

#include "app/program_state.h"
#include "app/screen_placement.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <utility>

namespace orvane::ui {

// Arial of a pixel size, bold or not: the font the tool windows are laid out for.
inline QFont arial(int pixels, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The English or the German text, as the program's language is set.
inline QString tr2(const char* english, const char* german)
{
    return LanguageGerman ? QString::fromUtf8(german) : QString::fromUtf8(english);
}

// A top-level tool window with its object name, caption and design size (client pixels).
inline void initWindow(QWidget* w, const QString& objectName, const QString& caption,
                       int width, int height)
{
    w->setObjectName(objectName);
    w->setWindowFlag(Qt::Window, true);
    w->setWindowTitle(caption);
    w->resize(width, height);
}

// When a window fills itself: on each activation, or also each time it is shown. A window
// manager that prevents focus stealing shows a window without activating it, so a window
// the program opens with texts that depend on the moment fills itself when shown as well.
enum class FillOn { Activation, ShowAndActivation };

// Watches one window and calls its fill handler (its FormActivate) at the moments `when`
// names. Owned by the window.
class ActivationFill : public QObject {
public:
    ActivationFill(QWidget* window, std::function<void()> fill, FillOn when)
        : QObject(window), window_(window), fill_(std::move(fill)), when_(when)
    {
        window->installEventFilter(this);
    }

protected:
    // Runs before the window's own event handlers; none of them feeds the fill handlers.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_) {
            if (event->type() == QEvent::ActivationChange && window_->isActiveWindow())
                fill_();
            else if (event->type() == QEvent::Show && when_ == FillOn::ShowAndActivation)
                fill_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    std::function<void()> fill_;
    FillOn when_;
};

// Calls `fill` whenever `window` becomes the active window (and, with ShowAndActivation,
// whenever it is shown).
inline void fillOnActivation(QWidget* window, std::function<void()> fill,
                             FillOn when = FillOn::Activation)
{
    new ActivationFill(window, std::move(fill), when);
}

// Connects a checkable menu item whose handler toggles the check mark itself: the mark Qt
// toggled on the click is put back first, so the handler sees the state before it.
template <typename Handler>
void connectToggling(QAction* a, QObject* context, Handler handler)
{
    QObject::connect(a, &QAction::triggered, context, [a, handler] {
        {
            const QSignalBlocker block(a);
            a->setChecked(!a->isChecked());
        }
        handler();
    });
}

// The frame size top-level window `w` has, or will have once it is shown and decorated (an
// assumed decoration before that), for the size its layout allows.
inline QSize expectedFrameSize(const QWidget* w)
{
    QSize client = w->size().expandedTo(w->minimumSizeHint()).boundedTo(w->maximumSize());
    if (w->layout() && w->layout()->sizeConstraint() == QLayout::SetFixedSize)
        client = w->layout()->totalSizeHint();  // a fixed border: the layout's size
    const QRect frame = w->frameGeometry(), inner = w->geometry();
    const QMargins margins = frame != inner ? QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                                                       frame.right() - inner.right(), frame.bottom() - inner.bottom())
                                            : orvane::app::EstimatedFrame();
    return orvane::app::FrameSize(client, margins);
}

// The available area (without panels and docks) of the screen under `at`; of the primary
// screen when no screen is there.
inline QRect availableAreaAt(QPoint at)
{
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Moves top-level window `w` so that its frame stands at `wanted`, pulled wholly inside the
// available area of the screen there: a stored position that lies partly off the screen
// (another screen size, a removed monitor) comes back inside.
inline void placeInsideScreen(QWidget* w, QPoint wanted)
{
    // A layout that fixes the window's size would set it at the window's next show; under X11
    // that resize turns the place given here, meant for the frame, into the client area's,
    // and a window placed at the top edge gets its title bar above the screen. The size is
    // settled before the move.
    if (w->isHidden() && w->layout() && w->layout()->sizeConstraint() == QLayout::SetFixedSize)
        w->layout()->activate();
    const QSize frame = expectedFrameSize(w);
    const QRect area = availableAreaAt(wanted + QPoint(frame.width() / 2, frame.height() / 2));
    w->move(orvane::app::PullInside(wanted, frame, area));
}

// Keeps a modal dialog in front of the program's stay-on-top tool windows and wholly on
// the screen: it joins their layer (a newer window of the layer comes in front), and when it
// is shown its frame is pulled inside the available area of the screen it opens on.
class DialogInFront : public QObject {
public:
    explicit DialogInFront(QWidget* dialog) : QObject(dialog), dialog_(dialog)
    {
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == dialog_ && event->type() == QEvent::Show) {
            placeInsideScreen(dialog_, dialog_->frameGeometry().topLeft());
            // A window manager stacks a window that is transient for a normal window with
            // that window, below stay-on-top windows raised later: the dialog stands alone
            // (it stays modal to the whole program).
            if (QWindow* handle = dialog_->windowHandle())
                handle->setTransientParent(nullptr);
            // Standing alone, it may be placed by the window manager's own rule: once mapped
            // it goes over the middle of the window that opened it, inside the screen, and
            // is raised and activated (a manager that keeps new windows from stealing the
            // focus maps them below the focused tool window).
            const QWidget* opener = dialog_->parentWidget() ? dialog_->parentWidget()->window() : nullptr;
            const QPoint centre = opener ? opener->frameGeometry().center() : dialog_->frameGeometry().center();
            QTimer::singleShot(0, dialog_, [d = dialog_, centre] {
                const QSize frame = d->frameGeometry().size();
                placeInsideScreen(d, centre - QPoint(frame.width() / 2, frame.height() / 2));
                d->raise();
                d->activateWindow();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* dialog_;
};

// Every file, print and page dialog the program opens goes through here before exec().
inline void keepDialogInFront(QWidget* dialog)
{
    new DialogInFront(dialog);
}

// A window without a stored position: centred on the primary screen's available area.
inline void placeCentredOnScreen(QWidget* w)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    w->move(orvane::app::CentreInside(expectedFrameSize(w), screen ? screen->availableGeometry() : QRect()));
}

template <typename T, typename... Args>
T* named(QWidget* parent, const QString& name, Args&&... args)
{
    T* c = new T(std::forward<Args>(args)..., parent);
    c->setObjectName(name);
    return c;
}

inline QLabel* label(QWidget* parent, const QString& name, const QString& caption = {})
{
    return named<QLabel>(parent, name, caption);
}

inline QToolButton* speedButton(QWidget* parent, const QString& name, const QString& text,
                                bool checkable = false)
{
    auto* b = named<QToolButton>(parent, name);
    b->setText(text);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

}  // namespace orvane::ui
