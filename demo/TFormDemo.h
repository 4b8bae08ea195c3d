// The demonstration window: while it is visible, the guided tour runs.
#pragma once

#include <QWidget>

class QTimer;
class QToolButton;

class TFormDemo : public QWidget {
    Q_OBJECT
public:
    explicit TFormDemo(QWidget* parent = nullptr);

    QToolButton* SpeedButtonMovie1 = nullptr;
    QToolButton* SpeedButtonMovie2 = nullptr;
    QToolButton* SpeedButtonMovie3 = nullptr;
    QTimer* TimerDemo = nullptr;  // steps through the tour's script

    void TimerDemoTimer(QObject* Sender = nullptr);
};
