#pragma once

#include "Dictation/DictationPorts.h"
#include "Dictation/SpeechRecogniser.h"

#include <QCoroSignal>
#include <QObject>

// Stand-ins for the dictation controller's ports: each records what the controller asks of it
// and answers what the test sets.

// A signal a fake waits on until the test opens it.
class FakeDictationGate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

struct FakeRecorder final : Recorder
{
    std::function<void(float)> level;
    std::optional<StartError> failStart;
    float peak = 0.5f;
    size_t samples = 32000;
    int starts = 0, stops = 0;
    bool capturing = false;
    void setLevelCallback(std::function<void(float)> callback) override { level = std::move(callback); }
    std::optional<StartError> startCapture() override
    {
        if (failStart)
            return failStart;
        ++starts;
        capturing = true;
        return std::nullopt;
    }
    Capture stopCapture() override
    {
        ++stops;
        capturing = false;
        return Capture{std::vector<float>(samples, 0.1f), peak};
    }
};

// Answers at once unless `hold` is set; warm-ups (one second of silence) are counted apart.
struct FakeTranscriber final : SpeechTranscriber
{
    Result<QString, QString> answer = QStringLiteral("hello world");
    bool hold = false;
    FakeDictationGate gate;
    int warmUps = 0, calls = 0, unloads = 0;
    QStringList lastWords;
    QCoro::Task<Result<QString, QString>> transcribe(std::vector<float> samples, QStringList words) override
    {
        if (samples.size() == 16000 && samples[0] == 0.f) {
            ++warmUps;
            co_return QString();
        }
        ++calls;
        lastWords = words;
        if (hold)
            co_await qCoro(&gate, &FakeDictationGate::opened);
        Result<QString, QString> copy = answer;
        co_return copy;
    }
    QCoro::Task<> unload() override
    {
        ++unloads;
        co_return;
    }
};

struct FakeDelivery final : TextDelivery
{
    bool isTrusted = true;
    std::optional<qint64> front = 42;
    FocusVerdict focus = FocusVerdict::acceptsText;
    SpaceVerdict space = SpaceVerdict::noSpace;
    QStringList pasted, copied;
    bool trusted() override { return isTrusted; }
    std::optional<qint64> frontmostProcess() override { return front; }
    FocusVerdict focusAcceptsText(qint64) override { return focus; }
    SpaceVerdict needsLeadingSpace(qint64) override { return space; }
    void pasteText(const QString &text) override { pasted << text; }
    void copyText(const QString &text) override { copied << text; }
};

struct FakeTaps final : KeyTapInstaller
{
    struct Tap final : KeyTap
    {
        FakeTaps &owner;
        explicit Tap(FakeTaps &o) : owner(o) { ++owner.live; }
        ~Tap() override { --owner.live; }
        void setRecording(bool r) override { owner.recording = r; }
    };
    bool refuse = false;
    int installs = 0, live = 0;
    bool recording = false;
    std::optional<Hotkey> hotkey;
    KeyTapCallbacks callbacks;
    std::unique_ptr<KeyTap> install(const Hotkey &h, KeyTapCallbacks c) override
    {
        if (refuse)
            return nullptr;
        ++installs;
        hotkey = h;
        callbacks = std::move(c);
        return std::make_unique<Tap>(*this);
    }
};

struct FakeModels final : ModelStore
{
    bool complete = true;
    FakeDictationGate gate;
    std::optional<QString> failWith;
    std::function<void(double)> progress;
    int installs = 0, removes = 0;
    bool cancelled = false;
    bool isModelComplete() override { return complete; }
    QCoro::Task<Result<void, QString>> installModel(std::function<void(double)> p) override
    {
        ++installs;
        progress = std::move(p);
        co_await qCoro(&gate, &FakeDictationGate::opened);
        if (cancelled)
            co_return Failure{QStringLiteral("cancelled")};
        if (failWith)
            co_return Failure{*failWith};
        co_return Result<void, QString>();
    }
    void cancelInstall() override
    {
        cancelled = true;
        Q_EMIT gate.opened();
    }
    void remove() override { ++removes; }
};
