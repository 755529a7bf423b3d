#include "TimerFeature/SessionTimeline.h"

#include <cmath>

namespace {
// Lands the tick just past the change; also covers timers that count in whole milliseconds.
constexpr double settle = 0.001;
}

SessionTimeline::SessionTimeline(SessionService &sessions, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_sessions(sessions)
    , m_clock(clock)
{
    connect(&m_sessions, &SessionService::stateChanged, this, &SessionTimeline::reschedule);
}

SessionTimeline::SessionTimeline(SessionService &sessions, Clock &clock, const TickSource &ticks, QObject *parent)
    : SessionTimeline(sessions, clock, parent)
{
    m_followsSource = bool(ticks);
    if (ticks)
        ticks(this, [this] { sourceTicked(); });
}

SessionTimeline::~SessionTimeline() = default;

void SessionTimeline::sourceTicked()
{
    // The source's checks are placed on the session's whole seconds; the rule of when to tick
    // is the same as with a timer of our own.
    reschedule();
    if (m_ticking)
        Q_EMIT tick();
}

void SessionTimeline::setWatching(const QObject *watcher, bool watching)
{
    const qsizetype before = m_watchers.size();
    if (watching)
        m_watchers.insert(watcher);
    else
        m_watchers.remove(watcher);
    if ((before == 0) != m_watchers.isEmpty())
        reschedule();
}

std::optional<double> SessionTimeline::secondsToNextChange(const SessionRecord &record, const QDateTime &now)
{
    if (record.end || record.pausedAt)
        return std::nullopt;
    const double elapsed = record.elapsed(now);
    double step;
    if (const auto remaining = record.remaining(now)) {
        if (!(*remaining > 0))
            return std::nullopt;
        // ceil(remaining) drops when remaining reaches the whole second below it.
        step = *remaining - (std::ceil(*remaining) - 1);
    } else {
        // ceil(elapsed) rises as soon as elapsed passes a whole second.
        step = std::ceil(elapsed) - elapsed;
    }
    if (!std::isfinite(step) || step < 0 || step > 1)
        step = 1;
    // Whole milliseconds, rounded up, so a timer that truncates never fires before the change.
    return std::ceil((step + settle) * 1000.0) / 1000.0;
}

void SessionTimeline::reschedule()
{
    std::optional<double> delay;
    if (!m_watchers.isEmpty()) {
        const SessionState state = m_sessions.state();
        if (const SessionRecord *record = runningRecord(state))
            delay = secondsToNextChange(*record, m_clock.now());
    }
    m_ticking = delay.has_value();
    if (!delay || m_followsSource) {
        m_timer = ClockTimer();
        return;
    }
    m_timer = m_clock.after(*delay, [this] {
        Q_EMIT tick();
        reschedule();
    });
}
