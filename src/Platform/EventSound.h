#pragma once

#include <QString>

// Short sounds of the desktop's sound theme, by their freedesktop sound names
// ("complete", "message-new-instant", ...).
//
// play() returns at once and never waits for the sound system. Where there is no sound theme,
// no sound of that name or no audio device, nothing is heard and nothing is reported.
class EventSound
{
public:
    virtual ~EventSound() = default;
    virtual void play(const QString &eventID) = 0;
};
