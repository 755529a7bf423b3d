#pragma once

#include "Platform/NotchSpace.h"
#include "Platform/X11/XcbEventQueue.h"

#include <QElapsedTimer>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <set>

class QSocketNotifier;
struct xcb_connection_t;

// NotchSpace on an X11 display, through xcb.
//
// It keeps a connection of its own next to Qt's, so that the event masks it selects (XInput 2
// raw pointer events on the root window, crossing events on the panels, property changes, the
// compositing-manager selection) never replace the ones Qt selected for itself. The connection's
// socket is watched by a QSocketNotifier: nothing runs while nothing happens.
//
// - The pointer over a panel: EnterNotify, LeaveNotify and hinted MotionNotify on the panel
//   window, which the server sends only while the pointer is inside its input region; entering
//   by a move, a warp or a region grown under a still pointer all count.
// - The pointer anywhere: XI_RawMotion on the root window, selected only while someone watches
//   and the pointer is still, tells of the first move of any pointer device over any
//   application. From then on one query on this connection reads the position every display
//   frame, until it stays put for a frame and raw motion is selected again.
// - Clicks anywhere: XI_RawButtonPress, selected only while someone watches.
// - Panels: _NET_WM_WINDOW_TYPE_DOCK, _NET_WM_STATE above, sticky, skip taskbar and pager,
//   _NET_WM_DESKTOP all desktops (and override-redirect on XWayland, see Placement); input and bounding regions through the SHAPE extension. The
//   server takes input only where both regions cover a pixel, so the part of an input region
//   that lies outside the visible one is covered by an input-only window of this connection,
//   whose button events are handed to the panel as if it had received them.
// - Full screen: the window named by the root's _NET_ACTIVE_WINDOW carries
//   _NET_WM_STATE_FULLSCREEN and its centre lies on the display.
// - Compositing: whether the _NET_WM_CM_S<screen> selection has an owner, watched with XFixes.
//
// Without an X display (or with a display that lacks an extension) it degrades: nothing is
// watched, isFullScreen answers false, isCompositing true, and one warning is logged.
class X11NotchSpace final : public NotchSpace
{
    Q_OBJECT
public:
    // How the panels are placed: by the window manager as docks, or, where the window manager
    // is a Wayland compositor's (XWayland), also as override-redirect windows that stay where
    // the program puts them.
    enum class Placement { dock, unmanagedDock };

    explicit X11NotchSpace(Placement placement = Placement::dock, QObject *parent = nullptr);
    ~X11NotchSpace() override;

    bool isConnected() const { return m_conn != nullptr; }

    Qt::WindowFlags panelFlags() const override;
    void addWindow(QWindow *panel) override;
    void setInputRegion(QWindow *panel, const QRegion &region) override;
    void setVisibleRegion(QWindow *panel, const QRegion *region) override;
    bool isCompositing() const override { return m_compositing; }
    bool isFullScreen(const QRect &screenGeometry) const override;
    bool isWindowAt(QPoint globalPosition) const override;
    quintptr activeWindow() const override { return m_activeWindow; }
    void activateWindow(quintptr window) override;
    PointerWatch watchPointer(std::function<void(QPoint)> onMove) override;
    PointerWatch watchPointerOver(QWindow *panel, std::function<void(QPoint)> onMove) override;
    PointerWatch watchButtonPresses(std::function<void(QPoint)> onPress) override;

private:
    struct Atoms;
    struct Panel;
    struct OverWatch
    {
        QWindow *panel;
        std::function<void(QPoint)> callback;
    };
    void connectDisplay();
    void readEvents();
    void takeQueuedEvents() const;
    void flush() const;
    void handleEvent(const void *event, bool &pressed);
    void selectRawEvents(bool waitForServer);
    void refreshActiveWindow();
    void refreshCompositing();
    Panel &panel(QWindow *window);
    Panel *panelOf(quint32 window);
    void forgetPanel(QObject *window);
    void applyEventMask(quint32 window);
    void updateCrossingMasks();
    void updateProxy(Panel &panel);
    void forwardButton(Panel &panel, const void *event);
    void pointerActivity(QWindow *over);
    void reportPointer();
    qint64 frameMs() const;
    std::optional<QPoint> queryPointer();
    QPoint toLogical(QPoint native) const;

    Placement m_placement;
    xcb_connection_t *m_conn = nullptr;
    quint32 m_root = 0;
    int m_screenNumber = 0;
    std::unique_ptr<Atoms> m_atoms;
    std::unique_ptr<QSocketNotifier> m_notifier;
    // Events that libxcb read while waiting for something else; handled before the socket's.
    mutable XcbEventQueue m_queued;
    quint8 m_xiOpcode = 0;
    quint8 m_xfixesEvent = 0;
    bool m_hasXInput = false;
    bool m_hasXFixes = false;
    bool m_hasShape = false;
    bool m_compositing = true;
    quintptr m_activeWindow = 0;
    quint32 m_selectedRawMask = 0;
    int m_nextWatch = 0;
    std::map<QWindow *, std::unique_ptr<Panel>> m_panels;
    std::map<int, std::function<void(QPoint)>> m_pointerWatchers;
    std::map<int, OverWatch> m_overWatchers;
    std::map<int, std::function<void(QPoint)>> m_buttonWatchers;
    // Pointer reports: at most one per display frame. While the pointer moves (m_polling) raw
    // motion is not selected and the position is read every frame until it stays put.
    QTimer m_reportTimer;
    QElapsedTimer m_lastReport;
    bool m_reportEverywhere = false;
    std::set<QWindow *> m_reportOver;
    bool m_polling = false;
    QPoint m_lastPosition;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
