// Small helpers the window classes share when they build their controls.
#pragma once

#include <QCheckBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>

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
