#pragma once

#include <QUrl>

// Where Google's services are reached: base URLs (scheme, host, port) to which the fixed paths
// are appended. Tests point them at a loopback server.
struct GoogleEndpoints
{
    QUrl authorization = QUrl(QStringLiteral("https://accounts.google.com"));
    QUrl token = QUrl(QStringLiteral("https://oauth2.googleapis.com"));
    QUrl calendarAPI = QUrl(QStringLiteral("https://www.googleapis.com"));

    // `base` with its path replaced by `path`.
    static QUrl resolve(const QUrl &base, const QString &path)
    {
        QUrl url = base;
        url.setPath(path);
        url.setQuery(QString());
        url.setFragment(QString());
        return url;
    }
};

namespace GoogleScopes {
inline const QString calendarEventsReadOnly = QStringLiteral("https://www.googleapis.com/auth/calendar.events.readonly");
inline const QString calendarsReadOnly = QStringLiteral("https://www.googleapis.com/auth/calendar.calendars.readonly");
}
