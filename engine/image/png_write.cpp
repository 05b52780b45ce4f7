/*
 * Encodes an Image as PNG in memory through stb, and writes the finished bytes to disk only when
 * encoding succeeded.
 */
#include "engine/image/png_write.h"

#include <climits>

#include <stb_image_write.h>

#include "engine/image/image_ops.h"
#include "engine/os/files.h"

namespace vel {

std::optional<std::vector<uint8_t>> encode_png(const Image& img) {
    // The row size is passed to stb as an int stride, so a longer row is refused.
    if (!image_valid(img) || img.row_bytes() > size_t(INT_MAX)) return std::nullopt;
    std::vector<uint8_t> out;
    // stb hands over output through a plain callback; the vector travels as its context pointer,
    // and appending keeps chunks in order.
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<uint8_t>*>(ctx);
        const auto* b = static_cast<const uint8_t*>(data);
        v->insert(v->end(), b, b + size);
    };
    if (!stbi_write_png_to_func(sink, &out, img.width, img.height, img.channels, img.pixels.data(),
                                int(img.row_bytes())))
        return std::nullopt;
    return out;
}

bool write_png(const Image& img, const std::string& path) {
    auto png = encode_png(img);
    if (!png) return false;
    return os::write_file_atomic(
        path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
}

}  // namespace vel
