/*
 * Lays a test's rules over the fixture economy, writes the result to disk and starts a server on
 * that config.
 */
#include "tests/game/systems/rules_server.h"

#include <fstream>

#include "tests/server/test_support.h"

namespace vel::test {

struct RulesServer::Impl {
    ServerConfig config;
    Json eco;
    std::unique_ptr<TestServer> server;
};

RulesServer::RulesServer(const std::string& scratch_name, const Json& rules)
    : impl_(std::make_unique<Impl>()) {
    impl_->config = fixture_config(scratch(scratch_name));
    impl_->eco = fixture_economy();
    // Shallow merge: a given key replaces the fixture's whole value.
    for (auto it = rules.begin(); it != rules.end(); ++it)
        impl_->eco["rules"][it.key()] = it.value();
    // The temporary stream closes at the semicolon, so the file is complete before the server
    // starts.
    std::ofstream(impl_->config.economy_path) << json_dump(impl_->eco, 2);
    impl_->server = std::make_unique<TestServer>(impl_->config);
}

// Defaulted here, where Impl is complete, as unique_ptr needs to delete it.
RulesServer::~RulesServer() = default;

uint16_t RulesServer::port() const {
    return uint16_t(impl_->config.port);
}

const Json& RulesServer::economy() const {
    return impl_->eco;
}

std::string RulesServer::token_for(const std::string& name) {
    return vel::test::token_for(name);
}

}  // namespace vel::test
