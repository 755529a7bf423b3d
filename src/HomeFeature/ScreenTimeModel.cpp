#include "HomeFeature/ScreenTimeModel.h"

#include "Domain/ActivityService.h"
#include "Domain/SessionService.h"
#include "Domain/TimeMath.h"
#include "HomeFeature/ScreenTimeSource.h"
#include "Platform/Clock.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {

void sortByStart(QList<ActivityInterval> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const ActivityInterval &a, const ActivityInterval &b) { return a.start < b.start; });
}

} // namespace

ScreenTimeModel::ScreenTimeModel(ScreenTimeSource &source, const QLocale &locale, QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_locale(locale)
{
    m_now = m_source.clock().now();
    m_date = startOfDay(m_now);
    if (qGuiApp)
        m_doubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    connect(&m_source, &ScreenTimeSource::historyCleared, this, &ScreenTimeModel::clearHistory);
}

ScreenTimeModel::~ScreenTimeModel() = default;

// --- Calendar arithmetic

QDateTime ScreenTimeModel::startOfDay(const QDateTime &t)
{
    // QDate::startOfDay also finds the first instant of a day whose midnight a clock change skips.
    return t.toLocalTime().date().startOfDay(Qt::LocalTime).toUTC();
}

QDateTime ScreenTimeModel::addDays(const QDateTime &t, int days)
{
    // Every date the card moves between is the start of a day: the result is the start of the
    // day `days` later, 23, 24 or 25 hours per day across clock changes.
    return t.toLocalTime().date().addDays(days).startOfDay(Qt::LocalTime).toUTC();
}

QDateTime ScreenTimeModel::startOfWeek(const QDateTime &t) const
{
    const QDate day = t.toLocalTime().date();
    const int offset = (day.dayOfWeek() - int(m_locale.firstDayOfWeek()) + 7) % 7;
    return day.addDays(-offset).startOfDay(Qt::LocalTime).toUTC();
}

// --- Period and refresh

void ScreenTimeModel::show(ScreenTimeTab tab, const QDateTime &day)
{
    m_view = tab;
    m_date = startOfDay(day);
    clearSelection();
    periodChanged();
}

void ScreenTimeModel::refresh(const QDateTime &now)
{
    m_now = now;
    m_columnsValid = false;
    m_scopeValid = false;
    Q_EMIT changed();
}

void ScreenTimeModel::clearHistory()
{
    m_cache.clearHistory();
    periodChanged();
}

void ScreenTimeModel::periodChanged()
{
    refresh(m_source.clock().now());
}

void ScreenTimeModel::selectionChanged()
{
    m_scopeValid = false;
    Q_EMIT changed();
}

double ScreenTimeModel::refreshInterval(bool expanded) const
{
    return expanded && atPresent() ? 60 : 3600;
}

// --- Evaluation

void ScreenTimeModel::evaluate()
{
    if (!m_columnsValid) {
        m_columns = makeColumns(m_now);
        m_totals.clear();
        m_sessionTotals.clear();
        for (const ScreenTimeColumn &c : std::as_const(m_columns)) {
            m_totals.append(ScreenTime::totalSeconds(c.list));
            m_sessionTotals.append(ScreenTime::sessionSeconds(c.list));
        }
        m_columnsValid = true;
        m_scopeValid = false;
    }
    if (!m_scopeValid) {
        m_scope = resolveScope(m_totals, m_columns);
        m_scoped = scopedIntervals(m_scope, m_columns);
        m_rows = ScreenTime::appRows(m_scoped);
        m_scopeValid = true;
    }
}

const QList<ScreenTimeColumn> &ScreenTimeModel::columns()
{
    evaluate();
    return m_columns;
}

const QList<double> &ScreenTimeModel::totals()
{
    evaluate();
    return m_totals;
}

const QList<double> &ScreenTimeModel::sessionTotals()
{
    evaluate();
    return m_sessionTotals;
}

Scope ScreenTimeModel::scope()
{
    evaluate();
    return m_scope;
}

const QList<ActivityInterval> &ScreenTimeModel::scoped()
{
    evaluate();
    return m_scoped;
}

const AppRows &ScreenTimeModel::rows()
{
    evaluate();
    return m_rows;
}

// --- Data

QList<ActivityInterval> ScreenTimeModel::dayIntervals(const QDateTime &day, const QDateTime &now)
{
    const bool today = startOfDay(day) == startOfDay(now);
    if (m_source.sample())
        return today ? ScreenTime::sampleIntervals(day) : QList<ActivityInterval>{};
    ActivityService *activity = m_source.activity();
    if (!activity)
        return {};
    if (today) {
        const qint64 key = now.toSecsSinceEpoch() / 60;
        if (key != m_cache.todayKey) {
            m_cache.todayKey = key;
            m_cache.today = activity->intervals(day, now);
            sortByStart(m_cache.today);
        }
        return m_cache.today;
    }
    if (auto it = m_cache.past.constFind(day); it != m_cache.past.constEnd())
        return *it;
    QList<ActivityInterval> list = activity->intervals(day, now);
    sortByStart(list);
    m_cache.past.insert(day, list);
    return list;
}

QList<ScreenTimeColumn> ScreenTimeModel::makeColumns(const QDateTime &now)
{
    QList<ScreenTimeColumn> columns;
    if (m_view == ScreenTimeTab::week) {
        const QDate first = startOfWeek(m_date).toLocalTime().date();
        for (int i = 0; i < 7; ++i) {
            ScreenTimeColumn c;
            c.start = first.addDays(i).startOfDay(Qt::LocalTime).toUTC();
            c.end = first.addDays(i + 1).startOfDay(Qt::LocalTime).toUTC();
            c.future = c.start > now;
            if (!c.future)
                c.list = dayIntervals(c.start, now);
            columns.append(std::move(c));
        }
        return columns;
    }

    // Hours of the wall clock: on the day the clocks go forward one column is empty, on the day
    // they go back one column is two hours long, and the 24 columns always cover the whole day.
    const QList<ActivityInterval> all = dayIntervals(m_date, now);
    const QDate day = m_date.toLocalTime().date();
    QDateTime bounds[25];
    for (int k = 0; k < 24; ++k) {
        QDateTime t = k == 0 ? m_date : QDateTime(day, QTime(k, 0), Qt::LocalTime).toUTC();
        bounds[k] = k == 0 || (t.isValid() && t > bounds[k - 1]) ? t : bounds[k - 1];
    }
    bounds[24] = std::max(addDays(m_date, 1), bounds[23]);
    for (int k = 0; k < 24; ++k) {
        ScreenTimeColumn c;
        c.start = bounds[k];
        c.end = bounds[k + 1];
        c.future = c.start > now;
        for (const ActivityInterval &a : all) {
            if (a.start >= c.end)
                break; // sorted by start: nothing later reaches into this column
            ActivityInterval piece = a;
            piece.start = std::max(a.start, c.start);
            piece.end = std::min(a.end, c.end);
            if (piece.end > piece.start)
                c.list.append(std::move(piece));
        }
        columns.append(std::move(c));
    }
    return columns;
}

// --- Selection

Scope ScreenTimeModel::resolveScope(const QList<double> &totals, const QList<ScreenTimeColumn> &columns) const
{
    Q_UNUSED(columns)
    if (m_drag)
        return ScopeColumns{std::min(m_drag->first, m_drag->second), std::max(m_drag->first, m_drag->second)};
    if (m_pinned)
        return *m_pinned;
    if (m_hover && *m_hover >= 0 && *m_hover < totals.size() && totals[*m_hover] > 0)
        return ScopeColumns{*m_hover, *m_hover};
    return ScopeAll{};
}

std::pair<QDateTime, QDateTime> ScreenTimeModel::scopeRange(const Scope &scope, const QList<ScreenTimeColumn> &columns)
{
    if (columns.isEmpty())
        return {};
    const int last = int(columns.size()) - 1;
    if (const auto *c = std::get_if<ScopeColumns>(&scope))
        return {columns[std::clamp(c->lo, 0, last)].start, columns[std::clamp(c->hi, 0, last)].end};
    if (const auto *s = std::get_if<ScopeSession>(&scope))
        return {std::max(columns.first().start, s->start), std::min(columns.last().end, s->end)};
    return {columns.first().start, columns.last().end};
}

QList<ActivityInterval> ScreenTimeModel::scopedIntervals(const Scope &scope, const QList<ScreenTimeColumn> &columns)
{
    const auto [lower, upper] = scopeRange(scope, columns);
    QList<ActivityInterval> result;
    for (const ScreenTimeColumn &c : columns) {
        if (c.start >= upper || c.end <= lower)
            continue; // its intervals lie within it, so none reaches into the range
        for (const ActivityInterval &a : c.list) {
            ActivityInterval piece = a;
            piece.start = std::max(a.start, lower);
            piece.end = std::min(a.end, upper);
            if (piece.end > piece.start)
                result.append(std::move(piece));
        }
    }
    return result;
}

bool ScreenTimeModel::isInScope(int i, const Scope &scope, const QList<ScreenTimeColumn> &columns)
{
    if (const auto *c = std::get_if<ScopeColumns>(&scope))
        return c->lo <= i && i <= c->hi;
    if (std::holds_alternative<ScopeSession>(scope)) {
        if (i < 0 || i >= columns.size())
            return false;
        const auto [lower, upper] = scopeRange(scope, columns);
        return columns[i].start < upper && columns[i].end > lower;
    }
    return true;
}

std::optional<std::pair<int, int>> ScreenTimeModel::highlightedRange(const Scope &scope, const QList<ScreenTimeColumn> &columns)
{
    if (const auto *c = std::get_if<ScopeColumns>(&scope)) {
        if (c->lo < c->hi)
            return std::pair{c->lo, c->hi};
        return std::nullopt;
    }
    if (std::holds_alternative<ScopeSession>(scope)) {
        std::optional<std::pair<int, int>> range;
        for (int i = 0; i < columns.size(); ++i) {
            if (!isInScope(i, scope, columns))
                continue;
            if (!range)
                range = std::pair{i, i};
            range->second = i;
        }
        return range;
    }
    return std::nullopt;
}

void ScreenTimeModel::clearSelection()
{
    m_anchor.reset();
    m_hover.reset();
    m_drag.reset();
    m_pinned.reset();
    selectionChanged();
}
