#include "GoogleCalendar/EventDecoding.h"

#include "GoogleCalendar/MeetingLinks.h"

#include "Domain/LinkRules.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace EventDecoding {

namespace {

std::optional<QString> stringAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

QJsonObject objectAt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isObject() ? value.toObject() : QJsonObject();
}

}

std::optional<qint64> eventColor(int colorNumber)
{
    static const qint64 colors[] = {0x7986CB, 0x33B679, 0x8E24AA, 0xE67C73, 0xF6BF26, 0xF4511E,
                                    0x039BE5, 0x616161, 0x3F51B5, 0x0B8043, 0xD50000};
    if (colorNumber < 1 || colorNumber > 11)
        return std::nullopt;
    return colors[colorNumber - 1];
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(?:Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

std::optional<QDateTime> parseAllDayDate(const QString &text, const QTimeZone &zone)
{
    static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    // The day's first instant, also where midnight falls into a daylight-saving gap.
    const QDateTime start = date.startOfDay(zone);
    if (!start.isValid())
        return std::nullopt;
    return start.toUTC();
}

std::optional<EventTimes> eventTimes(const QJsonObject &event, const QTimeZone &zone)
{
    const QJsonObject start = objectAt(event, QStringLiteral("start"));
    const QJsonObject end = objectAt(event, QStringLiteral("end"));
    const auto startTime = stringAt(start, QStringLiteral("dateTime"));
    const auto endTime = stringAt(end, QStringLiteral("dateTime"));
    if (startTime && endTime) {
        const auto s = parseDateTime(*startTime);
        const auto e = parseDateTime(*endTime);
        if (s && e)
            return EventTimes{*s, *e, false};
    }
    const auto startDate = stringAt(start, QStringLiteral("date"));
    const auto endDate = stringAt(end, QStringLiteral("date"));
    if (startDate && endDate) {
        const auto s = parseAllDayDate(*startDate, zone);
        const auto e = parseAllDayDate(*endDate, zone);
        if (s && e)
            return EventTimes{*s, *e, true};
    }
    return std::nullopt;
}

std::optional<Attendance> attendance(const QJsonObject &event)
{
    if (stringAt(event, QStringLiteral("status")) == QStringLiteral("cancelled"))
        return std::nullopt;
    Attendance result;
    const QJsonValue attendees = event.value(QStringLiteral("attendees"));
    if (attendees.isArray()) {
        for (const QJsonValue &entry : attendees.toArray()) {
            if (!entry.isObject())
                continue;
            const QJsonObject attendee = entry.toObject();
            if (attendee.value(QStringLiteral("self")) != QJsonValue(true))
                continue;
            const auto status = stringAt(attendee, QStringLiteral("responseStatus"));
            if (status == QStringLiteral("declined"))
                return std::nullopt;
            result.myStatus = status;
            break;
        }
    }
    result.organizerIsMe = objectAt(event, QStringLiteral("organizer")).value(QStringLiteral("self")) == QJsonValue(true);
    return result;
}

std::optional<QString> joinLink(const QJsonObject &event)
{
    std::optional<QString> link = stringAt(event, QStringLiteral("hangoutLink"));
    if (!link) {
        const QJsonValue entryPoints = objectAt(event, QStringLiteral("conferenceData")).value(QStringLiteral("entryPoints"));
        for (const QJsonValue &entry : entryPoints.toArray()) {
            const QJsonObject point = entry.toObject();
            if (stringAt(point, QStringLiteral("entryPointType")) != QStringLiteral("video"))
                continue;
            link = stringAt(point, QStringLiteral("uri"));
            break;
        }
    }
    // Only a web link may become a join link: the Join button opens it with the system's
    // handler, and a calendar entry can carry any scheme.
    if (link && !LinkRules::isJoinLink(QUrl(*link, QUrl::TolerantMode)))
        link.reset();
    if (!link)
        link = MeetingLinks::findJoinLink(stringAt(event, QStringLiteral("location")));
    if (!link)
        link = MeetingLinks::findJoinLink(stringAt(event, QStringLiteral("description")));
    return link;
}

std::optional<QUrl> joinURL(const QJsonObject &event, const QString &email)
{
    const auto link = joinLink(event);
    if (!link)
        return std::nullopt;
    return MeetingLinks::withAuthUser(*link, email);
}

QString plainText(const QString &html)
{
    static const QRegularExpression breaks(QStringLiteral(R"(<br\s*\/?>|<\/(p|div|li|h\d)>)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
    static const QRegularExpression blankRuns(QStringLiteral("\n{3,}"));
    QString text = html;
    text.replace(breaks, QStringLiteral("\n"));
    text.remove(tags);
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(blankRuns, QStringLiteral("\n\n"));
    return text.trimmed();
}

std::optional<MeetingCopy> meetingCopy(const QJsonObject &event, const QString &email)
{
    const auto uid = stringAt(event, QStringLiteral("iCalUID"));
    if (!uid)
        return std::nullopt;
    const auto startText = stringAt(objectAt(event, QStringLiteral("start")), QStringLiteral("dateTime"));
    const auto endText = stringAt(objectAt(event, QStringLiteral("end")), QStringLiteral("dateTime"));
    const auto start = startText ? parseDateTime(*startText) : std::nullopt;
    const auto end = endText ? parseDateTime(*endText) : std::nullopt;
    if (!start || !end)
        return std::nullopt;
    const auto standing = attendance(event);
    if (!standing)
        return std::nullopt;
    const auto link = joinLink(event);
    if (!link)
        return std::nullopt;
    // The account changes only the query of a link, so the provider is that of the link as written.
    Meeting meeting{eventIdentity(*uid, *start),
                    stringAt(event, QStringLiteral("summary")).value_or(QStringLiteral("Meeting")),
                    *start,
                    *end,
                    MeetingLinks::withAuthUser(*link, email),
                    MeetingLinks::provider(*link).value_or(MeetingLinks::defaultProvider()),
                    email};
    return MeetingCopy{std::move(meeting), standing->myStatus, standing->organizerIsMe};
}

std::optional<EventCopy> eventCopy(const QJsonObject &event, const QTimeZone &zone, const QString &email,
                                   const LabelColors &labelColors)
{
    const auto uid = stringAt(event, QStringLiteral("iCalUID"));
    if (!uid)
        return std::nullopt;
    const auto times = eventTimes(event, zone);
    if (!times)
        return std::nullopt;
    const auto standing = attendance(event);
    if (!standing)
        return std::nullopt;

    QString location = stringAt(event, QStringLiteral("location")).value_or(QString()).trimmed();
    if (location.contains(QStringLiteral("://")))
        location.clear(); // a link is not a place

    std::optional<qint64> color;
    const auto label = stringAt(event, QStringLiteral("eventLabelId"));
    if (label && labelColors.contains(*label)) {
        color = labelColors.value(*label);
    } else if (const auto colorId = stringAt(event, QStringLiteral("colorId"))) {
        // The whole text, not up to a final line feed as "$" would allow.
        static const QRegularExpression decimal(QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?\d+)")));
        bool ok = false;
        const int number = decimal.match(*colorId).hasMatch() ? colorId->toInt(&ok) : 0;
        if (ok)
            color = eventColor(number);
    }

    CalendarEvent value{eventIdentity(*uid, times->start),
                        stringAt(event, QStringLiteral("summary")).value_or(QStringLiteral("Event")),
                        times->start,
                        times->end,
                        times->isAllDay,
                        joinURL(event, email),
                        email,
                        plainText(stringAt(event, QStringLiteral("description")).value_or(QString())),
                        location,
                        color};
    return EventCopy{std::move(value), standing->myStatus, standing->organizerIsMe};
}

}
