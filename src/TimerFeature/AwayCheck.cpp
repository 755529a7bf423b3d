#include "TimerFeature/AwayCheck.h"

#include "Platform/SleepMonitor.h"

#include <algorithm>
#include <cmath>

namespace {
bool runsUnpaused(const SessionState &state)
{
    const SessionRecord *record = runningRecord(state);
    return record && !record->pausedAt;
}
}

AwayCheck::AwayCheck(AwayCheckEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_lastWake(m_env.clock.now())
{
    connect(&m_env.sessions, &SessionService::stateChanged, this, &AwayCheck::followState);
    if (m_env.sleepMonitor) {
        // A stretch that ends in sleep is not asked about; after a wake idle time counts from it.
        connect(m_env.sleepMonitor, &SleepMonitor::aboutToSleep, this, [this] { m_longest = 0; });
        connect(m_env.sleepMonitor, &SleepMonitor::didWake, this, [this] { m_lastWake = m_env.clock.now(); });
    }
    followState();
}

AwayCheck::~AwayCheck() = default;

void AwayCheck::followState()
{
    const bool eligible = runsUnpaused(m_env.sessions.state());
    if (eligible == m_polling) {
        if (!eligible)
            reset();
        return; // a change of the record that keeps it running (added paused time) keeps the rhythm
    }
    m_polling = eligible;
    if (!eligible) {
        m_nextPoll = ClockTimer();
        reset();
        return;
    }
    // The first poll runs on the next turn, not inside this change: a session resumed by the
    // wake from sleep changes state before the wake reaches the check, and a poll in between
    // would take the sleep for an away stretch.
    m_nextPoll = m_env.clock.after(0, [this] { poll(); });
}

void AwayCheck::reset()
{
    m_longest = 0;
    m_close = ClockTimer();
    setAway(std::nullopt);
}

void AwayCheck::poll()
{
    if (!runsUnpaused(m_env.sessions.state())) {
        m_polling = false;
        m_nextPoll = ClockTimer();
        reset();
        return;
    }
    m_nextPoll = m_env.clock.after(pollInterval, [this] { poll(); });
    const std::optional<double> input = m_env.idleSeconds ? m_env.idleSeconds() : std::nullopt;
    if (!input || !std::isfinite(*input))
        return;
    const double sinceWake = TimeMath::secondsBetween(m_lastWake, m_env.clock.now());
    const double idle = std::max(0.0, std::min(*input, sinceWake));
    if (idle >= threshold) {
        m_longest = std::max(m_longest, idle);
        return;
    }
    if (!(m_longest > 0))
        return;
    const double longest = m_longest;
    m_longest = 0;
    setAway(longest);
    if (m_lastAway != longest) {
        m_lastAway = longest;
        Q_EMIT lastAwayChanged();
    }
    // A new handle replaces, and so cancels, the close of an earlier question.
    m_close = m_env.clock.after(questionTime, [this] { closeQuestion(); });
}

void AwayCheck::closeQuestion()
{
    setAway(std::nullopt);
}

void AwayCheck::answer(bool active)
{
    if (!active && m_away)
        m_env.sessions.addPausedTime(*m_away);
    m_close = ClockTimer();
    setAway(std::nullopt);
}

void AwayCheck::dismiss()
{
    m_close = ClockTimer();
    setAway(std::nullopt);
}

void AwayCheck::setAway(std::optional<double> away)
{
    if (away == m_away)
        return;
    m_away = away;
    Q_EMIT awayChanged();
}
