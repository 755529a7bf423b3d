#include "MediaMonitor/adapter/PlayerReport.h"

#include "MediaMonitor/adapter/AdapterJson.h"

#include <algorithm>
#include <cstdio>

namespace PlayerReport {

namespace {
constexpr std::string_view kNamePrefix = "org.mpris.MediaPlayer2.";
}

std::string payloadLine(const PlayerState &state, std::string_view id, int64_t positionMicros, const timespec &now)
{
    JsonObjectWriter payload;
    payload.addText("bundleIdentifier", id);
    if (!state.title.empty())
        payload.addText("title", state.title);
    std::string artists;
    for (size_t i = 0; i < state.artists.size(); ++i)
        artists += (i ? ", " : "") + state.artists[i];
    if (!artists.empty())
        payload.addText("artist", artists);
    if (state.lengthMicros && *state.lengthMicros > 0)
        payload.addNumber("duration", double(*state.lengthMicros) / 1e6);
    payload.addNumber("elapsedTime", double(std::max<int64_t>(positionMicros, 0)) / 1e6);
    // The position is measured to the millisecond; a timestamp cut to whole seconds would put
    // the shown position up to a second off.
    payload.addText("timestamp", timestampText(now));
    payload.addBool("playing", state.playbackStatus == "Playing");
    payload.addBool("shuffle", state.shuffle);
    if (!state.artUrl.empty())
        payload.addText("artworkUrl", state.artUrl);
    return JsonObjectWriter().addJson("payload", payload.text()).text() + '\n';
}

std::string emptyPayloadLine()
{
    return "{\"payload\":{}}\n";
}

std::string pongLine()
{
    return "{\"pong\":true}\n";
}

std::string timestampText(const timespec &now)
{
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char buffer[96]; // room for any int in every field
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(now.tv_nsec / 1'000'000));
    return buffer;
}

std::string playerId(std::string_view busName, std::string_view desktopEntry)
{
    if (!desktopEntry.empty())
        return std::string(desktopEntry);
    std::string_view id = busName;
    if (id.substr(0, kNamePrefix.size()) == kNamePrefix)
        id.remove_prefix(kNamePrefix.size());
    const size_t instance = id.find(".instance");
    if (instance != std::string_view::npos && instance > 0)
        id = id.substr(0, instance);
    return std::string(id);
}

}
