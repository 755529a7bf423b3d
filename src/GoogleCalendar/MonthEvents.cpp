// Loading the events of months other than the current one.
#include "GoogleCalendar/GoogleCalendarService.h"

#include "Platform/Clock.h"

QCoro::Task<> GoogleCalendarService::loadMonth(const QDateTime &month)
{
    // Copied before the first suspension: the caller's date may be a temporary.
    const QDateTime asked = month;
    // Its requests are made with the service's lifetime token, so they end with the service.
    const CancelToken life = m_life;
    co_await ready();
    if (life.isCancelled())
        co_return;
    const QTimeZone zone = timeZone();
    const QDateTime monthStart = CalendarApi::monthWindow(asked, zone).first;
    // The current month is the sync's, shown from monthEvents.
    if (monthStart == CalendarApi::monthWindow(m_clock.now(), zone).first)
        co_return;

    QHash<QString, QList<EventCopy>> results;
    const QList<CalendarAccount> accounts = m_accounts;
    for (const CalendarAccount &account : accounts) {
        if (account.needsSignIn)
            continue;
        const QString email = account.id;
        bool fetched = false;
        const auto token = co_await accessToken(email, life);
        if (life.isCancelled())
            co_return;
        if (token) {
            const auto events = co_await m_api.fetchEvents(token.value(), email, monthStart, zone, life);
            if (life.isCancelled())
                co_return;
            if (events) {
                results.insert(email, events.value());
                fetched = true;
            }
        }
        // A passing failure keeps the account's copies from an earlier load of this month.
        if (!fetched) {
            const auto earlier = m_otherMonthLists.constFind(monthStart);
            if (earlier != m_otherMonthLists.cend() && earlier->contains(email))
                results.insert(email, earlier->value(email));
        }
    }
    m_otherMonthLists.insert(monthStart, results);

    const QStringList ids = accountIDs();
    QHash<QString, QList<EventCopy>> current;
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        if (ids.contains(it.key()))
            current.insert(it.key(), it.value());
    QList<CalendarEvent> events;
    for (const EventCopy &copy : pickBestCopies(current, ids))
        events.append(copy.event);
    std::sort(events.begin(), events.end(), &GoogleCalendarService::eventOrder);
    CalendarMonths months = m_otherMonths;
    months.insert(monthStart, events);
    setOtherMonths(months, true);
}
