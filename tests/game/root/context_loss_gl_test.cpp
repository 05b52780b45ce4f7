// The streamed world after a really lost GL context. Its meshes and textures drop their CPU
// copy once uploaded, so the device cannot make them again: the world streams again around the
// player, while the collision under the player stays. On a real context under the offscreen
// video driver (and on GLES): the street drawn before the loss and after it must match.
#include <cmath>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "engine/image/png_write.h"
#include "engine/physics/physics_world.h"
#include "engine/render/gl_device.h"
#include "engine/render/render_nodes.h"
#include "engine/render/window.h"
#include "game/root/app_life.h"
#include "game/streaming/lod_layer.h"
#include "game/streaming/world_streamer.h"
#include "tests/game/streaming/city_fixture.h"
#include "tests/support/gl_variant.h"
#include "tests/support/scratch_file.h"

namespace vel {
namespace {

using streaming::LodLayer;
using streaming::WorldStreamer;

constexpr double GX = 12000.0, GY = 12000.0;  // the player's grid position

// A box of half size h standing on y = 0 with one textured surface (walls and roof).
world::ModelData box_model(glm::vec3 h, const std::string& texture) {
    world::ModelSurface s;
    s.texture = texture;
    const glm::vec3 n[5] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}};
    for (int f = 0; f < 5; ++f) {
        const glm::vec3 out = n[f];
        const glm::vec3 side = f == 4 ? glm::vec3(1, 0, 0) : glm::cross(glm::vec3(0, 1, 0), out);
        const glm::vec3 up = glm::cross(out, side);
        const glm::vec3 c = f == 4 ? glm::vec3(0, 2 * h.y, 0) : out * h + glm::vec3(0, h.y, 0);
        const glm::vec3 sx = side * h, sy = up * h;
        const uint32_t base = uint32_t(s.positions.size());
        const glm::vec3 p[4] = {c - sx - sy, c + sx - sy, c + sx + sy, c - sx + sy};
        for (int k = 0; k < 4; ++k) {
            s.positions.push_back(p[k]);
            s.normals.push_back(out);
            s.uvs.push_back({k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 0.0f : 1.0f});
            s.colors.push_back({230, 230, 230, 255});
        }
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            s.indices.push_back(base + i);
    }
    world::ModelData m;
    m.surfaces.push_back(s);
    return m;
}

// A texture of two colours in stripes, so that a wrong or missing texture shows.
void striped_texture(test::CityFixture& city, const std::string& name, glm::u8vec3 a,
                     glm::u8vec3 b) {
    Image img{16, 16, 4, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const glm::u8vec3 c = (y / 4) % 2 ? a : b;
            img.pixels.insert(img.pixels.end(), {c.r, c.g, c.b, 255});
        }
    write_png(img, city.root + layout::texture(name));
}

struct ContextLossWorld : ::testing::Test {
    test::CityFixture city;
    std::unique_ptr<Window> window;
    std::unique_ptr<RenderDevice> device;
    PhysicsWorld physics;
    SceneTree tree;
    RenderWorld* world = nullptr;
    Node3D* player = nullptr;
    WorldStreamer* streamer = nullptr;
    LodLayer* layer = nullptr;
    int initial = 0;

    void SetUp() override {
        std::string err;
        window = Window::create(test::gl_window_options("context loss world", 320, 180), &err);
        ASSERT_NE(window, nullptr) << "no GL context: " << err;
        device = create_gl_device(*window, &err);
        ASSERT_NE(device, nullptr) << err;
        GlobalShaderInputs& g = device->globals();
        g.set("g_sun_dir", glm::normalize(glm::vec3(0.3f, 0.8f, 0.4f)));
        g.set("g_sun_col", glm::vec3(1.0f));
        g.set("g_amb_col", glm::vec3(0.5f));
        g.set("g_night", 0.0f);
        g.set("g_lamp_count", 0.0f);

        striped_texture(city, "brick", {180, 60, 40}, {220, 200, 170});
        striped_texture(city, "glass", {40, 80, 160}, {200, 220, 240});
        striped_texture(city, "asphalt", {70, 70, 75}, {90, 90, 95});
        city.model("box_brick", box_model({4, 6, 4}, "brick"));
        city.model("box_glass", box_model({3, 12, 3}, "glass"));
        city.model("ground", box_model({60, 0.05f, 60}, "asphalt"));
        city.model("lod_hill", box_model({80, 40, 80}, "brick"));
        city.collider("ground", 60.0f, 60.0f);
        city.place("ground", GX, GY + 30);
        city.place("box_brick", GX - 9, GY + 25);
        city.place("box_glass", GX + 8, GY + 40);
        city.place("box_brick", GX + 1, GY + 70);
        city.place("lod_hill", GX - 200, GY + 900);
        city.write();

        world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>()));
        player = world->emplace<Node3D>("Player");
        player->set_global_position(test::at_grid(GX, GY, 0.0f));
        streamer = world->add(std::make_unique<WorldStreamer>(&physics));
        auto far = std::make_unique<LodLayer>(&g);
        layer = far.get();
        streamer->set_far_scenery(std::move(far));
        streamer->initial_loaded.connect([this] { ++initial; });
        GameOptions low;
        low.quality = "low";
        streamer->setup(player, low);
        ASSERT_TRUE(streamer->tables().world_ok);
        restream_on_context_loss(*device, [this] { return streamer; });
    }
    void TearDown() override {
        tree.set_root(nullptr);
        device.reset();
        window.reset();
        SDL_Quit();
    }

    bool settled() const {
        return initial > 0 && layer->exists() && streamer->queue_size() == 0 &&
               !streamer->batch_running() && !streamer->refresh_pending();
    }
    // One frame of the game: the tree steps, then the picture is drawn (the device notices a
    // new context at its begin_frame, as in the game's loop).
    void frame(Viewport& vp) {
        streamer->wait_for_batch();
        layer->wait();
        tree.process(0.016);
        tree.flush_deletions();
        world->sync();
        device->begin_frame();
        device->render(vp);
        device->end_frame();
    }
    Image draw(Viewport& vp) {
        for (int i = 0; i < 60; ++i) {
            frame(vp);
            if (device->frame_stats().deferred == 0 && settled()) break;
        }
        EXPECT_EQ(device->frame_stats().deferred, 0);
        Image img;
        EXPECT_TRUE(device->read_pixels(vp, img));
        return img;
    }
};

TEST_F(ContextLossWorld, StreamsAgainAndDrawsTheSameStreet) {
    Viewport vp(320, 180);
    auto env = std::make_shared<Environment>();
    env->sky_enabled = false;
    env->background = {0.55f, 0.70f, 0.88f, 1.0f};
    vp.environment = env;
    vp.scene = &world->scene();
    vp.camera.fov = 65.0f;
    vp.camera.far = 1500.0f;
    const glm::vec3 eye = test::at_grid(GX, GY, 2.0f);
    vp.camera.transform = Transform3D::looking_at(eye, eye + glm::vec3(0, -0.05f, -1));

    for (int i = 0; i < 400 && !settled(); ++i)
        frame(vp);
    ASSERT_TRUE(settled());
    streamer->force_collision_update();  // as the game root does once the first ring is in
    const Image before = draw(vp);
    ASSERT_TRUE(device->capture_png(vp, test::scratch_file("world_before.png")));
    test::expect_file_like_desktop(test::scratch_file("world_before.png"));
    const int cells = streamer->loaded_tile_count();
    const size_t bodies = streamer->collision_body_count();
    ASSERT_GT(cells, 0);
    ASSERT_GT(bodies, 0u);
    const uint64_t generation = device->generation();

    // The system takes the context; another part of the program makes objects in the new one
    // before the world draws again (they get the names the old objects had).
    std::string err;
    ASSERT_TRUE(window->replace_context(&err)) << err;
    GLuint foreign_tex[4] = {}, foreign_buf[4] = {};
    glGenTextures(4, foreign_tex);
    for (GLuint t : foreign_tex)
        glBindTexture(GL_TEXTURE_2D, t);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenBuffers(4, foreign_buf);
    for (GLuint b : foreign_buf)
        glBindBuffer(GL_ARRAY_BUFFER, b);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // The first frame sees the loss; the ring comes back as the first one did, the ground's
    // collision never leaves.
    frame(vp);
    EXPECT_EQ(device->generation(), generation + 1);
    // From here the ring comes back a cell a frame (every budget is spent at once), so the
    // collision is seen while cells are missing.
    streamer->first_ring_budget_ms = 0.0;
    streamer->set_clock([t = uint64_t(0)]() mutable { return t += 1000; });
    frame(vp);
    EXPECT_LT(streamer->loaded_tile_count(), cells);
    streamer->force_collision_update();
    size_t fewest_bodies = streamer->collision_body_count();
    for (int i = 0; i < 400 && !(settled() && streamer->loaded_tile_count() == cells); ++i) {
        frame(vp);
        fewest_bodies = std::min(fewest_bodies, streamer->collision_body_count());
    }
    EXPECT_EQ(streamer->loaded_tile_count(), cells);
    EXPECT_EQ(fewest_bodies, bodies);
    EXPECT_EQ(initial, 1) << "the world's first ring is announced once";
    EXPECT_TRUE(layer->exists());
    EXPECT_FALSE(layer->meshes().empty());

    const Image after = draw(vp);
    ASSERT_TRUE(device->capture_png(vp, test::scratch_file("world_after.png")));
    for (GLuint t : foreign_tex)
        EXPECT_TRUE(glIsTexture(t)) << "texture " << t << " of the new context was deleted";
    for (GLuint b : foreign_buf)
        EXPECT_TRUE(glIsBuffer(b)) << "buffer " << b << " of the new context was deleted";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const test::PictureDifference d = test::picture_difference(before, after);
    ASSERT_TRUE(d.comparable);
    EXPECT_LT(d.mean, 1.0);
    EXPECT_LT(d.off_fraction, 0.002);
    // The far hill (a LOD model, 900 m off) is back too: brick, not the sky behind it.
    const uint8_t* hill = after.at(141, 78);
    EXPECT_GT(int(hill[0]) - int(hill[2]), 40);
}

// Lost while the first ring is still coming, or twice in a row: the first ring is announced
// once, when it is in, and the second loss streams again without a second announcement.
TEST_F(ContextLossWorld, LossDuringTheFirstRingAndTwice) {
    Viewport vp(160, 90);
    vp.scene = &world->scene();
    vp.camera.transform =
        Transform3D::looking_at(test::at_grid(GX, GY, 2.0f), test::at_grid(GX, GY + 10, 2.0f));
    streamer->first_ring_budget_ms = 0.0;
    streamer->set_clock([t = uint64_t(0)]() mutable { return t += 1000; });
    frame(vp);
    std::string err;
    ASSERT_TRUE(window->replace_context(&err)) << err;
    frame(vp);
    EXPECT_EQ(initial, 0);
    for (int i = 0; i < 400 && !settled(); ++i)
        frame(vp);
    ASSERT_TRUE(settled());
    EXPECT_EQ(initial, 1);
    const int cells = streamer->loaded_tile_count();

    for (int loss = 0; loss < 2; ++loss) {
        ASSERT_TRUE(window->replace_context(&err)) << err;
        frame(vp);
        frame(vp);
    }
    EXPECT_LT(streamer->loaded_tile_count(), cells);
    for (int i = 0; i < 400 && !(settled() && streamer->loaded_tile_count() == cells); ++i)
        frame(vp);
    EXPECT_EQ(streamer->loaded_tile_count(), cells);
    EXPECT_EQ(initial, 1);
    EXPECT_EQ(device->generation(), 4u);
}

}  // namespace
}  // namespace vel
