#pragma once
// The game server process around ServerCore: the ENet host (3 channels, range-coder
// compression), the UDP status query on the game port + 1, the 10 Hz tick and the "[perf]" log
// line. It holds a lock on its data folder for its lifetime, so a second server on the same
// folder refuses to start. `run` blocks on the calling thread until the stop flag is set, then
// saves everyone and closes the connections.
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/enet_host.h"
#include "server/config.h"
#include "server/core.h"
#include "server/ops_http.h"

namespace vel::server {

class GameServer : public Outbox {
  public:
    // Loads the economy, opens the database and binds both ports. Null with error on failure.
    static std::unique_ptr<GameServer> create(ServerConfig cfg, std::string* error);
    ~GameServer() override;

    void run(const std::atomic<bool>& stop);
    ServerCore& core() { return *core_; }
    // Ports the operator endpoints listen on (0 when off).
    int metrics_port() const { return metrics_ ? metrics_->port() : 0; }
    int admin_port() const { return admin_ ? admin_->port() : 0; }

    void send(PeerId peer, uint8_t channel, bool reliable, const proto::Packet& p) override;
    void send_many(std::span<const PeerId> peers, uint8_t channel, bool reliable,
                   const proto::Packet& p) override;
    // Called for every datagram that asks for a new connection, before ENet gives it a slot.
    void admit_handshake(const ENetAddress& from);
    void disconnect(PeerId peer) override;
    void drop(PeerId peer) override;

  private:
    GameServer() = default;
    void service(double now);
    void handle(ENetEvent& ev, double now);  // one event of the host
    void answer_queries();
    void drop_backed_up_peers();
    std::string open_operator_endpoints();  // ops_wiring.cpp
    void add_admin_actions();
    void expire_handshakes(double now);
    // Chat goes out with the tick's snapshots, in the same datagrams: a line to everyone online
    // would otherwise cost a datagram per player of its own. Order on the channel is kept.
    void hold(ENetPacket* pk, std::span<const PeerId> peers);
    void send_held();
    void close_handshakes();
    // When a peer slot was first seen in its handshake (0 = not in one), by slot.
    double& handshake_since(const ENetPeer* peer) {
        return handshake_since_[size_t(peer - host_->peers)];
    }

    ServerConfig cfg_;
    std::unique_ptr<ServerCore> core_;
    EnetHostPtr host_;
    int query_fd_ = -1;
    int lock_fd_ = -1;
    std::unordered_map<PeerId, ENetPeer*> peers_;
    PeerId next_peer_ = 1;
    std::vector<double> handshake_since_;  // -1: in closing_
    std::vector<ENetPeer*> closing_;       // handshakes to close
    uint64_t handshakes_closed_ = 0;       // since the last [perf] line
    struct Held {
        ENetPacket* packet;
        size_t first, count;  // its receivers in held_to_
    };
    std::vector<Held> held_;
    std::vector<PeerId> held_to_;
    struct QuerySender {
        TokenBucket rate;
        double last_seen = -100;
    };
    std::unordered_map<uint32_t, QuerySender> query_senders_;  // per address
    // Replies to addresses not heard from in the last second, and to the others.
    TokenBucket query_fresh_, query_again_;
    std::unique_ptr<class Backups> backups_;
    std::unique_ptr<MetricsEndpoint> metrics_;
    std::unique_ptr<AdminEndpoint> admin_;
    std::atomic<bool> stop_asked_{false};  // by an operator
};

// The economy file to load: the configured one, or when none was given and the default is
// missing (the server started outside the checkout), the one packaged beside the program.
std::string economy_file(const ServerConfig& cfg, const std::string& program_dir);
// The folder of the running program ("" when unknown).
std::string program_dir();

// Opens the configured store: the SQLite file or the PostgreSQL URL of cfg.db_path.
std::unique_ptr<Store> open_store(const ServerConfig& cfg, std::string* error);

// Seconds of the monotonic clock.
double mono_seconds();

}  // namespace vel::server
