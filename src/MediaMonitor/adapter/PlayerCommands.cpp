// The commands the adapter is given on its standard input.
#include "MediaMonitor/adapter/MprisBus.h"
#include "MediaMonitor/adapter/PlayerFollower.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace {

// Commands given before the players are known wait; a few are enough for what a person clicks.
constexpr size_t kHeldCommands = 16;

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])))
            ++j;
        if (j > i)
            out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

}

void PlayerFollower::command(std::string_view line)
{
    const std::vector<std::string_view> parts = words(line);
    if (parts.size() == 1 && parts[0] == "ping") {
        m_output(PlayerReport::pongLine());
        return;
    }
    if (startKnown()) {
        run(line);
    } else if (m_held.size() < kHeldCommands) {
        m_held.emplace_back(line);
    }
}

void PlayerFollower::run(std::string_view line)
{
    const std::vector<std::string_view> parts = words(line);
    std::string owner;
    Player *p = current(&owner);
    if (parts.size() != 2 || !p)
        return;
    int64_t argument = 0;
    const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), argument);
    if (error != std::errc() || end != parts[1].data() + parts[1].size())
        return;
    const auto none = [](sd_bus_message *) { return 0; };
    if (parts[0] == "send") {
        switch (argument) {
        case 2: tell(owner, MprisBus::playerInterface, "PlayPause", none); break;
        case 4: tell(owner, MprisBus::playerInterface, "Next", none); break;
        case 5: tell(owner, MprisBus::playerInterface, "Previous", none); break;
        case 6: {
            const int shuffle = p->state.shuffle ? 0 : 1;
            tell(owner, MprisBus::propertiesInterface, "Set", [shuffle](sd_bus_message *call) {
                return sd_bus_message_append(call, "ssv", MprisBus::playerInterface, "Shuffle", "b", shuffle);
            });
            break;
        }
        default: break;
        }
    } else if (parts[0] == "seek") {
        const std::string track = p->state.trackId;
        if (!sd_bus_object_path_is_valid(track.c_str()))
            return;
        tell(owner, MprisBus::playerInterface, "SetPosition", [&track, argument](sd_bus_message *call) {
            return sd_bus_message_append(call, "ox", track.c_str(), argument);
        });
    }
}
