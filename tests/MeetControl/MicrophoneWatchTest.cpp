// The microphone watch against a real PulseAudio server started here, with a null source and
// recording clients whose process properties name a browser or not.
#include "MeetControl/PulseMicrophoneWatch.h"
#include "Support/CapturedMessages.h"
#include "Support/PulseTestServer.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

class MicrophoneWatchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void isBrowser_data();
    void isBrowser();
    void followsBrowserRecordingStreams();
    void saysOnceThatThereIsNoServer();

private:
    QProcess *record(const QString &server, const QString &binary, const QString &name);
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

QProcess *MicrophoneWatchTest::record(const QString &server, const QString &binary, const QString &name)
{
    auto *p = new QProcess(this);
    p->start(QStringLiteral("parecord"), {"--server=" + server, "--device=nullsrc", "--property=application.process.binary=" + binary,
                                          "--property=application.name=" + name, "/dev/null"});
    return p;
}

void MicrophoneWatchTest::followsBrowserRecordingStreams()
{
    if (!PulseTestServer::available() || QStandardPaths::findExecutable("parecord").isEmpty())
        QSKIP("pulseaudio or parecord is not installed (scripts/bootstrap.sh installs them)");
    PulseTestServer server;
    const QString error = server.start(QStringLiteral("load-module module-null-source source_name=nullsrc\n"));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    PulseMicrophoneWatch watch(server.address());
    QVERIFY(watch.start());
    QSignalSpy changed(&watch, &MicrophoneWatch::changed);

    // Another program recording is not a browser in a call.
    QProcess *other = record(server.address(), "arecord", "Recorder");
    QTest::qWait(500);
    QVERIFY(watch.browserStreams().isEmpty());

    QProcess *browser = record(server.address(), "chromium", "Chromium");
    QTRY_COMPARE_WITH_TIMEOUT(watch.browserStreams().size(), 1, 10000);
    QVERIFY(!changed.isEmpty());

    browser->kill();
    browser->waitForFinished();
    QTRY_VERIFY_WITH_TIMEOUT(watch.browserStreams().isEmpty(), 10000);
    other->kill();
    other->waitForFinished();
}

// Without a server (a socket that is not there fails the connection at once) the watch stays
// empty and says so in one line.
void MicrophoneWatchTest::saysOnceThatThereIsNoServer()
{
    const CapturedMessages messages;
    PulseMicrophoneWatch watch(QStringLiteral("unix:/nonexistent/pulse/native"));
    QVERIFY(!watch.start());
    QCoreApplication::processEvents();
    QVERIFY(watch.browserStreams().isEmpty());
    QCOMPARE(messages.of(QStringLiteral("app.nuvek.calls")),
             QStringList{QStringLiteral("no sound server: browsers using the microphone are not seen")});
}

QTEST_GUILESS_MAIN(MicrophoneWatchTest)
#include "MicrophoneWatchTest.moc"
