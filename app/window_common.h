// Small helpers the window classes share when they build their controls.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <utility>

namespace orvane::ui {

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
