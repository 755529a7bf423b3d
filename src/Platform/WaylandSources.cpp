#include "Platform/WaylandSources.h"

#include "Platform/LibraryFunctions.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcWaylandModule, "app.nuvek.wayland")

const QString kFileName = QStringLiteral("nuvek-wayland.so");

struct Module
{
    WaylandModule::InterfaceVersion interfaceVersion = nullptr;
    WaylandModule::OpenIdleMonitor openIdleMonitor = nullptr;
    WaylandModule::OpenFrontApplicationMonitor openFrontApplicationMonitor = nullptr;
    QString error; // empty when every function is there
};

// Never unloaded: the monitors' code lives there as long as the process. Main thread only, as
// the monitors are.
const Module &module(const QString &file)
{
    return LibraryFunctions::loadModule<Module>(
        kFileName, file, WaylandModule::interfaceVersion,
        [](LibraryFunctions &library, Module &m) {
            library.resolve("nuvek_wayland_interface", m.interfaceVersion);
            library.resolve("nuvek_wayland_idle_monitor", m.openIdleMonitor);
            library.resolve("nuvek_wayland_front_application_monitor", m.openFrontApplicationMonitor);
        },
        [](const QString &error) {
            qCWarning(lcWaylandModule).noquote() << "the compositor's sources cannot be loaded:" << error;
        });
}
}

WaylandSource<IdleMonitor> openWaylandIdleMonitor(Clock &clock, double thresholdSeconds, const QByteArray &socket,
                                                  const QString &module)
{
    WaylandSource<IdleMonitor> source;
    if (const auto open = ::module(module).openIdleMonitor)
        source.monitor.reset(open(clock, thresholdSeconds, socket, source.protocol));
    return source;
}

WaylandSource<FrontApplicationMonitor> openWaylandFrontApplicationMonitor(const QByteArray &socket,
                                                                          const QString &module)
{
    WaylandSource<FrontApplicationMonitor> source;
    if (const auto open = ::module(module).openFrontApplicationMonitor)
        source.monitor.reset(open(socket, source.protocol));
    return source;
}
