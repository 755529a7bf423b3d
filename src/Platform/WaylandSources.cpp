#include "Platform/WaylandSources.h"

#include "Platform/LibraryFunctions.h"

#include <QHash>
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

Module load(const QString &file)
{
    // Never unloaded: the monitors' code lives there as long as the process.
    const Module module = LibraryFunctions::load<Module>(file, -1, [](LibraryFunctions &library, Module &m) {
        library.resolve("nuvek_wayland_interface", m.interfaceVersion);
        library.resolve("nuvek_wayland_idle_monitor", m.openIdleMonitor);
        library.resolve("nuvek_wayland_front_application_monitor", m.openFrontApplicationMonitor);
    });
    if (!module.error.isEmpty()) {
        qCWarning(lcWaylandModule).noquote() << "the compositor's sources cannot be loaded:" << module.error;
        return {};
    }
    if (module.interfaceVersion() != WaylandModule::interfaceVersion) {
        qCWarning(lcWaylandModule).noquote() << "the compositor's sources are not used:" << file
                                             << "is not the module of this build";
        return {};
    }
    return module;
}

// Main thread only, as the monitors are.
const Module &module(const QString &file)
{
    static QHash<QString, Module> loaded;
    const QString path = file.isEmpty() ? LibraryFunctions::programModule(kFileName) : file;
    auto it = loaded.find(path);
    if (it == loaded.end())
        it = loaded.insert(path, load(path));
    return *it;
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
