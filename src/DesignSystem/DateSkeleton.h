#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <memory>

// Dates written the way the user's locale writes a set of fields. Qt's QLocale formats only
// whole patterns, so the locale's pattern for a field set ("skeleton", such as "MMMMd" for the
// day and the full month name) comes from ICU's pattern generator.
namespace DateSkeleton {

// A locale's formatters for skeletons in one time zone. Making the pattern generator reads the
// locale's data (milliseconds), so a formatter is made once per skeleton and kept. Not
// thread-safe: one instance serves one thread.
class Formatter
{
public:
    // `locale` as ICU knows it by name (the C locale stays ICU's root locale); `zone` is the
    // zone the fields are read in.
    Formatter(const QLocale &locale, const QTimeZone &zone);
    ~Formatter();
    Formatter(const Formatter &) = delete;
    Formatter &operator=(const Formatter &) = delete;

    // `t` with the fields of `skeleton` (ICU skeleton letters) in the locale's order and words;
    // a null string where ICU has no pattern for the locale or the skeleton.
    QString format(const QDateTime &t, const QString &skeleton);

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// `date` with the fields of `skeleton` in `locale`'s order and words. The C locale writes as US
// English does; without ICU data for the locale, the locale's long date is used. Main thread
// only: the formatters are kept per locale and skeleton for the life of the process.
QString format(const QDate &date, const QString &skeleton, const QLocale &locale);

} // namespace DateSkeleton
