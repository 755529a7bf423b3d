#pragma once

#include "Platform/EventSound.h"

#include <QThread>

// EventSound through libcanberra. The sound system is reached on a thread of its own, made on
// the first play(): opening the connection to the sound server may take its time and must not
// hold up the caller. Nothing is tried while no sound server (PulseAudio, or PipeWire's pulse
// server) answers: the play is skipped and the next one asks again. A missing server, a failure
// to open or to play is logged once and otherwise ignored.
class CanberraEventSound final : public EventSound
{
public:
    // `applicationName` and `applicationID` tell the sound server who plays.
    CanberraEventSound(QString applicationName, QString applicationID);
    ~CanberraEventSound() override;

    void play(const QString &eventID) override;

private:
    class Player;

    QString m_applicationName;
    QString m_applicationID;
    QThread m_thread;
    Player *m_player = nullptr;
};
