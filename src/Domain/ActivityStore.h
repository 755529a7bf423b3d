#pragma once

#include "Domain/ActivityValues.h"

#include <QList>

#include <optional>

// Durable record of what was in front when. Not observable. Like every port it is implemented
// by one adapter object owned by the application, shared by all holders, and called on the
// main thread only.
class ActivityStore
{
public:
    virtual ~ActivityStore() = default;

    // Stores the interval durably. An interval that does not end after it starts is not stored.
    virtual void record(const ActivityInterval &interval) = 0;

    // The stored intervals that overlap the day, ordered by start, each clipped to the day.
    // A day is any time point within it: the calendar day in the user's time zone holding it.
    virtual QList<ActivityInterval> intervals(const QDateTime &day) = 0;

    // The start of the earliest day that holds a stored interval; none when nothing is stored.
    virtual std::optional<QDateTime> firstDay() = 0;

protected:
    ActivityStore() = default;
    Q_DISABLE_COPY_MOVE(ActivityStore)
};
