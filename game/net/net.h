#pragma once
// The network session: the process-wide `Net`, alive from first use to program exit, across
// the launcher and the game scene. It connects to one game server over ENet, performs the hello
// handshake, keeps the tables of the other players' names, looks and latest states, sends the
// local player's state ten times a second while online and turns every server message into an
// event.
//
// Reach it with Net(). Main thread only: update() services the host without blocking; only the
// host-name lookup inside join() blocks its caller. Failure events are raised inside the call
// that causes them (join, update), so listeners subscribe before calling.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec3.hpp>

#include "engine/core/json.h"
#include "engine/core/signal.h"
#include "engine/net/enet_host.h"
#include "game/net/protocol.h"

namespace vel {

class Player;
class ProfileStore;

class NetSession {
  public:
    enum class State { OFFLINE, CONNECTING, HELLO, ONLINE };

    static constexpr int JOIN_TIMEOUT_MS = 8000;  // from join() to the welcome
    static constexpr int EVENTS_PER_FRAME = 256;  // network events handled per update
    static constexpr double SEND_INTERVAL = 1.0 / proto::TICK_HZ;
    static constexpr float RUN_SPEED = 5.5f;   // m/s of horizontal speed above which we run
    static constexpr float WALK_SPEED = 0.4f;  // ... and above which we walk

    // What the latest snapshot says of another player.
    struct Other {
        glm::vec3 position{0.0f};
        float yaw = 0.0f;  // radians
        uint8_t anim = proto::ANIM_IDLE;
        uint8_t weapon = 0;
    };

    NetSession() = default;
    ~NetSession();
    NetSession(const NetSession&) = delete;
    NetSession& operator=(const NetSession&) = delete;

    State state = State::OFFLINE;
    uint16_t my_id = 0;
    std::string my_name;
    std::string server_name;
    std::string server_addr;
    uint16_t server_port = proto::PORT;
    uint16_t max_players = 0;
    uint16_t online_count = 0;
    double server_time_of_day = -1.0;
    std::map<uint16_t, std::string> names;
    std::map<uint16_t, Json> looks;
    std::map<uint16_t, Other> others;
    uint64_t snapshot_serial = 0;

    // Where the hello's device token comes from; unset: the profile store's. Tests that run
    // two sessions in one process give the second its own.
    std::function<std::string()> device_token;

    Signal<> joined;
    Signal<const std::string&> join_failed;
    Signal<const std::string&> disconnected;
    Signal<uint16_t, uint8_t, const std::string&, const std::string&> chat_received;
    Signal<uint16_t, const std::string&> player_joined;
    Signal<uint16_t> player_left;
    Signal<uint16_t> look_changed;
    Signal<const Json&> account_changed;
    Signal<uint8_t, const std::string&> notice;

    bool is_online() const { return state == State::ONLINE; }

    // Leaves any session, then resolves the address (a literal IPv4 address or a host name)
    // and starts connecting. Failures raise join_failed during the call and leave OFFLINE.
    void join(const std::string& address, uint16_t port, const std::string& name);
    // Disconnects cleanly (the server sees the disconnect at once) and forgets the tables and
    // the account record. Raises nothing.
    void leave();

    // The player whose state is sent while online; null stops sending. The owner clears it
    // before the player goes away.
    void set_local_player(Player* p) { local_player_ = p; }
    Player* local_player() const { return local_player_; }

    // Online only; "owned" is left out. Looks leave no faster than the server takes them
    // (proto::LOOK_RATE a second, LOOK_BURST at once, paced a little slower for jitter): one
    // asked for while none may leave waits, replaced by any later one, and leaves from update()
    // when the rate allows, so the latest look always arrives.
    void send_look(const Json& look);
    bool look_waiting() const { return pending_look_.has_value(); }
    uint64_t looks_sent() const { return looks_sent_; }
    void action(const Json& request);  // offline: an error notice, nothing sent
    // Makes this session the store's way online: its money moves go through action() while
    // the session is online (the process-wide Net() serves Game() from its first use). The
    // session unhooks itself from the store when destroyed; the store must outlive it.
    void serve_profile(ProfileStore& store);
    void send_chat(std::string_view text);  // online only; the first CHAT_MAX + 6 characters

    // Per frame: services the host, runs the join deadline and sends the state.
    void update(double dt);

    // The state message for a player (position, model heading, animation code, weapon).
    static proto::PlayerState state_of(const Player& p);

    // Traffic counters since the process started (diagnostics and benchmarks).
    uint64_t bytes_sent() const { return bytes_sent_; }
    uint64_t bytes_received() const { return bytes_received_; }
    uint64_t messages_dropped() const { return messages_dropped_; }

    // Handles one server message as if it had arrived (the packet, type byte included).
    // update() calls it for every packet; tests and the fuzz target call it directly.
    void handle_message(proto::Bytes packet);

  private:
    void _lose(const std::string& reason);
    void _close(bool forget_account);
    void _send(uint8_t channel, const proto::Packet& bytes, bool reliable);
    void _fail(const std::string& reason);
    void _dropped(std::string_view what);

    EnetHostPtr host_;
    ENetPeer* peer_ = nullptr;
    int64_t deadline_ms_ = 0;
    double send_accum_ = 0.0;
    bool leave_asked_ = false;
    Player* local_player_ = nullptr;
    void _reset_look_rate();
    bool _take_look_token();
    std::optional<Json> pending_look_;
    double look_tokens_ = proto::LOOK_BURST;
    double look_clock_ = 0.0;  // seconds of update() time, for the look rate
    double look_last_ = 0.0;
    uint64_t looks_sent_ = 0;
    ProfileStore* served_ = nullptr;
    uint64_t bytes_sent_ = 0, bytes_received_ = 0, messages_dropped_ = 0;
};

// The process-wide network session.
NetSession& Net();

}  // namespace vel
