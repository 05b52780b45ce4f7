#pragma once
// A real game server on a free loopback port and a bot player that joins it, for the client's
// tests. Kept behind this small interface so that client code and the server's own types never
// meet in one translation unit.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "game/net/protocol.h"

namespace vel::test {

class LoopbackServer {
  public:
    explicit LoopbackServer(const std::string& scratch_name);
    ~LoopbackServer();
    uint16_t port() const;
    void stop();
    // Starts the server again on the same port and data folder (accounts are kept).
    void restart();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Another player, driven by the test: it joins, and keeps what the server sends it.
class Watcher {
  public:
    Watcher();
    ~Watcher();
    bool join(uint16_t port, const std::string& name);
    uint16_t id() const;
    void poll();
    // The latest snapshot's entry for a player.
    std::optional<proto::PlayerState> seen(uint16_t id) const;
    bool saw_leave(uint16_t id) const;
    void send_chat(const std::string& text);
    // The "skin" of the last look the server relayed for a player (-1 before any).
    int look_skin(uint16_t id) const;
    // Sends one state at p and lets the server take it.
    void place(const glm::vec3& p);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vel::test
