#pragma once

#include "Domain/CalendarValues.h"

#include <QString>

#include <optional>

// One account's copy of a meeting or an event, with that account's own standing towards it.
// Copies of one event in several accounts share the wrapped value's `id`.
struct MeetingCopy
{
    Meeting meeting;
    std::optional<QString> myStatus; // the account's answer to the invitation ("accepted", ...)
    bool organizerIsMe = false;

    const QString &id() const { return meeting.id; }
    const QString &accountEmail() const { return meeting.accountEmail; }
    bool operator==(const MeetingCopy &) const = default;
};

struct EventCopy
{
    CalendarEvent event;
    std::optional<QString> myStatus;
    bool organizerIsMe = false;

    const QString &id() const { return event.id; }
    const QString &accountEmail() const { return event.accountEmail; }
    bool operator==(const EventCopy &) const = default;
};
