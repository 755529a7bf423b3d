#pragma once

#include <QByteArray>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;
struct wl_display;
struct wl_interface;
struct wl_registry;

// A connection of our own to the Wayland compositor of the session, for the protocols that tell
// about the session (idle time, the windows of other applications). Qt draws through its own
// connection, or through X11.
//
// Setup waits for the compositor, but never longer than the given time: open() lists the
// compositor's globals with one bounded round trip. From then on events are read when the
// socket has some (a QSocketNotifier), so nothing runs while the compositor says nothing.
// Main thread only.
class WaylandConnection final : public QObject
{
    Q_OBJECT
public:
    struct Global
    {
        quint32 name = 0;
        QByteArray interface;
        quint32 version = 0;
    };

    // Connects to `socket` (empty: $WAYLAND_DISPLAY) and reads the globals. Null when there
    // is no compositor or it did not answer within `timeoutMs`.
    static std::unique_ptr<WaylandConnection> open(const QByteArray &socket = {}, int timeoutMs = 2000);
    ~WaylandConnection() override;

    // The global offering `interface`, if the compositor has one.
    std::optional<Global> global(const char *interface) const;
    // Binds that global at the highest version both sides know, at most `maxVersion`; null
    // when the compositor has no such global or only older versions than `minVersion`.
    void *bind(const wl_interface *interface, quint32 minVersion, quint32 maxVersion, quint32 *bound = nullptr);

    // Waits for the compositor to have handled every request sent so far and dispatches what
    // it said meanwhile; false after `timeoutMs` or when the connection broke. For setup only.
    bool roundtrip(int timeoutMs = 2000);
    // Sends the requests made so far; call after making requests outside an event handler.
    void flush();

    bool isBroken() const { return m_broken; }
    wl_display *display() const { return m_display; }

Q_SIGNALS:
    // The compositor went away or broke the connection; nothing more will come.
    void lost();

private:
    explicit WaylandConnection(wl_display *display);
    void readEvents();
    void fail();

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    std::vector<Global> m_globals;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_broken = false;

    friend struct RegistryListener;
};
