#pragma once

#include "Platform/SessionLockMonitor.h"

// A screen lock that the test locks and unlocks.
class FakeSessionLockMonitor final : public SessionLockMonitor
{
    Q_OBJECT
public:
    using SessionLockMonitor::SessionLockMonitor;

    bool isLocked() const override { return m_locked; }
    void lock()
    {
        m_locked = true;
        Q_EMIT locked();
    }
    void unlock()
    {
        m_locked = false;
        Q_EMIT unlocked();
    }
    void setLocked(bool locked) { m_locked = locked; }

private:
    bool m_locked = false;
};
