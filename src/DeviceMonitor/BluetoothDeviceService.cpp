#include "DeviceMonitor/BluetoothDeviceService.h"

#include "MediaMonitor/AudioSystem.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMap>

namespace {
const QString kBluez = QStringLiteral("org.bluez");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kBattery = QStringLiteral("org.bluez.Battery1");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

void registerTypes()
{
    static const bool done = [] {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    Q_UNUSED(done);
}

QDBusMessage managedObjectsCall()
{
    return QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                          QStringLiteral("GetManagedObjects"));
}

// The name people gave the device (its alias), else its own name, else a placeholder.
QString displayName(const QVariantMap &device)
{
    const QString alias = device.value(QStringLiteral("Alias")).toString();
    if (!alias.isEmpty())
        return alias;
    const QString name = device.value(QStringLiteral("Name")).toString();
    return name.isEmpty() ? QStringLiteral("Device") : name;
}
}

struct BluetoothDeviceService::Build
{
    QString path;
    QString name;
    int attempt = 0;
    ClockTimer timer;
};

BluetoothDeviceService::BluetoothDeviceService(BluetoothDeviceServiceOptions options, QObject *parent)
    : QObject(parent)
    , m_clock(options.clock)
    , m_audio(options.audio)
    , m_bus(options.bus)
{
    registerTypes();
    if (m_audio.isReady())
        m_known = m_audio.bluetoothDeviceNames();
    connect(&m_audio, &AudioSystem::devicesChanged, this, &BluetoothDeviceService::rescan);
}

BluetoothDeviceService::~BluetoothDeviceService()
{
    for (const auto &build : m_builds)
        build->timer.cancel();
}

AsyncStream<ConnectedDevice> BluetoothDeviceService::connectedDevices()
{
    return m_stream.request();
}

QString BluetoothDeviceService::symbolFor(const QString &name)
{
    if (name.contains(QLatin1String("AirPods Max")))
        return QStringLiteral("airpodsmax");
    if (name.contains(QLatin1String("AirPods Pro")))
        return QStringLiteral("airpodspro");
    if (name.contains(QLatin1String("AirPods")))
        return QStringLiteral("airpods");
    return QStringLiteral("headphones");
}

std::optional<bool> BluetoothDeviceService::isAllowed(QDBusConnection bus, int timeoutMs)
{
    registerTypes();
    QDBusPendingReply<ManagedObjects> reply = bus.asyncCall(managedObjectsCall(), timeoutMs);
    reply.waitForFinished();
    if (reply.isError())
        return std::nullopt;
    const ManagedObjects objects = reply.value();
    for (const InterfaceMap &interfaces : objects) {
        if (interfaces.contains(kAdapter))
            return true;
    }
    return false;
}

void BluetoothDeviceService::rescan()
{
    if (!m_audio.isReady())
        return;
    const QSet<QString> current = m_audio.bluetoothDeviceNames();
    if (!m_known) {
        // The first list: what is connected already is not news.
        m_known = current;
        return;
    }
    const QSet<QString> fresh = current - *m_known;
    m_known = current;
    if (!fresh.isEmpty())
        match(fresh);
}

void BluetoothDeviceService::match(const QSet<QString> &fresh)
{
    ++m_reads;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(managedObjectsCall(), 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, fresh] {
        watcher->deleteLater();
        --m_reads;
        QDBusPendingReply<ManagedObjects> reply = *watcher;
        if (reply.isError())
            return;
        const ManagedObjects objects = reply.value();
        for (const QString &name : fresh) {
            for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
                const QVariantMap device = it->value(kDevice);
                if (device.isEmpty() || !device.value(QStringLiteral("Paired")).toBool()
                    || !device.value(QStringLiteral("Connected")).toBool() || displayName(device) != name)
                    continue;
                auto build = std::make_shared<Build>();
                build->path = it.key().path();
                build->name = name;
                m_builds.push_back(build);
                step(build);
                break;
            }
        }
    });
}

// Up to six battery reads 0.3 s apart: earbuds often report their level a moment after they
// connect, and a banner with the level is worth the short wait.
void BluetoothDeviceService::step(const std::shared_ptr<Build> &build)
{
    if (build->attempt == 6) {
        finish(build);
        return;
    }
    ++build->attempt;
    readBattery(build->path, [this, build](std::optional<int> level) {
        if (level)
            step(build);
        else
            build->timer = m_clock.after(0.3, [this, weak = std::weak_ptr<Build>(build)] {
                if (auto b = weak.lock())
                    step(b);
            });
    });
}

void BluetoothDeviceService::finish(const std::shared_ptr<Build> &build)
{
    if (!m_stream.hasSubscriber()) {
        m_builds.remove(build);
        return;
    }
    readBattery(build->path, [this, build](std::optional<int> level) {
        m_builds.remove(build);
        m_stream.send(ConnectedDevice{build->name, symbolFor(build->name), std::nullopt, level});
    });
}

void BluetoothDeviceService::readBattery(const QString &path, std::function<void(std::optional<int>)> done)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kBluez, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kBattery << QStringLiteral("Percentage");
    ++m_reads;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, done] {
        watcher->deleteLater();
        --m_reads;
        QDBusPendingReply<QDBusVariant> reply = *watcher;
        bool ok = false;
        const int level = reply.isError() ? 0 : reply.value().variant().toInt(&ok);
        done(ok && level >= 1 && level <= 100 ? std::optional(level) : std::nullopt);
    });
}
