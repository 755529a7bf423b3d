#include "Dictation/QtAudioRecorder.h"

#include "Dictation/SampleConverter.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>

namespace {
// Where QAudioSource pushes the captured bytes; runs on the capture thread.
class CaptureSink final : public QIODevice
{
public:
    std::function<void(const char *, qint64)> onData;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        onData(data, length);
        return length;
    }
};
}

class QtAudioRecorder::Worker final : public QObject
{
public:
    Worker(std::shared_ptr<Shared> shared, QtAudioRecorder *owner)
        : m_shared(std::move(shared))
        , m_owner(owner)
    {
    }

    std::optional<StartError> start(quint64 generation)
    {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return StartError{true, QStringLiteral("No microphone is connected.")};
        const QAudioFormat format = device.preferredFormat();
        auto converter = std::make_unique<SampleConverter>(format);
        if (!converter->isValid())
            return StartError{false, QStringLiteral("The microphone's audio format cannot be converted for dictation.")};

        m_converter = std::move(converter);
        m_generation = generation;
        m_sink = std::make_unique<CaptureSink>();
        m_sink->onData = [this](const char *data, qint64 length) { append(m_converter->convert(data, length)); };
        m_sink->open(QIODevice::WriteOnly);
        m_source = std::make_unique<QAudioSource>(device, format);
        // Small buffers keep the level lively; 1024 frames as the recogniser's callers expect.
        m_source->setBufferSize(format.bytesForFrames(1024) * 4);
        m_source->start(m_sink.get());
        if (m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
            const QString name = device.description();
            stop();
            return StartError{true, QStringLiteral("The microphone \"%1\" could not be opened.").arg(name)};
        }
        return std::nullopt;
    }

    void stop()
    {
        if (m_source) {
            m_source->stop();
            m_source.reset();
        }
        if (m_converter)
            append(m_converter->finish());
        m_sink.reset();
        m_converter.reset();
    }

private:
    void append(const std::vector<float> &samples)
    {
        const float peak = SampleConverter::peak(samples);
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->generation != m_generation)
                return;
            m_shared->samples.insert(m_shared->samples.end(), samples.begin(), samples.end());
            m_shared->peak = std::max(m_shared->peak, peak);
        }
        if (!samples.empty())
            m_owner->postLevel(m_generation, peak);
    }

    std::shared_ptr<Shared> m_shared;
    QtAudioRecorder *m_owner;
    quint64 m_generation = 0;
    std::unique_ptr<SampleConverter> m_converter;
    std::unique_ptr<CaptureSink> m_sink;
    std::unique_ptr<QAudioSource> m_source;
};

QtAudioRecorder::QtAudioRecorder(QObject *parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("dictation capture"));
    m_worker = new Worker(m_shared, this);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

QtAudioRecorder::~QtAudioRecorder()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void QtAudioRecorder::setLevelCallback(std::function<void(float)> callback)
{
    m_onLevel = callback ? std::move(callback) : [](float) {};
}

std::optional<Recorder::StartError> QtAudioRecorder::startCapture()
{
    quint64 generation = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->samples.clear();
        m_shared->peak = 0;
        generation = ++m_shared->generation;
    }
    std::optional<StartError> error;
    QMetaObject::invokeMethod(
        m_worker, [&, worker = m_worker] { error = worker->start(generation); }, Qt::BlockingQueuedConnection);
    return error;
}

Recorder::Capture QtAudioRecorder::stopCapture()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->stop(); }, Qt::BlockingQueuedConnection);
    std::lock_guard lock(m_shared->mutex);
    return Capture{m_shared->samples, m_shared->peak};
}

void QtAudioRecorder::postLevel(quint64 generation, float peak)
{
    // Called on the capture thread; the callback runs on the main thread, and only for the
    // capture that is still current.
    QMetaObject::invokeMethod(
        this,
        [this, generation, peak] {
            bool current = false;
            {
                std::lock_guard lock(m_shared->mutex);
                current = m_shared->generation == generation;
            }
            if (current)
                m_onLevel(peak);
        },
        Qt::QueuedConnection);
}
