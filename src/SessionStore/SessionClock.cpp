// The parts of StoredSessionService that act without a command: the session clock, sleep,
// wake and quit, and the restore of an unfinished session at launch.
#include "SessionStore/StoredSessionService.h"

#include "Domain/TimeMath.h"
#include "SessionStore/Entities.h"
#include "SessionStore/StoreContext.h"

#include <algorithm>
#include <cmath>

namespace {

// Lands a check just past a change of the shown second, in whole milliseconds rounded up, so a
// timer that counts milliseconds never fires before the change.
constexpr double settle = 0.001;

double wholeMilliseconds(double seconds)
{
    // The nanosecond taken off keeps a rounding error of the sum from adding a millisecond.
    return std::ceil(seconds * 1000.0 - 1e-6) / 1000.0;
}

// Seconds from `now` to the next check. While the session runs unpaused the check falls just
// after its shown time (the remaining time of a plan, else the elapsed time, each rounded up to
// the whole second) next changes, so the views that redraw on ticked() move at every check and
// need no timer of their own; the last second of a plan ends exactly at the planned end. A
// paused session is checked once a second.
double secondsToNextCheck(const SessionRecord &record, const QDateTime &now)
{
    if (record.pausedAt || record.end)
        return 1.0;
    double step;
    if (const auto remaining = record.remaining(now)) {
        if (!(*remaining > 0))
            return 1.0;
        if (*remaining <= 1)
            return std::max(wholeMilliseconds(*remaining), settle);
        step = *remaining - (std::ceil(*remaining) - 1);
    } else {
        const double elapsed = record.elapsed(now);
        step = std::ceil(elapsed) - elapsed;
    }
    if (!std::isfinite(step) || step < 0 || step > 1)
        step = 1;
    return wholeMilliseconds(step + settle);
}

}

void StoredSessionService::startTick()
{
    const SessionRecord *record = runningRecord(m_state);
    const double delay = record ? secondsToNextCheck(*record, m_clock.now()) : 1.0;
    // Replacing the handle cancels the previous clock; the handle dies with the service.
    m_tick = m_clock.after(delay, [this] { checkTick(); });
}

void StoredSessionService::checkTick()
{
    const SessionRecord *record = runningRecord(m_state);
    if (!record)
        return; // the clock stops by itself once no session runs
    if (!record->pausedAt) {
        const auto remaining = record->remaining(m_clock.now());
        if (remaining && *remaining == 0) {
            stop(); // ends the session at start + plan + paused time and cancels this clock
            return;
        }
    }
    startTick();
    Q_EMIT ticked(); // after the next check is set, so a receiver that stops the session ends it
}

void StoredSessionService::handleWillSleep()
{
    const SessionRecord *record = runningRecord(m_state);
    if (!record || record->pausedAt)
        return; // a session the user paused stays theirs to resume
    m_pausedBySleep = true;
    pause();
}

void StoredSessionService::handleDidWake()
{
    if (!m_pausedBySleep)
        return;
    m_pausedBySleep = false;
    resume();
}

void StoredSessionService::handleWillTerminate()
{
    pause();
}

void StoredSessionService::restoreUnfinished()
{
    const auto rows = m_context.fetch<SessionEntity>(
        FetchDescriptor{{{SessionEntity::End, Comparison::isAbsent}}, SessionEntity::Start, false, 1});
    if (!rows || rows.value().empty())
        return;
    m_entity = rows.value().front();
    const QDateTime now = m_clock.now();
    const SessionRecord record = m_entity->record();
    const auto remaining = record.remaining(now);
    if (!record.plannedDuration || (remaining && *remaining > 0)) {
        persist();
        startTick();
        return;
    }
    // The plan ran out while the application was not running: close it when it ran out, or now
    // when that moment is not a date (kept by an older version or a damaged store).
    const QDateTime plannedEnd = TimeMath::addSeconds(record.start, *record.plannedDuration + record.pausedTotal);
    m_entity->setEnd(plannedEnd.isValid() ? plannedEnd : now);
    m_entity.reset();
    persist();
}
