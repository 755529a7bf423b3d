#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// A connected Google account; `id` is its e-mail address. The same account with another
// `needsSignIn` is another value.
struct CalendarAccount
{
    QString id;
    bool needsSignIn = false; // must be signed in again before it can be synchronised

    bool operator==(const CalendarAccount &) const = default;
};
size_t qHash(const CalendarAccount &a, size_t seed = 0);

// One event of an account's calendar. Copies of one event from several accounts share `id`
// (see eventIdentity) but differ in `accountEmail`, so they are unequal values.
struct CalendarEvent
{
    QString id;
    QString title;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    std::optional<QUrl> joinURL; // the video-call link, when the event has one
    QString accountEmail;        // the account whose calendar this copy came from
    QString notes;               // empty when none
    QString location;            // empty when none
    std::optional<qint64> color; // 0xRRGGBB, when the event has a colour of its own

    bool operator==(const CalendarEvent &) const = default;
};
size_t qHash(const CalendarEvent &e, size_t seed = 0);

// The video-call service of a join link.
struct MeetingProvider
{
    QString name;     // e.g. "Video call" for an unknown service
    QString symbol;   // symbol image name, e.g. "video.fill"
    QString colorHex; // "#RRGGBB"

    bool operator==(const MeetingProvider &) const = default;
};
size_t qHash(const MeetingProvider &p, size_t seed = 0);

// An event that has a video-call link.
struct Meeting
{
    QString id; // same form as a CalendarEvent id
    QString title;
    QDateTime start;
    QDateTime end;
    QUrl joinURL;
    MeetingProvider provider;
    QString accountEmail;

    bool operator==(const Meeting &) const = default;
};
size_t qHash(const Meeting &m, size_t seed = 0);

// The identity of an event occurrence: the iCalendar UID, "|", and the start as whole seconds
// since 1970-01-01 00:00:00 UTC, the fraction cut off toward zero ("uid|30", "uid|-30").
// Repeats of an event differ; copies of one event in several accounts share it. Stored data
// keeps these texts, so the form must not change.
QString eventIdentity(const QString &uid, const QDateTime &start);
