#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <memory>

namespace DateSkeleton {
class Formatter;
}

// The user's calendar as the calendar card reckons with it: a time zone for days and months and
// a locale for the first weekday, the weekend and every date text. Date texts that QLocale has
// no pattern for (a skeleton such as "weekday and day of month", or hour and minute in the
// locale's 12/24-hour habit) come from ICU's pattern generator. Cheap to copy; formatters are
// made once per pattern and shared by the copies.
class CalendarSystem
{
public:
    explicit CalendarSystem(QTimeZone zone = QTimeZone::systemTimeZone(), QLocale locale = QLocale());

    const QTimeZone &zone() const { return m_zone; }
    const QLocale &locale() const { return m_locale; }

    // `t` in the calendar's time zone.
    QDateTime local(const QDateTime &t) const { return t.toTimeZone(m_zone); }
    // Local midnight of the day / of the first day of the month that contains `t`.
    QDateTime startOfDay(const QDateTime &t) const;
    QDateTime startOfMonth(const QDateTime &t) const;
    // Local midnight `days` calendar days after the day of `t`.
    QDateTime addDays(const QDateTime &t, int days) const;
    // The same local time `months` calendar months later (the day clamped to the month's end).
    QDateTime addMonths(const QDateTime &t, int months) const;
    // The first instant of `month` (1…12) of `year`.
    QDateTime monthStart(int year, int month) const;
    bool sameDay(const QDateTime &a, const QDateTime &b) const;
    bool sameMonth(const QDateTime &a, const QDateTime &b) const;

    // The locale's first day of the week (Qt::Monday … Qt::Sunday).
    Qt::DayOfWeek firstWeekday() const { return m_locale.firstDayOfWeek(); }
    bool isWeekend(const QDateTime &t) const;
    // The very short standalone name of a weekday ("M", "T"…).
    QString weekdayLetter(Qt::DayOfWeek day) const;

    // "March"
    QString monthName(const QDateTime &t) const { return format(t, "LLLL"); }
    // "Mar"
    QString shortMonthName(const QDateTime &t) const { return format(t, "LLL"); }
    // "2026", without digit grouping
    QString yearText(const QDateTime &t) const { return format(t, "y"); }
    // The full weekday and the day of the month, in the locale's order ("Monday 2").
    QString weekdayAndDay(const QDateTime &t) const { return format(t, "EEEEd"); }
    // Two-digit hour (with AM/PM where the locale uses a 12-hour clock) and two-digit minute:
    // "09:00" or "09:00 AM".
    QString timeText(const QDateTime &t) const { return format(t, "jjmm"); }
    // The locale's short time style ("9:41 AM", "09:41").
    QString shortTime(const QDateTime &t) const;

    // `t` formatted with the best pattern the locale has for `skeleton` (ICU skeleton syntax).
    QString format(const QDateTime &t, const char *skeleton) const;

private:
    QTimeZone m_zone;
    QLocale m_locale;
    std::shared_ptr<std::unique_ptr<DateSkeleton::Formatter>> m_formatters; // made on first use
};
