#pragma once

#include "Platform/Clock.h"

#include <QList>

#include <map>
#include <memory>

// A clock for tests: time stands still until the test advances it, and due callbacks
// run in order of their due time (then of scheduling), with now() set to each one's time.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC));

    QDateTime now() const override { return m_now; }
    ClockTimer after(double seconds, std::function<void()> callback) override;

    // Moves time forward by `seconds`, running every callback that falls due on the way,
    // including callbacks scheduled by those callbacks.
    void advance(double seconds);
    // Moves time to `t` (never backwards) the same way.
    void advanceTo(const QDateTime &t);
    // Sets the time without running anything (for a clock change, such as after a sleep).
    void set(const QDateTime &t) { m_now = t; }

    // How many callbacks are scheduled and not yet run or cancelled.
    int pending() const { return int(m_entries.size()); }
    // The due times of the scheduled callbacks, earliest first.
    QList<QDateTime> dueTimes() const;

private:
    struct Key
    {
        qint64 dueMs;
        quint64 seq;
        auto operator<=>(const Key &) const = default;
    };
    QDateTime m_now;
    quint64 m_seq = 0;
    std::map<Key, std::function<void()>> m_entries;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
