// Draws a whole overlay through the GL device (offscreen EGL context) and checks the pixels:
// every widget kind, a dimmed modal with a shadowed rounded card, and outlined Portuguese text
// with symbols from the fallback chain. The picture is left in the test's scratch folder.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "engine/render/gl_device.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/line_edit.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/utf8.h"
#include "engine/ui/widgets.h"
#include "tests/support/gl_variant.h"
#include "tests/support/scratch_file.h"

namespace vel {
namespace {

using test::scratch_file;

StyleBoxRef flat(Color bg, float radius, Color border = COLOR_CLEAR, float width = 0,
                 float shadow = 0) {
    auto b = std::make_shared<StyleBoxFlat>();
    b->bg_color = bg;
    b->set_corner_radius_all(radius);
    b->border_color = border;
    b->set_border_width_all(width);
    b->shadow_size = shadow;
    b->shadow_color = Color(0, 0, 0, 0.35f);
    b->shadow_offset = {0, 3};
    b->set_content_margins(12, 6, 12, 6);
    return b;
}

struct Picture {
    Image img;
    glm::vec3 at(int x, int y) const {
        const uint8_t* p = img.at(x, y);
        return glm::vec3(p[0], p[1], p[2]) / 255.0f;
    }
    static float luma(glm::vec3 c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
    // Pixels inside r whose luma is below (dark) or above (light) the level.
    int count(const Rect2& r, float level, bool dark) const {
        int n = 0;
        for (int y = int(r.position.y); y < int(r.end().y); ++y)
            for (int x = int(r.position.x); x < int(r.end().x); ++x) {
                if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
                const float l = luma(at(x, y));
                n += dark ? l < level : l > level;
            }
        return n;
    }
};

void overlay_test() {
    std::string err;
    auto window = Window::create(test::gl_window_options("ui test", 320, 200), &err);
    if (!window) GTEST_SKIP() << "no GL context: " << err;
    auto device = create_gl_device(*window, &err);
    ASSERT_TRUE(device) << err;

    const Color DARK = Color::hex("#0E1114"), RED = Color::hex("#E5161B");
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("Game"));

    // HUD-like layer with one of each widget.
    auto* hud = root->emplace<CanvasLayer>(10, "HUD");
    auto* col = hud->emplace<VBoxContainer>();
    col->set_offsets(16, 16, 300, 16);
    col->separation = 8;
    col->emplace<Label>("CARREGANDO VELMORA...")->font_size = 18;
    auto* row = col->emplace<HBoxContainer>();
    auto* ok = row->emplace<Button>("Comprar");
    ok->style[0] = flat(COLOR_WHITE, 16, DARK, 3, 6);
    ok->font_color[0] = DARK;
    row->emplace<Button>("Sair")->set_disabled(true);
    auto* field = col->emplace<LineEdit>();
    field->placeholder = "Mensagem (/o para chat global)";
    auto* grid = col->emplace<GridContainer>(3);
    auto swatch = std::make_shared<Texture>(
        Image{2, 2, 4, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        TextureFilter::Nearest);
    for (int i = 0; i < 3; ++i) {
        auto* t = grid->emplace<TextureRect>(swatch);
        t->expand = true;
        t->set_custom_minimum_size({38, 38});
    }
    auto* flow = col->emplace<FlowContainer>();
    for (int i = 0; i < 4; ++i)
        flow->emplace<ColorRect>(Color(0.05f, 0.78f, 0.9f))->set_custom_minimum_size({30, 20});
    auto* margin = col->emplace<MarginContainer>();
    margin->set_margins(4, 4, 4, 4);
    auto* scroll = margin->emplace<ScrollContainer>();
    scroll->horizontal_enabled = false;
    scroll->set_custom_minimum_size({0, 40});
    auto* lines = scroll->emplace<VBoxContainer>();
    for (int i = 0; i < 5; ++i)
        lines->emplace<Label>("linha de chat");
    col->emplace<Panel>(flat(Color(1, 1, 1, 0.1f), 8))->set_custom_minimum_size({0, 12});

    // The modal: full-screen dimming that takes every pointer, a centred card with a shadow.
    auto* systems = root->emplace<CanvasLayer>(24, "Systems");
    auto* dim = systems->emplace<ColorRect>(Color(0, 0, 0, 0.55f));
    dim->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    auto* center = dim->emplace<CenterContainer>();
    center->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    auto* card = center->emplace<Panel>(flat(Color(0.97f, 0.97f, 0.98f), 22, DARK, 3, 18));
    card->set_custom_minimum_size({520, 300});
    auto* body = card->emplace<VBoxContainer>();
    body->set_anchors_and_offsets_preset(LayoutPreset::FullRect, 24);
    body->separation = 12;
    auto* header = body->emplace<HBoxContainer>();
    header->emplace<ColorRect>(RED)->set_custom_minimum_size({10, 34});
    const std::string symbols = "✕ ⟲ ● ○ • ‹ › 🛒";
    auto* title = header->emplace<Label>(symbols);
    title->font_size = 30;
    title->font_color = DARK;
    auto* grey = body->emplace<Panel>(flat(Color(0.45f, 0.45f, 0.47f), 10));
    grey->set_custom_minimum_size({0, 90});
    auto* outlined = grey->emplace<Label>("Atenção: ação concluída ãçéõâ");
    outlined->set_offsets(14, 20, 480, 80);
    outlined->font_size = 28;
    outlined->outline_size = 4;
    outlined->outline_color = Color(0, 0, 0, 0.85f);

    Viewport vp(960, 600, false);
    vp.clear_color = {0.1f, 0.3f, 0.5f, 1};
    draw_canvas_layers(root, {960, 600}, vp.canvas);
    ASSERT_FALSE(vp.canvas.empty());
    device->begin_frame();
    device->render(vp);
    device->end_frame();
    Picture pic;
    ASSERT_TRUE(device->read_pixels(vp, pic.img));
    ASSERT_TRUE(device->capture_png(vp, scratch_file("ui_overlay.png"), &err)) << err;
    test::expect_like_desktop(pic.img, "ui_overlay.png");
    ASSERT_EQ(pic.img.width, 960);

    // The card sits in the middle; the corner is rounded; the shadow falls below it.
    const Rect2 c = card->global_rect();
    EXPECT_EQ(c, Rect2(220, 150, 520, 300));
    const glm::vec3 inside = pic.at(int(c.position.x) + 40, int(c.position.y) + 60);
    EXPECT_GT(Picture::luma(inside), 0.9f);
    EXPECT_LT(Picture::luma(pic.at(int(c.position.x) + 1, int(c.position.y) + 1)), 0.5f);
    const float below = Picture::luma(pic.at(480, int(c.end().y) + 6));
    const float away = Picture::luma(pic.at(480, 590));
    EXPECT_LT(below, away - 0.02f) << "no drop shadow under the card";
    EXPECT_LT(Picture::luma(pic.at(int(c.position.x) + 1, int(c.position.y) + 60)),
              0.2f);  // border

    // Dimmed background: the HUD shows through darker than the clear colour.
    EXPECT_LT(Picture::luma(pic.at(900, 20)), Picture::luma(glm::vec3(0.1f, 0.3f, 0.5f)) * 0.6f);

    // Every symbol of the title draws ink where its glyph lies.
    FontRef f = title->used_font();
    std::vector<PlacedGlyph> placed;
    f->layout_line(symbols, 30, &placed);
    const Rect2 tr = title->global_rect();
    const float baseline = tr.position.y + f->metrics(30).ascent;
    for (const PlacedGlyph& pg : placed) {
        if (pg.cp == ' ') continue;
        const AtlasGlyph& g = f->glyph(30, 0, pg.id);
        const Rect2 box(std::round(tr.position.x) + pg.x + g.bearing.x,
                        std::round(baseline) + g.bearing.y, float(g.w), float(g.h));
        EXPECT_GT(pic.count(box, 0.6f, true), 4) << "no ink for U+" << std::hex << uint32_t(pg.cp);
    }
    // The fonts' atlas textures were uploaded by this device: forget them before it goes.
    vp.canvas.clear();
    // The outlined text: white fill and a dark rim on the grey panel.
    const Rect2 lr = outlined->global_rect();
    const Rect2 text_box(lr.position, {f->text_width(outlined->text(), 28) + 8, 40});
    EXPECT_GT(pic.count(text_box, 0.9f, false), 150);
    EXPECT_GT(pic.count(text_box, 0.12f, true), 150);
}

TEST(UiGL, OverlayWithEveryWidgetAndAModalCard) {
    overlay_test();  // everything GL is gone before SDL shuts down
    SDL_Quit();
}

}  // namespace
}  // namespace vel
