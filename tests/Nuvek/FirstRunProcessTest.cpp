// The first run in the running program: the built `nuvek` on an X display and a session bus of
// its own, with fresh home and data folders. The test presses the notch's and the onboarding
// window's buttons through the accessibility bus, as assistive software would, and follows the
// program's log. With NUVEK_SHOTS_DIR set it leaves screenshots of the display there.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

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

// A running `nuvek` with its output kept line by line.
class Program
{
public:
    Program(const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&m_process, &QProcess::readyRead, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        });
        m_process.start(QStringLiteral(NUVEK_PROGRAM), {});
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Whether a line ended with `text` (the log puts its category in front).
    bool has(const QString &text) const
    {
        return std::any_of(m_lines.begin(), m_lines.end(), [&text](const QString &line) { return line.endsWith(text); });
    }
    QString output() const { return m_lines.join('\n'); }
    QProcess &process() { return m_process; }

    // Ends the program as the session does, and waits for it.
    bool quit()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit;
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

// A value of the defaults file as stored (undefined when absent).
QJsonValue storedDefault(const QString &file, const QString &key)
{
    QFile defaults(file);
    if (!defaults.open(QIODevice::ReadOnly))
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson(defaults.readAll()).object().value(key);
}

}

Q_DECLARE_METATYPE(AccessibleRef)

class FirstRunProcessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void firstRunFromWelcomeToDone();

private:
    bool press(Program &program, const QString &name);
    bool present(Program &program, const QString &name);
    std::optional<AccessibleRef> find(Program &program, const QString &name);
    std::optional<AccessibleRef> findBelow(const QDBusConnection &bus, const AccessibleRef &from, const QString &name,
                                           int depth);
    void screenshot(const QString &name);
    void paintDesktop();
    bool waitForLine(Program &program, const QString &line, int timeout = 20000);

    QTemporaryDir m_home;
    QProcess m_display;
    QProcess m_windowManager;
    QProcess m_busDaemon;
    QString m_displayName;
    QString m_address;
    QProcessEnvironment m_environment;
};

void FirstRunProcessTest::initTestCase()
{
    qDBusRegisterMetaType<AccessibleRef>();
    qDBusRegisterMetaType<QList<AccessibleRef>>();
    m_environment = QProcessEnvironment::systemEnvironment();

    // A display and a bus of their own: the notch's panels and its names stay off other tests'.
    m_display.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
    if (!m_display.waitForStarted(10000))
        QSKIP("needs Xvfb; run through scripts/test.sh");
    QVERIFY(m_display.waitForReadyRead(10000));
    m_displayName = ':' + QString::fromUtf8(m_display.readLine()).trimmed();
    m_environment.insert("DISPLAY", m_displayName);
    m_environment.remove("XAUTHORITY");

    // A window manager, so the onboarding window has its title bar as on a desktop.
    m_windowManager.setProcessEnvironment(m_environment);
    m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
    m_windowManager.waitForStarted(5000);

    m_busDaemon.setProcessEnvironment(m_environment);
    m_busDaemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    QVERIFY(m_busDaemon.waitForReadyRead(10000));
    m_address = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
    auto bus = QDBusConnection::connectToBus(m_address, QStringLiteral("firstRun"));
    QVERIFY(bus.isConnected());
    // The accessibility bus runs before the program starts, so the program joins it.
    const auto a11y = bus.call(QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    QVERIFY2(a11y.type() == QDBusMessage::ReplyMessage, qPrintable(a11y.errorMessage()));

    m_environment.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = m_home.filePath(QString::fromLatin1(folder).toLower());
        QVERIFY(QDir().mkpath(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(folder, path);
    }
    m_environment.insert("QT_QPA_PLATFORM", "xcb");
    m_environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
}

void FirstRunProcessTest::cleanupTestCase()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("firstRun"));
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
    for (QProcess *process : {&m_windowManager, &m_busDaemon, &m_display}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
}

void FirstRunProcessTest::firstRunFromWelcomeToDone()
{
    paintDesktop();
    const QString defaultsFile = m_environment.value("XDG_CONFIG_HOME") + QStringLiteral("/Nuvek/defaults.json");
    {
        Program nuvek(m_environment);
        // The first launch opens the notch on the welcome page.
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: the notch opens on the welcome page")));
        QTRY_VERIFY_WITH_TIMEOUT(present(nuvek, QStringLiteral("Get Started")), 30000);
        screenshot(QStringLiteral("1-welcome"));

        // "Get Started": the notch collapses and the tour opens it at its first stop.
        QVERIFY(press(nuvek, QStringLiteral("Get Started")));
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: get started")));
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: tour at timer")));
        screenshot(QStringLiteral("2-tour-timer"));

        // "Next" walks the stops; the last one's button is "Done".
        for (const char *stop : {"calendar", "screentime", "scratchpad", "ready"}) {
            QVERIFY(press(nuvek, QStringLiteral("Next")));
            QVERIFY(waitForLine(nuvek, QStringLiteral("first run: tour at ") + QLatin1String(stop)));
        }
        screenshot(QStringLiteral("3-tour-ready"));
        QCOMPARE(storedDefault(defaultsFile, QStringLiteral("onboarding.done")), QJsonValue(QJsonValue::Undefined));

        // The tour's end opens the onboarding window; "Continue" finishes the onboarding.
        QVERIFY(press(nuvek, QStringLiteral("Done")));
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: tour ended")));
        QTRY_VERIFY_WITH_TIMEOUT(present(nuvek, QStringLiteral("Continue")), 20000);
        screenshot(QStringLiteral("4-onboarding-window"));
        QVERIFY(press(nuvek, QStringLiteral("Continue")));
        QVERIFY(waitForLine(nuvek, QStringLiteral("first run: onboarding done")));
        // The defaults file keeps each value with its type.
        QTRY_COMPARE_WITH_TIMEOUT(storedDefault(defaultsFile, QStringLiteral("onboarding.done")),
                                  QJsonValue(QJsonObject{{"bool", true}}), 5000);
        QVERIFY2(nuvek.quit(), qPrintable(nuvek.output()));
    }

    // A second launch starts closed: no welcome page and no tour.
    Program again(m_environment);
    QTRY_VERIFY_WITH_TIMEOUT(present(again, QStringLiteral("Next")), 30000); // the footer's row is there
    screenshot(QStringLiteral("5-second-launch"));
    QVERIFY(!present(again, QStringLiteral("Get Started")));
    QVERIFY2(!again.has(QStringLiteral("first run: the notch opens on the welcome page")), qPrintable(again.output()));
    QVERIFY(!again.has(QStringLiteral("first run: tour at timer")));
    QVERIFY2(again.quit(), qPrintable(again.output()));
}

bool FirstRunProcessTest::waitForLine(Program &program, const QString &line, int timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!program.has(line) && timer.elapsed() < timeout && program.process().state() != QProcess::NotRunning)
        QTest::qWait(50);
    if (!program.has(line))
        qWarning().noquote() << "no line" << line << "in:\n" << program.output();
    return program.has(line);
}

std::optional<AccessibleRef> FirstRunProcessTest::find(Program &program, const QString &name)
{
    const auto address = QDBusConnection(QStringLiteral("firstRun"))
                             .call(QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
        return std::nullopt;
    auto a11y = QDBusConnection::connectToBus(address.arguments().first().toString(), QStringLiteral("a11y"));
    if (!a11y.isConnected())
        return std::nullopt;
    const auto pid = quint32(program.process().processId());
    for (const QString &service : a11y.interface()->registeredServiceNames().value()) {
        if (!service.startsWith(QLatin1Char(':')) || a11y.interface()->servicePid(service).value() != pid)
            continue;
        if (auto found = findBelow(a11y, {service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))},
                                   name, 0))
            return found;
    }
    return std::nullopt;
}

std::optional<AccessibleRef> FirstRunProcessTest::findBelow(const QDBusConnection &bus, const AccessibleRef &from,
                                                            const QString &name, int depth)
{
    if (depth > 40)
        return std::nullopt;
    auto get = QDBusMessage::createMethodCall(from.service, from.path.path(), "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
    const QDBusReply<QDBusVariant> own = bus.call(get, QDBus::Block, 2000);
    if (own.isValid() && own.value().variant().toString() == name)
        return from;
    const auto call = QDBusMessage::createMethodCall(from.service, from.path.path(), QStringLiteral("org.a11y.atspi.Accessible"),
                                                     QStringLiteral("GetChildren"));
    const QDBusReply<QList<AccessibleRef>> children = bus.call(call, QDBus::Block, 2000);
    if (!children.isValid())
        return std::nullopt;
    for (const AccessibleRef &child : children.value()) {
        if (auto found = findBelow(bus, child, name, depth + 1))
            return found;
    }
    return std::nullopt;
}

bool FirstRunProcessTest::present(Program &program, const QString &name)
{
    return find(program, name).has_value();
}

bool FirstRunProcessTest::press(Program &program, const QString &name)
{
    const auto target = find(program, name);
    if (!target)
        return false;
    auto a11y = QDBusConnection(QStringLiteral("a11y"));
    auto action = QDBusMessage::createMethodCall(target->service, target->path.path(),
                                                 QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"));
    action << 0;
    const QDBusMessage reply = a11y.call(action, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void FirstRunProcessTest::paintDesktop()
{
    // A grey desktop, so the black notch stands out in the screenshots.
    xcb_connection_t *connection = xcb_connect(qPrintable(m_displayName), nullptr);
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const uint32_t grey = 0x5b6470;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXEL, &grey);
        xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
        xcb_flush(connection);
    }
    xcb_disconnect(connection);
}

void FirstRunProcessTest::screenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("NUVEK_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    // The notch's springs settle within a second.
    QTest::qWait(1200);
    xcb_connection_t *connection = xcb_connect(qPrintable(m_displayName), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                                      screen->height_in_pixels, ~0u);
    if (xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, nullptr)) {
        const QImage image(xcb_get_image_data(reply), screen->width_in_pixels, screen->height_in_pixels,
                           QImage::Format_RGB32);
        QDir().mkpath(folder);
        image.copy().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        free(reply);
    }
    xcb_disconnect(connection);
}

QTEST_GUILESS_MAIN(FirstRunProcessTest)
#include "FirstRunProcessTest.moc"
