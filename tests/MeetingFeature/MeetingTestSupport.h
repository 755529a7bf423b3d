#pragma once

#include "Domain/CalendarValues.h"

#include <QDateTime>

// A meeting of `minutes` minutes starting at `start`, on Google Meet.
inline Meeting meetingAt(const QString &id, const QDateTime &start, int minutes = 30, const QString &title = QString())
{
    return Meeting{id,
                   title.isEmpty() ? id : title,
                   start,
                   start.addSecs(minutes * 60),
                   QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij")),
                   MeetingProvider{QStringLiteral("Google Meet"), QStringLiteral("video.fill"), QStringLiteral("#00AC47")},
                   QStringLiteral("me@example.com")};
}

inline QDateTime at(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 3, 2), QTime(h, m, s), Qt::UTC);
}
