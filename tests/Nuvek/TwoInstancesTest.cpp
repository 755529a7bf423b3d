// The two roles of the program as real processes: a notch instance and settings instances of
// the built `nuvek`, on a session bus of their own, with their own home and data folders. The
// test watches the bus and the processes' log, and presses the settings window's buttons
// through the accessibility bus, as assistive software would.
#include "Platform/PeerProcess.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <csignal>
#include <memory>

namespace {

const QString bundleID = QStringLiteral("app.nuvek.Nuvek");

// An object on the accessibility bus: (bus name, path).
struct AccessibleRef
{
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const AccessibleRef &ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AccessibleRef &ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

// A running `nuvek` with its output kept line by line, each with the time it came.
class Nuvek
{
public:
    Nuvek(const QProcessEnvironment &environment, const QStringList &arguments)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines.append({line, m_clock.elapsed()});
            }
        });
        m_clock.start();
        m_process.start(QStringLiteral(NUVEK_PROGRAM), arguments);
    }
    ~Nuvek()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // The time (ms since start) of the first line matching `pattern`; -1 when there is none.
    qint64 lineAt(const QString &pattern) const
    {
        const QRegularExpression re(pattern);
        for (const auto &[line, at] : m_lines) {
            if (re.match(line).hasMatch())
                return at;
        }
        return -1;
    }
    bool has(const QString &pattern) const { return lineAt(pattern) >= 0; }
    int count(const QString &pattern) const
    {
        const QRegularExpression re(pattern);
        return int(std::count_if(m_lines.begin(), m_lines.end(),
                                 [&re](const auto &entry) { return re.match(entry.first).hasMatch(); }));
    }
    qint64 elapsed() const { return m_clock.elapsed(); }
    QString output() const
    {
        QStringList lines;
        for (const auto &entry : m_lines)
            lines << entry.first;
        return lines.join('\n');
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QElapsedTimer m_clock;
    QList<QPair<QString, qint64>> m_lines;
};

}

Q_DECLARE_METATYPE(AccessibleRef)

class TwoInstancesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void settingsOpensAtItsPageAndIsShownOnReady();
    void aSecondSettingsLaunchHandsOverToTheFirst();
    void anActionFromAnotherProgramIsRefused();
    void anActionOfTheSettingsWindowIsPerformedAndItsQuitReloads();
    void quittingTheNotchInstanceEndsTheSettingsInstance();

    // Notifications seen on the bus: "<kind> <object>" ("-" for none), with the time they came.
    void notification(const QDBusMessage &message);

private:
    QString owner(const QString &role) const;
    int seen(const QString &entry, int from = 0) const;
    std::unique_ptr<Nuvek> start(const QStringList &arguments);
    bool pressInSettingsWindow(const QString &name);
    std::optional<AccessibleRef> findAccessible(const QDBusConnection &bus, const AccessibleRef &from,
                                                const QString &name, int depth);

    QTemporaryDir m_home;
    QProcess m_busDaemon;
    QProcess m_display;
    QString m_address;
    QDBusConnection m_bus{QString()};
    QProcessEnvironment m_environment;
    QElapsedTimer m_clock;
    QList<QPair<QString, qint64>> m_notifications;
    std::unique_ptr<Nuvek> m_notch;
    std::unique_ptr<Nuvek> m_settings;
};

void TwoInstancesTest::initTestCase()
{
    qDBusRegisterMetaType<AccessibleRef>();
    qDBusRegisterMetaType<QList<AccessibleRef>>();
    m_environment = QProcessEnvironment::systemEnvironment();

    // An X display of their own, so their notch panels (and the accessibility bus's address,
    // which its launcher puts on the display) stay off the displays of other tests.
    m_display.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!m_display.waitForStarted(10000))
        QSKIP("needs Xvfb; run through scripts/test.sh");
    QVERIFY(m_display.waitForReadyRead(10000));
    m_environment.insert("DISPLAY", ':' + QString::fromUtf8(m_display.readLine()).trimmed());
    m_environment.remove("XAUTHORITY");

    // A bus of their own: other tests on the shared test bus claim the program's names too.
    // What it starts (the accessibility bus) gets the display above.
    m_busDaemon.setProcessEnvironment(m_environment);
    m_busDaemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    QVERIFY(m_busDaemon.waitForReadyRead(10000));
    m_address = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
    m_bus = QDBusConnection::connectToBus(m_address, QStringLiteral("twoInstances"));
    QVERIFY(m_bus.isConnected());
    QVERIFY(m_bus.connect(QString(), QStringLiteral("/app/nuvek/Nuvek"), bundleID + QStringLiteral(".settings"),
                          QString(), this, SLOT(notification(QDBusMessage))));
    m_clock.start();
    // The accessibility bus runs before the programs start, so each joins it as it starts.
    const auto a11y = m_bus.call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    QVERIFY2(a11y.type() == QDBusMessage::ReplyMessage, qPrintable(a11y.errorMessage()));

    m_environment.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = m_home.filePath(QString::fromLatin1(folder).toLower());
        QVERIFY(QDir().mkpath(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(folder, path);
    }
    m_environment.insert("QT_QPA_PLATFORM", "xcb");
    // The settings window is driven through the accessibility bus.
    m_environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

    m_notch = start({});
    QTRY_VERIFY_WITH_TIMEOUT(!owner("Notch").isEmpty(), 30000);
}

void TwoInstancesTest::cleanupTestCase()
{
    m_settings.reset();
    m_notch.reset();
    if (m_bus.isConnected())
        QDBusConnection::disconnectFromBus(QStringLiteral("twoInstances"));
    for (QProcess *process : {&m_busDaemon, &m_display}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
}

void TwoInstancesTest::settingsOpensAtItsPageAndIsShownOnReady()
{
    const int before = m_notifications.size();
    m_settings = start({"--settings", "About"});
    QTRY_VERIFY_WITH_TIMEOUT(!owner("Settings").isEmpty(), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(m_settings->has("settings window shows About"), qPrintable(m_settings->output()), 20000);
    // "ready" is answered with "show" without a page, which keeps About.
    QTRY_VERIFY_WITH_TIMEOUT(seen("show -", seen("ready -", before)) >= 0, 20000);
    QVERIFY(m_settings->running());
}

void TwoInstancesTest::aSecondSettingsLaunchHandsOverToTheFirst()
{
    const QString first = owner("Settings");
    auto second = start({"--settings", "Sessions"});
    QTRY_VERIFY_WITH_TIMEOUT(!second->running(), 30000);
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process().exitCode(), 0);
    QCOMPARE(owner("Settings"), first);
    QTRY_VERIFY2_WITH_TIMEOUT(m_settings->has("settings window shows Sessions"), qPrintable(m_settings->output()),
                              10000);
}

void TwoInstancesTest::anActionFromAnotherProgramIsRefused()
{
    const QString file = m_environment.value("XDG_DATA_HOME") + QStringLiteral("/Nuvek/settings-action");
    QFile handOff(file);
    QVERIFY(handOff.open(QIODevice::WriteOnly));
    handOff.write("deleteScreenTime");
    handOff.close();

    PeerProcess foreign;
    QVERIFY(foreign.start(QStringLiteral(FOREIGN_PEER), {"/app/nuvek/Nuvek"}, m_environment));
    QCOMPARE(foreign.send("post " + bundleID + ".settings.action"), QStringLiteral("ok"));
    QTRY_VERIFY2_WITH_TIMEOUT(m_notch->has("ignored .*settings.action.* not this program"),
                              qPrintable(m_notch->output()), 10000);
    QVERIFY(QFile::exists(file));
    QVERIFY(!m_notch->has("settings action"));
}

void TwoInstancesTest::anActionOfTheSettingsWindowIsPerformedAndItsQuitReloads()
{
    const int before = m_notifications.size();
    // The About page's "Welcome Tour": the tour plays in the notch and the settings window goes.
    // "show" comes from anyone; it only turns the page.
    const int aboutShown = m_settings->count("settings window shows About");
    auto show = QDBusMessage::createSignal("/app/nuvek/Nuvek", bundleID + ".settings", "show");
    show << QStringList{"About"};
    QVERIFY(m_bus.send(show));
    QTRY_VERIFY_WITH_TIMEOUT(m_settings->count("settings window shows About") > aboutShown, 10000);
    // Pressed once: the macro evaluates its expression again after it came true.
    bool pressed = false;
    QTRY_VERIFY_WITH_TIMEOUT(pressed || (pressed = pressInSettingsWindow(QStringLiteral("Welcome Tour"))), 30000);
    QTRY_VERIFY2_WITH_TIMEOUT(m_notch->has("settings action tour$"), qPrintable(m_notch->output()), 10000);
    QVERIFY(!QFile::exists(m_environment.value("XDG_DATA_HOME") + QStringLiteral("/Nuvek/settings-action")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_settings->running(), 10000);
    QCOMPARE(m_settings->process().exitCode(), 0);

    // Its quit announced a change; the notch instance reloads 0.3 s after it.
    const int changed = seen("changed -", before);
    QVERIFY(changed >= 0);
    const qint64 changedAt = m_notifications.at(changed).second;
    QTRY_VERIFY2_WITH_TIMEOUT(m_notch->has("reloading preferences and calendar accounts"), qPrintable(m_notch->output()),
                              10000);
    // Both clocks started near each other; the line comes through a pipe.
    const qint64 reloadAt = m_notch->lineAt("reloading preferences and calendar accounts")
                            + (m_clock.elapsed() - m_notch->elapsed());
    QVERIFY2(reloadAt - changedAt >= 250, qPrintable(QString::number(reloadAt - changedAt)));
    QVERIFY2(reloadAt - changedAt < 3000, qPrintable(QString::number(reloadAt - changedAt)));
    QTRY_VERIFY(owner("Settings").isEmpty());
}

void TwoInstancesTest::quittingTheNotchInstanceEndsTheSettingsInstance()
{
    const int before = m_notifications.size();
    m_settings = start({"--settings"});
    QTRY_VERIFY_WITH_TIMEOUT(seen("ready -", before) >= 0, 30000);
    ::kill(pid_t(m_notch->process().processId()), SIGTERM);
    // Exits take long under the sanitizers' leak check on a loaded machine.
    QTRY_VERIFY_WITH_TIMEOUT(!m_notch->running(), 30000);
    QCOMPARE(m_notch->process().exitStatus(), QProcess::NormalExit);
    QTRY_VERIFY2_WITH_TIMEOUT(!m_settings->running(), qPrintable(m_settings->output()), 30000);
    QCOMPARE(m_settings->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_settings->process().exitCode(), 0);
}

void TwoInstancesTest::notification(const QDBusMessage &message)
{
    const QStringList object = message.arguments().value(0).toStringList();
    m_notifications.append({message.member() + ' ' + (object.isEmpty() ? QStringLiteral("-") : object.first()),
                            m_clock.elapsed()});
}

QString TwoInstancesTest::owner(const QString &role) const
{
    const QDBusReply<QString> reply = m_bus.interface()->serviceOwner(bundleID + '.' + role);
    return reply.isValid() ? reply.value() : QString();
}

int TwoInstancesTest::seen(const QString &entry, int from) const
{
    if (from < 0)
        return -1;
    for (int i = from; i < m_notifications.size(); ++i) {
        if (m_notifications.at(i).first == entry)
            return i;
    }
    return -1;
}

std::unique_ptr<Nuvek> TwoInstancesTest::start(const QStringList &arguments)
{
    return std::make_unique<Nuvek>(m_environment, arguments);
}

bool TwoInstancesTest::pressInSettingsWindow(const QString &name)
{
    const auto address = m_bus.call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
        return false;
    auto a11y = QDBusConnection::connectToBus(address.arguments().first().toString(), QStringLiteral("a11y"));
    if (!a11y.isConnected())
        return false;
    // The settings process's own connection to the accessibility bus, found by its process id;
    // its accessible tree starts at the application's root object.
    const auto names = a11y.interface()->registeredServiceNames();
    const auto pid = quint32(m_settings->process().processId());
    for (const QString &service : names.value()) {
        if (!service.startsWith(QLatin1Char(':')) || a11y.interface()->servicePid(service).value() != pid)
            continue;
        const auto target = findAccessible(
            a11y, {service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))}, name, 0);
        if (!target)
            continue;
        auto press = QDBusMessage::createMethodCall(target->service, target->path.path(),
                                                    QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"));
        press << 0;
        // The settings instance may be gone before it answers: the tour ends it.
        a11y.call(press);
        return true;
    }
    return false;
}

std::optional<AccessibleRef> TwoInstancesTest::findAccessible(const QDBusConnection &bus, const AccessibleRef &from,
                                                              const QString &name, int depth)
{
    if (depth > 40)
        return std::nullopt;
    auto get = QDBusMessage::createMethodCall(from.service, from.path.path(), "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
    const QDBusReply<QDBusVariant> own = bus.call(get, QDBus::Block, 2000);
    if (own.isValid() && own.value().variant().toString() == name)
        return from;
    const auto call = QDBusMessage::createMethodCall(from.service, from.path.path(),
                                                     QStringLiteral("org.a11y.atspi.Accessible"),
                                                     QStringLiteral("GetChildren"));
    const QDBusReply<QList<AccessibleRef>> children = bus.call(call, QDBus::Block, 2000);
    if (!children.isValid())
        return std::nullopt;
    for (const AccessibleRef &child : children.value()) {
        if (auto found = findAccessible(bus, child, name, depth + 1))
            return found;
    }
    return std::nullopt;
}

QTEST_GUILESS_MAIN(TwoInstancesTest)
#include "TwoInstancesTest.moc"
