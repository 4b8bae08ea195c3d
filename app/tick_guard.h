// Re-entry guard of a timer tick whose work lets window messages through: a tick that
// falls due while an earlier tick of the same timer is still running is skipped.
//
//     void TForm::TimerFooTimer(QObject*)
//     {
//         const TickGuard::Scope tick(fooGuard_);
//         if (!tick) return;   // an earlier tick is still running
//         ...
//     }
#pragma once

class TickGuard {
public:
    TickGuard() = default;
    TickGuard(const TickGuard&) = delete;
    TickGuard& operator=(const TickGuard&) = delete;

    // True while a tick holds the guard.
    bool running() const { return running_; }

    // Holds the guard for its lifetime when it was free; converts to false when it was
    // already held (the caller then returns without doing anything).
    class Scope {
    public:
        explicit Scope(TickGuard& guard) : guard_(guard), entered_(!guard.running_)
        {
            if (entered_)
                guard_.running_ = true;
        }
        ~Scope()
        {
            if (entered_)
                guard_.running_ = false;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        explicit operator bool() const { return entered_; }

    private:
        TickGuard& guard_;
        bool entered_;
    };

private:
    bool running_ = false;
};
