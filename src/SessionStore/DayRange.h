#pragma once

#include <QDateTime>

#include <optional>

// The calendar day, in the user's current time zone, that holds a time point: from its first
// instant to the first instant of the next day (23 or 25 hours on a daylight-saving change).
struct DayRange
{
    QDateTime start;
    QDateTime end;

    // None when the day's bounds cannot be formed (an invalid or out-of-range time point).
    static std::optional<DayRange> containing(const QDateTime &t)
    {
        if (!t.isValid())
            return std::nullopt;
        const QDate date = t.toLocalTime().date();
        const QDateTime start = date.startOfDay(Qt::LocalTime);
        const QDateTime end = date.addDays(1).startOfDay(Qt::LocalTime);
        if (!start.isValid() || !end.isValid())
            return std::nullopt;
        return DayRange{start.toUTC(), end.toUTC()};
    }
};
