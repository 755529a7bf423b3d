#pragma once

#include "Domain/CalendarValues.h"

#include <QList>

#include <functional>

// One event as the day timeline places it: clipped to the day, in a column of its cluster of
// overlapping events.
struct TimelineItem
{
    CalendarEvent event;
    QDateTime start; // the event's start, not before the day's start
    QDateTime end;   // the event's end, not after the day's end
    int column = 0;  // from 0, within the cluster
    int columns = 1; // the number of columns of the cluster

    bool operator==(const TimelineItem &) const = default;
};

namespace DayLayout {

// The minimum height of a block, in points; for packing every event lasts at least as long as
// this height stands for.
inline constexpr double minimumBlockHeight = 24;

// Packs `events` into clusters of overlapping events and, within a cluster, into columns:
// sorted by start, the longer first on equal starts (stable otherwise); an event takes the
// first column free at its start, and one that starts when the cluster's last event ends opens
// a new cluster. `hour` is the height of an hour in points.
QList<TimelineItem> layoutColumns(const QList<CalendarEvent> &events, const QDateTime &day, const QDateTime &dayEnd,
                                  double hour);

// The timed events of `source`, in their order, that overlap [dayStart, dayEnd). All-day
// events never reach the timeline; an event that crosses midnight belongs to both days.
QList<CalendarEvent> dayEvents(const QList<CalendarEvent> &source, const QDateTime &dayStart, const QDateTime &dayEnd);

// The fixed sample day shown during the guided tour while no account is signed in.
QList<CalendarEvent> sampleEvents(const QDateTime &dayStart);

// The event has a join link that may be opened (https or http); other join links are ignored.
bool hasJoinLink(const CalendarEvent &event);

// A meeting can be joined from 15 minutes before its start until its end.
bool isJoinable(const CalendarEvent &event, const QDateTime &now);

// The accessibility label of an event's block: "Standup, video call, 09:30 to 09:45, in progress".
QString blockLabel(const CalendarEvent &event, const QDateTime &now,
                   const std::function<QString(const QDateTime &)> &timeText);

} // namespace DayLayout
