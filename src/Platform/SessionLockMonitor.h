#pragma once

#include <QObject>

// Whether the user's screen is locked. The Linux backend (LogindSessionLockMonitor) follows the
// logind session of this process: its Lock and Unlock signals and its LockedHint property;
// tests use FakeSessionLockMonitor. Main thread only.
class SessionLockMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SessionLockMonitor() override = default;

    // The last known state; false until it is known.
    virtual bool isLocked() const = 0;

Q_SIGNALS:
    // Sent when the screen locks or unlocks; a repeated lock (or unlock) may be sent again.
    void locked();
    void unlocked();
};
