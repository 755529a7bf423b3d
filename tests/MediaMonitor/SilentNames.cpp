// media-silent-names <count>: owns org.mpris.MediaPlayer2.silent0 … silent<count-1> on the session
// bus from one connection and never answers a call to them. Prints "ready" once it owns them all,
// then reads its input to the end without reading the bus again, and ends.

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
// Requests on their way at once. Many are answered together (one at a time, thousands of names
// take seconds), but not all: a request's time limit runs from when it is sent, and with
// thousands waiting their turn a loaded machine ran out of it.
constexpr int kRequests = 256;

struct Requests
{
    sd_bus *bus = nullptr;
    int count = 0;
    int sent = 0;
    int pending = 0;
    int failed = 0;
};

void requestMore(Requests &requests);

int onRequested(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    auto *requests = static_cast<Requests *>(userdata);
    --requests->pending;
    if (sd_bus_message_is_method_error(m, nullptr))
        ++requests->failed;
    requestMore(*requests);
    return 0;
}

void requestMore(Requests &requests)
{
    while (requests.failed == 0 && requests.pending < kRequests && requests.sent < requests.count) {
        const std::string name = "org.mpris.MediaPlayer2.silent" + std::to_string(requests.sent++);
        if (sd_bus_request_name_async(requests.bus, nullptr, name.c_str(), 0, &onRequested, &requests) < 0)
            ++requests.failed;
        else
            ++requests.pending;
    }
}
}

int main(int argc, char **argv)
{
    Requests requests;
    requests.count = argc > 1 ? std::atoi(argv[1]) : 0;
    if (requests.count <= 0 || sd_bus_open_user(&requests.bus) < 0)
        return 2;
    requestMore(requests);
    while (requests.pending > 0) {
        const int r = sd_bus_process(requests.bus, nullptr);
        if (r < 0)
            return 1;
        if (r == 0 && sd_bus_wait(requests.bus, UINT64_MAX) < 0)
            return 1;
    }
    if (requests.failed > 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    char buffer[256];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    sd_bus_unref(requests.bus);
    return 0;
}
