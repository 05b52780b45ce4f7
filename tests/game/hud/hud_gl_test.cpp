// The HUD's pixels through the GL device on the offscreen EGL context: the stat rings in their
// colours, the crosshair and hit marker at the centre, the card's accent strip, and the same
// layout scaled on a 2400 x 1080 phone. The pictures are left in the test's scratch folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "engine/core/args.h"
#include "engine/input/input.h"
#include "engine/render/gl_device.h"
#include "engine/render/viewport.h"
#include "engine/render/window.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/weapons.h"
#include "tests/support/gl_variant.h"
#include "tests/support/scratch_file.h"

namespace vel {
namespace {

glm::vec3 px(const Image& img, glm::vec2 p) {
    const uint8_t* c = img.at(int(p.x), int(p.y));
    return glm::vec3(c[0], c[1], c[2]) / 255.0f;
}

bool near_colour(glm::vec3 a, const Color& b, float tol) {
    return std::abs(a.r - b.r) < tol && std::abs(a.g - b.g) < tol && std::abs(a.b - b.b) < tol;
}

TEST(HudGl, RingsCrosshairAndCardAtTwoSizes) {
    std::string err;
    auto window = Window::create(test::gl_window_options("hud test", 320, 200), &err);
    if (!window) GTEST_SKIP() << "no GL context: " << err;
    auto device = create_gl_device(*window, &err);
    ASSERT_TRUE(device) << err;
    Args::set(std::vector<std::string>{});
    Input::get().reset();

    for (glm::vec2 screen : {glm::vec2(1280, 720), glm::vec2(2400, 1080)}) {
        PhysicsWorld world;
        SceneTree tree;
        Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
        auto* player = root->emplace<Player>(world);
        auto* hud = root->emplace<Hud>();
        hud->setup(player, nullptr, nullptr);
        hud->first_ring_loaded();
        Viewport vp(int(screen.x), int(screen.y), false);
        vp.clear_color = {0.08f, 0.08f, 0.08f, 1};
        hud->layout(screen);
        for (int i = 0; i < 60; ++i)
            tree.process(1.0 / 60.0);  // the cover fades away
        player->aiming = true;
        hud->show_hit();
        tree.process(1.0 / 60.0);
        vp.canvas.clear();
        hud->layout(screen);
        hud->draw(vp.canvas);
        device->begin_frame();
        device->render(vp);
        device->end_frame();
        Image img;
        ASSERT_TRUE(device->read_pixels(vp, img));
        const std::string name = fmt::format("hud_{}x{}.png", int(screen.x), int(screen.y));
        ASSERT_TRUE(device->capture_png(vp, test::scratch_file(name), &err)) << err;
        test::expect_like_desktop(img, name);

        const float s = hud->scale();
        EXPECT_FLOAT_EQ(s, screen.x > 2000 ? 1.5f : 1.0f);
        // Ring 0 (health, full) in its colour at the top of its arc; the armour ring (0.65)
        // lit at its right and only its faint track at its upper left.
        const glm::vec2 strip = glm::vec2(17, 172) * s;
        const glm::vec2 ring0 = strip + glm::vec2(16, 16) * s;
        const Color health(244 / 255.f, 173 / 255.f, 196 / 255.f);
        EXPECT_TRUE(near_colour(px(img, ring0 + glm::vec2(0, -12 * s)), health, 0.12f));
        const glm::vec2 ring1 = strip + glm::vec2(54, 16) * s;
        const Color armour(70 / 255.f, 189 / 255.f, 254 / 255.f);
        EXPECT_TRUE(near_colour(px(img, ring1 + glm::vec2(12 * s, 0)), armour, 0.12f));
        const glm::vec2 upper_left = ring1 + glm::vec2(-8.5f, -8.5f) * s;
        EXPECT_FALSE(near_colour(px(img, upper_left), armour, 0.2f));
        // Crosshair ticks white above the centre; the hit marker's diagonal in the accent.
        const glm::vec2 mid = glm::round(screen * 0.5f);
        EXPECT_GT(px(img, mid + glm::vec2(0, -8 * s)).g, 0.7f);
        EXPECT_LT(px(img, mid + glm::vec2(0, -20 * s)).g, 0.2f);
        const glm::vec3 diag = px(img, mid + glm::vec2(9, 9) * s);
        EXPECT_GT(diag.b, diag.r + 0.15f);
        // The card's accent strip along its right edge, 16 px in from the corner.
        const glm::vec3 strip_px = px(img, {screen.x - 19 * s, 46 * s});
        EXPECT_TRUE(near_colour(strip_px, ACCENT, 0.1f));
    }
    Input::get().reset();
}

}  // namespace
}  // namespace vel
