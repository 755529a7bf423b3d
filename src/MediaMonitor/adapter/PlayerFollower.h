#pragma once

#include "MediaMonitor/adapter/PlayerReport.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

// Follows the MPRIS players on the session bus and reports the current one: the player that
// most recently started playing, else the one changed last. A change is reported once the
// debounce interval after it has passed (changes meanwhile go into the same report); the
// position is asked for at that moment. Runs on the sd-event loop the bus is attached to and
// wakes only for the bus's messages, its own reports and the commands it is given.
class PlayerFollower
{
public:
    using Output = std::function<void(const std::string &line)>;

    PlayerFollower(sd_bus *bus, sd_event *loop, uint64_t debounceMicros, bool diff, Output output);
    ~PlayerFollower();
    PlayerFollower(const PlayerFollower &) = delete;
    PlayerFollower &operator=(const PlayerFollower &) = delete;

    // Subscribes to the players' signals and asks the bus for the players there now.
    int start();
    // One command line: "send <2|4|5|6>", "seek <microseconds>" or "ping".
    void command(std::string_view line);

private:
    struct Player
    {
        std::string owner; // unique connection name
        std::string id;
        PlayerState state;
        uint64_t playingSince = 0; // order in which players started playing; 0 = not playing
        uint64_t touched = 0;      // order of the latest change
    };
    using Reply = std::function<void(PlayerFollower &, const std::string &name, Player &, sd_bus_message *reply)>;
    struct Call;

    static int onOwnerChanged(sd_bus_message *m, void *self, sd_bus_error *);
    static int onPropertiesChanged(sd_bus_message *m, void *self, sd_bus_error *);
    static int onSeeked(sd_bus_message *m, void *self, sd_bus_error *);
    static int onReply(sd_bus_message *m, void *call, sd_bus_error *);

    void addPlayer(const std::string &name, const std::string &owner);
    Player *playerOwnedBy(const char *owner);
    void touch(Player &p);
    Player *current(std::string *name);
    // Calls `member` of the player's object; `done` gets the reply (null for an error) if the
    // player is still the same connection when it comes. `append` adds the arguments.
    void ask(const std::string &name, const Player &p, const char *interface, const char *member,
             const std::function<int(sd_bus_message *)> &append, Reply done);
    // The same without waiting for an answer.
    void tell(const Player &p, const char *interface, const char *member,
              const std::function<int(sd_bus_message *)> &append);
    void schedule();
    void reportCurrent();
    void print(const std::string &line);

    sd_bus *m_bus;
    sd_event *m_loop;
    uint64_t m_debounceMicros;
    bool m_diff;
    Output m_output;
    sd_event_source *m_debounce = nullptr;
    sd_bus_slot *m_matches[3] = {};
    std::map<std::string, Player> m_players; // by bus name
    uint64_t m_order = 0;
    std::string m_lastPrinted;
};
