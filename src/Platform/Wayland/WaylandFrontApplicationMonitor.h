#pragma once

#include "Platform/DesktopEntries.h"
#include "Platform/FrontApplicationMonitor.h"

#include <map>
#include <memory>

class WaylandConnection;

// FrontApplicationMonitor from the Wayland compositor's list of toplevel windows: wlroots'
// zwlr_foreign_toplevel_manager_v1 (sway, labwc and other wlroots compositors) or KDE's
// org_kde_plasma_window_management. Both list every window, XWayland ones included.
//
// The activated toplevel is in front. Its application id is matched to a desktop entry as the
// X11 layer matches WM_CLASS (an entry of that identifier, StartupWMClass, the identifier's
// last part, and with KDE's process id the program); a toplevel with a parent (a dialog) and
// one without an entry count as no application. The changes of one batch of events are told
// once, on the next turn of the event loop; nothing runs while the compositor says nothing.
class WaylandFrontApplicationMonitor final : public FrontApplicationMonitor
{
    Q_OBJECT
public:
    // Null when there is no compositor or it offers neither protocol.
    static std::unique_ptr<WaylandFrontApplicationMonitor> open(const QByteArray &socket = {});
    ~WaylandFrontApplicationMonitor() override;

    std::optional<FrontApplication> frontApplication() override;
    // The protocol in use: "zwlr_foreign_toplevel_manager_v1" or "org_kde_plasma_window_management".
    QByteArray protocol() const { return m_protocol; }

    // A toplevel as the compositor last described it.
    struct Toplevel
    {
        QString appId;
        qint64 pid = 0;
        bool activated = false;
        bool hasParent = false;
    };

private:
    struct Protocol;
    explicit WaylandFrontApplicationMonitor(std::unique_ptr<WaylandConnection> connection);
    bool start();
    // Called by the protocol's handlers.
    void changed(void *handle, const Toplevel &toplevel);
    void removed(void *handle);
    void settle();
    void stop();

    std::unique_ptr<WaylandConnection> m_connection;
    std::unique_ptr<Protocol> m_protocolObjects;
    QByteArray m_protocol;
    std::map<void *, Toplevel> m_toplevels;
    void *m_active = nullptr;
    std::optional<Toplevel> m_activeState;
    bool m_settling = false;
    bool m_cached = false;
    std::optional<FrontApplication> m_front;
    DesktopEntries m_entries;

    friend struct WlrToplevelListeners;
    friend struct PlasmaWindowListeners;
};
