#include "Dictation/LocalDictation.h"

#include "Dictation/CustomWords.h"
#include "Domain/PreferencesService.h"
#include "Platform/Log.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcDictation, "app.nuvek.dictation")

namespace {

bool isListening(const DictationState &s) { return std::holds_alternative<DictationListening>(s); }
bool isReady(const DictationModelState &m) { return std::holds_alternative<DictationModelReady>(m); }

// Loads the recogniser while the user speaks; the text of one second of silence is dropped.
QCoro::Task<> warmUp(SpeechTranscriber &transcriber, QStringList words)
{
    std::vector<float> silence(LocalDictation::sampleRate, 0.f);
    auto dropped = co_await transcriber.transcribe(std::move(silence), words);
    Q_UNUSED(dropped);
}

QCoro::Task<> unloadModels(SpeechTranscriber &transcriber) { co_await transcriber.unload(); }

constexpr double retryFirstSeconds = 2;
constexpr double retryLongestSeconds = 60;
constexpr double progressIntervalSeconds = 0.25;
constexpr double pasteAgainDelaySeconds = 0.3;

}

LocalDictation::LocalDictation(Dependencies deps, QObject *parent)
    : DictationService(parent)
    , m_deps(std::move(deps))
    , m_file(m_deps.dataFolder)
{
    m_history = m_file.load(m_deps.clock.now());
    if (!m_file.keptBecause().isEmpty())
        qCWarning(lcDictation,
                  "The dictation history %s cannot be read (%s): it is left as it is, and new dictations are kept only "
                  "until Nuvek quits. Make it readable or clear the history.",
                  qUtf8Printable(m_file.file()), qUtf8Printable(m_file.keptBecause()));
    // A model marked present (or half-downloaded by an interrupted run) must really be there.
    PreferencesService &prefs = m_deps.preferences;
    if (!std::holds_alternative<DictationModelMissing>(prefs.dictationModel()) && !m_deps.models.isModelComplete()) {
        prefs.setDictationModel(DictationModelMissing{});
        prefs.setDictationOn(false);
        m_deps.changed();
    }
}

LocalDictation::~LocalDictation()
{
    *m_alive = false;
    if (m_downloading)
        m_deps.models.cancelInstall();
}

// --- observable properties -----------------------------------------------------------------

void LocalDictation::setState(const DictationState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void LocalDictation::setLevel(float level)
{
    if (m_level == level)
        return;
    m_level = level;
    Q_EMIT levelChanged();
}

void LocalDictation::setMicAllowed(bool allowed)
{
    if (m_micAllowed == allowed)
        return;
    m_micAllowed = allowed;
    Q_EMIT micAllowedChanged();
}

// --- one dictation --------------------------------------------------------------------------

void LocalDictation::hotkeyDown()
{
    if (std::holds_alternative<DictationTranscribing>(m_state))
        return;
    if (isListening(m_state))
        stopRecording();
    else
        startRecording();
}

void LocalDictation::hotkeyUp()
{
    const auto *listening = std::get_if<DictationListening>(&m_state);
    if (listening && listening->since.msecsTo(m_deps.clock.now()) >= qint64(holdSeconds * 1000))
        stopRecording();
}

void LocalDictation::cancelDictation()
{
    if (std::holds_alternative<DictationFailed>(m_state)) {
        setState(DictationIdle{});
    } else if (isListening(m_state)) {
        finishCapture();
        setState(DictationIdle{});
    }
}

QStringList LocalDictation::currentBoostWords() const
{
    return boostWords(m_deps.preferences.dictationWords());
}

void LocalDictation::startRecording()
{
    m_deps.recorder.setLevelCallback([this, alive = std::weak_ptr<bool>(m_alive)](float peak) {
        if (alive.lock())
            updateLevel(peak);
    });
    if (auto error = m_deps.recorder.startCapture()) {
        if (error->noMicrophone) {
            setMicAllowed(false);
            scheduleReset(DictationFailed{DictationNoMicrophone{}});
        } else {
            qCWarning(lcDictation, "Microphone start failed: %s", Private::text());
            scheduleReset(DictationFailed{DictationError{error->message}});
        }
        return;
    }
    setMicAllowed(true);
    m_unload.cancel();
    if (m_tap)
        m_tap->setRecording(true);
    ++m_shown;
    setState(DictationListening{m_deps.clock.now()});
    warmUp(m_deps.transcriber, currentBoostWords());
    m_limit = m_deps.clock.after(recordingLimitSeconds, [this] { stopRecording(); });
}

Recorder::Capture LocalDictation::finishCapture()
{
    m_limit.cancel();
    m_unload = m_deps.clock.after(unloadAfterSeconds, [this] { unloadModels(m_deps.transcriber); });
    if (m_tap)
        m_tap->setRecording(false);
    setLevel(0);
    return m_deps.recorder.stopCapture();
}

void LocalDictation::stopRecording()
{
    if (!isListening(m_state))
        return;
    Recorder::Capture capture = finishCapture();
    if (!(capture.peak >= speechPeak)) {
        scheduleReset(DictationFailed{DictationNoSpeech{}});
        return;
    }
    setState(DictationTranscribing{});
    const QList<DictationWord> words = m_deps.preferences.dictationWords();
    const std::optional<qint64> target = m_deps.delivery.frontmostProcess();
    transcribeAndDeliver(std::move(capture.samples), words, target);
}

QCoro::Task<> LocalDictation::transcribeAndDeliver(std::vector<float> samples, QList<DictationWord> words,
                                                        std::optional<qint64> target)
{
    std::weak_ptr<bool> alive = m_alive;
    const QDateTime started = m_deps.clock.now();
    const qsizetype count = qsizetype(samples.size());
    auto result = co_await m_deps.transcriber.transcribe(std::move(samples), currentBoostWords());
    if (!alive.lock())
        co_return;
    if (!result) {
        qCWarning(lcDictation, "Transcription failed: %s", Private::text());
        scheduleReset(DictationFailed{DictationError{result.error()}});
        co_return;
    }
    const QString text = applyCustomWords(result.value(), words).trimmed();
    qCInfo(lcDictation, "Dictation: %lld s of audio, %.2f s to text, %lld characters",
           static_cast<long long>(count / sampleRate), double(started.msecsTo(m_deps.clock.now())) / 1000,
           static_cast<long long>(text.size()));
    if (text.isEmpty()) {
        scheduleReset(DictationFailed{DictationNoSpeech{}});
        co_return;
    }
    deliverText(text, target, double(count) / sampleRate);
}

void LocalDictation::deliverText(const QString &text, std::optional<qint64> target, double seconds)
{
    m_history.prepend(DictationEntry{QUuid::createUuid(), m_deps.clock.now(), text, seconds});
    Q_EMIT historyChanged();
    writeHistory();

    TextDelivery &delivery = m_deps.delivery;
    if (!delivery.trusted()) {
        delivery.copyText(text);
        scheduleReset(DictationFailed{DictationNoAccessibility{}});
        return;
    }
    if (target && delivery.frontmostProcess() == target
        && delivery.focusAcceptsText(*target) != FocusVerdict::rejectsText) {
        const QDateTime now = m_deps.clock.now();
        const bool recent = m_lastPaste && m_lastPaste->first == *target
            && m_lastPaste->second.msecsTo(now) < qint64(recentPasteSeconds * 1000);
        const SpaceVerdict space = delivery.needsLeadingSpace(*target);
        const bool leadingSpace = space == SpaceVerdict::space || (space == SpaceVerdict::undetermined && recent);
        delivery.pasteText(leadingSpace ? QLatin1Char(' ') + text : text);
        m_lastPaste = std::make_pair(*target, now);
        ++m_shown;
        setState(DictationIdle{});
        return;
    }
    delivery.copyText(text);
    scheduleReset(DictationDone{text, false});
}

void LocalDictation::scheduleReset(const DictationState &outcome)
{
    setState(outcome);
    const qint64 generation = ++m_shown;
    double delay = 1.5;
    if (const auto *failed = std::get_if<DictationFailed>(&outcome))
        delay = std::holds_alternative<DictationNoSpeech>(failed->failure) ? 3 : 6;
    // One pending reset is enough: an older one could only act while its generation is
    // current, and this reset has just made it stale.
    m_reset = m_deps.clock.after(delay, [this, generation] {
        if (m_shown == generation)
            setState(DictationIdle{});
    });
}

void LocalDictation::updateLevel(float peak)
{
    setLevel(0.4f * peak + 0.6f * m_level);
}

// --- history --------------------------------------------------------------------------------

void LocalDictation::writeHistory()
{
    // A failed write, or a history file kept because it could not be read, keeps the entries in
    // memory for this run.
    m_file.write(m_history);
    m_deps.changed();
}

void LocalDictation::deleteEntry(const QUuid &id)
{
    const qsizetype removed = m_history.removeIf([&](const DictationEntry &e) { return e.id == id; });
    if (removed > 0)
        Q_EMIT historyChanged();
    writeHistory();
}

void LocalDictation::clearHistory()
{
    if (!m_history.isEmpty()) {
        m_history.clear();
        Q_EMIT historyChanged();
    }
    m_file.clear();
    m_deps.changed();
}

void LocalDictation::pasteAgain(const QUuid &id)
{
    const auto it = std::find_if(m_history.cbegin(), m_history.cend(), [&](const DictationEntry &e) { return e.id == id; });
    if (it == m_history.cend())
        return;
    const quint64 key = m_nextPasteAgain++;
    m_pastesAgain[key] = m_deps.clock.after(pasteAgainDelaySeconds, [this, key, text = it->text] {
        if (m_deps.delivery.trusted())
            m_deps.delivery.pasteText(text);
        else
            m_deps.delivery.copyText(text);
        m_pastesAgain.erase(key);
    });
}

// --- preferences and the model --------------------------------------------------------------

void LocalDictation::applyPreferences()
{
    PreferencesService &prefs = m_deps.preferences;
    const bool on = prefs.dictationOn();
    const std::optional<Hotkey> wanted =
        on && isReady(prefs.dictationModel()) ? prefs.dictationHotkey() : std::optional<Hotkey>();

    if (!(wanted == m_tapHotkey && m_tap) && (wanted || m_tapHotkey)) {
        if (isListening(m_state))
            cancelDictation();
        m_tap.reset();
        if (wanted) {
            std::weak_ptr<bool> alive = m_alive;
            auto guarded = [this, alive](void (LocalDictation::*call)()) {
                return [this, alive, call] {
                    if (alive.lock())
                        (this->*call)();
                };
            };
            m_tap = m_deps.taps.install(*wanted, KeyTapCallbacks{guarded(&LocalDictation::hotkeyDown),
                                                                 guarded(&LocalDictation::hotkeyUp),
                                                                 guarded(&LocalDictation::cancelDictation),
                                                                 guarded(&LocalDictation::cancelDictation)});
        }
        m_tapHotkey = m_tap ? wanted : std::nullopt;
        if (wanted && !m_tap) {
            qCWarning(lcDictation, "Event tap refused: no Accessibility");
            if (!m_retrying)
                startAccessibilityRetry(retryFirstSeconds);
        }
    }
    if (!wanted) {
        m_retry.cancel();
        m_retrying = false;
    }
    if (on && !isReady(prefs.dictationModel()) && !m_downloading)
        download();
}

// Waits for accessibility, backing off from 2 s to 60 s, then applies the preferences again.
// Attempts are always spaced, also when a tap fails although access is granted.
void LocalDictation::startAccessibilityRetry(double delay)
{
    m_retrying = true;
    m_retry = m_deps.clock.after(delay, [this, delay] {
        if (!m_deps.delivery.trusted()) {
            startAccessibilityRetry(std::min(delay * 2, retryLongestSeconds));
            return;
        }
        m_retrying = false;
        applyPreferences();
    });
}

QCoro::Task<> LocalDictation::download()
{
    m_downloading = true;
    std::weak_ptr<bool> alive = m_alive;
    PreferencesService &prefs = m_deps.preferences;
    if (!isReady(prefs.dictationModel())) {
        prefs.setDictationModel(DictationModelDownloading{0});
        m_deps.changed();
    }
    // A named callback, not a temporary inside the co_await expression (g++ 12 destroys such
    // temporaries badly).
    std::function<void(double)> progress = [self = QPointer<LocalDictation>(this)](double fraction) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, fraction] {
                if (self)
                    self->downloadProgress(fraction);
            },
            Qt::QueuedConnection);
    };
    auto result = co_await m_deps.models.installModel(progress);
    if (!alive.lock())
        co_return;
    if (result) {
        prefs.setDictationModel(DictationModelReady{});
        m_deps.changed();
        applyPreferences();
    } else {
        qCWarning(lcDictation, "Model download failed: %s", qUtf8Printable(result.error()));
        prefs.setDictationOn(false);
        prefs.setDictationModel(DictationModelMissing{});
        m_deps.changed();
    }
    m_downloading = false;
}

void LocalDictation::downloadProgress(double fraction)
{
    if (!m_downloading)
        return;
    const QDateTime now = m_deps.clock.now();
    if (!m_lastProgress.isNull() && m_lastProgress.msecsTo(now) <= qint64(progressIntervalSeconds * 1000))
        return;
    m_lastProgress = now;
    if (!isReady(m_deps.preferences.dictationModel())) {
        m_deps.preferences.setDictationModel(DictationModelDownloading{fraction});
        m_deps.changed();
    }
}

void LocalDictation::removeModel()
{
    if (m_downloading)
        m_deps.models.cancelInstall();
    unloadModels(m_deps.transcriber);
    m_deps.models.remove();
    m_deps.preferences.setDictationOn(false);
    m_deps.preferences.setDictationModel(DictationModelMissing{});
    m_deps.changed();
    applyPreferences();
}
