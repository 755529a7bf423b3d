#include "Platform/X11/X11FrontApplicationMonitor.h"

#include "Platform/X11/XcbConnect.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstring>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcFront, "app.nuvek.activity.x11")
}

struct X11FrontApplicationMonitor::Atoms
{
    xcb_atom_t activeWindow = 0, windowType = 0, typeNormal = 0, gtkApplicationId = 0, pid = 0, utf8 = 0;
    std::vector<xcb_atom_t> otherTypes; // the standard window types other than normal
};

X11FrontApplicationMonitor::X11FrontApplicationMonitor(const QByteArray &displayName, QObject *parent)
    : FrontApplicationMonitor(parent)
    , m_atoms(std::make_unique<Atoms>())
{
    const std::optional<XcbDisplay> display = xcbConnect(displayName);
    if (!display) {
        qCWarning(lcFront) << "no X display; the application in front is not known";
        return;
    }
    xcb_connection_t *conn = m_conn = display->conn;
    m_root = display->root;

    const char *const otherTypes[] = {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK",
                                      "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
                                      "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
                                      "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                                      "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                      "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_COMBO",
                                      "_NET_WM_WINDOW_TYPE_DND"};
    std::vector<XcbAtomName> names = {
        {"_NET_ACTIVE_WINDOW", &m_atoms->activeWindow}, {"_NET_WM_WINDOW_TYPE", &m_atoms->windowType},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &m_atoms->typeNormal}, {"_GTK_APPLICATION_ID", &m_atoms->gtkApplicationId},
        {"_NET_WM_PID", &m_atoms->pid}, {"UTF8_STRING", &m_atoms->utf8},
    };
    m_atoms->otherTypes.resize(std::size(otherTypes));
    for (size_t i = 0; i < std::size(otherTypes); ++i)
        names.emplace_back(otherTypes[i], &m_atoms->otherTypes[i]);
    xcbInternAtoms(conn, names);

    const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn, m_root, XCB_CW_EVENT_MASK, &mask);
    m_active = readActiveWindow();

    m_notifier = m_queued.watch(conn, this, &X11FrontApplicationMonitor::readEvents);
}

X11FrontApplicationMonitor::~X11FrontApplicationMonitor()
{
    m_notifier.reset();
    if (m_conn)
        xcb_disconnect(m_conn);
}

void X11FrontApplicationMonitor::takeQueuedEvents()
{
    // A round trip reads whatever arrived meanwhile into libxcb's queue, where the socket no
    // longer signals it: such events are handled on the next turn of the event loop.
    m_queued.takeFor(m_conn, this, &X11FrontApplicationMonitor::readEvents);
}

void X11FrontApplicationMonitor::readEvents()
{
    if (!m_conn)
        return;
    bool changed = false;
    while (XcbReply<void> event = m_queued.next(m_conn)) {
        const auto *generic = static_cast<const xcb_generic_event_t *>(event.get());
        if ((generic->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto *pn = reinterpret_cast<const xcb_property_notify_event_t *>(generic);
        if (pn->window == m_root && pn->atom == m_atoms->activeWindow)
            changed = true;
    }
    if (xcb_connection_has_error(m_conn)) {
        qCWarning(lcFront) << "lost the X connection; the application in front is no longer followed";
        m_notifier.reset();
        xcb_disconnect(m_conn);
        m_conn = nullptr;
        m_cached = true;
        m_front.reset();
        return;
    }
    if (!changed)
        return;
    const quint32 active = readActiveWindow();
    takeQueuedEvents();
    if (active == m_active)
        return;
    m_active = active;
    m_cached = false;
    Q_EMIT frontApplicationChanged();
}

quint32 X11FrontApplicationMonitor::readActiveWindow()
{
    const QByteArray value = property(m_root, m_atoms->activeWindow, XCB_ATOM_WINDOW, 4);
    if (value.size() != 4)
        return 0;
    quint32 window = 0;
    std::memcpy(&window, value.constData(), 4);
    return window;
}

QByteArray X11FrontApplicationMonitor::property(quint32 window, quint32 atom, quint32 type, quint32 maxBytes)
{
    if (!m_conn || !window || !atom)
        return {};
    const xcb_get_property_cookie_t cookie = xcb_get_property(m_conn, 0, window, atom, type, 0, (maxBytes + 3) / 4);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_conn, cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), std::min<int>(length, int(maxBytes)));
}

std::optional<FrontApplication> X11FrontApplicationMonitor::frontApplication()
{
    if (!m_conn)
        return std::nullopt;
    if (!m_cached) {
        m_front = identify(m_active);
        m_cached = true;
        takeQueuedEvents();
    }
    return m_front;
}

std::optional<FrontApplication> X11FrontApplicationMonitor::identify(quint32 window)
{
    if (!window)
        return std::nullopt;
    // The first standard type the window names decides; a window without one is normal.
    const QByteArray types = property(window, m_atoms->windowType, XCB_ATOM_ATOM, 64);
    for (int i = 0; i + 4 <= types.size(); i += 4) {
        xcb_atom_t type = 0;
        std::memcpy(&type, types.constData() + i, 4);
        if (type == m_atoms->typeNormal)
            break;
        if (std::find(m_atoms->otherTypes.begin(), m_atoms->otherTypes.end(), type) != m_atoms->otherTypes.end())
            return std::nullopt;
    }

    WindowIdentity identity;
    identity.applicationId = QString::fromUtf8(property(window, m_atoms->gtkApplicationId, m_atoms->utf8, 256));
    const QList<QByteArray> wmClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 512).split('\0');
    identity.instanceName = QString::fromLatin1(wmClass.value(0));
    identity.className = QString::fromLatin1(wmClass.value(1));
    qint64 pid = 0;
    const QByteArray pidValue = property(window, m_atoms->pid, XCB_ATOM_CARDINAL, 4);
    if (pidValue.size() == 4) {
        quint32 p = 0;
        std::memcpy(&p, pidValue.constData(), 4);
        pid = p;
    }
    if (pid > 0) {
        const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
        identity.program = QFileInfo(exe.symLinkTarget()).fileName();
    }
    const std::optional<DesktopEntry> entry = m_entries.match(identity);
    if (!entry)
        return std::nullopt;
    return FrontApplication{entry->id, entry->name, pid};
}
