#pragma once

#include "MediaMonitor/adapter/PlayerReport.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Follows the MPRIS players on the session bus and reports the current one: the player that
// most recently started playing, else the one changed last. A player is a bus connection: the
// MPRIS names one connection owns are one player. A change of what a report holds (which player
// is current, its identifier and reported properties, a seek of it) is reported once the
// debounce interval after it has passed (changes meanwhile go into the same report); a change of
// anything else (a volume, a player that is not and does not become current) makes no report.
// A report asks the player for its position unless a question to it is on its way already, and
// is printed when the answer comes, with the player's state of that moment, or after a short
// wait without it. An answer is printed only while its player is still the current one and no
// report of another player came after it. Runs on the sd-event loop the bus is attached to and
// wakes only for the bus's messages, its own reports and the commands it is given.
class PlayerFollower
{
public:
    using Output = std::function<void(const std::string &line)>;

    PlayerFollower(sd_bus *bus, sd_event *loop, uint64_t debounceMicros, bool diff, Output output);
    ~PlayerFollower();
    PlayerFollower(const PlayerFollower &) = delete;
    PlayerFollower &operator=(const PlayerFollower &) = delete;

    // Subscribes to the players' signals and asks the bus for the players there now; returns at
    // once, the answers come on the loop.
    int start();
    // One command line: "send <2|4|5|6>", "seek <microseconds>" or "ping". "ping" is answered at
    // once; the others wait until the players there at the start are known, so a command given
    // at once reaches one.
    void command(std::string_view line);

private:
    struct Player
    {
        std::set<std::string> names; // the MPRIS names its connection owns
        std::string desktopEntry;
        PlayerState state;
        uint64_t playingSince = 0; // order in which players started playing; 0 = not playing
        uint64_t touched = 0;      // order of the latest change
        // The position question on its way to it (its number; 0: none). A seek or another track
        // makes the answer to a question asked before it worthless: the question is forgotten.
        uint64_t asking = 0;
        // The position learnt last (from an answer or a seek): where it stood at `at` (monotonic
        // microseconds), and whether it has run on since.
        struct Position
        {
            int64_t micros = 0;
            uint64_t at = 0;
            bool running = false;
        };
        std::optional<Position> known;
    };
    // What a report says, but for the position: the current player (none: empty owner).
    struct Shown
    {
        std::string owner;
        std::string id;
        PlayerState state;
        bool operator==(const Shown &) const = default;
    };
    // The report waiting for its player's position, and whether it was printed without it.
    struct Waiting
    {
        std::string owner;
        bool printed = false;
    };
    using Reply = std::function<void(PlayerFollower &, Player &, sd_bus_message *reply)>;
    struct Call;
    struct Lookup;

    static int onOwnerChanged(sd_bus_message *m, void *self, sd_bus_error *);
    static int onPropertiesChanged(sd_bus_message *m, void *self, sd_bus_error *);
    static int onSeeked(sd_bus_message *m, void *self, sd_bus_error *);
    static int onReply(sd_bus_message *m, void *call, sd_bus_error *);
    static int onNames(sd_bus_message *m, void *self, sd_bus_error *);
    static int onNameOwner(sd_bus_message *m, void *lookup, sd_bus_error *);

    void addName(const std::string &name, const std::string &owner);
    void removeName(const std::string &name, const std::string &owner);
    Player *playerOwnedBy(const char *owner);
    // Takes a player's new reported state.
    void update(Player &p, PlayerState state);
    void touch(Player &p);
    Player *current(std::string *owner);
    Shown shown();
    // Asks the owners of the names there at the start, as many as may be on their way.
    void askOwners();
    // Whether the players there at the start are known: every name listed has its owner.
    bool startKnown() const;
    void lookedUp();
    void run(std::string_view line);
    // Calls `member` of the object of the player that `owner` is; `done` gets the reply (null for
    // an error) if that player is still there when it comes. `append` adds the arguments.
    // Returns false when the call could not be sent.
    bool ask(const std::string &owner, const char *interface, const char *member,
             const std::function<int(sd_bus_message *)> &append, Reply done);
    // The same without waiting for an answer.
    void tell(const std::string &owner, const char *interface, const char *member,
              const std::function<int(sd_bus_message *)> &append);
    // Arms the report for a change, when it changes what a report holds or `moved` (the current
    // player's position moved).
    void schedule(bool moved = false);
    void reportCurrent();
    void answered(Player &p, uint64_t question, sd_bus_message *reply);
    void positionLate();
    uint64_t now() const;
    // Where the player's position stands `at`, as far as it is known (0 when it is not).
    static int64_t estimate(const Player &p, uint64_t at);
    void printReport(const Player &p, int64_t positionMicros);
    void print(const std::string &line);

    sd_bus *m_bus;
    sd_event *m_loop;
    uint64_t m_debounceMicros;
    bool m_diff;
    Output m_output;
    sd_event_source *m_debounce = nullptr;
    sd_event_source *m_positionWait = nullptr; // armed only while a report waits for a position
    sd_bus_slot *m_matches[3] = {};
    std::map<std::string, Player> m_players; // by owner (unique connection name)
    uint64_t m_order = 0;
    uint64_t m_questions = 0;
    std::optional<Shown> m_shown; // what the latest report held
    std::optional<Waiting> m_waiting;
    std::string m_lastPrinted;
    // The names there at the start whose owner is still to be asked (the next one last), the
    // owner questions still unanswered, and whether the list of names has come; commands given
    // until all are answered wait in `m_held`.
    std::vector<std::string> m_unasked;
    size_t m_lookups = 0;
    bool m_listed = false;
    std::vector<std::string> m_held;
};
