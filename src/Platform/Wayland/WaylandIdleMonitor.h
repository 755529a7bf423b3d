#pragma once

#include "Platform/ThresholdIdleMonitor.h"

#include <memory>

class WaylandConnection;

// Idle time from the Wayland compositor: the ext-idle-notify-v1 protocol (KDE Plasma 5.27 and
// later, newer wlroots compositors), else KDE's older org_kde_kwin_idle (wlroots compositors
// such as sway 1.7). Either tells when the seat has had no input for the threshold and when
// input came back; see ThresholdIdleMonitor for what idleSeconds() answers then.
class WaylandIdleMonitor final : public ThresholdIdleMonitor
{
    Q_OBJECT
public:
    // Null when there is no compositor, or it offers neither protocol or no seat.
    static std::unique_ptr<WaylandIdleMonitor> open(Clock &clock, double thresholdSeconds,
                                                    const QByteArray &socket = {});
    ~WaylandIdleMonitor() override;

    // The protocol in use: "ext_idle_notifier_v1" or "org_kde_kwin_idle".
    QByteArray protocol() const { return m_protocol; }

private:
    struct Objects;
    WaylandIdleMonitor(Clock &clock, double thresholdSeconds, std::unique_ptr<WaylandConnection> connection);
    bool start();

    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<Objects> m_objects;
    QByteArray m_protocol;
    friend struct IdleListeners;
};
