// nuvek-media-adapter: follows the MPRIS players on the session bus and prints the state of the
// current one as one JSON object per line, {"payload": {...}}, on standard output. Commands come
// as lines on standard input: "send <n>" (2 play/pause, 4 next, 5 previous, 6 shuffle),
// "seek <microseconds>" and "ping" (answered at once with {"pong":true}). It ends when its parent
// ends (parent-death signal, and the end of standard input) so it never outlives the application.
//
// Usage: nuvek-media-adapter stream [--no-diff] [--debounce=<ms>]

#include "MediaMonitor/adapter/PlayerFollower.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void writeLine(const std::string &line)
{
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(STDOUT_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the application has gone; the end of input follows
        done += size_t(n);
    }
}

struct Input
{
    sd_event *loop;
    PlayerFollower *follower;
    std::string pending;
};

int onInput(sd_event_source *, int fd, uint32_t, void *userdata)
{
    auto *input = static_cast<Input *>(userdata);
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return 0;
    if (n <= 0)
        return sd_event_exit(input->loop, 0);
    input->pending.append(buffer, size_t(n));
    size_t lf;
    while ((lf = input->pending.find('\n')) != std::string::npos) {
        input->follower->command(std::string_view(input->pending).substr(0, lf));
        input->pending.erase(0, lf + 1);
    }
    if (input->pending.size() > 4096)
        input->pending.clear(); // no command is that long
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: nuvek-media-adapter stream [--no-diff] [--debounce=<ms>]\n");
    return 2;
}

}

int main(int argc, char **argv)
{
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 0; // the parent ended before the signal was armed

    if (argc < 2 || std::string_view(argv[1]) != "stream")
        return usage();
    int debounceMs = 100;
    bool diff = true;
    for (int i = 2; i < argc; ++i) {
        const std::string_view a = argv[i];
        constexpr std::string_view debounce = "--debounce=";
        if (a == "--no-diff") {
            diff = false;
        } else if (a.substr(0, debounce.size()) == debounce) {
            int ms = 0;
            std::from_chars(a.data() + debounce.size(), a.data() + a.size(), ms);
            debounceMs = std::clamp(ms, 0, 10000);
        }
    }

    sd_event *loop = nullptr;
    sd_bus *bus = nullptr;
    if (sd_event_default(&loop) < 0)
        return 1;
    if (sd_bus_open_user(&bus) < 0 || sd_bus_attach_event(bus, loop, SD_EVENT_PRIORITY_NORMAL) < 0) {
        std::fprintf(stderr, "nuvek-media-adapter: no session bus\n");
        return 1;
    }
    // Without its bus the adapter has nothing to report: it ends, and is started again.
    sd_bus_set_exit_on_disconnect(bus, 1);

    int status = 0;
    {
        PlayerFollower follower(bus, loop, uint64_t(debounceMs) * 1000, diff, &writeLine);
        Input input{loop, &follower, {}};
        sd_event_source *reader = nullptr;
        // Standard input that cannot be watched (a regular file, /dev/null) has no commands to
        // give and no end to wait for: the adapter stops as at the end of its input.
        if (follower.start() < 0) {
            std::fprintf(stderr, "nuvek-media-adapter: cannot follow the players\n");
            status = 1;
        } else if (sd_event_add_io(loop, &reader, STDIN_FILENO, EPOLLIN, &onInput, &input) >= 0) {
            status = sd_event_loop(loop) < 0 ? 1 : 0;
        }
        sd_event_source_disable_unref(reader);
    }
    sd_bus_flush_close_unref(bus);
    sd_event_unref(loop);
    return status;
}
