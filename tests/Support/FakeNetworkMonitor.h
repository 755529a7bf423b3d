#pragma once

#include "Platform/NetworkMonitor.h"

// A network monitor whose path the test sets. start() reports nothing by itself.
class FakeNetworkMonitor final : public NetworkMonitor
{
    Q_OBJECT
public:
    using NetworkMonitor::NetworkMonitor;
    void start() override { ++starts; }
    void setSatisfied(bool satisfied) { Q_EMIT pathChanged(satisfied); }
    int starts = 0;
};
