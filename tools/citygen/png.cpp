/*
 * Paints solid shapes into in-memory images and encodes them as PNG bytes in a string, with one
 * unchecked pixel writer behind every shape, so callers keep their loops inside the image.
 */
#include "tools/citygen/png.h"

#include <algorithm>
#include <cmath>

#include <stb_image_write.h>

namespace vel::citygen {
namespace {

// ctx is the output string; appending keeps the bytes in order however many calls stb makes.
void append(void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
}

// c must hold at least img.channels bytes; an RGBA colour also suits an RGB image, its alpha
// unread.
void put(Image& img, int x, int y, const uint8_t* c) {
    uint8_t* p = img.at(x, y);
    for (int k = 0; k < img.channels; ++k)
        p[k] = c[k];
}

}  // namespace

std::string encode_png(const Image& img) {
    std::string out;
    if (img.empty()) return out;
    stbi_write_png_to_func(append, &out, img.width, img.height, img.channels, img.pixels.data(),
                           int(img.row_bytes()));
    return out;
}

Image make_image(int w, int h, int channels, const uint8_t* rgba) {
    Image img;
    img.width = w;
    img.height = h;
    img.channels = channels;
    img.pixels.resize(size_t(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            put(img, x, y, rgba);
    return img;
}

// x1 and y1 are exclusive: 2 to 5 paints columns 2, 3 and 4.
void fill_rect(Image& img, int x0, int y0, int x1, int y1, const uint8_t* c) {
    x0 = std::max(0, x0), y0 = std::max(0, y0);
    x1 = std::min(img.width, x1), y1 = std::min(img.height, y1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            put(img, x, y, c);
}

// Pixel centres decide: radius 0.5 at (1.5, 1.5) paints pixel (1, 1), but at (1, 1) nothing, as
// 0.5 > 0.25.
void fill_disc(Image& img, double cx, double cy, double r, const uint8_t* c) {
    int x0 = int(std::floor(cx - r)), x1 = int(std::ceil(cx + r));
    int y0 = int(std::floor(cy - r)), y1 = int(std::ceil(cy + r));
    for (int y = std::max(0, y0); y < std::min(img.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x)
            if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <= r * r)
                put(img, x, y, c);
}

}  // namespace vel::citygen
