/*
 * Turns a flat style into filled polygons on the canvas. StyleBoxFlat::draw first settles the
 * corner radii and the number of points per corner, then has rounded_rect_outline build each shape
 * from them. Painting goes from back to front: shadow, centre, border ring. The outer and inner
 * outlines share the same point counts, so point i of one faces point i of the other.
 */
#include "engine/ui/style_box.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel {

std::vector<glm::vec2> rounded_rect_outline(const Rect2& r, const glm::vec2 radii[4],
                                            const int seg[4]) {
    constexpr float PI = std::numbers::pi_v<float>;
    const glm::vec2 p = r.position, e = r.end();
    const glm::vec2 corner[4] = {p, {e.x, p.y}, e, {p.x, e.y}};
    const glm::vec2 dir[4] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};  // towards the centre
    std::vector<glm::vec2> out;
    for (int c = 0; c < 4; ++c) {
        const glm::vec2 rad = glm::max(radii[c], glm::vec2(0));
        const glm::vec2 centre = corner[c] + dir[c] * rad;
        const float a0 = PI + float(c) * PI * 0.5f;  // tl starts pointing left
        const int n = std::max(seg[c], 1);
        for (int i = 0; i < n; ++i) {
            // Three points on the top-left corner lie at 180, 225 and 270 degrees, from the left
            // edge to the top edge, as y grows downwards. A single point takes the middle of the
            // arc, which also avoids dividing by n - 1 = 0.
            const float a = n == 1 ? a0 + PI * 0.25f : a0 + PI * 0.5f * float(i) / float(n - 1);
            if (rad.x <= 0 || rad.y <= 0)
                out.push_back(corner[c]);
            else
                out.push_back(centre + glm::vec2(std::cos(a) * rad.x, std::sin(a) * rad.y));
        }
    }
    return out;
}

void StyleBoxFlat::draw(Canvas& canvas, const Rect2& rect) const {
    if (rect.size.x <= 0 || rect.size.y <= 0) return;
    // Radii that do not fit the rectangle shrink together, so corners never overlap.
    float rad[4];
    std::copy(corner_radius, corner_radius + 4, rad);
    for (float& v : rad)
        v = std::max(v, 0.0f);
    const float w = rect.size.x, h = rect.size.y;
    float k = 1;
    // Finds the one factor that makes every pair of neighbouring radii fit its side. In a 100 by
    // 40 box with radii of 30, the short sides give 40 / 60, so all radii become 20.
    auto fit = [&](float a, float b, float side) {
        if (a + b > side && a + b > 0) k = std::min(k, side / (a + b));
    };
    fit(rad[0], rad[1], w), fit(rad[3], rad[2], w), fit(rad[0], rad[3], h), fit(rad[1], rad[2], h);
    for (float& v : rad)
        v *= k;
    int seg[4];
    // These are points, not segments, hence corner_detail + 1. When picked from the radius, 8
    // gives ceil(2.4) + 3 = 6 points, and large radii stop at 16.
    for (int c = 0; c < 4; ++c)
        seg[c] = rad[c] <= 0         ? 1
                 : corner_detail > 0 ? corner_detail + 1
                                     : std::clamp(int(std::ceil(rad[c] * 0.3f)) + 3, 3, 16);
    const glm::vec2 outer_r[4] = {glm::vec2(rad[0]), glm::vec2(rad[1]), glm::vec2(rad[2]),
                                  glm::vec2(rad[3])};
    const auto outer = rounded_rect_outline(rect, outer_r, seg);
    const float fringe = anti_aliased ? 1.0f : 0.0f;

    // Painted first, so the box covers the part of the shadow beneath it.
    if (shadow_size > 0 && shadow_color.a > 0) {
        Rect2 sr(rect.position + shadow_offset, rect.size);
        auto shadow = rounded_rect_outline(sr, outer_r, seg);
        canvas.fill_convex_feathered(shadow, shadow_color, shadow_size);
    }
    if (!has_border()) {
        if (draw_center) canvas.fill_convex(outer, bg_color, fringe);
        return;
    }
    const float bl = border_width[0], bt = border_width[1], br = border_width[2],
                bb = border_width[3];
    const Rect2 in_rect(rect.position + glm::vec2(bl, bt),
                        glm::max(rect.size - glm::vec2(bl + br, bt + bb), glm::vec2(0)));
    // Each inner radius loses the border width of its own side: a radius of 10 with a left border
    // of 2 and a top border of 4 becomes 8 by 6. A border wider than the radius gives a negative
    // value, which the outline treats as a square corner while still emitting seg points.
    const glm::vec2 inner_r[4] = {{rad[0] - bl, rad[0] - bt},
                                  {rad[1] - br, rad[1] - bt},
                                  {rad[2] - br, rad[2] - bb},
                                  {rad[3] - bl, rad[3] - bb}};
    const auto inner = rounded_rect_outline(in_rect, inner_r, seg);
    if (draw_center && bg_color.a > 0 && in_rect.size.x > 0 && in_rect.size.y > 0) {
        // Under the border's inner edge by a pixel, so the two meet without a seam.
        const Rect2 under = in_rect.grown(1);
        const glm::vec2 under_r[4] = {inner_r[0] + 1.0f, inner_r[1] + 1.0f, inner_r[2] + 1.0f,
                                      inner_r[3] + 1.0f};
        // No fringe is needed, because the ring drawn next covers this edge.
        canvas.fill_convex(rounded_rect_outline(under, under_r, seg), bg_color, 0);
    }
    if (border_color.a > 0) canvas.fill_ring(outer, inner, border_color, anti_aliased);
}

}  // namespace vel
