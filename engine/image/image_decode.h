#pragma once
// Image decoding from bytes in memory. Every decoder checks its format's signature, rejects
// pictures wider or taller than MAX_IMAGE_SIDE, and returns nullopt for corrupt, truncated or
// foreign data (it never crashes on bad input). Decoded images keep their natural channel
// count (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA); use to_rgba8 / to_grey8 to normalise.
// Any thread; decoders share no state.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/image/image.h"

namespace vel {

constexpr int MAX_IMAGE_SIDE = 16384;

enum class ImageFormat : uint8_t { Unknown, Png, Jpeg, WebP, Svg };

// By signature: PNG, JPEG and WebP by their magic bytes, SVG by a leading '<' (after spaces or
// a byte order mark) and an "<svg" tag in the first kilobyte.
ImageFormat sniff_image_format(std::span<const uint8_t> bytes);

std::optional<Image> decode_png(std::span<const uint8_t> bytes);
std::optional<Image> decode_jpeg(std::span<const uint8_t> bytes);
std::optional<Image> decode_webp(std::span<const uint8_t> bytes);
// Any of the raster formats above, by signature (SVG needs a size: use rasterize_svg).
std::optional<Image> decode_image(std::span<const uint8_t> bytes);

// Renders an SVG document into a width x height RGBA picture (the drawing fitted inside, aspect
// kept, centred; transparent around it). nullopt for bad documents or sizes, and always in
// builds without SVG support (svg_supported() tells).
std::optional<Image> rasterize_svg(std::span<const uint8_t> bytes, int width, int height);
bool svg_supported();

inline std::span<const uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace vel
