#include "Platform/Wayland/WaylandFrontApplicationMonitor.h"

#include "Platform/Wayland/WaylandConnection.h"

#include "plasma-window-management-client-protocol.h"
#include "wlr-foreign-toplevel-client-protocol.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>

#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lcToplevels, "app.nuvek.wayland")

// Fills a listener slot whose event is not read.
constexpr auto ignore = [](auto...) {};

// Texts from the compositor are bounded like every outside input.
QString boundedText(const char *text)
{
    return text ? QString::fromUtf8(text, qsizetype(strnlen(text, 512))) : QString();
}
}

struct WaylandFrontApplicationMonitor::Protocol
{
    zwlr_foreign_toplevel_manager_v1 *wlr = nullptr;
    // wlroots sends a toplevel's changes as a batch that `done` ends.
    std::map<zwlr_foreign_toplevel_handle_v1 *, Toplevel> wlrPending;
    org_kde_plasma_window_management *plasma = nullptr;
    std::map<org_kde_plasma_window *, Toplevel> plasmaWindows;

    ~Protocol()
    {
        for (auto &[handle, _] : wlrPending)
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        if (wlr)
            zwlr_foreign_toplevel_manager_v1_destroy(wlr);
        for (auto &[window, _] : plasmaWindows)
            org_kde_plasma_window_destroy(window);
        if (plasma)
            org_kde_plasma_window_management_destroy(plasma);
    }
};

struct WlrToplevelListeners
{
    using Monitor = WaylandFrontApplicationMonitor;
    using Handle = zwlr_foreign_toplevel_handle_v1;

    static Monitor::Toplevel &pending(void *data, Handle *handle)
    {
        return static_cast<Monitor *>(data)->m_protocolObjects->wlrPending[handle];
    }
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handle{
        .title = ignore,
        .app_id = [](void *data, Handle *h, const char *appId) { pending(data, h).appId = boundedText(appId); },
        .output_enter = ignore,
        .output_leave = ignore,
        .state =
            [](void *data, Handle *h, wl_array *states) {
                bool activated = false;
                const auto *entries = static_cast<const uint32_t *>(states->data);
                for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
                    activated = activated || entries[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
                pending(data, h).activated = activated;
            },
        .done = [](void *data, Handle *h) { static_cast<Monitor *>(data)->changed(h, pending(data, h)); },
        .closed =
            [](void *data, Handle *h) {
                auto *self = static_cast<Monitor *>(data);
                self->m_protocolObjects->wlrPending.erase(h);
                zwlr_foreign_toplevel_handle_v1_destroy(h);
                self->removed(h);
            },
        .parent = [](void *data, Handle *h, Handle *parent) { pending(data, h).hasParent = parent != nullptr; },
    };
    static constexpr zwlr_foreign_toplevel_manager_v1_listener manager{
        .toplevel =
            [](void *data, zwlr_foreign_toplevel_manager_v1 *, Handle *h) {
                pending(data, h);
                zwlr_foreign_toplevel_handle_v1_add_listener(h, &handle, data);
            },
        .finished = [](void *data, zwlr_foreign_toplevel_manager_v1 *) { static_cast<Monitor *>(data)->stop(); },
    };
};

struct PlasmaWindowListeners
{
    using Monitor = WaylandFrontApplicationMonitor;
    using Window = org_kde_plasma_window;

    // KDE tells each change on its own: every one is applied as it comes.
    template<typename Change>
    static void update(void *data, Window *w, Change change)
    {
        auto *self = static_cast<Monitor *>(data);
        Monitor::Toplevel &toplevel = self->m_protocolObjects->plasmaWindows[w];
        change(toplevel);
        self->changed(w, toplevel);
    }
    static constexpr org_kde_plasma_window_listener window{
        .title_changed = ignore,
        .app_id_changed = [](void *data, Window *w,
                             const char *appId) { update(data, w, [&](Monitor::Toplevel &t) { t.appId = boundedText(appId); }); },
        .state_changed =
            [](void *data, Window *w, uint32_t flags) {
                update(data, w, [&](Monitor::Toplevel &t) { t.activated = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE; });
            },
        .virtual_desktop_changed = ignore,
        .themed_icon_name_changed = ignore,
        .unmapped =
            [](void *data, Window *w) {
                auto *self = static_cast<Monitor *>(data);
                self->m_protocolObjects->plasmaWindows.erase(w);
                org_kde_plasma_window_destroy(w);
                self->removed(w);
            },
        .initial_state = ignore,
        .parent_window = [](void *data, Window *w,
                            Window *parent) { update(data, w, [&](Monitor::Toplevel &t) { t.hasParent = parent != nullptr; }); },
        .geometry = ignore,
        .icon_changed = ignore,
        .pid_changed = [](void *data, Window *w, uint32_t pid) { update(data, w, [&](Monitor::Toplevel &t) { t.pid = pid; }); },
        .virtual_desktop_entered = ignore,
        .virtual_desktop_left = ignore,
        .application_menu = ignore,
        .activity_entered = ignore,
        .activity_left = ignore,
        .resource_name_changed = ignore,
    };
    static void add(void *data, Window *w)
    {
        static_cast<Monitor *>(data)->m_protocolObjects->plasmaWindows[w];
        org_kde_plasma_window_add_listener(w, &window, data);
    }
    static constexpr org_kde_plasma_window_management_listener manager{
        .show_desktop_changed = ignore,
        .window = [](void *data, org_kde_plasma_window_management *m,
                     uint32_t id) { add(data, org_kde_plasma_window_management_get_window(m, id)); },
        .stacking_order_changed = ignore,
        .stacking_order_uuid_changed = ignore,
        .window_with_uuid = [](void *data, org_kde_plasma_window_management *m, uint32_t,
                               const char *uuid) { add(data, org_kde_plasma_window_management_get_window_by_uuid(m, uuid)); },
    };
};

WaylandFrontApplicationMonitor::WaylandFrontApplicationMonitor(std::unique_ptr<WaylandConnection> connection)
    : m_connection(std::move(connection))
    , m_protocolObjects(std::make_unique<Protocol>())
{
    connect(m_connection.get(), &WaylandConnection::lost, this, &WaylandFrontApplicationMonitor::stop);
}

WaylandFrontApplicationMonitor::~WaylandFrontApplicationMonitor()
{
    m_protocolObjects.reset();
    m_connection->flush();
}

std::unique_ptr<WaylandFrontApplicationMonitor> WaylandFrontApplicationMonitor::open(const QByteArray &socket)
{
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::open(socket);
    if (!connection)
        return nullptr;
    std::unique_ptr<WaylandFrontApplicationMonitor> monitor(new WaylandFrontApplicationMonitor(std::move(connection)));
    if (!monitor->start())
        return nullptr;
    return monitor;
}

bool WaylandFrontApplicationMonitor::start()
{
    Protocol &p = *m_protocolObjects;
    if ((p.wlr = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
             m_connection->bind(&zwlr_foreign_toplevel_manager_v1_interface, 1, 3)))) {
        zwlr_foreign_toplevel_manager_v1_add_listener(p.wlr, &WlrToplevelListeners::manager, this);
        m_protocol = "zwlr_foreign_toplevel_manager_v1";
    } else if ((p.plasma = static_cast<org_kde_plasma_window_management *>(
                    m_connection->bind(&org_kde_plasma_window_management_interface, 4, 16)))) {
        org_kde_plasma_window_management_add_listener(p.plasma, &PlasmaWindowListeners::manager, this);
        m_protocol = "org_kde_plasma_window_management";
    } else {
        return false;
    }
    // Two round trips: the list of windows, then each window's description.
    if (!m_connection->roundtrip() || !m_connection->roundtrip())
        return false;
    qCInfo(lcToplevels) << "the application in front from the compositor through" << m_protocol;
    return true;
}

void WaylandFrontApplicationMonitor::changed(void *handle, const Toplevel &toplevel)
{
    m_toplevels[handle] = toplevel;
    settle();
}

void WaylandFrontApplicationMonitor::removed(void *handle)
{
    m_toplevels.erase(handle);
    settle();
}

void WaylandFrontApplicationMonitor::settle()
{
    // A change of focus is two changes (one toplevel loses it, another gains it): they are
    // looked at together once the batch is read.
    if (std::exchange(m_settling, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_settling = false;
            void *active = nullptr;
            for (const auto &[handle, toplevel] : m_toplevels)
                if (toplevel.activated)
                    active = handle;
            std::optional<Toplevel> state;
            if (active)
                state = m_toplevels.at(active);
            const bool same = active == m_active && state.has_value() == m_activeState.has_value()
                && (!state || (state->appId == m_activeState->appId && state->pid == m_activeState->pid
                               && state->hasParent == m_activeState->hasParent));
            if (same)
                return;
            m_active = active;
            m_activeState = state;
            m_cached = false;
            Q_EMIT frontApplicationChanged();
        },
        Qt::QueuedConnection);
}

void WaylandFrontApplicationMonitor::stop()
{
    if (m_protocolObjects->wlr || m_protocolObjects->plasma)
        qCWarning(lcToplevels) << "the compositor stopped telling its windows; the application in front is not known";
    m_protocolObjects = std::make_unique<Protocol>();
    m_toplevels.clear();
    settle();
}

std::optional<FrontApplication> WaylandFrontApplicationMonitor::frontApplication()
{
    if (m_cached)
        return m_front;
    m_cached = true;
    m_front.reset();
    if (!m_activeState || m_activeState->hasParent || m_activeState->appId.isEmpty())
        return m_front;
    WindowIdentity identity;
    identity.applicationId = m_activeState->appId;
    identity.className = m_activeState->appId;
    if (m_activeState->pid > 0)
        identity.program =
            QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(m_activeState->pid)).symLinkTarget()).fileName();
    if (const std::optional<DesktopEntry> entry = m_entries.match(identity))
        m_front = FrontApplication{entry->id, entry->name, m_activeState->pid};
    return m_front;
}
