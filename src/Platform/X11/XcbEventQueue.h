#pragma once

#include "Platform/X11/XcbReply.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <deque>
#include <memory>

// The events of one xcb connection in the order they arrived. A round trip reads whatever
// arrived meanwhile into libxcb's own queue, where the connection's socket no longer signals
// it: after every wait for a reply, take() moves those events here, and the owner reads them
// on the next turn of the event loop. next() hands them out before anything newer.
class XcbEventQueue
{
public:
    // Moves libxcb's queued events here. True when there were none waiting here before and
    // now there are: the owner then schedules a read.
    bool take(xcb_connection_t *conn)
    {
        const bool wasEmpty = m_events.empty();
        while (xcb_generic_event_t *event = xcb_poll_for_queued_event(conn))
            m_events.emplace_back(event);
        return wasEmpty && !m_events.empty();
    }

    // take(), and when that leaves events waiting, `owner` reads them on the next turn of the
    // event loop.
    template<typename Owner>
    void takeFor(xcb_connection_t *conn, Owner *owner, void (Owner::*read)())
    {
        if (take(conn))
            QMetaObject::invokeMethod(owner, read, Qt::QueuedConnection);
    }

    // takeFor(), after reading without waiting what the socket holds: events that arrived since
    // the last read, which no round trip has brought in yet. One read of the socket, no request.
    template<typename Owner>
    void takeArrivedFor(xcb_connection_t *conn, Owner *owner, void (Owner::*read)())
    {
        const bool wasEmpty = m_events.empty();
        if (xcb_generic_event_t *event = xcb_poll_for_event(conn)) {
            m_events.emplace_back(event);
            take(conn);
        }
        if (wasEmpty && !m_events.empty())
            QMetaObject::invokeMethod(owner, read, Qt::QueuedConnection);
    }

    // Whether an event waiting here matches.
    template<typename Match>
    bool contains(Match match) const
    {
        for (const XcbReply<void> &event : m_events) {
            if (match(static_cast<const xcb_generic_event_t *>(event.get())))
                return true;
        }
        return false;
    }

    // Watches the connection's socket so that `owner` reads what arrives, and takes what libxcb
    // has already queued (the connection's setup waited for replies).
    template<typename Owner>
    std::unique_ptr<QSocketNotifier> watch(xcb_connection_t *conn, Owner *owner, void (Owner::*read)())
    {
        auto notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(conn), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, owner, read);
        takeFor(conn, owner, read);
        return notifier;
    }

    // The next event, or null when none is waiting.
    XcbReply<void> next(xcb_connection_t *conn)
    {
        if (m_events.empty())
            return XcbReply<void>(xcb_poll_for_event(conn));
        XcbReply<void> event = std::move(m_events.front());
        m_events.pop_front();
        return event;
    }

private:
    std::deque<XcbReply<void>> m_events;
};
