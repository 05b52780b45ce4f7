/*
 * Converts channel layouts, resizes images and builds mipmap levels, working on tightly packed
 * rows. Each public operation first asks image_valid(), and the loops after it index the pixels
 * with no further checks. The box filter half() is the shared core: mipmap_chain() applies it down
 * to 1 x 1, and resize_bilinear() applies it until one side is less than twice its target, leaving
 * the rest to bilinear sampling.
 */
#include "engine/image/image_ops.h"

#include <algorithm>
#include <cmath>

#include "engine/image/image_decode.h"

namespace vel {

bool image_valid(const Image& img) {
    return img.width > 0 && img.height > 0 && img.channels >= 1 && img.channels <= 4 &&
           img.pixels.size() == img.row_bytes() * size_t(img.height);
}

Image to_rgba8(const Image& img) {
    if (!image_valid(img)) return {};
    if (img.channels == 4) return img;
    Image out{img.width, img.height, 4, {}};
    const size_t n = size_t(img.width) * size_t(img.height);
    out.pixels.resize(n * 4);
    const int c = img.channels;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* s = img.pixels.data() + i * size_t(c);
        uint8_t* d = out.pixels.data() + i * 4;
        // One and two channels both start with grey, which is copied to all three colours; only
        // the second byte, when there is one, supplies alpha.
        if (c <= 2) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = c == 2 ? s[1] : 255;
        } else {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = 255;
        }
    }
    return out;
}

// The added 500 rounds the division to nearest. Pure red gives (299 * 255 + 500) / 1000 = 76, and
// white gives exactly 255, so the result fits a byte.
Image to_grey8(const Image& img) {
    if (!image_valid(img)) return {};
    Image out{img.width, img.height, 1, {}};
    const size_t n = size_t(img.width) * size_t(img.height);
    out.pixels.resize(n);
    const int c = img.channels;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* s = img.pixels.data() + i * size_t(c);
        if (c <= 2) {
            out.pixels[i] = s[0];
        } else {
            // Integer Rec. 601 weights (sum 1000).
            out.pixels[i] = uint8_t((299u * s[0] + 587u * s[1] + 114u * s[2] + 500u) / 1000u);
        }
    }
    return out;
}

namespace {

// Halves with a box filter; an odd source dimension folds its last row or column into the
// last output pixel, so no source pixel is dropped.
Image half(const Image& s) {
    const int w = std::max(1, s.width / 2), h = std::max(1, s.height / 2), c = s.channels;
    Image out{w, h, c, {}};
    out.pixels.resize(out.row_bytes() * size_t(h));
    // Gives the first and last source index, both inclusive, that output index i averages. A side
    // of 5 halves to 2: index 0 covers 0 to 1 and index 1 covers 2 to 4. A side of 1 stays 1 and
    // covers 0 to 0.
    auto span = [](int i, int out_n, int src_n) {
        int a = std::min(i * 2, src_n - 1);
        int b = (i == out_n - 1) ? src_n - 1 : std::min(a + 1, src_n - 1);
        return std::pair{a, b};
    };
    for (int y = 0; y < h; ++y) {
        auto [y0, y1] = span(y, h, s.height);
        for (int x = 0; x < w; ++x) {
            auto [x0, x1] = span(x, w, s.width);
            uint8_t* d = out.at(x, y);
            // Usually 4, but up to 9 where an odd width and an odd height meet in the last pixel,
            // so the divisor is counted for each pixel.
            const int count = (y1 - y0 + 1) * (x1 - x0 + 1);
            for (int k = 0; k < c; ++k) {
                int sum = 0;
                for (int yy = y0; yy <= y1; ++yy)
                    for (int xx = x0; xx <= x1; ++xx)
                        sum += s.at(xx, yy)[k];
                d[k] = uint8_t((sum + count / 2) / count);
            }
        }
    }
    return out;
}

}  // namespace

Image resize_bilinear(const Image& img, int width, int height) {
    if (!image_valid(img) || width < 1 || height < 1 || width > MAX_IMAGE_SIDE ||
        height > MAX_IMAGE_SIDE)
        return {};
    if (width == img.width && height == img.height) return img;
    // Shrinking by more than half: box-halve first, so that every source pixel counts
    // (bilinear taps alone would skip most of them and turn fine patterns into moire).
    if (img.width >= 2 * width && img.height >= 2 * height) {
        // Halving 1000 x 800 for a 200 x 150 target gives 500 x 400, then 250 x 200, where 250 <
        // 400 ends the loop. A side is halved only while at least twice its target, so it can't
        // fall below it.
        Image smaller = half(img);
        while (smaller.width >= 2 * width && smaller.height >= 2 * height)
            smaller = half(smaller);
        // Recurses one level at most: the loop's end condition rules out this branch in the inner
        // call, which returns the image as it is or samples it.
        return resize_bilinear(smaller, width, height);
    }
    const int c = img.channels;
    Image out{width, height, c, {}};
    out.pixels.resize(out.row_bytes() * size_t(height));
    // Source coordinate of each output column: weights computed once per axis.
    struct Tap {
        int i0, i1;
        float f;
    };
    auto taps = [](int src, int dst) {
        std::vector<Tap> t(static_cast<size_t>(dst));
        const float scale = float(src) / float(dst);
        for (int i = 0; i < dst; ++i) {
            // Maps pixel centres, not corners: from 3 columns to 2 the scale is 1.5, so column 0
            // reads 0.25 and column 1 reads 1.75. When enlarging, the first and last positions can
            // fall outside the source, hence the clamp.
            float s = (float(i) + 0.5f) * scale - 0.5f;
            s = std::clamp(s, 0.f, float(src - 1));
            int i0 = int(s);
            // At the last source pixel both indices are the same, so the second tap stays inside
            // the row.
            t[size_t(i)] = {i0, std::min(i0 + 1, src - 1), s - float(i0)};
        }
        return t;
    };
    const std::vector<Tap> xs = taps(img.width, width), ys = taps(img.height, height);
    for (int y = 0; y < height; ++y) {
        const Tap& ty = ys[size_t(y)];
        const uint8_t* r0 = img.at(0, ty.i0);
        const uint8_t* r1 = img.at(0, ty.i1);
        uint8_t* d = out.at(0, y);
        for (int x = 0; x < width; ++x) {
            const Tap& tx = xs[size_t(x)];
            for (int k = 0; k < c; ++k) {
                // Blends along x in the upper and then the lower source row; the two results are
                // blended along y. The bytes promote to int, so a negative difference is kept.
                float a = r0[tx.i0 * c + k] + (r0[tx.i1 * c + k] - r0[tx.i0 * c + k]) * tx.f;
                float b = r1[tx.i0 * c + k] + (r1[tx.i1 * c + k] - r1[tx.i0 * c + k]) * tx.f;
                float v = a + (b - a) * ty.f;
                *d++ = uint8_t(std::clamp(std::lround(v), 0l, 255l));
            }
        }
    }
    return out;
}

std::vector<Image> mipmap_chain(const Image& base) {
    std::vector<Image> levels;
    if (!image_valid(base)) return levels;
    const Image* cur = &base;
    while (cur->width > 1 || cur->height > 1) {
        // The new level is complete before push_back may move the vector's storage, and cur is
        // pointed at the stored copy afterwards. An 8 x 1 base gives 4 x 1, 2 x 1 and 1 x 1.
        levels.push_back(half(*cur));
        cur = &levels.back();
    }
    return levels;
}

}  // namespace vel
