#pragma once

#include "GoogleCalendar/EventCopies.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrl>

#include <optional>

// Turns one event object of the Calendar API ("items" of an events reply) into one account's
// copy of it. Pure functions: they read their arguments and nothing else.
namespace EventDecoding {

// Label id → 0xRRGGBB.
using LabelColors = QHash<QString, qint64>;

// The colours of the API's event colour numbers 1 to 11.
std::optional<qint64> eventColor(int colorNumber);

// An internet date-time ("2025-03-01T08:00:00Z", or with an offset such as "-07:00").
std::optional<QDateTime> parseDateTime(const QString &text);
// An all-day date ("2025-03-03") as the start of that day in `zone`.
std::optional<QDateTime> parseAllDayDate(const QString &text, const QTimeZone &zone);

struct EventTimes
{
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
};
// Timed when both ends have a readable "dateTime", else all-day when both have a readable "date".
std::optional<EventTimes> eventTimes(const QJsonObject &event, const QTimeZone &zone);

struct Attendance
{
    std::optional<QString> myStatus;
    bool organizerIsMe = false;
};
// Nothing when the event is left out: cancelled, or declined by the account's own attendee.
std::optional<Attendance> attendance(const QJsonObject &event);

// The join link as written in the event: "hangoutLink", else the first video entry point, else
// the first provider link in "location", then in "description". Only http and https links count.
std::optional<QString> joinLink(const QJsonObject &event);
// The join link as a URL; Google Meet links carry the account.
std::optional<QUrl> joinURL(const QJsonObject &event, const QString &email);

// Plain text of an HTML description: line breaks for <br> and block ends, no tags, six
// entities decoded ("&amp;" last, so "&amp;lt;" reads "&lt;"), at most one blank line in a row.
QString plainText(const QString &html);

std::optional<MeetingCopy> meetingCopy(const QJsonObject &event, const QString &email);
std::optional<EventCopy> eventCopy(const QJsonObject &event, const QTimeZone &zone, const QString &email,
                                   const LabelColors &labelColors);

}
