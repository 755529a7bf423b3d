// The native host's frames and envelope against malformed input, in process over pipes and a
// stand-in application on the session bus; and the host program's refusal of a wrong caller.
#include "BrowserHost.h"

#include "Platform/BridgeMessages.h"
#include "Platform/NativeHostManifest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray le32(quint32 n)
{
    return QByteArray(reinterpret_cast<const char *>(&n), 4);
}

// The application's bridge object, recording what the host relays.
class StandInBridge : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.nuvek.BrowserBridge")
public:
    QStringList attached;
    QStringList delivered;
    QString lastSender;
public Q_SLOTS:
    Q_SCRIPTABLE void Attach(const QString &browser)
    {
        attached << browser;
        lastSender = message().service();
    }
    Q_SCRIPTABLE void Deliver(const QString &m) { delivered << m; }
};

}

class BrowserHostTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void frameReader_data();
    void frameReader();
    void envelope_data();
    void envelope();
    void relaysOnlyWellFormedMessages();
    void refusesAnOversizeFrame();
    void takesRequestsOnlyFromTheApplication();
    void programRefusesAnotherCaller();

private:
    struct Rig
    {
        int toHost[2]{-1, -1};
        int fromHost[2]{-1, -1};
        QString service;
        QDBusConnection appBus{QString()};
        StandInBridge bridge;
        std::unique_ptr<BrowserHost> host;
        ~Rig()
        {
            host.reset();
            for (int fd : {toHost[0], toHost[1], fromHost[0], fromHost[1]})
                if (fd >= 0)
                    ::close(fd);
            if (appBus.isConnected()) {
                appBus.unregisterService(service);
                QDBusConnection::disconnectFromBus(appBus.name());
            }
        }
    };
    std::unique_ptr<Rig> makeRig();
    static void write(Rig &rig, const QByteArray &bytes) { QCOMPARE(::write(rig.toHost[1], bytes.constData(), bytes.size()), bytes.size()); }
    static QByteArray framed(const char *json) { return BridgeMessages::frame(QByteArray(json)); }
};

void BrowserHostTest::frameReader_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("partial");

    QTest::newRow("one") << framed("{}") << QList<QByteArray>{"{}"} << false << false;
    QTest::newRow("two in one read") << framed("{\"a\":1}") + framed("[]") << QList<QByteArray>{"{\"a\":1}", "[]"} << false
                                     << false;
    QTest::newRow("empty body") << le32(0) << QList<QByteArray>{""} << false << false;
    QTest::newRow("short length") << QByteArray("\x05\x00", 2) << QList<QByteArray>{} << false << true;
    QTest::newRow("short body") << le32(10) + "{}" << QList<QByteArray>{} << false << true;
    QTest::newRow("at the limit") << le32(1024 * 1024) << QList<QByteArray>{} << false << true;
    QTest::newRow("over the limit") << le32(1024 * 1024 + 1) + "{}" << QList<QByteArray>{} << true << false;
    QTest::newRow("huge length after a good frame")
        << framed("{}") + le32(0xffffffffu) << QList<QByteArray>{"{}"} << true << false;
}

void BrowserHostTest::frameReader()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(bool, refused);
    QFETCH(bool, partial);
    // Byte by byte and all at once must agree.
    for (bool bytewise : {false, true}) {
        BridgeMessages::FrameReader reader;
        QList<QByteArray> got;
        if (bytewise) {
            for (char c : input) {
                reader.append(QByteArray(1, c));
                while (auto b = reader.next())
                    got << *b;
            }
        } else {
            reader.append(input);
            while (auto b = reader.next())
                got << *b;
        }
        QCOMPARE(got, bodies);
        QCOMPARE(reader.refused(), refused);
        QCOMPARE(reader.hasPartial(), partial);
    }
}

void BrowserHostTest::envelope_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("request");
    QTest::addColumn<bool>("fromExtension");

    QTest::newRow("tabs") << QByteArray(R"({"id":1,"op":"tabs"})") << true << false;
    QTest::newRow("access") << QByteArray(R"({"id":0,"op":"access"})") << true << false;
    QTest::newRow("close") << QByteArray(R"({"id":2,"op":"close","tab":17})") << true << false;
    QTest::newRow("run state") << QByteArray(R"({"id":3,"op":"run","tab":1,"script":"meetState"})") << true << false;
    QTest::newRow("press d") << QByteArray(R"({"id":3,"op":"run","tab":1,"script":"pressKey","key":"d"})") << true << false;
    QTest::newRow("press other key") << QByteArray(R"({"id":3,"op":"run","tab":1,"script":"pressKey","key":"x"})") << false
                                     << false;
    QTest::newRow("key on another script") << QByteArray(R"({"id":3,"op":"run","tab":1,"script":"probe","key":"d"})")
                                           << false << false;
    QTest::newRow("unknown script") << QByteArray(R"({"id":3,"op":"run","tab":1,"script":"eval"})") << false << false;
    QTest::newRow("code instead of a script") << QByteArray(R"j({"id":3,"op":"run","tab":1,"code":"alert(1)"})j") << false
                                              << false;
    QTest::newRow("unknown operation") << QByteArray(R"({"id":1,"op":"download"})") << false << false;
    QTest::newRow("extra member") << QByteArray(R"({"id":1,"op":"tabs","x":1})") << false << false;
    QTest::newRow("fractional id") << QByteArray(R"({"id":1.5,"op":"tabs"})") << false << false;
    QTest::newRow("negative tab") << QByteArray(R"({"id":1,"op":"close","tab":-4})") << false << false;
    QTest::newRow("text id") << QByteArray(R"({"id":"1","op":"tabs"})") << false << false;
    QTest::newRow("answer") << QByteArray(R"({"id":1,"ok":true,"result":[1,2]})") << false << true;
    QTest::newRow("null result") << QByteArray(R"({"id":1,"ok":true,"result":null})") << false << true;
    QTest::newRow("answer without result") << QByteArray(R"({"id":1,"ok":true})") << false << false;
    QTest::newRow("error") << QByteArray(R"({"id":-1,"ok":false,"error":"bad id"})") << false << true;
    QTest::newRow("error without text") << QByteArray(R"({"id":1,"ok":false})") << false << false;
    QTest::newRow("id below -1") << QByteArray(R"({"id":-2,"ok":false,"error":"x"})") << false << false;
    QTest::newRow("hello") << QByteArray(R"({"event":"hello","version":"1.0.0"})") << false << true;
    QTest::newRow("access event") << QByteArray(R"({"event":"access","value":false})") << false << true;
    QTest::newRow("unknown event") << QByteArray(R"({"event":"navigate","value":true})") << false << false;
}

void BrowserHostTest::envelope()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, request);
    QFETCH(bool, fromExtension);
    const auto object = BridgeMessages::parseObject(json);
    QVERIFY(object);
    QCOMPARE(BridgeMessages::isRequest(*object), request);
    QCOMPARE(BridgeMessages::isFromExtension(*object), fromExtension);
}

std::unique_ptr<BrowserHostTest::Rig> BrowserHostTest::makeRig()
{
    auto rig = std::make_unique<Rig>();
    if (::pipe2(rig->toHost, O_CLOEXEC) != 0 || ::pipe2(rig->fromHost, O_CLOEXEC) != 0)
        return nullptr;
    static int counter = 0;
    rig->service = QStringLiteral("app.nuvek.Test%1_%2.BrowserBridge").arg(::getpid()).arg(++counter);
    // The stand-in application has a connection of its own, as the real one is another process.
    rig->appBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, rig->service);
    if (!rig->appBus.isConnected())
        return nullptr;
    rig->appBus.registerObject(QStringLiteral("/app/nuvek/BrowserBridge"), &rig->bridge, QDBusConnection::ExportScriptableSlots);
    rig->appBus.registerService(rig->service);
    rig->host = std::make_unique<BrowserHost>(QDBusConnection::sessionBus(), BrowserKind::chromium, rig->toHost[0],
                                              rig->fromHost[1], rig->service);
    if (!rig->host->start())
        return nullptr;
    return rig;
}

void BrowserHostTest::relaysOnlyWellFormedMessages()
{
    auto rig = makeRig();
    QVERIFY(rig);
    QTRY_COMPARE(rig->bridge.attached, QStringList{QStringLiteral("chromium")});
    QSignalSpy finished(rig->host.get(), &BrowserHost::finished);

    write(*rig, framed("not json") + framed("[1,2]") + framed(R"({"id":1,"op":"tabs"})")
                    + framed(R"({"event":"hello","version":"1"})") + framed(R"({"id":4,"ok":true,"result":{"a":1}})"));
    // Messages after the bad ones still pass: the frames kept their boundaries.
    QTRY_COMPARE(rig->bridge.delivered.size(), 2);
    QCOMPARE(QJsonDocument::fromJson(rig->bridge.delivered.at(1).toUtf8()).object().value(QLatin1String("id")).toInt(), 4);
    QVERIFY(finished.isEmpty());

    // Input cut short inside a frame: the host ends quietly.
    write(*rig, QByteArray("\x20\x00", 2));
    ::close(rig->toHost[1]);
    rig->toHost[1] = -1;
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 0);
}

void BrowserHostTest::refusesAnOversizeFrame()
{
    auto rig = makeRig();
    QVERIFY(rig);
    QSignalSpy finished(rig->host.get(), &BrowserHost::finished);
    write(*rig, le32(1024 * 1024 + 1) + framed(R"({"event":"hello","version":"1"})"));
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), 2);
    QTest::qWait(50);
    QVERIFY(rig->bridge.delivered.isEmpty());
}

void BrowserHostTest::takesRequestsOnlyFromTheApplication()
{
    auto rig = makeRig();
    QVERIFY(rig);
    QTRY_VERIFY(!rig->bridge.attached.isEmpty());
    ::fcntl(rig->fromHost[0], F_SETFL, O_NONBLOCK);
    auto sendFrom = [&](QDBusConnection bus, const QString &text) {
        auto call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                   QStringLiteral("/app/nuvek/BrowserHost"),
                                                   QStringLiteral("app.nuvek.BrowserHost"), QStringLiteral("Send"));
        call << text;
        bus.call(call, QDBus::BlockWithGui, 2000);
    };
    auto readOut = [&] {
        QByteArray out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(rig->fromHost[0], buf, sizeof buf)) > 0)
            out.append(buf, n);
        return out;
    };
    // A stranger on the bus is not heard.
    QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
    sendFrom(stranger, QStringLiteral(R"({"id":1,"op":"tabs"})"));
    QTest::qWait(50);
    QCOMPARE(readOut(), QByteArray());
    // The application is, but only with well-formed requests.
    sendFrom(rig->appBus, QStringLiteral(R"({"id":2,"op":"run","tab":3,"script":"eval"})"));
    sendFrom(rig->appBus, QStringLiteral(R"({"id":3,"op":"tabs"})"));
    QByteArray out;
    QTRY_VERIFY((out += readOut()).size() > 0);
    QCOMPARE(out, framed(R"({"id":3,"op":"tabs"})"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
}

void BrowserHostTest::programRefusesAnotherCaller()
{
    QProcess host;
    // Each refusal is one whole line on the standard error, and nothing goes to the browser.
    const auto refused = [&host](const QByteArray &why) {
        QVERIFY(host.waitForFinished(10000));
        QCOMPARE(host.exitCode(), 1);
        QCOMPARE(host.readAllStandardOutput(), QByteArray());
        const QByteArray said = host.readAllStandardError();
        QVERIFY2(said.endsWith("nuvek-browser-host: " + why + "\n"), said.constData());
        QCOMPARE(said.count('\n'), 1);
    };
    host.start(QStringLiteral(BROWSER_HOST_PROGRAM), {QStringLiteral("chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/")});
    refused("started by something other than the Nuvek extension");
    // The right origin but a parent that is no browser (this test) is refused as well.
    host.start(QStringLiteral(BROWSER_HOST_PROGRAM), {NativeHostManifest::allowedOrigin()});
    refused("not started by a supported browser");
}

QTEST_GUILESS_MAIN(BrowserHostTest)
#include "BrowserHostTest.moc"
