#pragma once

#include "Platform/IdleMonitor.h"

#include <QDateTime>

class Clock;

// IdleMonitor over a source that does not give the time since the last input but says when
// the user has been idle for a set time (the threshold) and when input comes back: the idle
// notifications of Wayland compositors and GNOME's idle monitor.
//
// idleSeconds() is none until the source answered (and again once it is lost), exact once the
// user has been idle for the threshold, and 0 below it: the source says nothing in between, so
// a reader can only compare with the threshold, which is what every reader does. The displays
// count as awake. A subclass reports what its source says through the protected calls.
class ThresholdIdleMonitor : public IdleMonitor
{
    Q_OBJECT
public:
    ThresholdIdleMonitor(Clock &clock, double thresholdSeconds, QObject *parent = nullptr);

    std::optional<double> idleSeconds() override;
    bool displaysAsleep() override { return false; }
    // Armed while the user is active, the watch reports on the next turn of the event loop:
    // the source tells of no input before the user has been idle again.
    void watchNextInput() override;
    void cancelWatch() override;

    double threshold() const { return m_threshold; }
    // Whether the source answers (idle time is known).
    bool isAnswering() const { return m_state != State::unknown; }

protected:
    // The source answers, and the user is active.
    void sourceReady();
    // The user has been idle for the threshold; `lastInput` is when the last input was.
    void becameIdle(const QDateTime &lastInput);
    // Input came back.
    void inputReturned();
    // The source stopped answering.
    void sourceLost();

    Clock &clock() const { return m_clock; }

private:
    enum class State { unknown, active, idle };

    Clock &m_clock;
    double m_threshold;
    State m_state = State::unknown;
    QDateTime m_lastInput;
    bool m_watching = false;
};
