// The recorder: the conversion to 16 kHz mono on its own, then a real capture from a PulseAudio
// server of the test's own, where espeak-ng's speech is played into a null sink and recorded from
// its monitor, and pocketsphinx transcribes what was captured.
#include "Dictation/PocketSphinxBackend.h"
#include "Dictation/QtAudioRecorder.h"
#include "Dictation/SampleConverter.h"
#include "Dictation/Transcriber.h"
#include "SpeechFixtures.h"

#include "Support/AwaitTask.h"
#include "Support/PulseTestServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>

namespace {

// `frames` frames of a 440 Hz tone of amplitude `amplitude` in every channel, in `format`.
QByteArray tone(const QAudioFormat &format, int frames, float amplitude)
{
    QByteArray data(format.bytesForFrames(frames), '\0');
    char *out = data.data();
    for (int f = 0; f < frames; ++f) {
        const float value = amplitude * float(std::sin(2 * M_PI * 440 * f / format.sampleRate()));
        for (int c = 0; c < format.channelCount(); ++c, out += format.bytesPerSample()) {
            switch (format.sampleFormat()) {
            case QAudioFormat::Int16: *reinterpret_cast<qint16 *>(out) = qint16(value * 32767); break;
            case QAudioFormat::Int32: *reinterpret_cast<qint32 *>(out) = qint32(double(value) * 2147483647.0); break;
            case QAudioFormat::Float: *reinterpret_cast<float *>(out) = value; break;
            default: break;
            }
        }
    }
    return data;
}

QAudioFormat audioFormat(int rate, int channels, QAudioFormat::SampleFormat sampleFormat)
{
    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(sampleFormat);
    return format;
}

}

class RecorderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void converts_data();
    void converts();
    void peakIsLargestMagnitude();
    void capturesSpeechFromTheDefaultInput();
};

void RecorderTest::converts_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleFormat");
    QTest::newRow("48 kHz stereo int16") << 48000 << 2 << int(QAudioFormat::Int16);
    QTest::newRow("44.1 kHz mono float") << 44100 << 1 << int(QAudioFormat::Float);
    QTest::newRow("16 kHz mono int32") << 16000 << 1 << int(QAudioFormat::Int32);
    QTest::newRow("22.05 kHz stereo float") << 22050 << 2 << int(QAudioFormat::Float);
}

void RecorderTest::converts()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, sampleFormat);
    const QAudioFormat format = audioFormat(rate, channels, QAudioFormat::SampleFormat(sampleFormat));
    SampleConverter converter(format);
    QVERIFY(converter.isValid());

    // One second in buffers of 1024 frames, each cut one byte short so that frames straddle
    // buffers, as the sound server may deliver them.
    const QByteArray second = tone(format, rate, 0.5f);
    std::vector<float> out;
    for (qsizetype pos = 0; pos < second.size();) {
        const qsizetype length = std::min<qsizetype>(format.bytesForFrames(1024) - 1, second.size() - pos);
        const auto converted = converter.convert(second.constData() + pos, length);
        out.insert(out.end(), converted.begin(), converted.end());
        pos += length;
    }
    const auto rest = converter.finish();
    out.insert(out.end(), rest.begin(), rest.end());

    QVERIFY2(std::abs(int(out.size()) - 16000) <= 2, qPrintable(QString::number(out.size())));
    QVERIFY2(std::abs(SampleConverter::peak(out) - 0.5f) < 0.03f, qPrintable(QString::number(SampleConverter::peak(out))));
}

void RecorderTest::peakIsLargestMagnitude()
{
    QCOMPARE(SampleConverter::peak({-0.3f, 0.1f, 0.0f, -0.2f}), 0.3f);
    QCOMPARE(SampleConverter::peak(std::vector<float>(1000, 0.0f)), 0.0f);
    QCOMPARE(SampleConverter::peak({}), 0.0f);
    // Opposite channels cancel out in the mono mix.
    const QAudioFormat stereo = audioFormat(16000, 2, QAudioFormat::Float);
    const float frames[] = {0.5f, -0.5f, 0.25f, -0.25f};
    SampleConverter converter(stereo);
    auto out = converter.convert(reinterpret_cast<const char *>(frames), sizeof frames);
    const auto rest = converter.finish();
    out.insert(out.end(), rest.begin(), rest.end());
    QCOMPARE(SampleConverter::peak(out), 0.0f);
}

void RecorderTest::capturesSpeechFromTheDefaultInput()
{
    if (!PulseTestServer::available() || !SpeechFixtures::available())
        QSKIP("pulseaudio, espeak-ng or pocketsphinx-en-us is missing (scripts/bootstrap.sh installs them)");
    PulseTestServer pulse;
    // QtMultimedia lists no monitor sources, so the monitor reaches it through a plain source.
    const QString started = pulse.start(QStringLiteral(
        "load-module module-null-sink sink_name=speech sink_properties=device.description=Speech\n"
        "load-module module-remap-source master=speech.monitor source_name=mic "
        "source_properties=device.description=Microphone\n"
        "set-default-source mic\n"));
    QVERIFY2(started.isEmpty(), qPrintable(started));
    pulse.useAsDefault(); // before QtMultimedia first talks to a sound server

    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("speech.wav"));
    QVERIFY(SpeechFixtures::speak(QStringLiteral("hello world, this is a test of dictation"), wav));

    QtAudioRecorder recorder;
    QList<float> levels;
    Qt::HANDLE levelThread = nullptr;
    recorder.setLevelCallback([&](float level) {
        levels.append(level);
        levelThread = QThread::currentThreadId();
    });
    const auto error = recorder.startCapture();
    QVERIFY2(!error, qPrintable(error ? error->message : QString()));

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--server=") + pulse.address(), QStringLiteral("--device=speech"), wav});
    QTRY_COMPARE_WITH_TIMEOUT(player.state(), QProcess::NotRunning, 30000);
    QCOMPARE(player.exitCode(), 0);
    QTest::qWait(300); // the tail of the speech through the monitor
    const Recorder::Capture capture = recorder.stopCapture();

    const double spoken = double(SpeechFixtures::readWav(wav).size());
    QVERIFY2(double(capture.samples.size()) > spoken * 0.9, qPrintable(QString::number(capture.samples.size())));
    QVERIFY2(capture.peak > 0.05f, qPrintable(QString::number(capture.peak)));
    QVERIFY(!levels.isEmpty());
    QCOMPARE(levelThread, QThread::currentThreadId());
    QCOMPARE(*std::max_element(levels.begin(), levels.end()), capture.peak);

    PocketSphinxBackend backend;
    Transcriber transcriber(SpeechFixtures::linkModel(dir.filePath(QStringLiteral("models"))), backend);
    auto text = awaitTask(transcriber.transcribe(capture.samples, {}), 60);
    QVERIFY(text);
    QVERIFY2(*text && !text->value().trimmed().isEmpty(), "pocketsphinx heard nothing in the recording");
    qInfo() << "heard:" << text->value();

    // A new capture starts empty: nothing of the last one mixes in.
    levels.clear();
    QVERIFY(!recorder.startCapture());
    const auto silent = recorder.stopCapture();
    QVERIFY(silent.samples.size() < capture.samples.size() / 4);
    QVERIFY(silent.peak < 0.01f);
}

QTEST_GUILESS_MAIN(RecorderTest)
#include "RecorderTest.moc"
