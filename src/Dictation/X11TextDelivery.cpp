#include "Dictation/X11TextDelivery.h"

#include "Dictation/HotkeyKeys.h"
#include "Platform/X11/XcbReply.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lcDelivery, "app.nuvek.dictation.delivery")
constexpr quint32 pasteKey = 'v';
constexpr double stampWaitSeconds = 0.3;
} // namespace

namespace {
// Sees a PropertyNotify of one window and atom pass through Qt's own connection.
class PropertySeen final : public QAbstractNativeEventFilter
{
public:
    PropertySeen(quint32 window, quint32 atom)
        : m_window(window)
        , m_atom(atom)
    {
    }
    bool seen = false;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
            seen = seen || (notify->window == m_window && notify->atom == m_atom);
        }
        return false;
    }

private:
    quint32 m_window, m_atom;
};
} // namespace

X11TextDelivery::X11TextDelivery(Clock &clock, QByteArray display)
    : m_clock(clock)
    , m_clipboard(clock, [this] { refreshQtTime(); })
{
    m_connection = openX11(display, &m_root);
    if (!m_connection) {
        qCWarning(lcDelivery) << "no X display: dictated text can only be copied";
        return;
    }
    xcb_connection_t *conn = m_conn = m_connection.get();
    const char *const names[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NUVEK_TIMESTAMP"};
    quint32 *const atoms[] = {&m_activeWindowAtom, &m_pidAtom, &m_stampAtom};
    for (size_t i = 0; i < std::size(names); ++i) {
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, quint16(strlen(names[i])), names[i]), nullptr));
        *atoms[i] = reply ? reply->atom : 0;
    }
    const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(conn, &xcb_test_id);
    m_hasXTest = xtest && xtest->present;
    m_keymap.load(conn);
}

X11TextDelivery::~X11TextDelivery() = default;

bool X11TextDelivery::trusted()
{
    return m_conn && m_hasXTest && m_focus.busAnswers();
}

quint32 X11TextDelivery::windowProperty(quint32 window, quint32 property, quint32 type)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

std::optional<qint64> X11TextDelivery::frontmostProcess()
{
    if (!m_conn || !m_activeWindowAtom)
        return std::nullopt;
    const quint32 window = windowProperty(m_root, m_activeWindowAtom, XCB_ATOM_WINDOW);
    const quint32 pid = window ? windowProperty(window, m_pidAtom, XCB_ATOM_CARDINAL) : 0;
    if (pid == 0)
        return std::nullopt;
    return qint64(pid);
}

FocusVerdict X11TextDelivery::focusAcceptsText(qint64 process)
{
    return m_focus.focusAcceptsText(process);
}

SpaceVerdict X11TextDelivery::needsLeadingSpace(qint64 process)
{
    return m_focus.needsLeadingSpace(process);
}

// Qt claims the clipboard with the time of the last X event its connection handled, and the X
// server ignores a claim older than the current owner's. When the user copied something in
// another program after this process last saw an event, the dictated text would silently not
// reach the clipboard (and the paste would insert the user's old clipboard). A property change
// on a window of ours makes the server send Qt's connection an event with the current time.
void X11TextDelivery::refreshQtTime()
{
    if (!m_conn || !m_stampAtom || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (!m_stampWindow) {
        m_stampWindow = std::make_unique<QWindow>();
        m_stampWindow->create(); // never shown: its events only carry the time
    }
    const quint32 window = quint32(m_stampWindow->winId());
    if (!window)
        return;
    PropertySeen filter(window, m_stampAtom);
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    xcb_change_property(m_conn, XCB_PROP_MODE_APPEND, window, m_stampAtom, XCB_ATOM_INTEGER, 32, 0, nullptr);
    // After this round trip the server has sent the event; Qt's reader may still be on its way.
    XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    // A bound in case the event never comes (it always should): the claim then simply tries.
    bool gaveUp = false;
    ClockTimer bound = m_clock.after(stampWaitSeconds, [&gaveUp] { gaveUp = true; });
    while (!filter.seen && !gaveUp)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::instance()->removeNativeEventFilter(&filter);
}

void X11TextDelivery::pasteText(const QString &text)
{
    m_clipboard.lendForPaste(text);
    typePaste();
}

void X11TextDelivery::copyText(const QString &text)
{
    m_clipboard.setText(text);
}

void X11TextDelivery::typePaste()
{
    if (!m_conn || !m_hasXTest)
        return;
    const auto control = m_keymap.keycodes(HotkeyKeys::controlLeftKey);
    const auto v = m_keymap.keycodes(pasteKey);
    if (control.empty() || v.empty()) {
        qCWarning(lcDelivery) << "the keyboard has no Control or V key: nothing pasted";
        return;
    }
    const std::pair<quint8, quint8> strokes[] = {
        {XCB_KEY_PRESS, control.front()}, {XCB_KEY_PRESS, v.front()},
        {XCB_KEY_RELEASE, v.front()}, {XCB_KEY_RELEASE, control.front()}};
    for (const auto &[type, code] : strokes)
        xcb_test_fake_input(m_conn, type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    xcb_flush(m_conn);
}
