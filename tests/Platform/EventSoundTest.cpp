// The end sound, played by a process of its own so that what the libraries beneath write to
// standard error is seen: in a session without a sound server, and with one of the test's own.
#include "Support/PulseTestServer.h"

#include <QProcess>
#include <QTest>

class EventSoundTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Nothing is tried that cannot play: no ALSA fallback writing its failures to standard
    // error, only the one line that says why there is no sound; libcanberra is not even loaded.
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
                 QStringLiteral("app.nuvek.sound: no sound system: no sound server\nlibcanberra: not loaded\n"));
        QCOMPARE(child.exitCode(), 0);
    }

    // Where a sound server answers, the first play loads libcanberra and plays through it
    // (whether a device then sounds is the sound system's business).
    void withASoundServerLibcanberraIsLoaded()
    {
        if (!PulseTestServer::available())
            QSKIP("pulseaudio is not installed");
        PulseTestServer pulse;
        const QString error = pulse.start(QStringLiteral("load-module module-null-sink\n"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(EVENT_SOUND_CHILD), {QStringLiteral("--quiet-is-fine")});
        QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(output.endsWith(QStringLiteral("libcanberra: loaded\n")), qPrintable(output));
        QVERIFY2(!output.contains(QStringLiteral("cannot be loaded")) && !output.contains(QStringLiteral("no sound server")),
                 qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(EventSoundTest)
#include "EventSoundTest.moc"
