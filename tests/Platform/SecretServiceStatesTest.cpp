// The secret store against the keyrings a desktop may run, in the states it may leave them in,
// each on a session bus of its own: gnome-keyring itself, KeePassXC (a password manager serving
// the Secret Service) whose windows are answered as a user would, and stand-ins
// (keyring_standin.py) for what answers otherwise: password managers that hide their items while
// locked, KWallet's own interface. A program of ours reads and writes there (the library under
// QtKeychain keeps the first session bus it meets for the life of a process). Nothing but one
// row's stand-in is started on demand on those buses, so no gnome-keyring prompt can show: a
// keyring that needs one stays as the user leaves it who dismisses the prompt.
#include "KeePassXCSession.h"
#include "Platform/SecretStore.h"

#include <QCoreApplication>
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
        for (QProcess *process : {&m_standIn, &m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                process->waitForFinished(5000);
            }
        }
    }

    // Lets the bus start keyring_standin.py with those kinds when its name is first called, as a
    // desktop starts its keyring. Before start().
    void startOnDemand(const QStringList &kinds)
    {
        QDir().mkpath(m_dir.filePath("services"));
        QFile file(m_dir.filePath("services/org.freedesktop.secrets.service"));
        if (file.open(QIODevice::WriteOnly)) {
            QStringList command{"/usr/bin/python3", KEYRING_STANDIN, service, account};
            for (const QString &kind : kinds)
                command << QLatin1Char('"') + kind + QLatin1Char('"');
            file.write("[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" + command.join(QLatin1Char(' ')).toUtf8() + "\n");
        }
        m_serviceFolder = "<servicedir>" + m_dir.filePath("services").toUtf8() + "</servicedir>";
    }

    // An error text; empty when the bus runs.
    QString start()
    {
        QString error;
        const QString address = PrivateBus::start(m_bus, QDir(m_dir.path()), m_serviceFolder, error);
        if (address.isEmpty())
            return error;
        m_connection = QDBusConnection::connectToBus(address, m_connectionName);
        if (!m_connection.isConnected())
            return QStringLiteral("cannot connect to the bus");
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_environment.remove(QStringLiteral("DISPLAY"));
        // QtKeychain picks KWallet's own interface on a Plasma 5 session, and the Secret Service
        // elsewhere; the test's desktop is no business of the probe's.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"})
            m_environment.remove(QString::fromLatin1(name));
        PrivateBus::privateFolders(m_environment, QDir(m_dir.path()),
                                   {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"});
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

    // Starts keyring_standin.py with those kinds of keyring. False when it did not come up.
    bool startStandIns(const QStringList &kinds)
    {
        m_standIn.setProcessEnvironment(m_environment);
        m_standIn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_standIn.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(KEYRING_STANDIN), service, account} + kinds);
        return m_standIn.waitForReadyRead(10000) && m_standIn.readLine().trimmed() == "ready";
    }

    // A Plasma 5 session, as QtKeychain tells one.
    void setPlasma()
    {
        m_environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        m_environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
    }

    bool lockLoginKeyring()
    {
        auto lock = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                                   QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
        return m_connection.call(lock).type() == QDBusMessage::ReplyMessage;
    }

    // The statuses of the operations, in order ("read 1").
    QStringList run(const QStringList &operations, int bound = 30000) { return runProbe(m_environment, operations, bound); }

    static QStringList runProbe(const QProcessEnvironment &environment, const QStringList &operations, int bound)
    {
        QProcess probe;
        startProbe(probe, environment, operations);
        return probeOutput(probe, bound);
    }
    static void startProbe(QProcess &probe, const QProcessEnvironment &environment, const QStringList &operations)
    {
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(SECRET_PROBE), QStringList{service, account} + operations);
    }
    // The event loop runs meanwhile: a row may answer a keyring's window while the probe waits.
    static QStringList probeOutput(QProcess &probe, int bound)
    {
        if (!QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, bound)) {
            probe.kill();
            probe.waitForFinished(5000);
            return {QStringLiteral("the probe did not finish")};
        }
        return QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static constexpr const char *service = "app.nuvek.test.states";
    static constexpr const char *account = "key";

private:
    QString m_connectionName;
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_keyring;
    QProcess m_standIn;
    QDBusConnection m_connection{QString()};
    QProcessEnvironment m_environment;
    QByteArray m_serviceFolder;
};

}

// Whether the program was asked for that test function (or one of its rows) by name: the slow
// ones run only then.
static bool named(const char *function)
{
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    return std::any_of(arguments.begin(), arguments.end(), [&](const QString &argument) {
        return argument.section(QLatin1Char(':'), 0, 0) == QLatin1String(function);
    });
}

class SecretServiceStatesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        for (const char *program : {"dbus-daemon", "gnome-keyring-daemon", "/usr/bin/python3"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                QSKIP("needs dbus-daemon, gnome-keyring-daemon and python3-dbusmock (scripts/bootstrap.sh)");
        }
    }

    // An item is missing only when the keyring says so: the service answered, every collection
    // is unlocked, and none holds the item. Anything else is "locked", never "not found" (the
    // scratchpad would set its file aside for good and make a new key, the calendar would ask
    // to sign in again), and a removal is done only when the item is known to be gone.
    void statuses_data()
    {
        QTest::addColumn<QString>("keyring");      // gnome-keyring's state, empty for none
        QTest::addColumn<QStringList>("standIns"); // kinds of keyring_standin.py
        QTest::addColumn<bool>("plasma");          // a Plasma 5 session
        QTest::addColumn<QList<Status>>("statuses"); // of a read, a write and a removal
        const QList<Status> locked{Status::locked, Status::locked, Status::locked};
        const QList<Status> working{Status::notFound, Status::ok, Status::ok};
        QTest::newRow("no Secret Service") << "" << QStringList() << false
                                           << QList<Status>{Status::noBackend, Status::noBackend, Status::noBackend};
        QTest::newRow("gnome-keyring unlocked") << "unlocked" << QStringList() << false << working;
        // Only a session collection: the default keyring, where the item would be, is not there.
        QTest::newRow("gnome-keyring with no keyring set up") << "not set up" << QStringList() << false << locked;
        QTest::newRow("gnome-keyring locked, holding the item") << "locked" << QStringList() << false << locked;
        QTest::newRow("unlocked") << "" << QStringList{"unlocked"} << false << working;
        QTest::newRow("unlocked, started on demand") << "" << QStringList{"on demand", "unlocked"} << false << working;
        QTest::newRow("locked, holding the item, unlock prompts dismissed") << "" << QStringList{"locked"} << false << locked;
        QTest::newRow("password manager locked, hiding its items, unlock prompts dismissed")
            << "" << QStringList{"vault locked"} << false << locked;
        QTest::newRow("password manager with no database open") << "" << QStringList{"vault closed"} << false << locked;
        QTest::newRow("Secret Service failing every call") << "" << QStringList{"failing"} << false << locked;
        // The keyring is open; its owner did not let this program read the item. An item of its
        // own it may write and remove.
        QTest::newRow("password manager refusing this program the item")
            << "" << QStringList{"access refused"} << false << QList<Status>{Status::refused, Status::ok, Status::ok};
        QTest::newRow("Plasma without KWallet, password manager locked") << "" << QStringList{"vault locked"} << true << locked;
        QTest::newRow("KWallet") << "" << QStringList{"kwallet"} << true << working;
        // KWallet answers for the item; a keyring beside it holds nothing of QtKeychain's.
        QTest::newRow("KWallet beside a locked Secret Service") << "" << QStringList{"kwallet", "locked"} << true << working;
        QTest::newRow("KWallet, its password dialog dismissed") << "" << QStringList{"kwallet refused"} << true << locked;
        QTest::newRow("KWallet losing a write") << "" << QStringList{"kwallet forgetful"} << true
                                                << QList<Status>{Status::notFound, Status::locked, Status::ok};
    }
    void statuses()
    {
        QFETCH(QString, keyring);
        QFETCH(QStringList, standIns);
        QFETCH(bool, plasma);
        QFETCH(QList<Status>, statuses);
        Session session(QString::fromLatin1(QTest::currentDataTag()));
        if (standIns.value(0) == QLatin1String("on demand"))
            session.startOnDemand(standIns.mid(1));
        const QString error = session.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (plasma)
            session.setPlasma();
        if (!keyring.isEmpty())
            QVERIFY(session.startKeyring(keyring == QLatin1String("not set up") ? QByteArray() : "test-password"));
        if (keyring == QLatin1String("locked")) {
            QCOMPARE(session.run({"write"}), QStringList{"write 0"});
            QVERIFY(session.lockLoginKeyring());
        }
        if (!standIns.isEmpty() && standIns.first() != QLatin1String("on demand"))
            QVERIFY(session.startStandIns(standIns));
        const QStringList operations{"read", "write", "remove"};
        QStringList expected;
        for (int i = 0; i < operations.size(); ++i)
            expected << operations.at(i) + QLatin1Char(' ') + QString::number(int(statuses.at(i)));
        QCOMPARE(session.run(operations), expected);
    }

    // On KWallet every item that answers is the one entry it holds.
    void kwalletReadsAll()
    {
        Session session(QStringLiteral("KWallet read all"));
        const QString error = session.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        session.setPlasma();
        QVERIFY(session.startStandIns({"kwallet"}));
        QCOMPARE(session.run({"readall", "write=one", "read", "readall"}), (QStringList{"readall 1", "write 0", "read 0", "readall 0 one"}));
    }

    // A password manager may hold its answer to a search while its unlock window waits for the
    // user, longer than a D-Bus call may take by default (25 s): the read waits for the answer.
    // Slow by nature; it runs as a test of its own, beside the others.
    void answerAfterTheCallLimit()
    {
        if (!named("answerAfterTheCallLimit"))
            QSKIP("runs as a test of its own (PlatformSecretService_answerAfterTheCallLimit)");
        Session session(QStringLiteral("slow answer"));
        const QString error = session.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(session.startStandIns({"vault asking:27"}));
        QCOMPARE(session.run({"readall", "write=new", "readall"}, 45000),
                 (QStringList{"readall 0 key", "write 0", "readall 0 new"}));
    }

    // KeePassXC itself, in the states a user leaves it in and answering its windows as a user
    // would: the store waits for the answer, however long, and tells a locked database from
    // a refused access; every item that answers is read. With no database open, a search shows
    // an unlock window naming no file, which can only be closed; KeePassXC then answers the
    // search with nothing, even when a database was opened meanwhile.
    void keePassXC_data()
    {
        QTest::addColumn<QStringList>("databases");  // opened in order, "name=secret" holds an item
        QTest::addColumn<bool>("confirmAccess");     // KeePassXC asks before a program reads an item
        // Before the operations start: open, locked, closed, or reopened (closed, and opened again
        // through KeePassXC's interface while its window waits).
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("operations"); // of the probe
        QTest::addColumn<QStringList>("windows");    // KeePassXC's windows that are then answered, in order
        QTest::addColumn<QString>("key");            // the answer: Return unlocks or allows, Escape dismisses
        QTest::addColumn<QStringList>("output");
        QTest::newRow("open and unlocked") << QStringList{"a"} << false << "open" << QStringList{"read", "write=new", "readall", "remove", "read"}
                                           << QStringList() << "" << QStringList{"read 1", "write 0", "readall 0 new", "remove 0", "read 1"};
        QTest::newRow("locked, unlocked while the read waits")
            << QStringList{"a=one"} << false << "locked" << QStringList{"read", "readall"} << QStringList{"Unlock Database"} << "Return"
            << QStringList{"read 0", "readall 0 one"};
        QTest::newRow("locked, unlocked while the first write waits")
            << QStringList{"a"} << false << "locked" << QStringList{"write=new", "readall"} << QStringList{"Unlock Database"} << "Return"
            << QStringList{"write 0", "readall 0 new"};
        QTest::newRow("locked, its unlock window dismissed")
            << QStringList{"a=one"} << false << "locked" << QStringList{"read"} << QStringList{"Unlock Database"} << "Escape" << QStringList{"read 8"};
        QTest::newRow("closed, its unlock window dismissed")
            << QStringList{"a=one"} << false << "closed" << QStringList{"read"} << QStringList{"Unlock Database"} << "Escape" << QStringList{"read 8"};
        QTest::newRow("closed, opened while the read waits")
            << QStringList{"a=one"} << false << "reopened" << QStringList{"read", "readall"} << QStringList{"Unlock Database"} << "Escape"
            << QStringList{"read 0", "readall 0 one"};
        QTest::newRow("closed, the first write's windows dismissed")
            << QStringList{"a"} << false << "closed" << QStringList{"write=new"}
            << QStringList{"Unlock Database", "Create a new KeePassXC database"} << "Escape" << QStringList{"write 8"};
        QTest::newRow("access allowed") << QStringList{"a=one"} << true << "open" << QStringList{"read", "readall"}
                                        << QStringList{"Access Request"} << "Return" << QStringList{"read 0", "readall 0 one"};
        QTest::newRow("access denied") << QStringList{"a=one"} << true << "open" << QStringList{"read"} << QStringList{"Access Request"} << "Escape"
                                       << QStringList{"read 9"};
        QTest::newRow("two databases, a key in each") << QStringList{"b=two", "a=one"} << false << "open" << QStringList{"readall"}
                                                      << QStringList() << "" << QStringList{"readall 0 one two"};
    }
    void keePassXC()
    {
        QFETCH(QStringList, databases);
        QFETCH(bool, confirmAccess);
        QFETCH(QString, state);
        QFETCH(QStringList, operations);
        QFETCH(QStringList, windows);
        QFETCH(QString, key);
        QFETCH(QStringList, output);
        if (!named("keePassXC"))
            QSKIP("runs as a test of its own (PlatformSecretService_keePassXC)");
        const QString missing = KeePassXCSession::missing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        KeePassXCSession keepass(QString::fromLatin1(QTest::currentDataTag()));
        const QString error = keepass.start();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString &database : databases) {
            const QString made = keepass.makeDatabase(database.section('=', 0, 0), Session::service, Session::account,
                                                      database.section('=', 1).toUtf8());
            QVERIFY2(made.isEmpty(), qPrintable(made));
        }
        QVERIFY(keepass.startKeePassXC(databases.first().section('=', 0, 0), confirmAccess));
        for (const QString &database : databases.mid(1))
            QVERIFY(keepass.open(database.section('=', 0, 0)));
        if (state == QLatin1String("locked"))
            QVERIFY(keepass.lock());
        if (state == QLatin1String("closed") || state == QLatin1String("reopened"))
            QVERIFY(keepass.close());
        QProcess probe;
        Session::startProbe(probe, keepass.environment(), operations);
        if (state == QLatin1String("reopened")) {
            QVERIFY(QTest::qWaitFor([&] { return keepass.shows(windows.first()); }, 20000));
            QVERIFY(keepass.open(databases.first().section('=', 0, 0)));
        }
        for (const QString &window : windows)
            QVERIFY2(keepass.answer(window, key == QLatin1String("Return") && window.startsWith("Unlock") ? KeePassXCSession::password : "", key),
                     qPrintable(window + " did not show"));
        const QStringList printed = Session::probeOutput(probe, 30000);
        QVERIFY2(printed == output, qPrintable(printed.join(" | ")));
    }
};

QTEST_GUILESS_MAIN(SecretServiceStatesTest)
#include "SecretServiceStatesTest.moc"
