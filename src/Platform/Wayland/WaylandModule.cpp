// The entry points of the module nuvek-wayland.so (see Platform/WaylandSources.h): the only
// names it exports.
#include "Platform/WaylandSources.h"
#include "Platform/Wayland/WaylandFrontApplicationMonitor.h"
#include "Platform/Wayland/WaylandIdleMonitor.h"

extern "C" {

Q_DECL_EXPORT int nuvek_wayland_interface()
{
    return WaylandModule::interfaceVersion;
}

Q_DECL_EXPORT IdleMonitor *nuvek_wayland_idle_monitor(Clock &clock, double thresholdSeconds, const QByteArray &socket,
                                                      QByteArray &protocol)
{
    std::unique_ptr<WaylandIdleMonitor> monitor = WaylandIdleMonitor::open(clock, thresholdSeconds, socket);
    if (monitor)
        protocol = monitor->protocol();
    return monitor.release();
}

Q_DECL_EXPORT FrontApplicationMonitor *nuvek_wayland_front_application_monitor(const QByteArray &socket,
                                                                               QByteArray &protocol)
{
    std::unique_ptr<WaylandFrontApplicationMonitor> monitor = WaylandFrontApplicationMonitor::open(socket);
    if (monitor)
        protocol = monitor->protocol();
    return monitor.release();
}
}

// The loader's types name these functions' signatures.
static_assert(std::is_same_v<decltype(&nuvek_wayland_interface), WaylandModule::InterfaceVersion>);
static_assert(std::is_same_v<decltype(&nuvek_wayland_idle_monitor), WaylandModule::OpenIdleMonitor>);
static_assert(std::is_same_v<decltype(&nuvek_wayland_front_application_monitor),
                             WaylandModule::OpenFrontApplicationMonitor>);
