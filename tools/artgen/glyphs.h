#pragma once
// The pictogram library shared by every icon set: each glyph is drawn in one ink colour in a
// 24 x 24 unit box with a 2-unit line weight and round ends, so icons of different sets look
// like one family at any size. Weapon silhouettes are wider and live in weapons.h.
#include <string_view>
#include <vector>

#include "tools/artgen/sketch.h"

namespace vel::art {

// Draws the named glyph into s (whose box should be 24 x 24) in the ink colour. False for an
// unknown name (nothing is drawn).
bool draw_glyph(std::string_view name, Sketch& s, Color ink);

// Every glyph name, in a stable order (for the contact sheet and the tests).
const std::vector<std::string_view>& glyph_names();

}  // namespace vel::art
