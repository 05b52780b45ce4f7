/*
 * Wraps the server and a bot client from the server's test support behind opaque Impl structs. The
 * test starts a LoopbackServer, hands its port to Watcher::join and then calls poll to let the
 * client work. The query methods only look through what the client has stored and do no polling
 * themselves.
 */
#include "tests/game/net/server_fixture.h"

#include <algorithm>

#include "tests/server/test_support.h"

namespace vel::test {

struct LoopbackServer::Impl {
    explicit Impl(const std::string& name)
        : config(fixture_config(scratch(name))), server(std::make_unique<TestServer>(config)) {}
    // Must stay declared before server: members are initialised in declaration order, and the
    // server is built from this config.
    ServerConfig config;
    std::unique_ptr<TestServer> server;
};

LoopbackServer::LoopbackServer(const std::string& scratch_name)
    : impl_(std::make_unique<Impl>(scratch_name)) {}
// Defaulted here because unique_ptr can delete Impl only where the type is complete.
LoopbackServer::~LoopbackServer() = default;
uint16_t LoopbackServer::port() const {
    return uint16_t(impl_->config.port);
}
void LoopbackServer::stop() {
    impl_->server->stop();
}
void LoopbackServer::restart() {
    // Destroys the old server before building the next; a plain assignment would construct the new
    // one on the same port while the old one still existed.
    impl_->server.reset();
    impl_->server = std::make_unique<TestServer>(impl_->config);
}

struct Watcher::Impl {
    Client client;
};

Watcher::Watcher() : impl_(std::make_unique<Impl>()) {}
Watcher::~Watcher() = default;
bool Watcher::join(uint16_t port, const std::string& name) {
    return impl_->client.join(port, name);
}
uint16_t Watcher::id() const {
    return impl_->client.id();
}
void Watcher::poll() {
    impl_->client.c.poll(0);
}
std::optional<proto::PlayerState> Watcher::seen(uint16_t id) const {
    for (const auto& e : impl_->client.c.snap.entries)
        if (e.id == id) return e.state;
    return std::nullopt;
}
bool Watcher::saw_leave(uint16_t id) const {
    const auto& left = impl_->client.c.left;
    return std::find(left.begin(), left.end(), id) != left.end();
}
int Watcher::look_skin(uint16_t id) const {
    auto it = impl_->client.c.looks.find(id);
    // -1 covers both a player with no look yet and a look without a "skin".
    return it == impl_->client.c.looks.end() ? -1 : int(json_int(it->second, "skin", -1));
}
void Watcher::send_chat(const std::string& text) {
    impl_->client.c.send_chat(text);
}

}  // namespace vel::test

namespace vel::test {
void Watcher::place(const glm::vec3& p) {
    impl_->client.place(p.x, p.y, p.z);
}
}  // namespace vel::test
