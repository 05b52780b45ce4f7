/*
 * Checks the layout arithmetic of the UI controls without drawing anything, comparing the computed
 * rectangles with ones worked out by hand. Each test builds a small tree, sets anchors, flags or
 * minimum sizes, runs a layout pass and then reads back positions and sizes. Trees under a
 * CanvasLayer get their space from layout(), while containers standing alone are given a rectangle
 * and then laid out recursively. Rectangles are read only after such a pass, but minimum sizes can
 * often be asked for before it.
 */
#include <gtest/gtest.h>

#include "engine/ui/canvas_layer.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/widgets.h"

namespace vel {
namespace {

// Adds an empty control with a fixed minimum size, so a container's result depends only on that
// size and the flags. The parent owns the returned pointer, which must not be deleted or used
// after the parent is gone.
Control* sized(Node* parent, glm::vec2 min, uint8_t hflags = SIZE_FILL,
               uint8_t vflags = SIZE_FILL) {
    auto* c = parent->emplace<Control>();
    c->set_custom_minimum_size(min);
    c->h_size_flags = hflags;
    c->v_size_flags = vflags;
    return c;
}

TEST(Layout, AnchorsOffsetsAndPresets) {
    CanvasLayer layer(10);
    auto* full = layer.emplace<Control>();
    full->set_anchors_and_offsets_preset(LayoutPreset::FullRect, 10);
    auto* corner = layer.emplace<Control>();
    corner->set_custom_minimum_size({128, 60});
    corner->set_anchors_and_offsets_preset(LayoutPreset::TopRight, 16);
    // Anchored at the centre point, placed from there (what a "place" helper does).
    auto* centred = layer.emplace<Control>();
    // With all four anchors at one half, the offsets count from the centre: in 800x600 that is
    // (400, 300), so -100 and -20 put the corner at (300, 280).
    centred->set_anchors(0.5f, 0.5f, 0.5f, 0.5f);
    centred->set_offsets(-100, -20, 100, 20);
    // Offsets smaller than the content: it grows right and down.
    auto* small = layer.emplace<Control>();
    small->set_offsets(5, 5, 10, 10);
    small->set_custom_minimum_size({50, 40});
    layer.layout({800, 600});
    EXPECT_EQ(full->rect(), Rect2(10, 10, 780, 580));
    EXPECT_EQ(corner->rect(), Rect2(800 - 16 - 128, 16, 128, 60));
    EXPECT_EQ(centred->rect(), Rect2(300, 280, 200, 40));
    EXPECT_EQ(small->rect(), Rect2(5, 5, 50, 40));
    layer.layout({1000, 400});
    EXPECT_EQ(corner->rect(), Rect2(1000 - 16 - 128, 16, 128, 60));
    EXPECT_EQ(centred->rect(), Rect2(400, 180, 200, 40));
    // A content scale lays out in reference pixels.
    layer.set_content_scale(2);
    // At scale 2 the 1000x400 surface is 500x200 reference pixels. The 10 pixel inset leaves
    // 480x180 for rect(), and global_rect() multiplies by two again.
    layer.layout({1000, 400});
    EXPECT_EQ(full->rect(), Rect2(10, 10, 480, 180));
    EXPECT_EQ(full->global_rect(), Rect2(20, 20, 960, 360));
    // set_position/set_size keep the anchors and move the offsets.
    centred->set_position({0, 0});
    // A second pass shows that the new position lives in the offsets: had only the rectangle
    // changed, the anchors would move the control back to the centre.
    layer.layout({1000, 400});
    EXPECT_EQ(centred->rect(), Rect2(0, 0, 200, 40));
}

TEST(Layout, BoxesShareSpaceAndReportMinimumSizes) {
    CanvasLayer layer;
    auto* box = layer.emplace<HBoxContainer>();
    box->separation = 10;
    box->set_anchors_and_offsets_preset(LayoutPreset::TopLeft);
    box->set_offsets(0, 0, 400, 50);
    Control* fixed = sized(box, {60, 20});
    Control* a = sized(box, {40, 30}, SIZE_EXPAND_FILL);
    Control* b = sized(box, {200, 10}, SIZE_EXPAND_FILL, SIZE_SHRINK_CENTER);
    Control* hidden = sized(box, {500, 500});
    // A hidden child must add neither its size nor a gap, so the three visible ones count just two
    // separations, 20 in all.
    hidden->hide();
    EXPECT_EQ(box->combined_minimum_size(), glm::vec2(60 + 40 + 200 + 20, 30));
    layer.layout({800, 600});
    // 400 - 20 - 60 = 320 to share: equal halves would give b 160 < 200, so b keeps 200.
    EXPECT_EQ(fixed->rect(), Rect2(0, 0, 60, 50));
    EXPECT_EQ(a->rect(), Rect2(70, 0, 120, 50));
    // The row is 50 high, and the shrink-centre flag keeps the minimum height of 10, so y is (50 -
    // 10) / 2 = 20. The x is 70 + 120 + 10 = 200.
    EXPECT_EQ(b->rect(), Rect2(200, 20, 200, 10));
    // Equal minimums share equally; stretch ratio weighs the shares.
    b->set_custom_minimum_size({40, 10});
    b->stretch_ratio = 3;
    layer.layout({800, 600});
    // The 320 to share splits 1:3 into 80 and 240, both above the minimum of 40, so neither has to
    // be held at its minimum.
    EXPECT_FLOAT_EQ(a->size().x, 80);
    EXPECT_FLOAT_EQ(b->size().x, 240);

    VBoxContainer v;
    v.separation = 5;
    sized(&v, {10, 20});
    sized(&v, {30, 20});
    v.alignment = BoxAlign::Center;
    v.set_layout_rect(Rect2(0, 0, 100, 100));
    v.layout_recursive();
    EXPECT_EQ(v.combined_minimum_size(), glm::vec2(30, 45));
    EXPECT_FLOAT_EQ(static_cast<Control*>(v.child(0))->position().y, 27);  // floor(55 / 2)
}

TEST(Layout, GridFlowCenterMarginAndScroll) {
    GridContainer grid(3);
    grid.h_separation = grid.v_separation = 2;
    for (int i = 0; i < 7; ++i)
        sized(&grid, {10.0f + float(i), 5.0f * float(i % 2 + 1)});
    // Columns as wide as their widest cell (16, 14, 15), rows as high as their tallest.
    EXPECT_EQ(grid.combined_minimum_size(), glm::vec2(16 + 14 + 15 + 4, 10 + 10 + 5 + 4));
    grid.set_layout_rect(Rect2(0, 0, 100, 100));
    grid.layout_recursive();
    // Child 4 is the middle cell of the second row: x is 16 + 2 and y is 10 + 2. Its own minimum
    // height is 5, but it fills the row's 10.
    EXPECT_EQ(static_cast<Control*>(grid.child(4))->rect(), Rect2(18, 12, 14, 10));

    FlowContainer flow;
    flow.h_separation = 8;
    flow.v_separation = 6;
    for (int i = 0; i < 5; ++i)
        sized(&flow, {38, 38});
    flow.set_layout_rect(Rect2(0, 0, 130, 0));  // three per line: 38*3 + 16 = 130
    flow.layout_recursive();
    EXPECT_EQ(static_cast<Control*>(flow.child(2))->position(), glm::vec2(92, 0));
    EXPECT_EQ(static_cast<Control*>(flow.child(3))->position(), glm::vec2(0, 44));
    // The height follows from the width it was laid out with: two lines of 38 plus a gap of 6 make
    // 82, though the given rectangle has height 0.
    EXPECT_FLOAT_EQ(flow.combined_minimum_size().y, 82);

    CenterContainer center;
    Control* card = sized(&center, {720, 500});
    center.set_layout_rect(Rect2(0, 0, 1280, 720));
    center.layout_recursive();
    EXPECT_EQ(card->rect(), Rect2(280, 110, 720, 500));

    MarginContainer margin;
    margin.set_margins(16, 14, 16, 14);
    Control* inner = sized(&margin, {100, 20});
    EXPECT_EQ(margin.combined_minimum_size(), glm::vec2(132, 48));
    margin.set_layout_rect(Rect2(0, 0, 392, 600));
    margin.layout_recursive();
    EXPECT_EQ(inner->rect(), Rect2(16, 14, 360, 572));

    // A vertical-only scroll area: the content takes the width, only the height scrolls.
    ScrollContainer scroll;
    scroll.horizontal_enabled = false;
    auto* list = scroll.emplace<VBoxContainer>();
    list->separation = 0;
    for (int i = 0; i < 10; ++i)
        sized(list, {500, 50});
    // The axis that can't scroll passes on the content's width, while the scrolling axis asks for
    // nothing.
    EXPECT_EQ(scroll.combined_minimum_size(), glm::vec2(500, 0));
    scroll.set_layout_rect(Rect2(0, 0, 600, 200));
    scroll.layout_recursive();
    EXPECT_EQ(list->size(), glm::vec2(600, 500));
    EXPECT_EQ(scroll.max_scroll(), glm::vec2(0, 300));
    // Each axis is clamped to 0..max_scroll, here 500 - 200 = 300 vertically and 0 horizontally.
    // The list moves by the negative scroll, with no further layout pass needed.
    scroll.set_scroll({50, 1000});
    EXPECT_EQ(scroll.scroll(), glm::vec2(0, 300));
    EXPECT_EQ(list->position(), glm::vec2(0, -300));
}

TEST(Layout, WrappedLabelGrowsItsBoxInOnePass) {
    CanvasLayer layer;
    auto* box = layer.emplace<VBoxContainer>();
    box->set_offsets(0, 0, 200, 0);
    auto* label = box->emplace<Label>(
        "Selecione as características do seu personagem para continuar o jogo.");
    label->autowrap = true;
    label->font_size = 16;
    auto* after = sized(box, {10, 10});
    // The wrapped height is known only once the width is, so this single call must also settle the
    // label's height and the position of the control after it.
    layer.layout({800, 600});
    const auto lines = label->lines();
    ASSERT_GT(lines.size(), 2u);
    const float lh = label->used_font()->metrics(16).line_height;
    EXPECT_FLOAT_EQ(label->size().y, lh * float(lines.size()));
    EXPECT_FLOAT_EQ(after->position().y, label->size().y + box->separation);
    for (const auto& l : lines)
        EXPECT_LE(label->used_font()->text_width(l, 16), 200.0f);
    // Unwrapped, the label's minimum is its text; clip_text drops the minimum width.
    Label plain("CARREGANDO VELMORA...");
    plain.font_size = 30;
    EXPECT_GT(plain.combined_minimum_size().x, 200);
    plain.clip_text = true;
    EXPECT_FLOAT_EQ(plain.combined_minimum_size().x, 0);
}

TEST(Layout, TextureRectStretchModes) {
    auto tex = std::make_shared<Texture>(Image{100, 50, 4, std::vector<uint8_t>(100 * 50 * 4)});
    TextureRect tr(tex);
    EXPECT_EQ(tr.combined_minimum_size(), glm::vec2(100, 50));
    tr.expand = true;
    EXPECT_EQ(tr.combined_minimum_size(), glm::vec2(0));
    // A square area around a 2:1 texture makes the fitting and covering scales differ: 200 / 100 =
    // 2 across and 200 / 50 = 4 down.
    tr.set_layout_rect(Rect2(0, 0, 200, 200));
    struct Case {
        StretchMode mode;
        Rect2 dst, uv;
    };
    // Each uv is a position and size in fractions of the texture, so Tile repeats it 2 by 4 times.
    // KeepAspectCovered scales by 4 to 400x200 and shows the middle 200 of 400, hence 0.25 and
    // 0.5.
    const Case cases[] = {
        {StretchMode::Scale, {0, 0, 200, 200}, {0, 0, 1, 1}},
        {StretchMode::Tile, {0, 0, 200, 200}, {0, 0, 2, 4}},
        {StretchMode::Keep, {0, 0, 100, 50}, {0, 0, 1, 1}},
        {StretchMode::KeepCentered, {50, 75, 100, 50}, {0, 0, 1, 1}},
        {StretchMode::KeepAspect, {0, 0, 200, 100}, {0, 0, 1, 1}},
        {StretchMode::KeepAspectCentered, {0, 50, 200, 100}, {0, 0, 1, 1}},
        {StretchMode::KeepAspectCovered, {0, 0, 200, 200}, {0.25f, 0, 0.5f, 1}},
    };
    for (const auto& c : cases) {
        tr.stretch_mode = c.mode;
        Rect2 dst, uv;
        tr.placement(dst, uv);
        EXPECT_EQ(dst, c.dst) << int(c.mode);
        EXPECT_EQ(uv, c.uv) << int(c.mode);
    }
}

}  // namespace
}  // namespace vel
