#pragma once

// A password manager serving the Secret Service, as a user runs it: KeePassXC on an X display and
// a session bus of its own (Xvfb, dbus-daemon), with its databases made by keepassxc-cli, its
// Secret Service switched on in its settings and each database's root group shown there, and
// HOME, the settings folders and TMPDIR (where its one-instance socket lives) private. It may be
// left with its databases open, locked, or closed. Its windows are answered with xdotool, as a
// user would. Every wait is bounded.
#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

class KeePassXCSession
{
public:
    static constexpr const char *password = "test-password";

    explicit KeePassXCSession(QString connectionName)
        : m_connectionName(std::move(connectionName))
    {
    }
    ~KeePassXCSession()
    {
        QDBusConnection::disconnectFromBus(m_connectionName);
        for (QProcess *process : {&m_keepass, &m_bus, &m_display}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            // A window of its own open keeps KeePassXC from quitting on a terminate.
            if (!process->waitForFinished(3000)) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    // Why the tests cannot run here; empty when they can.
    static QString missing()
    {
        for (const char *program : {"keepassxc", "keepassxc-cli", "Xvfb", "xdotool", "dbus-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return QStringLiteral("needs %1 (scripts/bootstrap.sh)").arg(QString::fromLatin1(program));
        }
        return {};
    }

    // The display and the bus. An error text; empty when both run.
    QString start()
    {
        // Its log is not read: a full pipe would stop the server, and every window with it.
        m_display.setStandardErrorFile(QProcess::nullDevice());
        m_display.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        if (!m_display.waitForReadyRead(10000))
            return QStringLiteral("Xvfb did not start");
        const QString display = QLatin1Char(':') + QString::fromLatin1(m_display.readLine()).trimmed();

        m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QString error;
        m_address = PrivateBus::start(m_bus, QDir(m_dir.path()), {}, error);
        if (m_address.isEmpty())
            return error;
        m_connection = QDBusConnection::connectToBus(m_address, m_connectionName);
        if (!m_connection.isConnected())
            return QStringLiteral("cannot connect to the bus");

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_environment.insert(QStringLiteral("DISPLAY"), display);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION",
                                 "KDE_SESSION_VERSION", "WAYLAND_DISPLAY"})
            m_environment.remove(QString::fromLatin1(name));
        PrivateBus::privateFolders(m_environment, QDir(m_dir.path()),
                                   {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"});
        return {};
    }

    // Makes a database whose root group the Secret Service shows, holding an item of the
    // store's for (service, account) with that secret unless it is empty, as QtKeychain writes
    // one (base64 text). An error text; empty when done.
    QString makeDatabase(const QString &name, const QString &service, const QString &account, const QByteArray &secret)
    {
        const QUuid group = QUuid::createUuid();
        const auto base64 = [](const QUuid &uuid) { return QString::fromLatin1(uuid.toRfc4122().toBase64()); };
        QString entry;
        if (!secret.isEmpty()) {
            const auto field = [](const QString &key, const QString &value) {
                return QStringLiteral("<String><Key>%1</Key><Value>%2</Value></String>").arg(key, value);
            };
            entry = QStringLiteral("<Entry><UUID>%1</UUID>").arg(base64(QUuid::createUuid())) + field("Title", service)
                + field("Password", QString::fromLatin1(secret.toBase64())) + field("server", service) + field("user", account)
                + field("type", "base64") + field("xdg:schema", "org.qt.keychain") + QStringLiteral("</Entry>");
        }
        const QString xml = m_dir.filePath(name + ".xml");
        QFile file(xml);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write %1").arg(xml);
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><CustomData><Item>"
                                  "<Key>FDO_SECRETS_EXPOSED_GROUP</Key><Value>%1</Value></Item></CustomData></Meta>"
                                  "<Root><Group><UUID>%2</UUID><Name>%3</Name>%4</Group></Root></KeePassFile>\n")
                       .arg(group.toString(), base64(group), name, entry)
                       .toUtf8());
        file.close();
        QProcess cli;
        cli.setProcessEnvironment(m_environment);
        cli.start(QStringLiteral("keepassxc-cli"), {"import", "-q", "-p", "-t", "100", xml, databasePath(name)});
        cli.write(QByteArray(password) + '\n' + password + '\n');
        cli.closeWriteChannel();
        if (!cli.waitForFinished(20000) || cli.exitCode() != 0)
            return QStringLiteral("keepassxc-cli could not make %1: %2").arg(name, QString::fromUtf8(cli.readAllStandardError()));
        return {};
    }

    // Starts KeePassXC with the database open and unlocked; with confirmAccess, it asks the user
    // before it lets a program read an item. False when its Secret Service did not come up.
    bool startKeePassXC(const QString &database, bool confirmAccess)
    {
        QDir().mkpath(m_environment.value("XDG_CONFIG_HOME") + "/keepassxc");
        QFile ini(m_environment.value("XDG_CONFIG_HOME") + "/keepassxc/keepassxc.ini");
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write(QStringLiteral("[General]\nConfigVersion=2\nRememberLastDatabases=true\nOpenPreviousDatabasesOnStartup=false\n"
                                 "[GUI]\nCheckForUpdates=false\n"
                                 "[FdoSecrets]\nEnabled=true\nShowNotification=false\nConfirmAccessItem=%1\n")
                      .arg(confirmAccess ? "true" : "false")
                      .toUtf8());
        ini.close();
        m_keepass.setProcessEnvironment(m_environment);
        m_keepass.setProcessChannelMode(QProcess::MergedChannels);
        m_keepass.setStandardOutputFile(QProcess::nullDevice());
        m_keepass.start(QStringLiteral("keepassxc"), {"--pw-stdin", databasePath(database)});
        if (!m_keepass.waitForStarted(10000))
            return false;
        m_keepass.write(QByteArray(password) + '\n');
        m_keepass.closeWriteChannel();
        // Its Secret Service answers before the database is open; the main window names the
        // database once it is.
        return QTest::qWaitFor([&] { return collections() == 1 && shows(database + ".kdbx - KeePassXC"); }, 20000);
    }

    // Whether a window whose title matches the regular expression is shown.
    bool shows(const QString &title) { return !xdotool({"search", "--onlyvisible", "--name", title}).trimmed().isEmpty(); }

    // Opens another database through KeePassXC's own interface, unlocked.
    bool open(const QString &database)
    {
        const int before = collections();
        auto message = QDBusMessage::createMethodCall(QStringLiteral("org.keepassxc.KeePassXC.MainWindow"), QStringLiteral("/keepassxc"),
                                                      QStringLiteral("org.keepassxc.KeePassXC.MainWindow"), QStringLiteral("openDatabase"));
        message << databasePath(database) << QString::fromLatin1(password);
        if (m_connection.call(message, QDBus::Block, 20000).type() != QDBusMessage::ReplyMessage)
            return false;
        return QTest::qWaitFor([&] { return collections() == before + 1; }, 20000);
    }

    // Locks every database (they stay open and listed, locked).
    bool lock()
    {
        if (!mainWindow(QStringLiteral("lockAllDatabases")))
            return false;
        return QTest::qWaitFor([&] { return shows(QStringLiteral("\\[Locked\\] - KeePassXC")); }, 20000);
    }

    // Closes every database, as a user who closes them, or starts KeePassXC without opening one:
    // it runs with none open and none on the Secret Service, the database remembered among its
    // recent ones (its window to unlock one, shown when it is searched, names no file all the same).
    bool close()
    {
        if (!mainWindow(QStringLiteral("closeAllDatabases")))
            return false;
        return QTest::qWaitFor([&] { return collections() == 0 && shows(QStringLiteral("^KeePassXC$")); }, 20000);
    }

    // Answers KeePassXC's window whose title holds `title` as a user would: focuses it, types
    // the text and presses the key ("Return" to unlock or allow, "Escape" to dismiss or deny).
    // False when no such window showed within the bound.
    bool answer(const QString &title, const QString &text, const QString &key)
    {
        QString window;
        const bool shown = QTest::qWaitFor([&] {
            window = xdotool({"search", "--onlyvisible", "--name", title}).section(QLatin1Char('\n'), 0, 0).trimmed();
            return !window.isEmpty();
        }, 20000);
        if (!shown)
            return false;
        xdotool({"windowfocus", "--sync", window});
        if (!text.isEmpty())
            xdotool({"type", "--delay", "10", text});
        xdotool({"key", key});
        // Answered once the window is gone.
        return QTest::qWaitFor([&] { return xdotool({"search", "--onlyvisible", "--name", title}).trimmed().isEmpty(); }, 10000);
    }

    QProcessEnvironment environment() const { return m_environment; }
    QString address() const { return m_address; }

    int collections()
    {
        auto message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        message << QStringLiteral("org.freedesktop.Secret.Service") << QStringLiteral("Collections");
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, 2000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return -1;
        return int(qdbus_cast<QList<QDBusObjectPath>>(qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant()).size());
    }

private:
    bool mainWindow(const QString &method)
    {
        const auto message = QDBusMessage::createMethodCall(QStringLiteral("org.keepassxc.KeePassXC.MainWindow"), QStringLiteral("/keepassxc"),
                                                            QStringLiteral("org.keepassxc.KeePassXC.MainWindow"), method);
        return m_connection.call(message, QDBus::Block, 20000).type() == QDBusMessage::ReplyMessage;
    }

    QString databasePath(const QString &name) const { return m_dir.filePath(name + ".kdbx"); }

    QString xdotool(const QStringList &arguments)
    {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        if (!tool.waitForFinished(5000)) {
            tool.kill();
            tool.waitForFinished(1000);
            return {};
        }
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    QString m_connectionName;
    QTemporaryDir m_dir;
    QProcess m_display;
    QProcess m_bus;
    QProcess m_keepass;
    QDBusConnection m_connection{QString()};
    QString m_address;
    QProcessEnvironment m_environment;
};
