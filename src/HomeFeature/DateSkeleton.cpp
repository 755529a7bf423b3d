#include "HomeFeature/DateSkeleton.h"

#include <QHash>

#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace {

QByteArray icuLocaleName(const QLocale &locale)
{
    if (locale.language() == QLocale::C)
        return "en_US";
    return locale.name().toLatin1();
}

// One pattern generator per locale (making one reads the locale's data: milliseconds) and one
// formatter per locale and skeleton.
icu::DateTimePatternGenerator *generator(const QByteArray &name)
{
    static QHash<QByteArray, std::shared_ptr<icu::DateTimePatternGenerator>> generators;
    if (auto it = generators.constFind(name); it != generators.constEnd())
        return it->get();
    UErrorCode status = U_ZERO_ERROR;
    std::shared_ptr<icu::DateTimePatternGenerator> made(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(name.constData()), status));
    if (U_FAILURE(status))
        made.reset();
    generators.insert(name, made);
    return made.get();
}

icu::SimpleDateFormat *formatter(const QLocale &locale, const QString &skeleton)
{
    static QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters;
    const QByteArray name = icuLocaleName(locale);
    const QString key = QString::fromLatin1(name) + QLatin1Char('|') + skeleton;
    if (auto it = formatters.constFind(key); it != formatters.constEnd())
        return it->get();

    std::shared_ptr<icu::SimpleDateFormat> made;
    if (icu::DateTimePatternGenerator *patterns = generator(name)) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString icuSkeleton(reinterpret_cast<const UChar *>(skeleton.utf16()), int32_t(skeleton.size()));
        const icu::UnicodeString pattern = patterns->getBestPattern(icuSkeleton, status);
        if (U_SUCCESS(status)) {
            auto format = std::make_shared<icu::SimpleDateFormat>(pattern, icu::Locale(name.constData()), status);
            if (U_SUCCESS(status)) {
                // Dates are passed as noon UTC of the day, so no zone can move them.
                format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
                made = std::move(format);
            }
        }
    }
    formatters.insert(key, made);
    return made.get();
}

} // namespace

namespace DateSkeleton {

QString format(const QDate &date, const QString &skeleton, const QLocale &locale)
{
    if (!date.isValid())
        return {};
    if (icu::SimpleDateFormat *f = formatter(locale, skeleton)) {
        const UDate when = UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
        icu::UnicodeString out;
        f->format(when, out);
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(out.getBuffer()), out.length());
    }
    // Without ICU data for the locale: the locale's long date still names every field.
    return locale.toString(date, QLocale::LongFormat);
}

} // namespace DateSkeleton
