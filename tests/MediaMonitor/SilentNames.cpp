// media-silent-names <count>: owns org.mpris.MediaPlayer2.silent0 … silent<count-1> on the session
// bus from one connection and never answers a call to them. Prints "ready" once it owns them all,
// then reads its input to the end without reading the bus again, and ends.

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
struct Requests
{
    int pending = 0;
    int failed = 0;
};
}

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    sd_bus *bus = nullptr;
    if (count <= 0 || sd_bus_open_user(&bus) < 0)
        return 2;
    Requests requests;
    // Asked all at once and answered together: one at a time, thousands of names take seconds.
    for (int i = 0; i < count; ++i) {
        const std::string name = "org.mpris.MediaPlayer2.silent" + std::to_string(i);
        const int r = sd_bus_request_name_async(
            bus, nullptr, name.c_str(), 0,
            [](sd_bus_message *m, void *userdata, sd_bus_error *) {
                auto *state = static_cast<Requests *>(userdata);
                --state->pending;
                if (sd_bus_message_is_method_error(m, nullptr))
                    ++state->failed;
                return 0;
            },
            &requests);
        if (r < 0)
            return 1;
        ++requests.pending;
    }
    while (requests.pending > 0) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return 1;
        if (r == 0 && sd_bus_wait(bus, UINT64_MAX) < 0)
            return 1;
    }
    if (requests.failed > 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    sd_bus_unref(bus);
    return 0;
}
