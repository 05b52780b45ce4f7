// The roleplay layer headless: the spot list and its markers, the nearest target and its
// buttons (on foot and driving), closing at a spot, the notice column's limit and timing, the
// account-only panels offline, typing kept through a plain update, the spawn choice, the
// effects' order and types, and two quick presses against the real server charging once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/core/args.h"
#include "engine/input/input.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "engine/ui/label_3d.h"
#include "engine/ui/line_edit.h"
#include "game/characters/character_body.h"
#include "game/core/profile.h"
#include "game/custom/custom_places.h"
#include "game/custom/custom_screen.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/records/account.h"
#include "game/systems/systems.h"
#include "tests/game/custom/custom_fixture.h"
#include "tests/game/net/server_fixture.h"
#include "tests/game/systems/panel_fixture.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"

namespace vel {
namespace {

constexpr double DT = 1.0 / 60.0;

// A small city: a department store, a garage 1.5 m beside a bank, a spot high above the
// ground, a job and the kinds the layer does not know.
Json test_eco() {
    return parse_json(R"({
      "spots": {"loja": [[0, 30, 0]], "arcade": [[5, 30, 5]], "banco": [[200, 30, 0]],
                "emprego": [[9, 30, 9]], "garagem": [[201.5, 30, 0]], "bau": [[0, 75, 300]]},
      "jobs": [{"id": "entrega", "name": "Entregador", "start": [-200, 30, 0],
                "route": [[-220, 30, 0]]}],
      "shops": {"departamento": {"title": "Loja de Departamento", "items": {"agua": 10}}},
      "items": {"agua": {"name": "Água", "icon": "custom/items/agua.webp"},
                "pedra": {"name": "Pedra"}}
    })");
}

struct Stage {
    PhysicsWorld physics;
    SceneTree tree;
    RenderWorld* world = nullptr;
    Player* player = nullptr;
    Systems* systems = nullptr;
    bool touch_on = true;

    explicit Stage(const Json& eco = test_eco()) {
        Args::set(std::vector<std::string>{});
        Input::get().reset();
        Game().eco = eco;
        world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("Game")));
        auto p = std::make_unique<Player>(physics);
        p->character_factory = [] { return std::make_unique<CharBody>(); };
        player = world->add(std::move(p));
        player->teleport({0, 30, 500});
        systems = world->emplace<Systems>();
        SystemsContext c;
        c.player = player;
        c.world = world;
        c.physics = &physics;
        c.set_touch_controls = [this](bool on) { touch_on = on; };
        systems->setup(c);
    }
    ~Stage() { Input::get().reset(); }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            tree.process(DT);
            tree.flush_deletions();
        }
    }
    void at(glm::vec3 p) {
        player->teleport(p);
        frame();
    }
};

class SystemsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::use_tree(test::custom_scratch() + "/systems_empty_assets");
        test::fresh_profile("systems");
        Game().set_look(Json{{"gender", "male"}});
    }
    void TearDown() override {
        Game().account = Json::object();
        Game().eco = Json::object();
    }
};

using Strings = std::vector<std::string>;

TEST_F(SystemsTest, SpotListInFileOrderWithJobsLastAndBadSectionsLeftOut) {
    const auto spots = Systems::build_spots(test_eco());
    Strings kinds;
    for (const auto& s : spots)
        kinds.push_back(s.kind + (s.job.empty() ? "" : ":" + s.job));
    // "arcade" is not a service kind and "emprego" entries come only from the jobs.
    EXPECT_EQ(kinds, (Strings{"loja", "banco", "garagem", "bau", "emprego:entrega"}));
    EXPECT_EQ(spots[4].pos, (Vec3d{-200, 30, 0}));

    struct Case {
        const char* eco;
        Strings kinds;
        size_t problems;
    } cases[] = {
        {R"({"spots": 5, "jobs": [{"id": "a", "start": [1, 2, 3]}]})", {"emprego:a"}, 1},
        {R"({"spots": {"loja": [[1, 2, 3], [1, 2], "x"], "banco": {}}, "jobs": {}})", {"loja"}, 3},
        {R"({"jobs": [{"id": "a"}, 7, {"start": [1, 2, 3]}, {"id": "b", "start": [0, 0, 0]}]})",
         {"emprego:b"},
         1},
        {R"([1, 2])", {}, 0},
        {R"({})", {}, 0},
    };
    for (const Case& c : cases) {
        Strings problems;
        Strings got;
        for (const auto& s : Systems::build_spots(parse_json(c.eco), &problems))
            got.push_back(s.kind + (s.job.empty() ? "" : ":" + s.job));
        EXPECT_EQ(got, c.kinds) << c.eco;
        EXPECT_EQ(problems.size(), c.problems) << c.eco;
    }

    // Set-up says what it left out in one line, and the rest of the layer works.
    ::testing::internal::CaptureStdout();
    Stage st(parse_json(R"({"spots": {"loja": [[0, 30, 0], "x"], "banco": 3}})"));
    const std::string out = ::testing::internal::GetCapturedStdout();
    size_t lines = 0;
    for (size_t at = out.find("[game]"); at != std::string::npos; at = out.find("[game]", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << out;
    EXPECT_NE(out.find("\"banco\""), std::string::npos) << out;
    ASSERT_EQ(st.systems->spots().size(), 1u);
    st.at({0, 30, 1});
    EXPECT_EQ(st.systems->button_texts(), (Strings{"Comprar", "Caixa eletrônico", "Roubar"}));
}

TEST_F(SystemsTest, MarkersComeWithin90MetresAndGoPast120) {
    Stage st;
    // Spot 0 (the store at the origin) along x; spot 3 (the chest) is 45 m up.
    struct Walk {
        glm::vec3 at;
        bool store, chest;
    } walks[] = {
        {{95, 30, 0}, false, false},
        {{80, 30, 0}, true, false},
        {{115, 30, 0}, true, false},  // between the ranges: kept
        {{119, 90, 0}, true, false},  // height plays no part in removal
        {{121, 30, 0}, false, false},
        {{0, 30, 290}, false, false},  // 10 m from the chest, 45 m below it
        {{0, 80, 290}, false, true},   // 5 m below it
    };
    for (const Walk& w : walks) {
        st.at(w.at);
        EXPECT_EQ(st.systems->has_marker(0), w.store) << w.at.x << "," << w.at.y;
        EXPECT_EQ(st.systems->has_marker(3), w.chest) << w.at.x << "," << w.at.y;
    }
    // No collision here: the marker stands at the spot, its title 2 m up.
    Node3D* m = st.systems->marker(3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->global_position(), glm::vec3(0, 75, 300));
    auto* title = m->find_child_as<Label3D>("Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Baú Pessoal");
    EXPECT_EQ(title->position(), glm::vec3(0, 2, 0));
    EXPECT_EQ(title->style().size, 44);
    EXPECT_FLOAT_EQ(title->visible_distance, 35.0f);

    // With the ground loaded, the ring stands on it.
    Stage ground;
    StaticBodyDesc floor;
    floor.shape = CollisionShape::box({50.0f, 0.5f, 50.0f});
    floor.transform = Transform3D(glm::mat3(1.0f), {0, 27.5f, 0});
    ground.physics.add_static_body(floor);
    ground.at({20, 30, 0});
    ASSERT_NE(ground.systems->marker(0), nullptr);
    EXPECT_NEAR(ground.systems->marker(0)->global_position().y, 28.0f, 1e-3f);
}

TEST_F(SystemsTest, NearestSpotOnFootAndDriving) {
    Stage st;
    struct Case {
        glm::vec3 at;
        bool driving;
        Strings buttons;
    } cases[] = {
        {{0, 30, 2.5f}, false, {"Comprar", "Caixa eletrônico", "Roubar"}},
        {{0, 30, 3.5f}, false, {}},
        {{200.8f, 30, 0}, false, {"Garagem"}},  // the bank and the garage: the later spot
        {{198.2f, 30, 0}, false, {"Banco", "Assaltar cofre"}},
        {{0, 30, 1}, true, {}},  // a shop from a car: nothing
        {{201, 30, 0}, true, {"Garagem"}},
    };
    for (const Case& c : cases) {
        st.player->set_meta(Player::META_DRIVING, c.driving);
        st.at({c.at.x, c.at.y, c.at.z + 100});  // step away: each case is a fresh arrival
        st.at(c.at);
        EXPECT_EQ(st.systems->button_texts(), c.buttons) << c.at.x << "," << c.at.z;
    }
    st.player->set_meta(Player::META_DRIVING, false);

    // A spot button opens its panel; closing it inside the ring brings the row back next frame.
    Game().account = Json{{"wallet", 100}};
    st.at({198.2f, 30, 0});
    ASSERT_TRUE(st.systems->press("Banco"));
    EXPECT_EQ(st.systems->panel_kind(), "banco");
    EXPECT_FALSE(st.touch_on);
    st.frame();
    EXPECT_TRUE(st.systems->button_texts().empty());
    EXPECT_TRUE(st.systems->wants_touch({5, 5}));  // an open panel takes every touch
    st.systems->close();
    EXPECT_TRUE(st.touch_on);
    st.frame();
    EXPECT_EQ(st.systems->button_texts(), (Strings{"Banco", "Assaltar cofre"}));
    EXPECT_FALSE(st.systems->wants_touch({5, 5}));

    // The row claims touches on its buttons only (window pixels, at the phone's scale too).
    st.at({0, 30, 1});
    for (glm::vec2 screen : {glm::vec2(1280, 720), glm::vec2(2400, 1080)}) {
        st.systems->layout(screen);
        st.frame();
        st.systems->layout(screen);
        const float k = st.systems->content_scale();
        const glm::vec2 mid(st.systems->layout_size().x / 2, st.systems->layout_size().y - 173);
        EXPECT_TRUE(st.systems->wants_touch(mid * k)) << screen.x;
        EXPECT_FALSE(st.systems->wants_touch((mid + glm::vec2(0, 60)) * k)) << screen.x;
        EXPECT_FALSE(st.systems->wants_touch(glm::vec2(60, mid.y) * k)) << screen.x;
    }

    // The department store's "Comprar" opens its shop, titled from the economy file.
    st.at({0, 30, 1});
    ASSERT_TRUE(st.systems->press("Comprar"));
    EXPECT_EQ(st.systems->panel_arg(), "departamento");
    EXPECT_TRUE(test::has_text(*st.systems->panel_root(), "Loja de Departamento"));
    EXPECT_TRUE(test::has_text(*st.systems->panel_root(), "$ 100"));
}

TEST_F(SystemsTest, ACustomizationScreenPausesTheSpots) {
    test::use_generated();
    Game().set_look(Json{{"gender", "male"}});
    Stage st;
    auto* places = st.world->emplace<CustomPlaces>();
    PlacesContext pc;
    pc.player = st.player;
    pc.world = st.world;
    places->setup(pc);
    SystemsContext c;
    c.player = st.player;
    c.world = st.world;
    c.places = places;
    st.systems->setup(c);
    st.at({0, 30, 1});
    ASSERT_EQ(st.systems->button_texts().size(), 3u);
    places->open("clothing");
    st.frame(2);
    ASSERT_NE(places->screen(), nullptr);
    EXPECT_TRUE(st.systems->button_texts().empty());
    st.at({0, 30, 500});  // markers are not walked meanwhile
    EXPECT_TRUE(st.systems->has_marker(0));
    st.player->teleport({0, 30, 1});
    places->screen()->close();
    st.frame(3);
    EXPECT_EQ(places->screen(), nullptr);
    EXPECT_EQ(st.systems->button_texts().size(), 3u);
}

TEST_F(SystemsTest, IconsAreReadOnceFailuresToo) {
    // Icons the art generator draws for this catalogue.
    const std::string tree = test::custom_scratch() + "/systems_icons";
    std::filesystem::remove_all(tree);
    art::Output out(tree + "/", test::custom_scratch() + "/unused_res/");
    art::make_icon_art(out, test_eco());
    ASSERT_EQ(out.error(), "");
    test::use_tree(tree);
    Stage st;
    struct Case {
        bool menu;
        const char* id;
        bool found;
        uint64_t reads;  // total after the lookup
    } cases[] = {
        {false, "agua", true, 1},                                // "custom/items/agua.webp"
        {false, "agua", true, 1},                                // cached
        {false, "pedra", false, 1},                              // no "icon": nothing to read
        {false, "nada", false, 1},                               // not in the catalogue
        {true, "mochila", true, 2}, {true, "arcade", false, 3},  // no such file
        {true, "arcade", false, 3},                              // the failure is cached
        {true, "mochila", true, 3},
    };
    for (const Case& c : cases) {
        TextureRef t = c.menu ? st.systems->_menu_icon(c.id) : st.systems->_item_icon(c.id);
        EXPECT_EQ(t != nullptr, c.found) << c.id;
        if (t) {
            EXPECT_GT(t->width(), 0) << c.id;
        }
        EXPECT_EQ(st.systems->icon_reads(), c.reads) << c.id;
    }
}

TEST_F(SystemsTest, NoticeColumnKeepsFourCardsEachGoneAfter405Seconds) {
    Stage st;
    for (int i = 1; i <= 4; ++i)
        st.systems->notify("aviso " + std::to_string(i));
    st.frame(60);  // one second later
    st.systems->notify("aviso 5", proto::NOTICE_ERROR);
    EXPECT_EQ(st.systems->notice_texts(), (Strings{"aviso 2", "aviso 3", "aviso 4", "aviso 5"}));
    EXPECT_EQ(st.systems->notice_column()->child_count(), 4u);  // the oldest went at once
    st.frame(60 * 3 - 1);                                       // 3.98 s after the first four
    EXPECT_EQ(st.systems->notice_count(), 4);
    st.frame(4);  // 4.05 s
    EXPECT_EQ(st.systems->notice_texts(), (Strings{"aviso 5"}));
    st.frame(55);  // the fifth at 3.97 s: fading out
    ASSERT_EQ(st.systems->notice_count(), 1);
    const float a = static_cast<Control*>(st.systems->notice_column()->child(0))->modulate.a;
    EXPECT_GT(a, 0.0f);
    EXPECT_LT(a, 0.5f);
    st.frame(5);  // 4.05 s
    EXPECT_EQ(st.systems->notice_count(), 0);
    EXPECT_EQ(st.systems->notice_column()->child_count(), 0u);
}

TEST_F(SystemsTest, PanelKindsTitlesAndTheOfflineRefusal) {
    Stage st;
    struct Case {
        const char* kind;
        const char* title;
        const char* subtitle;
        bool needs_record;
    } cases[] = {
        {"mochila", "Mochila", "Seus itens", true},
        {"garagem", "Garagem", "Seus veículos", true},
        {"documentos", "Documentos", "Identidade do cidadão", false},
        {"config", "Configurações", "Gráfico e jogo", false},
        {"banco", "Banco", "Saldo, depósito e transferência", true},
        {"status", "Status", "Vida, fome e sede", false},
        {"concessionaria", "Concessionária", "Escolha a cor do seu novo Gol", true},
        {"bau", "Baú Pessoal", "Guarde itens com segurança", true},
        {"faccao", "Facção", "Membros, cofre e cargos", true},
        {"mdt", "MDT", "Computador da polícia", false},
        {"spawn", "Onde deseja nascer?", "Escolha o local de entrada na cidade", false},
        {"casa", "Minha casa", "Cofre da casa", false},
        {"pintura", "Pintura", "$2.000 por pintura", false},
        {"mensagens", "Mensagens", "Converse com quem está na cidade", true},
        {"ajuda", "Ajuda", "Sistemas e comandos da cidade", false},
        {"twitter", "Twitter", "O que está acontecendo na cidade", true},
        {"arcade", "arcade", "", false},
    };
    for (const Case& c : cases) {
        Game().account = Json::object();
        st.systems->close();
        st.frame();
        const int before = st.systems->notice_count();
        st.systems->open(c.kind);
        if (c.needs_record) {
            EXPECT_FALSE(st.systems->is_open()) << c.kind;
            EXPECT_EQ(st.systems->panel_root(), nullptr) << c.kind;
            ASSERT_EQ(st.systems->notice_count(), std::min(before + 1, 4)) << c.kind;
            EXPECT_EQ(st.systems->notice_texts().back(), "Entre no servidor para usar isso.");
            Game().account = Json{{"wallet", 2500}};
            st.systems->open(c.kind);
        }
        ASSERT_TRUE(st.systems->is_open()) << c.kind;
        ASSERT_NE(st.systems->panel_root(), nullptr) << c.kind;
        const Strings texts = test::texts_of(*st.systems->panel_root());
        ASSERT_GE(texts.size(), 3u) << c.kind;
        EXPECT_EQ(texts[0], c.title);
        EXPECT_EQ(texts[1], c.subtitle);
        EXPECT_EQ(texts[2], c.needs_record ? "$ 2.500" : "$ 5.000") << c.kind;  // the wallet
    }
    // A shop without a title, and the phone without a card.
    Game().account = Json{{"wallet", 1}};
    st.systems->open("loja", "nenhuma");
    EXPECT_EQ(test::texts_of(*st.systems->panel_root())[0], "Loja");
    st.systems->open("celular");
    EXPECT_EQ(st.systems->panel_kind(), "celular");
    // The card's "✕" closes it.
    st.systems->open("ajuda");
    Button* x = test::find_button(*st.systems->panel_root(), "✕");
    ASSERT_NE(x, nullptr);
    x->pressed.emit();
    EXPECT_FALSE(st.systems->is_open());
    st.frame();
    EXPECT_EQ(st.systems->overlay().find_child("PanelDim", true), nullptr);
}

TEST_F(SystemsTest, TypingSurvivesAPlainUpdateButNotOneAfterANotice) {
    Stage st;
    Game().account = Json{{"wallet", 10}};
    st.systems->open("arcade");  // a card whose content this test fills itself
    auto* content =
        dynamic_cast<VBoxContainer*>(st.systems->panel_root()->find_child("Content", true));
    ASSERT_NE(content, nullptr);
    auto* field = content->add(std::make_unique<LineEdit>("Field"));
    field->set_text("12");
    field->grab_focus();
    Control* panel = st.systems->panel_root();

    Game().account = Json{{"wallet", 20}};
    st.systems->_on_account(Json::object());
    EXPECT_EQ(st.systems->panel_root(), panel);
    EXPECT_EQ(field->text(), "12");

    st.systems->net().notice.emit(proto::NOTICE_OK, "Depósito realizado.");
    st.systems->_on_account(Json::object());
    EXPECT_NE(st.systems->panel_root(), panel);
    EXPECT_TRUE(test::has_text(*st.systems->panel_root(), "$ 20"));
    EXPECT_EQ(Control::focus_owner(), nullptr);
    // Without focus every update rebuilds.
    panel = st.systems->panel_root();
    st.systems->_on_account(Json::object());
    EXPECT_NE(st.systems->panel_root(), panel);
}

TEST_F(SystemsTest, SpawnChoiceOnceWithACharacterOutOfJail) {
    struct Case {
        bool character;
        double jail;
        bool offered;
    } cases[] = {{false, 0, false}, {true, 0, true}, {true, 12, false}};
    for (const Case& c : cases) {
        if (c.character)
            Game().set_look(Json{{"gender", "female"}});
        else
            Game().look = Json::object();
        Game().account = Json{{"wallet", 5}, {"jail", c.jail}};
        Stage st;
        st.systems->world_ready();
        EXPECT_EQ(st.systems->panel_kind(), c.offered ? "spawn" : "") << c.character << c.jail;
    }
    // Created after the first record: the next update offers it, and only once.
    Game().look = Json::object();
    Game().account = Json{{"wallet", 5}};
    Stage st;
    st.systems->world_ready();
    st.systems->_on_account(Json::object());
    EXPECT_FALSE(st.systems->is_open());
    Game().set_look(Json{{"gender", "male"}});
    st.systems->_on_account(Json::object());
    EXPECT_EQ(st.systems->panel_kind(), "spawn");
    st.systems->close();
    st.systems->_on_account(Json::object());
    EXPECT_FALSE(st.systems->is_open());

    // A capture run offers none.
    Stage shot;
    shot.systems->panels_at_ready = false;
    shot.systems->world_ready();
    EXPECT_FALSE(shot.systems->is_open());
}

TEST_F(SystemsTest, EffectsInTheirOrderAndWrongTypesReadAsMissing) {
    Stage st;
    Strings applied;
    st.systems->effect_applied = [&](std::string_view k) { applied.emplace_back(k); };
    Game().account = Json{{"wallet", 5}};
    const Json fx = parse_json(R"({"revive": true, "vehicle_in": 2, "damage": 30,
        "waypoint": [10, 0, 20], "job": {"id": ""}, "health": 5, "cuffed": false, "hood": true,
        "teleport": [1, 2, 3], "armor": 50, "mdt": {"name": "x"}, "work_vehicle": false,
        "vehicle_out": 1})");
    st.systems->_on_account(fx);
    EXPECT_EQ(applied,
              (Strings{"health", "armor", "damage", "revive", "teleport", "hood", "cuffed",
                       "waypoint", "mdt", "job", "work_vehicle", "vehicle_out", "vehicle_in"}));

    applied.clear();
    st.systems->_on_account(parse_json(R"({"health": "lots", "armor": [1], "damage": {},
        "teleport": 3, "hood": 1, "cuffed": "yes", "waypoint": [1, 2], "mdt": 4, "job": [],
        "work_vehicle": null, "vehicle_out": "a", "vehicle_in": 1.5, "revive": null})"));
    EXPECT_TRUE(applied.empty());
    st.systems->_on_account(Json(7));  // not even an object
    st.systems->_on_account(parse_json(R"({"damage": 1e300, "vehicle_out": 1e300})"));
    EXPECT_EQ(applied, (Strings{"damage"}));
}

// Updates the session until cond holds (bounded).
bool pump(const std::function<bool()>& cond, double timeout_s, Stage* st = nullptr) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Net().update(0.01);
        if (st) st->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(SystemsTest, TwoQuickPressesBuyOnceOnTheRealServer) {
    test::LoopbackServer server("systems-buy");
    Net().join("127.0.0.1", server.port(), "Caio_Nunes");
    ASSERT_TRUE(pump([] { return !Game().account.empty(); }, 5));
    // The loopback server's store stands at (40, 30, 0) and sells water for $ 10.
    Stage st(parse_json(R"({"spots": {"loja": [[40, 30, 0]]},
        "shops": {"departamento": {"items": {"agua": 10}}}, "items": {"agua": {"name": "Água"}}})"));
    st.player->teleport({40, 30, 1});  // at the store
    Net().set_local_player(st.player);
    pump([] { return false; }, 0.4, &st);  // the server hears where we stand
    const int64_t wallet = account_wallet(Game().account);
    const int64_t water = bag_count(json_at(Game().account, "items"), "agua");

    const Json buy = {{"a", "buy"}, {"shop", "departamento"}, {"item", "agua"}, {"qty", 1}};
    EXPECT_TRUE(st.systems->request(buy));
    EXPECT_FALSE(st.systems->request(buy));  // the second press waits for the answer
    ASSERT_TRUE(pump([&] { return account_wallet(Game().account) != wallet; }, 5, &st));
    pump([] { return false; }, 0.3, &st);  // anything else would have arrived by now
    EXPECT_EQ(account_wallet(Game().account), wallet - 10);
    EXPECT_EQ(bag_count(json_at(Game().account, "items"), "agua"), water + 1);
    const Strings notices = st.systems->notice_texts();
    EXPECT_NE(std::find(notices.begin(), notices.end(), "Você comprou 1x Água por $ 10."),
              notices.end());

    // Answered: the same press buys again.
    EXPECT_TRUE(st.systems->request(buy));
    ASSERT_TRUE(pump([&] { return account_wallet(Game().account) == wallet - 20; }, 5, &st));
    EXPECT_EQ(bag_count(json_at(Game().account, "items"), "agua"), water + 2);

    // An answer that never comes frees the request after 3 s.
    server.stop();
    const Json odd = {{"a", "rob"}};
    EXPECT_TRUE(st.systems->request(odd));
    st.frame(178);
    EXPECT_FALSE(st.systems->request(odd));
    st.frame(3);
    EXPECT_TRUE(st.systems->request(odd));

    // Offline: the session's notice, and nothing is sent or kept waiting.
    Net().leave();
    EXPECT_FALSE(st.systems->request(odd));
    EXPECT_EQ(st.systems->notice_texts().back(), "Sem conexao com o servidor.");
    Net().set_local_player(nullptr);
}

}  // namespace
}  // namespace vel
