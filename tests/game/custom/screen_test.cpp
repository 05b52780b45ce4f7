// The customization screen and places headless on the generated characters: closing reverts
// the body (the very mesh it wore) and leaves the profile alone; buying offline takes the money,
// saves and wears the look and sends nothing; too little money keeps the screen open; a payment
// the real server refuses keeps the old look on the body, in the profile and on the server and
// says why; creation opens at the hand-off and a stored look from the server closes it; the
// places' marker and use ranges, their buttons, and a missing or broken places file.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/args.h"
#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "game/characters/appearance.h"
#include "game/characters/character_body.h"
#include "game/custom/custom_places.h"
#include "game/custom/custom_screen.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "tests/game/custom/custom_fixture.h"
#include "tests/game/net/server_fixture.h"

namespace vel {
namespace {

struct Stage {
    PhysicsWorld physics;
    SceneTree tree;
    RenderWorld* world = nullptr;
    Player* player = nullptr;
    CustomPlaces* places = nullptr;
    bool hud_visible = true, touch_on = true;

    Stage() {
        Args::set(std::vector<std::string>{});
        Input::get().reset();
        world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("Game")));
        auto p = std::make_unique<Player>(physics);
        p->character_factory = [] { return std::make_unique<CharBody>(); };
        player = world->add(std::move(p));
        player->teleport({0, 30, 0});
    }
    ~Stage() { Input::get().reset(); }
    CustomPlaces* with_places() {
        places = world->emplace<CustomPlaces>();
        PlacesContext c;
        c.player = player;
        c.world = world;
        c.physics = &physics;
        c.set_hud_visible = [this](bool on) { hud_visible = on; };
        c.set_touch_controls = [this](bool on) { touch_on = on; };
        places->setup(c);
        return places;
    }
    CustomScreen* open(const std::string& mode) {
        auto* s = world->emplace<CustomScreen>(mode, world, player);
        frame();
        return s;
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            tree.process(1.0 / 60.0);
            tree.flush_deletions();
        }
    }
    const Mesh* mesh() const {
        auto* body = dynamic_cast<CharBody*>(player->character);
        return body && body->model().holder() ? body->model().holder()->mesh.get() : nullptr;
    }
};

// The first row of the first tab that holds a row with a choice other than the current one.
MenuRow* first_row(CustomMenu& m, int tab = 0) {
    m.select_tab(tab);
    const MenuTab* t = m.current_tab();
    return t && !t->rows.empty() ? const_cast<MenuRow*>(&t->rows[0]) : nullptr;
}

class CustomScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::use_generated();
        test::fresh_profile(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Game().set_look(Appearance::default_for("male"));
    }
};

TEST_F(CustomScreenTest, ClosingRevertsTheBodyAndLeavesTheProfile) {
    Stage st;
    ASSERT_TRUE(st.player->set_look(Game().look));
    const Mesh* before = st.mesh();
    ASSERT_NE(before, nullptr);
    const Json saved = Game().look;
    CustomScreen* s = st.open("clothing");
    EXPECT_TRUE(st.player->input_locked());
    ASSERT_NE(s->menu(), nullptr);
    EXPECT_EQ(s->menu()->title_big, "Loja de Roupas");
    MenuRow* shirt = first_row(*s->menu());
    ASSERT_NE(shirt, nullptr);
    shirt->set(2);  // "tshirt_black"
    st.frame();
    EXPECT_NE(st.mesh(), before);  // the body shows the change
    ASSERT_EQ(s->menu()->cart_texts().size(), 1u);
    EXPECT_EQ(s->menu()->cart_texts()[0], "Camiseta $ 65");
    EXPECT_EQ(s->menu()->main_button()->text(), "Finalizar compra ($ 65)");

    bool kept = true;
    int finished = 0;
    s->finished.connect([&](bool k) { kept = k, ++finished; });
    s->close();
    s->close();  // once only
    st.frame();
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(kept);
    EXPECT_EQ(st.mesh(), before);  // the very mesh it opened with
    EXPECT_EQ(Game().look, saved);
    EXPECT_FALSE(st.player->input_locked());
    EXPECT_EQ(Game().money(), 5000);
}

TEST_F(CustomScreenTest, OfflinePurchaseSavesAndWearsAndSendsNothing) {
    Stage st;
    st.player->set_look(Game().look);
    const uint64_t sent = Net().looks_sent();
    CustomScreen* s = st.open("clothing");
    first_row(*s->menu())->set(2);
    first_row(*s->menu(), 1)->set(2);  // "jeans_black"
    st.frame();
    EXPECT_EQ(s->menu()->main_button()->text(), "Finalizar compra ($ 210)");
    s->confirm();
    st.frame();
    EXPECT_EQ(Game().money(), 4790);
    EXPECT_EQ(Game().look["clothes"]["t-shirts"], "tshirt_black");
    EXPECT_EQ(Game().look["owned"],
              Json::array({"clothes.t-shirts|tshirt_black", "clothes.pants|jeans_black"}));
    EXPECT_EQ(st.player->look["clothes"]["pants"], "jeans_black");
    EXPECT_EQ(Net().looks_sent(), sent);

    // Wearing an owned item again costs nothing and shows "JÁ TEM".
    CustomScreen* again = st.open("clothing");
    first_row(*again->menu())->set(1);
    first_row(*again->menu())->set(2);
    st.frame();
    EXPECT_EQ(again->menu()->cart_texts(), (std::vector<std::string>{"Nenhum item no carrinho."}));
    Game().look["clothes"]["t-shirts"] = "tshirt_white";
    again->close();
    st.frame();
    CustomScreen* third = st.open("clothing");
    first_row(*third->menu())->set(2);
    st.frame();
    EXPECT_EQ(third->menu()->cart_texts(), (std::vector<std::string>{"Camiseta JÁ TEM"}));
    EXPECT_EQ(third->menu()->main_button()->text(), "Finalizar compra");
    third->close();
    st.frame();
}

TEST_F(CustomScreenTest, TooLittleMoneyKeepsTheScreenOpen) {
    Stage st;
    st.player->set_look(Game().look);
    Game().add_money(-(5000 - 65));  // 65 left
    CustomScreen* s = st.open("clothing");
    first_row(*s->menu(), 1)->set(2);  // jeans_black, 145
    st.frame();
    s->confirm();
    st.frame();
    EXPECT_EQ(s->last_toast(), "Dinheiro insuficiente ($ 145).");
    EXPECT_EQ(Game().money(), 65);
    EXPECT_EQ(Game().look["clothes"]["pants"], "jeans_blue");
    // A total equal to the money is accepted.
    first_row(*s->menu(), 1)->set(1);
    first_row(*s->menu(), 0)->set(2);  // tshirt_black, 65
    st.frame();
    s->confirm();
    st.frame();
    EXPECT_EQ(Game().money(), 0);
    EXPECT_EQ(Game().look["clothes"]["t-shirts"], "tshirt_black");
}

TEST_F(CustomScreenTest, TattooPreviewShowsTheSkinAndThePurchaseBringsClothesBack) {
    Stage st;
    Json look = Game().look;
    look["clothes"]["t-shirts"] = "hoodie_grey";
    Game().set_look(look);
    st.player->set_look(look);
    CustomScreen* s = st.open("tattoo");
    EXPECT_EQ(st.player->look["clothes"]["t-shirts"], "tshirt_white");  // the default clothes
    first_row(*s->menu())->set(1);
    st.frame();
    s->confirm();
    st.frame();
    EXPECT_EQ(st.player->look["clothes"]["t-shirts"], "hoodie_grey");
    EXPECT_FALSE(Game().look["tattoos"].empty());
}

TEST_F(CustomScreenTest, CameraFocusZoomAndRotation) {
    Stage st;
    st.player->set_look(Game().look);
    CustomScreen* s = st.open("barber");
    EXPECT_FLOAT_EQ(s->focus().height, 1.64f);  // "face"
    EXPECT_FLOAT_EQ(s->focus().distance, 0.95f);
    for (int i = 0; i < 10; ++i)
        s->request_zoom(1);
    EXPECT_FLOAT_EQ(s->zoom(), 1.6f);
    for (int i = 0; i < 20; ++i)
        s->request_zoom(-1);
    EXPECT_FLOAT_EQ(s->zoom(), 0.55f);
    s->menu()->select_tab(0);
    EXPECT_FLOAT_EQ(s->zoom(), 1.0f);
    const float yaw = st.player->_model_yaw();
    s->request_rotate(100);
    EXPECT_NEAR(st.player->_model_yaw() - yaw, 1.2f, 1e-4f);
    // The menu turns a free-area drag into rotation; a drag over the panel does nothing.
    InputEvent press;
    press.type = InputType::TouchPress;
    press.position = {300, 300};
    s->menu()->observe_input(press, 1);
    press.finger = 1;
    press.position = {900, 300};
    s->menu()->observe_input(press, 1);
    InputEvent drag = press;
    drag.type = InputType::TouchDrag;
    drag.position = {950, 300};
    const float before = st.player->_model_yaw();
    s->menu()->observe_input(drag, 1);
    EXPECT_NEAR(st.player->_model_yaw() - before, 0.6f, 1e-4f);
    s->close();
    st.frame();
}

TEST_F(CustomScreenTest, CreationAtTheHandOffAndAStoredLookClosesIt) {
    test::fresh_profile("creation");
    Stage st;
    CustomPlaces* places = st.with_places();
    places->world_ready();
    st.frame();
    ASSERT_NE(places->screen(), nullptr);
    CustomScreen* s = places->screen();
    EXPECT_EQ(s->mode(), "create");
    EXPECT_EQ(s->step(), 0);
    EXPECT_FALSE(st.hud_visible);
    EXPECT_FALSE(st.touch_on);
    EXPECT_TRUE(places->wants_touch({10, 10}));
    s->pick_gender("male");
    s->work();
    Json edited = s->work();
    s->pick_gender("male");  // the selected gender again keeps the edits
    EXPECT_EQ(s->work(), edited);
    s->show_editor_step();
    st.frame();
    ASSERT_NE(s->menu(), nullptr);
    EXPECT_EQ(s->menu()->main_button()->text(), "Criar personagem");
    EXPECT_EQ(s->menu()->close_button(), nullptr);  // creation ends only by confirming
    s->close();
    EXPECT_EQ(places->screen(), s);
    s->confirm();  // the confirmation card
    EXPECT_EQ(s->step(), 2);
    s->cancel_creation();
    EXPECT_EQ(s->step(), 1);
    s->confirm();
    s->confirm_creation();
    st.frame();
    EXPECT_EQ(places->screen(), nullptr);
    EXPECT_TRUE(Game().has_character());
    EXPECT_EQ(Game().look["gender"], "male");
    EXPECT_EQ(Game().look["created"], true);
    EXPECT_TRUE(st.hud_visible);
    EXPECT_TRUE(st.touch_on);

    // A new player again: the server's stored look replaces the creation screen.
    test::fresh_profile("creation2");
    Stage st2;
    CustomPlaces* p2 = st2.with_places();
    p2->world_ready();
    st2.frame();
    ASSERT_NE(p2->screen(), nullptr);
    Json stored = Appearance::default_for("female");
    stored["hair"] = "hair_2_black";
    Game().server_look(stored);
    st2.frame();
    EXPECT_EQ(p2->screen(), nullptr);
    EXPECT_FALSE(st2.player->input_locked());
    EXPECT_EQ(st2.player->look["hair"], "hair_2_black");
    EXPECT_TRUE(st2.hud_visible);

    // A capture run shows no menus: an open creation goes, and the hand-off opens none.
    test::fresh_profile("creation3");
    Stage st3;
    CustomPlaces* p3 = st3.with_places();
    p3->world_ready();
    st3.frame();
    ASSERT_NE(p3->screen(), nullptr);
    p3->hide_for_capture();
    st3.frame();
    EXPECT_EQ(p3->screen(), nullptr);
    EXPECT_FALSE(st3.player->input_locked());
    p3->world_ready();
    st3.frame();
    EXPECT_EQ(p3->screen(), nullptr);
}

TEST_F(CustomScreenTest, PlacesRangesAndButtons) {
    const std::string res = test::custom_scratch() + "/places_res";
    std::filesystem::remove_all(res);
    std::filesystem::create_directories(res + "/config");
    for (const char* p : {"shaders", "ui"})
        std::filesystem::create_directory_symlink(test::custom_res() + p, res + "/" + p);
    setenv("VELMORA_RES_DIR", res.c_str(), 1);
    test::put_file(res + "/config/places.json", R"([
      {"kind": "clothing", "pos": [0, 30, 0]},
      {"kind": "barber", "pos": [1.5, 30, 0]},
      {"kind": "arcade", "pos": [400, 30, 0]},
      {"kind": "tattoo", "pos": ["x", 30, 0]},
      {"kind": "tattoo"}
    ])");
    Stage st;
    CustomPlaces* places = st.with_places();
    ASSERT_EQ(places->places().size(), 3u);  // entries without a position are skipped
    EXPECT_EQ(CustomPlaces::title_of("arcade"), "arcade");
    EXPECT_TRUE(CustomPlaces::buttons_of("arcade").empty());

    struct Walk {
        glm::vec3 at;
        bool marker_arcade;
        std::vector<std::string> buttons;
    } walks[] = {
        {{0, 29, 40}, false, {}},
        {{281, 29, 0}, true, {}},   // 119 m from the arcade: marked
        {{251, 29, 0}, true, {}},   // 149 m: kept
        {{249, 29, 0}, false, {}},  // 151 m: removed
        {{-1.5f, 29, 0}, false, {"Roupas", "Acessórios"}},
        {{0.2f, 29, 0}, false, {"Barbearia"}},  // both rings: the later place wins
        {{0, 29, 6}, false, {}},
    };
    for (const auto& w : walks) {
        st.player->teleport(w.at);
        st.frame();
        EXPECT_EQ(places->has_marker(2), w.marker_arcade) << w.at.x;
        EXPECT_EQ(places->button_texts(), w.buttons) << w.at.x << "," << w.at.z;
    }

    // The row claims touches on its buttons only (window pixels, at the phone's scale too).
    st.player->teleport({-1.5f, 29, 0});
    for (glm::vec2 screen : {glm::vec2(1280, 720), glm::vec2(2400, 1080)}) {
        places->layout(screen);
        st.frame();
        places->layout(screen);
        const float k = places->content_scale();
        // "Roupas" is the left one of two 200 px buttons centred with 12 px between them.
        const float mid = places->layout_size().x * 0.5f;
        EXPECT_TRUE(places->wants_touch(glm::vec2(mid - 106, 280) * k)) << screen.x;
        EXPECT_FALSE(places->wants_touch(glm::vec2(mid - 106, 400) * k)) << screen.x;
        EXPECT_FALSE(places->wants_touch(glm::vec2(100, 280) * k)) << screen.x;
    }

    // After a shop closes inside the ring, no buttons until stepping out and back in.
    st.player->set_look(Game().look);
    st.player->teleport({-1.5f, 29, 0});
    st.frame();
    ASSERT_TRUE(places->press("Acessórios"));
    st.frame();
    ASSERT_NE(places->screen(), nullptr);
    EXPECT_EQ(places->screen()->mode(), "acessorie");
    EXPECT_TRUE(places->button_texts().empty());
    places->screen()->close();
    st.frame(2);
    EXPECT_EQ(places->screen(), nullptr);
    EXPECT_TRUE(places->button_texts().empty());
    st.player->teleport({0, 29, 6});
    st.frame();
    st.player->teleport({-1.5f, 29, 0});
    st.frame();
    EXPECT_EQ(places->button_texts(), (std::vector<std::string>{"Roupas", "Acessórios"}));

    // A missing file or one that is not an array: no places, one line, creation still opens.
    for (const char* text : {"", "{\"kind\": \"clothing\"}"}) {
        if (*text)
            test::put_file(res + "/config/places.json", text);
        else
            std::filesystem::remove(res + "/config/places.json");
        test::fresh_profile(std::string("places_bad") + (*text ? "1" : "0"));
        Stage bad;
        ::testing::internal::CaptureStdout();
        CustomPlaces* p = bad.with_places();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(p->places().empty());
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find("config/places.json"), std::string::npos);
        p->world_ready();
        bad.frame();
        ASSERT_NE(p->screen(), nullptr);
        EXPECT_EQ(p->screen()->mode(), "create");
    }
}

// Updates the session until cond holds (bounded), keeping a watcher serviced.
bool pump(const std::function<bool()>& cond, double timeout_s, test::Watcher* w = nullptr,
          Stage* st = nullptr) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Net().update(0.01);
        if (w) w->poll();
        if (st) st->frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(CustomScreenTest, APaymentTheServerRefusesKeepsTheOldLookEverywhere) {
    test::LoopbackServer server("custom-pay");
    Net().join("127.0.0.1", server.port(), "Lia_Prado");
    ASSERT_TRUE(pump([] { return !Game().account.empty(); }, 5));
    Stage st;
    st.player->set_look(Game().look);
    st.player->teleport({2, 31, -39});
    Net().set_local_player(st.player);
    test::Watcher watcher;
    ASSERT_TRUE(watcher.join(server.port(), "Rui_Prado"));
    watcher.place({0, 31, -40});
    ASSERT_TRUE(pump([&] { return watcher.look_skin(Net().my_id) == 7; }, 5, &watcher));

    // The server's wallet is spent elsewhere; the mirrored one does not know yet.
    Net().action({{"a", "pay"}, {"amount", 4990}});
    ASSERT_TRUE(pump([] { return json_int(Game().account, "wallet", -1) == 10; }, 5, &watcher));
    Game().account["wallet"] = 5000;

    const Json saved = Game().look;
    const Mesh* before = st.mesh();
    CustomScreen* s = st.open("clothing");
    bool kept = true;
    std::string why;
    s->finished.connect([&](bool k) { kept = k, why = s->last_toast(); });
    first_row(*s->menu())->set(2);
    st.frame();
    s->confirm();
    EXPECT_TRUE(s->waiting_for_payment());
    ASSERT_TRUE(pump([&] { return !kept; }, 5, &watcher, &st));
    EXPECT_EQ(why, "Dinheiro insuficiente.");
    EXPECT_EQ(Game().look, saved);
    EXPECT_EQ(st.mesh(), before);
    EXPECT_FALSE(st.player->input_locked());
    // Nothing new reached the server: the other player still sees the opening look.
    pump([] { return false; }, 0.5, &watcher, &st);
    EXPECT_EQ(watcher.look_skin(Net().my_id), 7);
    EXPECT_FALSE(Net().look_waiting());
    Net().leave();
    Net().set_local_player(nullptr);
}

}  // namespace
}  // namespace vel
