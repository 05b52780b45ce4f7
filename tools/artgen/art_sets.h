#pragma once
// The generator's content sets. Each writes its files through the Output and records failures
// there; all of them are deterministic.
#include "engine/core/json.h"
#include "tools/artgen/output.h"

namespace vel::art {

void make_hud_art(Output& out);                        // hud/*.png
void make_icon_art(Output& out, const Json& economy);  // menu, custom/ui and item icons
// Launcher backgrounds, news images (from the launcher configuration) and the launcher icon set;
// quick makes smaller backgrounds (tests).
void make_launcher_art(Output& out, const Json& launcher, bool quick);
void copy_fonts(Output& out, const std::string& font_dir);  // font_dir: the system font folder
void make_car(Output& out);                                 // vehicles/gol/
void make_weapon_models(Output& out);                       // weapons/<id>.ktm
// The weapon wheel assembled from the written HUD images (contact sheet).
Image wheel_preview(const std::string& assets);

}  // namespace vel::art
