// The minimap and the map screen through the GL device on the small generated city: a route
// across the city that keeps to its streets, the minimap by day and at night with that route,
// and the map screen zoomed out and in. The pictures are left in the test's scratch folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "engine/core/args.h"
#include "engine/image/png_write.h"
#include "engine/input/input.h"
#include "engine/os/paths.h"
#include "engine/physics/physics_world.h"
#include "engine/render/gl_device.h"
#include "engine/render/viewport.h"
#include "engine/render/window.h"
#include "game/core/asset_path.h"
#include "game/hud/blips.h"
#include "game/hud/gps.h"
#include "game/hud/hud.h"
#include "game/hud/map_screen.h"
#include "game/hud/minimap.h"
#include "game/player/player.h"
#include "game/world/asset_layout.h"
#include "tests/support/gl_variant.h"
#include "tests/support/scratch_file.h"
#include "tests/support/test_city.h"

namespace vel {
namespace {

Image crop(const Image& img, int x0, int y0, int w, int h) {
    Image out{w, h, img.channels, std::vector<uint8_t>(size_t(w) * h * size_t(img.channels))};
    for (int y = 0; y < h; ++y)
        std::copy_n(img.at(x0, y0 + y), size_t(w) * size_t(img.channels), out.at(0, y));
    return out;
}

glm::vec3 mean(const Image& img) {
    glm::dvec3 sum(0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            sum += glm::dvec3(img.at(x, y)[0], img.at(x, y)[1], img.at(x, y)[2]);
    return glm::vec3(sum / (255.0 * img.width * img.height));
}

int count_route_pink(const Image& img) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, y);
            n += p[0] > 220 && p[1] > 40 && p[1] < 120 && p[2] > 110 && p[2] < 190;
        }
    return n;
}

// The road cells of the city's mask, for picking route ends.
std::vector<GridCell> road_cells(const GpsGrid& g) {
    std::vector<GridCell> out;
    for (int y = 0; y < Gps::RES; ++y)
        for (int x = 0; x < Gps::RES; ++x)
            if (g.is_road({x, y})) out.push_back({x, y});
    return out;
}

class MinimapCity : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        city_error_ = test::generate_small_city(os::user_data_dir() + "assets");
        AssetPath::reset();
    }
    void SetUp() override {
        ASSERT_EQ(city_error_, "");
        Args::set(std::vector<std::string>{});
        Input::get().reset();
    }
    static inline std::string city_error_;
};

// Every stretch of a route between its turning cells runs over road cells only, so it keeps
// to the streets the city's road geometry drew and never crosses a block.
TEST_F(MinimapCity, RoutesKeepToTheStreets) {
    auto loaded = Gps::load_grid(AssetPath::p(layout::ROAD_MASK));
    ASSERT_TRUE(loaded) << loaded.error();
    const auto& grid = *loaded;
    const auto roads = road_cells(*grid);
    ASSERT_GT(roads.size(), 100u);
    Gps gps;
    glm::vec2 player{0};
    gps.position_source = [&] { return player; };
    gps.setup(nullptr, AssetPath::p("world/roads.png"));
    gps.wait_for_grid();
    ASSERT_TRUE(gps.grid_ready());
    std::mt19937 rng(5);
    int checked = 0;
    for (int i = 0; i < 40; ++i) {
        const GridCell a = roads[rng() % roads.size()], b = roads[rng() % roads.size()];
        player = Gps::cell_center(a);
        gps.set_waypoint(Gps::cell_center(b));
        const auto& r = gps.route;
        ASSERT_GE(r.size(), 2u);
        for (size_t k = 1; k + 2 < r.size(); ++k) {
            const float len = glm::length(r[k + 1] - r[k]);
            for (float t = 0; t <= len; t += Gps::CELL * 0.25f) {
                const glm::vec2 q = r[k] + (r[k + 1] - r[k]) * (t / std::max(len, 1e-3f));
                // A diagonal run passes the corners of its cells: sample just inside them.
                EXPECT_TRUE(grid->is_road(Gps::cell_of(q)) ||
                            grid->is_road(Gps::cell_of(q + glm::vec2(0.01f))) ||
                            grid->is_road(Gps::cell_of(q - glm::vec2(0.01f))))
                    << "route " << i << " leaves the road at " << q.x << ", " << q.y;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 100);
}

TEST_F(MinimapCity, MinimapByDayAndNightAndTheMapScreen) {
    std::string err;
    auto window = Window::create(test::gl_window_options("minimap test", 320, 200), &err);
    if (!window) GTEST_SKIP() << "no GL context: " << err;
    auto device = create_gl_device(*window, &err);
    ASSERT_TRUE(device) << err;

    auto loaded = Gps::load_grid(AssetPath::p(layout::ROAD_MASK));
    ASSERT_TRUE(loaded) << loaded.error();
    const auto& grid = *loaded;
    const auto roads = road_cells(*grid);
    // Start on the road cell nearest the town square, head for one about 1.5 km away.
    const glm::vec2 square{178.5f, -982.1f};
    GridCell start = roads[0], goal = roads[0];
    float best = 1e30f, best_goal = 1e30f;
    for (GridCell c : roads) {
        const glm::vec2 p = Gps::cell_center(c);
        const float d = glm::length(p - square);
        if (d < best) best = d, start = c;
    }
    for (GridCell c : roads) {
        const float d = std::abs(glm::length(Gps::cell_center(c) - Gps::cell_center(start)) - 1500);
        if (d < best_goal) best_goal = d, goal = c;
    }

    PhysicsWorld world;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
    auto* player = root->emplace<Player>(world);
    const glm::vec2 sp = Gps::cell_center(start);
    player->set_global_position({sp.x, 0, -sp.y});
    player->camera_yaw = 0.6f;
    auto* hud = root->emplace<Hud>();
    hud->setup(player, nullptr, nullptr);
    hud->first_ring_loaded();
    hud->gps()->wait_for_grid();
    hud->gps()->set_waypoint(Gps::cell_center(goal));
    ASSERT_GT(hud->gps()->route.size(), 2u);
    const glm::vec2 screen{1280, 720};
    Viewport vp(int(screen.x), int(screen.y), false);
    vp.clear_color = {0.25f, 0.3f, 0.28f, 1};
    auto shoot = [&](const std::string& name) {
        hud->layout(screen);
        for (int i = 0; i < 45; ++i)
            tree.process(1.0 / 60.0);
        vp.canvas.clear();
        hud->layout(screen);
        hud->draw(vp.canvas);
        for (int i = 0; i < 4; ++i) {  // new textures may wait a frame for upload budget
            device->begin_frame();
            device->render(vp);
            device->end_frame();
        }
        Image img;
        EXPECT_TRUE(device->read_pixels(vp, img));
        EXPECT_TRUE(write_png(img, test::scratch_file(name + ".png")));
        test::expect_like_desktop(img, name + ".png");
        return img;
    };

    const Image day = shoot("minimap_day_full");
    const Image day_map = crop(day, 8, 8, 252, 164);
    write_png(day_map, test::scratch_file("minimap_day_route.png"));
    hud->night = 1.0f;
    const Image night = shoot("minimap_night_full");
    const Image night_map = crop(night, 8, 8, 252, 164);
    write_png(night_map, test::scratch_file("minimap_night_route.png"));
    // The route shows in its pink by day; the night map is darker than the day map.
    EXPECT_GT(count_route_pink(day_map), 150);
    const glm::vec3 dm = mean(crop(day, 30, 30, 200, 110)),
                    nm = mean(crop(night, 30, 30, 200, 110));
    EXPECT_LT(nm.r + nm.g + nm.b, 0.7f * (dm.r + dm.g + dm.b));
    // Not the bare ocean: radar tiles drew (the day mean is not the ocean colour).
    EXPECT_GT(std::abs(dm.g - 0.85f) + std::abs(dm.b - 0.88f), 0.05f);
    hud->night = 0.0f;

    // The city's blips are loaded, with their atlas.
    EXPECT_GT(BlipCatalogue::get().list.size(), 10u);
    EXPECT_TRUE(BlipCatalogue::get().atlas);
    hud->open_map();
    MapScreen* map = hud->map_view();
    bool perf = false;
    map->performance = [&] { return perf; };
    map->set_performance = [&](bool on) { perf = on; };
    ASSERT_TRUE(map->is_open());
    map->meters_per_px = 14.0f;
    map->center = square + glm::vec2(0, 1500);
    const Image out = shoot("map_screen_zoomed_out");
    map->meters_per_px = 1.6f;
    map->center = square;
    const Image in = shoot("map_screen_zoomed_in");
    // The atlas covers the middle (not the sea colour), the close button is dark, the route
    // shows in both.
    const glm::vec3 mid = mean(crop(out, 600, 330, 80, 60));
    EXPECT_GT(std::abs(mid.r - 0.0f) + std::abs(mid.g - 0.38f) + std::abs(mid.b - 0.68f), 0.1f);
    const uint8_t* close_px = out.at(1280 - 46 - 15, 46);
    EXPECT_LT(close_px[0] + close_px[1] + close_px[2], 200);
    EXPECT_GT(count_route_pink(out), 50);
    EXPECT_GT(count_route_pink(in), 200);
    Input::get().reset();
}

}  // namespace
}  // namespace vel
