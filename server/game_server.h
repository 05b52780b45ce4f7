#pragma once
// The game server process around ServerCore: the ENet host (3 channels, range-coder
// compression), the UDP status query on the game port + 1, the 10 Hz tick and the "[perf]" log
// line. `run` blocks on the calling thread until the stop flag is set, then saves everyone and
// closes the connections.
#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/config.h"
#include "server/core.h"

struct _ENetHost;
struct _ENetPeer;

namespace vel {

class GameServer : public Outbox {
  public:
    // Loads the economy, opens the database and binds both ports. Null with error on failure.
    static std::unique_ptr<GameServer> create(ServerConfig cfg, std::string* error);
    ~GameServer() override;

    void run(const std::atomic<bool>& stop);
    ServerCore& core() { return *core_; }

    void send(PeerId peer, uint8_t channel, bool reliable, const proto::Packet& p) override;
    void disconnect(PeerId peer) override;

  private:
    GameServer() = default;
    void service(double now);
    void answer_queries();

    ServerConfig cfg_;
    std::unique_ptr<ServerCore> core_;
    _ENetHost* host_ = nullptr;
    int query_fd_ = -1;
    std::unordered_map<PeerId, _ENetPeer*> peers_;
    PeerId next_peer_ = 1;
    double query_window_ = 0;
    int query_count_ = 0;
};

// Seconds of the monotonic clock.
double mono_seconds();

}  // namespace vel
