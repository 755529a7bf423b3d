#include "CalendarFeature/DayLayout.h"

#include "Domain/LinkRules.h"

#include <algorithm>
#include <limits>

namespace DayLayout {

QList<TimelineItem> layoutColumns(const QList<CalendarEvent> &events, const QDateTime &day, const QDateTime &dayEnd,
                                  double hour)
{
    QList<const CalendarEvent *> sorted;
    sorted.reserve(events.size());
    for (const CalendarEvent &e : events)
        sorted << &e;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CalendarEvent *a, const CalendarEvent *b) {
        if (a->start != b->start)
            return a->start < b->start;
        return a->end > b->end;
    });

    const qint64 minimumMs = qint64(minimumBlockHeight / hour * 3600.0 * 1000.0);
    QList<TimelineItem> result;
    result.reserve(events.size());
    qsizetype clusterBegin = 0;
    QList<qint64> columnEnds; // ms since 1970
    qint64 clusterEnd = std::numeric_limits<qint64>::min();

    const auto closeCluster = [&] {
        for (qsizetype i = clusterBegin; i < result.size(); ++i)
            result[i].columns = int(columnEnds.size());
        clusterBegin = result.size();
        columnEnds.clear();
    };

    for (const CalendarEvent *e : std::as_const(sorted)) {
        const QDateTime s = std::max(e->start, day);
        const QDateTime t = std::min(e->end, dayEnd);
        const qint64 sMs = s.toMSecsSinceEpoch();
        const qint64 effectiveEnd = std::max(t.toMSecsSinceEpoch(), sMs + minimumMs);
        if (sMs >= clusterEnd)
            closeCluster();
        int column = -1;
        for (int i = 0; i < columnEnds.size(); ++i) {
            if (columnEnds[i] <= sMs) {
                column = i;
                columnEnds[i] = effectiveEnd;
                break;
            }
        }
        if (column < 0) {
            columnEnds << effectiveEnd;
            column = int(columnEnds.size()) - 1;
        }
        result << TimelineItem{*e, s, t, column, 1};
        clusterEnd = std::max(clusterEnd, effectiveEnd);
    }
    closeCluster();
    return result;
}

QList<CalendarEvent> dayEvents(const QList<CalendarEvent> &source, const QDateTime &dayStart, const QDateTime &dayEnd)
{
    QList<CalendarEvent> result;
    for (const CalendarEvent &e : source)
        if (!e.isAllDay && e.start < dayEnd && e.end > dayStart)
            result << e;
    return result;
}

QList<CalendarEvent> sampleEvents(const QDateTime &dayStart)
{
    struct Sample
    {
        const char *title;
        double from;
        double to;
    };
    static constexpr Sample samples[] = {{"Standup", 9.5, 9.75}, {"Design review", 13, 14}, {"1:1 with Veska", 16, 16.5}};
    QList<CalendarEvent> result;
    for (const Sample &s : samples) {
        CalendarEvent e;
        e.title = QString::fromUtf8(s.title);
        e.id = QStringLiteral("sample|") + e.title;
        e.start = dayStart.addSecs(qint64(s.from * 3600));
        e.end = dayStart.addSecs(qint64(s.to * 3600));
        e.joinURL = QUrl(QStringLiteral("https://meet.google.com/"));
        result << e;
    }
    return result;
}

bool hasJoinLink(const CalendarEvent &event)
{
    return event.joinURL && LinkRules::isJoinLink(*event.joinURL);
}

bool isJoinable(const CalendarEvent &event, const QDateTime &now)
{
    return hasJoinLink(event) && event.end > now && now.msecsTo(event.start) <= 900 * 1000;
}

QString blockLabel(const CalendarEvent &event, const QDateTime &now,
                   const std::function<QString(const QDateTime &)> &timeText)
{
    QString label = event.title;
    if (hasJoinLink(event))
        label += QStringLiteral(", video call");
    label += QStringLiteral(", ") + timeText(event.start) + QStringLiteral(" to ") + timeText(event.end);
    if (event.end <= now)
        label += QStringLiteral(", ended");
    else if (event.start <= now)
        label += QStringLiteral(", in progress");
    return label;
}

} // namespace DayLayout
