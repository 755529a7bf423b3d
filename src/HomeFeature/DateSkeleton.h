#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// Dates written the way the user's locale writes a set of fields. Qt's QLocale formats only
// whole patterns, so the locale's pattern for a field set ("skeleton", such as "MMMMd" for the
// day and the full month name) comes from ICU's pattern generator. Main thread only: the
// generated formatters are kept per locale and skeleton for the life of the process.
namespace DateSkeleton {

// `date` with the fields of `skeleton` (ICU skeleton letters) in `locale`'s order and words.
// The C locale writes as US English does.
QString format(const QDate &date, const QString &skeleton, const QLocale &locale);

} // namespace DateSkeleton
