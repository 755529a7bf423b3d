#include "MediaMonitor/adapter/PlayerFollower.h"

#include "MediaMonitor/adapter/BusRead.h"
#include "MediaMonitor/adapter/MprisBus.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <vector>

namespace {

using namespace MprisBus;

// How many questions for the owners of the names there at the start may be on their way at once:
// enough that the bus always has some to answer while the adapter waits its turn on a loaded
// machine (a few dozen took it twice as long there), few enough that their answers are read long
// before their time limit.
constexpr size_t kOwnerQuestions = 256;

// The bus filters these, so only the players' own messages wake the adapter.
constexpr const char *kMatches[] = {
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
    "member='NameOwnerChanged',arg0namespace='org.mpris.MediaPlayer2'",
    "type='signal',path='/org/mpris/MediaPlayer2',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',arg0='org.mpris.MediaPlayer2.Player'",
    "type='signal',path='/org/mpris/MediaPlayer2',interface='org.mpris.MediaPlayer2.Player',member='Seeked'",
};

// Sends `call`; `handler` gets the answer (or the error after the timeout) with `data`, which the
// bus frees once the answer is handled or the bus closes.
template<typename T>
int callWith(sd_bus *bus, sd_bus_message *call, sd_bus_message_handler_t handler, T *data)
{
    sd_bus_slot *slot = nullptr;
    const int r = sd_bus_call_async(bus, &slot, call, handler, data, callTimeoutMicros);
    sd_bus_message_unref(call);
    if (r < 0) {
        delete data;
        return r;
    }
    sd_bus_slot_set_destroy_callback(slot, [](void *p) { delete static_cast<T *>(p); });
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    return 0;
}

bool isPlayerName(const char *name)
{
    return name && std::strncmp(name, namePrefix, std::strlen(namePrefix)) == 0;
}

bool isPlaying(const PlayerState &state)
{
    return state.playbackStatus == "Playing";
}

void arm(sd_event_source *source, uint64_t afterMicros)
{
    sd_event_source_set_time_relative(source, afterMicros);
    sd_event_source_set_enabled(source, SD_EVENT_ONESHOT);
}

bool armed(sd_event_source *source)
{
    int enabled = SD_EVENT_OFF;
    sd_event_source_get_enabled(source, &enabled);
    return enabled != SD_EVENT_OFF;
}

}

struct PlayerFollower::Call
{
    PlayerFollower *self;
    std::string owner;
    Reply done;
};

struct PlayerFollower::Lookup
{
    PlayerFollower *self;
    std::string name;
};

PlayerFollower::PlayerFollower(sd_bus *bus, sd_event *loop, uint64_t debounceMicros, bool diff, Output output)
    : m_bus(bus)
    , m_loop(loop)
    , m_debounceMicros(debounceMicros)
    , m_diff(diff)
    , m_output(std::move(output))
{
}

PlayerFollower::~PlayerFollower()
{
    for (sd_bus_slot *&slot : m_matches)
        slot = sd_bus_slot_unref(slot);
    sd_event_source_disable_unref(m_debounce);
    sd_event_source_disable_unref(m_positionWait);
}

int PlayerFollower::start()
{
    int r = sd_event_add_time_relative(m_loop, &m_debounce, CLOCK_MONOTONIC, m_debounceMicros, 1000,
                                       [](sd_event_source *, uint64_t, void *self) {
                                           static_cast<PlayerFollower *>(self)->reportCurrent();
                                           return 0;
                                       },
                                       this);
    if (r < 0)
        return r;
    r = sd_event_add_time_relative(m_loop, &m_positionWait, CLOCK_MONOTONIC, positionWaitMicros, 1000,
                                   [](sd_event_source *, uint64_t, void *self) {
                                       static_cast<PlayerFollower *>(self)->positionLate();
                                       return 0;
                                   },
                                   this);
    if (r < 0)
        return r;
    sd_event_source_set_enabled(m_positionWait, SD_EVENT_OFF);
    sd_bus_message_handler_t handlers[] = {&onOwnerChanged, &onPropertiesChanged, &onSeeked};
    for (size_t i = 0; i < std::size(kMatches); ++i) {
        if ((r = sd_bus_add_match_async(m_bus, &m_matches[i], kMatches[i], handlers[i], nullptr, this)) < 0)
            return r;
    }
    // Asked after the subscriptions, which the bus therefore has in place when it answers. Nothing
    // here waits for an answer: a bus crowded with names, or slow to answer, must not keep the
    // adapter from its commands (a "ping" unanswered gets it killed).
    return sd_bus_call_method_async(m_bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "ListNames", &onNames, this, "");
}

int PlayerFollower::onNames(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    auto *self = static_cast<PlayerFollower *>(userdata);
    const char *name = nullptr;
    if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_enter_container(m, 'a', "s") > 0) {
        while (sd_bus_message_read_basic(m, 's', &name) > 0) {
            if (isPlayerName(name))
                self->m_unasked.emplace_back(name);
        }
    }
    // Kept backwards, so that taking them from the back asks them in the bus's order.
    std::reverse(self->m_unasked.begin(), self->m_unasked.end());
    self->m_listed = true;
    self->askOwners();
    self->lookedUp();
    return 0;
}

void PlayerFollower::askOwners()
{
    // A question's time limit runs from when it is sent, and its answer is read after the answers
    // to those sent before it. Thousands sent at once took a loaded machine longer than the limit
    // to read, and each name whose answer was read too late (though it had come in time) was
    // dropped, and the player owning it never known.
    while (m_lookups < kOwnerQuestions && !m_unasked.empty()) {
        std::string name = std::move(m_unasked.back());
        m_unasked.pop_back();
        sd_bus_message *call = nullptr;
        if (sd_bus_message_new_method_call(m_bus, &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", "GetNameOwner")
                < 0
            || sd_bus_message_append(call, "s", name.c_str()) < 0) {
            sd_bus_message_unref(call);
            continue;
        }
        if (callWith(m_bus, call, &onNameOwner, new Lookup{this, std::move(name)}) >= 0)
            ++m_lookups;
    }
    if (m_unasked.empty())
        std::vector<std::string>().swap(m_unasked); // thousands of names need not stay held
}

int PlayerFollower::onNameOwner(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    auto *lookup = static_cast<Lookup *>(userdata);
    PlayerFollower &self = *lookup->self;
    const char *owner = nullptr;
    // A name that changed owner meanwhile has been handled by its signal, which the bus sent
    // before this answer; adding what the answer says again changes nothing.
    if (!sd_bus_message_is_method_error(m, nullptr) && sd_bus_message_read_basic(m, 's', &owner) > 0 && owner) {
        self.addName(lookup->name, owner);
        self.schedule();
    }
    --self.m_lookups;
    self.askOwners();
    self.lookedUp();
    return 0;
}

bool PlayerFollower::startKnown() const
{
    return m_listed && m_lookups == 0 && m_unasked.empty();
}

void PlayerFollower::lookedUp()
{
    if (!startKnown())
        return;
    std::vector<std::string> held;
    held.swap(m_held);
    for (const std::string &line : held)
        run(line);
}

int PlayerFollower::onOwnerChanged(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    auto *self = static_cast<PlayerFollower *>(userdata);
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    if (sd_bus_message_read(m, "sss", &name, &oldOwner, &newOwner) < 0 || !isPlayerName(name))
        return 0;
    if (oldOwner && *oldOwner)
        self->removeName(name, oldOwner);
    if (newOwner && *newOwner)
        self->addName(name, newOwner);
    self->schedule();
    return 0;
}

int PlayerFollower::onPropertiesChanged(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    auto *self = static_cast<PlayerFollower *>(userdata);
    Player *p = self->playerOwnedBy(sd_bus_message_get_sender(m));
    const char *interface = nullptr;
    if (!p || sd_bus_message_read_basic(m, 's', &interface) <= 0 || std::strcmp(interface, playerInterface) != 0)
        return 0;
    PlayerState state = p->state;
    if (BusRead::playerProperties(m, state) < 0)
        return 0;
    // Properties named as invalidated are no longer known.
    if (sd_bus_message_enter_container(m, 'a', "s") > 0) {
        const char *key = nullptr;
        while (sd_bus_message_read_basic(m, 's', &key) > 0) {
            if (std::strcmp(key, "Metadata") == 0)
                state.clearMetadata();
            else if (std::strcmp(key, "PlaybackStatus") == 0)
                state.playbackStatus.clear();
            else if (std::strcmp(key, "Shuffle") == 0)
                state.shuffle = false;
        }
    }
    // A change of what is not reported (a volume, a property said again) is no change of the
    // player: it neither makes it the one changed last nor asks for a report.
    if (state == p->state)
        return 0;
    self->update(*p, std::move(state));
    self->schedule();
    return 0;
}

int PlayerFollower::onSeeked(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    auto *self = static_cast<PlayerFollower *>(userdata);
    Player *p = self->playerOwnedBy(sd_bus_message_get_sender(m));
    if (!p)
        return 0;
    // The signal says where the player now stands; an answer to a question asked before the
    // seek would say where it stood.
    int64_t position = 0;
    if (sd_bus_message_read_basic(m, 'x', &position) > 0)
        p->known = Player::Position{position, self->now(), isPlaying(p->state)};
    else
        p->known.reset();
    p->asking = 0;
    self->touch(*p);
    self->schedule(self->current(nullptr) == p);
    return 0;
}

int PlayerFollower::onReply(sd_bus_message *m, void *userdata, sd_bus_error *)
{
    auto *call = static_cast<Call *>(userdata);
    PlayerFollower &self = *call->self;
    auto it = self.m_players.find(call->owner);
    if (it == self.m_players.end())
        return 0; // the player went
    call->done(self, it->second, sd_bus_message_is_method_error(m, nullptr) ? nullptr : m);
    return 0;
}

PlayerFollower::Player *PlayerFollower::playerOwnedBy(const char *owner)
{
    if (!owner)
        return nullptr;
    auto it = m_players.find(owner);
    return it == m_players.end() ? nullptr : &it->second;
}

void PlayerFollower::addName(const std::string &name, const std::string &owner)
{
    // A connection has one object at the MPRIS path whatever names it owns (a player whose
    // plugin is loaded twice owns two), so its names are one player: asked once, and the signals
    // of that connection are its own.
    const auto [it, added] = m_players.try_emplace(owner);
    Player &p = it->second;
    if (!p.names.insert(name).second || !added)
        return;
    p.touched = ++m_order;
    const auto interfaceArgument = [](const char *interface) {
        return [interface](sd_bus_message *call) { return sd_bus_message_append(call, "s", interface); };
    };
    ask(owner, propertiesInterface, "GetAll", interfaceArgument(rootInterface),
        [](PlayerFollower &self, Player &p, sd_bus_message *reply) {
            if (reply && BusRead::desktopEntry(reply, p.desktopEntry) >= 0)
                self.schedule();
        });
    ask(owner, propertiesInterface, "GetAll", interfaceArgument(playerInterface),
        [](PlayerFollower &self, Player &p, sd_bus_message *reply) {
            PlayerState state = p.state;
            if (reply && BusRead::playerProperties(reply, state) >= 0) {
                self.update(p, std::move(state));
                self.schedule();
            }
        });
}

void PlayerFollower::removeName(const std::string &name, const std::string &owner)
{
    auto it = m_players.find(owner);
    if (it == m_players.end())
        return;
    Player &p = it->second;
    p.names.erase(name);
    if (p.names.empty())
        m_players.erase(it);
}

bool PlayerFollower::ask(const std::string &owner, const char *interface, const char *member,
                         const std::function<int(sd_bus_message *)> &append, Reply done)
{
    sd_bus_message *call = nullptr;
    if (sd_bus_message_new_method_call(m_bus, &call, owner.c_str(), objectPath, interface, member) < 0)
        return false;
    if (append(call) < 0) {
        sd_bus_message_unref(call);
        return false;
    }
    return callWith(m_bus, call, &onReply, new Call{this, owner, std::move(done)}) >= 0;
}

void PlayerFollower::tell(const std::string &owner, const char *interface, const char *member,
                          const std::function<int(sd_bus_message *)> &append)
{
    sd_bus_message *call = nullptr;
    if (sd_bus_message_new_method_call(m_bus, &call, owner.c_str(), objectPath, interface, member) < 0)
        return;
    if (append(call) >= 0 && sd_bus_message_set_expect_reply(call, 0) >= 0)
        sd_bus_send(m_bus, call, nullptr);
    sd_bus_message_unref(call);
}

void PlayerFollower::update(Player &p, PlayerState state)
{
    if (state.trackId != p.state.trackId || state.title != p.state.title) {
        // Another track: where the last one stood says nothing of this one.
        p.known.reset();
        p.asking = 0;
    } else if (p.known && isPlaying(state) != p.known->running) {
        const uint64_t at = now();
        p.known = Player::Position{estimate(p, at), at, isPlaying(state)};
    }
    p.state = std::move(state);
    touch(p);
}

void PlayerFollower::touch(Player &p)
{
    p.touched = ++m_order;
    if (p.state.playbackStatus != "Playing")
        p.playingSince = 0;
    else if (p.playingSince == 0)
        p.playingSince = m_order;
}

PlayerFollower::Player *PlayerFollower::current(std::string *owner)
{
    // The player the desktop would regard as the media source: the one that most recently
    // started playing; when none plays, the one changed last.
    std::map<std::string, Player>::iterator best = m_players.end();
    for (auto it = m_players.begin(); it != m_players.end(); ++it) {
        if (it->second.playingSince
            && (best == m_players.end() || it->second.playingSince > best->second.playingSince))
            best = it;
    }
    if (best == m_players.end()) {
        for (auto it = m_players.begin(); it != m_players.end(); ++it) {
            if (best == m_players.end() || it->second.touched > best->second.touched)
                best = it;
        }
    }
    if (best == m_players.end())
        return nullptr;
    if (owner)
        *owner = best->first;
    return &best->second;
}

PlayerFollower::Shown PlayerFollower::shown()
{
    Shown out;
    if (const Player *p = current(&out.owner)) {
        out.id = PlayerReport::playerId(*p->names.begin(), p->desktopEntry);
        out.state = p->state;
    }
    return out;
}

void PlayerFollower::schedule(bool moved)
{
    if (!moved && m_shown && shown() == *m_shown)
        return; // nothing a report holds has changed
    if (!armed(m_debounce))
        arm(m_debounce, m_debounceMicros); // else a report is due already and will include this change
}

void PlayerFollower::reportCurrent()
{
    m_shown = shown();
    std::string owner;
    Player *p = current(&owner);
    if (!p) {
        m_waiting.reset();
        sd_event_source_set_enabled(m_positionWait, SD_EVENT_OFF);
        print(PlayerReport::emptyPayloadLine());
        return;
    }
    // The position is not signalled while it runs; it is asked for with the report, and a
    // question still on its way to the player serves this report as well: a player slower to
    // answer than it changes would otherwise never be printed. The report waits for the answer a
    // short while at most, from the first report of this player that is still unprinted.
    if (!m_waiting || m_waiting->owner != owner || m_waiting->printed || !armed(m_positionWait))
        arm(m_positionWait, positionWaitMicros);
    m_waiting = Waiting{owner, false};
    if (p->asking)
        return;
    const uint64_t question = ++m_questions;
    const auto position = [](sd_bus_message *call) {
        return sd_bus_message_append(call, "ss", playerInterface, "Position");
    };
    if (ask(owner, propertiesInterface, "Get", position,
            [question](PlayerFollower &self, Player &p, sd_bus_message *reply) { self.answered(p, question, reply); }))
        p->asking = question;
}

void PlayerFollower::answered(Player &p, uint64_t question, sd_bus_message *reply)
{
    if (p.asking != question)
        return; // asked before a seek or another track
    p.asking = 0;
    std::optional<int64_t> position;
    if (reply)
        BusRead::variantInteger(reply, position);
    if (position)
        p.known = Player::Position{*position, now(), isPlaying(p.state)};
    // A player may answer late or only at the time limit, after another one became current and
    // was reported: then the answer has no report to go to (a change since has one of its own).
    if (!m_waiting || playerOwnedBy(m_waiting->owner.c_str()) != &p || current(nullptr) != &p)
        return;
    const bool printed = m_waiting->printed;
    m_waiting.reset();
    sd_event_source_set_enabled(m_positionWait, SD_EVENT_OFF);
    if (position)
        printReport(p, *position);
    else if (!printed)
        printReport(p, estimate(p, now()));
}

void PlayerFollower::positionLate()
{
    if (!m_waiting || m_waiting->printed)
        return;
    const Player *p = playerOwnedBy(m_waiting->owner.c_str());
    if (!p || current(nullptr) != p)
        return; // the report of the player now current is due
    m_waiting->printed = true;
    printReport(*p, estimate(*p, now()));
}

uint64_t PlayerFollower::now() const
{
    uint64_t usec = 0;
    sd_event_now(m_loop, CLOCK_MONOTONIC, &usec);
    return usec;
}

int64_t PlayerFollower::estimate(const Player &p, uint64_t at)
{
    if (!p.known)
        return 0;
    const Player::Position &k = *p.known;
    if (!k.running || at <= k.at)
        return k.micros;
    const uint64_t ran = at - k.at;
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    return ran > uint64_t(most) || k.micros > most - int64_t(ran) ? most : k.micros + int64_t(ran);
}

void PlayerFollower::printReport(const Player &p, int64_t positionMicros)
{
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    print(PlayerReport::payloadLine(p.state, PlayerReport::playerId(*p.names.begin(), p.desktopEntry), positionMicros,
                                    wall));
}

void PlayerFollower::print(const std::string &line)
{
    if (m_diff && line == m_lastPrinted)
        return;
    m_lastPrinted = line;
    m_output(line);
}
