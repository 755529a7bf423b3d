// BluetoothDeviceService against BlueZ as python3-dbusmock's bluez5 template plays it, on the
// private test bus standing in for the system bus.

#include "DeviceMonitor/BluetoothDeviceService.h"
#include "MediaMonitor/AudioSystem.h"
#include "Support/ManualClock.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {
const QString kAddress = QStringLiteral("11:22:33:44:55:66");
const QString kPath = QStringLiteral("/org/bluez/hci0/dev_11_22_33_44_55_66");

// The sound server's side: which Bluetooth audio devices it lists.
class FakeAudio final : public AudioSystem
{
public:
    AudioRoute currentRoute() const override { return {}; }
    QStringList outputApplications() const override { return {}; }
    void setDefaultOutput(const QString &) override {}
    void setDefaultInput(const QString &) override {}
    QSet<QString> bluetoothDeviceNames() const override { return names; }

    void list(QSet<QString> now)
    {
        names = std::move(now);
        Q_EMIT devicesChanged();
    }
    QSet<QString> names;
};

bool mock(const QString &path, const QString &interface, const QString &method, const QVariantList &args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path, interface, method);
    call.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qWarning() << method << reply.errorMessage();
    return reply.type() != QDBusMessage::ErrorMessage;
}

bool bluez(const QString &method, const QVariantList &args)
{
    return mock(QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), method, args);
}

// The announcement waiting on the stream, if any.
std::optional<ConnectedDevice> take(AsyncStream<ConnectedDevice> &stream)
{
    return stream.tryNext();
}

bool setBattery(const QString &path, int level)
{
    return mock(path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddProperties"),
                {QStringLiteral("org.bluez.Battery1"),
                 QVariant::fromValue(QVariantMap{{QStringLiteral("Percentage"), QVariant::fromValue(uchar(level))}})});
}
}

class BluetoothDeviceServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void symbols_data();
    void symbols();
    void init();
    void cleanup();
    void isAllowedFollowsTheAdapter();
    void announcesNewlyConnectedDevicesOnce();
    void waitsForTheBattery();
    void unmatchedOrUnwatchedDevicesAreDropped();

private:
    bool startBluez();
    void addHeadset(const QString &alias, bool connect);
    // Runs the clock in small steps, letting each D-Bus read come back before time moves on.
    void run(double seconds);

    ManualClock m_clock;
    FakeAudio m_audio;
    std::unique_ptr<QProcess> m_bluez;
    std::unique_ptr<BluetoothDeviceService> m_service;
};

void BluetoothDeviceServiceTest::symbols_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("max") << "My AirPods Max" << "airpodsmax";
    QTest::newRow("pro max is pro") << "AirPods Pro Max" << "airpodspro";
    QTest::newRow("plain") << "Ana's AirPods" << "airpods";
    QTest::newRow("lower case") << "airpods" << "headphones";
    QTest::newRow("other") << "WH-1000XM4" << "headphones";
}

void BluetoothDeviceServiceTest::symbols()
{
    QFETCH(QString, name);
    QFETCH(QString, symbol);
    QCOMPARE(BluetoothDeviceService::symbolFor(name), symbol);
}

void BluetoothDeviceServiceTest::init()
{
    m_audio.names.clear();
}

void BluetoothDeviceServiceTest::cleanup()
{
    m_service.reset();
    if (m_bluez) {
        m_bluez->terminate();
        m_bluez->waitForFinished(5000);
        m_bluez.reset();
        QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.bluez")));
    }
}

bool BluetoothDeviceServiceTest::startBluez()
{
    m_bluez = std::make_unique<QProcess>();
    m_bluez->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_bluez->start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                    QStringLiteral("--template"), QStringLiteral("bluez5")});
    if (!m_bluez->waitForStarted())
        return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    for (int i = 0; i < 100 && !bus->isServiceRegistered(QStringLiteral("org.bluez")).value(); ++i)
        QTest::qWait(100);
    return bus->isServiceRegistered(QStringLiteral("org.bluez")).value();
}

void BluetoothDeviceServiceTest::addHeadset(const QString &alias, bool connect)
{
    QVERIFY(bluez(QStringLiteral("AddDevice"), {QStringLiteral("hci0"), kAddress, alias}));
    QVERIFY(bluez(QStringLiteral("PairDevice"), {QStringLiteral("hci0"), kAddress, QVariant::fromValue(uint(0x240404))}));
    if (connect)
        QVERIFY(bluez(QStringLiteral("ConnectDevice"), {QStringLiteral("hci0"), kAddress}));
}

void BluetoothDeviceServiceTest::run(double seconds)
{
    for (double t = 0; t < seconds - 1e-9; t += 0.1) {
        QTRY_COMPARE(m_service->readsInFlight(), 0);
        m_clock.advance(0.1);
    }
    QTRY_COMPARE(m_service->readsInFlight(), 0);
    QCoreApplication::processEvents();
}

void BluetoothDeviceServiceTest::isAllowedFollowsTheAdapter()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QCOMPARE(BluetoothDeviceService::isAllowed(bus), std::nullopt);
    QVERIFY(startBluez());
    QCOMPARE(BluetoothDeviceService::isAllowed(bus), std::optional(false));
    QVERIFY(bluez(QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), QStringLiteral("my-computer")}));
    QCOMPARE(BluetoothDeviceService::isAllowed(bus), std::optional(true));
}

void BluetoothDeviceServiceTest::announcesNewlyConnectedDevicesOnce()
{
    QVERIFY(startBluez());
    QVERIFY(bluez(QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), QStringLiteral("my-computer")}));
    addHeadset(QStringLiteral("AirPods Pro"), true);
    QVERIFY(setBattery(kPath, 80));

    // Connected before the service: not news.
    m_audio.names = {QStringLiteral("AirPods Pro")};
    m_service = std::make_unique<BluetoothDeviceService>(
        BluetoothDeviceServiceOptions{m_clock, m_audio, QDBusConnection::sessionBus()});
    auto stream = m_service->connectedDevices();
    m_audio.list({QStringLiteral("AirPods Pro")});
    run(2);
    QVERIFY(!take(stream));

    // It goes and comes back: announced, with its battery, once.
    m_audio.list({});
    m_audio.list({QStringLiteral("AirPods Pro")});
    run(2);
    QCOMPARE(take(stream), std::optional(ConnectedDevice{QStringLiteral("AirPods Pro"), QStringLiteral("airpodspro"),
                                                             std::nullopt, 80}));
    m_audio.list({QStringLiteral("AirPods Pro")});
    run(2);
    QVERIFY(!take(stream));
}

void BluetoothDeviceServiceTest::waitsForTheBattery()
{
    QVERIFY(startBluez());
    QVERIFY(bluez(QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), QStringLiteral("my-computer")}));
    addHeadset(QStringLiteral("WH-1000XM4"), true);
    m_service = std::make_unique<BluetoothDeviceService>(
        BluetoothDeviceServiceOptions{m_clock, m_audio, QDBusConnection::sessionBus()});
    auto stream = m_service->connectedDevices();

    // No level at first: the device waits; the level read at 0.5 s is in the announcement at 0.6 s.
    m_audio.list({QStringLiteral("WH-1000XM4")});
    run(0.5);
    QVERIFY(!take(stream));
    QVERIFY(setBattery(kPath, 35));
    run(0.1);
    QCOMPARE(take(stream), std::optional(ConnectedDevice{QStringLiteral("WH-1000XM4"), QStringLiteral("headphones"),
                                                             std::nullopt, 35}));
}

void BluetoothDeviceServiceTest::unmatchedOrUnwatchedDevicesAreDropped()
{
    QVERIFY(startBluez());
    QVERIFY(bluez(QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), QStringLiteral("my-computer")}));
    addHeadset(QStringLiteral("Speaker"), false);
    m_service = std::make_unique<BluetoothDeviceService>(
        BluetoothDeviceServiceOptions{m_clock, m_audio, QDBusConnection::sessionBus()});

    // Listed before BlueZ says it is connected: not announced for this appearance.
    auto stream = m_service->connectedDevices();
    m_audio.list({QStringLiteral("Speaker")});
    run(2);
    QVERIFY(bluez(QStringLiteral("ConnectDevice"), {QStringLiteral("hci0"), kAddress}));
    m_audio.list({QStringLiteral("Speaker")});
    run(2);
    QVERIFY(!take(stream));

    // No battery ever: announced after the 1.8 s wait without a level.
    m_audio.list({});
    m_audio.list({QStringLiteral("Speaker")});
    run(1.7);
    QVERIFY(!take(stream));
    run(0.2);
    QCOMPARE(take(stream), std::optional(ConnectedDevice{QStringLiteral("Speaker"), QStringLiteral("headphones"),
                                                             std::nullopt, std::nullopt}));

    // Nobody listening: dropped, not kept for a later listener.
    stream = AsyncStream<ConnectedDevice>();
    m_audio.list({});
    m_audio.list({QStringLiteral("Speaker")});
    run(2);
    auto late = m_service->connectedDevices();
    run(2);
    QVERIFY(!take(late));
}

QTEST_GUILESS_MAIN(BluetoothDeviceServiceTest)
#include "BluetoothDeviceServiceTest.moc"
