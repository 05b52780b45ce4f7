#pragma once
// Text rasterised into a picture, for labels drawn in the 3D world (a camera-facing quad the
// renderer draws): the text at a font size with an optional outline, composited into straight
// RGBA, with the metrics needed to place it. At metres_per_pixel the quad is
// size * metres_per_pixel metres and its baseline sits baseline pixels below the top.
// Main thread (uses the font's glyph atlas).
#include <string_view>

#include "engine/image/image.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/ui/geometry.h"

namespace vel {

struct TextImage {
    Image image;         // RGBA, empty for empty text or no font
    glm::vec2 size{0};   // pixels
    float baseline = 0;  // first line's baseline, pixels from the top
    int lines = 0;

    glm::vec2 size_in_metres(float metres_per_pixel) const { return size * metres_per_pixel; }
    TextureRef to_texture() const {
        return std::make_shared<Texture>(image, TextureFilter::LinearMipmap, TextureWrap::Clamp);
    }
};

struct TextImageStyle {
    int size = 32;
    Color color = COLOR_WHITE;
    int outline = 0;
    Color outline_color{0, 0, 0, 1};
    float max_width = 0;  // > 0: wrap at word boundaries
    HAlign align = HAlign::Center;
};

TextImage rasterise_text(Font& font, std::string_view text, const TextImageStyle& style);

}  // namespace vel
