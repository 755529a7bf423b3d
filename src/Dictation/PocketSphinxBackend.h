#pragma once

#include "Dictation/SpeechRecogniser.h"

#include <optional>

// The on-device recogniser on pocketsphinx. The recogniser folder holds a pocketsphinx model set
// in the layout of Debian's pocketsphinx-en-us: the acoustic model folder "en-us", the language
// model "en-us.lm.bin" and the pronunciation dictionary "cmudict-en-us.dict". Loading checks
// that they are all there before pocketsphinx sees them, and never looks anywhere else.
// pocketsphinx has no vocabulary boosting: the vocabulary folder must exist (so a broken install
// fails the same way as elsewhere), and the booster leaves every recognition as it is.
// Loading and decoding run on Qt's thread pool; results arrive on the calling thread.
class PocketSphinxBackend final : public SpeechBackend
{
public:
    static constexpr auto acousticModel = "en-us";
    static constexpr auto languageModel = "en-us.lm.bin";
    static constexpr auto dictionary = "cmudict-en-us.dict";

    // Why `folder` does not hold a usable model set, or nothing when it does.
    static std::optional<QString> checkRecogniserFolder(const QString &folder);

    QCoro::Task<Result<std::shared_ptr<RecogniserInstance>, QString>> loadRecogniser(QString folder) override;
    QCoro::Task<Result<std::shared_ptr<VocabularyModels>, QString>> loadVocabularyModels(QString folder) override;
    QCoro::Task<Result<std::shared_ptr<VocabularyBooster>, QString>>
    buildBooster(QStringList terms, BoostSettings settings, std::shared_ptr<VocabularyModels> models) override;
};
