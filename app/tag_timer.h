// A timer with an integer tag, as the program's one-shot timers carry one: the tag tells
// the tick handler what to do next (for example the data watchdog: 0 probe, 1 restart,
// 2 notice and restart).
#pragma once

#include <QTimer>

class TagTimer : public QTimer {
public:
    explicit TagTimer(int intervalMs, QObject* parent = nullptr) : QTimer(parent)
    {
        setInterval(intervalMs);
    }
    // Enabled = running; the program switches its timers on and off by this.
    void setEnabled(bool on)
    {
        if (!on) stop();
        else if (!isActive()) start();
    }
    bool enabled() const { return isActive(); }

    int Tag = 0;
};
