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
#include "engine/ui/canvas_layer.h"
#include "game/core/asset_path.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/touch_controls.h"
#include "game/player/weapon_wheel.h"
#include "game/player/weapons.h"
#include "tests/support/gl_variant.h"
#include "tests/support/scratch_file.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"

namespace vel {
namespace {

glm::vec3 px(const Image& img, glm::vec2 p) {
    const uint8_t* c = img.at(int(p.x), int(p.y));
    return glm::vec3(c[0], c[1], c[2]) / 255.0f;
}

bool near_colour(glm::vec3 a, const Color& b, float tol) {
    return std::abs(a.r - b.r) < tol && std::abs(a.g - b.g) < tol && std::abs(a.b - b.b) < tol;
}

// The GL device on the offscreen context, with no user arguments and no input held.
class HudGl : public ::testing::Test {
  protected:
    void SetUp() override {
        window = Window::create(test::gl_window_options("hud test", 320, 200), &err);
        if (!window) GTEST_SKIP() << "no GL context: " << err;
        device = create_gl_device(*window, &err);
        ASSERT_TRUE(device) << err;
        Args::set(std::vector<std::string>{});
        Input::get().reset();
    }
    void TearDown() override { Input::get().reset(); }
    std::string err;
    std::unique_ptr<Window> window;
    std::unique_ptr<RenderDevice> device;
};

// A player and its HUD, the first ring of cells reported loaded.
struct HudScene {
    PhysicsWorld world;
    SceneTree tree;
    Player* player = nullptr;
    Hud* hud = nullptr;
    HudScene() {
        Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
        player = root->emplace<Player>(world);
        hud = root->emplace<Hud>();
        hud->setup(player, nullptr, nullptr);
        hud->first_ring_loaded();
    }
    void cover_gone() {
        for (int i = 0; i < 60; ++i)
            tree.process(1.0 / 60.0);  // the loading cover fades away
    }
};

TEST_F(HudGl, RingsCrosshairAndCardAtTwoSizes) {
    for (glm::vec2 screen : {glm::vec2(1280, 720), glm::vec2(2400, 1080)}) {
        HudScene scene;
        SceneTree& tree = scene.tree;
        Player* player = scene.player;
        Hud* hud = scene.hud;
        Viewport vp(int(screen.x), int(screen.y), false);
        vp.clear_color = {0.08f, 0.08f, 0.08f, 1};
        hud->layout(screen);
        scene.cover_gone();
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
        // Stamina and stealth, both full at rest, in their own colours.
        const Color stamina(88 / 255.f, 166 / 255.f, 146 / 255.f);
        const Color stealth(122 / 255.f, 116 / 255.f, 172 / 255.f);
        EXPECT_TRUE(near_colour(px(img, strip + glm::vec2(92, 4) * s), stamina, 0.12f));
        EXPECT_TRUE(near_colour(px(img, strip + glm::vec2(130, 4) * s), stealth, 0.12f));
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
}

// Near-white pixels (text cores, white icons) in a rectangle.
int white_pixels(const Image& img, Rect2 r) {
    int n = 0;
    for (int y = int(r.position.y); y < int(r.end().y); ++y)
        for (int x = int(r.position.x); x < int(r.end().x); ++x) {
            const glm::vec3 c = px(img, {x, y});
            n += c.r > 0.9f && c.g > 0.9f && c.b > 0.9f;
        }
    return n;
}

// Without the packaged font the HUD draws with the platform's type, and keeps drawing it on
// a display made after an earlier one is gone (a new game, a context made again): the "GPS"
// pill shows its letters on every display, and the minimap corner is the same picture each
// time. The platform font has every glyph the HUD's texts use.
TEST_F(HudGl, FallbackFontOnEveryDisplay) {
    const std::string assets = test::scratch_file("no_font_assets") + "/";
    std::filesystem::create_directories(assets);
    setenv("VELMORA_ASSET_ROOT", assets.c_str(), 1);
    AssetPath::reset();
    const glm::vec2 screen(1280, 720);
    const Rect2 corner({16, 16}, {240, 190}), pill({26, 26}, {76, 24}), badge({124, 23}, {20, 18});
    Image first;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {  // the earlier display goes, a new one comes
            device.reset();
            window.reset();
            window = Window::create(test::gl_window_options("hud test", 320, 200), &err);
            ASSERT_TRUE(window) << err;
            device = create_gl_device(*window, &err);
            ASSERT_TRUE(device) << err;
        }
        HudScene scene;
        ASSERT_TRUE(scene.hud->font);
        for (const char* text : {"CARREGANDO VELMORA...", "0123456789 / FPS cells models draws",
                                 "Praça Central, Jardim São José, Ação, Pão, ÁÉÍÓÚ âêô ãõ ç",
                                 "RELOAD GPS N F S % - + ( ) : , . ' \" m km"}) {
            std::u32string cps;
            for (const char* p = text; *p;) {
                const unsigned char c = static_cast<unsigned char>(*p);
                const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
                for (int k = 1; k < len; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(p[k]) & 0x3F);
                p += len;
                EXPECT_TRUE(scene.hud->font->has_glyph(cp))
                    << text << " U+" << std::hex << uint32_t(cp);
            }
        }
        Viewport vp(int(screen.x), int(screen.y), false);
        vp.clear_color = {0.08f, 0.08f, 0.08f, 1};
        scene.hud->layout(screen);
        scene.cover_gone();
        vp.canvas.clear();
        scene.hud->layout(screen);
        scene.hud->draw(vp.canvas);
        device->begin_frame();
        device->render(vp);
        device->end_frame();
        Image img;
        ASSERT_TRUE(device->read_pixels(vp, img));
        ASSERT_TRUE(device->capture_png(
            vp, test::scratch_file(fmt::format("hud_no_font_{}.png", round)), &err))
            << err;
        // Letters, not lit boxes: the white of the "GPS" pill's text and of the "N" badge
        // fills well under the rectangle round it.
        for (const Rect2& r : {pill, badge}) {
            glm::ivec2 lo(100000), hi(-1);
            int lit = 0;
            for (int y = int(r.position.y); y < int(r.end().y); ++y)
                for (int x = int(r.position.x); x < int(r.end().x); ++x)
                    if (white_pixels(img, Rect2({float(x), float(y)}, {1, 1})) > 0) {
                        ++lit;
                        lo = glm::min(lo, glm::ivec2(x, y));
                        hi = glm::max(hi, glm::ivec2(x, y));
                    }
            ASSERT_GT(lit, 8) << r.position.x;
            const glm::ivec2 box = hi - lo + 1;
            EXPECT_LT(float(lit) / float(box.x * box.y), 0.6f) << r.position.x;
        }
        if (round == 0) {
            first = img;
            continue;
        }
        int differ = 0;
        for (int y = int(corner.position.y); y < int(corner.end().y); ++y)
            for (int x = int(corner.position.x); x < int(corner.end().x); ++x)
                differ += glm::length(px(img, {x, y}) - px(first, {x, y})) > 0.06f;
        EXPECT_LT(differ, 40);
    }
    unsetenv("VELMORA_ASSET_ROOT");
    AssetPath::reset();
}

bool bluish(glm::vec3 c) {
    return c.b > c.r + 0.2f;
}
bool greyish(glm::vec3 c) {
    return std::abs(c.b - c.r) < 0.12f;
}

// The weapon wheel with the demo art over a 1280 x 720 screen, and the touch controls beside
// it: the hovered sector lights up in the accent (its selection image, or its segment tinted
// when it has none), the ammunition line shows under a firearm and never under the fist, and
// the four button discs sit where a thumb finds them, the aim disc in the accent while aiming.
TEST_F(HudGl, WheelSectorsAmmunitionAndTouchButtons) {
    // The demo art in an asset root of its own, so the other test keeps drawing without it.
    const std::string assets = test::scratch_file("wheel_assets") + "/";
    art::Output out(assets, test::scratch_file("wheel_res"));
    art::make_hud_art(out);
    ASSERT_EQ(out.error(), "");
    art::copy_fonts(out, "/usr/share/fonts");  // the HUD's own type when the packages are there
    setenv("VELMORA_ASSET_ROOT", assets.c_str(), 1);
    AssetPath::reset();

    const glm::vec2 screen(1280, 720);
    HudScene scene;
    SceneTree& tree = scene.tree;
    Player* player = scene.player;
    Hud* hud = scene.hud;
    auto* touch = tree.root()->emplace<CanvasLayer>(20, "TouchLayer");
    auto* controls = touch->emplace<TouchControls>();
    controls->setup(player);
    controls->set_layout_rect(Rect2(glm::vec2(0), screen));
    scene.cover_gone();
    Viewport vp(int(screen.x), int(screen.y), false);
    vp.clear_color = {0.08f, 0.08f, 0.08f, 1};
    auto shot = [&](const std::string& name, bool with_touch) {
        tree.process(1.0 / 60.0);
        vp.canvas.clear();
        hud->layout(screen);
        hud->draw(vp.canvas);
        if (with_touch) {
            touch->layout(screen);
            touch->draw(vp.canvas);
        }
        device->begin_frame();
        device->render(vp);
        device->end_frame();
        Image img;
        EXPECT_TRUE(device->read_pixels(vp, img));
        EXPECT_TRUE(device->capture_png(vp, test::scratch_file(name), &err)) << err;
        return img;
    };

    // The wheel's layout at 1280 x 720: s = min(1280 / 802, 650 / 690), the 742 x 650 design
    // centred and 30 px lower.
    const float s = std::min(1280.0f / 802.0f, 650.0f / 690.0f);
    const glm::vec2 o = (screen - glm::vec2(742, 650) * s) * 0.5f + glm::vec2(0, 30);
    auto at = [&](glm::vec2 q) { return o + q * s; };
    // Points on the "top" and "tr" sectors clear of their icons.
    const glm::vec2 top_sector = at({320, 40}), tr_sector = at({560, 100});
    // The ammunition line: centred 18 s under the bottom of the icon box, at the slot's icon
    // centre ("bottom" for the fist: 372.5, 597.5 - 14, a 150 x 60 box; "top" for the pistol:
    // 372.5, 52.5 + 14).
    auto ammo_band = [&](glm::vec2 icon_center, float box_h) {
        const glm::vec2 c = at(icon_center + glm::vec2(0, box_h * 0.5f + 18));
        return Rect2(c - glm::vec2(50, 9) * s, glm::vec2(100, 18) * s);
    };
    WeaponWheel* wheel = hud->wheel();
    struct Case {
        int hover;
        bool top_lit, tr_lit;
        bool ammo_line;
        glm::vec2 icon_center;
    } cases[] = {
        {1, true, false, true, {372.5f, 66.5f}},     // the pistol: "sel_top"
        {4, false, true, true, {607, 130}},          // the shotgun: "seg_tr_full" tinted
        {0, false, false, false, {372.5f, 583.5f}},  // the fist: no ammunition
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hover);
        wheel->open();
        wheel->hover = c.hover;
        const Image img = shot("wheel_" + std::to_string(c.hover) + ".png", false);
        wheel->close(false);
        EXPECT_EQ(bluish(px(img, top_sector)), c.top_lit);
        EXPECT_EQ(greyish(px(img, top_sector)), !c.top_lit);
        EXPECT_EQ(bluish(px(img, tr_sector)), c.tr_lit);
        EXPECT_EQ(greyish(px(img, tr_sector)), !c.tr_lit);
        const int text = white_pixels(img, ammo_band(c.icon_center, c.hover == 4 ? 52 : 60));
        if (c.ammo_line) {
            EXPECT_GT(text, 15);
        } else {
            EXPECT_EQ(text, 0);
        }
    }

    // The touch buttons: shoot (W - 116, H - 116, radius 50), aim (W - 246, H - 74, 36), run
    // (W - 226, H - 192, 33), jump (W - 72, H - 246, 33). Aiming lights the aim disc.
    controls->set_visible(true);
    player->aiming = true;
    const Image pad = shot("touch_buttons.png", true);
    const struct {
        glm::vec2 center;
        float radius;
        bool lit;
    } discs[] = {{{1164, 604}, 50, false},
                 {{1034, 646}, 36, true},
                 {{1054, 528}, 33, false},
                 {{1208, 474}, 33, false}};
    for (const auto& d : discs) {
        SCOPED_TRACE(d.center.x);
        // Inside the disc on a diagonal, clear of the icon; just outside it, the background.
        const glm::vec3 in = px(pad, d.center + glm::vec2(0.55f, 0.55f) * d.radius);
        const glm::vec3 out_px = px(pad, d.center + glm::vec2(0.9f, 0.9f) * d.radius);
        EXPECT_EQ(bluish(in), d.lit);
        EXPECT_NEAR(out_px.r, 0.08f, 0.03f);
        if (!d.lit) {
            EXPECT_LT(in.r, 0.2f);
        }
    }
    player->aiming = false;
    unsetenv("VELMORA_ASSET_ROOT");
    AssetPath::reset();
}

}  // namespace
}  // namespace vel
