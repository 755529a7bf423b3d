#include "SessionStore/StoredActivityStore.h"

#include "SessionStore/DayRange.h"
#include "SessionStore/Entities.h"
#include "SessionStore/StoreContext.h"
#include "SessionStore/StoreLog.h"

StoredActivityStore::StoredActivityStore(StoreContext &context)
    : m_context(context)
{
}

void StoredActivityStore::record(const ActivityInterval &interval)
{
    if (!interval.start.isValid() || !interval.end.isValid() || !(interval.end > interval.start))
        return;
    m_context.insert(std::make_shared<ActivityEntity>(interval));
    if (StoreStatus error = m_context.save())
        logSaveFailure(*error);
}

QList<ActivityInterval> StoredActivityStore::intervals(const QDateTime &day)
{
    const auto range = DayRange::containing(day);
    if (!range)
        return {};
    const FetchDescriptor overlapping{
        {{ActivityEntity::End, Comparison::greater, EntityObject::fromDate(range->start)},
         {ActivityEntity::Start, Comparison::less, EntityObject::fromDate(range->end)}},
        ActivityEntity::Start,
    };
    const auto rows = m_context.fetch<ActivityEntity>(overlapping);
    if (!rows)
        return {};
    QList<ActivityInterval> result;
    result.reserve(qsizetype(rows.value().size()));
    for (const auto &row : rows.value())
        result.append(row->interval(range->start, range->end));
    return result;
}

std::optional<QDateTime> StoredActivityStore::firstDay()
{
    const auto rows = m_context.fetch<ActivityEntity>(FetchDescriptor{{}, ActivityEntity::Start, true, 1});
    if (!rows || rows.value().empty())
        return std::nullopt;
    const auto range = DayRange::containing(rows.value().front()->interval().start);
    if (!range)
        return std::nullopt;
    return range->start;
}
