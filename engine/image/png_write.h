#pragma once
// PNG encoding of 8-bit images with 1 to 4 channels. Any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/image.h"

namespace vel {

std::optional<std::vector<uint8_t>> encode_png(const Image& img);
// Encodes and writes through the atomic replace; false when encoding or writing fails.
bool write_png(const Image& img, const std::string& path);

}  // namespace vel
