#pragma once
// Procedural textures of the demo characters (skin tones, faces, hair, face features, fabric
// patterns, tattoo line art) and PNG writing. Every picture depends only on its arguments.
#include <cstdint>
#include <string>

#include "engine/image/image.h"
#include "tools/chargen/content.h"

namespace vel::chargen {

Image skin_texture(int tone, int size);
Image head_texture(int tone, int size);
Image hair_texture(const Rgb& colour, int size);
Image feature_texture(const Feature& f, int size);          // RGBA, transparent around the feature
Image tattoo_texture(const std::string& design, int size);  // RGBA line art
Image cloth_texture(const Item& item, bool police, int size);

// Writes an 8-bit RGB or RGBA image as PNG; false when the file cannot be written.
bool write_png(const std::string& path, const Image& image);

}  // namespace vel::chargen
