#include "Support/ManualClock.h"

#include <cmath>

ManualClock::ManualClock(QDateTime start)
    : m_now(start.toUTC())
{
}

ClockTimer ManualClock::after(double seconds, std::function<void()> callback)
{
    const double s = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    const Key key{m_now.toMSecsSinceEpoch() + qint64(std::llround(s * 1000.0)), m_seq++};
    m_entries.emplace(key, std::move(callback));
    std::weak_ptr<bool> alive = m_alive;
    return ClockTimer([this, alive, key] {
        if (alive.lock())
            m_entries.erase(key);
    });
}

void ManualClock::advance(double seconds)
{
    advanceTo(TimeMath::addSeconds(m_now, seconds));
}

void ManualClock::advanceTo(const QDateTime &target)
{
    const qint64 end = target.toMSecsSinceEpoch();
    while (!m_entries.empty() && m_entries.begin()->first.dueMs <= end) {
        auto node = m_entries.extract(m_entries.begin());
        if (node.key().dueMs > m_now.toMSecsSinceEpoch())
            m_now = QDateTime::fromMSecsSinceEpoch(node.key().dueMs, Qt::UTC);
        node.mapped()();
    }
    if (end > m_now.toMSecsSinceEpoch())
        m_now = target.toUTC();
}

QList<QDateTime> ManualClock::dueTimes() const
{
    QList<QDateTime> times;
    for (const auto &entry : m_entries)
        times << QDateTime::fromMSecsSinceEpoch(entry.first.dueMs, Qt::UTC);
    return times;
}
