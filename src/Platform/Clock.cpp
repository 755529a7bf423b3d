#include "Platform/Clock.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

ClockTimer::ClockTimer(std::function<void()> cancel)
    : m_cancel(std::move(cancel))
{
}

ClockTimer::ClockTimer(ClockTimer &&other) noexcept
    : m_cancel(std::exchange(other.m_cancel, {}))
{
}

ClockTimer &ClockTimer::operator=(ClockTimer &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_cancel = std::exchange(other.m_cancel, {});
    }
    return *this;
}

ClockTimer::~ClockTimer()
{
    cancel();
}

void ClockTimer::cancel()
{
    if (auto c = std::exchange(m_cancel, {}))
        c();
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

ClockTimer SystemClock::after(double seconds, std::function<void()> callback)
{
    auto *timer = new QTimer;
    timer->setSingleShot(true);
    // Short waits (UI ticks, 1 s clocks) need to be punctual; long ones may be coalesced.
    timer->setTimerType(seconds < 2.0 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cb = std::move(callback)] {
        timer->deleteLater();
        cb();
    });
    const double ms = std::isfinite(seconds) ? std::max(0.0, seconds * 1000.0) : 0.0;
    timer->start(int(std::min(ms, double(std::numeric_limits<int>::max()))));
    QPointer<QTimer> guard(timer);
    return ClockTimer([guard] {
        if (guard) {
            guard->stop();
            guard->deleteLater();
        }
    });
}

