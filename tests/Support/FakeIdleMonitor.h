#pragma once

#include "Platform/IdleMonitor.h"

// Idle time and display power as the test sets them. input() is the user touching a device:
// idle time drops to 0 and an armed watch fires.
class FakeIdleMonitor final : public IdleMonitor
{
    Q_OBJECT
public:
    using IdleMonitor::IdleMonitor;

    std::optional<double> idleSeconds() override
    {
        ++reads;
        return idle;
    }
    bool displaysAsleep() override { return asleep; }
    void watchNextInput() override { watching = true; }
    void cancelWatch() override { watching = false; }

    void input()
    {
        idle = 0;
        asleep = false;
        if (std::exchange(watching, false))
            Q_EMIT inputResumed();
    }

    std::optional<double> idle = 0.0;
    bool asleep = false;
    bool watching = false;
    int reads = 0; // idle-time queries so far: one per pass of a poller
};
