#include "Dictation/Transcriber.h"

#include "Support/AwaitTask.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Loads succeed only where the model folder exists, as with the real backend. A gate can hold
// the recogniser load open to show concurrent calls sharing it.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool closed = false;
Q_SIGNALS:
    void opened();
};

struct Counts
{
    int recogniserLoads = 0, vocabularyLoads = 0, boosters = 0, releases = 0, transcriptions = 0;
};

class FakeInstance final : public RecogniserInstance
{
public:
    explicit FakeInstance(Counts &c)
        : counts(c)
    {
    }
    QCoro::Task<Result<Recognition, QString>> transcribe(std::vector<float> samples) override
    {
        ++counts.transcriptions;
        co_return Recognition{QStringLiteral(" heard %1 ").arg(samples.size()), {}};
    }
    void release() override { ++counts.releases; }
    Counts &counts;
};

class FakeBooster final : public VocabularyBooster
{
public:
    QStringList terms;
    QCoro::Task<std::optional<QString>> apply(Recognition recognition, std::vector<float>) override
    {
        if (terms.contains(QStringLiteral("none")))
            co_return std::nullopt;
        co_return recognition.text + terms.join(QLatin1Char('+'));
    }
};

class FakeBackend final : public SpeechBackend
{
public:
    Counts counts;
    Gate gate;
    QCoro::Task<Result<std::shared_ptr<RecogniserInstance>, QString>> loadRecogniser(QString folder) override
    {
        ++counts.recogniserLoads;
        if (gate.closed)
            co_await qCoro(&gate, &Gate::opened);
        if (!QFileInfo(folder).isDir())
            co_return Failure{QStringLiteral("no recogniser model")};
        co_return std::shared_ptr<RecogniserInstance>(std::make_shared<FakeInstance>(counts));
    }
    QCoro::Task<Result<std::shared_ptr<VocabularyModels>, QString>> loadVocabularyModels(QString folder) override
    {
        ++counts.vocabularyLoads;
        if (!QFileInfo(folder).isDir())
            co_return Failure{QStringLiteral("no vocabulary model")};
        co_return std::make_shared<VocabularyModels>();
    }
    QCoro::Task<Result<std::shared_ptr<VocabularyBooster>, QString>>
    buildBooster(QStringList terms, BoostSettings settings, std::shared_ptr<VocabularyModels>) override
    {
        ++counts.boosters;
        lastSettings = settings;
        auto booster = std::make_shared<FakeBooster>();
        booster->terms = terms;
        co_return std::shared_ptr<VocabularyBooster>(booster);
    }
    BoostSettings lastSettings{};
};

Result<QString, QString> run(Transcriber &t, QStringList words = {}, size_t samples = 4)
{
    return *awaitTask(t.transcribe(std::vector<float>(samples, 0.f), words));
}

}

class TranscriberTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingRecogniserFailsUntilInstalled()
    {
        QTemporaryDir dir;
        FakeBackend backend;
        Transcriber t(dir.path(), backend);
        QCOMPARE(run(t).error(), QStringLiteral("no recogniser model"));
        QVERIFY(QDir(dir.path()).mkdir(QLatin1String(Transcriber::recogniserFolder)));
        QCOMPARE(run(t).value(), QStringLiteral(" heard 4 "));
        QCOMPARE(run(t).value(), QStringLiteral(" heard 4 "));
        QCOMPARE(backend.counts.recogniserLoads, 2); // the failure was not cached, the success is
        QCOMPARE(backend.counts.vocabularyLoads, 0);
    }

    void boostingCachesByWordList()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QLatin1String(Transcriber::recogniserFolder));
        FakeBackend backend;
        Transcriber t(dir.path(), backend);
        // Boost words without the vocabulary models fail the whole call; without words it works.
        QCOMPARE(run(t, {"Qt"}).error(), QStringLiteral("no vocabulary model"));
        QVERIFY(run(t).ok());
        QDir(dir.path()).mkdir(QLatin1String(Transcriber::vocabularyFolder));

        QCOMPARE(run(t, {"Qt", "KDE"}).value(), QStringLiteral(" heard 4 Qt+KDE"));
        QCOMPARE(run(t, {"Qt", "KDE"}).value(), QStringLiteral(" heard 4 Qt+KDE"));
        QCOMPARE(backend.counts.boosters, 1);
        QCOMPARE(backend.lastSettings, Transcriber::boostSettings());
        QVERIFY(run(t, {"KDE", "Qt"}).ok()); // order matters
        QVERIFY(run(t, {"KDE", "Qt!"}).ok());
        QCOMPARE(backend.counts.boosters, 3);
        QCOMPARE(backend.counts.vocabularyLoads, 2); // one failed, one kept

        // A booster with nothing to say leaves the recogniser's text.
        QCOMPARE(run(t, {"none"}).value(), QStringLiteral(" heard 4 "));
    }

    void concurrentCallsShareOneLoadAndUnloadWaitsForIt()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir(QLatin1String(Transcriber::recogniserFolder));
        FakeBackend backend;
        backend.gate.closed = true;
        Transcriber t(dir.path(), backend);
        std::optional<Result<QString, QString>> a, b;
        bool unloaded = false;
        auto first = [&]() -> QCoro::Task<> { a.emplace(co_await t.transcribe(std::vector<float>(1, 0.f), QStringList())); };
        auto second = [&]() -> QCoro::Task<> { b.emplace(co_await t.transcribe(std::vector<float>(2, 0.f), QStringList())); };
        auto third = [&]() -> QCoro::Task<> { co_await t.unload(); unloaded = true; };
        auto ta = first();
        auto tb = second();
        auto tc = third();
        QCOMPARE(backend.counts.recogniserLoads, 1);
        QVERIFY(!a && !b && !unloaded);
        backend.gate.closed = false;
        Q_EMIT backend.gate.opened();
        QTRY_VERIFY(a && b && unloaded);
        QCOMPARE(a->value(), QStringLiteral(" heard 1 "));
        QCOMPARE(b->value(), QStringLiteral(" heard 2 "));
        QCOMPARE(backend.counts.releases, 1);

        // After the unload the next call loads again; unloading twice releases nothing more.
        QVERIFY(run(t).ok());
        QCOMPARE(backend.counts.recogniserLoads, 2);
        awaitTask(t.unload().then([] { return true; }));
        awaitTask(t.unload().then([] { return true; }));
        QCOMPARE(backend.counts.releases, 2);
    }

    void unloadOfNothingIsHarmless()
    {
        FakeBackend backend;
        Transcriber t(QStringLiteral("/nonexistent"), backend);
        awaitTask(t.unload().then([] { return true; }));
        QCOMPARE(backend.counts.releases, 0);
        QCOMPARE(backend.counts.recogniserLoads, 0);
    }
};

QTEST_GUILESS_MAIN(TranscriberTest)
#include "TranscriberTest.moc"
