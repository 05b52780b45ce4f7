#pragma once
// The plain widgets: a coloured rectangle, a panel drawing a style box, and a texture with
// stretch modes.
#include "engine/ui/control.h"
#include "engine/ui/style_box.h"

namespace vel {

class ColorRect : public Control {
  public:
    explicit ColorRect(Color c = COLOR_WHITE, std::string name = {})
        : Control(std::move(name)), color(c) {}
    Color color;
    void draw(Canvas& canvas) override { canvas.draw_rect({{0, 0}, size()}, color); }
};

// A rectangle shading from one colour to another, left to right or top to bottom.
class GradientRect : public Control {
  public:
    GradientRect(Color from, Color to, bool vertical = false, std::string name = {})
        : Control(std::move(name)), from(from), to(to), vertical(vertical) {
        mouse_filter = MouseFilter::Ignore;
    }
    Color from, to;
    bool vertical;
    void draw(Canvas& canvas) override {
        const Color c[4] = {from, vertical ? from : to, to, vertical ? to : from};
        canvas.draw_rect_colors({{0, 0}, size()}, c);
    }
};

class Panel : public Control {
  public:
    explicit Panel(StyleBoxRef s = nullptr, std::string name = {})
        : Control(std::move(name)), style(std::move(s)) {}
    StyleBoxRef style;
    void draw(Canvas& canvas) override {
        if (style) style->draw(canvas, {{0, 0}, size()});
    }
};

enum class StretchMode : uint8_t {
    Scale,               // fill the rectangle
    Tile,                // repeat at the texture's size (needs a repeating texture)
    Keep,                // texture size at the top-left
    KeepCentered,        // texture size, centred
    KeepAspect,          // fit inside, top-left
    KeepAspectCentered,  // fit inside, centred
    KeepAspectCovered,   // cover the rectangle, centred, cut to it
};

class TextureRect : public Control {
  public:
    explicit TextureRect(TextureRef t = nullptr, std::string name = {})
        : Control(std::move(name)), texture(std::move(t)) {
        mouse_filter = MouseFilter::Pass;
    }
    TextureRef texture;
    StretchMode stretch_mode = StretchMode::Scale;
    bool expand = false;  // true: the texture's size is not a minimum size
    bool flip_h = false, flip_v = false;
    Color color = COLOR_WHITE;

    glm::vec2 get_minimum_size() const override;
    void draw(Canvas& canvas) override;
    // Where the texture lands and which part of it (exposed for tests and custom drawing).
    void placement(Rect2& dst, Rect2& uv) const;
};

}  // namespace vel
