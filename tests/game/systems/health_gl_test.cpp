// Health and jobs through the GL device under the offscreen driver, in a street at the town
// square of the small generated city (its radar under the minimap): the unconscious screen with
// the countdown running, the hood, the spawn choice card, and a job checkpoint (the yellow ring
// ahead, the waypoint on the minimap, the status line), at 1280 x 720 and on a 2400 x 1080
// phone. Pictures go to the scratch folder, and to VELMORA_SHOT_DIR when set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/args.h"
#include "engine/image/png_write.h"
#include "engine/input/input.h"
#include "engine/os/paths.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/custom/ui_kit.h"
#include "game/hud/gps.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/systems/health.h"
#include "game/systems/jobs.h"
#include "game/systems/panel_widgets.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/engine/render/test_scene.h"
#include "tests/game/custom/custom_fixture.h"
#include "tests/game/systems/health_scene.h"
#include "tests/support/scratch_file.h"
#include "tests/support/test_city.h"

namespace vel {
namespace {

const glm::vec3 SQUARE{178.5f, 29.7f, 982.1f};

// The test host with its overlay in a canvas layer of the systems' order and its markers in
// the rendered world.
class LayerHost : public test::TestHost {
  public:
    Control& overlay() override { return *layer_root; }
    Node3D* world() const override { return world_node; }
    Control* layer_root = nullptr;
    Node3D* world_node = nullptr;
};

struct Street : test::BasicScene<LayerHost> {
    RenderWorld* world = nullptr;
    CanvasLayer* layer = nullptr;
    Viewport vp;
    glm::vec2 size;

    explicit Street(glm::vec2 screen) : vp(int(screen.x), int(screen.y)), size(screen) {
        world = static_cast<RenderWorld*>(root);
        world->viewport = &vp;
        vp.scene = &world->scene();
        test::add_daylight(*world, &vp);
        StandardMaterialParams gp;
        gp.albedo = {0.32f, 0.33f, 0.35f, 1};
        gp.roughness = 0.95f;
        auto* ground = world->emplace<MeshInstance3D>("Road");
        ground->mesh = test::make_ground(make_standard_material(gp), 60.0f, 0.0f, 8);
        ground->set_position(SQUARE);
        StandardMaterialParams wp;
        wp.albedo = {0.80f, 0.62f, 0.48f, 1};
        StandardMaterialParams rp;
        rp.albedo = {0.35f, 0.33f, 0.32f, 1};
        for (float x : {-12.0f, 12.0f}) {
            auto* b = world->emplace<MeshInstance3D>("Building");
            b->mesh = test::make_building(make_standard_material(wp), make_standard_material(rp),
                                          {5, 12, 6});
            b->set_position(SQUARE + glm::vec3(x, 0, -22));
        }
        player->teleport(SQUARE);
        hud->first_ring_loaded();
        layer = world->emplace<CanvasLayer>(24, "Systems");
        layer->set_content_scale(ui_scale(screen));
        auto* overlay = layer->emplace<Control>("Overlay");
        overlay->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        overlay->mouse_filter = MouseFilter::Ignore;
        host.layer_root = overlay;
        host.world_node = world;
        frames(45);  // the loading cover fades away
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            tree.process(1.0 / 60.0);
            tree.flush_deletions();
        }
    }
    Image render(RenderDevice& device, const std::string& name) {
        Image img = test::render_passes(tree, *world, vp, device, size, 3);
        const std::string file =
            name + "_" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)) + ".png";
        EXPECT_TRUE(write_png(img, test::scratch_file(file)));
        if (const char* dir = std::getenv("VELMORA_SHOT_DIR");
            dir && std::filesystem::is_directory(dir))
            write_png(img, std::string(dir) + "/" + file);
        test::expect_like_desktop(img, file);
        return img;
    }
};

// Mean colour (0..1) of a rectangle given in layout pixels (scaled as the overlays scale).
glm::vec3 mean(const Image& img, glm::vec2 size, float x0, float y0, float x1, float y1) {
    const float kx = ui_scale(size), ky = kx;
    glm::dvec3 sum(0);
    int n = 0;
    for (int y = int(y0 * ky); y < int(y1 * ky); y += 2)
        for (int x = int(x0 * kx); x < int(x1 * kx); x += 2, ++n)
            sum += glm::dvec3(img.at(x, y)[0], img.at(x, y)[1], img.at(x, y)[2]);
    return glm::vec3(sum / (255.0 * std::max(n, 1)));
}

int count_where(const Image& img, const std::function<bool(const uint8_t*)>& f) {
    int n = 0;
    for (int y = 0; y < img.height; y += 2)
        for (int x = 0; x < img.width; x += 2)
            n += f(img.at(x, y));
    return n;
}

const glm::vec2 SIZES[] = {{1280, 720}, {2400, 1080}};

class HealthGL : public test::GLSuite {
  protected:
    static void SetUpTestSuite() {
        open_gl("health", 640, 360);
        city_error_ = test::generate_small_city(os::user_data_dir() + "assets");
    }
    void SetUp() override {
        test::GLSuite::SetUp();
        ASSERT_EQ(city_error_, "");
        setenv("VELMORA_RES_DIR", test::custom_res().c_str(), 1);
        AssetPath::reset();
        UIKit::reset();
        Game().account = parse_json(R"({"wallet": 5000, "bank": 10000,
            "last_pos": [-40.0, 30.0, 38.0], "house": {"id": "h1", "pos": [-40, 30, 40]}})");
    }
    void TearDown() override { Game().account = Json::object(); }
    static inline std::string city_error_;
};

TEST_F(HealthGL, UnconsciousScreenWithTheCountdownRunning) {
    for (glm::vec2 size : SIZES) {
        Street st(size);
        const Image before = st.render(*device_, "health_street");
        Health h(st.host);
        h.change_health(-100);
        h.countdown(11.6);
        ASSERT_EQ(h.hospital_button()->text(), "Ir ao hospital (19)");
        const Image img = st.render(*device_, "health_death");
        // The whole street turns a darker red; the middle holds the white title.
        const glm::vec3 a = mean(before, size, 40, 420, 400, 700),
                        b = mean(img, size, 40, 420, 400, 700);
        EXPECT_LT(b.g, a.g * 0.7f);
        EXPECT_GT(b.r - b.g, a.r - a.g + 0.05f);
        const float k = ui_scale(size);
        const glm::vec2 c = size * 0.5f;
        int white = 0;
        for (int y = int(c.y - 90 * k); y < int(c.y); ++y)
            for (int x = int(c.x - 220 * k); x < int(c.x + 220 * k); ++x) {
                const uint8_t* p = img.at(x, y);
                white += p[0] > 230 && p[1] > 230 && p[2] > 230;
            }
        EXPECT_GT(white, int(200 * k * k));
    }
}

TEST_F(HealthGL, HoodHidesTheStreet) {
    for (glm::vec2 size : SIZES) {
        Street st(size);
        Health h(st.host);
        h.set_hood(true);
        const Image img = st.render(*device_, "health_hood");
        const glm::vec3 m = mean(img, size, 0, 0, 1280, 300);
        EXPECT_LT(m.r + m.g + m.b, 0.1f);
        const int grey = count_where(img, [](const uint8_t* p) {
            return p[0] > 110 && p[0] < 200 && std::abs(p[0] - p[2]) < 12;
        });
        EXPECT_GT(grey, 30);  // the text, in 60 % white
    }
}

TEST_F(HealthGL, SpawnChoiceCard) {
    for (glm::vec2 size : SIZES) {
        Street st(size);
        Health h(st.host);
        const PanelCard card = PanelWidgets::_card(st.host.overlay(), "Onde deseja nascer?",
                                                   "Escolha o local de entrada na cidade",
                                                   ProfileStore::fmt(Game().money()), [] {});
        h.fill_spawn(*card.content);
        const Image img = st.render(*device_, "health_spawn");
        // The first option is the one accent button: a wide cyan bar in the card.
        const int accent = count_where(
            img, [](const uint8_t* p) { return p[0] < 60 && p[1] > 170 && p[2] > 200; });
        const float k = ui_scale(size);
        EXPECT_GT(accent, int(0.25f * 500 * 40 * k * k));
        EXPECT_LT(accent, int(0.25f * 620 * 140 * k * k));
    }
}

TEST_F(HealthGL, JobCheckpointRingWaypointAndStatus) {
    Game().eco = parse_json(R"({"jobs": [{"id": "entrega", "name": "Entregador",
        "start": [170, 29.7, 990], "route": [[420, 29.7, 800], [180.5, 29.7, 962.1]]}]})");
    for (glm::vec2 size : SIZES) {
        act_as_touchscreen(size.x > 1280);  // the phone's status line clears its buttons
        Street st(size);
        Jobs jobs(st.host);
        jobs.setup();
        const Image before = st.render(*device_, "jobs_street");
        jobs.set_run(parse_json(R"({"id": "entrega", "idx": 1, "earned": 100})"));
        const Image img = st.render(*device_, "jobs_checkpoint");
        auto yellow = [](const uint8_t* p) {
            return p[0] > 140 && p[1] > 110 && p[2] < 120 && p[0] > p[2] + 60;
        };
        EXPECT_GT(count_where(img, yellow), count_where(before, yellow) + 500);
        // The minimap's corner changes with the waypoint and its route.
        const glm::vec3 a = mean(before, size, 18, 18, 250, 162),
                        b = mean(img, size, 18, 18, 250, 162);
        EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 0.002f);
        EXPECT_TRUE(st.hud->gps()->has_waypoint);

        // A checkpoint a few blocks away: the route to it along the streets on the minimap.
        st.hud->gps()->wait_for_grid();
        jobs.set_run(parse_json(R"({"id": "entrega", "idx": 2, "earned": 200})"));
        st.frames(5);
        const Image route = st.render(*device_, "jobs_route");
        const int pink = count_where(route, [](const uint8_t* p) {
            return p[0] > 220 && p[1] > 40 && p[1] < 120 && p[2] > 110 && p[2] < 190;
        });
        EXPECT_GT(pink, 40);
        EXPECT_EQ(jobs.status()->text(), "Entregador\nEntrega 3/2  •  ganho $200  •  /sairemprego");
    }
    act_as_touchscreen(false);
    Game().eco = Json::object();
}

}  // namespace
}  // namespace vel
