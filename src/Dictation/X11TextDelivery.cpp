#include "Dictation/X11TextDelivery.h"

#include "Domain/HotkeyKeys.h"
#include "Platform/X11/XcbReply.h"

#include <QLoggingCategory>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lcDelivery, "app.nuvek.dictation.delivery")
constexpr quint32 pasteKey = 'v';
} // namespace

X11TextDelivery::X11TextDelivery(Clock &clock, QByteArray display)
    : m_qtTime(clock)
    , m_clipboard(clock, [this] { m_qtTime.refresh(); })
{
    m_connection = openX11(display, &m_root);
    if (!m_connection) {
        qCWarning(lcDelivery) << "no X display: dictated text can only be copied";
        return;
    }
    xcb_connection_t *conn = m_conn = m_connection.get();
    const char *const names[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_PID"};
    quint32 *const atoms[] = {&m_activeWindowAtom, &m_pidAtom};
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
