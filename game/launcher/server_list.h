#pragma once
// The game servers of the launcher configuration with their live status: one UDP status query
// ("VMQ?" to the game port + 1) per server and cycle, the first datagram on the query's socket
// taken as the JSON reply, 3 s to answer. Host names resolve on the calling thread at the start
// of a cycle. Main thread; sockets are polled without blocking.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/net/udp_socket.h"

namespace vel {

struct ServerStatus {
    int players = -1;  // -1 not yet answered, -2 offline
    int max = 500;
    int ping = -1;  // ms
    bool ok = false;
};

// A server entry's fields with their defaults.
struct ServerEntry {
    std::string name, host, platform;
    int port = 7777;
    int max = 500;
    static ServerEntry from(const Json& j);
    // An empty host or the "SEU_IP" placeholder: not configured.
    bool configured() const;
};

class ServerList {
  public:
    static constexpr double CYCLE_SECONDS = 8.0;
    static constexpr int64_t TIMEOUT_MS = 3000;

    // Replaces the list (a configuration merge) and resets every status.
    void set_servers(const Json& servers);
    const std::vector<ServerEntry>& servers() const { return servers_; }
    const std::vector<ServerStatus>& statuses() const { return status_; }
    std::vector<ServerStatus>& statuses() { return status_; }

    // Closes pending queries and sends a fresh one to every server.
    void start_cycle(int64_t now_ms);
    // Reads waiting replies and times out late ones; true when a status changed.
    bool poll(int64_t now_ms);

    // The sum of players over the servers whose last query was answered.
    int total_players() const;
    // "%d/%d  •  %d ms", "offline" or "--/%d" (the home screen's server button).
    std::string count_line(size_t i) const;
    // "%d/%d", "offline" or "--/%d" (the server card) and the card's bar fill.
    std::string card_count(size_t i) const;
    float card_fill(size_t i) const;

    double timer = 0;  // seconds since the last cycle

  private:
    struct Pending {
        UdpSocket socket;
        size_t index;
        int64_t sent_ms;
    };
    std::vector<ServerEntry> servers_;
    std::vector<ServerStatus> status_;
    std::vector<Pending> pending_;
};

}  // namespace vel
