// The real program on the private session bus: one notch instance per login.
#include "AppTestDoubles.h"

#include "Platform/DBusNotificationBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

#include <QCoro/QCoroTask>

class InstanceProcessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondPlainLaunchEndsAtOnce();
    void secondSettingsLaunchShowsTheRunningOne();

private:
    static bool roleTaken(const QString &role);
    static bool notchInstanceRuns() { return roleTaken(QStringLiteral("Notch")); }
    static QProcessEnvironment environment();
};

bool InstanceProcessTest::roleTaken(const QString &role)
{
    const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
    return names.contains(QStringLiteral("app.nuvek.Nuvek.") + role);
}

QProcessEnvironment InstanceProcessTest::environment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY")); // offscreen windows, no X display
    return environment;
}

void InstanceProcessTest::secondPlainLaunchEndsAtOnce()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
    TemporaryHome home; // inherited by the processes started below
    const QProcessEnvironment environment = InstanceProcessTest::environment();
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(NUVEK_PROGRAM), {});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(notchInstanceRuns(), 20000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(NUVEK_PROGRAM), {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The first one is still the notch instance.
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(notchInstanceRuns());

    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
}

void InstanceProcessTest::secondSettingsLaunchShowsTheRunningOne()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
    TemporaryHome home;
    DBusNotificationBus bus(QDBusConnection::sessionBus(), QStringLiteral("/app/nuvek/Nuvek"));
    const QString showName = QStringLiteral("app.nuvek.Nuvek.settings.show");
    QVERIFY(bus.observe(showName));
    QCoro::waitFor(bus.flush());
    QList<std::optional<QString>> shown;
    connect(&bus, &NotificationBus::received, this, [&](const QString &name, const std::optional<QString> &object) {
        if (name == showName)
            shown << object;
    });

    QProcess first;
    first.setProcessEnvironment(environment());
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(NUVEK_PROGRAM), {QStringLiteral("--settings"), QStringLiteral("Sessions")});
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(roleTaken(QStringLiteral("Settings")), 20000);

    QProcess second;
    second.setProcessEnvironment(environment());
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(NUVEK_PROGRAM), {QStringLiteral("--settings"), QStringLiteral("About")});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 0);
    // It handed its page to the running settings instance.
    QTRY_VERIFY(shown.contains(std::optional<QString>(QStringLiteral("About"))));
    QCOMPARE(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(10000))
        first.kill();
}

QTEST_MAIN(InstanceProcessTest)
#include "InstanceProcessTest.moc"
