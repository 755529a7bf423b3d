#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The track the system is playing. Equality covers every field, the artwork bytes and the
// timestamp included, so a new measurement is a new value.
struct NowPlaying
{
    QString title;
    QString artist;
    std::optional<QByteArray> artwork; // encoded image data
    std::optional<double> duration;    // seconds; absent when the player reports none
    double elapsed = 0;                // position in seconds as it was at `timestamp`
    QDateTime timestamp;
    bool isPlaying = false;
    bool canShuffle = false;

    bool operator==(const NowPlaying &) const = default;

    // The position at `now`: elapsed, advanced by the time since `timestamp` while playing,
    // then held at 0 or more and at most `duration`. Without a duration the result is not
    // clamped at all, so a timestamp after `now` can give a negative position.
    double position(const QDateTime &now) const;
};

// An output or input device as the device menus show it. `name` is what people read, which two
// devices can share; `id` is the sound server's own name for it, the key by which a device is
// chosen and named current.
struct AudioDevice
{
    QString name;
    QString systemImage;
    QString id;

    bool operator==(const AudioDevice &) const = default;
};

// The audio devices and which are in use.
struct AudioRoute
{
    QList<AudioDevice> outputs;
    std::optional<QString> output; // id of the current output device
    QList<AudioDevice> inputs;
    std::optional<QString> input; // id of the current input device
    bool isMicInUse = false;

    bool operator==(const AudioRoute &) const = default;
};

// A command for the current player; the value is the command number the media adapter passes on.
enum class MediaCommand {
    togglePlayPause = 2,
    next = 4,
    previous = 5,
    toggleShuffle = 6,
};
int rawValue(MediaCommand command);
// The command with that number, or none for any other integer.
std::optional<MediaCommand> mediaCommandFromRaw(int value);
size_t qHash(MediaCommand command, size_t seed = 0);

// What the user must still allow before a browser call can be controlled.
enum class CallSetup {
    access,     // the application may not yet script the browser
    javascript, // the browser does not allow scripting its pages from outside
};
size_t qHash(CallSetup setup, size_t seed = 0);

// What the user can do to a call.
enum class CallAction {
    toggleMute,
    toggleCamera,
    leave,
};
size_t qHash(CallAction action, size_t seed = 0);

// A video call found in a browser tab. An absent flag equals only an absent flag.
struct Call
{
    QString code;    // the meeting code
    QString browser; // display name of the browser showing it
    std::optional<bool> isMicMuted;  // absent when it cannot be read
    std::optional<bool> isCameraOff; // absent when it cannot be read
    std::optional<CallSetup> setup;  // absent when nothing is left to allow

    bool operator==(const Call &) const = default;
};
