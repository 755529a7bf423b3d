#pragma once

#include "Domain/ActivityValues.h"
#include "Domain/HashHelpers.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <variant>

// The small types of the screen-time card: the Day/Week tab, the selection scope, a chart
// column, an application row, the per-card caches and the swipe accumulator, and the card's
// colours.

enum class ScreenTimeTab { day, week };

inline constexpr std::array<ScreenTimeTab, 2> allScreenTimeTabs{ScreenTimeTab::day, ScreenTimeTab::week};

// "Day" and "Week".
QString rawValue(ScreenTimeTab tab);
std::optional<ScreenTimeTab> screenTimeTabFromRaw(const QString &raw);
// Hashed by its raw value.
size_t qHash(ScreenTimeTab tab, size_t seed = 0);

// What the card is narrowed to.
struct ScopeColumns // an inclusive run of chart columns, lo <= hi
{
    int lo = 0;
    int hi = 0;
    bool operator==(const ScopeColumns &) const = default;
};
struct ScopeSession // the span of one work session
{
    QDateTime start;
    QDateTime end;
    bool operator==(const ScopeSession &) const = default;
};
struct ScopeAll // nothing selected: the whole shown day or week
{
    bool operator==(const ScopeAll &) const = default;
};
using Scope = std::variant<ScopeAll, ScopeColumns, ScopeSession>;

// One column of the chart: an hour of the shown day or a day of the shown week.
struct ScreenTimeColumn
{
    QDateTime start; // first instant
    QDateTime end;   // the instant after the column (the next column's start)
    QList<ActivityInterval> list; // the intervals inside the column, cut to it, in order of start
    bool future = false;          // the column starts after the card's now

    bool operator==(const ScreenTimeColumn &) const = default;
};

// One entry of the application list; key "other" / label "Other" sums the rest.
struct AppRow
{
    QString key;
    QString label;
    double seconds = 0; // time in front
    double session = 0; // the part of it inside work sessions

    bool operator==(const AppRow &) const = default;
};

// The rows to show, in order, and the length the bars are measured against.
struct AppRows
{
    QList<AppRow> rows;
    double scale = 1.0;

    bool operator==(const AppRows &) const = default;
};

// Per-card caches. Nothing is evicted on its own; clear() drops everything read from the
// activity history (after the history was deleted, or when the activity service appears).
struct ScreenTimeCache
{
    QHash<QDateTime, QList<ActivityInterval>> past; // days other than today, by their start
    qint64 todayKey = 0;                             // minute key of the last fetch of today
    QList<ActivityInterval> today;                   // today's intervals as last fetched
    QHash<QString, QIcon> icons;                     // application icons found, by key
    std::optional<std::optional<QDateTime>> first;   // absent: not looked up; inner none: no data

    // Forgets the intervals and the first day; keeps the icons, which are not history.
    void clearHistory()
    {
        past.clear();
        todayKey = 0;
        today.clear();
        first.reset();
    }
};

// Accumulates one horizontal trackpad swipe over the chart.
struct ScreenTimeSwipe
{
    double total = 0;
    bool fired = false;
    QDateTime last; // invalid: the distant past
};

// The card's colours, opaque sRGB.
struct ScreenTimeColor
{
    ScreenTimeColor() = delete;
    static constexpr QColor activity = QColor(59, 123, 246);
    static constexpr QColor session = QColor(245, 163, 59);
    static constexpr QColor activityDim = QColor(31, 58, 110);
    static constexpr QColor sessionDim = QColor(107, 74, 32);
    static constexpr QColor secondaryText = QColor(154, 154, 160);
    static constexpr QColor axisText = QColor(142, 142, 147);
    static constexpr QColor primaryText = QColor(245, 245, 247);
    static constexpr QColor emptyFill = QColor(44, 44, 46);
    static constexpr QColor track = QColor(28, 28, 30);
    static constexpr QColor disabled = QColor(58, 58, 60);
};

namespace ScreenTime {

// Sum of end − start, in seconds.
double totalSeconds(const QList<ActivityInterval> &list);
// The same over the intervals that carry a session identifier.
double sessionSeconds(const QList<ActivityInterval> &list);

// "<1m", "42m", "1h 5m": whole minutes, truncated.
QString durationText(double seconds);

// Groups the scoped intervals by key into rows: those of at least a minute, largest first (at
// most four when more would not fit, five only when exactly five exist), the rest folded into
// "Other".
AppRows appRows(const QList<ActivityInterval> &scoped);

// The fixed day shown while the guided tour runs: 14 intervals from `dayStart`.
QList<ActivityInterval> sampleIntervals(const QDateTime &dayStart);

} // namespace ScreenTime
