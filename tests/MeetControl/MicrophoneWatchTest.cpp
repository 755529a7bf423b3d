// The microphone watch against a real PulseAudio server started here, with a null source and
// recording clients whose process properties name a browser or not.
#include "MeetControl/PulseMicrophoneWatch.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class MicrophoneWatchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void isBrowser_data();
    void isBrowser();
    void followsBrowserRecordingStreams();

private:
    QProcess *record(const QString &socket, const QString &binary, const QString &name);
};

void MicrophoneWatchTest::isBrowser_data()
{
    QTest::addColumn<QString>("binary");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("browser");
    QTest::newRow("chromium") << "chromium" << "" << true;
    QTest::newRow("chrome") << "chrome" << "Google Chrome" << true;
    QTest::newRow("edge") << "msedge" << "" << true;
    QTest::newRow("brave") << "brave" << "" << true;
    QTest::newRow("firefox") << "firefox" << "Firefox" << false;
    QTest::newRow("a recorder named like a browser's window") << "arecord" << "Chromium" << false;
    QTest::newRow("no binary, browser name") << "" << "Chromium" << true;
    QTest::newRow("nothing") << "" << "" << false;
}

void MicrophoneWatchTest::isBrowser()
{
    QFETCH(QString, binary);
    QFETCH(QString, name);
    QFETCH(bool, browser);
    QCOMPARE(PulseMicrophoneWatch::isBrowser(binary, name), browser);
}

QProcess *MicrophoneWatchTest::record(const QString &socket, const QString &binary, const QString &name)
{
    auto *p = new QProcess(this);
    p->start(QStringLiteral("parecord"), {"--server=unix:" + socket, "--device=nullsrc", "--property=application.process.binary=" + binary,
                                          "--property=application.name=" + name, "/dev/null"});
    return p;
}

void MicrophoneWatchTest::followsBrowserRecordingStreams()
{
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() || QStandardPaths::findExecutable("parecord").isEmpty())
        QSKIP("pulseaudio or parecord is not installed (scripts/bootstrap.sh installs them)");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString socket = dir.path() + "/native";
    QProcess server;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    env.insert("XDG_RUNTIME_DIR", dir.path());
    server.setProcessEnvironment(env);
    server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
                                "-L", "module-null-source source_name=nullsrc",
                                "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);

    PulseMicrophoneWatch watch("unix:" + socket);
    QVERIFY(watch.start());
    QSignalSpy changed(&watch, &MicrophoneWatch::changed);

    // Another program recording is not a browser in a call.
    QProcess *other = record(socket, "arecord", "Recorder");
    QTest::qWait(500);
    QVERIFY(watch.browserStreams().isEmpty());

    QProcess *browser = record(socket, "chromium", "Chromium");
    QTRY_COMPARE_WITH_TIMEOUT(watch.browserStreams().size(), 1, 10000);
    QVERIFY(!changed.isEmpty());

    browser->kill();
    browser->waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(watch.browserStreams().isEmpty(), 10000);
    other->kill();
    other->waitForFinished();
    server.terminate();
    server.waitForFinished(5000);
}

QTEST_GUILESS_MAIN(MicrophoneWatchTest)
#include "MicrophoneWatchTest.moc"
