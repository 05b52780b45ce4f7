#pragma once
// Shared by the server tests: a small economy written into the test's scratch folder, a real
// server on a free loopback port in a thread of the test, a client that joins it and waits for
// answers with bounded timeouts, and a rig that drives the server's core directly on a clock
// the test moves (for timers, rates and bounds that would take real minutes).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "server/game_server.h"
#include "tools/bot/bot_client.h"

namespace vel::test {

using namespace vel::server;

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
            "race": true, "timer": 60, "prize": 500, "vehicle": true}],
  "houses": [["h1", -40, 30, 40, 1], ["h2", -40, 30, 60, 2]],
  "house_levels": {"1": {"price": 1000, "vault": 20}, "2": {"price": 3000}},
  "shops": {"departamento": {"title": "Loja", "items": {"agua": 10, "sanduiche": 15, "radio": 100,
                             "pedra": 1, "pistola": 100}, "stock": {"sanduiche": 3}},
            "mecanica": {"items": {"kit": 50}}, "mercadonegro": {"items": {"c4": 500}}},
  "items": {"agua": {"name": "Água", "weight": 0.5, "use": {"thirst": 30}},
            "sanduiche": {"name": "Sanduíche", "weight": 0.3, "use": {"hunger": 40, "health": 10}},
            "radio": {"name": "Rádio", "weight": 1}, "pedra": {"name": "Pedra", "weight": 10},
            "identity": {"name": "RG", "weight": 0}, "c4": {"name": "C4", "weight": 2},
            "kit": {"name": "Kit", "weight": 1}, "dinheiro_sujo": {"name": "Dinheiro sujo"},
            "pistola": {"name": "Pistola", "weight": 1.2}},
  "vehicles": {"gol": {"name": "Gol", "price": 3000}},
  "paints": [["Branco", [1,1,1]], ["Preto", [0,0,0]], ["Azul", [0.1,0.3,0.6]]],
  "groups": {"Policia": {"police": true}, "Samu": {"medic": true}},
  "rules": {"start_wallet": 5000, "start_bank": 10000, "start_items": {"agua": 2, "identity": 1},
            "max_weight": 30, "jail": [200, 30, 200], "jail_exit": [220, 30, 200],
            "spawn": [0, 30, 0]}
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
    // Every test client comes from the loopback address.
    cfg.accounts_per_address = cfg.accounts_per_minute = 100000;
    cfg.pending_per_address = 1000;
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
    GameServer* server() { return server_.get(); }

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
              uint16_t version = proto::VERSION, const std::string& from = "") {
        if (!c.start("127.0.0.1", port, from)) return false;
        if (!c.wait_for([&] { return c.connected(); }, 5)) return false;
        c.send_hello(name, token.empty() ? token_for(name) : token, version);
        return c.wait_for([&] { return c.welcome || c.rejected || c.dropped; }, 5) &&
               c.welcome.has_value() && c.wait_for([&] { return c.accounts > 0; }, 5);
    }
    uint16_t id() const { return c.welcome ? c.welcome->id : 0; }

    // Starts where the world puts a new client (the fixture's spawn) and walks to p.
    void place(float x, float y, float z) {
        st.x = 0;
        st.y = 30;
        st.z = 0;
        c.send_state(st);
        settle(60);
        walk(x, y, z);
    }
    // Walks to p at a speed the server accepts (7 m a tenth of a second, the rule is 70 m/s).
    void walk(float x, float y, float z) {
        for (int i = 0; i < 400; ++i) {
            float dx = x - st.x, dy = y - st.y, dz = z - st.z;
            float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d < 0.01f) break;
            float k = std::min(1.0f, 6.5f / d);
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

// The core driven directly: a store in memory (or a file), a clock the test moves, and every
// packet the core sends kept per peer.
struct CoreRig : Outbox {
    static constexpr uint32_t HOME = 0x0100007f;  // 127.0.0.1 in network order

    struct Sent {
        PeerId peer;
        proto::Packet p;
    };
    std::vector<Sent> sent;
    std::set<PeerId> dropped, closed;
    std::unique_ptr<ServerCore> core;
    double now = 1000;
    PeerId next = 1;

    explicit CoreRig(ServerConfig cfg = rig_config(), Json eco = fixture_economy(),
                     const std::string& db = ":memory:") {
        std::string err;
        auto store = Store::open(db, false, &err);
        EXPECT_TRUE(store) << err;
        core = std::make_unique<ServerCore>(cfg, Economy(std::move(eco)), std::move(store), *this);
    }
    static ServerConfig rig_config() {
        ServerConfig cfg;
        cfg.leaders["Policia"] = {"Pol_Icial"};
        cfg.leaders["Samu"] = {"Med_Ico"};
        cfg.accounts_per_address = cfg.accounts_per_minute = 100000;  // one address joins all
        return cfg;
    }

    void send(PeerId peer, uint8_t, bool, const proto::Packet& p) override {
        sent.push_back({peer, p});
    }
    void disconnect(PeerId peer) override { closed.insert(peer); }
    void drop(PeerId peer) override { dropped.insert(peer); }

    PeerId connect(uint32_t address = HOME) {
        PeerId p = next++;
        core->on_connect(p, now, address);
        return p;
    }
    // Connects and says hello; the peer (joined or not: see player()).
    PeerId join(const std::string& name, uint32_t address = HOME) {
        PeerId p = connect(address);
        core->on_message(p, proto::CH_RELIABLE,
                         proto::make_hello({proto::VERSION, name, token_for(name)}), now);
        return p;
    }
    Player* player(PeerId p) {
        Player* pl = core->player_by_peer(p);
        return pl && pl->joined ? pl : nullptr;
    }
    void state(PeerId p, double x, double y, double z, uint8_t weapon = 0) {
        core->on_message(p, proto::CH_STATE,
                         proto::make_state({float(x), float(y), float(z), 0, 0, weapon}), now);
    }
    void action(PeerId p, const Json& req) {
        core->on_message(p, proto::CH_RELIABLE, proto::make_action(req), now);
    }
    void chat(PeerId p, const std::string& text) {
        core->on_message(p, proto::CH_CHAT, proto::make_chat(text), now);
    }
    void leave(PeerId p) { core->on_disconnect(p, now); }
    // Moves the clock by seconds, ticking at the server's rate.
    void advance(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.1) {
            now += 0.1;
            core->tick(now);
        }
    }
    // Walks p from where it is to x, z at 50 m/s, one state a tenth of a second.
    void walk(PeerId p, double x, double z) {
        Player* pl = player(p);
        if (!pl) return;
        Vec3d at = pl->pos;
        for (int i = 0; i < 10000; ++i) {
            double dx = x - at[0], dz = z - at[2], d = std::sqrt(dx * dx + dz * dz);
            if (d < 0.01) break;
            double k = std::min(1.0, 5.0 / d);
            at[0] += dx * k;
            at[2] += dz * k;
            now += 0.1;
            state(p, at[0], at[1], at[2]);
        }
    }

    // What the core sent to a peer since the mark, by message type.
    size_t mark() const { return sent.size(); }
    std::vector<proto::Bytes> of(PeerId peer, uint8_t type, size_t from = 0) const {
        std::vector<proto::Bytes> out;
        for (size_t i = from; i < sent.size(); ++i)
            if (sent[i].peer == peer && !sent[i].p.empty() && sent[i].p[0] == type)
                out.emplace_back(sent[i].p.data(), sent[i].p.size());
        return out;
    }
    std::vector<std::string> notices(PeerId peer, size_t from = 0) const {
        std::vector<std::string> out;
        for (auto b : of(peer, proto::S_NOTICE, from))
            if (auto n = proto::read_notice(b)) out.push_back(n->text);
        return out;
    }
    std::string last_notice(PeerId peer, size_t from = 0) const {
        auto n = notices(peer, from);
        return n.empty() ? "" : n.back();
    }
    // The last account record sent to peer (with its "fx"), or null.
    Json account(PeerId peer, size_t from = 0) const {
        auto list = of(peer, proto::S_ACCOUNT, from);
        if (list.empty()) return nullptr;
        return proto::read_account(list.back()).value_or(nullptr);
    }
    // The effects of every record sent since the mark, merged in order.
    Json effects(PeerId peer, size_t from = 0) const {
        Json fx = Json::object();
        for (auto b : of(peer, proto::S_ACCOUNT, from))
            if (auto a = proto::read_account(b); a && a->contains("fx"))
                for (auto it = (*a)["fx"].begin(); it != (*a)["fx"].end(); ++it)
                    fx[it.key()] = it.value();
        return fx;
    }
};

}  // namespace vel::test
