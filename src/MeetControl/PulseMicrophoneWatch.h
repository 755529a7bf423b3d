#pragma once

#include "MeetControl/MicrophoneWatch.h"

#include <QString>

#include <atomic>

struct pa_context;
struct pa_threaded_mainloop;

// MicrophoneWatch on PulseAudio (or PipeWire's pulse server): the uncorked recording streams
// (source outputs) whose process is a supported browser. It follows the server's source-output
// events; nothing is polled. Without a server it stays empty and says so once.
class PulseMicrophoneWatch final : public MicrophoneWatch
{
    Q_OBJECT
public:
    // `server` empty: the default server.
    explicit PulseMicrophoneWatch(QString server = {}, QObject *parent = nullptr);
    ~PulseMicrophoneWatch() override;

    bool start();
    QSet<quint32> browserStreams() const override { return m_streams; }

    // Whether a stream with these properties belongs to a browser (its program's file name, or
    // else its application name).
    static bool isBrowser(const QString &processBinary, const QString &applicationName);

private:
    friend struct PulseWatchCallbacks;
    void publish(const QSet<quint32> &streams);

    QString m_server;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    QSet<quint32> m_streams;
    QSet<quint32> m_collecting; // mainloop thread only
    bool m_listing = false;     // mainloop thread only
    bool m_listAgain = false;   // mainloop thread only
    std::atomic<bool> m_toldNoServer{false};
};
