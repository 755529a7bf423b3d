#include "GoogleCalendar/CalendarApi.h"

#include "GoogleCalendar/GoogleEndpoints.h"
#include "GoogleCalendar/HttpClient.h"
#include "GoogleCalendar/QueryItems.h"
#include "Platform/Clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace {

QString internetDateTime(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

HttpClient::Headers bearer(const QString &accessToken)
{
    return {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + accessToken.toUtf8()}};
}

GoogleAuthError eventsRequestFailed()
{
    return GoogleAuthError::failed(QStringLiteral("events request failed"));
}

EventDecoding::LabelColors labelColorsOf(const QByteArray &body)
{
    EventDecoding::LabelColors colors;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return colors;
    const QJsonValue properties = document.object().value(QStringLiteral("labelProperties"));
    const QJsonValue labels = properties.toObject().value(QStringLiteral("eventLabels"));
    if (!properties.isObject() || !labels.isArray())
        return colors;
    // Anchored to the whole text: "$" would also match before a final line feed, which the
    // number reader then skips as white space.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9A-Fa-f]+")));
    for (const QJsonValue &entry : labels.toArray()) {
        const QJsonObject label = entry.toObject();
        const QJsonValue id = label.value(QStringLiteral("id"));
        const QJsonValue background = label.value(QStringLiteral("backgroundColor"));
        if (!id.isString() || !background.isString())
            continue;
        // Google writes "#rrggbb"; the first character is dropped whatever it is.
        const QString digits = background.toString().mid(1);
        bool ok = false;
        const qint64 value = hex.match(digits).hasMatch() ? digits.toLongLong(&ok, 16) : 0;
        if (ok && !colors.contains(id.toString()))
            colors.insert(id.toString(), value);
    }
    return colors;
}

}

CalendarApi::CalendarApi(HttpClient &http, Clock &clock, QUrl base)
    : m_http(http)
    , m_clock(clock)
    , m_base(std::move(base))
{
}

std::pair<QDateTime, QDateTime> CalendarApi::monthWindow(const QDateTime &instant, const QTimeZone &zone)
{
    const QDate day = instant.toTimeZone(zone).date();
    const QDate first(day.year(), day.month(), 1);
    return {first.startOfDay(zone).toUTC(), first.addMonths(1).startOfDay(zone).toUTC()};
}

QUrl CalendarApi::eventsURL(const QDateTime &start, const QDateTime &end) const
{
    QUrl url = GoogleEndpoints::resolve(m_base, QStringLiteral("/calendar/v3/calendars/primary/events"));
    const QList<QPair<QString, QString>> items{{QStringLiteral("timeMin"), internetDateTime(start)},
                                               {QStringLiteral("timeMax"), internetDateTime(end)},
                                               {QStringLiteral("singleEvents"), QStringLiteral("true")},
                                               {QStringLiteral("orderBy"), QStringLiteral("startTime")},
                                               {QStringLiteral("maxResults"), QStringLiteral("2500")}};
    url.setQuery(QString::fromLatin1(QueryItems::encode(items)), QUrl::StrictMode);
    return url;
}

QCoro::Task<GoogleResult<QJsonArray>> CalendarApi::requestEvents(QString accessToken, QDateTime start, QDateTime end,
                                                                CancelToken cancel)
{
    const QUrl url = eventsURL(start, end);
    const HttpClient::Headers headers = bearer(accessToken);
    auto response = co_await m_http.get(url, headers, cancel);
    if (!response)
        co_return response.error();
    if (response->status != 200)
        co_return eventsRequestFailed();
    co_return eventItems(response->body);
}

GoogleResult<QJsonArray> CalendarApi::eventItems(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return GoogleAuthError::invalidJSON(error.errorString());
    const QJsonValue items = document.object().value(QStringLiteral("items"));
    if (!document.isObject() || !items.isArray())
        return eventsRequestFailed();
    const QJsonArray array = items.toArray();
    for (const QJsonValue &item : array)
        if (!item.isObject())
            return eventsRequestFailed();
    return array;
}

QCoro::Task<GoogleResult<QList<MeetingCopy>>> CalendarApi::fetchMeetings(QString accessToken, QString email,
                                                                         CancelToken cancel)
{
    const QDateTime start = m_clock.now().addSecs(-600);
    const QDateTime end = m_clock.now().addSecs(86400);
    auto items = co_await requestEvents(accessToken, start, end, cancel);
    if (!items)
        co_return items.error();
    QList<MeetingCopy> copies;
    for (const QJsonValue &item : *items)
        if (auto copy = EventDecoding::meetingCopy(item.toObject(), email))
            copies.append(std::move(*copy));
    co_return copies;
}

QCoro::Task<GoogleResult<QList<EventCopy>>> CalendarApi::fetchEvents(QString accessToken, QString email,
                                                                      QDateTime instant, QTimeZone zone,
                                                                      CancelToken cancel)
{
    const auto [start, end] = monthWindow(instant, zone);
    auto items = co_await requestEvents(accessToken, start, end, cancel);
    if (!items)
        co_return items.error();
    // Asked only after the events arrived, never alongside them. A cancelled caller may be gone
    // with this client, so the request, which would fail at once anyway, is not made then.
    EventDecoding::LabelColors colors;
    if (!cancel.isCancelled())
        colors = co_await fetchLabelColors(accessToken, cancel);
    QList<EventCopy> copies;
    for (const QJsonValue &item : *items)
        if (auto copy = EventDecoding::eventCopy(item.toObject(), zone, email, colors))
            copies.append(std::move(*copy));
    co_return copies;
}

QCoro::Task<EventDecoding::LabelColors> CalendarApi::fetchLabelColors(QString accessToken, CancelToken cancel)
{
    const QUrl url = GoogleEndpoints::resolve(m_base, QStringLiteral("/calendar/v3/calendars/primary"));
    const HttpClient::Headers headers = bearer(accessToken);
    auto response = co_await m_http.get(url, headers, cancel);
    if (!response)
        co_return EventDecoding::LabelColors();
    co_return labelColorsOf(response->body);
}

EventDecoding::LabelColors CalendarApi::labelColors(const QByteArray &body)
{
    return labelColorsOf(body);
}
