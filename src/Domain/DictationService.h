#pragma once

#include "Domain/DictationValues.h"

#include <QList>
#include <QObject>

// The dictation controller as its views see it. Read-only and observable through the NOTIFY
// signals. Main thread only. The application may run without one.
class DictationService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(DictationState state READ state NOTIFY stateChanged)
    Q_PROPERTY(float level READ level NOTIFY levelChanged)
    Q_PROPERTY(bool micAllowed READ micAllowed NOTIFY micAllowedChanged)
    Q_PROPERTY(QList<DictationEntry> history READ history NOTIFY historyChanged)
public:
    virtual DictationState state() const = 0;
    // The microphone level while recording: the peak of the latest audio buffer.
    virtual float level() const = 0;
    // False once microphone access is refused or restricted.
    virtual bool micAllowed() const = 0;
    // The dictation history, newest first.
    virtual QList<DictationEntry> history() const = 0;

Q_SIGNALS:
    void stateChanged();
    void levelChanged();
    void micAllowedChanged();
    void historyChanged();

protected:
    explicit DictationService(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
