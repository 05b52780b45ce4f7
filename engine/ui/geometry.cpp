/*
 * Turns hexadecimal colour text into float channels, and packs a colour into 32 bits through
 * pack_rgba.
 */
#include "engine/ui/geometry.h"

#include "engine/render/draw2d.h"

namespace vel {

namespace {
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<Color> Color::parse_hex(std::string_view t) {
    if (!t.empty() && t[0] == '#') t.remove_prefix(1);
    int v[8];
    // Checks at most eight characters, the room in v; a longer text then matches no length below
    // and gives nullopt.
    for (size_t i = 0; i < t.size() && i < 8; ++i)
        if ((v[i] = hex_digit(t[i])) < 0) return std::nullopt;
    auto byte = [&](int i) { return float(v[i] * 16 + v[i + 1]) / 255.0f; };
    // A short digit counts as itself doubled: 8 gives 8/15, equal to 0x88/255.
    if (t.size() == 3) return Color(v[0] / 15.0f, v[1] / 15.0f, v[2] / 15.0f, 1);
    if (t.size() == 6) return Color(byte(0), byte(2), byte(4), 1);
    if (t.size() == 8) return Color(byte(0), byte(2), byte(4), byte(6));
    return std::nullopt;
}

uint32_t Color::packed() const {
    return pack_rgba(r, g, b, a);
}

}  // namespace vel
