// The real program on the private session bus: one notch instance per login.
#include "AppTestDoubles.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTest>

class InstanceProcessTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondPlainLaunchEndsAtOnce();

private:
    static bool notchInstanceRuns();
};

bool InstanceProcessTest::notchInstanceRuns()
{
    const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
    return names.contains(QStringLiteral("app.nuvek.Nuvek.Notch"));
}

void InstanceProcessTest::secondPlainLaunchEndsAtOnce()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a session bus");
    TemporaryHome home; // inherited by the processes started below
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY")); // offscreen panels, no X display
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

QTEST_MAIN(InstanceProcessTest)
#include "InstanceProcessTest.moc"
