// ScreenTimeModel: the header's texts, stepping between days and weeks, the tab change, swipes,
// and the chart's pointer and key actions.
#include "HomeFeature/ScreenTimeModel.h"

#include "DesignSystem/DateSkeleton.h"
#include "Domain/ActivityService.h"
#include "Domain/SessionService.h"
#include "Domain/TimeMath.h"
#include "HomeFeature/ScreenTimeSource.h"
#include "Platform/Clock.h"

#include <QHash>

#include <cmath>

namespace {
constexpr double swipeThreshold = 80;
constexpr double swipePause = 0.25;
const QString enDash = QStringLiteral("\u2013");
} // namespace

// --- Navigation

bool ScreenTimeModel::atPresent() const
{
    const QDateTime today = startOfDay(m_source.clock().now());
    if (m_view == ScreenTimeTab::day)
        return m_date == today;
    return startOfWeek(m_date) == startOfWeek(today);
}

bool ScreenTimeModel::canGoBack()
{
    if (!m_cache.first) {
        ActivityService *activity = m_source.activity();
        m_cache.first = activity ? activity->firstDay() : std::optional<QDateTime>{};
    }
    if (!*m_cache.first)
        return false;
    const QDateTime first = **m_cache.first;
    if (m_view == ScreenTimeTab::week)
        return startOfWeek(m_date) > startOfWeek(first);
    return m_date > first;
}

void ScreenTimeModel::step(int delta)
{
    if (delta < 0 && !canGoBack())
        return;
    if (delta > 0 && atPresent())
        return;
    m_date = addDays(m_date, delta * (m_view == ScreenTimeTab::week ? 7 : 1));
    const QDateTime today = startOfDay(m_source.clock().now());
    if (m_date > today)
        m_date = today;
    m_anchor.reset();
    m_hover.reset();
    m_drag.reset();
    m_pinned.reset();
    periodChanged();
}

void ScreenTimeModel::setTab(ScreenTimeTab tab)
{
    if (tab == m_view)
        return;
    if (tab == ScreenTimeTab::day && m_pinned) {
        const auto *pin = std::get_if<ScopeColumns>(&*m_pinned);
        const QList<ScreenTimeColumn> &shown = columns();
        if (pin && pin->lo == pin->hi && pin->lo >= 0 && pin->lo < shown.size())
            m_date = shown[pin->lo].start;
    }
    m_view = tab;
    m_anchor.reset();
    m_hover.reset();
    m_drag.reset();
    m_pinned.reset();
    periodChanged();
}

void ScreenTimeModel::swipeBy(double horizontalDelta)
{
    const QDateTime now = m_source.clock().now();
    if (!m_swipe.last.isValid() || TimeMath::secondsBetween(m_swipe.last, now) > swipePause) {
        m_swipe.total = 0;
        m_swipe.fired = false;
    }
    m_swipe.last = now;
    if (m_swipe.fired)
        return;
    m_swipe.total += horizontalDelta;
    if (std::abs(m_swipe.total) > swipeThreshold) {
        m_swipe.fired = true;
        step(m_swipe.total < 0 ? +1 : -1);
    }
}

// --- Texts

QString ScreenTimeModel::timeText(const QDateTime &t) const
{
    const QTime time = t.toLocalTime().time();
    int hour = time.isValid() ? time.hour() : 0;
    const int minute = time.isValid() ? time.minute() : 0;
    if (hour == 0 && minute == 0 && t > m_date)
        hour = 24;
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString ScreenTimeModel::columnLabel(const ScreenTimeColumn &column) const
{
    if (m_view == ScreenTimeTab::day)
        return timeText(column.start);
    return DateSkeleton::format(column.start.toLocalTime().date(), QStringLiteral("EEEEMMMMd"), m_locale);
}

QString ScreenTimeModel::scopeTitle(const Scope &scope, const QList<ScreenTimeColumn> &columns) const
{
    const auto [start, end] = scopeRange(scope, columns);
    const QDate startDay = start.toLocalTime().date();
    const QDate endDay = end.addSecs(-1).toLocalTime().date();
    const auto fullDate = [this](const QDate &d) { return DateSkeleton::format(d, QStringLiteral("EEEEMMMMd"), m_locale); };

    if (std::holds_alternative<ScopeSession>(scope))
        return QStringLiteral("Session \u00b7 ") + timeText(start) + enDash + timeText(end);
    if (std::holds_alternative<ScopeAll>(scope)) {
        if (m_view == ScreenTimeTab::day)
            return fullDate(m_date.toLocalTime().date());
        if (startDay.year() == endDay.year() && startDay.month() == endDay.month())
            return m_locale.toString(startDay.day()) + enDash
                + DateSkeleton::format(endDay, QStringLiteral("MMMMd"), m_locale);
        return DateSkeleton::format(startDay, QStringLiteral("MMMd"), m_locale) + QStringLiteral(" ") + enDash
            + QStringLiteral(" ") + DateSkeleton::format(endDay, QStringLiteral("MMMd"), m_locale);
    }
    const auto *c = std::get_if<ScopeColumns>(&scope);
    if (m_view == ScreenTimeTab::week) {
        if (c->lo == c->hi)
            return fullDate(startDay);
        return DateSkeleton::format(startDay, QStringLiteral("EEEd"), m_locale) + QStringLiteral(" ") + enDash
            + QStringLiteral(" ") + DateSkeleton::format(endDay, QStringLiteral("EEEd"), m_locale);
    }
    return timeText(start) + enDash + timeText(end);
}

// --- Chart

bool ScreenTimeModel::selectable(int i)
{
    evaluate();
    return i >= 0 && i < m_columns.size() && m_totals[i] > 0 && !m_columns[i].future;
}

double ScreenTimeModel::barHeight(double seconds)
{
    double scale = 3600;
    if (m_view == ScreenTimeTab::week)
        for (double total : totals())
            scale = std::max(scale, total);
    return std::min(1.0, seconds / scale) * tallestBar;
}

int ScreenTimeModel::columnIndex(double x, double chartWidth, int count)
{
    if (count <= 0 || chartWidth <= 0)
        return 0;
    const double w = chartWidth / count;
    const double index = std::floor(x / w);
    return int(std::clamp(index, 0.0, double(count - 1)));
}

void ScreenTimeModel::setHover(std::optional<int> column)
{
    std::optional<int> next;
    if (column && selectable(*column))
        next = column;
    if (next == m_hover)
        return;
    m_hover = next;
    selectionChanged();
}

void ScreenTimeModel::pressChanged(int start, int current)
{
    if (!m_drag) {
        m_drag = std::pair{start, current};
        m_dragMoved = false;
    }
    if (current != m_drag->first)
        m_dragMoved = true;
    m_drag->second = current;
    selectionChanged();
}

void ScreenTimeModel::pressEnded(double y, bool shift)
{
    if (!m_drag)
        return;
    const auto [s, c] = *m_drag;
    m_drag.reset();
    const QList<ScreenTimeColumn> &shown = columns();
    if (m_dragMoved) {
        int last = 0;
        for (int i = 0; i < shown.size(); ++i)
            if (!shown[i].future)
                last = i;
        const int lo = std::min(s, c);
        const int hi = std::max(s, c);
        m_pinned = ScopeColumns{std::min(lo, last), std::min(hi, last)};
        selectionChanged();
        return;
    }
    if (shift && m_anchor && s >= 0 && s < shown.size() && !shown[s].future) {
        m_pinned = ScopeColumns{std::min(s, *m_anchor), std::max(s, *m_anchor)};
        selectionChanged();
        return;
    }
    const double total = s >= 0 && s < m_totals.size() ? m_totals[s] : 0;
    if (y >= chartHeight - std::max(smallestBar, barHeight(total)) - clickSlack)
        click(s, m_source.clock().now());
    else
        clearSelection();
}

void ScreenTimeModel::click(int i, const QDateTime &now)
{
    const QList<ScreenTimeColumn> &shown = columns();
    if (i < 0 || i >= shown.size())
        return;
    if (m_lastClick && m_lastClick->column == i
        && TimeMath::secondsBetween(m_lastClick->time, now) * 1000.0 < m_doubleClickMs) {
        m_lastClick.reset();
        if (m_view == ScreenTimeTab::week) {
            if (!shown[i].future) {
                m_date = shown[i].start;
                m_view = ScreenTimeTab::day;
                m_anchor.reset();
                m_hover.reset();
                m_drag.reset();
                m_pinned.reset();
                periodChanged();
                return;
            }
        } else if (const std::optional<SessionRecord> session = dominantSession(i)) {
            m_pinned = ScopeSession{session->start, session->end.value_or(now)};
        }
        selectionChanged();
        return;
    }
    m_lastClick = LastClick{i, now};
    m_anchor = i;
    if (m_pinned == Scope(ScopeColumns{i, i}))
        m_pinned.reset();
    else if (selectable(i))
        m_pinned = ScopeColumns{i, i};
    selectionChanged();
}

void ScreenTimeModel::pinHover()
{
    if (!m_hover)
        return;
    m_pinned = ScopeColumns{*m_hover, *m_hover};
    selectionChanged();
}

std::optional<SessionRecord> ScreenTimeModel::dominantSession(int i)
{
    const QList<ScreenTimeColumn> &shown = columns();
    if (i < 0 || i >= shown.size())
        return std::nullopt;
    QHash<QUuid, double> sums;
    QList<QUuid> order;
    for (const ActivityInterval &a : shown[i].list) {
        if (!a.sessionID)
            continue;
        if (!sums.contains(*a.sessionID))
            order.append(*a.sessionID);
        sums[*a.sessionID] += TimeMath::secondsBetween(a.start, a.end);
    }
    if (order.isEmpty())
        return std::nullopt;
    QUuid winner = order.first();
    for (const QUuid &id : std::as_const(order))
        if (sums.value(id) > sums.value(winner))
            winner = id;

    SessionService &sessions = m_source.sessions();
    QList<SessionRecord> candidates = sessions.sessions(m_date);
    candidates += sessions.sessions(addDays(m_date, -1));
    const SessionState state = sessions.state();
    if (const SessionRecord *running = runningRecord(state))
        candidates.append(*running);
    for (const SessionRecord &r : std::as_const(candidates))
        if (r.id == winner)
            return r;
    return std::nullopt;
}
