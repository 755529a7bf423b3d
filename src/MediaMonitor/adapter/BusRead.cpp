#include "MediaMonitor/adapter/BusRead.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

namespace BusRead {

namespace {

using Member = std::function<int(std::string_view key, std::string_view contents)>;

// Enters the variant at the current position; `contents` gets its signature.
int enterVariant(sd_bus_message *m, std::string_view &contents)
{
    char type = 0;
    const char *signature = nullptr;
    int r = sd_bus_message_peek_type(m, &type, &signature);
    if (r < 0)
        return r;
    if (r == 0 || type != SD_BUS_TYPE_VARIANT || !signature)
        return -EBADMSG;
    contents = signature;
    return sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, signature);
}

int skip(sd_bus_message *m, std::string_view contents)
{
    return sd_bus_message_skip(m, std::string(contents).c_str());
}

int text(sd_bus_message *m, std::string_view contents, std::optional<std::string> &out)
{
    if (contents != "s" && contents != "o")
        return skip(m, contents);
    const char *value = nullptr;
    const int r = sd_bus_message_read_basic(m, contents[0], &value);
    if (r > 0 && value)
        out = value;
    return r < 0 ? r : 0;
}

int texts(sd_bus_message *m, std::string_view contents, std::vector<std::string> &out)
{
    if (contents == "s") {
        std::optional<std::string> one;
        const int r = text(m, contents, one);
        if (one)
            out.push_back(*one);
        return r;
    }
    if (contents != "as")
        return skip(m, contents);
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "s");
    if (r < 0)
        return r;
    const char *value = nullptr;
    while ((r = sd_bus_message_read_basic(m, 's', &value)) > 0)
        out.emplace_back(value);
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

template<typename T>
int readNumber(sd_bus_message *m, char type, std::optional<int64_t> &out)
{
    T value{};
    const int r = sd_bus_message_read_basic(m, type, &value);
    if (r <= 0)
        return r;
    if constexpr (std::is_floating_point_v<T>) {
        // Doubles past ±2^63 (and NaN) have no 64-bit integer.
        if (std::isfinite(value) && std::fabs(value) < 9.2e18)
            out = std::llround(value);
    } else if constexpr (std::is_same_v<T, uint64_t>) {
        if (value <= uint64_t(std::numeric_limits<int64_t>::max()))
            out = int64_t(value);
    } else {
        out = int64_t(value);
    }
    return 0;
}

int integer(sd_bus_message *m, std::string_view contents, std::optional<int64_t> &out)
{
    if (contents.size() == 1) {
        switch (contents[0]) {
        case 'x': return readNumber<int64_t>(m, 'x', out);
        case 't': return readNumber<uint64_t>(m, 't', out);
        case 'i': return readNumber<int32_t>(m, 'i', out);
        case 'u': return readNumber<uint32_t>(m, 'u', out);
        case 'n': return readNumber<int16_t>(m, 'n', out);
        case 'q': return readNumber<uint16_t>(m, 'q', out);
        case 'y': return readNumber<uint8_t>(m, 'y', out);
        case 'd': return readNumber<double>(m, 'd', out);
        default: break;
        }
    }
    return skip(m, contents);
}

// Reads the a{sv} at the current position, calling `member` inside each member's variant;
// `member` reads or skips the value.
int dictionary(sd_bus_message *m, const Member &member)
{
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    if (r <= 0)
        return r < 0 ? r : -EBADMSG;
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char *key = nullptr;
        if ((r = sd_bus_message_read_basic(m, 's', &key)) <= 0)
            return r < 0 ? r : -EBADMSG;
        std::string_view contents;
        if ((r = enterVariant(m, contents)) < 0)
            return r;
        if ((r = member(key, contents)) < 0)
            return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) // the variant
            return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) // the entry
            return r;
    }
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

int metadata(sd_bus_message *m, PlayerState &state)
{
    state.clearMetadata();
    return dictionary(m, [&](std::string_view key, std::string_view contents) {
        std::optional<std::string> value;
        int r;
        if (key == "xesam:title") {
            r = text(m, contents, value);
            state.title = value.value_or(std::string());
        } else if (key == "xesam:artist") {
            r = texts(m, contents, state.artists);
        } else if (key == "mpris:length") {
            r = integer(m, contents, state.lengthMicros);
        } else if (key == "mpris:artUrl") {
            r = text(m, contents, value);
            state.artUrl = value.value_or(std::string());
        } else if (key == "mpris:trackid") {
            r = text(m, contents, value);
            state.trackId = value.value_or(std::string());
        } else {
            r = skip(m, contents);
        }
        return r;
    });
}

}

int variantText(sd_bus_message *m, std::optional<std::string> &out)
{
    std::string_view contents;
    int r = enterVariant(m, contents);
    if (r < 0 || (r = text(m, contents, out)) < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

int variantInteger(sd_bus_message *m, std::optional<int64_t> &out)
{
    std::string_view contents;
    int r = enterVariant(m, contents);
    if (r < 0 || (r = integer(m, contents, out)) < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

int playerProperties(sd_bus_message *m, PlayerState &state)
{
    PlayerState next = state;
    const int r = dictionary(m, [&](std::string_view key, std::string_view contents) {
        if (key == "PlaybackStatus") {
            std::optional<std::string> status;
            const int r = text(m, contents, status);
            next.playbackStatus = status.value_or(std::string());
            return r;
        }
        if (key == "Shuffle") {
            if (contents != "b")
                return skip(m, contents);
            int value = 0;
            const int r = sd_bus_message_read_basic(m, 'b', &value);
            next.shuffle = value != 0;
            return r < 0 ? r : 0;
        }
        if (key == "Metadata" && contents == "a{sv}")
            return metadata(m, next);
        return skip(m, contents);
    });
    if (r >= 0)
        state = std::move(next);
    return r;
}

int desktopEntry(sd_bus_message *m, std::string &out)
{
    return dictionary(m, [&](std::string_view key, std::string_view contents) {
        if (key != "DesktopEntry")
            return skip(m, contents);
        std::optional<std::string> value;
        const int r = text(m, contents, value);
        out = value.value_or(std::string());
        return r;
    });
}

}
