#pragma once

#include "Platform/NetworkMonitor.h"

// NetworkMonitor on QNetworkInformation (NetworkManager on most desktops). The path is
// unsatisfied only while the backend reports the machine as disconnected.
class QtNetworkMonitor final : public NetworkMonitor
{
    Q_OBJECT
public:
    using NetworkMonitor::NetworkMonitor;
    void start() override;

private:
    bool m_started = false;
};
