// The game scene on phone screens, headless on the small generated city: where a thumb lands at
// the common sizes (and on a tall screen with a notch) and who takes the touch, then the app
// going to the background and coming back with SDL's own events.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "engine/core/args.h"
#include "engine/core/json.h"
#include "engine/input/app.h"
#include "engine/os/device.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "engine/render/render_device.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/core/settings.h"
#include "game/custom/custom_menu.h"
#include "game/custom/custom_places.h"
#include "game/custom/custom_screen.h"
#include "game/hud/hud.h"
#include "game/hud/hud_elements.h"
#include "game/hud/map_screen.h"
#include "game/hud/minimap.h"
#include "game/player/player.h"
#include "game/player/weapon_wheel.h"
#include "game/root/app_life.h"
#include "game/root/game_root.h"
#include "tests/support/test_city.h"

namespace vel {
namespace {

constexpr double DT = 1.0 / 60.0;

struct PhoneScene {
    std::unique_ptr<RenderDevice> device = RenderDevice::create_null();
    SceneTree tree;
    GameRoot* game = nullptr;
    std::unique_ptr<MainLoop> loop;
    glm::vec2 screen{1280, 720};

    PhoneScene() {
        Args::set(std::vector<std::string>{"--low", "--phone"});
        Input::get().reset();
        game = static_cast<GameRoot*>(tree.set_root(std::make_unique<GameRoot>(device.get())));
        game->start();
        loop = std::make_unique<MainLoop>(tree);
        loop->event_source = [](std::vector<InputEvent>& out) { Input::get().poll(out); };
        loop->render = [this](double) {
            DrawList2D list;
            draw_canvas_layers(tree.root(), screen, list);
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!game->world_is_ready() && std::chrono::steady_clock::now() < until) {
            loop->iteration(DT);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~PhoneScene() { Input::get().reset(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            loop->iteration(DT);
    }
    void touch(InputType type, glm::vec2 at) {
        InputEvent e;
        e.type = type;
        e.finger = 0;
        e.position = at;
        loop->push_event(e);
        frames(1);
    }
    void tap(glm::vec2 at) {
        touch(InputType::TouchPress, at);
        touch(InputType::TouchRelease, at);
    }
};

TEST(Phone, TouchRoutingAtEachScreen) {
    ASSERT_EQ(test::generate_small_city(os::user_data_dir() + "assets"), "");
    AssetPath::reset();
    // A player with a character: no creation screen covers the game.
    Game().look = parse_json(R"({"gender":"female","skin":2})");
    PhoneScene s;
    ASSERT_TRUE(s.game->world_is_ready());
    Hud* hud = s.game->subsystem<Hud>();
    ASSERT_NE(hud, nullptr);
    auto* layer = dynamic_cast<TouchLayer*>(s.game->find_child("TouchLayer"));
    ASSERT_NE(layer, nullptr);
    TouchControls* tc = layer->controls();

    // Window pixels. The 19.5:9 screen has its notch on the left (held sideways), a rounded
    // corner on the right and the gesture bar at the bottom.
    struct Case {
        glm::vec2 screen;
        os::SafeInsets safe;
        glm::vec2 shoot, jump, stick, card, minimap, map_close;
    } cases[] = {
        // clang-format off
        // screen      safe area          shoot        jump         stick       card        minimap     map close
        {{2400, 1080}, {},                {2226, 906}, {2292, 711}, {300, 880}, {2280, 69}, {201, 135}, {2354, 46}},
        {{1600, 720},  {},                {1484, 604}, {1528, 474}, {200, 580}, {1520, 46}, {134, 90},  {1554, 46}},
        {{1280, 720},  {},                {1164, 604}, {1208, 474}, {200, 580}, {1200, 46}, {134, 90},  {1234, 46}},
        {{2340, 1080}, {96, 0, 32, 24},   {2134, 882}, {2200, 687}, {300, 880}, {2188, 69}, {297, 135}, {2262, 46}},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
        s.screen = c.screen;
        os::set_safe_insets(c.safe);
        s.frames(2);  // layers laid out and placed for this screen

        // Where each control is on the glass, then that a thumb there reaches it.
        auto expect_at = [](glm::vec2 got, glm::vec2 want, const char* what) {
            EXPECT_NEAR(got.x, want.x, 0.5f) << what;
            EXPECT_NEAR(got.y, want.y, 0.5f) << what;
        };
        auto button_at = [&](TouchControls::Button b) {
            return (tc->position() + TouchControls::button_place(b, tc->size()).center) *
                   layer->content_scale();
        };
        expect_at(button_at(TouchControls::SHOOT), c.shoot, "shoot");
        expect_at(button_at(TouchControls::JUMP), c.jump, "jump");
        expect_at(hud->card()->global_rect().center(), c.card, "card");
        expect_at(hud->minimap()->global_rect().center(), c.minimap, "minimap");

        // The shoot button, and nothing else, takes a thumb at its centre.
        EXPECT_FALSE(hud->wants_touch(c.shoot));
        s.touch(InputType::TouchPress, c.shoot);
        EXPECT_EQ(tc->shoot_finger(), 0);
        EXPECT_FALSE(tc->stick_finger());
        s.touch(InputType::TouchRelease, c.shoot);
        EXPECT_FALSE(tc->shoot_finger());

        // Jump flashes; the stick follows the left thumb.
        s.tap(c.jump);
        EXPECT_FALSE(tc->look_finger());
        s.touch(InputType::TouchPress, c.stick);
        EXPECT_EQ(tc->stick_finger(), 0);
        s.touch(InputType::TouchRelease, c.stick);
        EXPECT_FALSE(tc->stick_finger());

        // The weapon card opens the wheel; the controls start nothing under it.
        EXPECT_TRUE(hud->wants_touch(c.card));
        s.tap(c.card);
        EXPECT_TRUE(hud->wheel()->is_open());
        EXPECT_FALSE(tc->look_finger());
        hud->wheel()->close(false);

        // The minimap opens the map; its close button, clear of the notch, closes it.
        EXPECT_TRUE(hud->wants_touch(c.minimap));
        s.tap(c.minimap);
        ASSERT_TRUE(hud->map_view()->is_open());
        EXPECT_FALSE(tc->stick_finger());
        s.frames(1);
        expect_at(hud->map_view()->close_rect().center(), c.map_close, "map close");
        s.tap(c.map_close);
        EXPECT_FALSE(hud->map_view()->is_open());
        s.frames(1);
    }
    os::set_safe_insets({});
}

TEST(Phone, CustomizationScreenKeepsClearOfTheNotch) {
    ASSERT_EQ(test::generate_small_city(os::user_data_dir() + "assets"), "");
    AssetPath::reset();
    Game().look = parse_json(R"({"gender":"female","skin":2})");
    PhoneScene s;
    ASSERT_TRUE(s.game->world_is_ready());
    auto* places = s.game->subsystem<CustomPlaces>();
    ASSERT_NE(places, nullptr);
    places->open("clothing");
    ASSERT_NE(places->screen(), nullptr);
    for (const os::SafeInsets safe : {os::SafeInsets{}, os::SafeInsets{96, 0, 32, 24}}) {
        SCOPED_TRACE(testing::Message() << "notch " << safe.left);
        s.screen = {2340, 1080};
        os::set_safe_insets(safe);
        s.frames(40);  // laid out, and the panel's slide-in over
        CustomMenu* menu = places->screen()->menu();
        ASSERT_NE(menu, nullptr);
        // Window pixels of the side panel and its main button: clear of the notch on the left
        // (by the panel's own 16 reference pixels) and of the gesture bar at the bottom.
        const float k = places->content_scale();
        const Rect2 panel = menu->panel()->global_rect();
        EXPECT_NEAR(panel.position.x, safe.left + 16 * k, 0.5f);
        EXPECT_LE(panel.position.y + panel.size.y, 1080 - safe.bottom + 0.5f);
        EXPECT_GT(menu->main_button()->global_rect().position.x, safe.left);
        // A drag on the panel scrolls or presses, never turns the character; one on the free
        // part right of it does: the free area moves with the panel.
        int drags = 0;
        auto c = menu->rotate_drag.connect([&](float) { ++drags; });
        auto drag_at = [&](glm::vec2 at) {
            drags = 0;
            s.touch(InputType::TouchPress, at);
            s.touch(InputType::TouchDrag, at + glm::vec2(40, 0));
            s.touch(InputType::TouchRelease, at + glm::vec2(40, 0));
            return drags;
        };
        const float right = panel.position.x + panel.size.x;
        EXPECT_EQ(drag_at({right - 20, 540}), 0);
        EXPECT_GT(drag_at({right + 80 * k, 540}), 0);
        menu->rotate_drag.disconnect(c);
    }
    os::set_safe_insets({});
}

TEST(Phone, BackgroundSavesTheProfileAndKeepsTheGame) {
    ASSERT_EQ(test::generate_small_city(os::user_data_dir() + "assets"), "");
    AssetPath::reset();
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
    ASSERT_TRUE(settings::set_player_name("Ana_Souza"));
    PhoneScene s;
    ASSERT_TRUE(s.game->world_is_ready());
    int resumed = 0;
    install_app_life(*s.loop, [&](std::string*) { return ++resumed > 0; });
    // The store's look is what must survive the system killing the app in the background.
    (void)os::remove_file(ProfileStore::profile_path());
    Game().look = parse_json(R"({"gender":"female","skin":2})");
    const glm::vec3 where = s.game->player()->global_transform().origin;

    SDL_Event e{};
    e.type = SDL_APP_WILLENTERBACKGROUND;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    s.frames(3);
    EXPECT_TRUE(s.loop->in_background());
    const auto saved = os::read_file(ProfileStore::profile_path());
    ASSERT_TRUE(saved) << "no profile written on the way to the background";
    const Json back = parse_json(*saved);
    EXPECT_EQ(back["look"]["gender"], "female");
    EXPECT_EQ(back["look"]["skin"], 2);

    e.type = SDL_APP_DIDENTERFOREGROUND;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    s.frames(3);
    EXPECT_FALSE(s.loop->in_background());
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(settings::player_name(), "Ana_Souza");
    EXPECT_TRUE(s.game->world_is_ready());
    EXPECT_LT(glm::length(s.game->player()->global_transform().origin - where), 0.5f);
    EXPECT_EQ(Game().look["gender"], "female");
    SDL_Quit();
}

TEST(Phone, BackgroundNeverWritesAnEmptyLookOverTheFile) {
    ASSERT_TRUE(os::write_file(ProfileStore::profile_path(), "{\"look\": {broken"));
    SceneTree tree;
    tree.set_root(std::make_unique<Node>("Root"));
    MainLoop loop(tree);
    install_app_life(loop);
    Game().look = Json::object();  // what a broken file loads as
    InputEvent away;
    away.type = InputType::AppBackground;
    loop.push_event(away);
    loop.iteration(DT);
    EXPECT_TRUE(loop.in_background());
    EXPECT_EQ(os::read_file(ProfileStore::profile_path()).value_or(""), "{\"look\": {broken");
}

}  // namespace
}  // namespace vel
