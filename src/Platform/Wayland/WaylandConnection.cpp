#include "Platform/Wayland/WaylandConnection.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace {
Q_LOGGING_CATEGORY(lcWayland, "app.nuvek.wayland")
}

struct RegistryListener
{
    static void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
    {
        auto *self = static_cast<WaylandConnection *>(data);
        self->m_globals.push_back({name, QByteArray(interface), version});
    }
    static void globalRemove(void *data, wl_registry *, uint32_t name)
    {
        auto *self = static_cast<WaylandConnection *>(data);
        std::erase_if(self->m_globals, [name](const WaylandConnection::Global &g) { return g.name == name; });
    }
    static constexpr wl_registry_listener listener{global, globalRemove};
};

WaylandConnection::WaylandConnection(wl_display *display)
    : m_display(display)
{
}

std::unique_ptr<WaylandConnection> WaylandConnection::open(const QByteArray &socket, int timeoutMs)
{
    wl_display *display = wl_display_connect(socket.isEmpty() ? nullptr : socket.constData());
    if (!display)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    connection->m_registry = wl_display_get_registry(display);
    wl_registry_add_listener(connection->m_registry, &RegistryListener::listener, connection.get());
    if (!connection->roundtrip(timeoutMs)) {
        qCWarning(lcWayland) << "the Wayland compositor did not answer in time";
        return nullptr;
    }
    connection->m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
    connect(connection->m_notifier.get(), &QSocketNotifier::activated, connection.get(), &WaylandConnection::readEvents);
    return connection;
}

WaylandConnection::~WaylandConnection()
{
    m_notifier.reset();
    if (m_registry)
        wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

std::optional<WaylandConnection::Global> WaylandConnection::global(const char *interface) const
{
    const auto it = std::find_if(m_globals.begin(), m_globals.end(),
                                 [interface](const Global &g) { return g.interface == interface; });
    return it == m_globals.end() ? std::nullopt : std::optional(*it);
}

void *WaylandConnection::bind(const wl_interface *interface, quint32 minVersion, quint32 maxVersion, quint32 *bound)
{
    const std::optional<Global> g = global(interface->name);
    if (!g || g->version < minVersion)
        return nullptr;
    const quint32 version = std::min({g->version, maxVersion, quint32(interface->version)});
    if (bound)
        *bound = version;
    return wl_registry_bind(m_registry, g->name, interface, version);
}

bool WaylandConnection::roundtrip(int timeoutMs)
{
    if (m_broken)
        return false;
    bool done = false;
    static constexpr wl_callback_listener doneListener{
        [](void *data, wl_callback *, uint32_t) { *static_cast<bool *>(data) = true; }};
    wl_callback *callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &doneListener, &done);
    const QDeadlineTimer deadline(timeoutMs);
    bool ok = true;
    while (!done && ok) {
        // Events already read are dispatched first; only then may the socket be read.
        if (wl_display_prepare_read(m_display) != 0) {
            ok = wl_display_dispatch_pending(m_display) >= 0;
            continue;
        }
        wl_display_flush(m_display);
        pollfd fd{wl_display_get_fd(m_display), POLLIN, 0};
        const int remaining = int(deadline.remainingTime());
        if (remaining <= 0 || poll(&fd, 1, remaining) <= 0) {
            wl_display_cancel_read(m_display);
            ok = false;
            break;
        }
        ok = wl_display_read_events(m_display) >= 0 && wl_display_dispatch_pending(m_display) >= 0;
    }
    if (!done) {
        // A late answer must not write to `done`.
        wl_callback_destroy(callback);
        if (wl_display_get_error(m_display))
            fail();
        return false;
    }
    wl_callback_destroy(callback);
    return true;
}

void WaylandConnection::flush()
{
    if (!m_broken && wl_display_flush(m_display) < 0 && errno != EAGAIN)
        fail();
}

void WaylandConnection::readEvents()
{
    if (m_broken)
        return;
    while (wl_display_prepare_read(m_display) != 0)
        if (wl_display_dispatch_pending(m_display) < 0)
            return fail();
    if (wl_display_read_events(m_display) < 0 || wl_display_dispatch_pending(m_display) < 0)
        return fail();
    // Handlers may have made requests (a destroy, a new watch).
    flush();
}

void WaylandConnection::fail()
{
    if (std::exchange(m_broken, true))
        return;
    qCWarning(lcWayland) << "lost the connection to the Wayland compositor:" << std::strerror(wl_display_get_error(m_display));
    if (m_notifier)
        m_notifier->setEnabled(false);
    Q_EMIT lost();
}
