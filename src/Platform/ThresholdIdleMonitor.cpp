#include "Platform/ThresholdIdleMonitor.h"

#include "Domain/TimeMath.h"
#include "Platform/Clock.h"

#include <QMetaObject>

#include <algorithm>

ThresholdIdleMonitor::ThresholdIdleMonitor(Clock &clock, double thresholdSeconds, QObject *parent)
    : IdleMonitor(parent)
    , m_clock(clock)
    , m_threshold(thresholdSeconds)
{
}

std::optional<double> ThresholdIdleMonitor::idleSeconds()
{
    switch (m_state) {
    case State::unknown:
        return std::nullopt;
    case State::active:
        return 0.0;
    case State::idle:
        break;
    }
    return std::max(m_threshold, TimeMath::secondsBetween(m_lastInput, m_clock.now()));
}

void ThresholdIdleMonitor::watchNextInput()
{
    if (m_watching)
        return;
    m_watching = true;
    if (m_state == State::active)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_state == State::active && std::exchange(m_watching, false))
                    Q_EMIT inputResumed();
            },
            Qt::QueuedConnection);
}

void ThresholdIdleMonitor::cancelWatch()
{
    m_watching = false;
}

void ThresholdIdleMonitor::sourceReady()
{
    if (m_state == State::unknown)
        m_state = State::active;
}

void ThresholdIdleMonitor::becameIdle(const QDateTime &lastInput)
{
    m_state = State::idle;
    m_lastInput = lastInput;
}

void ThresholdIdleMonitor::inputReturned()
{
    if (m_state == State::unknown)
        return;
    m_state = State::active;
    if (std::exchange(m_watching, false))
        Q_EMIT inputResumed();
}

void ThresholdIdleMonitor::sourceLost()
{
    m_state = State::unknown;
}
