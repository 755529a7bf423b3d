#include "Dictation/QtX11Time.h"

#include "Platform/X11/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace {
constexpr char stampName[] = "_NUVEK_TIMESTAMP";

// Sees a PropertyNotify of one window and atom pass through Qt's connection.
class PropertySeen final : public QAbstractNativeEventFilter
{
public:
    PropertySeen(quint32 window, quint32 atom)
        : m_window(window)
        , m_atom(atom)
    {
    }
    std::optional<quint32> time;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
            if (notify->window == m_window && notify->atom == m_atom)
                time = notify->time;
        }
        return false; // Qt takes its time from it
    }

private:
    quint32 m_window, m_atom;
};
} // namespace

QtX11Time::QtX11Time(Clock &clock, double boundSeconds)
    : m_clock(clock)
    , m_bound(boundSeconds)
{
}

QtX11Time::~QtX11Time() = default;

std::optional<quint32> QtX11Time::refresh()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *conn = x11 ? x11->connection() : nullptr;
    if (!conn)
        return std::nullopt;
    if (!m_atom) {
        XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, quint16(std::strlen(stampName)), stampName), nullptr));
        if (!reply)
            return std::nullopt;
        m_atom = reply->atom;
    }
    if (!m_window) {
        m_window = std::make_unique<QWindow>();
        m_window->create();
    }
    const auto window = quint32(m_window->winId());
    if (!window)
        return std::nullopt;
    PropertySeen filter(window, m_atom);
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    // On Qt's own connection, so the server has the window before it sees the change.
    xcb_change_property(conn, XCB_PROP_MODE_APPEND, window, m_atom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(conn);
    bool gaveUp = false;
    ClockTimer bound = m_clock.after(m_bound, [&gaveUp] { gaveUp = true; });
    while (!filter.time && !gaveUp)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::instance()->removeNativeEventFilter(&filter);
    return filter.time;
}
