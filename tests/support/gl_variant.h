#pragma once
// One GL test binary, two contexts: ctest runs each GL test once on desktop GL 3.3 and once more
// with VELMORA_TEST_GLES=1 on OpenGL ES 3.0, what phones have. The GLES run also holds every
// picture it makes against the desktop run's copy (VELMORA_TEST_DESKTOP_SCRATCH, filled by the
// desktop run, which ctest runs first), so a shader that compiles on GLES but draws something
// else is caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/image/image.h"
#include "engine/image/image_decode.h"
#include "engine/os/files.h"
#include "engine/render/window.h"

namespace vel::test {

inline bool gles_run() {
    const char* v = std::getenv("VELMORA_TEST_GLES");
    return v && std::strcmp(v, "1") == 0;
}

// The window a GL test opens: hidden, fixed size, no vsync, GLES in the GLES run.
inline WindowOptions gl_window_options(const char* title, int width, int height) {
    WindowOptions o{title, width, height, true, false, false};
    o.gles = gles_run();
    return o;
}

struct PictureDifference {
    bool comparable = false;  // same size
    double mean = 0;          // mean absolute channel difference, 0..255
    double off_fraction = 0;  // pixels with a channel more than 24 apart
};

inline PictureDifference picture_difference(const Image& a, const Image& b) {
    PictureDifference d;
    if (a.width != b.width || a.height != b.height || a.width <= 0 || a.height <= 0) return d;
    d.comparable = true;
    const int ca = std::min(a.channels, 3), cb = std::min(b.channels, 3);
    if (ca != cb) return d.comparable = false, d;
    double sum = 0;
    size_t off = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            int worst = 0;
            for (int c = 0; c < ca; ++c) {
                const int diff = std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c]));
                sum += diff;
                worst = std::max(worst, diff);
            }
            off += worst > 24;
        }
    const double n = double(a.width) * a.height;
    d.mean = sum / (n * ca);
    d.off_fraction = double(off) / n;
    return d;
}

// In the GLES run: the picture saved as `name` must match the desktop run's picture of that
// name within a small tolerance (rasterisation and precision differ a little between the two
// paths, never by whole shapes or colours). Does nothing in the desktop run.
inline void expect_like_desktop(const Image& img, const std::string& name) {
    if (!gles_run()) return;
    const char* dir = std::getenv("VELMORA_TEST_DESKTOP_SCRATCH");
    ASSERT_NE(dir, nullptr) << "no desktop run to compare " << name << " with";
    const std::string path = std::string(dir) + "/" + name;
    const auto bytes = os::read_file(path);
    ASSERT_TRUE(bytes) << "the desktop run left no " << path;
    const auto desktop = decode_png(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(desktop) << path << " is not a PNG";
    const PictureDifference d = picture_difference(img, *desktop);
    ASSERT_TRUE(d.comparable) << name << ": " << img.width << "x" << img.height << " on GLES, "
                              << desktop->width << "x" << desktop->height << " on desktop";
    EXPECT_LT(d.mean, 2.0) << name << " differs from the desktop picture";
    EXPECT_LT(d.off_fraction, 0.01) << name << " differs from the desktop picture";
}

// The same for a picture already written to `path` (the file name is what is compared).
inline void expect_file_like_desktop(const std::string& path) {
    if (!gles_run()) return;
    const auto bytes = os::read_file(path);
    ASSERT_TRUE(bytes) << path;
    const auto img = decode_png(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(img) << path;
    expect_like_desktop(*img, path.substr(path.find_last_of('/') + 1));
}

}  // namespace vel::test
