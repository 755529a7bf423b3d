#pragma once

#include "Platform/CancelToken.h"
#include "GoogleCalendar/EventCopies.h"
#include "GoogleCalendar/EventDecoding.h"
#include "GoogleCalendar/GoogleAuthError.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QTimeZone>
#include <QUrl>

#include <QCoro/QCoroTask>

class Clock;
class HttpClient;

// The application's client of the Google Calendar API (v3): the events of a time window from
// an account's primary calendar, and the colours of its event labels. Keeps no state between
// calls; the access token comes from the caller each time.
class CalendarApi
{
public:
    // `base` is the API's base URL (scheme, host, port).
    CalendarApi(HttpClient &http, Clock &clock, QUrl base);

    // Meetings from 600 s before now to 86400 s after it, in the reply's order.
    QCoro::Task<GoogleResult<QList<MeetingCopy>>> fetchMeetings(QString accessToken, QString email,
                                                                 CancelToken cancel = {});
    // The events of the calendar month (in `zone`) that holds `instant`, in the reply's order.
    QCoro::Task<GoogleResult<QList<EventCopy>>> fetchEvents(QString accessToken, QString email, QDateTime instant,
                                                             QTimeZone zone, CancelToken cancel = {});
    // The raw "items" of one events request (at most 2500, no paging).
    QCoro::Task<GoogleResult<QJsonArray>> requestEvents(QString accessToken, QDateTime start, QDateTime end,
                                                        CancelToken cancel = {});
    // Label colours; empty whenever they cannot be had.
    QCoro::Task<EventDecoding::LabelColors> fetchLabelColors(QString accessToken, CancelToken cancel = {});

    // The month of `instant` in `zone`: its first instant and the next month's first instant.
    static std::pair<QDateTime, QDateTime> monthWindow(const QDateTime &instant, const QTimeZone &zone);
    // The events request for a window.
    QUrl eventsURL(const QDateTime &start, const QDateTime &end) const;

    // The "items" of an events reply body; a failure unless every item is an object.
    static GoogleResult<QJsonArray> eventItems(const QByteArray &body);
    // The label colours of a calendar reply body; empty when it holds none.
    static EventDecoding::LabelColors labelColors(const QByteArray &body);

private:
    HttpClient &m_http;
    Clock &m_clock;
    QUrl m_base;
};
