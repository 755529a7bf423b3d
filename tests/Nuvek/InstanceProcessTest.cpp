// The real program on the private session bus: one notch instance per login.
#include "AppTestDoubles.h"
#include "RunningProgram.h"

#include "Platform/DBusNotificationBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
    RunningProgram first(environment, {});
    QVERIFY(first.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(notchInstanceRuns(), qPrintable(first.output()), 20000);

    RunningProgram second(environment, {});
    QVERIFY2(second.process().waitForFinished(20000), qPrintable(second.output()));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    // The first one is still the notch instance.
    QVERIFY2(first.running(), qPrintable(first.output()));
    QVERIFY(notchInstanceRuns());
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

    RunningProgram first(environment(), {QStringLiteral("--settings"), QStringLiteral("Sessions")});
    QVERIFY(first.process().waitForStarted());
    QTRY_VERIFY2_WITH_TIMEOUT(roleTaken(QStringLiteral("Settings")), qPrintable(first.output()), 20000);

    RunningProgram second(environment(), {QStringLiteral("--settings"), QStringLiteral("About")});
    QVERIFY2(second.process().waitForFinished(20000), qPrintable(second.output()));
    QCOMPARE(second.process().exitCode(), 0);
    // It handed its page to the running settings instance.
    QTRY_VERIFY(shown.contains(std::optional<QString>(QStringLiteral("About"))));
    QVERIFY2(first.running(), qPrintable(first.output()));
}

QTEST_MAIN(InstanceProcessTest)
#include "InstanceProcessTest.moc"
