// The far scenery never draws over the detailed city near the player, checked on pixels: on the
// generated small city, with every nearby cell loaded and the LOD layer built, hiding the layer
// changes no pixel whose surface lies within the far objects' reach (100 m: every detailed
// model shows at least that far; past it far buildings, houses and tree masses take over from
// detailed ones that have faded). Each changed pixel is placed in the world from the depth
// buffer, so the check holds for any content: a LOD model of any shape that shows in front of
// the detailed cells there fails it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/core/node.h"
#include "engine/render/gl_device.h"
#include "engine/render/render_nodes.h"
#include "engine/render/window.h"
#include "game/streaming/lod_layer.h"
#include "tests/game/streaming/stream_harness.h"

using namespace vel;
using namespace vel::streaming;

namespace {

struct FarCoverGL : vel::test::StreamHarness {
    std::unique_ptr<Window> window;
    std::unique_ptr<RenderDevice> device;

    void SetUp() override {
        std::string err;
        window = Window::create({"far cover", 320, 180, true, false, false}, &err);
        ASSERT_NE(window, nullptr) << "no GL context: " << err;
        device = create_gl_device(*window, &err);
        ASSERT_NE(device, nullptr) << err;
    }
    void TearDown() override {
        StreamHarness::TearDown();
        device.reset();
        window.reset();
        SDL_Quit();
    }
};

struct Frame {
    Image color;
    std::vector<float> depth;
};

// Renders until no draw waits for its uploads, so that both pictures show everything.
Frame draw(RenderDevice& dev, Viewport& vp) {
    Frame f;
    for (int i = 0; i < 50; ++i) {
        dev.begin_frame();
        dev.render(vp);
        dev.end_frame();
        if (dev.frame_stats().deferred == 0) break;
    }
    EXPECT_TRUE(dev.read_pixels(vp, f.color));
    EXPECT_TRUE(dev.read_depth(vp, f.depth));
    return f;
}

TEST_F(FarCoverGL, FarLayerNeverDrawsWithinTheDetailedDistance) {
    const std::string problem = use_generated_city();
    if (problem.rfind("skip: ", 0) == 0) GTEST_SKIP() << problem.substr(6);
    ASSERT_EQ(problem, "");

    GlobalShaderInputs& g = device->globals();
    g.set("g_sun_dir", glm::normalize(glm::vec3(0.3f, 0.8f, 0.2f)));
    g.set("g_sun_col", glm::vec3(1.0f));
    g.set("g_amb_col", glm::vec3(0.5f));
    g.set("g_night", 0.0f);

    SceneTree tree;
    auto* world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>()));
    Node3D* walker = world->emplace<Node3D>("Player");
    auto* streamer = world->add(std::make_unique<WorldStreamer>());
    auto far = std::make_unique<LodLayer>(&g);
    LodLayer* layer = far.get();
    streamer->set_far_scenery(std::move(far));
    GameOptions low;
    low.quality = "low";
    streamer->setup(walker, low);
    ASSERT_TRUE(streamer->tables().world_ok);
    const Json& spawn = json_at(streamer->tables().world, "spawn");
    ASSERT_TRUE(spawn.is_array() && spawn.size() == 3);
    const glm::vec3 p(spawn[0].get<float>(), spawn[1].get<float>(), spawn[2].get<float>());
    walker->set_global_position(p);
    for (int i = 0;
         i < 400 && !(layer->exists() && streamer->queue_size() == 0 && !streamer->batch_running());
         ++i) {
        streamer->wait_for_batch();
        layer->wait();
        tree.process(0.016);
        tree.flush_deletions();
    }
    ASSERT_TRUE(layer->exists());
    ASSERT_FALSE(layer->meshes().empty());
    Node* lod = streamer->find_child("LOD");
    ASSERT_TRUE(lod);
    auto* lod3d = dynamic_cast<Node3D*>(lod);
    ASSERT_TRUE(lod3d);

    // Coronas flicker with time, so two pictures would differ there whatever the far layer
    // does; they are the lamps' glow, not far scenery.
    if (layer->coronas()) layer->coronas()->set_visible(false);

    Viewport vp(320, 180);
    auto env = std::make_shared<Environment>();
    env->sky_enabled = false;
    env->background = {0.2f, 0.4f, 0.8f, 1.0f};
    vp.environment = env;
    vp.scene = &world->scene();
    vp.camera.fov = 65.0f;
    vp.camera.far = 1500.0f;

    // Nothing of the far layer within the far objects' reach: every square there is covered.
    const float near_limit = std::min(streamer->hd_dist(), 100.0f);
    const glm::vec3 eye = p + glm::vec3(0, 1.7f, 0);
    int changed_far = 0, changed_near = 0;
    float nearest = 1e9f;
    std::string where;
    for (int k = 0; k < 8; ++k) {
        const float yaw = float(k) * 0.785398f;
        const glm::vec3 fwd(std::sin(yaw), -0.08f, -std::cos(yaw));
        vp.camera.transform = Transform3D::looking_at(eye, eye + fwd);
        lod3d->set_visible(true);
        world->sync();
        const Frame with = draw(*device, vp);
        lod3d->set_visible(false);
        world->sync();
        const Frame without = draw(*device, vp);
        ASSERT_EQ(with.depth.size(), size_t(vp.width()) * size_t(vp.height()));
        const glm::mat3 basis = vp.camera.transform.basis;
        const float t = std::tan(glm::radians(vp.camera.fov) * 0.5f);
        const float aspect = float(vp.width()) / float(vp.height());
        for (int y = 0; y < vp.height(); ++y)
            for (int x = 0; x < vp.width(); ++x) {
                const uint8_t* a = with.color.at(x, y);
                const uint8_t* b = without.color.at(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 6)
                    continue;
                // Rows come top first; the view ray through the pixel centre, scaled so that
                // its length along the view axis is 1.
                const float sx = ((float(x) + 0.5f) / float(vp.width()) * 2.0f - 1.0f) * t * aspect;
                const float sy = (1.0f - (float(y) + 0.5f) / float(vp.height()) * 2.0f) * t;
                const glm::vec3 ray = basis * glm::vec3(sx, sy, -1.0f);
                const float z = with.depth[size_t(y) * size_t(vp.width()) + size_t(x)];
                const glm::vec3 at = eye + ray * z;
                const float flat = std::hypot(at.x - p.x, at.z - p.z);
                if (flat < nearest) {
                    nearest = flat;
                    const world::SquareCoord sq = world::square_of(world::grid_coords(at));
                    where = fmt::format("view {} pixel ({}, {}): square {}_{}, covered {}", k, x, y,
                                        sq.cx, sq.cy, layer->cover().covered(sq));
                }
                (flat < near_limit ? changed_near : changed_far) += 1;
            }
    }
    EXPECT_EQ(changed_near, 0) << "far scenery drawn " << nearest << " m from the player, "
                               << where;
    EXPECT_GT(changed_far, 0) << "the far layer shows beyond the detailed cells";
}

}  // namespace
