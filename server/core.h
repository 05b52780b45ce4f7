#pragma once
// The game server's core: sessions, accounts, the world state and snapshots, chat and every
// action. It knows nothing of sockets: the transport hands it connections and packets and it
// answers through an Outbox, so tests and the fuzz target drive it directly. Single-threaded:
// every call comes from the server's loop thread (the tick builds the snapshots on helper
// threads of its own, which only read). Nothing a client sends is trusted: packets are
// size-checked, fields type- and range-checked, every peer is rate-limited, and positions move at
// most at a bounded speed (the server's own teleports excepted), starting from a place the
// server offered. Its parts live in session.cpp (connections, hello, joining), movement.cpp
// (positions, snapshots, look relay), needs.cpp (the tick: needs, jail, jobs, saving) and
// account_record.cpp (the record a player is sent and applying committed outcomes).
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/net/protocol.h"
#include "game/records/economy.h"
#include "server/config.h"
#include "server/metrics.h"
#include "server/store.h"

namespace vel::server {

using PeerId = uint32_t;

class Outbox {
  public:
    virtual ~Outbox() = default;
    virtual void send(PeerId peer, uint8_t channel, bool reliable, const proto::Packet& p) = 0;
    // The same message to many: a transport may share one packet among them.
    virtual void send_many(std::span<const PeerId> peers, uint8_t channel, bool reliable,
                           const proto::Packet& p) {
        for (PeerId peer : peers)
            send(peer, channel, reliable, p);
    }
    // Closes the connection once what was queued for it has left.
    virtual void disconnect(PeerId peer) = 0;
    // Closes the connection at once. The core has already forgotten the peer; no disconnect
    // is reported for it.
    virtual void drop(PeerId peer) = 0;
};

struct TokenBucket {
    double rate = 1, burst = 1, tokens = 1, last = 0;
    TokenBucket() = default;
    TokenBucket(double r, double b) : rate(r), burst(b), tokens(b) {}
    bool ready(double now);  // refills; true when a token is there (none is taken)
    bool take(double now);
};

struct JobRun {
    std::string id;  // empty = no job
    int idx = 0;
    int64_t earned = 0;
    double started = 0;
};

struct Player {
    PeerId peer = 0;
    uint32_t address = 0;  // IPv4 address of the connection, network order
    uint16_t id = 0;
    bool joined = false;
    bool rejected = false;  // told why and being disconnected: nothing more is read
    double connected_at = 0, joined_at = 0, rejected_at = 0;
    AccountRow acct;  // the master copy while online
    proto::PlayerState state;
    Vec3d pos{};  // trusted position
    bool has_pos = false;
    bool placed = false;        // a first position has been taken (or put where the server offered)
    bool spawn_chosen = false;  // the session has taken its one spawn choice
    double last_state = 0;
    double move_budget = 0;      // metres the trusted position may still move, refilled over time
    double teleport_until = -1;  // a server teleport is in flight until then
    Vec3d teleport_to{};
    TokenBucket state_rate{30, 30}, chat_rate{1.5, 5}, action_rate{6, 12},
        look_rate{proto::LOOK_RATE, proto::LOOK_BURST};
    double last_rate_notice = -100;
    JobRun job;
    bool cuffed = false, hooded = false;
    // The health the client shows, followed from the effects sent to it (the server is the only
    // source of its changes): 0 or less means the player lies unconscious.
    double health = 100;
    int radio = 0;          // radio frequency, 0 = off
    size_t roster_at = 0;   // its place in the core's roster while joined
    double last_needs = 0;  // when hunger, thirst and jail time last went down
    double last_job_point = -100, last_respawn = -1000, last_tweet = -1000, last_starve = 0;
    double last_sms = -1000, last_sms_notice = -1000;
    int hunger_sent = 100, thirst_sent = 100;  // whole values last sent
    Json inbox = Json::array();
    uint32_t look_version = 0;  // bumped by every accepted look
    // A checked look that came in over the look rate: the latest one waits here and is taken
    // as soon as the rate allows (tick), so a burst of changes ends on the last one.
    std::optional<Json> pending_look;
    // Looks of others this player was sent: player id -> look version.
    std::unordered_map<uint16_t, uint32_t> looks_known;
    uint64_t look_serial = 0;  // the snapshot round by which its current look came
    // Who this player's last snapshot listed (their looks were checked then), and its round.
    std::vector<uint16_t> shown;
    uint64_t shown_serial = 0;
    proto::Packet look_packet;  // S_LOOK of the current look, made when first needed
    uint32_t look_packet_version = 0;
};

struct HouseState {
    int64_t owner = 0;
    std::string owner_name;
    Json vault = Json::object();
};

class Outcome;
class Workers;

class ServerCore {
  public:
    ServerCore(ServerConfig cfg, Economy eco, std::unique_ptr<Store> store, Outbox& out);
    ~ServerCore();

    // address: the connection's IPv4 address (network order), 0 when unknown.
    void on_connect(PeerId peer, double now, uint32_t address = 0);
    void on_message(PeerId peer, uint8_t channel, proto::Bytes data, double now);
    void on_disconnect(PeerId peer, double now);
    // Runs one server tick (call TICK_HZ times a second): snapshots, timers, periodic saves.
    void tick(double now);
    // Saves every online player; call before the process ends.
    void save_all();

    size_t online() const { return joined_count_; }
    // The status query answer: {"players", "max", "name", "version"}.
    std::string status_json() const;
    const ServerConfig& config() const { return cfg_; }
    const Economy& eco() const { return eco_; }
    Store& store() { return *store_; }
    Player* player_by_peer(PeerId peer);
    Player* player_by_id(uint16_t id);
    Player* player_by_name(const std::string& name);
    Player* player_by_account(int64_t account);
    // Joined players, in no particular order.
    std::vector<Player*> players();
    // The same without a copy: valid until the next join or leave.
    const std::vector<Player*>& roster() const { return roster_; }

    // --- used by chat, commands and actions ---
    void send(Player& p, uint8_t channel, bool reliable, const proto::Packet& pk);
    void send_many(std::span<Player* const> to, uint8_t channel, bool reliable,
                   const proto::Packet& pk);
    // One global "/o" line may go out now (server-wide bound); false when over it.
    bool take_ooc();
    void notice(Player& p, uint8_t kind, const std::string& text);
    void system_line(Player& p, const std::string& text);
    void send_account(Player& p, const Json& fx = Json::object());
    // Follows the player's health through the effects it is sent.
    static void follow_health(Player& p, const Json& fx);
    Json account_record(Player& p);
    // Marks a server-made move so the speed bound lets the client's next positions through.
    void teleport(Player& p, const Vec3d& to);
    // Nearest other joined player within range of p, or nullptr.
    Player* nearest_player(Player& p, double range);
    // True when p stands within range of a service spot of one of the kinds.
    bool near_spot(const Player& p, std::initializer_list<std::string_view> kinds,
                   double range) const;
    std::optional<Vec3d> nearest_spot(const Player& p, std::string_view kind, double range) const;
    bool in_group(const Player& p, std::string_view flag) const;  // "police", "medic"...
    std::map<std::string, HouseState>& houses() { return houses_; }
    std::map<std::string, int64_t>& factions() { return factions_; }
    std::deque<Json>& feed() { return feed_; }
    std::map<std::pair<std::string, std::string>, int64_t>& stock() { return stock_; }
    std::map<std::string, double>& cooldowns() { return cooldowns_; }
    // The write budget of player requests; false (nothing taken) when spent. Each account has
    // a share of its own inside the server-wide budget, and an account that has used up much
    // of its share leaves the last part of the server-wide budget to the others, so a few
    // accounts writing as fast as they may never crowd out the rest.
    // message: a text message or post, which also has a budget of its own.
    enum class Budget { ok, account_spent, server_busy };
    Budget take_write_budget(const Player& p, bool message);
    // The rate at which a name's inbox takes messages (a few a minute, bursts of ten).
    TokenBucket& inbox_rate(const std::string& name);
    // Sets a player's cuffs (kept in the account, so they survive a reconnect) and tells them.
    void set_cuffed(Player& p, bool cuffed);
    Vec3d hospital_for(const Player& p) const;
    Vec3d jail_pos() const;
    Vec3d jail_exit() const;
    double now() const { return now_; }
    int64_t unix_now() const;
    std::string new_plate();
    // Applies a committed outcome to the in-memory state and tells everyone concerned.
    void applied(Outcome& o);
    void log_action(const Player& p, std::string_view what);

    // Ends a joined player's session: saves it and tells everyone. The peer stays known.
    void leave(Player& p);

    // --- operators (ops.cpp) ---
    ServerMetrics metrics;
    // The store's commit, timed and counted in the metrics. With background commits it first
    // waits for those in flight, so that writes land in the order they were made.
    bool timed_commit(const Change& c);
    // Background commits (a store that offers them; see Store::commit_later): `submit` queues a
    // change and calls done on this thread once it is written; `busy` is true when a change
    // touches rows a queued one writes (its outcome would be based on what is about to change);
    // `finish_commits` delivers the results that arrived (all of them, waiting, when wait).
    bool background() const { return store_->background_commits(); }
    void submit(Change c, std::function<void(const Store::Done&)> done);
    bool busy(const Change& c) const;
    void finish_commits(bool wait = false);
    bool commits_in_flight() const { return !inflight_.empty(); }
    bool busy_account(int64_t id) const { return inflight_accounts_.count(id) > 0; }
    // Holds a request of a player whose earlier one is still being written, to run after it
    // (true); false when it may run now.
    bool defer_action(Player& p, proto::Bytes data);
    // The request being handled, so an outcome that finds another player's rows still being
    // written can put it back to run after them (`defer_current`; false when it cannot).
    struct CurrentRequest {
        ServerCore& core;
        int64_t account;
        std::string data;
        CurrentRequest(ServerCore& c, const Player& p, proto::Bytes d)
            : core(c), account(p.acct.id), data(reinterpret_cast<const char*>(d.data()), d.size()) {
            core.current_ = this;
        }
        ~CurrentRequest() { core.current_ = nullptr; }
    };
    bool defer_current(Player& p);
    // Reads houses, vaults and stock again (another server sharing the store changed them).
    void reload_shared();
    // The last checks before a hello joins: a ban, and the account's lease (it may be online
    // on another server). False when the connection was rejected.
    bool admit(Player& p, AccountRow& acct);
    // Adds the credits other servers sent to players online here. Never waits on the store
    // when none arrived.
    void apply_credits();
    // Administration. Each returns an error text, empty on success; `by` names the operator.
    std::string kick(const std::string& name, const std::string& by, const std::string& why);
    std::string ban(const std::string& name, const std::string& by, const std::string& why);
    std::string unban(const std::string& name, const std::string& by);
    std::string mute(const std::string& name, double seconds, const std::string& by);
    void announce(const std::string& text, const std::string& by);
    void save_now(const std::string& by);
    // True (and the player told so) while an operator has muted the player.
    bool muted(Player& p);

  private:
    void handle_hello(Player& p, proto::Bytes data);
    void reject(Player& p, const std::string& reason);
    void join(Player& p, AccountRow acct);
    void forget(PeerId peer);  // drops a connection that has not joined, at once
    // Why a connection that has not joined is closed.
    enum class Drop { hello_timeout, rejected, pending_of_address, pending_total };
    void close_pending(PeerId peer, Drop why);  // forgets and drops it
    void unpend(const Player& p);               // no longer waiting for its hello
    bool may_create_account(Player& p);
    // Places the server offers a fresh session to start at: spawns, the stored last position,
    // the player's house, the jail.
    // first: the session's first position, which may lie a little off the stored one.
    bool near_offered_place(const Player& p, const Vec3d& at, double range, bool first) const;
    void check_race_timers();
    void prune_maps();
    Json bounded_record(Json rec) const;
    void handle_state(Player& p, proto::Bytes data);
    void handle_look(Player& p, proto::Bytes data, double now);
    void apply_look(Player& p, Json look);
    void apply_pending_looks(double now);
    void handle_action(Player& p, proto::Bytes data);
    void handle_chat(Player& p, proto::Bytes data);
    void send_snapshots();
    void announce_arrivals();
    void update_needs(Player& p, double dt);
    void save_positions();
    uint16_t alloc_id();
    void apply_leaders();

    ServerConfig cfg_;
    Economy eco_;
    double max_speed_ = 70;  // the economy's rule, read for every state
    std::unique_ptr<Store> store_;
    Outbox& out_;
    std::unordered_map<PeerId, std::unique_ptr<Player>> peers_;
    std::unordered_map<uint16_t, Player*> by_id_;
    std::vector<Player*> roster_;  // the joined players of by_id_, for quick walks
    std::unordered_map<int64_t, Player*> by_account_;
    std::unordered_map<std::string, Player*> by_name_;
    size_t joined_count_ = 0;
    uint16_t next_id_ = 1;
    std::map<std::string, HouseState> houses_;
    std::map<std::string, int64_t> factions_;
    std::deque<Json> feed_;
    Json feed_view_ = Json::array();  // what of the feed the records carry
    void refresh_feed_view();
    std::map<std::pair<std::string, std::string>, int64_t> stock_;
    std::map<std::string, double> cooldowns_;  // named global cooldowns (a store robbed...)
    std::unordered_map<std::string, TokenBucket> inbox_rates_;
    std::unordered_map<int64_t, TokenBucket> account_writes_;  // per account
    // Connections not joined yet, per address, oldest first.
    std::unordered_map<uint32_t, std::deque<PeerId>> pending_;
    size_t pending_total_ = 0;
    std::unordered_map<uint32_t, TokenBucket> new_accounts_;  // per address
    TokenBucket all_new_accounts_, writes_, message_writes_, ooc_lines_;
    std::vector<PeerId> fanout_;  // scratch of send_many
    // The snapshot builders' threads and their scratch, kept from tick to tick.
    std::unique_ptr<Workers> workers_;
    std::vector<proto::Packet> snap_packets_;
    std::vector<std::vector<uint64_t>> snap_scratch_;
    std::vector<std::vector<uint32_t>> snap_chosen_;  // per worker
    std::vector<std::vector<uint32_t>> snap_stamps_;  // per worker: ids of the last snapshot
    std::vector<uint32_t> snap_tokens_;               // per worker
    std::vector<std::vector<uint32_t>> snap_looks_;   // per receiver: sources whose look is due
    uint64_t snap_serial_ = 0;                        // snapshot rounds so far
    // Arrivals since the last tick, in order: announced to everyone in one S_JOIN per tick.
    std::vector<std::pair<uint16_t, std::string>> arrivals_;
    std::unordered_map<int64_t, double> muted_until_;  // account -> end of the mute (core clock)
    struct InFlight {
        std::vector<int64_t> accounts;
        std::vector<std::string> keys;  // "h:" house, "f:" faction, "s:" stock entry
        std::function<void(const Store::Done&)> done;
    };
    std::map<uint64_t, InFlight> inflight_;
    std::unordered_map<int64_t, int> inflight_accounts_;
    std::unordered_map<std::string, int> inflight_keys_;
    CurrentRequest* current_ = nullptr;
    struct Deferred {
        std::string data;  // the request message
        double since = 0;  // when it first came
    };
    std::unordered_map<int64_t, std::deque<Deferred>> deferred_;  // account -> requests
    const Deferred* replaying_ = nullptr;  // a deferred request runs: before those behind it
    double now_ = 0, last_tick_ = -1, last_save_ = 0, last_restock_ = 0, last_prune_ = 0;
};

}  // namespace vel::server
