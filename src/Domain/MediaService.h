#pragma once

#include "Domain/AsyncStream.h"
#include "Domain/MediaValues.h"

#include <optional>

// The system's media player and audio devices. Not observable; main thread only.
class MediaService
{
public:
    virtual ~MediaService() = default;

    // Latest stream: only the most recent request receives values; none means nothing is
    // playing. Requesting it starts the media watcher, so request it once.
    virtual AsyncStream<std::optional<NowPlaying>> nowPlaying() = 0;

    // Latest stream: the audio route each time it is published. Requesting it starts nothing.
    virtual AsyncStream<AudioRoute> route() = 0;

    // Performs the command on the current player.
    virtual void send(MediaCommand command) = 0;

    // Moves the current player's playback position to `position` seconds.
    virtual void seek(double position) = 0;

    // Makes the device of that id (AudioDevice::id) the default output (also for system sounds) /
    // the default input. The route is published again afterwards.
    virtual void selectOutput(const QString &deviceId) = 0;
    virtual void selectInput(const QString &deviceId) = 0;

protected:
    MediaService() = default;
    Q_DISABLE_COPY_MOVE(MediaService)
};
