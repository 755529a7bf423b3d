#include "Platform/X11/X11IdleMonitor.h"

#include "Platform/X11/XcbConnect.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <xcb/dpms.h>
#include <xcb/screensaver.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <cstring>

namespace {
Q_LOGGING_CATEGORY(lcIdle, "app.nuvek.activity.x11", QtInfoMsg)

qint64 fromSync(xcb_sync_int64_t v)
{
    return (qint64(v.hi) << 32) | qint64(v.lo);
}

xcb_sync_int64_t toSync(qint64 v)
{
    return xcb_sync_int64_t{qint32(v >> 32), quint32(v & 0xffffffff)};
}
}

X11IdleMonitor::X11IdleMonitor(const QByteArray &displayName, QObject *parent)
    : IdleMonitor(parent)
{
    const std::optional<XcbDisplay> display = xcbConnect(displayName);
    if (!display) {
        qCWarning(lcIdle) << "no X display; idle time and display power are not known";
        return;
    }
    xcb_connection_t *conn = m_conn = display->conn;
    m_root = display->root;

    const xcb_query_extension_reply_t *ss = xcb_get_extension_data(conn, &xcb_screensaver_id);
    m_hasScreenSaver = ss && ss->present;
    // Then the owner looks elsewhere (hasIdleTime()) and says what is missing where nothing
    // else gives idle time: XWayland, for one, never has the extension.
    if (!m_hasScreenSaver)
        qCDebug(lcIdle) << "the X server has no XScreenSaver extension";

    const xcb_query_extension_reply_t *dpms = xcb_get_extension_data(conn, &xcb_dpms_id);
    if (dpms && dpms->present) {
        XcbReply<xcb_dpms_capable_reply_t> capable(xcb_dpms_capable_reply(conn, xcb_dpms_capable(conn), nullptr));
        m_hasDpms = capable && capable->capable;
    }

    const xcb_query_extension_reply_t *sync = xcb_get_extension_data(conn, &xcb_sync_id);
    if (sync && sync->present) {
        XcbReply<xcb_sync_initialize_reply_t> init(
            xcb_sync_initialize_reply(conn, xcb_sync_initialize(conn, 3, 1), nullptr));
        XcbReply<xcb_sync_list_system_counters_reply_t> counters(
            init ? xcb_sync_list_system_counters_reply(conn, xcb_sync_list_system_counters(conn), nullptr) : nullptr);
        if (counters) {
            m_syncEvent = sync->first_event;
            // Each entry is a 14-byte head (counter, resolution, name length) and the name, padded
            // to 4 bytes as a whole; libxcb's iterator pads the name alone and loses its way, so
            // the entries are walked here, within the reply's length.
            const auto *begin = reinterpret_cast<const char *>(
                xcb_sync_list_system_counters_counters_iterator(counters.get()).data);
            const char *end = reinterpret_cast<const char *>(counters.get()) + 32 + 4 * qsizetype(counters->length);
            const char *at = begin;
            for (quint32 i = 0; i < counters->counters_len && at + 14 <= end; ++i) {
                xcb_sync_counter_t counter = 0;
                quint16 length = 0;
                std::memcpy(&counter, at, 4);
                std::memcpy(&length, at + 12, 2);
                if (at + 14 + length > end)
                    break;
                if (QByteArray(at + 14, length) == "IDLETIME") {
                    m_idleCounter = counter;
                    break;
                }
                at += (14 + length + 3) & ~3;
            }
        }
    }
    if (m_hasScreenSaver && !m_idleCounter)
        qCWarning(lcIdle) << "the X server has no SYNC idle counter; the return from idle is not seen";

    m_notifier = m_queued.watch(conn, this, &X11IdleMonitor::readEvents);
}

X11IdleMonitor::~X11IdleMonitor()
{
    m_notifier.reset();
    if (m_conn)
        xcb_disconnect(m_conn); // the alarm goes with the connection
}

void X11IdleMonitor::disconnectDisplay()
{
    qCWarning(lcIdle) << "lost the X connection; idle time and display power are no longer known";
    m_notifier.reset();
    xcb_disconnect(m_conn);
    m_conn = nullptr;
    m_alarm = 0;
}

void X11IdleMonitor::takeQueuedEvents()
{
    m_queued.takeFor(m_conn, this, &X11IdleMonitor::readEvents);
}

void X11IdleMonitor::readEvents()
{
    if (!m_conn)
        return;
    bool fired = false;
    while (XcbReply<void> event = m_queued.next(m_conn))
        fired = isInputAlarm(static_cast<const xcb_generic_event_t *>(event.get())) || fired;
    if (xcb_connection_has_error(m_conn)) {
        disconnectDisplay();
        return;
    }
    if (!fired)
        return;
    cancelWatch(); // which forgets the read kept before this input
    Q_EMIT inputResumed();
}

bool X11IdleMonitor::isInputAlarm(const xcb_generic_event_t *event) const
{
    if (!m_alarm || (event->response_type & 0x7f) != m_syncEvent + XCB_SYNC_ALARM_NOTIFY)
        return false;
    return reinterpret_cast<const xcb_sync_alarm_notify_event_t *>(event)->alarm == m_alarm;
}

bool X11IdleMonitor::inputAlarmWaiting()
{
    m_queued.takeArrivedFor(m_conn, this, &X11IdleMonitor::readEvents);
    return m_queued.contains([this](const xcb_generic_event_t *event) { return isInputAlarm(event); });
}

std::optional<double> X11IdleMonitor::idleSeconds()
{
    if (!m_conn || !m_hasScreenSaver)
        return std::nullopt;
    constexpr qint64 sameMomentMs = 50;
    // A read is kept only while the input alarm is armed: the alarm's event is then what tells
    // of input since, and it may have arrived without being read yet (it is still read on the
    // next turn, which reports the input).
    if (m_sinceRead.isValid() && m_sinceRead.elapsed() < sameMomentMs && !inputAlarmWaiting())
        return (m_readIdleMs + m_sinceRead.elapsed()) / 1000.0;
    XcbReply<xcb_screensaver_query_info_reply_t> info(
        xcb_screensaver_query_info_reply(m_conn, xcb_screensaver_query_info(m_conn, m_root), nullptr));
    takeQueuedEvents();
    if (!info) {
        m_sinceRead.invalidate();
        return std::nullopt;
    }
    m_readIdleMs = info->ms_since_user_input;
    if (m_alarm)
        m_sinceRead.start();
    else
        m_sinceRead.invalidate();
    return info->ms_since_user_input / 1000.0;
}

bool X11IdleMonitor::displaysAsleep()
{
    if (!m_conn || !m_hasDpms)
        return false;
    XcbReply<xcb_dpms_info_reply_t> info(xcb_dpms_info_reply(m_conn, xcb_dpms_info(m_conn), nullptr));
    takeQueuedEvents();
    return info && info->state && info->power_level != XCB_DPMS_DPMS_MODE_ON;
}

void X11IdleMonitor::watchNextInput()
{
    if (!m_conn || !m_idleCounter || m_alarm)
        return;
    XcbReply<xcb_sync_query_counter_reply_t> counter(
        xcb_sync_query_counter_reply(m_conn, xcb_sync_query_counter(m_conn, m_idleCounter), nullptr));
    if (!counter) {
        takeQueuedEvents();
        return;
    }
    // The counter counts milliseconds since the last input and drops to 0 at the next one:
    // an alarm below its present value fires exactly then. Input in this very millisecond
    // counts as the next input.
    const qint64 now = fromSync(counter->counter_value);
    if (now < 2) {
        takeQueuedEvents();
        QMetaObject::invokeMethod(this, &IdleMonitor::inputResumed, Qt::QueuedConnection);
        return;
    }
    m_alarm = xcb_generate_id(m_conn);
    xcb_sync_create_alarm_value_list_t values{};
    values.counter = m_idleCounter;
    values.valueType = XCB_SYNC_VALUETYPE_ABSOLUTE;
    values.value = toSync(now - 1);
    values.testType = XCB_SYNC_TESTTYPE_NEGATIVE_COMPARISON;
    values.delta = toSync(0);
    values.events = 1;
    xcb_sync_create_alarm_aux(m_conn, m_alarm,
                              XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE | XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE
                                  | XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS,
                              &values);
    xcb_flush(m_conn);
    takeQueuedEvents();
}

void X11IdleMonitor::cancelWatch()
{
    m_sinceRead.invalidate();
    if (!m_conn || !m_alarm)
        return;
    xcb_sync_destroy_alarm(m_conn, std::exchange(m_alarm, 0));
    xcb_flush(m_conn);
}
