#pragma once
// PNG encoding of generated pictures (stb_image_write, whose implementation comes with the
// system's stb library). Deterministic: the same pixels give the same bytes.
#include <string>

#include "engine/image/image.h"

namespace vel::citygen {

std::string encode_png(const Image& img);

// Small drawing helpers on RGBA / RGB images.
void fill_rect(Image& img, int x0, int y0, int x1, int y1, const uint8_t* rgba);
void fill_disc(Image& img, double cx, double cy, double r, const uint8_t* rgba);
Image make_image(int w, int h, int channels, const uint8_t* rgba);

}  // namespace vel::citygen
