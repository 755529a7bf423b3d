#pragma once

#include "Platform/NotchSpace.h"

#include <QHash>

#include <map>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

// NotchSpace on an X11 display, through xcb.
//
// It keeps a connection of its own next to Qt's, so that the event masks it selects on the root
// window (XInput 2 raw pointer events, property changes, the compositing-manager selection)
// never replace the ones Qt selected for itself. The connection's socket is watched by a
// QSocketNotifier: nothing runs while nothing happens.
//
// - Pointer moves: XI_RawMotion on the root window reports every move of every pointer
//   device, over any application and during grabs. The events of one batch are coalesced into
//   one position query (QCursor::pos, in logical coordinates).
// - Clicks anywhere: XI_RawButtonPress, selected only while someone watches.
// - Panels: _NET_WM_WINDOW_TYPE_DOCK, _NET_WM_STATE above, sticky, skip taskbar and pager,
//   _NET_WM_DESKTOP all desktops; input and bounding regions through the SHAPE extension.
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
    explicit X11NotchSpace(QObject *parent = nullptr);
    ~X11NotchSpace() override;

    bool isConnected() const { return m_conn != nullptr; }

    void addWindow(QWindow *panel) override;
    void setInputRegion(QWindow *panel, const QRegion &region) override;
    void setVisibleRegion(QWindow *panel, const QRegion *region) override;
    bool isCompositing() const override { return m_compositing; }
    bool isFullScreen(const QRect &screenGeometry) const override;
    bool isWindowAt(QPoint globalPosition) const override;
    quintptr activeWindow() const override { return m_activeWindow; }
    void activateWindow(quintptr window) override;
    PointerWatch watchPointer(std::function<void(QPoint)> onMove) override;
    PointerWatch watchButtonPresses(std::function<void(QPoint)> onPress) override;

private:
    struct Atoms;
    void connectDisplay();
    void readEvents();
    void handleEvent(const void *event, bool &moved, bool &pressed);
    void updateRawEventMask();
    void refreshActiveWindow();
    void refreshCompositing();
    PointerWatch addWatch(std::map<int, std::function<void(QPoint)>> &watchers,
                          std::function<void(QPoint)> callback);

    xcb_connection_t *m_conn = nullptr;
    quint32 m_root = 0;
    int m_screenNumber = 0;
    std::unique_ptr<Atoms> m_atoms;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint8 m_xiOpcode = 0;
    quint8 m_xfixesEvent = 0;
    bool m_hasXInput = false;
    bool m_hasXFixes = false;
    bool m_hasShape = false;
    bool m_compositing = true;
    quintptr m_activeWindow = 0;
    quint32 m_selectedRawMask = 0;
    int m_nextWatch = 0;
    std::map<int, std::function<void(QPoint)>> m_pointerWatchers;
    std::map<int, std::function<void(QPoint)>> m_buttonWatchers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
