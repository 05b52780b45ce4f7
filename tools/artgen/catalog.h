#pragma once
// What the game reads by name: every image, font, icon and car file that the client, the
// launcher and the panels look up, with the pictogram each icon is drawn from. The generator
// writes exactly these files and the checker proves each one exists and decodes, so the two can
// never drift apart.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json.h"

namespace vel::art {

enum class Root { ASSETS, RES };  // the asset root or the packaged resources dir
enum class Kind { PNG, JPG, WEBP, SVG, FONT, KTM, JSON };

struct FileRef {
    Root root;
    std::string rel;
    Kind kind;
};

struct NamedGlyph {
    std::string_view name;   // file id (menu id, icon path, image name ...)
    std::string_view glyph;  // pictogram of glyphs.h
};

// Menu icons "custom/menu/<id>.png": weapon-wheel menu, phone apps and the garage rows.
const std::vector<NamedGlyph>& menu_icons();
// Customization screen and catalog tab icons, paths under "custom/ui/".
const std::vector<NamedGlyph>& custom_ui_icons();
// The launcher's fifteen icons, written as "ui/icons/<name>.svg" and ".png".
const std::vector<std::string_view>& launcher_icons();
// HUD images "hud/<name>.png".
const std::vector<std::string_view>& hud_images();

struct FontCopy {
    Root root;
    std::string_view rel;     // where the game looks for it
    std::string_view source;  // Debian font file, relative to the system TrueType folder
};
const std::vector<FontCopy>& font_copies();

// Car model files: "vehicles/gol/gol.json" and its part meshes.
inline constexpr std::string_view CAR_DIR = "vehicles/gol/";
const std::vector<std::string_view>& car_parts();

// The weapons held in the hands: "weapons/<id>.ktm" for every weapon of the wheel but the fist.
inline constexpr std::string_view WEAPON_DIR = "weapons/";
const std::vector<std::string_view>& held_weapons();

// An item icon path of the economy file is usable when it is relative, stays inside the asset
// root (no "..", no backslash, no empty segment) and names a .webp file.
bool safe_icon_path(std::string_view rel);

// Every file above plus the item icons of the economy file and the news images of the launcher
// configuration (unsafe or missing names are skipped; the config checker reports them).
std::vector<FileRef> required_files(const Json& economy, const Json& launcher);

}  // namespace vel::art
