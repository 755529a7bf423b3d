// The end sound in a session without a sound server, played by a process of its own so that what
// the libraries beneath write to standard error is seen.
#include <QProcess>
#include <QTest>

class EventSoundTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Nothing is tried that cannot play: no ALSA fallback writing its failures to standard
    // error, only the one line that says why there is no sound.
    void withoutASoundServerNothingIsTried()
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent/pulse/native"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(EVENT_SOUND_CHILD), {});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(child.readAllStandardError()), QString());
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QStringLiteral("app.nuvek.sound: no sound system: no sound server\n"));
        QCOMPARE(child.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(EventSoundTest)
#include "EventSoundTest.moc"
