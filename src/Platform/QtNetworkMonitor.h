#pragma once

#include "Platform/NetworkMonitor.h"
#include "Platform/SystemBusOnStart.h"

#include <QDBusConnection>

#include <optional>

// NetworkMonitor on NetworkManager where it runs, else on QNetworkInformation.
//
// With "org.freedesktop.NetworkManager" on `systemBus`, its global State is read and followed
// (StateChanged) over D-Bus, and the path is unsatisfied only while it is disconnected or disconnecting (Qt's
// own NetworkManager backend reads the same property the same way). While NetworkManager is gone
// nothing tells the state (satisfied); when it comes back its state is read again. The bus is
// not asked to start NetworkManager.
//
// Without it, QNetworkInformation chooses among Qt's network-information plugins (GLib's
// network monitor on most systems): the path is unsatisfied only while that backend reports
// Disconnected, and where no backend loads it counts as satisfied.
//
// Only what the machine uses is loaded: Qt 6.4's QNetworkInformation loads every plugin it has
// (GLib's with libgio) even to choose one by name, so it is not asked while NetworkManager answers.
// It is reached through the network module (Platform/ModuleHttpTransport.h; `module` names its
// file instead of the default search); where that cannot be loaded the path counts as satisfied.
class QtNetworkMonitor final : public NetworkMonitor
{
    Q_OBJECT
public:
    // Without `systemBus`, the system bus is connected by start(): a launch makes the monitor
    // before its first window and has it started after.
    explicit QtNetworkMonitor(std::optional<QDBusConnection> systemBus = std::nullopt, QString module = {},
                              QObject *parent = nullptr);

    void start() override;

    // What the first report came from: "networkmanager", the name of Qt's backend, or empty
    // before it (and where no backend loaded).
    QString backend() const { return m_backend; }

private Q_SLOTS:
    void onStateChanged(uint state);

private:
    void readNetworkManager(bool atStart);
    void useQtBackend();
    void report(bool satisfied);

    SystemBusOnStart m_bus;
    QString m_module;
    bool m_following = false; // NetworkManager's state was read; its changes count from then on
    std::optional<bool> m_reported;
    QString m_backend;
};
