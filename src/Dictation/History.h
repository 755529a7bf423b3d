#pragma once

#include "Domain/DictationValues.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The file "dictation-history.json" that keeps delivered dictations across restarts; the
// settings process reads the same file. Its content is one compact JSON array of entries,
// newest first: {"id":"UPPER-CASE-UUID","date":seconds since 2001-01-01 UTC,"text":…,"seconds":…}.
// It holds what the user said, so it is created readable and writable by the owner only.
class History
{
public:
    static constexpr double keptSeconds = 2'592'000; // 30 days

    // The history file in `folder` (the application's data folder).
    explicit History(const QString &folder);

    QString file() const { return m_file; }

    // The entries dated strictly after now − 30 days, in file order. A missing or empty file gives
    // no entries. So does a file that is there but cannot be read, or does not decode (one bad
    // entry spoils it all); that file is then kept as it is: `keptBecause` says why, and `write`
    // leaves it alone until `clear` replaces it.
    QList<DictationEntry> load(const QDateTime &now);
    QString keptBecause() const { return m_keptBecause; }

    // Replaces the file atomically with `entries` as given. False when it could not be encoded or
    // written, or when the file is kept; the caller's entries are untouched either way.
    bool write(const QList<DictationEntry> &entries) const;
    // Replaces the file with an empty history, a kept one too: the user asked for every entry to
    // go, including those that could not be read.
    bool clear();

private:
    bool replace(const QList<DictationEntry> &entries) const;

    QString m_file;
    QString m_keptBecause;
};
