#pragma once

#include <QDBusConnection>

#include <optional>
#include <utility>

// The system bus of a service that starts once: the bus it was given, or the system bus connected
// at its start. Connecting waits for the bus's answer, which a launch need not wait for before
// its first window, so services made early connect when they are started.
class SystemBusOnStart
{
public:
    explicit SystemBusOnStart(std::optional<QDBusConnection> bus = std::nullopt)
        : m_bus(std::move(bus))
    {
    }

    // True on the first call only, once the bus is there (connected or not).
    bool start()
    {
        if (std::exchange(m_started, true))
            return false;
        if (!m_bus)
            m_bus = QDBusConnection::systemBus();
        return true;
    }

    // The bus; only after start().
    QDBusConnection &operator*() { return *m_bus; }
    QDBusConnection *operator->() { return &*m_bus; }

private:
    std::optional<QDBusConnection> m_bus;
    bool m_started = false;
};
