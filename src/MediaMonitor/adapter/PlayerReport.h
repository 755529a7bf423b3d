#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the adapter knows of one MPRIS player (the properties of org.mpris.MediaPlayer2.Player
// that it reports) and the line it prints for it.
struct PlayerState
{
    std::string playbackStatus;
    bool shuffle = false;
    // Metadata
    std::string title;
    std::vector<std::string> artists;
    std::optional<int64_t> lengthMicros;
    std::string artUrl;
    std::string trackId;

    bool operator==(const PlayerState &) const = default;

    void clearMetadata()
    {
        title.clear();
        artists.clear();
        lengthMicros.reset();
        artUrl.clear();
        trackId.clear();
    }
};

namespace PlayerReport {

// {"payload":{...}} for the player known as `id`, at position `positionMicros` measured at `now`
// (wall-clock time), followed by a line feed. Keys: "bundleIdentifier", "title" (left out when
// empty), "artist" (the artists joined with ", ", left out when empty), "duration" (seconds, only
// for a positive length), "elapsedTime" (seconds, never negative), "timestamp" (`now` to the
// millisecond), "playing", "shuffle" and "artworkUrl" (left out when empty).
std::string payloadLine(const PlayerState &state, std::string_view id, int64_t positionMicros,
                        const timespec &now);
// {"payload":{}}: no player.
std::string emptyPayloadLine();
// The answer to "ping".
std::string pongLine();

// ISO 8601 in UTC with milliseconds, e.g. 2026-03-02T09:00:00.250Z.
std::string timestampText(const timespec &now);

// The identifier by which a player is known: its desktop entry when it names one, otherwise its
// bus name without the MPRIS prefix and any ".instance…" suffix.
std::string playerId(std::string_view busName, std::string_view desktopEntry);

}
