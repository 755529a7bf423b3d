// The pocketsphinx backend on Debian's US English model, through the transcriber.
#include "Dictation/PocketSphinxBackend.h"
#include "Dictation/Transcriber.h"
#include "SpeechFixtures.h"

#include "Support/AwaitTask.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// The error of a failed result, for test messages (which are built whether or not they fail).
template<typename R>
QString why(const R &result)
{
    return result ? QString() : result.error();
}
}

class SphinxBackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void folderChecks_data();
    void folderChecks();
    void transcribesSpeech();
    void releasedRecogniserFails();

private:
    QTemporaryDir m_dir;
    QString m_model;
};

void SphinxBackendTest::initTestCase()
{
    if (!SpeechFixtures::available())
        QSKIP("espeak-ng or pocketsphinx-en-us is missing (scripts/bootstrap.sh installs them)");
    m_model = SpeechFixtures::linkModel(m_dir.filePath(QStringLiteral("models")));
}

void SphinxBackendTest::folderChecks_data()
{
    QTest::addColumn<QString>("damage"); // a path under the recogniser folder to remove or empty
    QTest::addColumn<bool>("empty");
    QTest::addColumn<QString>("message");
    QTest::newRow("no folder") << "" << false << "is missing";
    QTest::newRow("no acoustic model") << "en-us" << false << "en-us/mdef is missing";
    QTest::newRow("no dictionary") << "cmudict-en-us.dict" << false << "cmudict-en-us.dict is missing";
    QTest::newRow("empty language model") << "en-us.lm.bin" << true << "en-us.lm.bin is missing";
}

void SphinxBackendTest::folderChecks()
{
    QFETCH(QString, damage);
    QFETCH(bool, empty);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString folder = SpeechFixtures::linkModel(dir.path()) + QStringLiteral("/parakeet-ultra");
    if (damage.isEmpty()) {
        QVERIFY(QDir(folder).removeRecursively());
    } else {
        QVERIFY(QFile::remove(folder + QLatin1Char('/') + damage));
        if (empty) {
            QFile file(folder + QLatin1Char('/') + damage);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    PocketSphinxBackend backend;
    const auto loaded = awaitTask(backend.loadRecogniser(folder));
    QVERIFY(loaded);
    QVERIFY(!*loaded);
    QVERIFY2(loaded->error().contains(message), qPrintable(loaded->error()));
}

void SphinxBackendTest::transcribesSpeech()
{
    const QString wav = m_dir.filePath(QStringLiteral("speech.wav"));
    QVERIFY(SpeechFixtures::speak(QStringLiteral("hello world, this is a test of dictation"), wav));
    const std::vector<float> samples = SpeechFixtures::readWav(wav);
    QVERIFY(samples.size() > 16000);

    PocketSphinxBackend backend;
    Transcriber transcriber(m_model, backend);
    // Silence (the controller's warm-up) gives no words.
    auto silence = awaitTask(transcriber.transcribe(std::vector<float>(16000, 0.0f), {}), 60);
    QVERIFY(silence);
    QVERIFY2(*silence, qPrintable(why(*silence)));

    auto text = awaitTask(transcriber.transcribe(samples, {}), 60);
    QVERIFY(text);
    QVERIFY2(*text, qPrintable(why(*text)));
    QVERIFY2(!text->value().trimmed().isEmpty(), "pocketsphinx heard nothing");
    qInfo() << "heard:" << text->value();

    // Boost words take the vocabulary folder, which this backend needs only to exist; its booster
    // leaves the text as the recogniser heard it.
    auto boosted = awaitTask(transcriber.transcribe(samples, {QStringLiteral("Nuvek")}), 60);
    QVERIFY(boosted);
    QVERIFY2(*boosted, qPrintable(why(*boosted)));
    QCOMPARE(boosted->value(), text->value());
    awaitTask(transcriber.unload());

    QVERIFY(QDir(m_model + QStringLiteral("/parakeet-ctc-110m-coreml")).removeRecursively());
    auto noVocabulary = awaitTask(transcriber.transcribe(samples, {QStringLiteral("Nuvek")}), 60);
    QVERIFY(noVocabulary);
    QVERIFY(!*noVocabulary);
    QVERIFY(QDir().mkpath(m_model + QStringLiteral("/parakeet-ctc-110m-coreml")));
}

void SphinxBackendTest::releasedRecogniserFails()
{
    PocketSphinxBackend backend;
    auto loaded = awaitTask(backend.loadRecogniser(m_model + QStringLiteral("/parakeet-ultra")), 60);
    QVERIFY(loaded);
    QVERIFY2(*loaded, qPrintable(why(*loaded)));
    std::shared_ptr<RecogniserInstance> instance = loaded->value();
    instance->release();
    auto result = awaitTask(instance->transcribe(std::vector<float>(1600, 0.0f)));
    QVERIFY(result);
    QVERIFY(!*result);
}

QTEST_GUILESS_MAIN(SphinxBackendTest)
#include "SphinxBackendTest.moc"
