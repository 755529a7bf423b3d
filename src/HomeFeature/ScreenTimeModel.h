#pragma once

#include "Domain/SessionValues.h"
#include "HomeFeature/ScreenTimeTypes.h"

#include <QLocale>
#include <QObject>
#include <QPointer>

#include <optional>
#include <utility>

class ScreenTimeSource;

// The state and logic of one screen-time card: the shown period (tab and date), the selection
// (hover, drag, pin, anchor, last click), the caches, and everything the card computes from
// them: columns, totals, the resolved scope, the scoped intervals, the application rows and the
// texts of the header. Widgets read it and forward the user's actions; it has no widget of
// its own, so the rules are tested without drawing.
//
// "now" is the time of the card's last refresh tick (refresh()); the figures are computed from
// it and kept until the next tick or until the shown period or the history changes, so a
// pointer moving over the chart recomputes only the scope and what follows from it. Actions
// that ask for the current time (clicks, steps, swipes) read the source's clock.
//
// Days are calendar days in the user's time zone; weeks start on the locale's first day of the
// week. Main thread only.
class ScreenTimeModel : public QObject
{
    Q_OBJECT
public:
    static constexpr double chartHeight = 118;
    static constexpr double tallestBar = 110;
    static constexpr double clickSlack = 4;
    static constexpr double smallestBar = 2;

    struct LastClick
    {
        int column = 0;
        QDateTime time;
        bool operator==(const LastClick &) const = default;
    };

    explicit ScreenTimeModel(ScreenTimeSource &source, const QLocale &locale = QLocale(), QObject *parent = nullptr);
    ~ScreenTimeModel() override;

    ScreenTimeSource &source() const { return m_source; }
    const QLocale &locale() const { return m_locale; }

    // --- State
    ScreenTimeTab view() const { return m_view; }
    QDateTime date() const { return m_date; } // start of the shown day (day tab) or of a day of the shown week
    std::optional<int> hover() const { return m_hover; }
    std::optional<std::pair<int, int>> drag() const { return m_drag; }
    bool dragMoved() const { return m_dragMoved; }
    std::optional<Scope> pinned() const { return m_pinned; }
    std::optional<LastClick> lastClick() const { return m_lastClick; }
    std::optional<int> anchor() const { return m_anchor; }
    ScreenTimeCache &cache() { return m_cache; }
    const ScreenTimeSwipe &swipe() const { return m_swipe; }
    QDateTime now() const { return m_now; }

    // Shows another day or week (tests and the application's deep links); clears the selection.
    void show(ScreenTimeTab tab, const QDateTime &day);
    // Sets "now" to the tick's time and recomputes the columns.
    void refresh(const QDateTime &now);
    // Forgets the intervals and the first day read so far and recomputes.
    void clearHistory();
    // The schedule of refresh ticks: 60 s while the panel is expanded on the present period,
    // 3600 s otherwise.
    double refreshInterval(bool expanded) const;

    // --- The current evaluation (computed on demand)
    const QList<ScreenTimeColumn> &columns();
    const QList<double> &totals();
    const QList<double> &sessionTotals();
    Scope scope();
    const QList<ActivityInterval> &scoped();
    const AppRows &rows();

    // --- Data and selection
    QList<ActivityInterval> dayIntervals(const QDateTime &day, const QDateTime &now);
    QList<ScreenTimeColumn> makeColumns(const QDateTime &now);
    Scope resolveScope(const QList<double> &totals, const QList<ScreenTimeColumn> &columns) const;
    static std::pair<QDateTime, QDateTime> scopeRange(const Scope &scope, const QList<ScreenTimeColumn> &columns);
    static QList<ActivityInterval> scopedIntervals(const Scope &scope, const QList<ScreenTimeColumn> &columns);
    static bool isInScope(int i, const Scope &scope, const QList<ScreenTimeColumn> &columns);
    static std::optional<std::pair<int, int>> highlightedRange(const Scope &scope, const QList<ScreenTimeColumn> &columns);
    void clearSelection();

    // --- Header and navigation
    bool atPresent() const;
    bool canGoBack();
    void step(int delta);
    void setTab(ScreenTimeTab tab);
    // One horizontal scroll delta of a trackpad over the chart, while the panel is expanded.
    // Steps once per swipe; a new swipe needs a pause of more than 0.25 s.
    void swipeBy(double horizontalDelta);
    QString timeText(const QDateTime &t) const;
    QString columnLabel(const ScreenTimeColumn &column) const;
    QString scopeTitle(const Scope &scope, const QList<ScreenTimeColumn> &columns) const;

    // --- Chart
    bool selectable(int i);
    double barHeight(double seconds);
    static int columnIndex(double x, double chartWidth, int count);
    void setHover(std::optional<int> column);
    // A press over the chart moved to (or began at) column `current`, having started at `start`.
    void pressChanged(int start, int current);
    // The press ended at height `y` (0 at the chart's top), with Shift held or not.
    void pressEnded(double y, bool shift);
    void click(int i, const QDateTime &now);
    void pinHover(); // Return
    std::optional<SessionRecord> dominantSession(int i);
    // The system's double-click interval, in milliseconds.
    void setDoubleClickInterval(int ms) { m_doubleClickMs = ms; }

    // --- Calendar arithmetic in the user's time zone
    static QDateTime startOfDay(const QDateTime &t);
    static QDateTime addDays(const QDateTime &t, int days);
    QDateTime startOfWeek(const QDateTime &t) const;

Q_SIGNALS:
    // Any state or figure changed; the card redraws.
    void changed();

private:
    void selectionChanged();
    void periodChanged();
    void evaluate();

    ScreenTimeSource &m_source;
    QLocale m_locale;
    ScreenTimeCache m_cache;
    ScreenTimeSwipe m_swipe;
    ScreenTimeTab m_view = ScreenTimeTab::day;
    QDateTime m_date;
    std::optional<int> m_hover;
    std::optional<std::pair<int, int>> m_drag;
    bool m_dragMoved = false;
    std::optional<Scope> m_pinned;
    std::optional<LastClick> m_lastClick;
    std::optional<int> m_anchor;
    QDateTime m_now;
    int m_doubleClickMs = 400;

    // The evaluation, valid until the period, the tick or the history changes (columns) or
    // the selection changes (scope and what follows).
    bool m_columnsValid = false;
    bool m_scopeValid = false;
    QList<ScreenTimeColumn> m_columns;
    QList<double> m_totals;
    QList<double> m_sessionTotals;
    Scope m_scope;
    QList<ActivityInterval> m_scoped;
    AppRows m_rows;
};
