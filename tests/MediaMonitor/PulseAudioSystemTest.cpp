#include "MediaMonitor/PulseAudioSystem.h"
#include "Support/CapturedMessages.h"
#include "Support/PulseTestServer.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <pulse/def.h>

namespace {
// A sound server of our own with null devices standing in for hardware: USB speakers, a
// Bluetooth headset, a virtual sink (a filter), a null sink as it comes, and a built-in microphone.
const char *kScript = R"(load-module module-null-sink sink_name=speakers sink_properties="device.description='Desk Speakers' device.class=sound device.bus=usb"
load-module module-null-sink sink_name=bt sink_properties="device.description='AirPods Pro' device.class=sound device.bus=bluetooth device.form_factor=headset"
load-module module-null-sink sink_name=virtual sink_properties="device.description='Virtual Out' device.class=filter"
load-module module-null-sink sink_name=spare sink_properties="device.description='Spare Out'"
load-module module-null-source source_name=mic description=Microphone
update-source-proplist mic device.description="Built-in Microphone" device.class=sound device.form_factor=internal
set-default-sink speakers
set-default-source mic
)";

// Sets (or with none, removes) an environment variable for the scope, as it was before afterwards.
struct ScopedEnv
{
    ScopedEnv(const char *name, const std::optional<QByteArray> &value)
        : name(name)
        , had(qEnvironmentVariableIsSet(name))
        , old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    const char *name;
    bool had;
    QByteArray old;
};
}

class PulseAudioSystemTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void symbols_data();
    void symbols();
    void init();
    void cleanup();
    void routeFromServer();
    void selectingMovesStreams();
    void noServer_data();
    void noServer();

private:
    QString server() const { return m_pulse->address(); }
    std::unique_ptr<QProcess> client(const QString &program, const QStringList &args);
    QString pactl(const QStringList &args);

    std::unique_ptr<PulseTestServer> m_pulse;
    std::vector<std::unique_ptr<QProcess>> m_clients;
};

void PulseAudioSystemTest::symbols_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("bus");
    QTest::addColumn<QString>("formFactor");
    QTest::addColumn<QString>("deviceClass");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("output");
    QTest::addColumn<QString>("symbol"); // empty: not listed

    QTest::newRow("hdmi port") << "Monitor" << "pci" << "" << "sound" << int(PA_DEVICE_PORT_TYPE_HDMI) << true << "display";
    QTest::newRow("internal speakers") << "Speakers" << "pci" << "internal" << "sound" << 0 << true << "laptopcomputer";
    QTest::newRow("internal mic") << "Mic" << "pci" << "internal" << "sound" << 0 << false << "laptopcomputer";
    QTest::newRow("airpods max") << "My AirPods Max" << "bluetooth" << "headset" << "sound" << 0 << true << "airpodsmax";
    QTest::newRow("airpods pro") << "AirPods Pro" << "bluetooth" << "" << "sound" << 0 << true << "airpodspro";
    QTest::newRow("airpods") << "AirPods" << "bluetooth" << "" << "sound" << 0 << true << "airpods";
    QTest::newRow("case matters") << "airpods pro" << "bluetooth" << "" << "sound" << 0 << true << "headphones";
    QTest::newRow("bluetooth port") << "Speaker" << "" << "" << "sound" << int(PA_DEVICE_PORT_TYPE_BLUETOOTH) << true << "headphones";
    QTest::newRow("usb output") << "Interface" << "usb" << "" << "sound" << 0 << true << "hifispeaker";
    QTest::newRow("usb input") << "Interface" << "usb" << "" << "sound" << 0 << false << "mic";
    QTest::newRow("null sink") << "Null Output" << "" << "" << "abstract" << 0 << true << "hifispeaker";
    QTest::newRow("null source") << "Null Input" << "" << "" << "abstract" << 0 << false << "mic";
    QTest::newRow("combined sink") << "Simultaneous output" << "" << "" << "filter" << 0 << true << "";
    QTest::newRow("filter") << "Echo cancel" << "" << "" << "filter" << 0 << false << "";
    QTest::newRow("monitor") << "Monitor of X" << "" << "" << "monitor" << 0 << false << "";
}

void PulseAudioSystemTest::symbols()
{
    QFETCH(QString, name);
    QFETCH(QString, bus);
    QFETCH(QString, formFactor);
    QFETCH(QString, deviceClass);
    QFETCH(int, port);
    QFETCH(bool, output);
    QFETCH(QString, symbol);
    const auto got = AudioSymbols::symbolFor({name, bus, formFactor, deviceClass, port, false}, output);
    QCOMPARE(got.value_or(QString()), symbol);
}

void PulseAudioSystemTest::init()
{
    const QString test = QString::fromLatin1(QTest::currentTestFunction());
    if (test.startsWith(QLatin1String("symbols")) || test.startsWith(QLatin1String("noServer")))
        return;
    QVERIFY2(PulseTestServer::available(), "pulseaudio is missing: run scripts/bootstrap.sh");
    m_pulse = std::make_unique<PulseTestServer>();
    const QString error = m_pulse->start(QString::fromLatin1(kScript));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void PulseAudioSystemTest::cleanup()
{
    for (auto &c : m_clients) {
        c->kill();
        c->waitForFinished();
    }
    m_clients.clear();
    m_pulse.reset();
}

std::unique_ptr<QProcess> PulseAudioSystemTest::client(const QString &program, const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    p->setStandardInputFile(QStringLiteral("/dev/zero"));
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(program, QStringList{QStringLiteral("--server=") + server()} + args);
    return p;
}

QString PulseAudioSystemTest::pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + server()} + args);
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void PulseAudioSystemTest::routeFromServer()
{
    const CapturedMessages messages;
    PulseAudioSystem audio(server());
    QTRY_VERIFY_WITH_TIMEOUT(audio.isReady(), 10000);

    const AudioRoute route = audio.currentRoute();
    // The filter is not an output; the null sink is.
    const QList<AudioDevice> outputs{{QStringLiteral("Desk Speakers"), QStringLiteral("hifispeaker"), QStringLiteral("speakers")},
                                     {QStringLiteral("AirPods Pro"), QStringLiteral("airpodspro"), QStringLiteral("bt")},
                                     {QStringLiteral("Spare Out"), QStringLiteral("hifispeaker"), QStringLiteral("spare")}};
    QCOMPARE(route.outputs, outputs);
    // Monitors of the sinks are not inputs.
    const QList<AudioDevice> inputs{{QStringLiteral("Built-in Microphone"), QStringLiteral("laptopcomputer"), QStringLiteral("mic")}};
    QCOMPARE(route.inputs, inputs);
    QCOMPARE(route.output, std::optional<QString>(QStringLiteral("speakers")));
    QCOMPARE(route.input, std::optional<QString>(QStringLiteral("mic")));
    QVERIFY(!route.isMicInUse);
    QVERIFY(audio.outputApplications().isEmpty());

    // A recording makes the microphone in use; a playing stream names its program.
    m_clients.push_back(client(QStringLiteral("parec"), {QStringLiteral("-d"), QStringLiteral("mic")}));
    m_clients.push_back(client(QStringLiteral("pacat"), {QStringLiteral("-d"), QStringLiteral("speakers")}));
    QTRY_VERIFY_WITH_TIMEOUT(audio.currentRoute().isMicInUse, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(audio.outputApplications(), QStringList{QStringLiteral("pacat")}, 10000);

    // The server goes away: said once, and not as a missing server.
    QCOMPARE(messages.of(QStringLiteral("app.nuvek.audio")), QStringList());
    m_pulse.reset();
    QTRY_COMPARE_WITH_TIMEOUT(messages.of(QStringLiteral("app.nuvek.audio")),
                              QStringList{QStringLiteral("sound server connection ended: Connection terminated")}, 10000);
}

void PulseAudioSystemTest::selectingMovesStreams()
{
    PulseAudioSystem audio(server());
    QTRY_VERIFY_WITH_TIMEOUT(audio.isReady(), 10000);
    m_clients.push_back(client(QStringLiteral("pacat"), {QStringLiteral("-d"), QStringLiteral("speakers")}));
    QTRY_COMPARE_WITH_TIMEOUT(audio.outputApplications().size(), 1, 10000);
    QSignalSpy defaultChanged(&audio, &AudioSystem::defaultOutputChanged);

    // A prefix of an id, a description and a virtual device change nothing.
    audio.setDefaultOutput(QStringLiteral("b"));
    audio.setDefaultOutput(QStringLiteral("AirPods Pro"));
    audio.setDefaultOutput(QStringLiteral("virtual"));
    audio.setDefaultOutput(QStringLiteral("bt"));
    QTRY_COMPARE_WITH_TIMEOUT(audio.currentRoute().output, std::optional<QString>(QStringLiteral("bt")), 10000);
    QCOMPARE(defaultChanged.size(), 1);
    QCOMPARE(pactl({QStringLiteral("get-default-sink")}).trimmed(), QStringLiteral("bt"));
    // The running stream moved to the new output.
    QTRY_VERIFY_WITH_TIMEOUT(pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
                                 .section(QLatin1Char('\t'), 1, 1) == QLatin1String("1"),
                             10000);
}

void PulseAudioSystemTest::noServer_data()
{
    QTest::addColumn<QString>("server");
    // The user's default server, as the application asks for it: where none runs, libpulse can
    // wait for one without a word.
    QTest::newRow("default server") << QString();
    QTest::newRow("given address") << QStringLiteral("unix:/nonexistent/nuvek-test/native");
}

void PulseAudioSystemTest::noServer()
{
    QFETCH(QString, server);
    // No server where libpulse looks by default, none started for us, and none autospawned.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile config(runtime.filePath(QStringLiteral("client.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("autospawn = no\n");
    config.close();
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    const ScopedEnv clientConfig("PULSE_CLIENTCONFIG", config.fileName().toUtf8());
    const ScopedEnv defaultServer("PULSE_SERVER", std::nullopt);

    const CapturedMessages messages;
    const QStringList noServerLine{QStringLiteral("no sound server: Connection refused")};
    QProcess late;
    {
        PulseAudioSystem audio(server);
        // The connection that waits is made on the next turn; a moment for anything it says.
        QTest::qWait(100);
        QCOMPARE(messages.of(QStringLiteral("app.nuvek.audio")), noServerLine);
        QVERIFY(!audio.isReady());
        QCOMPARE(audio.currentRoute().outputs, QList<AudioDevice>());

        if (server.isEmpty()) {
            // A server that starts later as the user's default (its socket in the runtime folder,
            // its name on this test's own session bus) is still found.
            QVERIFY2(PulseTestServer::available(), "pulseaudio is missing: run scripts/bootstrap.sh");
            QFile script(runtime.filePath(QStringLiteral("late.pa")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("load-module module-native-protocol-unix auth-anonymous=1\n");
            script.write(QByteArray(kScript).left(QByteArray(kScript).indexOf('\n') + 1));
            script.close();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char *name : {"HOME", "XDG_CONFIG_HOME"})
                env.insert(QLatin1String(name), runtime.path());
            late.setProcessEnvironment(env);
            late.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            late.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                        QStringLiteral("--log-level=error"), QStringLiteral("-F"), script.fileName()});
            QVERIFY(late.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(audio.isReady(), 10000);
            const QList<AudioDevice> outputs{{QStringLiteral("Desk Speakers"), QStringLiteral("hifispeaker"), QStringLiteral("speakers")}};
            QCOMPARE(audio.currentRoute().outputs, outputs);
        }
    }
    QCOMPARE(messages.of(QStringLiteral("app.nuvek.audio")), noServerLine);
    if (late.state() != QProcess::NotRunning) {
        late.terminate();
        QVERIFY(late.waitForFinished(5000));
    }
}

QTEST_GUILESS_MAIN(PulseAudioSystemTest)
#include "PulseAudioSystemTest.moc"
