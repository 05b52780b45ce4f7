#pragma once
// Pixel operations on 8-bit images. All return a new image and leave the source alone; an empty
// or inconsistent source (pixel count not matching its size) gives an empty image. Any thread.
#include <vector>

#include "engine/image/image.h"

namespace vel {

// True when pixels holds exactly width x height x channels bytes and channels is 1 to 4.
bool image_valid(const Image& img);

// 4 channels: grey spreads to RGB, missing alpha is 255.
Image to_rgba8(const Image& img);
// 1 channel: Rec. 601 luma of RGB (alpha dropped).
Image to_grey8(const Image& img);

// Bilinear resampling (pixel centres aligned, edges clamped) to width x height, which must be
// at least 1 and at most MAX_IMAGE_SIDE. A source at least twice the size on both sides is
// first halved with a box filter, so shrinking averages every pixel instead of skipping some.
Image resize_bilinear(const Image& img, int width, int height);

// The levels below the base: each halves the previous one (rounding down, at least 1) with a
// box filter, down to 1 x 1. A 1 x 1 base has no further levels.
std::vector<Image> mipmap_chain(const Image& base);

}  // namespace vel
