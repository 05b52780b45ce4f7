#pragma once
// A decoded picture in memory: 8-bit channels, rows top to bottom, no padding.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vel {

struct Image {
    int width = 0;
    int height = 0;
    int channels = 4;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    std::vector<uint8_t> pixels;

    bool empty() const { return width <= 0 || height <= 0 || pixels.empty(); }
    size_t row_bytes() const { return size_t(width) * size_t(channels); }
    uint8_t* at(int x, int y) { return pixels.data() + (size_t(y) * width + x) * channels; }
    const uint8_t* at(int x, int y) const {
        return pixels.data() + (size_t(y) * width + x) * channels;
    }
};

}  // namespace vel
