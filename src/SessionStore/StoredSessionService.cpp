#include "SessionStore/StoredSessionService.h"

#include "Domain/TimeMath.h"
#include "Platform/SleepMonitor.h"
#include "SessionStore/DayRange.h"
#include "SessionStore/Entities.h"
#include "SessionStore/StoreContext.h"
#include "SessionStore/StoreLog.h"

#include <cmath>

namespace {
std::optional<QString> trimmedText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
}

StoredSessionService::StoredSessionService(StoreContext &context, Clock &clock, SleepMonitor *sleepMonitor,
                                           QObject *parent)
    : SessionService(parent)
    , m_context(context)
    , m_clock(clock)
{
    restoreUnfinished();
    if (sleepMonitor) {
        connect(sleepMonitor, &SleepMonitor::aboutToSleep, this, &StoredSessionService::handleWillSleep);
        connect(sleepMonitor, &SleepMonitor::didWake, this, &StoredSessionService::handleDidWake);
    }
}

StoredSessionService::~StoredSessionService() = default;

void StoredSessionService::setState(SessionState state)
{
    if (state == m_state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void StoredSessionService::persist()
{
    if (StoreStatus error = m_context.save())
        logSaveFailure(*error);
    if (m_entity)
        setState(SessionRunning{m_entity->record()});
    else
        setState(SessionIdle{});
}

void StoredSessionService::start(const SessionDraft &draft)
{
    if (!std::holds_alternative<SessionIdle>(m_state))
        return;
    const QDateTime now = m_clock.now();
    SessionRecord record;
    record.id = QUuid::createUuid();
    record.name = trimmedText(draft.name).value_or(SessionNaming::defaultName(now));
    record.input = trimmedText(draft.input);
    record.todoID = draft.todoID;
    // A plan that is not a finite number, or whose end would not be a date the store can keep,
    // cannot be reached; such a session runs open-ended.
    if (draft.plannedDuration && TimeMath::addSeconds(now, *draft.plannedDuration).isValid())
        record.plannedDuration = draft.plannedDuration;
    record.start = now;
    m_entity = std::make_shared<SessionEntity>(record);
    m_context.insert(m_entity);
    persist();
    startTick();
}

void StoredSessionService::stop()
{
    if (std::holds_alternative<SessionIdle>(m_state) || !m_entity)
        return;
    const QDateTime now = m_clock.now();
    if (const auto pausedAt = m_entity->pausedAt()) {
        m_entity->setPausedTotal(m_entity->pausedTotal() + TimeMath::secondsBetween(*pausedAt, now));
        m_entity->setPausedAt(std::nullopt);
    }
    QDateTime end = now;
    if (const auto plan = m_entity->plannedDuration()) {
        // A session stopped after its plan ran out ends when the plan ran out. A planned end
        // that is not a date (kept by an older version or a damaged store) is never used.
        const double cap = *plan + m_entity->pausedTotal();
        if (cap < TimeMath::secondsBetween(m_entity->start(), now)) {
            if (const QDateTime plannedEnd = TimeMath::addSeconds(m_entity->start(), cap); plannedEnd.isValid())
                end = plannedEnd;
        }
    }
    m_entity->setEnd(end);
    m_tick.cancel();
    const std::shared_ptr<SessionEntity> finished = std::exchange(m_entity, nullptr);
    persist();
    m_finished.send(finished->record());
}

void StoredSessionService::pause()
{
    if (std::holds_alternative<SessionIdle>(m_state) || !m_entity || m_entity->pausedAt())
        return;
    m_entity->setPausedAt(m_clock.now());
    persist();
}

void StoredSessionService::resume()
{
    if (std::holds_alternative<SessionIdle>(m_state) || !m_entity)
        return;
    const auto pausedAt = m_entity->pausedAt();
    if (!pausedAt)
        return;
    m_entity->setPausedTotal(m_entity->pausedTotal() + TimeMath::secondsBetween(*pausedAt, m_clock.now()));
    m_entity->setPausedAt(std::nullopt);
    persist();
    startTick(); // the paused time moved the session's whole seconds
}

void StoredSessionService::addPausedTime(double seconds)
{
    if (std::holds_alternative<SessionIdle>(m_state) || !m_entity || m_entity->pausedAt())
        return;
    // A paused time that is not a finite number would make the record unstorable, and every
    // later save of the shared context would fail with it. One that moves the planned end
    // (start + plan + paused time; without a plan, start + paused time) off the dates the store
    // keeps could never be reached or written.
    if (!std::isfinite(seconds))
        return;
    const double total = m_entity->pausedTotal() + seconds;
    if (!TimeMath::addSeconds(m_entity->start(), m_entity->plannedDuration().value_or(0) + total).isValid())
        return;
    m_entity->setPausedTotal(total);
    persist();
    startTick(); // the added time moved the session's whole seconds
}

void StoredSessionService::discard()
{
    if (!m_entity)
        return;
    m_tick.cancel();
    m_context.remove(std::exchange(m_entity, nullptr));
    if (StoreStatus error = m_context.save())
        logSaveFailure(*error);
    setState(SessionIdle{});
}

QList<SessionRecord> StoredSessionService::sessions(const QDateTime &day)
{
    const auto range = DayRange::containing(day);
    if (!range)
        return {};
    const FetchDescriptor startedThatDay{
        {{SessionEntity::Start, Comparison::greaterOrEqual, EntityObject::fromDate(range->start)},
         {SessionEntity::Start, Comparison::less, EntityObject::fromDate(range->end)}},
        SessionEntity::Start,
    };
    const auto rows = m_context.fetch<SessionEntity>(startedThatDay);
    if (!rows)
        return {};
    QList<SessionRecord> result;
    result.reserve(qsizetype(rows.value().size()));
    for (const auto &row : rows.value())
        result.append(row->record());
    return result;
}

AsyncStream<SessionRecord> StoredSessionService::finishedSessions()
{
    return m_finished.request();
}
