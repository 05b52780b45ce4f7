// Loopback tests of the real server with real ENet clients: joining, rejections, the player
// lists, looks, snapshots, chat and the status query.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <thread>

#include "tests/server/test_support.h"

using namespace vel;
using namespace vel::server;
using namespace vel::proto;
using namespace vel::test;

namespace {

// Index of the first message of a type in arrival order, or -1.
int first_of(const BotClient& c, uint8_t type) {
    auto it = std::find(c.order.begin(), c.order.end(), type);
    return it == c.order.end() ? -1 : int(it - c.order.begin());
}

}  // namespace

TEST(ServerSession, WelcomeListsLooksAndLeave) {
    auto dir = scratch("session");
    TestServer server(fixture_config(dir));
    Json look = {{"gender", "female"}, {"skin", 9}, {"owned", {"hat|x"}}};

    Client a;
    ASSERT_TRUE(a.join(server.port(), "Ana_Souza"));
    ASSERT_TRUE(a.c.welcome);
    EXPECT_NE(a.id(), 0);
    EXPECT_EQ(a.c.welcome->server_name, "Teste RP");
    EXPECT_EQ(a.c.welcome->max_players, 500);
    EXPECT_LT(a.c.welcome->time_of_day, 0.0f);
    EXPECT_EQ(a.c.order.front(), S_WELCOME);
    // Everyone online (its own entry included) comes with the next tick, before any snapshot.
    ASSERT_TRUE(a.wait([&] { return first_of(a.c, S_JOIN) >= 0; }, 1));
    EXPECT_EQ(a.c.names[a.id()], "Ana_Souza");
    ASSERT_TRUE(a.wait([&] { return first_of(a.c, S_SNAP) >= 0; }, 1));
    EXPECT_LT(first_of(a.c, S_JOIN), first_of(a.c, S_SNAP));
    EXPECT_EQ(a.wallet(), 5000);
    EXPECT_EQ(a.bank(), 10000);
    EXPECT_EQ(a.item("identity"), 1);
    a.c.send_look(look);
    a.settle(100);

    Client b;
    ASSERT_TRUE(b.join(server.port(), "Bruno_Lima"));
    // A's look reaches the newcomer once A is in view.
    EXPECT_EQ(first_of(b.c, S_LOOK), -1);
    a.place(0, 30, 0);
    b.place(10, 30, 0);
    ASSERT_TRUE(b.wait([&] { return b.c.looks.count(a.id()) > 0; }, 3));
    EXPECT_EQ(b.c.looks[a.id()]["gender"], "female");
    EXPECT_FALSE(b.c.looks[a.id()].contains("owned"));
    ASSERT_TRUE(a.wait([&] { return a.c.names.count(b.id()) > 0; }, 3));
    EXPECT_EQ(a.c.names[b.id()], "Bruno_Lima");

    Json look_b = {{"gender", "male"}, {"skin", 7}};
    b.c.send_look(look_b);
    ASSERT_TRUE(a.wait([&] { return a.c.looks.count(b.id()) > 0; }, 3));
    EXPECT_EQ(a.c.looks[b.id()]["skin"], 7);
    b.settle(100);
    EXPECT_EQ(b.c.looks.count(b.id()), 0u);  // no echo to the sender

    uint16_t b_id = b.id();
    b.c.leave();
    ASSERT_TRUE(a.wait([&] { return !a.c.left.empty(); }, 3));
    EXPECT_EQ(a.c.left.back(), b_id);

    // Coming back: the stored look arrives before the first account record.
    Client b2;
    ASSERT_TRUE(b2.join(server.port(), "Bruno_Lima"));
    int own_look = -1;
    for (size_t i = 0; i < b2.c.order.size(); ++i)
        if (b2.c.order[i] == S_LOOK) own_look = int(i);
    ASSERT_GE(own_look, 0);
    EXPECT_LT(own_look, first_of(b2.c, S_ACCOUNT));
    EXPECT_EQ(b2.c.looks[b2.id()]["gender"], "male");

    // Device tokens are stored only as hashes.
    server.stop();
    std::string token = token_for("Ana_Souza");
    for (const auto& f : std::filesystem::directory_iterator(dir / "data")) {
        std::ifstream in(f.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(token), std::string::npos) << f.path();
    }
}

TEST(ServerSession, Rejections) {
    auto dir = scratch("reject");
    ServerConfig cfg = fixture_config(dir);
    cfg.max_players = 2;
    TestServer server(cfg);
    Client owner;
    ASSERT_TRUE(owner.join(server.port(), "Carlos_Silva", token_for("device1")));

    struct Case {
        const char* name;
        std::string token;
        uint16_t version;
        const char* reason_has;
    } cases[] = {
        {"Carlos_Silva", token_for("device2"), VERSION, "ja pertence"},  // name of another device
        {"Outro_Nome", token_for("device1"), VERSION, "Carlos_Silva"},   // device bound to a name
        {"Carlos_SIlva", token_for("device4"), VERSION, "ja pertence"},  // a look-alike name
        {"Carlos_Silva", token_for("device1"), 1, "Versao"},
        {"carlos_silva", token_for("device3"), VERSION, "Nome invalido"},
        {"Joao_Souza", "short", VERSION, "aparelho"},
    };
    for (const auto& c : cases) {
        Client x;
        EXPECT_FALSE(x.join(server.port(), c.name, c.token, c.version)) << c.name;
        ASSERT_TRUE(x.c.rejected) << c.name;
        EXPECT_NE(x.c.rejected->find(c.reason_has), std::string::npos) << *x.c.rejected;
        EXPECT_TRUE(x.wait([&] { return x.c.dropped; }, 3));
    }
    Client second;
    ASSERT_TRUE(second.join(server.port(), "Dois_Jogador"));
    Client third;
    EXPECT_FALSE(third.join(server.port(), "Tres_Jogador"));
    ASSERT_TRUE(third.c.rejected);
    EXPECT_NE(third.c.rejected->find("Servidor cheio"), std::string::npos);

    // The same device back while its old connection lingers replaces it, full server or not.
    Client back;
    ASSERT_TRUE(back.join(server.port(), "Carlos_Silva", token_for("device1")));
    EXPECT_TRUE(back.wait([&] { return owner.c.dropped; }, 3));
}

TEST(ServerSession, OneAddressCannotLockOthersOut) {
    auto dir = scratch("flood");
    ServerConfig cfg = fixture_config(dir);
    cfg.max_players = 4;
    cfg.pending_per_address = 4;
    cfg.hello_timeout = 1.0;
    TestServer server(cfg);
    // 36 connections from another loopback address that never say hello.
    std::vector<std::unique_ptr<BotClient>> idle;
    for (int i = 0; i < 36; ++i) {
        idle.push_back(std::make_unique<BotClient>());
        ASSERT_TRUE(idle.back()->start("127.0.0.1", server.port(), "127.0.0.2"));
    }
    auto service = [&](int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until)
            for (auto& c : idle)
                c->poll(1);
    };
    service(300);
    Client real;
    EXPECT_TRUE(real.join(server.port(), "Real_Jogador"));
    // The silent ones that got in are closed after the hello timeout.
    service(2000);
    size_t open = 0;
    for (auto& c : idle)
        if (c->connected() && !c->dropped) ++open;
    EXPECT_EQ(open, 0u);
}

namespace {

// A UDP socket bound to a loopback address of its own, for datagrams written by hand.
struct RawSocket {
    int fd = -1;
    explicit RawSocket(uint32_t host) {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(host);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~RawSocket() {
        if (fd >= 0) close(fd);
    }
    void send_to(uint16_t port, const std::vector<uint8_t>& d) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    int drain() const {  // datagrams waiting, read and counted
        char buf[1500];
        int n = 0;
        while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0)
            ++n;
        return n;
    }
};

// ENet's connection request as a client sends it: the header for no peer yet, then CONNECT
// for 3 channels with the given connection id. Whoever sends it never answers the reply.
std::vector<uint8_t> enet_connect(uint32_t connect_id) {
    std::vector<uint8_t> d;
    auto u8 = [&](uint32_t v) { d.push_back(uint8_t(v)); };
    auto u16 = [&](uint32_t v) { u8(v >> 8), u8(v); };  // network order
    auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v); };
    u16(0x8000 | 0x0FFF);  // sent-time flag, no peer
    u16(0x1234);           // sent time
    u8(2 | 0x80);          // CONNECT, to be acknowledged
    u8(0xFF);              // channel
    u16(1);                // reliable sequence number
    u16(0);                // outgoing peer id
    u8(0xFF), u8(0xFF);    // session ids
    for (uint32_t v : {1392u, 32768u, 3u, 0u, 0u, 5000u, 2u, 2u, connect_id, 0u})
        u32(v);  // mtu, window, channels, bandwidths, throttle, the id, data
    return d;
}

}  // namespace

TEST(ServerSession, HalfOpenFloodLeavesJoiningOpen) {
    auto dir = scratch("half-open");
    ServerConfig cfg = fixture_config(dir);
    cfg.max_players = 40;
    TestServer server(cfg);
    RawSocket flood(0x7f000002);
    ASSERT_GE(flood.fd, 0);
    ASSERT_EQ(enet_connect(1).size(), 52u);
    uint32_t id = 1;
    for (int i = 0; i < 600; ++i)
        flood.send_to(server.port(), enet_connect(id++));
    // The flood goes on at 20 requests a second while 40 players join, each at the first try.
    std::vector<std::unique_ptr<Client>> players;
    for (int i = 0; i < 40; ++i) {
        flood.send_to(server.port(), enet_connect(id++));
        flood.send_to(server.port(), enet_connect(id++));
        players.push_back(std::make_unique<Client>());
        std::string name = std::string("Joga_Dor") + char('a' + i / 26) + char('a' + i % 26);
        EXPECT_TRUE(players.back()->join(server.port(), name)) << name;
        players.back()->settle(50);
        flood.drain();
    }
}

TEST(ServerSession, IdleConnectionsOfASharedAddressDoNotLockItOut) {
    auto dir = scratch("shared-address");
    ServerConfig cfg = fixture_config(dir);
    cfg.pending_per_address = ServerConfig{}.pending_per_address;
    cfg.accounts_per_address = ServerConfig{}.accounts_per_address;
    cfg.accounts_per_minute = ServerConfig{}.accounts_per_minute;
    TestServer server(cfg);
    // One user behind the shared address holds 4 connections that never say hello, reopening
    // each as it is closed.
    std::vector<std::unique_ptr<BotClient>> idle;
    auto hold = [&] {
        std::erase_if(idle, [](auto& c) { return c->dropped; });
        while (idle.size() < 4) {
            idle.push_back(std::make_unique<BotClient>());
            idle.back()->start("127.0.0.1", server.port(), "127.0.0.3");
        }
        for (int k = 0; k < 20; ++k)
            for (auto& c : idle)
                c->poll(1);
    };
    hold();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    hold();
    // The 40 new players behind the same address all get in, each at the first try.
    std::vector<std::unique_ptr<Client>> players;
    for (int i = 0; i < 40; ++i) {
        players.push_back(std::make_unique<Client>());
        std::string name = std::string("Nat_Fone") + char('a' + i / 26) + char('a' + i % 26);
        EXPECT_TRUE(players.back()->join(server.port(), name, "", VERSION, "127.0.0.3")) << name;
        hold();
    }
}

TEST(ServerSession, IdleConnectionsOfManyAddressesLeaveRoomToJoin) {
    auto dir = scratch("many-idle");
    ServerConfig cfg = fixture_config(dir);
    cfg.max_players = 40;
    cfg.pending_per_address = ServerConfig{}.pending_per_address;
    TestServer server(cfg);
    // 40 addresses with 4 silent connections each.
    std::vector<std::unique_ptr<BotClient>> idle;
    for (int a = 0; a < 40; ++a)
        for (int k = 0; k < 4; ++k) {
            idle.push_back(std::make_unique<BotClient>());
            ASSERT_TRUE(
                idle.back()->start("127.0.0.1", server.port(), fmt::format("127.0.4.{}", a + 1)));
        }
    for (int k = 0; k < 30; ++k)
        for (auto& c : idle)
            c->poll(0);
    std::vector<std::unique_ptr<Client>> players;
    for (int i = 0; i < 40; ++i) {
        players.push_back(std::make_unique<Client>());
        std::string name = std::string("Joga_Dor") + char('a' + i / 26) + char('a' + i % 26);
        EXPECT_TRUE(players.back()->join(server.port(), name)) << name;
        for (auto& c : idle)
            c->poll(0);
    }
    // Every one of them is still in.
    players.back()->settle(200);
    for (auto& p : players)
        EXPECT_FALSE(p->c.dropped);
}

TEST(ServerSession, SnapshotsRangeCapAndSelf) {
    auto dir = scratch("snap");
    TestServer server(fixture_config(dir));
    Client r;
    ASSERT_TRUE(r.join(server.port(), "Rec_Eptor"));
    r.place(0, 30, 0);
    std::vector<std::unique_ptr<Client>> near;
    auto name = [](int i) {
        std::string s = "Near_";
        s.push_back(char('A' + i / 26));
        s.push_back(char('a' + i % 26));
        return s;
    };
    std::set<uint16_t> near_ids, mid_ids;
    for (int i = 0; i < 66; ++i) {
        auto c = std::make_unique<Client>();
        ASSERT_TRUE(c->join(server.port(), name(i)));
        bool mid = i >= 63;  // three at 200 m on the far side, the rest within 20 m
        float d = 5.0f + float(i % 15);
        c->st.x = mid ? -200.0f : d * std::cos(float(i));
        c->st.y = 30;
        c->st.z = mid ? float(i - 64) * 10.0f : d * std::sin(float(i));
        c->c.send_state(c->st);
        (mid ? mid_ids : near_ids).insert(c->id());
        near.push_back(std::move(c));
        // Clients service their connection every frame; the receiver too while others join.
        r.c.poll(0);
    }
    Client far;
    ASSERT_TRUE(far.join(server.port(), "Far_Away"));
    far.place(350, 30, 0);
    // Keep everyone's connection serviced while snapshots settle.
    for (int k = 0; k < 8; ++k) {
        for (auto& c : near)
            c->c.poll(0);
        r.c.send_state(r.st);
        r.settle(60);
        far.settle(10);
    }
    const Snapshot& s = r.c.snap;
    EXPECT_EQ(s.online, 68);
    ASSERT_EQ(s.entries.size(), size_t(MAX_SNAPSHOT));
    std::set<uint16_t> seen;
    for (const auto& e : s.entries)
        seen.insert(e.id);
    EXPECT_FALSE(seen.count(r.id()));
    EXPECT_FALSE(seen.count(far.id()));
    for (uint16_t id : near_ids)
        EXPECT_TRUE(seen.count(id)) << id;
    // The far player sees nobody within range; its own entry is never listed.
    EXPECT_TRUE(far.c.snap.entries.empty());

    // A client that claims a 500 m jump moves only at the bounded speed for the others.
    Client& jumper = *near[0];
    float x0 = jumper.st.x;
    jumper.c.send_state(jumper.st);
    jumper.settle(100);
    jumper.st.x += 500;
    jumper.c.send_state(jumper.st);
    r.settle(250);
    bool seen_jumper = false;
    for (const auto& e : r.c.snap.entries)
        if (e.id == jumper.id()) {
            seen_jumper = true;
            EXPECT_LT(std::fabs(e.state.x - x0), 80.0f);  // a second of travel at most
        }
    EXPECT_TRUE(seen_jumper);
}

TEST(ServerSession, ChatKindsRangesAndCommands) {
    auto dir = scratch("chat");
    TestServer server(fixture_config(dir));
    Client a, near, far, cop;
    ASSERT_TRUE(a.join(server.port(), "Ana_Souza"));
    ASSERT_TRUE(near.join(server.port(), "Nei_Perto"));
    ASSERT_TRUE(far.join(server.port(), "Fabio_Longe"));
    ASSERT_TRUE(cop.join(server.port(), "Pol_Icial"));
    a.place(0, 30, 0);
    near.place(30, 30, 0);
    far.place(0, 30, 50);
    cop.place(1, 30, 1);

    auto heard = [](Client& c, uint8_t kind, const std::string& text) {
        c.settle(120);
        for (const auto& l : c.c.chats)
            if (l.kind == kind && l.text == text) return true;
        return false;
    };
    a.c.send_chat("  Oi gente  ");
    EXPECT_TRUE(heard(a, CHAT_LOCAL, "Oi gente"));
    EXPECT_TRUE(heard(near, CHAT_LOCAL, "Oi gente"));
    EXPECT_FALSE(heard(far, CHAT_LOCAL, "Oi gente"));
    a.c.send_chat("/o alguem ai?");
    EXPECT_TRUE(heard(far, CHAT_OOC, "alguem ai?"));
    a.c.send_chat("/me acena");
    EXPECT_TRUE(heard(near, CHAT_ME, "acena"));
    EXPECT_FALSE(heard(far, CHAT_ME, "acena"));
    a.c.send_chat("/do chove forte");
    EXPECT_TRUE(heard(near, CHAT_DO, "chove forte"));
    for (const auto& l : near.c.chats)
        if (l.kind == CHAT_LOCAL) {
            EXPECT_EQ(l.id, a.id());
            EXPECT_EQ(l.name, "Ana_Souza");
        }

    a.c.send_chat("/xyz");
    a.settle(120);
    EXPECT_EQ(a.last_kind(), NOTICE_ERROR);

    // Emergency call reaches the police as a system line.
    a.c.send_chat("/190 fui assaltada");
    cop.settle(150);
    bool call = false;
    for (const auto& l : cop.c.chats)
        if (l.kind == CHAT_SYSTEM && l.text.find("fui assaltada") != std::string::npos) call = true;
    EXPECT_TRUE(call);

    // Police commands: cuffs at arm's length, arrest with a teleport to the jail.
    near.c.send_chat("/algemar");  // not police
    near.settle(120);
    EXPECT_EQ(near.last_kind(), NOTICE_ERROR);
    cop.c.send_chat("/algemar");
    ASSERT_TRUE(a.wait([&] { return a.c.fx.contains("cuffed"); }, 3)) << cop.last_notice();
    EXPECT_EQ(a.c.fx["cuffed"], true);
    cop.c.send_chat("/prender Ana_Souza 5");
    ASSERT_TRUE(a.wait([&] { return a.c.fx.contains("teleport"); }, 3));
    EXPECT_EQ(a.c.fx["teleport"], Json::array({200, 30, 200}));
    EXPECT_EQ(a.c.fx["cuffed"], false);
    EXPECT_GT(json_real(a.c.account, "jail", 0), 0);

    // Factions: the operator's leader recruits, faction chat reaches members only.
    cop.c.send_chat("/recrutar Nei_Perto");
    ASSERT_TRUE(near.wait([&] { return !json_at(near.c.account, "org").empty(); }, 3));
    EXPECT_EQ(near.c.account["org"]["name"], "Policia");
    EXPECT_TRUE(near.c.account["groups"].contains("Policia"));
    cop.c.send_chat("/f reuniao na base");
    bool got = false;
    near.settle(150);
    for (const auto& l : near.c.chats)
        if (l.text.find("reuniao na base") != std::string::npos) got = true;
    EXPECT_TRUE(got);
    bool leaked = false;
    far.settle(50);
    for (const auto& l : far.c.chats)
        if (l.text.find("reuniao na base") != std::string::npos) leaked = true;
    EXPECT_FALSE(leaked);
}

TEST(ServerSession, StatusQuery) {
    auto dir = scratch("query");
    TestServer server(fixture_config(dir));
    Client a;
    ASSERT_TRUE(a.join(server.port(), "Ana_Souza"));
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(server.port() + QUERY_OFFSET));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto ask = [&](const std::string& q) -> std::string {
        sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) return "";
        char buf[512];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, size_t(n)) : "";
    };
    EXPECT_EQ(ask("VMQ"), "");
    EXPECT_EQ(ask("VMQ?!"), "");
    auto reply = parse_json_object(ask("VMQ?"));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["players"], 1);
    EXPECT_EQ((*reply)["max"], 500);
    EXPECT_EQ((*reply)["name"], "Teste RP");

    // One address asking nonstop is capped; the others still get their answer.
    int flood = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000002);
    ASSERT_EQ(bind(flood, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    for (int i = 0; i < 2000; ++i)
        sendto(flood, "VMQ?", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    a.settle(200);
    int answered = 0;
    char buf[512];
    while (recv(flood, buf, sizeof buf, MSG_DONTWAIT) > 0)
        ++answered;
    EXPECT_LE(answered, 20);
    EXPECT_TRUE(parse_json_object(ask("VMQ?")));
    close(flood);
    close(fd);
}

TEST(ServerSession, StatusQueryAnswersLaunchersDuringAFlood) {
    auto dir = scratch("query-flood");
    TestServer server(fixture_config(dir));
    uint16_t qport = uint16_t(server.port() + QUERY_OFFSET);
    const std::vector<uint8_t> QUERY = {'V', 'M', 'Q', '?'};
    // 200 addresses asking 10 times a second for 2 s, while 10 launchers ask once each.
    std::vector<std::unique_ptr<RawSocket>> flood, launchers;
    for (int a = 0; a < 200; ++a)
        flood.push_back(std::make_unique<RawSocket>(0x7f020001u + uint32_t(a)));
    for (int a = 0; a < 10; ++a)
        launchers.push_back(std::make_unique<RawSocket>(0x7f030001u + uint32_t(a)));
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < 20; ++round) {
        for (auto& f : flood) {
            f->send_to(qport, QUERY);
            f->drain();
        }
        if (round >= 8 && round < 18) launchers[size_t(round - 8)]->send_to(qport, QUERY);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * (round + 1)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int answered = 0;
    for (auto& l : launchers)
        answered += l->drain() > 0 ? 1 : 0;
    EXPECT_GE(answered, 9);
}

TEST(ServerConfig, FileAndFlags) {
    auto dir = scratch("config");
    std::ofstream(dir / "server.json")
        << R"({"name": "Do Arquivo", "port": 8000, "max_players": 64, "time": "real",
              "leaders": {"Policia": ["Carlos_Silva", "not a name"]}})";
    ServerConfig cfg;
    std::string cfg_path = (dir / "server.json").string();
    EXPECT_EQ(parse_config({"--port", "9000", "--config", cfg_path, "--data=/srv/vel"}, cfg), "");
    EXPECT_EQ(cfg.name, "Do Arquivo");
    EXPECT_EQ(cfg.port, 9000);  // flags win over the file wherever they stand
    EXPECT_EQ(cfg.max_players, 64);
    EXPECT_TRUE(cfg.real_clock);
    EXPECT_EQ(cfg.db_path, "/srv/vel/velmora.db");
    EXPECT_EQ(cfg.leaders["Policia"], std::vector<std::string>{"Carlos_Silva"});

    const std::vector<std::string> bad[] = {{"--port", "70000"}, {"--max-players", "0"},
                                            {"--time", "25"},    {"--sync", "maybe"},
                                            {"--bogus"},         {"--port"},
                                            {"--port", "abc"},   {"--hello-timeout", "0"},
                                            {"--port", "--data"}};
    for (const auto& args : bad) {
        ServerConfig c;
        std::string err = parse_config(args, c);
        EXPECT_EQ(err.rfind(args[0], 0), 0u) << err;  // the message names the flag
    }
    ServerConfig h;
    EXPECT_EQ(parse_config({"--help"}, h), "");
    EXPECT_TRUE(h.show_help);
}

TEST(ServerProcess, DataFolderLockAndPackagedEconomy) {
    auto dir = scratch("lock");
    ServerConfig cfg = fixture_config(dir);
    std::string err;
    auto first = GameServer::create(cfg, &err);
    ASSERT_TRUE(first) << err;
    ServerConfig again = cfg;
    again.port = free_port_pair();
    EXPECT_FALSE(GameServer::create(again, &err));
    EXPECT_NE(err.find("another velmora-server"), std::string::npos) << err;
    first.reset();
    EXPECT_TRUE(GameServer::create(again, &err)) << err;  // the lock goes with the server

    // Started outside the checkout, the default economy file is the packaged one.
    std::filesystem::create_directories(dir / "bin" / "res" / "config");
    std::ofstream(dir / "bin" / "res" / "config" / "economy.json") << "{}";
    ServerConfig plain;
    plain.economy_path = (dir / "nowhere" / "economy.json").string();
    EXPECT_EQ(economy_file(plain, (dir / "bin").string()),
              (dir / "bin" / "res" / "config" / "economy.json").string());
    plain.economy_given = true;  // a file the operator named is never replaced
    EXPECT_EQ(economy_file(plain, (dir / "bin").string()), plain.economy_path);
}
