#include "Platform/Wayland/WaylandIdleMonitor.h"

#include "Domain/TimeMath.h"
#include "Platform/Clock.h"
#include "Platform/Wayland/WaylandConnection.h"

#include "ext-idle-notify-v1-client-protocol.h"
#include "kde-idle-client-protocol.h"

#include <QLoggingCategory>

#include <cmath>

namespace {
Q_LOGGING_CATEGORY(lcIdle, "app.nuvek.wayland")
}

struct WaylandIdleMonitor::Objects
{
    wl_seat *seat = nullptr;
    ext_idle_notifier_v1 *notifier = nullptr;
    ext_idle_notification_v1 *notification = nullptr;
    org_kde_kwin_idle *kdeIdle = nullptr;
    org_kde_kwin_idle_timeout *kdeTimeout = nullptr;

    ~Objects()
    {
        if (notification)
            ext_idle_notification_v1_destroy(notification);
        if (notifier)
            ext_idle_notifier_v1_destroy(notifier);
        if (kdeTimeout)
            org_kde_kwin_idle_timeout_release(kdeTimeout);
        if (kdeIdle)
            org_kde_kwin_idle_destroy(kdeIdle);
        if (seat)
            wl_seat_destroy(seat);
    }
};

struct IdleListeners
{
    static void idled(WaylandIdleMonitor *self)
    {
        self->becameIdle(TimeMath::addSeconds(self->clock().now(), -self->threshold()));
    }
    static void resumed(WaylandIdleMonitor *self) { self->inputReturned(); }

    static constexpr ext_idle_notification_v1_listener ext{
        [](void *data, ext_idle_notification_v1 *) { idled(static_cast<WaylandIdleMonitor *>(data)); },
        [](void *data, ext_idle_notification_v1 *) { resumed(static_cast<WaylandIdleMonitor *>(data)); }};
    static constexpr org_kde_kwin_idle_timeout_listener kde{
        [](void *data, org_kde_kwin_idle_timeout *) { idled(static_cast<WaylandIdleMonitor *>(data)); },
        [](void *data, org_kde_kwin_idle_timeout *) { resumed(static_cast<WaylandIdleMonitor *>(data)); }};
};

WaylandIdleMonitor::WaylandIdleMonitor(Clock &clock, double thresholdSeconds,
                                       std::unique_ptr<WaylandConnection> connection)
    : ThresholdIdleMonitor(clock, thresholdSeconds)
    , m_connection(std::move(connection))
    , m_objects(std::make_unique<Objects>())
{
    connect(m_connection.get(), &WaylandConnection::lost, this, [this] {
        qCWarning(lcIdle) << "idle time is no longer known";
        sourceLost();
    });
}

WaylandIdleMonitor::~WaylandIdleMonitor()
{
    m_objects.reset();
    m_connection->flush();
}

std::unique_ptr<WaylandIdleMonitor> WaylandIdleMonitor::open(Clock &clock, double thresholdSeconds,
                                                             const QByteArray &socket)
{
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::open(socket);
    if (!connection)
        return nullptr;
    std::unique_ptr<WaylandIdleMonitor> monitor(new WaylandIdleMonitor(clock, thresholdSeconds, std::move(connection)));
    if (!monitor->start())
        return nullptr;
    return monitor;
}

bool WaylandIdleMonitor::start()
{
    Objects &o = *m_objects;
    o.seat = static_cast<wl_seat *>(m_connection->bind(&wl_seat_interface, 1, 1));
    if (!o.seat)
        return false;
    const auto timeout = quint32(std::clamp(std::llround(threshold() * 1000), 1LL, 0xffffffffLL));
    if ((o.notifier = static_cast<ext_idle_notifier_v1 *>(m_connection->bind(&ext_idle_notifier_v1_interface, 1, 1)))) {
        o.notification = ext_idle_notifier_v1_get_idle_notification(o.notifier, timeout, o.seat);
        ext_idle_notification_v1_add_listener(o.notification, &IdleListeners::ext, this);
        m_protocol = "ext_idle_notifier_v1";
    } else if ((o.kdeIdle = static_cast<org_kde_kwin_idle *>(m_connection->bind(&org_kde_kwin_idle_interface, 1, 1)))) {
        o.kdeTimeout = org_kde_kwin_idle_get_idle_timeout(o.kdeIdle, o.seat, timeout);
        org_kde_kwin_idle_timeout_add_listener(o.kdeTimeout, &IdleListeners::kde, this);
        m_protocol = "org_kde_kwin_idle";
    } else {
        return false;
    }
    // The compositor has the notification once it answered; an idle seat says so right away.
    sourceReady();
    if (!m_connection->roundtrip())
        return false;
    qCInfo(lcIdle) << "idle time from the compositor through" << m_protocol;
    return true;
}
