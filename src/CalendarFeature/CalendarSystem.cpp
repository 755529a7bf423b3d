#include "CalendarFeature/CalendarSystem.h"

#include "DesignSystem/DateSkeleton.h"

CalendarSystem::CalendarSystem(QTimeZone zone, QLocale locale)
    : m_zone(std::move(zone))
    , m_locale(std::move(locale))
{
    if (!m_zone.isValid())
        m_zone = QTimeZone::utc();
    m_formatters = std::make_shared<std::unique_ptr<DateSkeleton::Formatter>>();
}

QDateTime CalendarSystem::startOfDay(const QDateTime &t) const
{
    return local(t).date().startOfDay(m_zone);
}

QDateTime CalendarSystem::startOfMonth(const QDateTime &t) const
{
    const QDate d = local(t).date();
    return QDate(d.year(), d.month(), 1).startOfDay(m_zone);
}

QDateTime CalendarSystem::addDays(const QDateTime &t, int days) const
{
    return local(t).date().addDays(days).startOfDay(m_zone);
}

QDateTime CalendarSystem::addMonths(const QDateTime &t, int months) const
{
    const QDateTime l = local(t);
    return QDateTime(l.date().addMonths(months), l.time(), m_zone);
}

QDateTime CalendarSystem::monthStart(int year, int month) const
{
    return QDate(year, month, 1).startOfDay(m_zone);
}

bool CalendarSystem::sameDay(const QDateTime &a, const QDateTime &b) const
{
    return local(a).date() == local(b).date();
}

bool CalendarSystem::sameMonth(const QDateTime &a, const QDateTime &b) const
{
    const QDate x = local(a).date();
    const QDate y = local(b).date();
    return x.year() == y.year() && x.month() == y.month();
}

bool CalendarSystem::isWeekend(const QDateTime &t) const
{
    return !m_locale.weekdays().contains(Qt::DayOfWeek(local(t).date().dayOfWeek()));
}

QString CalendarSystem::weekdayLetter(Qt::DayOfWeek day) const
{
    return m_locale.standaloneDayName(day, QLocale::NarrowFormat);
}

QString CalendarSystem::shortTime(const QDateTime &t) const
{
    return m_locale.toString(local(t).time(), QLocale::ShortFormat);
}

QString CalendarSystem::format(const QDateTime &t, const char *skeleton) const
{
    // Made on the first date written, not with the calendar: it loads the locale's calendar data
    // (some megabytes), which a closed notch never needs. Copies share it.
    std::unique_ptr<DateSkeleton::Formatter> &formatter = *m_formatters;
    if (!formatter)
        formatter = std::make_unique<DateSkeleton::Formatter>(m_locale, m_zone);
    const QString text = formatter->format(t, QString::fromLatin1(skeleton));
    if (text.isNull())
        return m_locale.toString(local(t), QLocale::ShortFormat);
    return text;
}
