#pragma once
// A real game server on loopback with the test economy and extra server rules of the test's
// choosing (fast hunger, a hospital fee...). Kept behind this small interface so the client's
// and the server's types never meet in one translation unit.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/json.h"

namespace vel::test {

class RulesServer {
  public:
    // rules: keys merged into the economy's "rules" object.
    RulesServer(const std::string& scratch_name, const Json& rules = Json::object());
    ~RulesServer();
    uint16_t port() const;
    // The economy file the server reads, for the client's Game().eco.
    const Json& economy() const;
    // The device token the server's tests give a name.
    static std::string token_for(const std::string& name);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vel::test
