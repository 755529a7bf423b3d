#pragma once

#include "Dictation/DictationPorts.h"
#include "Dictation/History.h"
#include "Dictation/SpeechRecogniser.h"
#include "Domain/DictationService.h"
#include "Platform/Clock.h"

#include <QPointer>

#include <map>

class PreferencesService;

// The dictation engine: a hot key becomes a recording, the recording text, and the text is
// pasted into the application that was frontmost when the recording stopped (or left on the
// clipboard). It also follows the dictation settings: the hot-key tap exists only while
// dictation is on with a ready model, and a missing model is downloaded when dictation is on.
//
// A press held 0.3 s or longer records until release; a shorter press toggles. Escape (or a
// chord on a lone-modifier hot key) drops a recording. A recording stops by itself after 300 s;
// the models are unloaded 900 s after the last recording. Outcomes show for 1.5 s (copied),
// 3 s (no speech) or 6 s (other failures); each carries a generation so a reset overtaken by a
// newer recording, outcome or paste does nothing.
class LocalDictation final : public DictationService
{
    Q_OBJECT
public:
    static constexpr double holdSeconds = 0.3;
    static constexpr double recordingLimitSeconds = 300;
    static constexpr double unloadAfterSeconds = 900;
    static constexpr float speechPeak = 0.05f;
    static constexpr double recentPasteSeconds = 600;
    static constexpr int sampleRate = 16000;

    struct Dependencies
    {
        QString dataFolder; // holds the history file (the models folder's parent)
        PreferencesService &preferences;
        Clock &clock;
        Recorder &recorder;
        SpeechTranscriber &transcriber;
        TextDelivery &delivery;
        KeyTapInstaller &taps;
        ModelStore &models;
        std::function<void()> changed; // after every write to the preferences or the history file
    };

    // Loads the history and checks that a model marked present is complete. Installs no tap:
    // call applyPreferences() once after creation.
    explicit LocalDictation(Dependencies deps, QObject *parent = nullptr);
    ~LocalDictation() override;

    DictationState state() const override { return m_state; }
    float level() const override { return m_level; }
    bool micAllowed() const override { return m_micAllowed; }
    QList<DictationEntry> history() const override { return m_history; }

    // Installs, replaces or removes the tap after the preferences changed, and starts the
    // model download when dictation is on without a ready model.
    void applyPreferences();
    void removeModel();

    void deleteEntry(const QUuid &id);
    void clearHistory();
    // Pastes an entry's text 0.3 s later (or copies it without accessibility).
    void pasteAgain(const QUuid &id);

    // The tap's callbacks (public for the tap and tests).
    void hotkeyDown();
    void hotkeyUp();
    void cancelDictation();

private:
    void startRecording();
    void stopRecording();
    Recorder::Capture finishCapture();
    QCoro::Task<> transcribeAndDeliver(std::vector<float> samples, QList<DictationWord> words,
                                       std::optional<qint64> target);
    void deliverText(const QString &text, std::optional<qint64> target, double seconds);
    void scheduleReset(const DictationState &outcome);
    void updateLevel(float peak);
    void setState(const DictationState &state);
    void setLevel(float level);
    void setMicAllowed(bool allowed);
    void writeHistory();
    QStringList currentBoostWords() const;

    void startAccessibilityRetry(double delay);
    QCoro::Task<> download();
    void downloadProgress(double fraction);

    Dependencies m_deps;
    History m_file;
    DictationState m_state = DictationIdle{};
    float m_level = 0;
    bool m_micAllowed = true;
    QList<DictationEntry> m_history;

    ClockTimer m_limit;
    ClockTimer m_unload;
    ClockTimer m_reset;
    std::map<quint64, ClockTimer> m_pastesAgain;
    quint64 m_nextPasteAgain = 0;
    std::optional<std::pair<qint64, QDateTime>> m_lastPaste;
    qint64 m_shown = 0;

    std::unique_ptr<KeyTap> m_tap;
    std::optional<Hotkey> m_tapHotkey;
    ClockTimer m_retry;
    bool m_retrying = false;
    bool m_downloading = false;
    QDateTime m_lastProgress; // null: never
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
