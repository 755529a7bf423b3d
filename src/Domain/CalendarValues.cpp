#include "Domain/CalendarValues.h"

#include "Domain/HashHelpers.h"

size_t qHash(const CalendarAccount &a, size_t seed)
{
    return HashHelpers::combine(seed, a.id, a.needsSignIn);
}

size_t qHash(const CalendarEvent &e, size_t seed)
{
    return HashHelpers::combine(seed, e.id, e.title, e.start, e.end, e.isAllDay, e.joinURL, e.accountEmail, e.notes,
                                e.location, e.color);
}

size_t qHash(const MeetingProvider &p, size_t seed)
{
    return HashHelpers::combine(seed, p.name, p.symbol, p.colorHex);
}

size_t qHash(const Meeting &m, size_t seed)
{
    return HashHelpers::combine(seed, m.id, m.title, m.start, m.end, m.joinURL, m.provider, m.accountEmail);
}

QString eventIdentity(const QString &uid, const QDateTime &start)
{
    // Integer division truncates toward zero, as the identity requires for starts before 1970.
    const qint64 seconds = start.toMSecsSinceEpoch() / 1000;
    return uid + QLatin1Char('|') + QString::number(seconds);
}
