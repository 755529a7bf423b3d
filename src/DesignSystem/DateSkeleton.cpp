#include "DesignSystem/DateSkeleton.h"

#include <QHash>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace DateSkeleton {

struct Formatter::Data
{
    icu::Locale locale;
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    std::unique_ptr<icu::TimeZone> zone;
    QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> bySkeleton;
};

Formatter::Formatter(const QLocale &locale, const QTimeZone &zone)
    : d(std::make_unique<Data>())
{
    d->locale = icu::Locale(locale.name().toLatin1().constData());
    UErrorCode status = U_ZERO_ERROR;
    d->generator.reset(icu::DateTimePatternGenerator::createInstance(d->locale, status));
    if (U_FAILURE(status))
        d->generator.reset();
    const QByteArray id = zone.isValid() ? zone.id() : QByteArray("UTC");
    d->zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
}

Formatter::~Formatter() = default;

QString Formatter::format(const QDateTime &t, const QString &skeleton)
{
    auto it = d->bySkeleton.constFind(skeleton);
    if (it == d->bySkeleton.constEnd()) {
        std::shared_ptr<icu::SimpleDateFormat> made;
        if (d->generator) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::UnicodeString icuSkeleton(reinterpret_cast<const UChar *>(skeleton.utf16()), int32_t(skeleton.size()));
            // Hour and minute keep the skeleton's widths too ("jjmm" is a two-digit hour).
            const icu::UnicodeString pattern = d->generator->getBestPattern(icuSkeleton, UDATPG_MATCH_ALL_FIELDS_LENGTH, status);
            if (U_SUCCESS(status)) {
                auto formatter = std::make_shared<icu::SimpleDateFormat>(pattern, d->locale, status);
                if (U_SUCCESS(status)) {
                    if (d->zone)
                        formatter->setTimeZone(*d->zone);
                    made = std::move(formatter);
                }
            }
        }
        it = d->bySkeleton.insert(skeleton, made);
    }
    if (!*it)
        return {};
    icu::UnicodeString out;
    (*it)->format(UDate(t.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

QString format(const QDate &date, const QString &skeleton, const QLocale &locale)
{
    if (!date.isValid())
        return {};
    // One formatter set per locale, read in UTC: dates are passed as noon UTC of the day, so no
    // zone can move them.
    static QHash<QString, std::shared_ptr<Formatter>> byLocale;
    const QLocale icuLocale = locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    const QString name = icuLocale.name();
    auto it = byLocale.constFind(name);
    if (it == byLocale.constEnd())
        it = byLocale.insert(name, std::make_shared<Formatter>(icuLocale, QTimeZone::utc()));
    const QString text = (*it)->format(QDateTime(date, QTime(12, 0), Qt::UTC), skeleton);
    if (!text.isNull())
        return text;
    // Without ICU data for the locale: the locale's long date still names every field.
    return locale.toString(date, QLocale::LongFormat);
}

} // namespace DateSkeleton
