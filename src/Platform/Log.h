#pragma once

#include <QDebug>
#include <QLoggingCategory>

// Logging: every module declares its categories as "app.nuvek.<category>" with
// Q_LOGGING_CATEGORY. Values that identify the user or carry their data (e-mail addresses,
// tokens, event text, file contents) are wrapped in Private so they are never written in clear:
//
//   qCWarning(lcCalendar) << "sync failed for" << Private(email);
//   qCWarning(lcCalendar, "sync failed for %s", Private::text());
class Private
{
public:
    template<typename T>
    explicit Private(const T &) {}

    // What a private value is written as.
    static const char *text() { return "<private>"; }
};

inline QDebug operator<<(QDebug dbg, const Private &)
{
    QDebugStateSaver saver(dbg);
    dbg.noquote() << Private::text();
    return dbg;
}
