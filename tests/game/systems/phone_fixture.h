#pragma once
// A player of the phone's loopback tests: a session of its own (with its own device token),
// the last record the server sent it, and its phone on a test host; and the loop that keeps
// several sessions serviced until a condition holds.
#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/core/profile.h"
#include "game/net/net.h"
#include "game/systems/phone.h"
#include "tests/game/systems/panel_fixture.h"

namespace vel::test {

// One player: a session of its own, the last record it was sent (both sessions write the one
// profile store, so each keeps its own copy) and its phone on a test host (a TestHost, or one
// derived from it).
struct Citizen {
    explicit Citizen(std::string name, std::unique_ptr<TestHost> h = std::make_unique<TestHost>())
        : name(std::move(name)), owned(std::move(h)), host(*owned), phone(host) {
        net.device_token = [n = this->name] { return "phone-test-token-" + n; };
        net.account_changed.connect([this](const Json& fx) {
            rec = Game().account;
            ++records;
            if (fx.contains("mdt")) phone.set_mdt(fx["mdt"]);
        });
        net.notice.connect([this](uint8_t, const std::string& t) { notices.push_back(t); });
        host.session = &net;
    }
    // Builds one app from this player's record into the host's column.
    void show(void (Phone::*app)(VBoxContainer&)) {
        Game().account = rec;
        host.clear_content();
        (phone.*app)(*host.content);
    }
    bool saw(const std::string& notice) const {
        return std::find(notices.begin(), notices.end(), notice) != notices.end();
    }

    std::string name;
    std::unique_ptr<TestHost> owned;
    TestHost& host;
    Phone phone;
    NetSession net;
    Json rec = Json::object();
    int records = 0;
    std::vector<std::string> notices;
};

inline bool pump(std::initializer_list<Citizen*> who, const std::function<bool()>& cond,
                 double timeout_s = 5) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration<double>(timeout_s);
    while (!cond()) {
        if (clock::now() > until) return false;
        for (Citizen* c : who)
            c->net.update(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return true;
}
// Joins the server on loopback and waits for the first record.
inline bool join(Citizen& c, uint16_t port) {
    c.net.join("127.0.0.1", port, c.name);
    return pump({&c}, [&] { return c.records > 0; });
}

}  // namespace vel::test
