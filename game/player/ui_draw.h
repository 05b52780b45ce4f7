#pragma once
// Drawing helpers shared by the HUD, the weapon wheel and the touch controls: interface art
// read from the asset root, and outlined text placed by its centre.
//
// Art that is missing or undecodable gives nullptr and is reported once per path, so an
// element draws without its image rather than failing. Main thread only.
#include <string>
#include <string_view>

#include "engine/ui/canvas.h"

namespace vel {

// Reads an image under the asset root ("hud/wpn_pistol.png"), as a mipmapped texture.
TextureRef load_art(const std::string& rel);

// Text with its horizontal centre at center_x and its capital height centred on center_y.
// A null font draws nothing. Returns the drawn width.
float draw_text_centered(Canvas& c, glm::vec2 center, std::string_view text, const TextStyle& st);
// The same, placed by its left edge.
float draw_text_left(Canvas& c, glm::vec2 left_middle, std::string_view text, const TextStyle& st);
// Draws a texture scaled uniformly to fit box_size, centred on center.
void draw_texture_fit(Canvas& c, const TextureRef& tex, glm::vec2 center, glm::vec2 box_size,
                      const Color& tint = COLOR_WHITE);

// Outline colour of HUD text.
inline constexpr Color TEXT_OUTLINE{0.02f, 0.03f, 0.05f, 0.85f};

// Interface scale for a screen: 1 up to 1280 x 720, then growing with the smaller of the two
// ratios, so a 2400 x 1080 phone lays out like 1600 x 720 with everything 1.5 times larger.
float ui_scale(glm::vec2 viewport);

// The one answer to "is this a touch device": phones, machines with a touch screen, and runs
// told to act as one (the program's phone option, where the mouse acts as one finger). The
// touch layout, the mouse capture and the car's keyboard all follow it.
bool has_touchscreen();
// Makes has_touchscreen() true for the rest of the run (set once at start-up, main thread).
void act_as_touchscreen(bool on);

}  // namespace vel
