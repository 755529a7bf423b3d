#pragma once

#include <QDateTime>

#include <cmath>

// Time points are UTC QDateTimes (millisecond precision); durations are seconds as doubles.
namespace TimeMath {

// The time points the system makes and keeps: from the first instant of year 1 up to, not
// including, the first instant of year 10000 (UTC), the years an ISO 8601 timestamp can write.
// Milliseconds since 1970-01-01 UTC.
inline constexpr qint64 earliestMSecs = -62'135'596'800'000;
inline constexpr qint64 endMSecs = 253'402'300'800'000;

inline bool isRepresentable(qint64 msecsSinceEpoch)
{
    return msecsSinceEpoch >= earliestMSecs && msecsSinceEpoch < endMSecs;
}

inline bool isRepresentable(const QDateTime &t)
{
    return t.isValid() && isRepresentable(t.toMSecsSinceEpoch());
}

// 0 when either time point is invalid. Computed in doubles: time points read from a damaged
// store can lie further apart than a 64-bit count of milliseconds reaches.
inline double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    if (!from.isValid() || !to.isValid())
        return 0;
    return (double(to.toMSecsSinceEpoch()) - double(from.toMSecsSinceEpoch())) / 1000.0;
}

// `t` plus `seconds`, rounded to the millisecond. An invalid QDateTime when `t` is not a
// representable time point, `seconds` is not a finite number, or the sum is not representable.
inline QDateTime addSeconds(const QDateTime &t, double seconds)
{
    if (!isRepresentable(t))
        return {};
    // Both ends lie in the representable span, so a larger step can only leave it; the check
    // also refuses NaN and infinities and keeps the rounding below within 64 bits.
    const double msecs = seconds * 1000.0;
    if (!(std::abs(msecs) <= double(endMSecs - earliestMSecs)))
        return {};
    const qint64 step = std::llround(msecs);
    if (!isRepresentable(t.toMSecsSinceEpoch() + step))
        return {};
    return t.addMSecs(step);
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
