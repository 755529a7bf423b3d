#include "Dictation/PocketSphinxBackend.h"

#include "Dictation/OffThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The files pocketsphinx reads from an acoustic model folder of this layout. Checked up front:
// this pocketsphinx ends the process on some missing files instead of failing the load.
const char *const acousticFiles[] = {"mdef", "means", "variances", "transition_matrices", "noisedict", "feat.params"};

bool isNonEmptyFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// One pocketsphinx decoder. Decoding is serialised; the decoder is freed with the last holder,
// so a release during a decode waits for nothing.
struct Decoder
{
    std::mutex mutex;
    ps_decoder_t *ps = nullptr;
    double frameRate = 100;
    ~Decoder() { ps_free(ps); }
};

Result<Recognition, QString> decode(Decoder &decoder, const std::vector<float> &samples)
{
    std::lock_guard lock(decoder.mutex);
    std::vector<int16> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
        return int16(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
    });
    // Every dictation starts a new utterance: nothing carries over from the last one.
    if (ps_start_utt(decoder.ps) < 0)
        return Failure{QStringLiteral("The recogniser could not start.")};
    if (!pcm.empty() && ps_process_raw(decoder.ps, pcm.data(), pcm.size(), FALSE, TRUE) < 0) {
        ps_end_utt(decoder.ps);
        return Failure{QStringLiteral("The recogniser could not process the recording.")};
    }
    if (ps_end_utt(decoder.ps) < 0)
        return Failure{QStringLiteral("The recogniser could not finish the recording.")};

    Recognition recognition;
    int32 score = 0;
    if (const char *hyp = ps_get_hyp(decoder.ps, &score))
        recognition.text = QString::fromUtf8(hyp);
    for (ps_seg_t *seg = ps_seg_iter(decoder.ps); seg; seg = ps_seg_next(seg)) {
        QString word = QString::fromUtf8(ps_seg_word(seg));
        // Fillers (<s>, </s>, <sil>, [NOISE]) are no words; "word(2)" is an alternative pronunciation.
        if (word.startsWith(QLatin1Char('<')) || word.startsWith(QLatin1Char('[')))
            continue;
        if (const auto paren = word.indexOf(QLatin1Char('(')); paren > 0 && word.endsWith(QLatin1Char(')')))
            word.truncate(paren);
        int start = 0;
        int end = 0;
        ps_seg_frames(seg, &start, &end);
        recognition.timings.append({word, start / decoder.frameRate, (end + 1) / decoder.frameRate});
    }
    return recognition;
}

class SphinxRecogniser final : public RecogniserInstance
{
public:
    explicit SphinxRecogniser(std::shared_ptr<Decoder> decoder)
        : m_decoder(std::move(decoder))
    {
    }

    QCoro::Task<Result<Recognition, QString>> transcribe(std::vector<float> samples) override
    {
        std::shared_ptr<Decoder> decoder = m_decoder;
        if (!decoder)
            co_return Failure{QStringLiteral("The recogniser was released.")};
        auto work = [decoder, samples = std::move(samples)] { return decode(*decoder, samples); };
        co_return co_await offThread(std::move(work));
    }

    void release() override { m_decoder.reset(); }

private:
    std::shared_ptr<Decoder> m_decoder;
};

Result<std::shared_ptr<Decoder>, QString> createDecoder(const QString &folder)
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { err_set_logfp(nullptr); }); // pocketsphinx logs every step otherwise

    const QDir dir(folder);
    const QByteArray hmm = QFile::encodeName(dir.filePath(QLatin1String(PocketSphinxBackend::acousticModel)));
    const QByteArray lm = QFile::encodeName(dir.filePath(QLatin1String(PocketSphinxBackend::languageModel)));
    const QByteArray dict = QFile::encodeName(dir.filePath(QLatin1String(PocketSphinxBackend::dictionary)));
    cmd_ln_t *config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                                   dict.constData(), nullptr);
    if (!config)
        return Failure{QStringLiteral("The speech model could not be configured.")};
    auto decoder = std::make_shared<Decoder>();
    decoder->ps = ps_init(config);
    if (decoder->ps)
        decoder->frameRate = std::max<long>(1, cmd_ln_int32_r(config, "-frate"));
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!decoder->ps)
        return Failure{QStringLiteral("The speech model in %1 could not be loaded.").arg(folder)};
    return decoder;
}

class PassThroughModels final : public VocabularyModels
{
};

class PassThroughBooster final : public VocabularyBooster
{
public:
    QCoro::Task<std::optional<QString>> apply(Recognition, std::vector<float>) override { co_return std::nullopt; }
};

}

std::optional<QString> PocketSphinxBackend::checkRecogniserFolder(const QString &folder)
{
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The speech model folder %1 is missing.").arg(folder);
    const QDir acoustic(dir.filePath(QLatin1String(acousticModel)));
    for (const char *name : acousticFiles)
        if (!isNonEmptyFile(acoustic.filePath(QLatin1String(name))))
            return QStringLiteral("The speech model is incomplete: %1 is missing.").arg(acoustic.filePath(QLatin1String(name)));
    for (const char *name : {languageModel, dictionary})
        if (!isNonEmptyFile(dir.filePath(QLatin1String(name))))
            return QStringLiteral("The speech model is incomplete: %1 is missing.").arg(dir.filePath(QLatin1String(name)));
    return std::nullopt;
}

QCoro::Task<Result<std::shared_ptr<RecogniserInstance>, QString>> PocketSphinxBackend::loadRecogniser(QString folder)
{
    if (auto problem = checkRecogniserFolder(folder))
        co_return Failure{*problem};
    auto load = [folder] { return createDecoder(folder); };
    auto decoder = co_await offThread(std::move(load));
    if (!decoder)
        co_return Failure{decoder.error()};
    co_return std::shared_ptr<RecogniserInstance>(std::make_shared<SphinxRecogniser>(decoder.value()));
}

QCoro::Task<Result<std::shared_ptr<VocabularyModels>, QString>> PocketSphinxBackend::loadVocabularyModels(QString folder)
{
    if (!QFileInfo(folder).isDir())
        co_return Failure{QStringLiteral("The vocabulary model folder %1 is missing.").arg(folder)};
    co_return std::shared_ptr<VocabularyModels>(std::make_shared<PassThroughModels>());
}

QCoro::Task<Result<std::shared_ptr<VocabularyBooster>, QString>>
PocketSphinxBackend::buildBooster(QStringList, BoostSettings, std::shared_ptr<VocabularyModels>)
{
    co_return std::shared_ptr<VocabularyBooster>(std::make_shared<PassThroughBooster>());
}
