#pragma once

#include <QObject>
#include <QSet>

// Which browser processes record from a microphone now: the recording streams of processes whose
// program is one of the supported browsers. Main thread only.
class MicrophoneWatch : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Identifiers of the browsers' running recording streams.
    virtual QSet<quint32> browserStreams() const = 0;

Q_SIGNALS:
    // browserStreams() may have changed.
    void changed();
};
