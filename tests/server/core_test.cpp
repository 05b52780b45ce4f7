// The server's core on a clock the test moves: the bounds and limits a hostile client meets
// (movement, custody, jobs, records, looks, floods, sessions) and the side effects of refused
// or failed outcomes.
#include <fmt/format.h>
#include <sqlite3.h>

#include "game/records/account.h"
#include "server/look_check.h"
#include "server/text_clean.h"
#include "server/token_hash.h"
#include "tests/server/test_support.h"

using namespace vel;
using namespace vel::server;
using namespace vel::proto;
using namespace vel::test;

namespace {

Json A(const char* name, Json extra = Json::object()) {
    extra["a"] = name;
    return extra;
}

// A rig whose world spawn lies far from every place of the fixture.
Json far_spawn_economy() {
    Json eco = fixture_economy();
    eco["rules"]["spawn"] = Json::array({3000, 30, 3000});
    return eco;
}

}  // namespace

TEST(ServerCore, SpeedBoundHoldsAgainstManySmallJumps) {
    CoreRig rig;
    PeerId p = rig.join("Run_Ner");
    ASSERT_TRUE(rig.player(p));
    rig.state(p, 0, 30, 0);
    // 30 states a second for 10 s, each 8.5 m further: 255 m/s claimed.
    double x = 0;
    for (int i = 0; i < 300; ++i) {
        rig.now += 1.0 / 30;
        x += 8.5;
        rig.state(p, x, 30, 0);
    }
    double moved = rig.player(p)->pos[0];
    EXPECT_LE(moved, 70.0 * 10 + 75.0);
    EXPECT_GE(moved, 70.0 * 10 - 10.0);  // an honest 70 m/s still gets through
}

TEST(ServerCore, FirstPositionOnlyWhereTheServerOffered) {
    CoreRig rig(CoreRig::rig_config(), far_spawn_economy());
    PeerId p = rig.join("Tele_Porte");
    ASSERT_TRUE(rig.player(p));
    rig.state(p, 5000, 30, 5000);  // far from everything offered: starts at the world spawn
    EXPECT_LT(distance_xz(rig.player(p)->pos, {3000, 30, 3000}), 1.0);
    rig.walk(p, 4990, 4990);
    rig.leave(p);

    // Rejoining with a first state at the bank does not put the player at the bank.
    p = rig.join("Tele_Porte");
    ASSERT_TRUE(rig.player(p));
    rig.state(p, 0, 30, 0);
    EXPECT_GT(distance(rig.player(p)->pos, {0, 30, 0}), 1000.0);
    size_t m = rig.mark();
    rig.action(p, A("deposit", {{"amount", 100}}));
    EXPECT_NE(rig.last_notice(p, m).find("só no banco"), std::string::npos);
    rig.leave(p);

    // Near the stored position, a spawn or the house, the first state is taken.
    struct Case {
        const char* what;
        Vec3d at;
    } cases[] = {{"last position", {4985, 30, 4992}}, {"a spawn", SPAWNS[2].pos}};
    for (const auto& c : cases) {
        p = rig.join("Tele_Porte");
        rig.state(p, c.at[0], c.at[1], c.at[2]);
        EXPECT_LT(distance(rig.player(p)->pos, c.at), 0.01) << c.what;
        rig.leave(p);
    }
}

TEST(ServerCore, CustodyOutlivesReconnectsAndBlocksTheHospital) {
    CoreRig rig;
    PeerId cop = rig.join("Pol_Icial"), a = rig.join("Ana_Souza");
    rig.state(cop, 1, 30, 0);
    rig.state(a, 0, 30, 0);
    rig.chat(cop, "/algemar");
    ASSERT_TRUE(rig.player(a)->cuffed);

    struct Step {
        const char* what;
        Json req;
        const char* notice_has;
    } cuffed[] = {
        {"respawn while cuffed", A("respawn"), "algemado"},
        {"deposit while cuffed", A("deposit", {{"amount", 10}}), "algemado"},
        {"tweet while cuffed", A("tweet", {{"text", "socorro"}}), "algemado"},
    };
    for (const auto& s : cuffed) {
        size_t m = rig.mark();
        rig.action(a, s.req);
        EXPECT_NE(rig.last_notice(a, m).find(s.notice_has), std::string::npos) << s.what;
        EXPECT_TRUE(rig.of(a, S_ACCOUNT, m).empty()) << s.what;
    }

    // Reconnecting keeps the cuffs: the first record puts them back on.
    rig.leave(a);
    size_t m = rig.mark();
    a = rig.join("Ana_Souza");
    ASSERT_TRUE(rig.player(a));
    EXPECT_TRUE(rig.player(a)->cuffed);
    EXPECT_EQ(rig.effects(a, m)["cuffed"], true);

    // Arrested, it rejoins in the jail and cannot leave it through the hospital.
    rig.state(a, 0, 30, 0);
    rig.chat(cop, "/prender Ana_Souza 5");
    EXPECT_FALSE(rig.player(a)->cuffed);
    rig.leave(a);
    m = rig.mark();
    a = rig.join("Ana_Souza");
    EXPECT_EQ(rig.effects(a, m)["teleport"], Json::array({200, 30, 200}));
    EXPECT_FALSE(rig.player(a)->cuffed);
    rig.state(a, 200, 30, 200);
    m = rig.mark();
    rig.action(a, A("respawn"));
    EXPECT_NE(rig.last_notice(a, m).find("preso"), std::string::npos);
    EXPECT_FALSE(rig.effects(a, m).contains("revive"));
}

TEST(ServerCore, RespawnGivesNoMoreThanARevive) {
    CoreRig rig;
    PeerId p = rig.join("Fome_Grande");
    rig.state(p, 0, 30, 0);
    rig.player(p)->acct.data["hunger"] = 2.0;
    rig.player(p)->acct.data["thirst"] = 0.0;
    // On one's feet the hospital is no taxi; once the server's damage has brought the player
    // down to 0 it takes them.
    size_t m = rig.mark();
    rig.action(p, A("respawn"));
    EXPECT_NE(rig.last_notice(p, m).find("não está desacordado"), std::string::npos);
    rig.core->send_account(*rig.player(p), Json{{"damage", 60}});
    rig.action(p, A("respawn"));
    EXPECT_NE(rig.last_notice(p, m).find("não está desacordado"), std::string::npos);
    rig.core->send_account(*rig.player(p), Json{{"health", 30}, {"damage", 80}});
    m = rig.mark();
    rig.action(p, A("respawn"));
    Json fx = rig.effects(p, m);
    EXPECT_TRUE(fx.contains("revive"));
    EXPECT_EQ(fx["teleport"], Json::array({0, 30, -40}));
    EXPECT_LE(json_real(rig.account(p, m), "hunger", 100), 2.0);
    EXPECT_EQ(json_real(rig.account(p, m), "thirst", 100), 0.0);
    EXPECT_EQ(rig.player(p)->health, 100);
    m = rig.mark();
    rig.advance(5);
    rig.core->send_account(*rig.player(p), Json{{"damage", 100}});
    rig.action(p, A("respawn"));
    EXPECT_NE(rig.last_notice(p, m).find("Aguarde"), std::string::npos);

    // Starving hurts every 30 s, with a notice.
    m = rig.mark();
    rig.advance(31);
    EXPECT_EQ(rig.effects(p, m)["damage"], 5.0);
    EXPECT_NE(rig.last_notice(p, m).find("sede"), std::string::npos);
}

TEST(ServerCore, RaceTimeoutEndsTheJobOnTheClientToo) {
    CoreRig rig;
    PeerId p = rig.join("Cor_Redor");
    rig.state(p, 0, 30, 0);
    rig.walk(p, -20, -20);
    rig.action(p, A("job_start", {{"job", "corrida"}}));
    ASSERT_EQ(rig.player(p)->job.id, "corrida");
    size_t m = rig.mark();
    rig.advance(61);
    Json fx = rig.effects(p, m);
    ASSERT_TRUE(fx.contains("job")) << rig.last_notice(p, m);
    EXPECT_TRUE(fx["job"].empty());
    EXPECT_EQ(fx["work_vehicle"], false);
    EXPECT_NE(rig.last_notice(p, m).find("Tempo esgotado"), std::string::npos);
    EXPECT_TRUE(rig.player(p)->job.id.empty());
}

TEST(ServerCore, FactionDepositDoesNotFloodTheMembers) {
    ServerConfig cfg = CoreRig::rig_config();
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(std::string("Mem_B") + char('a' + i / 26) + char('a' + i % 26));
    cfg.leaders["Policia"] = names;
    CoreRig rig(cfg);
    std::vector<PeerId> peers;
    for (const auto& n : names)
        peers.push_back(rig.join(n));
    size_t m = rig.mark();
    rig.action(peers[0], A("org_deposit", {{"amount", 1}}));
    EXPECT_EQ(rig.account(peers[0], m)["org"]["bank"], 1);
    EXPECT_EQ(rig.account(peers[0], m)["org"]["online"].size(), 40u);
    size_t to_others = 0;
    for (size_t i = m; i < rig.sent.size(); ++i)
        if (rig.sent[i].peer != peers[0]) to_others += rig.sent[i].p.size();
    EXPECT_EQ(to_others, 0u);
    // The others see the balance with their next record.
    m = rig.mark();
    rig.action(peers[1], A("pay", {{"amount", 1}}));
    EXPECT_EQ(rig.account(peers[1], m)["org"]["bank"], 1);
}

TEST(ServerCore, AccountRecordsStayWithinOneMessage) {
    CoreRig rig;
    // A chest of thousands of kinds of things (items the economy no longer lists survive in
    // old accounts) and a full inbox.
    Json data = {{"wallet", 10}, {"bank", 0}, {"items", {{"agua", 1}}}, {"chest", Json::object()}};
    for (int i = 0; i < 4000; ++i)
        data["chest"][fmt::format("antigo_item_de_colecao_{:05d}", i)] = 1;
    ASSERT_TRUE(rig.core->store().create_account("Col_Ecionador",
                                                 token_hash(token_for("Col_Ecionador")), data));
    PeerId p = rig.join("Col_Ecionador");
    ASSERT_TRUE(rig.player(p)) << rig.last_notice(p);
    auto records = rig.of(p, S_ACCOUNT);
    ASSERT_FALSE(records.empty());
    EXPECT_LT(records.back().size(), 65535u);
    Json rec = rig.account(p);
    ASSERT_TRUE(rec.is_object()) << "the record does not parse";
    EXPECT_EQ(rec["items"]["agua"], 1);
    EXPECT_EQ(rec["wallet"], 10);
    // The stored account keeps everything.
    EXPECT_EQ(rig.player(p)->acct.data["chest"].size(), 4000u);
}

TEST(ServerCore, RecordsCarryABoundedFeed) {
    ServerConfig cfg = CoreRig::rig_config();
    cfg.messages_per_second = 1000;
    CoreRig rig(cfg);
    PeerId bystander = rig.join("Obs_Ervador");
    size_t m = rig.mark();
    rig.action(bystander, A("pay", {{"amount", 1}}));
    size_t plain = rig.of(bystander, S_ACCOUNT, m).back().size();
    // 30 posts of 140 four-byte characters.
    std::string text;
    for (int i = 0; i < 140; ++i)
        text += "\xF0\x9F\x98\x80";
    for (int i = 0; i < 30; ++i)
        rig.action(rig.join(std::string("Pos_Tador") + char('a' + i / 26) + char('a' + i % 26)),
                   A("tweet", {{"text", text}}));
    EXPECT_EQ(rig.core->feed().size(), 30u);
    m = rig.mark();
    rig.action(bystander, A("pay", {{"amount", 1}}));
    size_t full = rig.of(bystander, S_ACCOUNT, m).back().size();
    EXPECT_LT(full, plain + 4200) << plain << " -> " << full;
    const Json feed = rig.account(bystander, m)["feed"];
    ASSERT_EQ(feed.size(), 6u);  // the newest that fit 4 KB, oldest first
    EXPECT_EQ(feed.back()["n"], "Pos_Tadorbd");
    EXPECT_EQ(feed.back()["t"], text);
}

TEST(ServerCore, LooksAreCheckedAndRelayedByRange) {
    std::string deep =
        "{\"gender\":\"male\",\"x\":" + std::string(4000, '[') + std::string(4000, ']') + "}";
    std::string big = R"({"gender":"male","hair":")" + std::string(16000, 'a') + "\"}";
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"a full look", R"({"v":1,"gender":"female","skin":9,"tone":2.0,"head":1,"hair":"h1",
            "clothes":{"pants":"jeans"},"uniform":{},"tattoos":{"arm":"rose"},"created":true,
            "corp":"pm","owned":["hat|x"],"extra_flag":3})",
         true},
        {"nested 4000 deep", deep, false},
        {"16 KB", big, false},
        {"no gender", R"({"skin":7})", false},
        {"gender a number", R"({"gender":1})", false},
        {"clothes not names", R"({"gender":"male","clothes":{"pants":{"x":1}}})", false},
        {"an unknown key holding an object", R"({"gender":"male","zz":{"a":1}})", false},
        {"not JSON", "{gender", false},
    };
    for (const auto& c : cases) {
        Packet pk{C_LOOK, uint8_t(c.text.size() & 0xFF), uint8_t(c.text.size() >> 8)};
        pk.insert(pk.end(), c.text.begin(), c.text.end());
        std::string why;
        auto look = checked_look(pk, &why);
        EXPECT_EQ(look.has_value(), c.ok) << c.what << ": " << why;
        if (look) {
            EXPECT_FALSE(look->contains("owned"));
        }
    }

    CoreRig rig;
    PeerId a = rig.join("Ana_Souza"), b = rig.join("Bruno_Lima");
    rig.state(a, 0, 30, 0);
    rig.state(b, 0, 30, 250);
    rig.core->on_message(a, CH_RELIABLE, make_look({{"gender", "female"}, {"skin", 9}}), rig.now);
    size_t m = rig.mark();
    rig.advance(0.3);
    EXPECT_EQ(rig.of(b, S_LOOK, m).size(), 1u);  // in view
    EXPECT_TRUE(rig.of(a, S_LOOK, m).empty());   // never echoed
    rig.walk(b, 0, 600);
    rig.core->on_message(a, CH_RELIABLE, make_look({{"gender", "female"}, {"skin", 12}}), rig.now);
    m = rig.mark();
    rig.advance(0.3);
    EXPECT_TRUE(rig.of(b, S_LOOK, m).empty());  // out of view: nothing yet
    rig.walk(b, 0, 100);
    rig.advance(0.3);
    auto looks = rig.of(b, S_LOOK, m);
    ASSERT_EQ(looks.size(), 1u);
    EXPECT_EQ(read_server_look(looks[0])->look["skin"], 12);
}

TEST(ServerCore, LooksOverTheRateEndOnTheLatest) {
    // The look rate is 0.5 a second with a burst of 3: five looks at once are three taken and
    // the fifth waiting; a disconnect keeps a waiting look for the next visit.
    CoreRig rig;
    PeerId a = rig.join("Ana_Souza"), b = rig.join("Bruno_Lima");
    rig.state(a, 0, 30, 0);
    rig.state(b, 0, 30, 20);
    auto last_skin = [&](size_t m) {
        auto looks = rig.of(b, S_LOOK, m);
        return looks.empty() ? -1 : int(json_int(read_server_look(looks.back())->look, "skin", -1));
    };
    size_t m = rig.mark();
    for (int skin = 1; skin <= 5; ++skin)
        rig.core->on_message(a, CH_RELIABLE, make_look({{"gender", "female"}, {"skin", skin}}),
                             rig.now);
    rig.advance(0.3);
    EXPECT_EQ(last_skin(m), 3);
    rig.advance(1.5);
    EXPECT_EQ(last_skin(m), 3);  // no token yet
    rig.advance(0.6);
    EXPECT_EQ(last_skin(m), 5);
    m = rig.mark();
    rig.advance(6);
    EXPECT_TRUE(rig.of(b, S_LOOK, m).empty());  // nothing more was waiting

    // Spend the tokens, leave with one waiting: it is what the next visit brings back.
    for (int skin = 20; skin <= 24; ++skin)
        rig.core->on_message(a, CH_RELIABLE, make_look({{"gender", "female"}, {"skin", skin}}),
                             rig.now);
    rig.leave(a);
    PeerId a2 = rig.join("Ana_Souza");
    ASSERT_NE(rig.player(a2), nullptr);
    EXPECT_EQ(json_int(rig.player(a2)->acct.look, "skin", -1), 24);
}

TEST(ServerCore, MessageFloodsAreBounded) {
    ServerConfig cfg = CoreRig::rig_config();
    cfg.messages_per_second = 1000;
    CoreRig rig(cfg);
    PeerId victim = rig.join("Vit_Ima");
    std::vector<PeerId> senders;
    for (int i = 0; i < 40; ++i)
        senders.push_back(
            rig.join(std::string("Spam_M") + char('a' + i / 26) + char('a' + i % 26)));
    size_t m = rig.mark();
    for (int round = 0; round < 6; ++round) {
        for (PeerId s : senders)
            rig.action(s, A("sms", {{"to", "Vit_Ima"}, {"text", "oi"}}));
        rig.advance(1);
    }
    auto got = rig.notices(victim, m);
    EXPECT_LE(got.size(), 12u);
    EXPECT_GE(got.size(), 10u);
    EXPECT_LE(rig.of(victim, S_ACCOUNT, m).size(), 12u + 6u);  // the messages and the needs
    EXPECT_NE(rig.last_notice(senders.back(), m).find("cheia"), std::string::npos);

    // A sender waits between messages.
    PeerId s = senders[39];
    rig.advance(120);
    m = rig.mark();
    rig.action(s, A("sms", {{"to", "Vit_Ima"}, {"text", "um"}}));
    rig.action(s, A("sms", {{"to", "Vit_Ima"}, {"text", "dois"}}));
    EXPECT_NE(rig.last_notice(s, m).find("Espere"), std::string::npos);
}

TEST(ServerCore, WriteBudgetRefusesBeyondItWithoutChanges) {
    ServerConfig cfg = CoreRig::rig_config();
    cfg.commits_per_second = 5;
    CoreRig rig(cfg);
    PeerId p = rig.join("Gas_Tador");
    rig.state(p, 0, 30, 0);
    int64_t wallet = json_int(rig.player(p)->acct.data, "wallet", 0);
    size_t m = rig.mark();
    for (int i = 0; i < 8; ++i)
        rig.action(p, A("pay", {{"amount", 1}}));
    // One account alone gets all but the quarter kept for accounts that have not written.
    EXPECT_EQ(json_int(rig.player(p)->acct.data, "wallet", 0), wallet - 3);
    EXPECT_NE(rig.last_notice(p, m).find("Servidor ocupado"), std::string::npos);
}

TEST(ServerCore, WriteBudgetIsSharedFairlyAmongAccounts) {
    ServerConfig cfg = CoreRig::rig_config();
    cfg.commits_per_second = 40;
    CoreRig rig(cfg);
    std::vector<PeerId> flooders, ordinary;
    for (int i = 0; i < 10; ++i)
        flooders.push_back(rig.join(std::string("Flo_Oder") + char('a' + i)));
    for (int i = 0; i < 5; ++i)
        ordinary.push_back(rig.join(std::string("Ordi_Nario") + char('a' + i)));
    size_t m = rig.mark();
    // For 10 s the flooders pay at their full action rate (6 a second) and change their look
    // every 2 s; the others pay once every 2 s.
    for (int step = 0; step < 100; ++step) {
        for (size_t f = 0; f < flooders.size(); ++f) {
            if (step * 6 / 10 != (step + 1) * 6 / 10)
                rig.action(flooders[f], A("pay", {{"amount", 1}}));
            if (step % 20 == int(f))
                rig.core->on_message(flooders[f], CH_RELIABLE,
                                     make_look({{"gender", "male"}, {"skin", step % 8}}), rig.now);
        }
        for (size_t o = 0; o < ordinary.size(); ++o)
            if (step % 20 == int(3 * o)) rig.action(ordinary[o], A("pay", {{"amount", 1}}));
        rig.advance(0.1);
    }
    for (PeerId o : ordinary) {
        EXPECT_EQ(json_int(rig.player(o)->acct.data, "wallet", 0), 5000 - 5) << o;
        EXPECT_EQ(rig.last_notice(o, m), "");
    }
    // A flooder gets its own share: 2 a second after a burst of 10, looks included.
    for (PeerId f : flooders) {
        int64_t paid = 5000 - json_int(rig.player(f)->acct.data, "wallet", 0);
        EXPECT_GE(paid, 20);
        EXPECT_LE(paid, 30);
    }
}

// The stored position of the spawn test's player.
const Vec3d STORED{1000, 30, 1000};

TEST(ServerCore, SpawnChoiceOncePerSession) {
    CoreRig rig(CoreRig::rig_config(), far_spawn_economy());  // the world spawn: 3000, 30, 3000
    ASSERT_TRUE(rig.core->store().create_account(
        "Sal_Tador", token_hash(token_for("Sal_Tador")),
        Json{{"wallet", 10}, {"bank", 0}, {"last_pos", {STORED[0], STORED[1], STORED[2]}}}));
    const Vec3d WORLD{3000, 30, 3000};
    struct Case {
        const char* what;
        std::vector<Vec3d> claims;  // a tenth of a second apart
        bool last_taken;
    } cases[] = {
        {"the world spawn, then a spawn", {WORLD, SPAWNS[1].pos}, true},
        {"hopping on to another spawn", {WORLD, SPAWNS[1].pos, SPAWNS[0].pos}, false},
        {"hopping back", {WORLD, SPAWNS[0].pos, SPAWNS[1].pos, SPAWNS[0].pos}, false},
        {"the stored position", {WORLD, {1000, 31, 1000}}, true},
        {"near the stored position after the first state", {WORLD, {1015, 30, 1010}}, false},
        {"near the stored position as the first state", {{1015, 30, 1010}}, true},
        {"240 m above the world spawn", {{3100, 270, 3000}}, false},
        {"grounded 200 m beside it", {{3200, 20, 3000}}, true},
    };
    for (const auto& c : cases) {
        PeerId p = rig.join("Sal_Tador");
        ASSERT_TRUE(rig.player(p)) << c.what;
        for (const Vec3d& at : c.claims) {
            rig.now += 0.1;
            rig.state(p, at[0], at[1], at[2]);
        }
        EXPECT_EQ(distance(rig.player(p)->pos, c.claims.back()) < 0.01, c.last_taken) << c.what;
        rig.leave(p);
        Change ch;  // the next case starts from the same stored position
        auto row = rig.core->store().account_by_name("Sal_Tador");
        row->data["last_pos"] = vec3_json(STORED);
        ch.accounts[row->id] = *row;
        ASSERT_TRUE(rig.core->store().commit(ch));
        rig.advance(1);
    }
}

TEST(ServerCore, StorageFailureInsideAnOutcomeChangesNothing) {
    auto dir = scratch("core-fail");
    std::string db = (dir / "velmora.db").string();
    CoreRig rig(CoreRig::rig_config(), fixture_economy(), db);
    PeerId p = rig.join("Fa_Lha");
    rig.state(p, 0, 30, 0);
    rig.walk(p, 20, -20);
    // Another connection makes every account write fail from now on.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                           "CREATE TRIGGER no_writes BEFORE UPDATE ON accounts BEGIN SELECT "
                           "RAISE(ABORT, 'disk full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    size_t m = rig.mark();
    rig.action(p, A("job_start", {{"job", "entrega"}}));
    rig.action(p, A("pay", {{"amount", 10}}));
    EXPECT_NE(rig.last_notice(p, m).find("Erro ao salvar"), std::string::npos);
    EXPECT_EQ(json_int(rig.player(p)->acct.data, "wallet", 0), 5000);
    // job_start writes nothing, so it goes through; the paid one did not.
    EXPECT_EQ(rig.player(p)->job.id, "entrega");
}

TEST(ServerCore, RefusedCrimesStartNoCooldownAndCooldownsArePruned) {
    CoreRig rig;
    PeerId p = rig.join("Cri_Minoso");
    rig.state(p, 0, 30, 0);
    rig.walk(p, 40, 0);
    rig.state(p, 40, 30, 0, 1);  // a pistol in hand, none in the backpack
    size_t m = rig.mark();
    rig.action(p, A("rob"));
    EXPECT_NE(rig.last_notice(p, m).find("arma"), std::string::npos);
    EXPECT_TRUE(rig.core->cooldowns().empty());
    rig.action(p, A("buy", {{"shop", "departamento"}, {"item", "pistola"}, {"qty", 1}}));
    m = rig.mark();
    rig.action(p, A("rob"));
    EXPECT_GT(bag_count(json_at(rig.player(p)->acct.data, "items"), "dinheiro_sujo"), 0)
        << rig.last_notice(p, m);
    EXPECT_FALSE(rig.core->cooldowns().empty());
    rig.advance(640);
    EXPECT_TRUE(rig.core->cooldowns().empty());
}

// A name per index: Fone_Aa, Fone_Ab, ...
static std::string phone(int i) {
    return std::string("Fone_") + char('A' + i / 26) + char('a' + i % 26);
}

TEST(ServerCore, CarrierNatPhonesJoinPastIdleConnections) {
    ServerConfig cfg = CoreRig::rig_config();
    cfg.max_players = 100;
    cfg.accounts_per_address = ServerConfig{}.accounts_per_address;
    cfg.accounts_per_minute = ServerConfig{}.accounts_per_minute;
    CoreRig rig(cfg);
    const uint32_t NAT = 0x0200007f, OTHER = 0x0300007f;
    // One user behind the shared address holds 4 connections that never say hello, reopening
    // each as soon as it is closed.
    std::vector<PeerId> idle;
    auto hold = [&] {
        std::erase_if(idle, [&](PeerId p) { return rig.dropped.count(p) > 0; });
        while (idle.size() < 4)
            idle.push_back(rig.connect(NAT));
    };
    hold();
    rig.advance(1);
    // 40 new phones behind it join within a minute, none refused.
    for (int i = 0; i < 40; ++i) {
        PeerId p = rig.join(phone(i), NAT);
        EXPECT_TRUE(rig.player(p)) << phone(i) << ": " << rig.last_notice(p);
        hold();
        rig.advance(1.2);
    }
    EXPECT_EQ(rig.core->online(), 40u);
    // A silent connection is closed 3 s after it opened.
    PeerId silent = rig.connect(OTHER);
    rig.advance(2.8);
    EXPECT_FALSE(rig.dropped.count(silent));
    rig.advance(0.4);
    EXPECT_TRUE(rig.dropped.count(silent));

    // Mass creation from one address stops at its hourly allowance; existing accounts still
    // join from there, and other addresses are not held up.
    int created = 40;
    PeerId refused = 0;
    for (int i = 40; i < 100 && !refused; ++i) {
        PeerId p = rig.join(phone(i), NAT);
        if (rig.player(p))
            ++created;
        else
            refused = p;
    }
    EXPECT_EQ(created, 60);
    ASSERT_EQ(rig.of(refused, S_REJECT).size(), 1u);
    EXPECT_NE(read_reject(rig.of(refused, S_REJECT)[0])->find("Muitas contas"), std::string::npos);
    rig.leave(rig.join(phone(0), NAT));  // the stale session replaced, then gone
    EXPECT_TRUE(rig.player(rig.join(phone(0), NAT)));
    EXPECT_TRUE(rig.player(rig.join("Outro_Lugar", OTHER)));
    // Look-alike names are taken names.
    PeerId alike = rig.join("Outro_LUgar", OTHER);
    EXPECT_FALSE(rig.player(alike));
    ASSERT_EQ(rig.of(alike, S_REJECT).size(), 1u);
    EXPECT_NE(read_reject(rig.of(alike, S_REJECT)[0])->find("ja pertence"), std::string::npos);
}

TEST(ServerCore, NewAccountsOfEveryoneHaveAServerWideRate) {
    ServerConfig cfg = CoreRig::rig_config();
    cfg.accounts_per_address = ServerConfig{}.accounts_per_address;
    cfg.accounts_per_minute = ServerConfig{}.accounts_per_minute;
    CoreRig rig(cfg);
    // 100 addresses with one new account each, at once: 60 a minute for everyone.
    int joined = 0;
    for (int i = 0; i < 100; ++i)
        if (rig.player(rig.join(phone(i), 0x0a000000u + uint32_t(i)))) ++joined;
    EXPECT_EQ(joined, 60);
    rig.advance(10);
    EXPECT_TRUE(rig.player(rig.join(phone(100), 0x0b000000u)));
}

TEST(ServerCore, IdleConnectionsTakeABoundedShareAndNeverDisplacePlayers) {
    ServerConfig cfg = CoreRig::rig_config();
    cfg.max_players = 100;
    CoreRig rig(cfg);
    std::vector<PeerId> players;
    for (int i = 0; i < 20; ++i)
        players.push_back(rig.join(phone(i), 0x0c000000u + uint32_t(i)));
    // 150 addresses with 4 connections each that never say hello.
    std::vector<PeerId> idle;
    for (int a = 0; a < 150; ++a)
        for (int k = 0; k < 4; ++k)
            idle.push_back(rig.connect(0x0d000000u + uint32_t(a)));
    size_t waiting = 0;
    for (PeerId p : idle)
        if (!rig.dropped.count(p)) ++waiting;
    EXPECT_EQ(waiting, 64u);  // half of the table's 128 spare slots
    // 40 more players still join, from their own addresses or one of the flood's.
    for (int i = 20; i < 60; ++i) {
        PeerId p = rig.join(phone(i), 0x0d000000u + uint32_t(i % 2 ? i : 1000 + i));
        EXPECT_TRUE(rig.player(p)) << phone(i);
        players.push_back(p);
    }
    for (PeerId p : players) {
        EXPECT_TRUE(rig.player(p));
        EXPECT_FALSE(rig.dropped.count(p));
    }
    EXPECT_EQ(rig.core->online(), 60u);
}

TEST(ServerCore, NewHelloReplacesAStaleSession) {
    CoreRig rig;
    PeerId other = rig.join("Obs_Ervador");
    PeerId old = rig.join("Vol_Tando");
    rig.state(old, 0, 30, 0);
    uint16_t old_id = rig.player(old)->id;
    size_t m = rig.mark();
    PeerId fresh = rig.join("Vol_Tando");
    ASSERT_TRUE(rig.player(fresh));
    EXPECT_TRUE(rig.dropped.count(old));
    EXPECT_EQ(rig.core->player_by_peer(old), nullptr);
    EXPECT_EQ(rig.core->online(), 2u);
    auto leaves = rig.of(other, S_LEAVE, m);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(*read_leave(leaves[0]), old_id);
    // The old session's position was saved and is offered to the new one.
    EXPECT_TRUE(json_at(rig.account(fresh, m), "last_pos").is_array());
}

TEST(ServerText, PlayerTextIsCleaned) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  Oi gente  ", "Oi gente"},
        {"a\tb\nc", "a b c"},
        {"ol\xc3\xa1", "ol\xc3\xa1"},        // valid UTF-8 stays
        {"bad \xff\xfe byte", "bad  byte"},  // broken bytes go
        {"over\xc0\xaflong", "overlong"},    // overlong form
        {"cut \xc3", "cut"},                 // truncated sequence
        {"\xe2\x80\xae"
         "evil"
         "\xe2\x81\xa6"
         "x",
         "evilx"},  // bidi overrides and isolates
        {"mark\xe2\x80\x8f"
         "ed",
         "marked"},                              // right-to-left mark
        {"\xed\xa0\x80surrogate", "surrogate"},  // a UTF-16 surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(clean_player_text(c.in, 126), c.out) << c.in;
    EXPECT_EQ(clean_player_text(std::string(200, 'a'), 126).size(), 126u);
    EXPECT_EQ(count_chars_utf8(clean_player_text(std::string(100, 'x') + "\xc3\xa1\xc3\xa1", 101)),
              101u);
}

TEST(ServerStore, PruneKeepsTheNewestRows) {
    std::string err;
    auto store = Store::open(":memory:", false, &err);
    ASSERT_TRUE(store) << err;
    Change c;
    for (int i = 0; i < 300; ++i) {
        c.messages.push_back({"Ana_Souza", "Bruno_Lima", fmt::format("m{}", i), i});
        c.posts.push_back({"Ana_Souza", fmt::format("p{}", i), i});
        c.records.push_back({1, "Multa", fmt::format("r{}", i), "Pol_Icial", i});
    }
    c.messages.push_back({"Caio_Reis", "Dora_Reis", "outra conversa", 1});
    ASSERT_TRUE(store->commit(c));
    ASSERT_TRUE(store->prune({100, 50, 20}));
    EXPECT_EQ(store->count_rows("messages"), 101);
    EXPECT_EQ(store->count_rows("posts"), 50);
    EXPECT_EQ(store->count_rows("records"), 20);
    EXPECT_EQ(store->messages_of("Bruno_Lima", 1).back().text, "m299");
    EXPECT_EQ(store->recent_posts(1).back().text, "p299");
    EXPECT_EQ(store->messages_of("Dora_Reis", 5).size(), 1u);
}

TEST(ServerCore, RulesAtTheEdges) {
    CoreRig rig;
    PeerId cop = rig.join("Pol_Icial"), p = rig.join("Edu_Arda");
    rig.leave(rig.join("Off_Line"));  // an account that is not online
    rig.state(cop, 0, 30, 1);
    rig.state(p, 0, 30, 0);
    Json& d = rig.player(p)->acct.data;
    const int64_t MAX = 1'000'000'000'000;
    struct Step {
        const char* what;
        std::function<void()> setup;
        std::array<double, 2> at;  // where the player stands (x, z)
        PeerId who;
        Json req;          // an action, or null for the chat line
        std::string line;  // sent `times` times
        const char* notice_has;
        int times = 1;
    };
    auto none = [] {};
    std::vector<Step> steps = {
        {"bank at MONEY_MAX",
         [&] { d["bank"] = MAX - 10; },
         {0, 0},
         p,
         A("deposit", {{"amount", 100}}),
         "",
         "Limite"},
        {"a transfer past MONEY_MAX",
         none,
         {0, 0},
         cop,
         A("transfer", {{"to", "Edu_Arda"}, {"amount", 11}}),
         "",
         "Limite"},
        {"transfer to an offline player",
         [&] { d["bank"] = 1000; },
         {0, 0},
         p,
         A("transfer", {{"to", "Off_Line"}, {"amount", 100}}),
         "",
         "realizada"},
        {"sms to an offline player",
         none,
         {0, 0},
         p,
         A("sms", {{"to", "Off_Line"}, {"text", "oi"}}),
         "",
         "enviada"},
        {"mdt of an offline player", none, {0, 0}, cop, A("mdt", {{"name", "Off_Line"}}), "", ""},
        {"a full backpack",
         [&] { d["items"]["pedra"] = 3; },
         {40, 0},
         p,
         A("buy", {{"shop", "departamento"}, {"item", "pedra"}, {"qty", 1}}),
         "",
         "mochila"},
        {"a full chest",
         [&] {
             d["chest"] = {{"pedra", 10}};
         },
         {60, 20},
         p,
         A("chest_put", {{"item", "pedra"}, {"qty", 1}}),
         "",
         "cheio"},
        {"fine an offline player",
         none,
         {0, 0},
         cop,
         nullptr,
         "/multar Off_Line 50 velocidade",
         "aplicada"},
        {"search at arm's length", none, {0, 0}, cop, nullptr, "/revistar", "Edu Arda"},
        {"a civilian may not fine", none, {0, 0}, p, nullptr, "/multar Off_Line 50 x", "policiais"},
        {"dismissing an outsider",
         none,
         {0, 0},
         cop,
         nullptr,
         "/demitir Off_Line",
         "não é da sua facção"},
        {"chat too fast", none, {0, 0}, p, nullptr, "oi", "Calma", 8},
    };
    for (auto& s : steps) {
        s.setup();
        rig.walk(p, s.at[0], s.at[1]);
        size_t m = rig.mark();
        for (int i = 0; i < s.times; ++i)
            if (s.req.is_null())
                rig.chat(s.who, s.line);
            else
                rig.action(s.who, s.req);
        EXPECT_NE(rig.last_notice(s.who, m).find(s.notice_has), std::string::npos)
            << s.what << ": " << rig.last_notice(s.who, m);
        rig.now += 1;
    }
    EXPECT_EQ(rig.effects(cop)["mdt"]["name"], "Off_Line");
    auto off = rig.core->store().account_by_name("Off_Line");
    ASSERT_TRUE(off);
    EXPECT_EQ(json_int(off->data, "bank", 0), 10000 + 100 - 50);

    // /ajuda lists what the player may use.
    size_t m = rig.mark();
    rig.chat(p, "/ajuda");
    size_t civil = rig.of(p, S_CHAT, m).size();
    rig.advance(2);
    m = rig.mark();
    rig.chat(cop, "/ajuda");
    EXPECT_GT(rig.of(cop, S_CHAT, m).size(), civil);
    bool lists_arrest = false;
    for (auto b : rig.of(cop, S_CHAT, m))
        if (read_server_chat(b)->text.rfind("/prender", 0) == 0) lists_arrest = true;
    EXPECT_TRUE(lists_arrest);

    // Stock sold out comes back with the restock.
    rig.walk(p, 40, 0);
    d["wallet"] = 1000;
    d["items"] = Json::object();
    rig.action(p, A("buy", {{"shop", "departamento"}, {"item", "sanduiche"}, {"qty", 3}}));
    m = rig.mark();
    rig.action(p, A("buy", {{"shop", "departamento"}, {"item", "sanduiche"}, {"qty", 1}}));
    EXPECT_NE(rig.last_notice(p, m).find("Estoque"), std::string::npos);
    rig.advance(601);
    m = rig.mark();
    rig.action(p, A("buy", {{"shop", "departamento"}, {"item", "sanduiche"}, {"qty", 1}}));
    EXPECT_NE(rig.last_notice(p, m).find("comprou"), std::string::npos) << rig.last_notice(p, m);
}

TEST(ServerCore, FirstPositionInTheDemoCity) {
    // The packaged economy names no world spawn: the demo city's (the first spawn place),
    // grounded up to a couple of hundred metres off, and the client's own default are taken.
    Json eco = fixture_economy();
    eco["rules"].erase("spawn");
    CoreRig rig(CoreRig::rig_config(), eco);
    struct Case {
        const char* what;
        Vec3d at;
        bool taken;
    } cases[] = {{"grounded beside the square", {178.5 + 220, 30, 982.1}, true},
                 {"the client's default", {0, 118, -700}, true},
                 {"the bank", {0, 30, 0}, false}};
    for (const auto& c : cases) {
        PeerId p = rig.join("Nova_Pessoa");
        rig.state(p, c.at[0], c.at[1], c.at[2]);
        EXPECT_EQ(distance(rig.player(p)->pos, c.at) < 0.01, c.taken) << c.what;
        rig.leave(p);
        rig.core->store().commit([&] {
            Change ch;  // forget the saved position, so that each case starts afresh
            auto row = rig.core->store().account_by_name("Nova_Pessoa");
            row->data.erase("last_pos");
            ch.accounts[row->id] = *row;
            return ch;
        }());
    }
}
