#include "Dictation/X11KeyTap.h"

#include "Domain/HotkeyKeys.h"
#include "Dictation/KeyTapLogic.h"
#include "Dictation/X11Connection.h"
#include "Dictation/X11Keymap.h"
#include "Platform/X11/XcbReply.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <xcb/record.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcTap, "app.nuvek.dictation.keys")

constexpr quint8 recordedFromServer = 0; // the category of the recorded device events

// The lock modifiers a grab must also cover, so the key works with Caps Lock or Num Lock on.
std::vector<quint16> lockVariants(const X11Keymap &keymap)
{
    const quint16 num = keymap.numLockMask();
    return {0, XCB_MOD_MASK_LOCK, num, quint16(XCB_MOD_MASK_LOCK | num)};
}

class X11KeyTap final : public KeyTap
{
public:
    X11KeyTap(const Hotkey &hotkey, KeyTapCallbacks callbacks)
        : m_logic(hotkey, std::move(callbacks))
    {
    }
    ~X11KeyTap() override;

    // Empty on success, else why the tap cannot work.
    QString start(const QByteArray &display);
    void setRecording(bool recording) override;

private:
    bool grabHotkey();
    void ungrabHotkey();
    bool grabEscape();
    void ungrabEscape();
    bool grab(quint8 keycode, quint16 modifiers);
    void sync();
    void readRecorded();
    void readControl();

    KeyTapLogic m_logic;
    X11Keymap m_keymap;
    X11Connection m_control;
    X11Connection m_data;
    xcb_window_t m_root = 0;
    xcb_record_context_t m_context = 0;
    unsigned int m_enableSequence = 0;
    std::vector<quint8> m_hotkeyCodes;
    struct EscapeGrab
    {
        quint8 keycode;
        quint16 modifiers;
    };
    std::vector<EscapeGrab> m_escapeGrabs;
    bool m_escapeGrabbed = false;
    std::unique_ptr<QSocketNotifier> m_dataNotifier;
    std::unique_ptr<QSocketNotifier> m_controlNotifier;
};

QString X11KeyTap::start(const QByteArray &display)
{
    m_control = openX11(display, &m_root);
    if (!m_control)
        return QStringLiteral("no X11 display: the dictation hot key needs an X11 session");
    xcb_connection_t *conn = m_control.get();
    const xcb_query_extension_reply_t *record = xcb_get_extension_data(conn, &xcb_record_id);
    if (!record || !record->present)
        return QStringLiteral("the X display has no RECORD extension: the dictation hot key cannot be watched");
    XcbReply<xcb_record_query_version_reply_t> version(xcb_record_query_version_reply(
        conn, xcb_record_query_version(conn, XCB_RECORD_MAJOR_VERSION, XCB_RECORD_MINOR_VERSION), nullptr));
    if (!version || !m_keymap.load(conn))
        return QStringLiteral("the X display did not answer");
    if (!grabHotkey()) {
        ungrabHotkey();
        return QStringLiteral("another program holds the hot key %1").arg(m_logic.hotkey().label);
    }

    m_context = xcb_generate_id(conn);
    xcb_record_range_t range{};
    range.device_events.first = XCB_KEY_PRESS;
    range.device_events.last = XCB_KEY_RELEASE;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(conn, xcb_record_create_context_checked(conn, m_context, 0, 1, 1, &clients, &range)));
    if (error) {
        m_context = 0;
        return QStringLiteral("the X display refused to record keys");
    }

    m_data = openX11(display);
    if (!m_data)
        return QStringLiteral("no second connection to the X display");
    // The first reply comes once the server records: keys typed after install() are all seen.
    const xcb_record_enable_context_cookie_t enable = xcb_record_enable_context(m_data.get(), m_context);
    m_enableSequence = enable.sequence;
    XcbReply<xcb_record_enable_context_reply_t> started(xcb_record_enable_context_reply(m_data.get(), enable, nullptr));
    if (!started)
        return QStringLiteral("the X display refused to record keys");

    m_dataNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_data.get()), QSocketNotifier::Read);
    QObject::connect(m_dataNotifier.get(), &QSocketNotifier::activated, [this] { readRecorded(); });
    m_controlNotifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn), QSocketNotifier::Read);
    QObject::connect(m_controlNotifier.get(), &QSocketNotifier::activated, [this] { readControl(); });
    readControl(); // events that arrived while waiting for the replies above
    return {};
}

X11KeyTap::~X11KeyTap()
{
    m_dataNotifier.reset();
    m_controlNotifier.reset();
    if (!m_control)
        return;
    xcb_connection_t *conn = m_control.get();
    if (m_context) {
        // Ends the data connection's stream before that connection goes away.
        xcb_record_disable_context(conn, m_context);
        xcb_record_free_context(conn, m_context);
    }
    // Closing the connection releases its grabs.
    xcb_flush(conn);
}

bool X11KeyTap::grab(quint8 keycode, quint16 modifiers)
{
    xcb_connection_t *conn = m_control.get();
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        conn, xcb_grab_key_checked(conn, 1, m_root, modifiers, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
    return !error;
}

// Waits until the server has handled every request sent so far, so keys typed after a grab
// changed (by any client) already meet the new grabs.
void X11KeyTap::sync()
{
    xcb_connection_t *conn = m_control.get();
    XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

bool X11KeyTap::grabHotkey()
{
    const Hotkey &hotkey = m_logic.hotkey();
    m_hotkeyCodes.clear();
    if (hotkey.modifierOnly)
        return true; // a lone modifier keeps working for the application
    m_hotkeyCodes = m_keymap.keycodes(hotkey.keyCode);
    if (m_hotkeyCodes.empty()) {
        qCWarning(lcTap) << "no key of this keyboard types the hot key" << hotkey.label;
        return true; // nothing to grab; the tap still follows the keyboard if the map changes
    }
    const quint16 modifiers = m_keymap.modifierState(hotkey.modifiers & HotkeyKeys::modifierMask);
    for (quint8 code : m_hotkeyCodes) {
        for (quint16 lock : lockVariants(m_keymap)) {
            if (!grab(code, quint16(modifiers | lock)))
                return false;
        }
    }
    return true;
}

void X11KeyTap::ungrabHotkey()
{
    const quint16 modifiers = m_keymap.modifierState(m_logic.hotkey().modifiers & HotkeyKeys::modifierMask);
    for (quint8 code : m_hotkeyCodes) {
        for (quint16 lock : lockVariants(m_keymap))
            xcb_ungrab_key(m_control.get(), code, m_root, quint16(modifiers | lock));
    }
    sync();
}

bool X11KeyTap::grabEscape()
{
    // One grab per combination of modifiers rather than one for any modifiers: a grab for any
    // modifiers fails as a whole when another program holds one combination (a window
    // manager's Ctrl+Alt+Escape, say), and then plain Escape would not be kept either.
    const quint16 parts[] = {XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_CONTROL,
                             m_keymap.modifierState(HotkeyKeys::altFlag),
                             m_keymap.modifierState(HotkeyKeys::superFlag), m_keymap.numLockMask()};
    xcb_connection_t *conn = m_control.get();
    std::vector<std::pair<EscapeGrab, xcb_void_cookie_t>> pending;
    for (quint8 code : m_keymap.keycodes(HotkeyKeys::escapeKey)) {
        for (unsigned combination = 0; combination < (1u << std::size(parts)); ++combination) {
            quint16 modifiers = 0;
            for (size_t i = 0; i < std::size(parts); ++i)
                modifiers |= (combination & (1u << i)) ? parts[i] : 0;
            pending.emplace_back(EscapeGrab{code, modifiers},
                                 xcb_grab_key_checked(conn, 1, m_root, modifiers, code, XCB_GRAB_MODE_ASYNC,
                                                      XCB_GRAB_MODE_ASYNC));
        }
    }
    bool all = !pending.empty();
    for (const auto &[grab, cookie] : pending) {
        if (XcbReply<xcb_generic_error_t> error{xcb_request_check(conn, cookie)})
            all = false;
        else
            m_escapeGrabs.push_back(grab);
    }
    return all;
}

void X11KeyTap::ungrabEscape()
{
    for (const EscapeGrab &grab : m_escapeGrabs)
        xcb_ungrab_key(m_control.get(), grab.keycode, m_root, grab.modifiers);
    sync();
    m_escapeGrabs.clear();
}

void X11KeyTap::setRecording(bool recording)
{
    m_logic.setRecording(recording);
    if (!m_control || recording == m_escapeGrabbed)
        return;
    m_escapeGrabbed = recording;
    if (!recording)
        ungrabEscape();
    else if (!grabEscape())
        qCInfo(lcTap) << "another program holds Escape with some modifiers; those still reach it";
    readControl(); // the grab's round trip may have queued events
}

void X11KeyTap::readRecorded()
{
    xcb_connection_t *conn = m_data.get();
    for (;;) {
        void *raw = nullptr;
        xcb_generic_error_t *rawError = nullptr;
        if (!xcb_poll_for_reply(conn, m_enableSequence, &raw, &rawError))
            break;
        XcbReply<xcb_generic_error_t> error(rawError);
        XcbReply<xcb_record_enable_context_reply_t> reply(static_cast<xcb_record_enable_context_reply_t *>(raw));
        if (!reply)
            break;
        if (reply->category != recordedFromServer)
            continue;
        const uint8_t *data = xcb_record_enable_context_data(reply.get());
        const int length = xcb_record_enable_context_data_length(reply.get());
        for (int at = 0; at + 32 <= length; at += 32) { // core events, 32 bytes each
            const quint8 type = data[at] & 0x7f;
            const quint8 keycode = data[at + 1];
            const bool isHotkey = std::find(m_hotkeyCodes.begin(), m_hotkeyCodes.end(), keycode) != m_hotkeyCodes.end();
            const quint32 keysym = isHotkey ? m_logic.hotkey().keyCode : m_keymap.keysym(keycode);
            if (type == XCB_KEY_PRESS)
                m_logic.press(keysym);
            else if (type == XCB_KEY_RELEASE)
                m_logic.release(keysym);
        }
    }
    if (xcb_connection_has_error(conn)) {
        qCWarning(lcTap) << "the X display closed the key stream; the dictation hot key stops working";
        m_dataNotifier.reset();
    }
}

void X11KeyTap::readControl()
{
    xcb_connection_t *conn = m_control.get();
    bool remap = false;
    // Grabbed keys arrive here as events and are simply dropped: RECORD reported them already.
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(conn)}) {
        if ((event->response_type & 0x7f) == XCB_MAPPING_NOTIFY)
            remap = true;
    }
    if (remap) {
        ungrabHotkey();
        const bool escape = m_escapeGrabbed;
        if (escape)
            ungrabEscape();
        m_keymap.load(conn);
        if (!grabHotkey())
            qCWarning(lcTap) << "another program holds the hot key" << m_logic.hotkey().label;
        if (escape)
            grabEscape();
        readControl(); // the round trips may have queued events
    }
    if (xcb_connection_has_error(conn))
        m_controlNotifier.reset();
}

} // namespace

X11KeyTapInstaller::X11KeyTapInstaller(QByteArray display)
    : m_display(std::move(display))
{
}

std::unique_ptr<KeyTap> X11KeyTapInstaller::install(const Hotkey &hotkey, KeyTapCallbacks callbacks)
{
    auto tap = std::make_unique<X11KeyTap>(hotkey, std::move(callbacks));
    m_lastError = tap->start(m_display);
    if (!m_lastError.isEmpty()) {
        qCWarning(lcTap).noquote() << "hot-key tap not installed:" << m_lastError;
        return nullptr;
    }
    return tap;
}
