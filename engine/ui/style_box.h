#pragma once
// Style boxes: how a panel, button or field draws its background. A flat box has a background
// colour, per-corner radii, per-side border widths and a border colour, a drop shadow with an
// offset and a soft size, and antialiased edges; a texture box draws a nine-patch. Both carry
// content margins: the inner space a widget keeps free for its text and icon.
//
// Style boxes are plain values shared by pointer between widgets; change one before sharing
// it, or every widget that holds it changes with it. Main thread.
#include <memory>
#include <vector>

#include "engine/ui/canvas.h"

namespace vel {

class StyleBox {
  public:
    virtual ~StyleBox() = default;
    virtual void draw(Canvas& canvas, const Rect2& rect) const = 0;

    // left, top, right, bottom
    float content_margin[4] = {0, 0, 0, 0};
    void set_content_margins(float l, float t, float r, float b) {
        content_margin[0] = l, content_margin[1] = t, content_margin[2] = r, content_margin[3] = b;
    }
    void set_content_margin_all(float m) { set_content_margins(m, m, m, m); }
    glm::vec2 minimum_size() const {
        return {content_margin[0] + content_margin[2], content_margin[1] + content_margin[3]};
    }
    Rect2 content_rect(const Rect2& r) const {
        return {r.position + glm::vec2(content_margin[0], content_margin[1]),
                glm::max(r.size - minimum_size(), glm::vec2(0))};
    }
};

class StyleBoxFlat : public StyleBox {
  public:
    Color bg_color{0.6f, 0.6f, 0.6f, 1};
    bool draw_center = true;
    float corner_radius[4] = {0, 0, 0, 0};  // top-left, top-right, bottom-right, bottom-left
    float border_width[4] = {0, 0, 0, 0};   // left, top, right, bottom
    Color border_color{0.8f, 0.8f, 0.8f, 1};
    Color shadow_color{0, 0, 0, 0.6f};
    float shadow_size = 0;  // soft edge width of the shadow, pixels
    glm::vec2 shadow_offset{0};
    bool anti_aliased = true;
    int corner_detail = 0;  // segments per rounded corner; 0 picks one from the radius

    void set_corner_radius_all(float r) {
        for (float& c : corner_radius)
            c = r;
    }
    void set_border_width_all(float w) {
        for (float& b : border_width)
            b = w;
    }
    bool has_border() const {
        return border_width[0] > 0 || border_width[1] > 0 || border_width[2] > 0 ||
               border_width[3] > 0;
    }

    void draw(Canvas& canvas, const Rect2& rect) const override;
};

class StyleBoxTexture : public StyleBox {
  public:
    TextureRef texture;
    float texture_margin[4] = {0, 0, 0, 0};  // left, top, right, bottom, texture pixels
    Color modulate = COLOR_WHITE;
    bool draw_center = true;

    void draw(Canvas& canvas, const Rect2& rect) const override {
        canvas.draw_nine_patch(texture, rect, texture_margin, modulate, draw_center);
    }
};

using StyleBoxRef = std::shared_ptr<StyleBox>;

// Outline of a rectangle with elliptic corners (rx, ry per corner: tl, tr, br, bl), clockwise
// on screen. seg[i] points per corner (1 for a square corner).
std::vector<glm::vec2> rounded_rect_outline(const Rect2& r, const glm::vec2 radii[4],
                                            const int seg[4]);

}  // namespace vel
