#pragma once
// A headless protocol client: one ENet host with one peer to a game server, speaking the wire
// protocol and keeping what the server sent. Used by velmora-bot, the integration tests and the
// load benchmark. Not thread-safe; one thread drives one client (many clients may share it).
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "engine/net/enet_host.h"
#include "game/net/protocol.h"

namespace vel {

class BotClient {
  public:
    BotClient();
    ~BotClient();
    BotClient(const BotClient&) = delete;
    BotClient& operator=(const BotClient&) = delete;

    // Starts connecting to an IPv4 address; false when the address is not one or the host
    // cannot be made. from: the local address to send from (a loopback alias in tests), or "".
    bool start(const std::string& address, uint16_t port, const std::string& from = "");
    // Services the connection, waiting up to timeout_ms for the first event.
    void poll(int timeout_ms = 0);
    // Polls until cond holds or timeout_s passes; returns cond().
    bool wait_for(const std::function<bool()>& cond, double timeout_s);
    bool connected() const { return connected_; }

    void send_hello(const std::string& name, const std::string& token,
                    uint16_t version = proto::VERSION);
    void send_state(const proto::PlayerState& s);
    void send_chat(const std::string& text);
    void send_look(const Json& look);
    void send_action(const Json& request);
    void send_raw(uint8_t channel, bool reliable, const proto::Packet& p);
    void leave();  // a clean disconnect, flushed at once

    // What the server said.
    std::optional<proto::Welcome> welcome;
    std::optional<std::string> rejected;
    bool dropped = false;  // the connection ended
    std::map<uint16_t, std::string> names;
    std::map<uint16_t, Json> looks;
    Json account;  // the last record, without "fx"
    Json fx;       // the effects of the last record
    int accounts = 0;
    std::vector<proto::Notice> notices;
    std::vector<proto::ChatLine> chats;
    std::vector<uint16_t> left;
    proto::Snapshot snap;
    uint64_t snaps = 0;
    std::vector<uint8_t> order;      // message types in arrival order
    uint64_t bytes_in = 0;           // message bytes received
    uint64_t wire_bytes_in() const;  // compressed bytes on the wire
    std::function<void(const proto::Snapshot&)> on_snap;

  private:
    void handle(proto::Bytes data);
    EnetHostPtr host_;
    ENetPeer* peer_ = nullptr;
    bool connected_ = false;
};

// A free pair of loopback UDP ports (p, p + 1), for tests that start their own server.
uint16_t free_port_pair();

}  // namespace vel
