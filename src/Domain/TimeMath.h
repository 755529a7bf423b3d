#pragma once

#include <QDateTime>

#include <cmath>

// Time points are UTC QDateTimes (millisecond precision); durations are seconds as doubles.
namespace TimeMath {

inline double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

inline QDateTime addSeconds(const QDateTime &t, double seconds)
{
    return t.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

// Reference instant of the stored JSON and CSV forms that count seconds since 2001-01-01 UTC.
inline QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
}

inline double secondsSinceReference(const QDateTime &t)
{
    return secondsBetween(referenceDate(), t);
}

inline QDateTime fromSecondsSinceReference(double seconds)
{
    return addSeconds(referenceDate(), seconds);
}

}
