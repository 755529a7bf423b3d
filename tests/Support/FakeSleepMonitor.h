#pragma once

#include "Platform/SleepMonitor.h"

// A sleep monitor whose sleep and wake the test triggers.
class FakeSleepMonitor final : public SleepMonitor
{
    Q_OBJECT
public:
    using SleepMonitor::SleepMonitor;
    void sleep() { Q_EMIT aboutToSleep(); }
    void wake() { Q_EMIT didWake(); }
};
