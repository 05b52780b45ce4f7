/*
 * Converts Image pixels to PNG, JPEG and lossless WebP byte strings and back, using stb and
 * libwebp. The encoders first check that the pixel buffer matches the stated size, and they report
 * failure as an empty string. The decoders ask the library for RGBA whatever the source holds,
 * copy the result into an Image and free the library's buffer, so nothing they return depends on
 * it. Failure there is an Image without pixels.
 */
#include "tools/artgen/image_io.h"

#include <climits>
#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>
#include <webp/decode.h>
#include <webp/encode.h>

namespace vel::art {

namespace {

void append_bytes(void* ctx, void* data, int size) {
    // stb may deliver one picture in several calls, so each piece is appended and nothing is
    // overwritten.
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
}

// The size_t cast comes first in the product, so large sizes are not multiplied as int.
bool valid(const Image& img, int channels) {
    return !img.empty() && img.channels == channels &&
           img.pixels.size() == size_t(img.width) * img.height * channels;
}

// A copy of a decoder's w x h RGBA buffer (the caller frees the buffer).
Image rgba_image(const uint8_t* px, int w, int h) {
    Image img;
    img.width = w;
    img.height = h;
    img.channels = 4;
    img.pixels.assign(px, px + size_t(w) * h * 4);
    return img;
}

}  // namespace

std::string encode_png(const Image& img) {
    std::string out;
    if (img.empty() || img.pixels.size() != size_t(img.width) * img.height * img.channels)
        return out;
    stbi_write_png_to_func(append_bytes, &out, img.width, img.height, img.channels,
                           img.pixels.data(), int(img.row_bytes()));
    return out;
}

std::string encode_jpg(const Image& img, int quality) {
    std::string out;
    if (!valid(img, 3)) return out;
    stbi_write_jpg_to_func(append_bytes, &out, img.width, img.height, 3, img.pixels.data(),
                           quality);
    return out;
}

std::string encode_webp(const Image& img) {
    std::string out;
    if (!valid(img, 4)) return out;
    uint8_t* data = nullptr;
    const size_t n = WebPEncodeLosslessRGBA(img.pixels.data(), img.width, img.height,
                                            int(img.row_bytes()), &data);
    // On failure the encoder returns 0, out stays empty and the caller sees that as the error.
    if (data && n > 0) out.assign(reinterpret_cast<const char*>(data), n);
    WebPFree(data);
    return out;
}

Image decode_png_or_jpg(std::string_view bytes) {
    Image img;
    // stb takes the length as an int, so longer input is refused before the cast below could wrap.
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return img;
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                        int(bytes.size()), &w, &h, &n, 4);
    if (!px) return img;
    if (w > 0 && h > 0) img = rgba_image(px, w, h);
    stbi_image_free(px);
    return img;
}

Image decode_webp(std::string_view bytes) {
    Image img;
    int w = 0, h = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.empty() || !WebPGetInfo(data, bytes.size(), &w, &h) || w <= 0 || h <= 0) return img;
    uint8_t* px = WebPDecodeRGBA(data, bytes.size(), &w, &h);
    if (!px) return img;
    img = rgba_image(px, w, h);
    WebPFree(px);
    return img;
}

Image downscale(const Image& img, int f) {
    Image out;
    if (img.empty() || f < 1) return out;
    // Division drops the remainder: 130 pixels at factor 4 give 32, and the last two columns are
    // not read. A side shorter than f still gives one pixel.
    out.width = std::max(1, img.width / f);
    out.height = std::max(1, img.height / f);
    out.channels = img.channels;
    out.pixels.resize(size_t(out.width) * out.height * out.channels);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < img.channels; ++c) {
                int sum = 0, cnt = 0;
                for (int j = 0; j < f; ++j)
                    for (int i = 0; i < f; ++i) {
                        const int sx = x * f + i, sy = y * f + j;
                        // Only matters when a side is shorter than f: 3 pixels at factor 4 are
                        // averaged over the 3 that exist.
                        if (sx < img.width && sy < img.height) {
                            sum += img.at(sx, sy)[c];
                            ++cnt;
                        }
                    }
                out.at(x, y)[c] = uint8_t(cnt ? sum / cnt : 0);
            }
    return out;
}

}  // namespace vel::art
