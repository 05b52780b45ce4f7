#pragma once
// Shared by the server tests: a small economy written into the test's scratch folder, a real
// server on a free loopback port in a thread of the test, and a client that joins it and waits
// for answers with bounded timeouts.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "server/game_server.h"
#include "tools/bot/bot_client.h"

namespace vel::test {

inline std::filesystem::path scratch(const std::string& sub) {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    std::filesystem::path p = s ? s : std::filesystem::temp_directory_path() / "velmora-server";
    p /= sub;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

inline Json fixture_economy() {
    return parse_json(R"({
  "spots": {"banco": [[0,30,0]], "loja": [[40,30,0]], "garagem": [[0,30,40]],
            "concessionaria": [[40,30,40]], "mecanica": [[20,30,60]], "bau": [[60,30,20]],
            "mercado_negro": [[-40,30,0]], "hospital": [[0,30,-40]]},
  "jobs": [{"id": "entrega", "name": "Entregador", "start": [20,30,-20],
            "route": [[40,30,-20],[60,30,-20]], "pay": 100, "vehicle": true},
           {"id": "corrida", "name": "Corrida", "start": [-20,30,-20], "route": [[-30,30,-20]],
            "race": true, "timer": 60, "prize": 500}],
  "houses": [["h1", -40, 30, 40, 1], ["h2", -40, 30, 60, 2]],
  "house_levels": {"1": {"price": 1000, "vault": 20}, "2": {"price": 3000}},
  "shops": {"departamento": {"title": "Loja", "items": {"agua": 10, "sanduiche": 15, "radio": 100,
                             "pedra": 1}, "stock": {"sanduiche": 3}},
            "mecanica": {"items": {"kit": 50}}, "mercadonegro": {"items": {"c4": 500}}},
  "items": {"agua": {"name": "Água", "weight": 0.5, "use": {"thirst": 30}},
            "sanduiche": {"name": "Sanduíche", "weight": 0.3, "use": {"hunger": 40, "health": 10}},
            "radio": {"name": "Rádio", "weight": 1}, "pedra": {"name": "Pedra", "weight": 10},
            "identity": {"name": "RG", "weight": 0}, "c4": {"name": "C4", "weight": 2},
            "kit": {"name": "Kit", "weight": 1}, "dinheiro_sujo": {"name": "Dinheiro sujo"}},
  "vehicles": {"gol": {"name": "Gol", "price": 3000}},
  "paints": [["Branco", [1,1,1]], ["Preto", [0,0,0]], ["Azul", [0.1,0.3,0.6]]],
  "groups": {"Policia": {"police": true}, "Samu": {"medic": true}},
  "rules": {"start_wallet": 5000, "start_bank": 10000, "start_items": {"agua": 2, "identity": 1},
            "max_weight": 30, "jail": [200, 30, 200], "jail_exit": [220, 30, 200]}
})");
}

inline std::string write_economy(const std::filesystem::path& dir) {
    auto path = dir / "economy.json";
    std::ofstream(path) << json_dump(fixture_economy(), 2);
    return path.string();
}

inline ServerConfig fixture_config(const std::filesystem::path& dir) {
    ServerConfig cfg;
    cfg.name = "Teste RP";
    cfg.bind = "127.0.0.1";
    cfg.port = free_port_pair();
    cfg.data_dir = (dir / "data").string();
    cfg.db_path = (dir / "data" / "velmora.db").string();
    cfg.economy_path = write_economy(dir);
    cfg.perf_log_seconds = 0;
    cfg.full_sync = false;
    cfg.leaders["Policia"] = {"Pol_Icial"};
    cfg.leaders["Samu"] = {"Med_Ico"};
    return cfg;
}

// A real server in a thread of the test.
class TestServer {
  public:
    explicit TestServer(ServerConfig cfg) : cfg_(std::move(cfg)) {
        std::string err;
        server_ = GameServer::create(cfg_, &err);
        if (!server_) {
            ADD_FAILURE() << err;
            return;
        }
        thread_ = std::thread([this] { server_->run(stop_); });
    }
    ~TestServer() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    uint16_t port() const { return uint16_t(cfg_.port); }
    const ServerConfig& config() const { return cfg_; }

  private:
    ServerConfig cfg_;
    std::unique_ptr<GameServer> server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

inline std::string token_for(const std::string& name) {
    std::string t = "tok-" + name;
    while (t.size() < 48)
        t += "0";
    return t;
}

struct Client;
// Clients kept serviced whenever any client waits, so idle ones never time out.
inline std::vector<Client*>& background() {
    static std::vector<Client*> list;
    return list;
}

// A joined client with helpers that wait (boundedly) for the server's answers.
struct Client {
    Client() { background().push_back(this); }
    ~Client() { std::erase(background(), this); }
    Client(const Client&) = delete;

    BotClient c;
    proto::PlayerState st;

    bool join(uint16_t port, const std::string& name, const std::string& token = "",
              uint16_t version = proto::VERSION) {
        if (!c.start("127.0.0.1", port)) return false;
        if (!c.wait_for([&] { return c.connected(); }, 5)) return false;
        c.send_hello(name, token.empty() ? token_for(name) : token, version);
        return c.wait_for([&] { return c.welcome || c.rejected || c.dropped; }, 5) &&
               c.welcome.has_value() && c.wait_for([&] { return c.accounts > 0; }, 5);
    }
    uint16_t id() const { return c.welcome ? c.welcome->id : 0; }

    // Sends one state at p (the first one places the player anywhere).
    void place(float x, float y, float z) {
        st.x = x;
        st.y = y;
        st.z = z;
        c.send_state(st);
        settle(60);
    }
    // Walks to p at a speed the server accepts.
    void walk(float x, float y, float z) {
        for (int i = 0; i < 200; ++i) {
            float dx = x - st.x, dy = y - st.y, dz = z - st.z;
            float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d < 0.01f) break;
            float k = std::min(1.0f, 10.0f / d);
            st.x += dx * k;
            st.y += dy * k;
            st.z += dz * k;
            c.send_state(st);
            settle(100);
        }
        settle(50);
    }
    // Waits for cond while keeping every client serviced.
    bool wait(const std::function<bool()>& cond, double timeout_s) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until) return false;
            settle(3);
        }
        return true;
    }
    void settle(int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            c.poll(2);
            for (Client* o : background())
                if (o != this) o->c.poll(0);
        }
    }
    // Sends a request and waits for its answer: a notice or an account record.
    void act(const Json& req) {
        size_t n = c.notices.size();
        int a = c.accounts;
        c.fx = Json::object();
        c.send_action(req);
        wait([&] { return c.notices.size() > n || c.accounts > a; }, 3);
        settle(40);
    }
    // The last notice since the last act, as kind and text.
    std::string last_notice() const { return c.notices.empty() ? "" : c.notices.back().text; }
    int last_kind() const { return c.notices.empty() ? -1 : c.notices.back().kind; }
    int64_t wallet() const { return json_int(c.account, "wallet", -1); }
    int64_t bank() const { return json_int(c.account, "bank", -1); }
    int64_t item(const std::string& id) const {
        return json_int(json_at(c.account, "items"), id, 0);
    }
};

}  // namespace vel::test
