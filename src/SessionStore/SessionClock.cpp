// The parts of StoredSessionService that act without a command: the session clock, sleep,
// wake and quit, and the restore of an unfinished session at launch.
#include "SessionStore/StoredSessionService.h"

#include "Domain/TimeMath.h"
#include "SessionStore/Entities.h"
#include "SessionStore/StoreContext.h"

void StoredSessionService::startTick()
{
    // Replacing the handle cancels the previous clock; the handle dies with the service.
    m_tick = m_clock.after(1.0, [this] { checkTick(); });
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
    m_tick = m_clock.after(1.0, [this] { checkTick(); });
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
