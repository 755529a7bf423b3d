#pragma once

#include "Platform/SleepMonitor.h"
#include "Platform/SystemBusOnStart.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>

#include <optional>

// Sleep and wake from logind: its PrepareForSleep(true) signal becomes aboutToSleep() and
// PrepareForSleep(false) becomes didWake(). Only signals sent by the owner of
// "org.freedesktop.login1" are taken.
//
// While the machine is awake the monitor holds a logind "delay" inhibitor lock, so the
// system waits (up to logind's InhibitDelayMaxSec) until the aboutToSleep() handlers have run
// and the lock is released; it takes a new lock after each wake. Without a bus it logs once
// and never signals.
class LogindSleepMonitor final : public SleepMonitor
{
    Q_OBJECT
public:
    // Without `bus`, the system bus is connected by start(): the launch hands the monitor to the
    // store before the first window and starts it once the window is on screen.
    explicit LogindSleepMonitor(std::optional<QDBusConnection> bus = std::nullopt, QObject *parent = nullptr);
    ~LogindSleepMonitor() override;

    void start() override;

private Q_SLOTS:
    void onPrepareForSleep(bool sleeping);

private:
    void takeDelayLock();

    SystemBusOnStart m_bus;
    QDBusUnixFileDescriptor m_lock;
    bool m_lockFailureLogged = false;
};
