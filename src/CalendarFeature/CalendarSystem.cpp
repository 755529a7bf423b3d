#include "CalendarFeature/CalendarSystem.h"

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <map>
#include <string>

struct CalendarSystem::Formatters
{
    icu::Locale locale;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    std::unique_ptr<icu::TimeZone> zone;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> bySkeleton;
};

namespace {

QString toQString(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

} // namespace

CalendarSystem::CalendarSystem(QTimeZone zone, QLocale locale)
    : m_zone(std::move(zone))
    , m_locale(std::move(locale))
    , m_formatters(std::make_shared<Formatters>())
{
    if (!m_zone.isValid())
        m_zone = QTimeZone::utc();
    m_formatters->locale = icu::Locale(m_locale.name().toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    m_formatters->generator.reset(icu::DateTimePatternGenerator::createInstance(m_formatters->locale, status));
    if (U_FAILURE(status))
        m_formatters->generator.reset();
    const QByteArray id = m_zone.id();
    m_formatters->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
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
    Formatters &f = *m_formatters;
    auto it = f.bySkeleton.find(skeleton);
    if (it == f.bySkeleton.end()) {
        std::unique_ptr<icu::SimpleDateFormat> formatter;
        if (f.generator) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString pattern = f.generator->getBestPattern(icu::UnicodeString(skeleton), UDATPG_MATCH_ALL_FIELDS_LENGTH, status);
            if (U_SUCCESS(status)) {
                formatter = std::make_unique<icu::SimpleDateFormat>(pattern, f.locale, status);
                if (U_FAILURE(status))
                    formatter.reset();
                else if (f.zone)
                    formatter->setTimeZone(*f.zone);
            }
        }
        it = f.bySkeleton.emplace(skeleton, std::move(formatter)).first;
    }
    if (!it->second)
        return m_locale.toString(local(t), QLocale::ShortFormat);
    icu::UnicodeString out;
    it->second->format(UDate(t.toMSecsSinceEpoch()), out);
    return toQString(out);
}
