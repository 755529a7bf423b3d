#pragma once

#include "Domain/Result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The on-device speech recogniser as the transcriber drives it. Samples are 16 kHz mono floats.
// Every operation that can fail answers an error message the user may see. The backend never
// reaches the network: a missing or incomplete model file fails the load.

struct TokenTiming
{
    QString token;
    double start = 0; // seconds into the audio
    double end = 0;
    bool operator==(const TokenTiming &) const = default;
};

struct Recognition
{
    QString text;              // untrimmed, possibly empty
    QList<TokenTiming> timings; // empty when the recogniser gives none
};

// A loaded recogniser. Each transcribe starts from a fresh decoder state.
class RecogniserInstance
{
public:
    virtual ~RecogniserInstance() = default;
    virtual QCoro::Task<Result<Recognition, QString>> transcribe(std::vector<float> samples) = 0;
    // Gives back what the instance holds; called once, before the last reference goes.
    virtual void release() = 0;
};

// The models that score vocabulary terms.
class VocabularyModels
{
public:
    virtual ~VocabularyModels() = default;
};

// Biases a finished recognition towards a fixed list of terms.
class VocabularyBooster
{
public:
    virtual ~VocabularyBooster() = default;
    // The corrected text, or nothing when no term applied (for instance without timings).
    virtual QCoro::Task<std::optional<QString>> apply(Recognition recognition, std::vector<float> samples) = 0;
};

// What the transcriber asks of a booster where the backend can honour it.
struct BoostSettings
{
    double alpha = 0.5;                // weight of the vocabulary score against the recogniser
    double minTermScore = -12.0;
    double minSimilarity = 0.52;
    double minCombinedConfidence = 0.54;
    int minTermLength = 3;
    bool operator==(const BoostSettings &) const = default;
};

class SpeechBackend
{
public:
    virtual ~SpeechBackend() = default;
    virtual QCoro::Task<Result<std::shared_ptr<RecogniserInstance>, QString>> loadRecogniser(QString folder) = 0;
    virtual QCoro::Task<Result<std::shared_ptr<VocabularyModels>, QString>> loadVocabularyModels(QString folder) = 0;
    virtual QCoro::Task<Result<std::shared_ptr<VocabularyBooster>, QString>>
    buildBooster(QStringList terms, BoostSettings settings, std::shared_ptr<VocabularyModels> models) = 0;
};

// The transcriber as the dictation controller uses it.
class SpeechTranscriber
{
public:
    virtual ~SpeechTranscriber() = default;
    // The recognised (or boosted) text, untrimmed; an error message when it fails.
    virtual QCoro::Task<Result<QString, QString>> transcribe(std::vector<float> samples, QStringList boostWords) = 0;
    // Releases the loaded models; the next transcribe loads them again.
    virtual QCoro::Task<> unload() = 0;
};
