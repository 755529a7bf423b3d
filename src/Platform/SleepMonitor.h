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

    // Begins following the system: no signal comes before. Later calls do nothing.
    virtual void start() {}

Q_SIGNALS:
    void aboutToSleep();
    void didWake();
};
