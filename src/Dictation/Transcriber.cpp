#include "Dictation/Transcriber.h"

#include <QCoroSignal>
#include <QDir>

// One load of the recogniser, awaited by every call that arrives while it runs.
class Transcriber::Load : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    Result<std::shared_ptr<RecogniserInstance>, QString> result = Failure{QString()};
Q_SIGNALS:
    void finished();
};

Transcriber::Transcriber(QString folder, SpeechBackend &backend)
    : m_folder(std::move(folder))
    , m_backend(backend)
{
}

Transcriber::~Transcriber() = default;

QCoro::Task<> Transcriber::runLoad(std::shared_ptr<Load> load)
{
    load->result = co_await m_backend.loadRecogniser(QDir(m_folder).filePath(QLatin1String(recogniserFolder)));
    load->done = true;
    Q_EMIT load->finished();
}

QCoro::Task<Result<std::shared_ptr<RecogniserInstance>, QString>> Transcriber::recogniser()
{
    if (!m_asr) {
        m_asr = std::make_shared<Load>();
        runLoad(m_asr);
    }
    std::shared_ptr<Load> load = m_asr;
    if (!load->done)
        co_await qCoro(load.get(), &Load::finished);
    if (!load->result && m_asr == load)
        m_asr.reset(); // the next call loads again from scratch
    // A copy: QCoro moves from an lvalue handed to co_return, and the load is shared.
    Result<std::shared_ptr<RecogniserInstance>, QString> result = load->result;
    co_return result;
}

QCoro::Task<Result<std::shared_ptr<VocabularyModels>, QString>> Transcriber::vocabularyModels()
{
    if (m_vocabulary) {
        std::shared_ptr<VocabularyModels> kept = m_vocabulary; // co_return would move the member
        co_return kept;
    }
    auto loaded = co_await m_backend.loadVocabularyModels(QDir(m_folder).filePath(QLatin1String(vocabularyFolder)));
    if (loaded)
        m_vocabulary = loaded.value();
    co_return loaded;
}

QCoro::Task<Result<std::shared_ptr<VocabularyBooster>, QString>> Transcriber::booster(QStringList words)
{
    if (m_boost && m_boost->first == words) {
        std::shared_ptr<VocabularyBooster> kept = m_boost->second; // co_return would move the member
        co_return kept;
    }
    auto models = co_await vocabularyModels();
    if (!models)
        co_return Failure{models.error()};
    auto built = co_await m_backend.buildBooster(words, boostSettings(), models.value());
    if (built)
        m_boost = std::make_pair(words, built.value());
    co_return built;
}

QCoro::Task<Result<QString, QString>> Transcriber::transcribe(std::vector<float> samples, QStringList boostWords)
{
    auto instance = co_await recogniser();
    if (!instance)
        co_return Failure{instance.error()};
    auto recognition = co_await instance.value()->transcribe(samples);
    if (!recognition)
        co_return Failure{recognition.error()};
    if (boostWords.isEmpty())
        co_return recognition.value().text;
    auto boost = co_await booster(boostWords);
    if (!boost)
        co_return Failure{boost.error()};
    std::optional<QString> corrected = co_await boost.value()->apply(recognition.value(), std::move(samples));
    co_return corrected ? *corrected : recognition.value().text;
}

QCoro::Task<> Transcriber::unload()
{
    // A load still running is waited for, so its recogniser is released rather than leaked.
    if (std::shared_ptr<Load> load = m_asr) {
        if (!load->done)
            co_await qCoro(load.get(), &Load::finished);
        if (load->result)
            load->result.value()->release();
    }
    m_asr.reset();
    m_vocabulary.reset();
    m_boost.reset();
}

#include "Transcriber.moc"
