#pragma once

#include "Domain/SessionService.h"
#include "Platform/Clock.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

// The once-a-second timeline of the running work session, shared by every view that shows its
// time (the timer page and the closed-notch ring and time, on every display), so they all
// redraw on one wake-up.
//
// It ticks only while at least one view watches (views watch while they are shown) and a
// session runs unpaused with something left to show: a paused session's time stands still, and
// a planned session at 00:00 waits for the session service to finish it. Each tick falls just
// after the moment the shown whole second changes, so a tick always moves the clock text.
// A change of the session state is not a tick: views follow stateChanged() themselves.
//
// Given a tick source (the session service's own clock, whose checks fall on the same moments),
// the timeline keeps no timer of its own and ticks on that clock's checks under the same rule,
// so showing the session's time adds no wake-up to the session clock's.
// The timeline, like the session service and the clock it is given, must outlive its views.
class SessionTimeline : public QObject
{
    Q_OBJECT
public:
    // Connects `onTick` to the source's ticks for as long as `context` lives.
    using TickSource = std::function<void(QObject *context, std::function<void()> onTick)>;

    SessionTimeline(SessionService &sessions, Clock &clock, QObject *parent = nullptr);
    SessionTimeline(SessionService &sessions, Clock &clock, const TickSource &ticks, QObject *parent = nullptr);
    ~SessionTimeline() override;

    SessionService &sessions() const { return m_sessions; }
    Clock &clock() const { return m_clock; }

    // A view starts (true) or stops (false) watching; repeated calls are harmless. A watcher
    // must stop before it is destroyed.
    void setWatching(const QObject *watcher, bool watching);
    bool isTicking() const { return m_ticking; }

    // How long after `now` the shown value of `record` next changes (its remaining time for a
    // planned session, else its elapsed time, both rounded up to the whole second), plus a
    // millisecond so the change has happened; none while paused, finished, or at 00:00 of a plan.
    static std::optional<double> secondsToNextChange(const SessionRecord &record, const QDateTime &now);

Q_SIGNALS:
    void tick();

private:
    void reschedule();
    void sourceTicked();

    SessionService &m_sessions;
    Clock &m_clock;
    QSet<const QObject *> m_watchers;
    ClockTimer m_timer;
    bool m_ticking = false;
    bool m_followsSource = false;
};
