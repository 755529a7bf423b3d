#include "Platform/X11/X11NotchSpace.h"
#include "Platform/X11/XcbConnect.h"
#include "Platform/X11/XcbReply.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QRegion>
#include <QScreen>
#include <QSocketNotifier>
#include <QWheelEvent>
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
constexpr quint32 kCrossingMask = XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW
                                  | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_POINTER_MOTION_HINT;
constexpr quint32 kProxyMask = kCrossingMask | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE;

// A region in logical (Qt) window coordinates, in the native pixels of the window's screen.
// Drawn regions grow to every pixel they touch; input regions take the pixels whose top-left
// corner they hold, which is what NotchSpace::pixelAt answers for a position.
QRegion nativeRegion(QWindow *window, const QRegion &region, bool input)
{
    const qreal dpr = window ? window->devicePixelRatio() : 1.0;
    if (dpr == 1.0)
        return region;
    const auto low = [&](int v) { return int(input ? std::ceil(v * dpr - 1e-9) : std::floor(v * dpr)); };
    const auto high = [&](int v) { return int(std::ceil(v * dpr - (input ? 1e-9 : 0))); };
    QRegion native;
    for (const QRect &r : region) {
        const int x0 = low(r.left()), y0 = low(r.top());
        native += QRect(x0, y0, high(r.left() + r.width()) - x0, high(r.top() + r.height()) - y0);
    }
    return native;
}

std::vector<xcb_rectangle_t> xcbRects(const QRegion &region)
{
    std::vector<xcb_rectangle_t> rects;
    rects.reserve(size_t(region.rectCount()));
    for (const QRect &r : region)
        rects.push_back({qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())});
    return rects;
}

// Where a window's top-left corner lies on the root window: Qt keeps a screen's origin and
// scales the distances from it.
QPoint nativeOrigin(const QWindow *window)
{
    const QPoint logical = window->geometry().topLeft();
    const QScreen *screen = window->screen();
    if (!screen)
        return logical;
    const QPoint origin = screen->geometry().topLeft();
    return origin + (logical - origin) * screen->devicePixelRatio();
}

} // namespace

// What this connection knows of one panel window.
struct X11NotchSpace::Panel
{
    QWindow *window = nullptr;
    xcb_window_t id = 0;
    // Native, in the window's own coordinates; no input region takes input everywhere, no
    // visible region draws everywhere.
    std::optional<QRegion> input;
    std::optional<QRegion> visible;
    // The input-only window over the part of the input region that is not visible.
    xcb_window_t proxy = 0;
    bool proxyMapped = false;
    QRect proxyGeometry;
    QRegion proxyShape;
    bool proxyHeld = false; // a button pressed on the proxy is down: it keeps the pointer grab
    quint32 crossingMask = 0;
};

struct X11NotchSpace::Atoms
{
    xcb_atom_t wmWindowType = 0, wmWindowTypeDock = 0, wmState = 0, wmStateAbove = 0,
               wmStateSticky = 0, wmStateSkipTaskbar = 0, wmStateSkipPager = 0,
               wmStateFullscreen = 0, wmDesktop = 0, activeWindow = 0, cmSelection = 0;
};

X11NotchSpace::X11NotchSpace(Placement placement, QObject *parent)
    : NotchSpace(parent)
    , m_placement(placement)
    , m_atoms(std::make_unique<Atoms>())
{
    m_reportTimer.setSingleShot(true);
    m_reportTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_reportTimer, &QTimer::timeout, this, &X11NotchSpace::reportPointer);
    connectDisplay();
}

X11NotchSpace::~X11NotchSpace()
{
    *m_alive = false;
    m_notifier.reset();
    // The proxies and selections of this connection go with it.
    if (m_conn)
        xcb_disconnect(m_conn);
}

void X11NotchSpace::connectDisplay()
{
    const std::optional<XcbDisplay> display = xcbConnect();
    if (!display) {
        qCWarning(lcNotchX11) << "no X display; the notch cannot track the pointer or stay above other windows";
        return;
    }
    xcb_connection_t *conn = m_conn = display->conn;
    const int screen = m_screenNumber = display->screen;
    m_root = display->root;

    const QByteArray cmName = "_NET_WM_CM_S" + QByteArray::number(screen);
    const XcbAtomName names[] = {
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
    xcbInternAtoms(conn, names);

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

    m_notifier = m_queued.watch(conn, this, &X11NotchSpace::readEvents);
    m_notifier->setParent(this);
    m_notifier->setObjectName(QStringLiteral("X11NotchSpaceEvents"));
}

void X11NotchSpace::takeQueuedEvents() const
{
    // libxcb reads whatever has arrived whenever it waits, for a reply or to send requests, and
    // keeps the events it finds in its queue, where the socket no longer signals them: every
    // wait is followed by this, and they are handled on the next turn of the event loop.
    if (!m_conn)
        return;
    m_queued.takeFor(m_conn, const_cast<X11NotchSpace *>(this), &X11NotchSpace::readEvents);
}

void X11NotchSpace::flush() const
{
    xcb_flush(m_conn);
    takeQueuedEvents();
}

void X11NotchSpace::readEvents()
{
    if (!m_conn)
        return;
    bool pressed = false;
    const std::weak_ptr<bool> alive = m_alive;
    while (XcbReply<void> event = m_queued.next(m_conn)) {
        handleEvent(event.get(), pressed);
        if (alive.expired())
            return;
    }
    flush(); // what the events asked for, such as pausing the raw motion
    if (xcb_connection_has_error(m_conn)) {
        qCWarning(lcNotchX11) << "lost the X connection";
        m_notifier.reset();
        m_reportTimer.stop();
        xcb_disconnect(m_conn);
        m_conn = nullptr;
        return;
    }
    if (!pressed || m_buttonWatchers.empty())
        return;
    // A click decides at once whether it was outside: no waiting for the next frame.
    const std::optional<QPoint> pos = queryPointer();
    if (!pos)
        return;
    auto watchers = m_buttonWatchers; // a callback may end its own watch
    for (auto &[_, callback] : watchers) {
        if (alive.expired())
            return;
        callback(*pos);
    }
}

void X11NotchSpace::handleEvent(const void *rawEvent, bool &pressed)
{
    const auto *event = static_cast<const xcb_generic_event_t *>(rawEvent);
    const quint8 type = event->response_type & 0x7f;
    switch (type) {
    case XCB_GE_GENERIC: {
        const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        if (ge->extension != m_xiOpcode)
            return;
        if (ge->event_type == XCB_INPUT_RAW_MOTION) {
            if (m_pointerWatchers.empty())
                return;
            // The pointer started moving: from now on it is read once a frame until it stops,
            // and the rest of its raw events are not needed.
            if (!m_polling) {
                m_polling = true;
                selectRawEvents(false);
            }
            pointerActivity(nullptr);
        } else if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            const auto *raw = reinterpret_cast<const xcb_input_raw_button_press_event_t *>(event);
            if (raw->detail == kLeftButton)
                pressed = true;
        }
        return;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
        const auto *crossing = reinterpret_cast<const xcb_enter_notify_event_t *>(event);
        if (Panel *p = panelOf(crossing->event))
            pointerActivity(p->window);
        return;
    }
    case XCB_MOTION_NOTIFY: {
        const auto *motion = reinterpret_cast<const xcb_motion_notify_event_t *>(event);
        if (Panel *p = panelOf(motion->event))
            pointerActivity(p->window);
        return;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        const auto *button = reinterpret_cast<const xcb_button_press_event_t *>(event);
        if (Panel *p = panelOf(button->event); p && button->event == p->proxy)
            forwardButton(*p, event);
        return;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *pn = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if ((pn->window == m_root && pn->atom == m_atoms->activeWindow)
            || (pn->window == m_activeWindow && pn->atom == m_atoms->wmState)) {
            refreshActiveWindow();
            Q_EMIT activeWindowChanged();
        }
        return;
    }
    default:
        break;
    }
    if (m_hasXFixes && type == m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
        const bool before = m_compositing;
        refreshCompositing();
        if (before != m_compositing)
            Q_EMIT compositingChanged();
    }
}

void X11NotchSpace::pointerActivity(QWindow *over)
{
    m_reportEverywhere = true;
    if (over)
        m_reportOver.insert(over);
    if (m_reportTimer.isActive())
        return;
    // At most one report per display frame: at once after a pause, else when the frame is over.
    const qint64 since = m_lastReport.isValid() ? m_lastReport.elapsed() : frameMs();
    m_reportTimer.start(int(std::max<qint64>(0, frameMs() - since)));
}

qint64 X11NotchSpace::frameMs() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal rate = screen && screen->refreshRate() >= 1 ? screen->refreshRate() : 60;
    return qint64(std::ceil(1000.0 / rate));
}

void X11NotchSpace::reportPointer()
{
    m_lastReport.start();
    // A sign of movement (raw motion, or the pointer crossing or moving over a panel) is always
    // reported; while the pointer is read once a frame, only a changed position is.
    const bool moved = std::exchange(m_reportEverywhere, false);
    const std::set<QWindow *> over = std::exchange(m_reportOver, {});
    if (m_pointerWatchers.empty() && m_polling) {
        m_polling = false;
        selectRawEvents(false);
    }
    if (m_pointerWatchers.empty() && over.empty()) {
        flush();
        return;
    }
    std::optional<QPoint> pos = queryPointer(); // also ends the motion hints of the panels
    if (!pos)
        return;
    bool changed = moved || *pos != m_lastPosition;
    if (m_polling && !changed) {
        // Still for a frame: listen for raw motion again, then make sure that the pointer did
        // not move before the server had the selection.
        m_polling = false;
        selectRawEvents(false);
        pos = queryPointer();
        if (!pos)
            return;
        if (*pos != m_lastPosition) {
            m_polling = true;
            selectRawEvents(false);
            changed = true;
        }
    }
    if (m_polling)
        m_reportTimer.start(int(frameMs()));
    m_lastPosition = *pos;

    std::vector<std::function<void(QPoint)>> callbacks; // a callback may end any watch
    if (changed)
        for (const auto &[_, callback] : m_pointerWatchers)
            callbacks.push_back(callback);
    for (const auto &[_, watch] : m_overWatchers)
        if (over.count(watch.panel))
            callbacks.push_back(watch.callback);
    const std::weak_ptr<bool> alive = m_alive;
    for (auto &callback : callbacks) {
        if (alive.expired())
            return;
        callback(*pos);
    }
}

std::optional<QPoint> X11NotchSpace::queryPointer()
{
    if (!m_conn)
        return std::nullopt;
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), nullptr));
    takeQueuedEvents();
    if (!reply || !reply->same_screen)
        return std::nullopt;
    return toLogical(QPoint(reply->root_x, reply->root_y));
}

QPoint X11NotchSpace::toLogical(QPoint native) const
{
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QPoint origin = screen->geometry().topLeft();
        const qreal dpr = screen->devicePixelRatio();
        if (!QRect(origin, screen->geometry().size() * dpr).contains(native))
            continue;
        const QPoint d = native - origin;
        return origin + QPoint(int(std::floor(d.x() / dpr + 1e-9)), int(std::floor(d.y() / dpr + 1e-9)));
    }
    return native;
}

void X11NotchSpace::refreshCompositing()
{
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, m_atoms->cmSelection), nullptr));
    takeQueuedEvents();
    m_compositing = owner && owner->owner != XCB_WINDOW_NONE;
}

void X11NotchSpace::refreshActiveWindow()
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_conn, xcb_get_property(m_conn, 0, m_root, m_atoms->activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr));
    takeQueuedEvents();
    quint32 active = 0;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
        active = *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    if (active != m_activeWindow) {
        // Follow the state changes (full screen on and off) of the active window only.
        const auto previous = quint32(m_activeWindow);
        m_activeWindow = active;
        if (previous)
            applyEventMask(previous);
        if (active)
            applyEventMask(active);
        flush();
    }
}

void X11NotchSpace::applyEventMask(quint32 window)
{
    // One mask per window and client: the active window's property changes and a panel's
    // crossing events may fall on the same window.
    quint32 mask = window == m_activeWindow ? quint32(XCB_EVENT_MASK_PROPERTY_CHANGE) : 0;
    for (const auto &[_, p] : m_panels)
        if (p->id == window)
            mask |= p->crossingMask;
    xcb_change_window_attributes(m_conn, window, XCB_CW_EVENT_MASK, &mask);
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
    takeQueuedEvents();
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
    takeQueuedEvents();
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
    flush();
}

X11NotchSpace::Panel &X11NotchSpace::panel(QWindow *window)
{
    auto it = m_panels.find(window);
    if (it != m_panels.end())
        return *it->second;
    auto p = std::make_unique<Panel>();
    p->window = window;
    p->id = xcb_window_t(window->winId());
    connect(window, &QObject::destroyed, this, &X11NotchSpace::forgetPanel);
    const auto follow = [this, window] {
        if (auto found = m_panels.find(window); found != m_panels.end())
            updateProxy(*found->second);
    };
    connect(window, &QWindow::xChanged, this, follow);
    connect(window, &QWindow::yChanged, this, follow);
    connect(window, &QWindow::visibleChanged, this, follow);
    Panel &result = *p;
    m_panels.emplace(window, std::move(p));
    updateCrossingMasks();
    return result;
}

X11NotchSpace::Panel *X11NotchSpace::panelOf(quint32 window)
{
    for (auto &[_, p] : m_panels)
        if (p->id == window || (p->proxy && p->proxy == window))
            return p.get();
    return nullptr;
}

void X11NotchSpace::forgetPanel(QObject *window)
{
    // Called from QObject's destructor: the object is no longer a QWindow, so it is compared as
    // a QObject instead of being cast down.
    const auto it = std::find_if(m_panels.begin(), m_panels.end(),
                                 [window](const auto &entry) { return static_cast<QObject *>(entry.first) == window; });
    if (it == m_panels.end())
        return;
    if (m_conn && it->second->proxy) {
        xcb_destroy_window(m_conn, it->second->proxy);
        flush();
    }
    m_reportOver.erase(it->first);
    m_panels.erase(it);
}

void X11NotchSpace::updateCrossingMasks()
{
    if (!m_conn)
        return;
    // A panel's crossings matter to the watches over it, and to the watches of the whole
    // screen: they also see a pointer warped onto or off a panel, which makes no raw motion.
    for (auto &[window, p] : m_panels) {
        bool wanted = !m_pointerWatchers.empty();
        for (const auto &[_, watch] : m_overWatchers)
            wanted = wanted || watch.panel == window;
        const quint32 mask = wanted ? kCrossingMask : 0;
        if (mask == p->crossingMask)
            continue;
        p->crossingMask = mask;
        applyEventMask(p->id);
    }
    flush();
}

void X11NotchSpace::updateProxy(Panel &p)
{
    if (!m_conn || !m_hasShape)
        return;
    // The server takes input only where the bounding and the input region both hold a pixel.
    QRegion uncovered;
    if (p.visible && p.window->isVisible()) {
        const QRegion input = p.input ? *p.input : QRegion(QRect(QPoint(0, 0), p.window->size() * p.window->devicePixelRatio()));
        uncovered = input - *p.visible;
    }
    if (uncovered.isEmpty()) {
        // Unmapping it would end the grab of a press in progress, and the release with it.
        if (p.proxyMapped && !p.proxyHeld) {
            xcb_unmap_window(m_conn, p.proxy);
            p.proxyMapped = false;
            flush();
        }
        return;
    }
    const QRect bounds = uncovered.boundingRect();
    const QRect geometry(nativeOrigin(p.window) + bounds.topLeft(), bounds.size());
    const QRegion shape = uncovered.translated(-bounds.topLeft());
    if (!p.proxy) {
        p.proxy = xcb_generate_id(m_conn);
        const quint32 values[] = {1, kProxyMask};
        xcb_create_window(m_conn, 0, p.proxy, m_root, qint16(geometry.x()), qint16(geometry.y()),
                          quint16(geometry.width()), quint16(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        p.proxyGeometry = geometry;
    } else if (geometry != p.proxyGeometry) {
        const quint32 values[] = {quint32(geometry.x()), quint32(geometry.y()), quint32(geometry.width()),
                                  quint32(geometry.height())};
        xcb_configure_window(m_conn, p.proxy,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        p.proxyGeometry = geometry;
    }
    if (shape != p.proxyShape) {
        const auto rects = xcbRects(shape);
        xcb_shape_rectangles(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, p.proxy, 0, 0,
                             quint32(rects.size()), rects.data());
        p.proxyShape = shape;
    }
    // Above the panel and whatever was raised since.
    const quint32 above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_conn, p.proxy, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (!p.proxyMapped) {
        xcb_map_window(m_conn, p.proxy);
        p.proxyMapped = true;
    }
    flush();
}

void X11NotchSpace::forwardButton(Panel &p, const void *rawEvent)
{
    const auto *event = static_cast<const xcb_button_press_event_t *>(rawEvent);
    QWindow *window = p.window;
    const qreal dpr = window->devicePixelRatio();
    const QPoint native = p.proxyGeometry.topLeft() - nativeOrigin(window) + QPoint(event->event_x, event->event_y);
    const QPointF local = QPointF(native) / dpr;
    Qt::KeyboardModifiers modifiers;
    if (event->state & XCB_MOD_MASK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (event->state & XCB_MOD_MASK_CONTROL)
        modifiers |= Qt::ControlModifier;
    if (event->state & XCB_MOD_MASK_1)
        modifiers |= Qt::AltModifier;
    const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
    Qt::MouseButton button = Qt::NoButton;
    switch (event->detail) {
    case 1:
        button = Qt::LeftButton;
        break;
    case 2:
        button = Qt::MiddleButton;
        break;
    case 3:
        button = Qt::RightButton;
        break;
    case 4:
    case 5:
    case 6:
    case 7: {
        // Wheel clicks, one notch each: up, down, left, right.
        if (!press)
            return;
        static constexpr QPoint kAngles[] = {{0, 120}, {0, -120}, {120, 0}, {-120, 0}};
        QWheelEvent wheel(local, window->mapToGlobal(local), QPoint(), kAngles[event->detail - 4], Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        wheel.setTimestamp(event->time);
        QCoreApplication::sendEvent(window, &wheel);
        return;
    }
    default:
        return;
    }
    // The state is the buttons down before this event.
    constexpr quint16 kButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4
                                 | XCB_BUTTON_MASK_5;
    const quint16 otherButtons = event->state & kButtons & ~quint16(XCB_BUTTON_MASK_1 << (event->detail - 1));
    const bool wasHeld = std::exchange(p.proxyHeld, press || otherButtons != 0);
    QMouseEvent forwarded(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, local,
                          window->mapToGlobal(local), button, press ? Qt::MouseButtons(button) : Qt::NoButton,
                          modifiers, QPointingDevice::primaryPointingDevice());
    forwarded.setTimestamp(event->time);
    const xcb_window_t id = p.id;
    QCoreApplication::sendEvent(window, &forwarded);
    // What the press changed waited for the release.
    if (wasHeld && !press)
        if (Panel *still = panelOf(id); still && !still->proxyHeld)
            updateProxy(*still);
}

void X11NotchSpace::addWindow(QWindow *window)
{
    if (!m_conn || !window)
        return;
    // Qt writes the window's type again at every change of its flags (the panel's focus flag
    // changes as it opens and closes), from this property of the window: its value 0x4 is
    // Qt's "dock" (the private QNativeInterface::Private::QXcbWindow::Dock).
    window->setProperty("_q_xcb_wm_window_type", 0x4);
    // Qt wrote the window's type and state on its own connection when it made the window;
    // should that write reach the server after ours, the dock would be gone.
    if (auto *qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        std::free(xcb_get_input_focus_reply(qt->connection(), xcb_get_input_focus(qt->connection()), nullptr));
    Panel &p = panel(window);
    const xcb_atom_t type = m_atoms->wmWindowTypeDock;
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, p.id, m_atoms->wmWindowType, XCB_ATOM_ATOM, 32, 1, &type);
    const xcb_atom_t states[] = {m_atoms->wmStateAbove, m_atoms->wmStateSticky, m_atoms->wmStateSkipTaskbar,
                                 m_atoms->wmStateSkipPager};
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, p.id, m_atoms->wmState, XCB_ATOM_ATOM, 32, 4, states);
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, p.id, m_atoms->wmDesktop, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    // Make sure the properties are there before Qt's connection maps the window.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    takeQueuedEvents();
}

Qt::WindowFlags X11NotchSpace::panelFlags() const
{
    // From the window's creation on: XWayland's window managers take a window's override-redirect
    // as it was created. Qt knows it too, so activating the panel sets the input focus itself
    // (no window manager does that for such a window).
    return m_placement == Placement::unmanagedDock ? Qt::X11BypassWindowManagerHint : Qt::WindowFlags();
}

void X11NotchSpace::setInputRegion(QWindow *window, const QRegion &region)
{
    if (!m_conn || !m_hasShape || !window)
        return;
    Panel &p = panel(window);
    p.input = nativeRegion(window, region, true);
    const auto rects = xcbRects(*p.input);
    xcb_shape_rectangles(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, p.id, 0, 0,
                         quint32(rects.size()), rects.data());
    updateProxy(p);
    flush();
}

void X11NotchSpace::setVisibleRegion(QWindow *window, const QRegion *region)
{
    if (!m_conn || !m_hasShape || !window)
        return;
    Panel &p = panel(window);
    if (!region) {
        p.visible.reset();
        xcb_shape_mask(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, p.id, 0, 0, XCB_PIXMAP_NONE);
    } else {
        p.visible = nativeRegion(window, *region, false);
        const auto rects = xcbRects(*p.visible);
        xcb_shape_rectangles(m_conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, p.id, 0, 0,
                             quint32(rects.size()), rects.data());
    }
    updateProxy(p);
    flush();
}

PointerWatch X11NotchSpace::watchPointer(std::function<void(QPoint)> onMove)
{
    const int id = ++m_nextWatch;
    m_pointerWatchers.emplace(id, std::move(onMove));
    selectRawEvents(true);
    updateCrossingMasks();
    const std::weak_ptr<bool> alive = m_alive;
    return PointerWatch([this, alive, id] {
        if (alive.expired())
            return;
        m_pointerWatchers.erase(id);
        selectRawEvents(true);
        updateCrossingMasks();
    });
}

PointerWatch X11NotchSpace::watchPointerOver(QWindow *window, std::function<void(QPoint)> onMove)
{
    if (!m_conn || !window)
        return PointerWatch([] {});
    panel(window);
    const int id = ++m_nextWatch;
    m_overWatchers.emplace(id, OverWatch{window, std::move(onMove)});
    updateCrossingMasks();
    const std::weak_ptr<bool> alive = m_alive;
    return PointerWatch([this, alive, id] {
        if (alive.expired())
            return;
        m_overWatchers.erase(id);
        updateCrossingMasks();
    });
}

PointerWatch X11NotchSpace::watchButtonPresses(std::function<void(QPoint)> onPress)
{
    const int id = ++m_nextWatch;
    m_buttonWatchers.emplace(id, std::move(onPress));
    selectRawEvents(true);
    const std::weak_ptr<bool> alive = m_alive;
    return PointerWatch([this, alive, id] {
        if (alive.expired())
            return;
        m_buttonWatchers.erase(id);
        selectRawEvents(true);
    });
}

void X11NotchSpace::selectRawEvents(bool waitForServer)
{
    if (!m_conn || !m_hasXInput)
        return;
    quint32 mask = 0;
    if (!m_pointerWatchers.empty() && !m_polling)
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
    if (!waitForServer)
        return; // sent with the next request that waits, or the next flush
    // Wait until the server has the selection, so a watch sees everything from the moment it is
    // made (a rare round trip: the mask changes when a panel opens, closes or comes and goes).
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    takeQueuedEvents();
}
