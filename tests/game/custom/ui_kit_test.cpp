// The UI kit's contract: fonts cached by name with the body font for any other name, the style
// box recipe (no border without a width, the shadow below), the buttons' states and focus, the
// icon lookup preferring SVG, and the modal card closing with its "X".
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/node.h"
#include "engine/ui/canvas_layer.h"
#include "game/custom/ui_kit.h"
#include "tests/game/custom/custom_fixture.h"

namespace vel {
namespace {

TEST(UIKitTest, FontsStyleBoxesButtonsIconsAndModal) {
    test::use_tree(test::custom_scratch() + "/no_assets");
    EXPECT_EQ(UIKit::font("title"), UIKit::font("title"));
    EXPECT_NE(UIKit::font("title"), nullptr);
    EXPECT_EQ(UIKit::font("nonsense"), UIKit::font("body"));
    EXPECT_NE(UIKit::font("body_bold"), UIKit::font("body"));

    auto plain = UIKit::sb(UIKit::WHITE, 14, UIKit::RED, 0);
    EXPECT_FALSE(plain->has_border());
    EXPECT_EQ(plain->shadow_size, 0);
    auto boxed = UIKit::sb(UIKit::WHITE, 16, UIKit::DARK, 3, 6);
    EXPECT_TRUE(boxed->has_border());
    EXPECT_EQ(boxed->border_color, UIKit::DARK);
    EXPECT_EQ(boxed->shadow_size, 6);
    EXPECT_EQ(boxed->shadow_offset, glm::vec2(0, 3));
    EXPECT_FLOAT_EQ(boxed->shadow_color.a, 0.35f);
    EXPECT_EQ(boxed->content_margin[0], 12);
    EXPECT_EQ(boxed->content_margin[1], 6);

    auto white = UIKit::white_button("OK");
    EXPECT_EQ(white->focus_mode, FocusMode::None);
    EXPECT_EQ(white->font_size, 34);
    auto* hover = static_cast<StyleBoxFlat*>(white->style[1].get());
    EXPECT_EQ(hover->border_color, UIKit::RED);
    EXPECT_EQ(hover->bg_color, Color::hex("#F2F2F2"));
    auto* pressed = static_cast<StyleBoxFlat*>(white->style[2].get());
    EXPECT_EQ(pressed->border_width[0], 4);
    auto icon = UIKit::icon_button(nullptr);
    EXPECT_EQ(icon->custom_minimum_size(), glm::vec2(76, 76));
    EXPECT_FLOAT_EQ(icon->icon_max_width, 76 * 0.62f);
    EXPECT_EQ(UIKit::glass_button("x")->font, UIKit::font("hud"));
    auto l = UIKit::label("Olá", "body_bold", 18, UIKit::WHITE, 6);
    EXPECT_FLOAT_EQ(l->outline_color.a, 0.85f);

    // Icons: SVG before PNG, none when neither exists, nothing outside the icon folder.
    const std::string res = test::custom_scratch() + "/icon_res";
    std::filesystem::remove_all(res);
    test::put_file(res + "/assets/ui/icons/both.svg", "<svg/>");
    test::put_file(res + "/assets/ui/icons/both.png", "png");
    test::put_file(res + "/assets/ui/icons/only.png", "png");
    setenv("VELMORA_RES_DIR", res.c_str(), 1);
    EXPECT_EQ(UIKit::icon("both"), "assets/ui/icons/both.svg");
    EXPECT_EQ(UIKit::icon("only"), "assets/ui/icons/only.png");
    EXPECT_EQ(UIKit::icon("none"), "");
    EXPECT_EQ(UIKit::icon("../icons/both"), "");

    // The modal: a dimming layer taking the pointer, the content stack, and "X" closing it.
    SceneTree tree;
    auto* layer = static_cast<CanvasLayer*>(tree.set_root(std::make_unique<CanvasLayer>(24)));
    auto* parent = layer->emplace<Control>("Parent");
    auto m = UIKit::modal(*parent, "Banco");
    ASSERT_NE(m.dim, nullptr);
    ASSERT_NE(m.content, nullptr);
    EXPECT_EQ(m.dim->mouse_filter, MouseFilter::Stop);
    EXPECT_FLOAT_EQ(m.content->separation, 14);
    EXPECT_FLOAT_EQ(m.card->scale.x, 0.92f);  // popping open
    for (int i = 0; i < 30; ++i)
        tree.process(1.0 / 60.0);
    EXPECT_FLOAT_EQ(m.card->scale.x, 1.0f);
    EXPECT_FLOAT_EQ(m.card->modulate.a, 1.0f);
    Button* close = nullptr;
    std::function<void(Control&)> find = [&](Control& c) {
        if (auto* b = dynamic_cast<Button*>(&c); b && b->text() == "X") close = b;
        c.for_each_child_control(find);
    };
    m.dim->for_each_child_control(find);
    ASSERT_NE(close, nullptr);
    close->pressed.emit();
    tree.flush_deletions();
    EXPECT_EQ(parent->child_count(), 0u);
}

}  // namespace
}  // namespace vel
