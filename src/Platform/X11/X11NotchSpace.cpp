#include "Platform/X11/X11NotchSpace.h"
#include "Platform/X11/XcbReply.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <vector>

Q_LOGGING_CATEGORY(lcNotchX11, "app.nuvek.notch.x11")

namespace {

constexpr quint32 kAllDesktops = 0xFFFFFFFF;
constexpr quint8 kLeftButton = 1;

// Logical (Qt) coordinates of a window scaled to the native pixels of its screen.
std::vector<xcb_rectangle_t> nativeRects(QWindow *window, const QRegion &region)
{
    const qreal dpr = window ? window->devicePixelRatio() : 1.0;
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(size_t(region.rectCount()));
    for (const QRect &r : region) {
        const int x0 = int(std::floor(r.left() * dpr));
        const int y0 = int(std::floor(r.top() * dpr));
        const int x1 = int(std::ceil((r.left() + r.width()) * dpr));
        const int y1 = int(std::ceil((r.top() + r.height()) * dpr));
        rects.push_back({qint16(x0), qint16(y0), quint16(x1 - x0), quint16(y1 - y0)});
    }
    return rects;
}

} // namespace

struct X11NotchSpace::Atoms
{
    xcb_atom_t wmWindowType = 0, wmWindowTypeDock = 0, wmState = 0, wmStateAbove = 0,
               wmStateSticky = 0, wmStateSkipTaskbar = 0, wmStateSkipPager = 0,
               wmStateFullscreen = 0, wmDesktop = 0, activeWindow = 0, cmSelection = 0;
};

X11NotchSpace::X11NotchSpace(QObject *parent)
    : NotchSpace(parent)
    , m_atoms(std::make_unique<Atoms>())
{
    connectDisplay();
}

X11NotchSpace::~X11NotchSpace()
{
    *m_alive = false;
    m_notifier.reset();
    if (m_conn)
        xcb_disconnect(m_conn);
}

void X11NotchSpace::connectDisplay()
{
    int screen = 0;
    xcb_connection_t *conn = xcb_connect(nullptr, &screen);
    if (!conn || xcb_connection_has_error(conn)) {
        qCWarning(lcNotchX11) << "no X display; the notch cannot track the pointer or stay above other windows";
        if (conn)
            xcb_disconnect(conn);
        return;
    }
    m_conn = conn;
    m_screenNumber = screen;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;

    const QByteArray cmName = "_NET_WM_CM_S" + QByteArray::number(screen);
    const std::pair<const char *, xcb_atom_t *> names[] = {
        {"_NET_WM_WINDOW_TYPE", &m_atoms->wmWindowType},
        {"_NET_WM_WINDOW_TYPE_DOCK", &m_atoms->wmWindowTypeDock},
        {"_NET_WM_STATE", &m_atoms->wmState},
        {"_NET_WM_STATE_ABOVE", &m_atoms->wmStateAbove},
        {"_NET_WM_STATE_STICKY", &m_atoms->wmStateSticky},
        {"_NET_WM_STATE_SKIP_TASKBAR", &m_atoms->wmStateSkipTaskbar},
        {"_NET_WM_STATE_SKIP_PAGER", &m_atoms->wmStateSkipPager},
        {"_NET_WM_STATE_FULLSCREEN", &m_atoms->wmStateFullscreen},
        {"_NET_WM_DESKTOP", &m_atoms->wmDesktop},
        {"_NET_ACTIVE_WINDOW", &m_atoms->activeWindow},
        {cmName.constData(), &m_atoms->cmSelection},
    };
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const auto &[name, _] : names)
        cookies.push_back(xcb_intern_atom(conn, 0, quint16(strlen(name)), name));
    for (size_t i = 0; i < cookies.size(); ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(conn, cookies[i], nullptr));
        *names[i].second = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // XInput 2.2 for raw events on the root window.
    const xcb_query_extension_reply_t *xi = xcb_get_extension_data(conn, &xcb_input_id);
    if (xi && xi->present) {
        XcbReply<xcb_input_xi_query_version_reply_t> v(
            xcb_input_xi_query_version_reply(conn, xcb_input_xi_query_version(conn, 2, 2), nullptr));
        m_hasXInput = v && v->major_version >= 2;
        m_xiOpcode = xi->major_opcode;
    }
    if (!m_hasXInput)
        qCWarning(lcNotchX11) << "the X server has no XInput 2; the notch does not follow the pointer";

    const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(conn, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        XcbReply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(conn, xcb_xfixes_query_version(conn, 5, 0), nullptr));
        m_hasXFixes = bool(v);
        m_xfixesEvent = fixes->first_event;
    }
    if (m_hasXFixes)
        xcb_xfixes_select_selection_input(conn, m_root, m_atoms->cmSelection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);

    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(conn, &xcb_shape_id);
    m_hasShape = shape && shape->present;
    if (!m_hasShape)
        qCWarning(lcNotchX11) << "the X server has no SHAPE extension; clicks beside the notch do not pass through";

    const quint32 rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn, m_root, XCB_CW_EVENT_MASK, &rootMask);

    refreshCompositing();
    refreshActiveWindow();
    xcb_flush(conn);

    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11NotchSpace::readEvents);
}

void X11NotchSpace::readEvents()
{
    if (!m_conn)
        return;
    bool moved = false;
    bool pressed = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn)) {
        handleEvent(event, moved, pressed);
        std::free(event);
    }
    if (xcb_connection_has_error(m_conn)) {
        qCWarning(lcNotchX11) << "lost the X connection";
        m_notifier.reset();
        xcb_disconnect(m_conn);
        m_conn = nullptr;
        return;
    }
    if (!moved && !pressed)
        return;
    // One position per batch: a burst of raw events costs one query.
    const QPoint pos = QCursor::pos();
    const std::weak_ptr<bool> alive = m_alive;
    if (moved) {
        auto watchers = m_pointerWatchers; // a callback may end its own watch
        for (auto &[_, callback] : watchers) {
            if (alive.expired())
                return;
            callback(pos);
        }
    }
    if (pressed) {
        auto watchers = m_buttonWatchers;
        for (auto &[_, callback] : watchers) {
            if (alive.expired())
                return;
            callback(pos);
        }
    }
}

void X11NotchSpace::handleEvent(const void *rawEvent, bool &moved, bool &pressed)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(rawEvent);
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_GE_GENERIC) {
        const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        if (ge->extension != m_xiOpcode)
            return;
        if (ge->event_type == XCB_INPUT_RAW_MOTION)
            moved = true;
        else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
            if (raw->detail == kLeftButton)
                pressed = true;
        }
        return;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *pn = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if ((pn->window == m_root && pn->atom == m_atoms->activeWindow)
            || (pn->window == m_activeWindow && pn->atom == m_atoms->wmState)) {
            refreshActiveWindow();
            Q_EMIT activeWindowChanged();
        }
        return;
    }
    if (m_hasXFixes && type == m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const bool before = m_compositing;
        refreshCompositing();
        if (before != m_compositing)
            Q_EMIT compositingChanged();
    }
}

void X11NotchSpace::refreshCompositing()
{
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_atoms->cmSelection), nullptr));
    m_compositing = owner && owner->owner != XCB_WINDOW_NONE;
}

void X11NotchSpace::refreshActiveWindow()
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, m_root, m_atoms->activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
    quint32 active = 0;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
        active = *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    if (active != m_activeWindow) {
        // Follow the state changes (full screen on and off) of the active window only.
        if (m_activeWindow) {
            const quint32 none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(m_conn, quint32(m_activeWindow), XCB_CW_EVENT_MASK, &none);
        }
        m_activeWindow = active;
        if (active) {
            const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(m_conn, active, XCB_CW_EVENT_MASK, &mask);
        }
        xcb_flush(m_conn);
    }
}

bool X11NotchSpace::isFullScreen(const QRect &screenGeometry) const
{
    if (!m_conn || !m_activeWindow)
        return false;
    const auto window = quint32(m_activeWindow);
    auto stateCookie = xcb_get_property(m_conn, 0, window, m_atoms->wmState, XCB_ATOM_ATOM, 0, 64);
    auto geometryCookie = xcb_get_geometry(m_conn, window);
    auto originCookie = xcb_translate_coordinates(m_conn, window, m_root, 0, 0);
    XcbReply<xcb_get_property_reply_t> state(xcb_get_property_reply(m_conn, stateCookie, nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(m_conn, geometryCookie, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(m_conn, originCookie, nullptr));
    QMetaObject::invokeMethod(const_cast<X11NotchSpace *>(this), &X11NotchSpace::readEvents, Qt::QueuedConnection);
    if (!state || !geometry || !origin || state->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(state.get()));
    const int count = xcb_get_property_value_length(state.get()) / 4;
    if (std::find(atoms, atoms + count, m_atoms->wmStateFullscreen) == atoms + count)
        return false;
    // The display in native pixels: Qt keeps a screen's origin and scales its size.
    qreal dpr = 1.0;
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->geometry() == screenGeometry)
            dpr = screen->devicePixelRatio();
    const QRect native(screenGeometry.topLeft(), screenGeometry.size() * dpr);
    const QPoint centre(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
    return native.contains(centre);
}

bool X11NotchSpace::isWindowAt(QPoint globalPosition) const
{
    if (!m_conn)
        return false;
    // The root's child under the point, as the server's own pointer lookup finds it (input
    // shapes included, so a panel's pass-through area is not a window there).
    QPoint native = globalPosition;
    if (const QScreen *screen = QGuiApplication::screenAt(globalPosition)) {
        const QPoint origin = screen->geometry().topLeft();
        native = origin + (globalPosition - origin) * screen->devicePixelRatio();
    }
    XcbReply<xcb_translate_coordinates_reply_t> reply(xcb_translate_coordinates_reply(
        m_conn, xcb_translate_coordinates(m_conn, m_root, m_root, qint16(native.x()), qint16(native.y())), nullptr));
    QMetaObject::invokeMethod(const_cast<X11NotchSpace *>(this), &X11NotchSpace::readEvents, Qt::QueuedConnection);
    return reply && reply->child != XCB_WINDOW_NONE;
}

void X11NotchSpace::activateWindow(quintptr window)
{
    if (!m_conn || !window)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = quint32(window);
    message.type = m_atoms->activeWindow;
    message.data.data32[0] = 2; // from a pager-like tool: a deliberate switch, not focus stealing
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_conn, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(m_conn);
}

void X11NotchSpace::addWindow(QWindow *panel)
{
    if (!m_conn || !panel)
        return;
    const auto window = quint32(panel->winId());
    const xcb_atom_t type = m_atoms->wmWindowTypeDock;
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, m_atoms->wmWindowType, XCB_ATOM_ATOM, 32, 1, &type);
    const xcb_atom_t states[] = {m_atoms->wmStateAbove, m_atoms->wmStateSticky, m_atoms->wmStateSkipTaskbar,
                                 m_atoms->wmStateSkipPager};
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, m_atoms->wmState, XCB_ATOM_ATOM, 32, 4, states);
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, m_atoms->wmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    // Make sure the properties are there before Qt's connection maps the window.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    // Waiting for the reply may have queued events without the socket signalling them.
    QMetaObject::invokeMethod(this, &X11NotchSpace::readEvents, Qt::QueuedConnection);
}

void X11NotchSpace::setInputRegion(QWindow *panel, const QRegion &region)
{
    if (!m_conn || !m_hasShape || !panel)
        return;
    const auto rects = nativeRects(panel, region);
    xcb_shape_rectangles(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         quint32(panel->winId()), 0, 0, quint32(rects.size()), rects.data());
    xcb_flush(m_conn);
}

void X11NotchSpace::setVisibleRegion(QWindow *panel, const QRegion *region)
{
    if (!m_conn || !m_hasShape || !panel)
        return;
    const auto window = quint32(panel->winId());
    if (!region) {
        xcb_shape_mask(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, window, 0, 0, XCB_PIXMAP_NONE);
    } else {
        const auto rects = nativeRects(panel, *region);
        xcb_shape_rectangles(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window,
                             0, 0, quint32(rects.size()), rects.data());
    }
    xcb_flush(m_conn);
}

PointerWatch X11NotchSpace::addWatch(std::map<int, std::function<void(QPoint)>> &watchers,
                                     std::function<void(QPoint)> callback)
{
    const int id = ++m_nextWatch;
    watchers.emplace(id, std::move(callback));
    updateRawEventMask();
    const std::weak_ptr<bool> alive = m_alive;
    return PointerWatch([this, alive, id, &watchers] {
        if (alive.expired())
            return;
        watchers.erase(id);
        updateRawEventMask();
    });
}

PointerWatch X11NotchSpace::watchPointer(std::function<void(QPoint)> onMove)
{
    return addWatch(m_pointerWatchers, std::move(onMove));
}

PointerWatch X11NotchSpace::watchButtonPresses(std::function<void(QPoint)> onPress)
{
    return addWatch(m_buttonWatchers, std::move(onPress));
}

void X11NotchSpace::updateRawEventMask()
{
    if (!m_conn || !m_hasXInput)
        return;
    quint32 mask = 0;
    if (!m_pointerWatchers.empty())
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    if (!m_buttonWatchers.empty())
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    if (mask == m_selectedRawMask)
        return;
    m_selectedRawMask = mask;
    struct
    {
        xcb_input_event_mask_t head;
        quint32 bits;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, mask};
    xcb_input_xi_select_events(m_conn, m_root, 1, &selection.head);
    // Wait until the server has the selection, so a watch sees everything from the moment it is
    // made (a rare round trip: the mask changes when a panel opens, closes or comes and goes).
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    QMetaObject::invokeMethod(this, &X11NotchSpace::readEvents, Qt::QueuedConnection);
}
