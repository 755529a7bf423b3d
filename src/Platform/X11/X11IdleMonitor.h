#pragma once

#include "Platform/IdleMonitor.h"
#include "Platform/X11/XcbEventQueue.h"

#include <QElapsedTimer>

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

// IdleMonitor on an X11 display, on a connection of its own.
//
// - Idle time: the XScreenSaver extension's time since the last user input.
// - Display power: the DPMS extension; asleep when DPMS is enabled and the level is not "on".
// - The next input: an alarm on the SYNC extension's IDLETIME counter that fires when the
//   counter falls below its value at arming, which happens only when input resets it. The
//   alarm's event arrives through a QSocketNotifier; nothing is polled.
//
// Without an X display, or without an extension, the reads degrade (no idle time, displays
// awake, no input signal) and one warning is logged; a server without the screen-saver
// extension is left to the owner to tell (hasIdleTime()), which looks for idle time elsewhere.
class X11IdleMonitor final : public IdleMonitor
{
    Q_OBJECT
public:
    // `display`: an X display name; empty for $DISPLAY.
    explicit X11IdleMonitor(const QByteArray &display = {}, QObject *parent = nullptr);
    ~X11IdleMonitor() override;

    bool isConnected() const { return m_conn != nullptr; }
    // Whether the server tells the idle time (XWayland, for one, has no screen-saver extension).
    bool hasIdleTime() const { return m_conn != nullptr && m_hasScreenSaver; }
    std::optional<double> idleSeconds() override;
    bool displaysAsleep() override;
    void watchNextInput() override;
    void cancelWatch() override;

private:
    void readEvents();
    void takeQueuedEvents();
    bool isInputAlarm(const xcb_generic_event_t *event) const;
    // Whether the armed input alarm's event has arrived, to be read on a later turn.
    bool inputAlarmWaiting();
    void disconnectDisplay();

    xcb_connection_t *m_conn = nullptr;
    quint32 m_root = 0;
    bool m_hasScreenSaver = false;
    bool m_hasDpms = false;
    quint8 m_syncEvent = 0;
    quint32 m_idleCounter = 0; // 0: no IDLETIME counter
    quint32 m_alarm = 0;       // while armed
    // The last idle time read and since when, kept only while the input alarm is armed: readers
    // that ask in the same moment are answered without another round trip, unless the alarm
    // fired since. Without an alarm nothing tells of input between two reads, so each read asks
    // the server.
    quint32 m_readIdleMs = 0;
    QElapsedTimer m_sinceRead;
    std::unique_ptr<QSocketNotifier> m_notifier;
    XcbEventQueue m_queued;
};
