// Without any audio input (the sound server has no source), starting a capture is the
// "no microphone" failure, and the recorder stays usable.
#include "Dictation/QtAudioRecorder.h"

#include "Support/PulseTestServer.h"

#include <QTest>

class RecorderNoInputTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startFailsAsNoMicrophone();
};

void RecorderNoInputTest::startFailsAsNoMicrophone()
{
    if (!PulseTestServer::available())
        QSKIP("pulseaudio is missing (scripts/bootstrap.sh installs it)");
    PulseTestServer pulse;
    const QString started = pulse.start(QString()); // a server without a single device
    QVERIFY2(started.isEmpty(), qPrintable(started));
    pulse.useAsDefault();

    QtAudioRecorder recorder;
    int levels = 0;
    recorder.setLevelCallback([&](float) { ++levels; });
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto error = recorder.startCapture();
        QVERIFY(error);
        QVERIFY(error->noMicrophone);
        QVERIFY(!error->message.isEmpty());
        const auto capture = recorder.stopCapture();
        QVERIFY(capture.samples.empty());
        QCOMPARE(capture.peak, 0.0f);
    }
    QCoreApplication::processEvents();
    QCOMPARE(levels, 0);
}

QTEST_GUILESS_MAIN(RecorderNoInputTest)
#include "RecorderNoInputTest.moc"
