#pragma once
// Encoding and decoding of the generated images. Encoders are deterministic: the same pixels
// always give the same bytes. Decoders take untrusted bytes and return an empty image on any
// fault (the checker uses them to prove that every written file decodes).
#include <string>
#include <string_view>

#include "engine/image/image.h"

namespace vel::art {

std::string encode_png(const Image& img);
std::string encode_jpg(const Image& img, int quality = 90);  // 3-channel image
std::string encode_webp(const Image& img);                   // lossless, 4-channel image

Image decode_png_or_jpg(std::string_view bytes);  // RGBA
Image decode_webp(std::string_view bytes);        // RGBA

// Nearest-free box downscale by an integer factor (used for contact-sheet thumbnails).
Image downscale(const Image& img, int factor);

}  // namespace vel::art
