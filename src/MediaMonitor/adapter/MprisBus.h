#pragma once

#include <cstdint>

// The names of the MPRIS D-Bus interface (org.mpris.MediaPlayer2) the adapter uses, and how long
// it waits for a player's answers.
namespace MprisBus {

inline constexpr const char *namePrefix = "org.mpris.MediaPlayer2.";
inline constexpr const char *objectPath = "/org/mpris/MediaPlayer2";
inline constexpr const char *rootInterface = "org.mpris.MediaPlayer2";
inline constexpr const char *playerInterface = "org.mpris.MediaPlayer2.Player";
inline constexpr const char *propertiesInterface = "org.freedesktop.DBus.Properties";
// A player that does not answer within this long is taken as having nothing to say.
inline constexpr uint64_t callTimeoutMicros = 5'000'000;
// How long a report waits for the player's position before it is printed without the answer
// (with the position last learnt, or none); the answer, when it comes, is printed after it.
inline constexpr uint64_t positionWaitMicros = 500'000;

}
