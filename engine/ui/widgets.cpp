/*
 * Sizes and draws a texture inside a control's rectangle. draw asks placement for a destination in
 * local coordinates and a uv rectangle in fractions of the texture, then hands both to the canvas.
 * The stretch mode adjusts one or the other, and the flips afterwards rework uv alone.
 */
#include "engine/ui/widgets.h"

#include <algorithm>

namespace vel {

glm::vec2 TextureRect::get_minimum_size() const {
    if (expand || !texture) return {0, 0};
    return {float(texture->width()), float(texture->height())};
}

void TextureRect::placement(Rect2& dst, Rect2& uv) const {
    const glm::vec2 s = size();
    const glm::vec2 ts = texture ? glm::vec2(texture->width(), texture->height()) : glm::vec2(0);
    dst = {{0, 0}, s};
    uv = {0, 0, 1, 1};
    // An absent or empty texture keeps the full-rectangle defaults, which avoids dividing by zero
    // below.
    if (ts.x <= 0 || ts.y <= 0) return;
    switch (stretch_mode) {
        case StretchMode::Scale:
            break;
        case StretchMode::Tile:
            uv.size = s / ts;
            break;
        case StretchMode::Keep:
            dst.size = ts;
            break;
        case StretchMode::KeepCentered:
            dst = {(s - ts) * 0.5f, ts};
            break;
        case StretchMode::KeepAspect:
        case StretchMode::KeepAspectCentered: {
            const float k = std::min(s.x / ts.x, s.y / ts.y);
            dst.size = ts * k;
            if (stretch_mode == StretchMode::KeepAspectCentered)
                dst.position = (s - dst.size) * 0.5f;
            break;
        }
        case StretchMode::KeepAspectCovered: {
            const float k = std::max(s.x / ts.x, s.y / ts.y);
            // A 200x100 rectangle with a 100x100 texture gives k = 2 and shown = (1, 0.5), so uv
            // starts at (0, 0.25).
            const glm::vec2 shown = s / (ts * k);  // fraction of the texture that fits
            uv = {(glm::vec2(1) - shown) * 0.5f, shown};
            break;
        }
    }
    // A uv start of 0 and width of 1 become 1 and -1: the same part, read right to left.
    if (flip_h) uv = {{uv.position.x + uv.size.x, uv.position.y}, {-uv.size.x, uv.size.y}};
    if (flip_v) uv = {{uv.position.x, uv.position.y + uv.size.y}, {uv.size.x, -uv.size.y}};
}

void TextureRect::draw(Canvas& canvas) {
    if (!texture) return;
    Rect2 dst, uv;
    placement(dst, uv);
    canvas.draw_texture_rect(texture, dst, color, uv);
}

}  // namespace vel
