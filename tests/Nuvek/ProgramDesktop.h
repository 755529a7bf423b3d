#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

// An object on the accessibility bus: (bus name, path).
struct AccessibleRef
{
    QString service;
    QDBusObjectPath path;
};

inline QDBusArgument &operator<<(QDBusArgument &argument, const AccessibleRef &ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, AccessibleRef &ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(AccessibleRef)

// A desktop of the test's own for the running program: an X display (Xvfb), a window manager
// if asked for, a session bus whose services (the accessibility bus among them) get that display,
// and fresh home and XDG folders. The program's panels, names and files stay off other tests'.
// Its widgets are found and pressed through the accessibility bus, as assistive software would.
class ProgramDesktop
{
public:
    ProgramDesktop() = default;
    ProgramDesktop(const ProgramDesktop &) = delete;
    ProgramDesktop &operator=(const ProgramDesktop &) = delete;
    ~ProgramDesktop() { stop(); }

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }

    // Starts everything; the test's own connection to the bus is named `connectionName`. An
    // error text, empty when all runs.
    QString start(const QString &connectionName, bool windowManager)
    {
        qDBusRegisterMetaType<AccessibleRef>();
        qDBusRegisterMetaType<QList<AccessibleRef>>();
        m_connectionName = connectionName;
        m_environment = QProcessEnvironment::systemEnvironment();

        m_display.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!m_display.waitForStarted(10000) || !m_display.waitForReadyRead(10000))
            return QStringLiteral("Xvfb did not start");
        m_displayName = QLatin1Char(':') + QString::fromUtf8(m_display.readLine()).trimmed();
        m_environment.insert("DISPLAY", m_displayName);
        m_environment.remove("XAUTHORITY");

        // So windows have their title bars as on a desktop.
        if (windowManager) {
            m_windowManager.setProcessEnvironment(m_environment);
            m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
            m_windowManager.waitForStarted(5000);
        }

        // What the bus starts (the accessibility bus) gets the display above.
        m_busDaemon.setProcessEnvironment(m_environment);
        m_busDaemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!m_busDaemon.waitForReadyRead(10000))
            return QStringLiteral("dbus-daemon did not start");
        const QString address = QString::fromUtf8(m_busDaemon.readLine()).trimmed();
        m_bus = QDBusConnection::connectToBus(address, connectionName);
        if (!m_bus.isConnected())
            return QStringLiteral("cannot connect to the test's bus");
        // The accessibility bus runs before the program starts, so the program joins it.
        const auto a11y = m_bus.call(QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        if (a11y.type() != QDBusMessage::ReplyMessage)
            return QStringLiteral("no accessibility bus: ") + a11y.errorMessage();

        m_environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = m_home.filePath(QString::fromLatin1(folder).toLower());
            if (!QDir().mkpath(path))
                return QStringLiteral("cannot make ") + path;
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            m_environment.insert(folder, path);
        }
        m_environment.insert("QT_QPA_PLATFORM", "xcb");
        // The program's widgets are driven through the accessibility bus.
        m_environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        return {};
    }

    void stop()
    {
        if (!m_connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(m_connectionName);
        QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
        for (QProcess *process : {&m_windowManager, &m_busDaemon, &m_display}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
    }

    // The environment a program started on this desktop gets.
    const QProcessEnvironment &environment() const { return m_environment; }
    QString displayName() const { return m_displayName; }
    // The test's own connection to the bus.
    QDBusConnection &bus() { return m_bus; }

    // The widget named `name` in the process `pid`, found from the accessible root of the
    // process's own connection to the accessibility bus.
    std::optional<AccessibleRef> find(qint64 pid, const QString &name)
    {
        const auto address = m_bus.call(QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        if (address.type() != QDBusMessage::ReplyMessage || address.arguments().isEmpty())
            return std::nullopt;
        auto a11y = QDBusConnection::connectToBus(address.arguments().first().toString(), QStringLiteral("a11y"));
        if (!a11y.isConnected())
            return std::nullopt;
        for (const QString &service : a11y.interface()->registeredServiceNames().value()) {
            if (!service.startsWith(QLatin1Char(':')) || a11y.interface()->servicePid(service).value() != quint32(pid))
                continue;
            if (auto found = findBelow(a11y, {service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))}, name, 0))
                return found;
        }
        return std::nullopt;
    }

    // Does the widget's first action (a button's press): whether it answered within `timeout` ms.
    bool press(const AccessibleRef &target, int timeout = 5000)
    {
        auto action = QDBusMessage::createMethodCall(target.service, target.path.path(), QStringLiteral("org.a11y.atspi.Action"),
                                                     QStringLiteral("DoAction"));
        action << 0;
        return QDBusConnection(QStringLiteral("a11y")).call(action, QDBus::Block, timeout).type() == QDBusMessage::ReplyMessage;
    }

private:
    static std::optional<AccessibleRef> findBelow(const QDBusConnection &bus, const AccessibleRef &from, const QString &name,
                                                  int depth)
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

    QTemporaryDir m_home;
    QProcess m_display;
    QProcess m_windowManager;
    QProcess m_busDaemon;
    QString m_displayName;
    QString m_connectionName;
    QDBusConnection m_bus{QString()};
    QProcessEnvironment m_environment;
};
