#pragma once
// Small value types of the interface toolkit: rectangles, the scale-and-translate transform
// that controls and canvases use, and straight-alpha colours.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

namespace vel {

enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Center, Bottom };

struct Rect2 {
    glm::vec2 position{0};
    glm::vec2 size{0};

    Rect2() = default;
    Rect2(glm::vec2 p, glm::vec2 s) : position(p), size(s) {}
    Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

    glm::vec2 end() const { return position + size; }
    glm::vec2 center() const { return position + size * 0.5f; }
    bool contains(glm::vec2 p) const {
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x &&
               p.y < position.y + size.y;
    }
    Rect2 grown(float l, float t, float r, float b) const {
        return {position - glm::vec2(l, t), size + glm::vec2(l + r, t + b)};
    }
    Rect2 grown(float by) const { return grown(by, by, by, by); }
    // Empty (zero size at the nearest point) when the two do not overlap.
    Rect2 intersection(const Rect2& o) const {
        glm::vec2 a = glm::max(position, o.position);
        glm::vec2 b = glm::min(end(), o.end());
        return {a, glm::max(b - a, glm::vec2(0))};
    }
    bool operator==(const Rect2&) const = default;
};

// p' = p * scale + offset: all the toolkit needs (controls scale about a pivot, never rotate).
struct Affine2 {
    glm::vec2 scale{1};
    glm::vec2 offset{0};

    glm::vec2 apply(glm::vec2 p) const { return p * scale + offset; }
    glm::vec2 apply_inverse(glm::vec2 p) const { return (p - offset) / scale; }
    Rect2 apply(const Rect2& r) const { return {apply(r.position), r.size * scale}; }
    // this(other(p)).
    Affine2 operator*(const Affine2& o) const {
        return {scale * o.scale, scale * o.offset + offset};
    }
    static Affine2 translation(glm::vec2 t) { return {glm::vec2(1), t}; }
    // Scale s about the point pivot.
    static Affine2 scaling(glm::vec2 s, glm::vec2 pivot) { return {s, pivot - pivot * s}; }
};

struct Color {
    float r = 1, g = 1, b = 1, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    // "#RRGGBB", "#RRGGBBAA", "#RGB" (the '#' is optional); nullopt for anything else.
    static std::optional<Color> parse_hex(std::string_view text);
    // For constants written in code: a malformed text gives opaque magenta so it shows.
    static Color hex(std::string_view text) { return parse_hex(text).value_or(Color(1, 0, 1)); }

    Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
    Color lightened(float f) const {
        return {r + (1 - r) * f, g + (1 - g) * f, b + (1 - b) * f, a};
    }
    Color darkened(float f) const { return {r * (1 - f), g * (1 - f), b * (1 - f), a}; }
    Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    bool operator==(const Color&) const = default;
    uint32_t packed() const;

    static Color lerp(const Color& x, const Color& y, float t) {
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t};
    }
};

inline constexpr Color COLOR_WHITE{1, 1, 1, 1};
inline constexpr Color COLOR_BLACK{0, 0, 0, 1};
inline constexpr Color COLOR_CLEAR{0, 0, 0, 0};

}  // namespace vel
