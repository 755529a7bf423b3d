#include "Domain/SessionValues.h"

#include "Domain/HashHelpers.h"
#include "Domain/TimeMath.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

double SessionRecord::elapsed(const QDateTime &now) const
{
    const QDateTime reference = end ? *end : (pausedAt ? *pausedAt : now);
    const double result = TimeMath::secondsBetween(start, reference) - pausedTotal;
    return result >= 0 ? result : 0; // NaN compares false and gives 0
}

std::optional<double> SessionRecord::remaining(const QDateTime &now) const
{
    if (!plannedDuration)
        return std::nullopt;
    const double left = *plannedDuration - elapsed(now);
    return left >= 0 ? left : 0;
}

std::optional<double> SessionRecord::progress(const QDateTime &now) const
{
    if (!plannedDuration || !(*plannedDuration > 0))
        return std::nullopt;
    return std::min(elapsed(now) / *plannedDuration, 1.0);
}

size_t qHash(const SessionRecord &r, size_t seed)
{
    return HashHelpers::combine(seed, r.id, r.name, r.input, r.output, r.todoID, r.plannedDuration, r.start,
                                r.end, r.pausedTotal, r.pausedAt);
}

QString SessionNaming::defaultName(const QDateTime &date)
{
    // The system time zone as it is now; the POSIX locale keeps the digits and clock fixed.
    const QDateTime local = date.toTimeZone(QTimeZone::systemTimeZone());
    return QStringLiteral("Session ") + QLocale::c().toString(local, QStringLiteral("HH:mm"));
}

size_t qHash(const TodoItem &t, size_t seed)
{
    return HashHelpers::combine(seed, t.id, t.title, t.isDone, t.createdAt);
}
