#pragma once

#include "Domain/ActivityValues.h"
#include "Domain/DeviceService.h"
#include "Platform/Clock.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

#include <list>
#include <memory>
#include <optional>

class AudioSystem;

struct BluetoothDeviceServiceOptions
{
    Clock &clock;
    // Where Bluetooth audio devices appear (by name) as they connect.
    AudioSystem &audio;
    // Where BlueZ runs (the system bus in the application).
    QDBusConnection bus = QDBusConnection::systemBus();
};

// The one DeviceService: a Bluetooth audio device that newly appears in the sound server's device
// list is matched by name to a connected, paired BlueZ device, given up to 1.8 s to report its
// battery, and announced once. Devices present when the service starts are never announced.
// Main thread only.
class BluetoothDeviceService final : public QObject, public DeviceService
{
    Q_OBJECT
public:
    explicit BluetoothDeviceService(BluetoothDeviceServiceOptions options, QObject *parent = nullptr);
    ~BluetoothDeviceService() override;

    AsyncStream<ConnectedDevice> connectedDevices() override;

    // Whether Bluetooth can be used: true when BlueZ answers with an adapter, false when it
    // answers without one, none when BlueZ does not answer. Blocks for at most `timeoutMs`.
    static std::optional<bool> isAllowed(QDBusConnection bus = QDBusConnection::systemBus(), int timeoutMs = 1000);

    // The symbol for a device name.
    static QString symbolFor(const QString &name);

    // For tests: how many D-Bus reads are under way.
    int readsInFlight() const { return m_reads; }

private:
    struct Build;
    void rescan();
    void match(const QSet<QString> &fresh);
    void step(const std::shared_ptr<Build> &build);
    void finish(const std::shared_ptr<Build> &build);
    void readBattery(const QString &path, std::function<void(std::optional<int>)> done);

    Clock &m_clock;
    AudioSystem &m_audio;
    QDBusConnection m_bus;
    std::optional<QSet<QString>> m_known; // none until the first device list is in
    LatestStream<ConnectedDevice> m_stream;
    std::list<std::shared_ptr<Build>> m_builds;
    int m_reads = 0;
};
