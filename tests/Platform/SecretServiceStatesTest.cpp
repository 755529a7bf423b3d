// The Secret Service in the states a desktop can leave it in, each on a session bus of its own
// with a gnome-keyring of its own, read and written by a program of ours on that bus (the
// library under QtKeychain keeps the first session bus it meets for the life of a process).
// Nothing is started on demand on those buses, so no keyring prompt can show: a keyring that
// needs one stays as the user leaves it who cancels the prompt.
#include "Platform/SecretStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Status = SecretStore::Status;

// A session bus with nothing to start on demand, and maybe a keyring daemon on it.
class Session
{
public:
    explicit Session(QString connectionName)
        : m_connectionName(std::move(connectionName))
    {
    }
    ~Session()
    {
        QDBusConnection::disconnectFromBus(m_connectionName);
        for (QProcess *process : {&m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
    }

    // An error text; empty when the bus runs.
    QString start()
    {
        const QString config = m_dir.filePath("bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the bus configuration");
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        m_bus.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!m_bus.waitForReadyRead(10000))
            return QStringLiteral("dbus-daemon did not start");
        const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
        m_connection = QDBusConnection::connectToBus(address, m_connectionName);
        if (!m_connection.isConnected())
            return QStringLiteral("cannot connect to the bus");
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_environment.remove(QStringLiteral("DISPLAY"));
        for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = m_dir.filePath(QString::fromLatin1(folder).toLower());
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            m_environment.insert(QString::fromLatin1(folder), path);
        }
        return {};
    }

    // Starts gnome-keyring's Secret Service; with a password it makes the login keyring and
    // unlocks it, without one there is no keyring at all. False when it did not come up.
    bool startKeyring(const QByteArray &password)
    {
        m_keyring.setProcessEnvironment(m_environment);
        QStringList arguments{"--foreground", "--components=secrets"};
        if (!password.isEmpty())
            arguments << "--unlock";
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"), arguments);
        if (!m_keyring.waitForStarted(10000))
            return false;
        m_keyring.write(password);
        m_keyring.closeWriteChannel();
        return QTest::qWaitFor([this] { return m_connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")); },
                               10000);
    }

    bool lockLoginKeyring()
    {
        auto lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                                   QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
        return m_connection.call(lock).type() == QDBusMessage::ReplyMessage;
    }

    // The statuses of the operations, in order ("read 1").
    QStringList run(const QStringList &operations)
    {
        QProcess probe;
        probe.setProcessEnvironment(m_environment);
        probe.start(QStringLiteral(SECRET_PROBE), QStringList{"app.nuvek.test.states", "key"} + operations);
        if (!probe.waitForFinished(30000))
            return {QStringLiteral("the probe did not finish")};
        return QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString m_connectionName;
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QDBusConnection m_connection{QString()};
    QProcessEnvironment m_environment;
};

}

class SecretServiceStatesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        for (const char *program : {"dbus-daemon", "gnome-keyring-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                QSKIP("needs dbus-daemon and gnome-keyring-daemon (scripts/bootstrap.sh)");
        }
    }

    // A locked keyring is never taken for a missing item: the scratchpad would set its file
    // aside for good, the calendar would ask to sign in again.
    void statuses_data()
    {
        QTest::addColumn<QString>("keyring");
        QTest::addColumn<QList<Status>>("statuses"); // of a read, a write and a removal
        QTest::newRow("no Secret Service") << "none" << QList<Status>{Status::noBackend, Status::noBackend, Status::noBackend};
        QTest::newRow("no keyring set up") << "not set up" << QList<Status>{Status::notFound, Status::locked, Status::ok};
        QTest::newRow("keyring locked, holding the item")
            << "locked" << QList<Status>{Status::locked, Status::locked, Status::locked};
    }
    void statuses()
    {
        QFETCH(QString, keyring);
        QFETCH(QList<Status>, statuses);
        Session session(QString::fromLatin1(QTest::currentDataTag()));
        const QString error = session.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (keyring != QLatin1String("none"))
            QVERIFY(session.startKeyring(keyring == QLatin1String("locked") ? "test-password" : QByteArray()));
        if (keyring == QLatin1String("locked")) {
            QCOMPARE(session.run({"write"}), QStringList{"write 0"});
            QVERIFY(session.lockLoginKeyring());
        }
        const QStringList operations{"read", "write", "remove"};
        QStringList expected;
        for (int i = 0; i < operations.size(); ++i)
            expected << operations.at(i) + QLatin1Char(' ') + QString::number(int(statuses.at(i)));
        QCOMPARE(session.run(operations), expected);
    }
};

QTEST_GUILESS_MAIN(SecretServiceStatesTest)
#include "SecretServiceStatesTest.moc"
