#pragma once

#include "Dictation/SpeechRecogniser.h"

#include <QObject>
#include <QString>

// Turns the samples of one dictation into text. The recogniser is loaded on first use from
// <folder>/parakeet-ultra, once, shared by calls that arrive while it loads; a failed load is
// forgotten so the next call tries again. With boost words, the vocabulary models are loaded
// from <folder>/parakeet-ctc-110m-coreml on first need and one booster is kept for the last
// word list (compared element by element, order significant). Without boost words the
// vocabulary models are never touched. Main thread only; the transcriber must outlive its calls.
class Transcriber final : public SpeechTranscriber
{
public:
    static constexpr auto recogniserFolder = "parakeet-ultra";
    static constexpr auto vocabularyFolder = "parakeet-ctc-110m-coreml";

    Transcriber(QString folder, SpeechBackend &backend);
    ~Transcriber() override;

    QCoro::Task<Result<QString, QString>> transcribe(std::vector<float> samples, QStringList boostWords) override;
    QCoro::Task<> unload() override;

    static BoostSettings boostSettings() { return BoostSettings{}; }

private:
    class Load;
    QCoro::Task<Result<std::shared_ptr<RecogniserInstance>, QString>> recogniser();
    QCoro::Task<Result<std::shared_ptr<VocabularyModels>, QString>> vocabularyModels();
    QCoro::Task<Result<std::shared_ptr<VocabularyBooster>, QString>> booster(QStringList words);
    QCoro::Task<> runLoad(std::shared_ptr<Load> load);

    QString m_folder;
    SpeechBackend &m_backend;
    std::shared_ptr<Load> m_asr;
    std::shared_ptr<VocabularyModels> m_vocabulary;
    std::optional<std::pair<QStringList, std::shared_ptr<VocabularyBooster>>> m_boost;
};
