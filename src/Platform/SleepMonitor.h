#pragma once

#include <QObject>

// Tells when the machine is about to sleep and when it has woken. The Linux backend
// (LogindSleepMonitor) listens to logind's PrepareForSleep; tests use FakeSleepMonitor.
class SleepMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SleepMonitor() override = default;

Q_SIGNALS:
    void aboutToSleep();
    void didWake();
};
