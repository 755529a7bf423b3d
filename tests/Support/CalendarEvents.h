#pragma once

#include "Domain/CalendarValues.h"

#include <QDateTime>
#include <QUrl>

#include <optional>

// An event of `minutes` minutes from `start`, titled by its id, with a join link when given.
inline CalendarEvent makeEvent(const QString &id, const QDateTime &start, int minutes, std::optional<QString> link = {})
{
    CalendarEvent e;
    e.id = id;
    e.title = id;
    e.start = start;
    e.end = start.addSecs(minutes * 60);
    if (link)
        e.joinURL = QUrl(*link);
    return e;
}
