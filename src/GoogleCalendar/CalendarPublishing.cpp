// Merging the accounts' copies and publishing meetings and month events.
#include "GoogleCalendar/GoogleCalendarService.h"

#include "GoogleCalendar/CalendarLog.h"
#include "Platform/Log.h"

Q_LOGGING_CATEGORY(lcCalendar, "app.nuvek.calendar")

namespace {
// Ids compare by Unicode scalar values after canonical composition (plain byte order for ASCII).
bool idLess(const QString &a, const QString &b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}
}

bool GoogleCalendarService::eventOrder(const CalendarEvent &a, const CalendarEvent &b)
{
    if (a.isAllDay != b.isAllDay)
        return a.isAllDay;
    if (a.start != b.start)
        return a.start < b.start;
    return idLess(a.id, b.id);
}

void GoogleCalendarService::publishMeetings()
{
    const QStringList ids = accountIDs();

    QHash<QString, QList<MeetingCopy>> meetingLists;
    QHash<QString, QList<EventCopy>> eventLists;
    for (const QString &id : ids) {
        if (const auto it = m_lists.constFind(id); it != m_lists.cend())
            meetingLists.insert(id, *it);
        if (const auto it = m_monthLists.constFind(id); it != m_monthLists.cend())
            eventLists.insert(id, *it);
    }

    QList<Meeting> meetings;
    for (const MeetingCopy &copy : pickBestCopies(meetingLists, ids))
        meetings.append(copy.meeting);
    // By start; meetings that start together in id order, so the list is stable.
    std::sort(meetings.begin(), meetings.end(), [](const Meeting &a, const Meeting &b) {
        return a.start != b.start ? a.start < b.start : idLess(a.id, b.id);
    });

    QList<CalendarEvent> events;
    for (const EventCopy &copy : pickBestCopies(eventLists, ids))
        events.append(copy.event);
    std::sort(events.begin(), events.end(), &GoogleCalendarService::eventOrder);
    setMonthEvents(events);

    for (const Meeting &meeting : meetings) {
        const QString start = meeting.start.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
        qCInfo(lcCalendar, "meeting %s at %s via %s in %s", Private::text(), qUtf8Printable(start),
               qUtf8Printable(meeting.provider.name), Private::text());
    }
    if (m_streamRequested)
        m_meetings.send(meetings);
}
