// The demonstration window: while it is visible, the guided tour runs. Each tick of
// TimerDemo advances DemoStep and carries out that step's actions from the script
// (demo/demo_script.h) through the other windows' own handlers.
#pragma once

#include "app/tick_guard.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace orvane::demo {
struct Action;
}

class TFormDemo : public QWidget {
    Q_OBJECT
public:
    explicit TFormDemo(QWidget* parent = nullptr);

    QTimer* TimerDemo = nullptr;  // steps through the tour's script (1000 ms unless changed)
    QPushButton* ButtonStop = nullptr;
    QLabel* LabelComment = nullptr;
    QToolButton* ButtonShow = nullptr;    // the picture of the control the step exercises
    QLabel* LabelTopic = nullptr;
    QToolButton* ButtonNavi = nullptr;    // shown while stepping through the table
    QToolButton* ButtonWin = nullptr;     // shown while switching full screen / window
    QToolButton* ButtonUpDown = nullptr;  // shown while stepping through elements or values
    QLabel* LabelElement = nullptr;       // the element shown now
    QFrame* Bevel1 = nullptr;             // frame around the picture area
    QToolButton* SpeedButtonQuick = nullptr;  // down: quick forward play
    QPushButton* PanelComposer = nullptr;     // the composer trial offer at the end
    QToolButton* SpeedButtonPause = nullptr;  // down: paused
    QToolButton* SpeedButtonMovie1 = nullptr; // film animation: exactly one is enabled
    QToolButton* SpeedButtonMovie2 = nullptr;
    QToolButton* SpeedButtonMovie3 = nullptr;

    void FormCreate(QObject* Sender = nullptr);
    void FormActivate(QObject* Sender = nullptr);
    void TimerDemoTimer(QObject* Sender = nullptr);
    void SpeedButtonQuickClick(QObject* Sender = nullptr);
    void SpeedButtonPauseClick(QObject* Sender = nullptr);
    void ButtonStopClick(QObject* Sender = nullptr);
    void FormClose(QObject* Sender = nullptr);
    void PanelComposerClick(QObject* Sender = nullptr);
    void RotateMovieButtons();
    void ShowComposerTexts();

    // True while a tick's step runs (a tick falling due meanwhile is skipped).
    bool stepRunning() const { return tickGuard_.running(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Carries out one action of `step`; false when the tick must end at once (the tour
    // was stopped inside it).
    bool runAction(const orvane::demo::Action& action, int step);
    // One handler per kind of action (see runAction).
    bool runTourAction(const orvane::demo::Action& action, int step);
    bool runMainWindowAction(const orvane::demo::Action& action, int step);
    bool runWindowAction(const orvane::demo::Action& action, int step);
    bool runElementAction(const orvane::demo::Action& action, int step);
    bool runSearchAction(const orvane::demo::Action& action, int step);
    bool runControlAction(const orvane::demo::Action& action, int step);
    bool runSpectrumAction(const orvane::demo::Action& action, int step);
    bool runSettingAction(const orvane::demo::Action& action, int step);
    void massAbsorptionSweep();
    void endOfTour();
    // Restores what the tour changed in other windows (sizes, count rate, axis), ends
    // quick play and pause, and stops the timer. Used by Stop and by every close.
    void restoreAfterTour();
    void setCountRate(int cps);
    void setAxisMaximum(double counts);
    void restoreSpectrumSize();
    bool quick() const;
    QString text(const orvane::demo::Action& action) const;

    TickGuard tickGuard_;
    int savedSpectrumHeight_ = 0;
    int savedSpectrumWidth_ = 0;
};
