// A dressed character walking by day, drawn by the GL renderer under the offscreen driver: two
// looks (casual, police uniform) and a short series across the walk cycle while the body moves
// at its ground speed. Pictures go to the scratch directory (and to VELMORA_SHOT_DIR when set).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/node.h"
#include "engine/image/png_write.h"
#include "engine/render/gl_device.h"
#include "engine/render/material.h"
#include "engine/render/render_nodes.h"
#include "engine/render/window.h"
#include "game/characters/appearance.h"
#include "game/characters/character_body.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/engine/render/test_scene.h"
#include "tests/game/characters/char_fixture.h"

namespace vel {
namespace {

constexpr int W = 480, H = 360;

struct Stage {
    SceneTree tree;
    RenderWorld* world = nullptr;
    Camera3D* camera = nullptr;
    CharBody* body = nullptr;
    Viewport vp{W, H};

    Stage() {
        auto root = std::make_unique<RenderWorld>("World");
        world = root.get();
        tree.set_root(std::move(root));
        world->viewport = &vp;
        vp.scene = &world->scene();
        vp.clear_color = {0.55f, 0.72f, 0.92f, 1.0f};
        world->scene().environment->sky_enabled = false;
        world->scene().environment->background = {0.55f, 0.72f, 0.92f, 1.0f};
        auto* sun = world->emplace<DirectionalLight3D>("Sun");
        sun->set_transform(Transform3D::looking_at({0, 0, 0}, {-0.5f, -0.9f, -0.35f}));
        sun->energy = 1.1f;
        // A checker floor of 1 m squares, so a sliding foot would show against it.
        Image checker{32, 32, 4, {}};
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                uint8_t v = ((x + y) & 1) ? 150 : 110;
                checker.pixels.insert(checker.pixels.end(), {v, v, uint8_t(v - 10), 255});
            }
        StandardMaterialParams gp;
        gp.albedo_texture = std::make_shared<Texture>(checker, TextureFilter::Nearest);
        gp.roughness = 0.9f;
        auto* ground = world->emplace<MeshInstance3D>("Ground");
        ground->mesh = test::make_ground(make_standard_material(gp), 16.0f, 0.0f, 8);
        body = world->emplace<CharBody>();
        camera = world->emplace<Camera3D>("Camera");
        camera->fov = 40.0f;
        camera->make_current();
    }
    void look_from(glm::vec3 eye, glm::vec3 target) {
        camera->set_transform(Transform3D::looking_at(eye, target));
    }
};

class CharacterGL : public test::GLSuite {
  protected:
    static void SetUpTestSuite() { open_gl("characters", W, H); }

    Image render(Stage& s, const std::string& name) {
        s.world->sync();
        device_->begin_frame();
        device_->render(s.vp);
        device_->end_frame();
        Image img;
        EXPECT_TRUE(device_->read_pixels(s.vp, img));
        save(img, name);
        return img;
    }
    static void save(const Image& img, const std::string& name) {
        std::string dir = test::char_scratch();
        std::filesystem::create_directories(dir);
        write_png(img, dir + "/" + name);
        test::expect_like_desktop(img, "characters/" + name);
        if (const char* shots = std::getenv("VELMORA_SHOT_DIR")) {
            std::filesystem::create_directories(shots);
            write_png(img, std::string(shots) + "/" + name);
        }
    }
};

struct Box {
    int x0 = W, y0 = H, x1 = -1, y1 = -1, count = 0;
    glm::vec3 sum{0.0f};
};

// Pixels that differ from the picture without the character.
Box changed(const Image& with, const Image& without, int y_from = 0, int y_to = H) {
    Box b;
    for (int y = y_from; y < y_to; y++)
        for (int x = 0; x < W; x++) {
            const uint8_t *p = with.at(x, y), *q = without.at(x, y);
            int d = std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
            if (d < 40) continue;
            b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
            b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
            b.sum += glm::vec3(p[0], p[1], p[2]);
            b.count++;
        }
    return b;
}

TEST_F(CharacterGL, DressedCharacterWalkingByDayInTwoLooks) {
    test::use_generated();
    Stage s;
    s.look_from({2.6f, 1.3f, 3.6f}, {0, 0.9f, 0});
    s.body->set_hidden(true);
    ASSERT_TRUE(s.body->set_look({{"gender", "male"}}));
    const Image empty = render(s, "walk_empty.png");

    Json casual = Appearance::default_for("male");
    Json police = casual;
    police["skin"] = CustomDB::police_skin("male");
    for (const Json& e :
         json_at(json_at(json_at(CustomDB::load_data(), "default_clothes"), "271"), "clothes"))
        police["uniform"][json_str(e, "clotheType")] = json_str(e, "clotheName");
    glm::vec3 torso[2];
    int i = 0;
    for (const Json* look : {&casual, &police}) {
        ASSERT_TRUE(s.body->set_look(*look));
        s.body->set_hidden(false);
        for (int f = 0; f < 45; f++)
            s.body->animate(1.0 / 60, 1.45f, true, false);
        std::string name = i == 0 ? "walk_casual.png" : "walk_police.png";
        Image img = render(s, name);
        Box b = changed(img, empty);
        // The figure stands in the middle, about 1.8 m tall at this distance: no vertex flies
        // off, nothing is missing.
        EXPECT_GT(b.count, W * H / 50) << name;
        EXPECT_GT(b.x0, W / 5) << name;
        EXPECT_LT(b.x1, W * 4 / 5) << name;
        EXPECT_GT(b.y0, H / 20) << name;
        EXPECT_LT(b.y1 - b.y0, H * 9 / 10) << name;
        EXPECT_GT(b.y1 - b.y0, H / 2) << name;
        // Mean colour of the upper body: the clothes show.
        Box t = changed(img, empty, b.y0 + (b.y1 - b.y0) / 4, b.y0 + (b.y1 - b.y0) / 2);
        ASSERT_GT(t.count, 0);
        torso[i++] = t.sum / float(t.count);
    }
    EXPECT_GT(glm::length(torso[0] - torso[1]), 20.0f)
        << "the uniform looks unlike the casual clothes";
}

// The default looks seen face on, close up: the head shows eyes and brows (the only near-black
// pixels of the picture) and lips (the only red ones).
TEST_F(CharacterGL, DefaultFacesCloseUp) {
    test::use_generated();
    for (const char* gender : {"male", "female"}) {
        Stage s;
        ASSERT_TRUE(s.body->set_look(Appearance::default_for(gender)));
        for (int f = 0; f < 10; f++)
            s.body->animate(1.0 / 60, 0.0f, true, false);
        const float eyes = std::string(gender) == "male" ? 1.66f : 1.56f;
        s.look_from({0.0f, eyes + 0.04f, 0.45f}, {0, eyes, 0});
        const Image face = render(s, std::string("face_") + gender + ".png");
        int dark = 0, red = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const uint8_t* p = face.at(x, y);
                dark += p[0] + p[1] + p[2] < 150;
                red += p[0] > 100 && p[0] > 1.35f * p[1];
            }
        EXPECT_GT(dark, 40) << gender;
        EXPECT_GT(red, 40) << gender;
        s.look_from({0.5f, 1.52f, 0.25f}, {0, 1.5f, 0});
        render(s, std::string("neck_") + gender + ".png");
    }
}

// The overlays of combat and sky diving, seen from the front-left: nothing flies off and the
// figure stays whole in every pose.
TEST_F(CharacterGL, OverlayPoses) {
    test::use_generated();
    test::use_weapon_models();
    Stage s;
    s.look_from({2.4f, 1.4f, 3.4f}, {0, 1.0f, 0});
    ASSERT_TRUE(s.body->set_look({{"gender", "male"}}));
    s.body->set_hidden(true);
    const Image empty = render(s, "pose_empty.png");
    s.body->set_hidden(false);
    struct Case {
        const char* name;
        const char* weapon;
        float aim, reload, punch;
        int sky;
        bool floor;
    };
    const Case cases[] = {
        {"pose_idle.png", "fist", 0, 0, 0, 0, true},
        {"pose_rifle_carry.png", "rifle", 0, 0, 0, 0, true},
        {"pose_rifle_aim.png", "rifle", 1, 0, 0, 0, true},
        {"pose_rifle_reload.png", "rifle", 1, 0.6f, 0, 0, true},
        {"pose_pistol_aim.png", "pistol", 1, 0, 0, 0, true},
        {"pose_punch.png", "fist", 0, 0, 0.5f, 0, true},
        {"pose_free_fall.png", "fist", 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        CharacterAction a;
        a.weapon_id = c.weapon;
        a.aim = c.aim;
        a.reload = c.reload;
        a.punch = c.punch;
        s.body->set_action(a);
        s.body->pose_inputs.sky_mode = c.sky;
        for (int f = 0; f < 60; f++)
            s.body->animate(1.0 / 60, 0.0f, c.floor, false);
        Box b = changed(render(s, c.name), empty);
        EXPECT_GT(b.count, W * H / 50) << c.name;
        EXPECT_GT(b.x0, 2) << c.name;
        EXPECT_LT(b.x1, W - 3) << c.name;
        EXPECT_GT(b.y0, 2) << c.name;
    }
}

// Side-on series while the body moves across the floor at its ground speed: the walk over
// one stride, and the player's walking and running speeds on the run clip.
TEST_F(CharacterGL, WalkCycleSeries) {
    test::use_generated();
    struct Case {
        float speed;
        const char* name;
        int step;  // frames at 60 per second between pictures
    };
    const Case cases[] = {
        {1.45f, "walk_series_", 12}, {5.4f, "run_5.4_series_", 4}, {9.6f, "run_9.6_series_", 3}};
    for (const Case& c : cases) {
        Stage s;
        ASSERT_TRUE(s.body->set_look({{"gender", "female"}}));
        for (int f = 0; f < 60; f++)
            s.body->animate(1.0 / 60, c.speed, true, false);
        glm::vec3 pos(0, 0, -1.5f);
        s.look_from({4.5f, 1.0f, 0.0f}, {0, 0.8f, 0.0f});
        for (int k = 0; k < 6; k++) {
            s.body->set_position(pos);
            Image img = render(s, c.name + std::to_string(k) + ".png");
            (void)img;
            for (int f = 0; f < c.step; f++) {
                s.body->animate(1.0 / 60, c.speed, true, false);
                pos.z += c.speed / 60.0f;
            }
        }
    }
}

}  // namespace
}  // namespace vel
