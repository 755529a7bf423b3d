#pragma once

#include "Dictation/DictationPorts.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <mutex>

// The microphone: the default input through QtMultimedia's QAudioSource, on a capture thread of
// its own, converted to 16 kHz mono float while recording. Each buffer's peak reaches the level
// callback on the main thread. Failing to open an input is reported as "no microphone" (Linux
// has no per-application microphone permission). startCapture and stopCapture are called on the
// main thread; each waits for the capture thread to open or close the input.
class QtAudioRecorder final : public QObject, public Recorder
{
    Q_OBJECT
public:
    explicit QtAudioRecorder(QObject *parent = nullptr);
    ~QtAudioRecorder() override;

    void setLevelCallback(std::function<void(float)> callback) override;
    std::optional<StartError> startCapture() override;
    Capture stopCapture() override;

private:
    class Worker;
    struct Shared
    {
        std::mutex mutex;
        std::vector<float> samples;
        float peak = 0;
        quint64 generation = 0; // levels of an earlier capture are not reported
    };
    void postLevel(quint64 generation, float peak);

    std::function<void(float)> m_onLevel = [](float) {};
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    QThread m_thread;
    Worker *m_worker = nullptr; // lives on m_thread
};
