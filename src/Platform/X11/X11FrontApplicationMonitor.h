#pragma once

#include "Platform/DesktopEntries.h"
#include "Platform/FrontApplicationMonitor.h"
#include "Platform/X11/XcbEventQueue.h"

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

// FrontApplicationMonitor on an X11 display with an EWMH window manager.
//
// A connection of its own selects property changes on the root window; the window manager's
// _NET_ACTIVE_WINDOW changes arrive as PropertyNotify events through a QSocketNotifier, so
// nothing runs while the active window stays. The active window is an application's when its
// _NET_WM_WINDOW_TYPE is normal (or absent) and a desktop entry matches it: its
// _GTK_APPLICATION_ID, its WM_CLASS, or the executable of its _NET_WM_PID process. The answer
// is kept until another window becomes active.
//
// Without an X display it logs once and answers none.
class X11FrontApplicationMonitor final : public FrontApplicationMonitor
{
    Q_OBJECT
public:
    // `display`: an X display name; empty for $DISPLAY.
    explicit X11FrontApplicationMonitor(const QByteArray &display = {}, QObject *parent = nullptr);
    ~X11FrontApplicationMonitor() override;

    bool isConnected() const { return m_conn != nullptr; }
    std::optional<FrontApplication> frontApplication() override;

private:
    struct Atoms;
    void readEvents();
    void takeQueuedEvents();
    quint32 readActiveWindow();
    std::optional<FrontApplication> identify(quint32 window);
    QByteArray property(quint32 window, quint32 atom, quint32 type, quint32 maxBytes);

    xcb_connection_t *m_conn = nullptr;
    quint32 m_root = 0;
    std::unique_ptr<Atoms> m_atoms;
    std::unique_ptr<QSocketNotifier> m_notifier;
    XcbEventQueue m_queued;
    DesktopEntries m_entries;
    quint32 m_active = 0;
    bool m_cached = false;
    std::optional<FrontApplication> m_front;
};
