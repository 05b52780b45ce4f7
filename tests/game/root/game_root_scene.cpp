// The game scene assembled headless: the game root with the null renderer on the small
// generated city, driven frame by frame through the main loop.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include <SDL2/SDL_scancode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/input/app.h"
#include "engine/input/input.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "engine/os/settings_file.h"
#include "engine/render/render_device.h"
#include "engine/ui/label.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/core/settings.h"
#include "game/custom/custom_places.h"
#include "game/custom/custom_screen.h"
#include "game/player/player.h"
#include "game/root/dev_runs.h"
#include "game/root/game_root.h"
#include "game/streaming/world_streamer.h"
#include "tests/support/test_city.h"

using namespace vel;
namespace fs = std::filesystem;

namespace {

struct Scene {
    std::unique_ptr<RenderDevice> device = RenderDevice::create_null();
    SceneTree tree;
    GameRoot* game = nullptr;
    std::unique_ptr<MainLoop> loop;

    // before_start may install subsystem doubles, which start() then sets up with the rest.
    explicit Scene(const GameOptions& options = {},
                   const std::function<void(GameRoot&)>& before_start = {},
                   bool new_player = false) {
        // A returning player, unless asked: a new one meets the creation screen, which holds
        // the controls.
        if (new_player)
            Game().look = Json::object();
        else if (!Game().has_character())
            Game().set_look(Json{{"gender", "male"}});
        game = static_cast<GameRoot*>(
            tree.set_root(std::make_unique<GameRoot>(device.get(), options)));
        if (before_start) before_start(*game);
        game->start();
        loop = std::make_unique<MainLoop>(tree);
        loop->event_source = [](std::vector<InputEvent>&) {};
    }
    // Runs frames of 1/60 s until the world is ready; decoding happens on worker threads, so
    // frames are paced in real time too (at most 30 s).
    bool run_until_ready() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!game->world_is_ready() && std::chrono::steady_clock::now() < until) {
            loop->iteration(1.0 / 60.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return game->world_is_ready();
    }
};

// Options forcing a quality level ("low" or "high").
GameOptions quality(const char* level) {
    GameOptions o;
    o.quality = level;
    return o;
}

// Records what the root asks of it into a shared journal.
struct RecordingSubsystem : Node, GameSubsystem {
    RecordingSubsystem(std::string n, HandOff h, std::vector<std::string>* j)
        : Node(n), kind(h), journal(j) {}
    HandOff hand_off() const override { return kind; }
    void setup(GameContext& root) override {
        // The world exists by now, and so does every subsystem installed earlier.
        journal->push_back(name() + ".setup" + (root.player() ? "" : " without player"));
    }
    void world_ready() override { journal->push_back(name() + ".ready"); }
    void hide_for_capture() override { journal->push_back(name() + ".hide"); }
    HandOff kind;
    std::vector<std::string>* journal;
};

std::string user_dir() {
    return os::user_data_dir();
}

void generate_city() {
    ASSERT_EQ(test::generate_small_city(user_dir() + "assets"), "");
}

}  // namespace

// No world description, or one that is not a JSON object: the missing-data screen and nothing
// else, with the reason the client's development runs print.
TEST(GameRoot, MissingDataScreenOnly) {
    struct Case {
        const char* world_json;  // null: no file
        const char* problem;
    } cases[] = {
        {"[1, 2]", "world/world.json is not a JSON object"},
        {"\"city\"", "world/world.json is not a JSON object"},
        {"{\"spawn\": [1, 2", "world/world.json is not valid JSON"},
        {"", "world/world.json is not valid JSON"},
        {nullptr, "world/world.json not found"},  // last: skipped when packaged assets exist
    };
    for (const Case& c : cases) {
        fs::remove_all(user_dir() + "assets");
        if (c.world_json) {
            fs::create_directories(user_dir() + "assets/world");
            ASSERT_TRUE(os::write_file(user_dir() + "assets/world/world.json", c.world_json));
        }
        AssetPath::reset();
        if (!c.world_json && AssetPath::available()) GTEST_SKIP() << "packaged assets installed";
        Scene s;
        ASSERT_TRUE(s.game->map_data_missing()) << c.problem;
        EXPECT_NE(s.game->map_data_problem().find(c.problem), std::string::npos)
            << s.game->map_data_problem();
        EXPECT_EQ(s.game->missing_data_label()->text(),
                  "Dados do mapa nao encontrados.\nRode tools/install_android.sh com o celular no "
                  "USB.");
        EXPECT_EQ(s.game->missing_data_label()->font_size, 22);
        // The environment exists, nothing else does, and the frame update does nothing.
        EXPECT_NE(s.game->find_child("Sun"), nullptr);
        EXPECT_EQ(s.game->find_child("WorldStreamer"), nullptr);
        EXPECT_EQ(s.game->player(), nullptr);
        const double clock = s.game->time_of_day();
        for (int i = 0; i < 30; ++i)
            s.loop->iteration(1.0);
        EXPECT_EQ(s.game->time_of_day(), clock);
    }
    fs::remove_all(user_dir() + "assets");
    AssetPath::reset();
}

TEST(GameRoot, StartUpOrderHandOffAndSettings) {
    generate_city();
    fs::remove(user_dir() + "settings.cfg");
    fs::remove(user_dir() + "debug_spawn");
    AssetPath::reset();
    Scene s(quality("low"));
    ASSERT_FALSE(s.game->map_data_missing());
    // Built in the fixed order, with the names other parts look up.
    std::vector<std::string> order;
    for (const auto& c : s.game->children())
        order.push_back(c->name());
    std::vector<std::string> want = {"Sun", "Moon", "WorldStreamer", "Player", "Water"};
    std::vector<std::string> got(order.begin(),
                                 order.begin() + std::min(order.size(), want.size()));
    EXPECT_EQ(got, want);
    EXPECT_EQ(s.game->quality(), "low");
    // Desktop, no settings file: quality mode, and the file now says so.
    EXPECT_FALSE(s.game->performance());
    EXPECT_TRUE(fs::exists(user_dir() + "settings.cfg"));
    EXPECT_FALSE(settings::performance());
    EXPECT_EQ(s.game->fog().end_day, 500.0f);
    EXPECT_EQ(s.game->camera_far(), 540.0f);

    // The player waits, neither moving nor falling, until the first ring is loaded.
    const glm::vec3 before = s.game->player()->global_position();
    EXPECT_FALSE(s.game->player()->controls_enabled);
    ASSERT_TRUE(s.run_until_ready());
    EXPECT_TRUE(s.game->player()->controls_enabled);
    EXPECT_GT(s.game->world_streamer()->collision_body_count(), 0u);
    // Grounded: the spawn now stands 1.1 m above the ground below the world's spawn.
    const glm::vec3 spawn = s.game->player()->spawn_point;
    EXPECT_NEAR(spawn.x, before.x, 0.01f);
    EXPECT_NEAR(spawn.z, before.z, 0.01f);
    EXPECT_LT(spawn.y, 100.0f);
    auto hit = s.game->physics().ray_cast(spawn, spawn - glm::vec3(0, 3, 0));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(spawn.y - hit->point.y, 1.1f, 0.05f);

    // The "[perf]" line is for phones; its fields, with the position in whole metres.
    ASSERT_NE(s.game->dev_runs(), nullptr);
    EXPECT_FALSE(s.game->dev_runs()->perf_lines);
    const std::string perf = s.game->dev_runs()->perf_line(58, 1.26, 0.44);
    EXPECT_EQ(perf.rfind("fps=58 cpu=1.3ms phys=0.4ms rcpu=", 0), 0u) << perf;
    float rcpu = 0, gpu = 0;
    int draws = 0, tris = 0, vram = 0, ram = 0, cells = 0, models = 0, x = 0, y = 0, z = 0,
        chars = 0;
    ASSERT_EQ(
        std::sscanf(perf.c_str(),
                    "fps=58 cpu=1.3ms phys=0.4ms rcpu=%fms gpu=%fms draws=%d tris=%dk "
                    "vram=%dMB ram=%dMB cells=%d models=%d pos=(%d, %d, %d)%n",
                    &rcpu, &gpu, &draws, &tris, &vram, &ram, &cells, &models, &x, &y, &z, &chars),
        11)
        << perf;
    EXPECT_EQ(size_t(chars), perf.size()) << perf;
    EXPECT_GT(ram, 0);
    EXPECT_EQ(cells, s.game->world_streamer()->loaded_tile_count());
    EXPECT_EQ(x, int(std::lround(s.game->player()->global_position().x)));

    // Performance mode switches fog, LOD and the stored setting.
    s.game->set_performance(true);
    EXPECT_EQ(s.game->fog().end_day, 300.0f);
    EXPECT_EQ(s.game->camera_far(), 340.0f);
    EXPECT_TRUE(settings::performance());
}

// A player without a character meets the creation screen at the world-ready hand-off; the
// controls stay held until the character is confirmed.
TEST(GameRoot, ANewPlayerMeetsCharacterCreation) {
    generate_city();
    fs::remove(user_dir() + "debug_spawn");
    AssetPath::reset();
    Scene s({}, {}, true);
    ASSERT_TRUE(s.run_until_ready());
    auto* places = s.game->subsystem<CustomPlaces>();
    ASSERT_NE(places, nullptr);
    ASSERT_NE(places->screen(), nullptr);
    EXPECT_EQ(places->screen()->mode(), "create");
    EXPECT_TRUE(s.game->player()->input_locked());
    places->screen()->confirm_creation();
    s.loop->iteration(1.0 / 60.0);
    EXPECT_EQ(places->screen(), nullptr);
    EXPECT_FALSE(s.game->player()->input_locked());
    EXPECT_TRUE(Game().has_character());
    EXPECT_EQ(Game().look["created"], true);
}

TEST(GameRoot, DebugSpawnSetsPlaceClockAndPitch) {
    generate_city();
    AssetPath::reset();
    ASSERT_TRUE(os::write_file(user_dir() + "debug_spawn", "10,20,30,22,90,-0.3\n"));
    Scene s;
    EXPECT_EQ(s.game->player()->spawn_point, glm::vec3(10, 20, 30));
    EXPECT_EQ(s.game->player()->spawn_yaw, 90.0f);
    EXPECT_FLOAT_EQ(s.game->player()->camera_pitch, -0.3f);
    EXPECT_NEAR(s.game->time_of_day(), 22.0, 1e-6);
    EXPECT_TRUE(s.game->is_night());
    fs::remove(user_dir() + "debug_spawn");
}

TEST(GameRoot, SubsystemsSetUpInOrderAndHandOffNetworkFirst) {
    generate_city();
    AssetPath::reset();
    fs::remove(user_dir() + "debug_spawn");
    fs::remove(user_dir() + "debug_shot");
    using H = GameSubsystem::HandOff;
    for (bool debug_shot : {false, true}) {
        SCOPED_TRACE(debug_shot ? "debug shot" : "normal play");
        if (debug_shot) {
            ASSERT_TRUE(os::write_file(user_dir() + "debug_shot", "600\n"));
        }
        std::vector<std::string> journal;
        Scene s({}, [&](GameRoot& g) {
            g.install(std::make_unique<RecordingSubsystem>("hud", H::None, &journal));
            g.install(std::make_unique<RecordingSubsystem>("places", H::Play, &journal));
            g.install(std::make_unique<RecordingSubsystem>("net", H::Always, &journal));
        });
        EXPECT_EQ(s.game->subsystem<RecordingSubsystem>()->name(), "hud");
        ASSERT_TRUE(s.run_until_ready());
        std::vector<std::string> want = {"hud.setup", "places.setup", "net.setup", "net.ready"};
        if (debug_shot) {
            want.insert(want.end(), {"hud.hide", "places.hide", "net.hide"});
        } else {
            want.push_back("places.ready");
        }
        EXPECT_EQ(journal, want);
        // One installed after start is set up at once, and hidden when a capture hid the rest.
        s.game->install(std::make_unique<RecordingSubsystem>("late", H::None, &journal));
        EXPECT_EQ(journal.back(), debug_shot ? "late.hide" : "late.setup");
    }
    fs::remove(user_dir() + "debug_shot");
}

TEST(GameRoot, DebugShotModeSetsDrawDistanceAndStopsTheClock) {
    generate_city();
    AssetPath::reset();
    fs::remove(user_dir() + "debug_spawn");
    ASSERT_TRUE(os::write_file(user_dir() + "debug_shot", "600\n"));
    Scene s;
    ASSERT_TRUE(s.run_until_ready());
    EXPECT_EQ(s.game->fog().begin_day, 210.0f);
    EXPECT_EQ(s.game->fog().end_day, 600.0f);
    EXPECT_EQ(s.game->fog().begin_night, 180.0f);
    EXPECT_EQ(s.game->fog().end_night, 510.0f);
    EXPECT_EQ(s.game->camera_far(), 640.0f);
    EXPECT_EQ(s.game->player()->camera->far, 640.0f);
    const double clock = s.game->time_of_day();
    for (int i = 0; i < 60; ++i)
        s.loop->iteration(1.0 / 60.0);
    EXPECT_EQ(s.game->time_of_day(), clock);
    EXPECT_FALSE(s.game->player()->visual->visible());

    // An empty file is normal play.
    fs::remove(user_dir() + "debug_shot");
    ASSERT_TRUE(os::write_file(user_dir() + "debug_shot", ""));
    Scene normal;
    ASSERT_TRUE(normal.run_until_ready());
    EXPECT_NE(normal.game->rig.time_scale, 0.0);
    EXPECT_TRUE(normal.game->player()->visual->visible());
    fs::remove(user_dir() + "debug_shot");
}

// The fog and LOD rows decide how far a player sees and how coarse distant meshes get: each
// quality level and graphics mode, as the player's camera and the renderer get them.
TEST(GameRoot, FogAndLodRowPerQualityAndMode) {
    generate_city();
    fs::remove(user_dir() + "debug_spawn");
    struct Case {
        const char* quality_flag;
        bool performance;
        float begin_day, begin_night, end_day, end_night, lod, camera_far;
    } cases[] = {
        {"high", false, 90, 50, 900, 600, 1.0f, 940},
        {"low", false, 90, 50, 500, 400, 3.0f, 540},
        {"high", true, 70, 45, 300, 240, 4.0f, 340},
        {"low", true, 70, 45, 300, 240, 4.0f, 340},
    };
    for (const Case& c : cases) {
        AssetPath::reset();
        Scene s(quality(c.quality_flag));
        s.game->set_performance(c.performance);
        const FogDistances& fog = s.game->fog();
        const std::string what = std::string(c.quality_flag) + (c.performance ? " perf" : "");
        EXPECT_EQ(fog.begin_day, c.begin_day) << what;
        EXPECT_EQ(fog.begin_night, c.begin_night) << what;
        EXPECT_EQ(fog.end_day, c.end_day) << what;
        EXPECT_EQ(fog.end_night, c.end_night) << what;
        EXPECT_EQ(s.game->scene().lod_threshold(), c.lod) << what;
        EXPECT_EQ(s.game->player()->camera->far, c.camera_far) << what;
        // The sky's fog follows the row at once, by day (10:00) here.
        EXPECT_EQ(s.game->rig.env->fog_end, c.end_day) << what;
    }
}

// R puts the player back at the spawn; with --test the keyboard is ignored and the "[test]"
// line comes every 3 s with the figures a tester reads.
TEST(GameRoot, RespawnKeyAndTestLine) {
    generate_city();
    fs::remove(user_dir() + "debug_spawn");
    for (const bool test_run : {false, true}) {
        AssetPath::reset();
        GameOptions options;
        options.test = test_run;
        Scene s(options);
        ASSERT_TRUE(s.run_until_ready());
        Player* p = s.game->player();
        const glm::vec3 spawn = p->spawn_point;
        p->teleport(spawn + glm::vec3(25, 0, 0));
        InputEvent r;
        r.type = InputType::Key;
        r.key = SDL_SCANCODE_R;
        r.pressed = true;
        testing::internal::CaptureStdout();
        s.loop->push_event(r);
        s.loop->iteration(1.0 / 60.0);
        const float moved = glm::length(p->global_position() - spawn);
        for (int i = 0; i < 200; ++i)  // 3.3 s of frames
            s.loop->iteration(1.0 / 60.0);
        const std::string out = testing::internal::GetCapturedStdout();
        if (test_run) {
            EXPECT_GT(moved, 20.0f) << "an automated run ignores the keyboard";
            const size_t at = out.find("[test] pos=(");
            ASSERT_NE(at, std::string::npos) << out;
            EXPECT_EQ(out.find("[test]", at + 1), std::string::npos) << "one line per 3 s";
            EXPECT_NE(out.find("floor=true", at), std::string::npos) << out;
            EXPECT_NE(
                out.find(fmt::format("cells={} ", s.game->world_streamer()->loaded_tile_count()),
                         at),
                std::string::npos)
                << out;
        } else {
            EXPECT_LT(moved, 0.5f) << "R respawns";
            EXPECT_EQ(out.find("[test]"), std::string::npos) << out;
        }
    }
}

// The day-night rig's clock wraps into [0, 24) and ignores hours that are not numbers; it asks
// for a sky refresh once it moved more than 0.008 h since the last one (across midnight too),
// and the T key moves it one hour on only when the player may use it.
TEST(EnvironmentRig, ClockWrapsAsksForRefreshesAndHearsTheHourKey) {
    EnvironmentRig rig;
    struct Case {
        double hours;
        bool taken;
        double clock;
    } cases[] = {
        {25.5, true, 1.5},           {-1.0, true, 23.0},
        {std::nan(""), false, 23.0}, {std::numeric_limits<double>::infinity(), false, 23.0},
        {24.0, true, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig.set_time_of_day(c.hours), c.taken) << c.hours;
        EXPECT_DOUBLE_EQ(rig.time_of_day(), c.clock) << c.hours;
    }

    Node parent("Parent");
    rig.build(parent, os::res_dir());
    rig.set_time_of_day(23.995);
    rig.refresh({90, 50, 900, 600}, nullptr);
    rig.time_scale = 0.001;  // hours per second
    EXPECT_FALSE(rig.advance(5.0));
    EXPECT_TRUE(rig.advance(5.0));
    EXPECT_NEAR(rig.time_of_day(), 0.005, 1e-9);

    Input::get().reset();
    EXPECT_FALSE(rig.hour_key(true));
    Input::get().apply(InputEvent::key_event(SDL_SCANCODE_T, true));
    EXPECT_FALSE(rig.hour_key(false));
    EXPECT_TRUE(rig.hour_key(true));
    EXPECT_NEAR(rig.time_of_day(), 1.005, 1e-9);
    Input::get().reset();
}
