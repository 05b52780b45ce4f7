#pragma once
// The asset tree's layout: every path of the generated world, relative to the asset root. The
// generator writes these files and the game reads them, both through the names below, so one
// side cannot rename a file without the other. Header only, so the foundations, the tools and
// the server can spell a path without linking anything.
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vel::layout {

// The world description tables. WORLD is also the probe file: an asset root counts as
// installed map data when it holds it.
inline constexpr const char* WORLD = "world/world.json";
inline constexpr const char* MODEL_TABLE = "world/models.json";
inline constexpr const char* MATERIAL_TABLE = "world/materials.json";
inline constexpr const char* LIGHT_TABLE = "world/lights.json";
inline constexpr const char* COLLISION_TABLE = "collision/collision.json";

// Water: the flat sea and lakes, and the ocean mask the waves run over.
inline constexpr const char* WATER = "world/water.json";
inline constexpr const char* OCEAN_MASK = "world/ocean_mask.png";
// The GPS's road mask.
inline constexpr const char* ROAD_MASK = "world/roads.png";

// The map's points of interest and their category icons.
inline constexpr const char* BLIPS = "custom/blips/blips.json";
inline constexpr const char* BLIP_ATLAS = "custom/blips/atlas.png";

// The customization screens' icons (tabs, creation steps, genders), files under this folder.
inline constexpr const char* CUSTOM_UI_DIR = "custom/ui";

// The map screen's whole-city picture; the minimap's tiles are radar_tile(index).
inline constexpr const char* RADAR_ATLAS = "radar/atlas_2048.png";

// The sounds and their table (velmora-soundgen writes the folder, the game's sound reads it).
inline constexpr const char* SOUND_DIR = "sounds";
inline constexpr const char* SOUND_TABLE_NAME = "sounds.json";  // inside SOUND_DIR

// Folders and extensions of the per-name files below (the generator clears them before a run).
inline constexpr const char* TILE_DIR = "world/tiles";
inline constexpr const char* TILE_EXT = ".json";
inline constexpr const char* MODEL_DIR = "models";
inline constexpr const char* MODEL_EXT = ".ktm";
inline constexpr const char* LOD_EXT = ".lod";
inline constexpr const char* COLLISION_DIR = "collision";
inline constexpr const char* COLLISION_EXT = ".ktc";
inline constexpr const char* TEXTURE_DIR = "textures";
inline constexpr const char* TEXTURE_EXT = ".png";
inline constexpr const char* RADAR_DIR = "radar";

inline std::string in_dir(std::string_view dir, std::string_view name, std::string_view ext) {
    std::string s;
    s.reserve(dir.size() + name.size() + ext.size() + 1);
    s.append(dir).append("/").append(name).append(ext);
    return s;
}

// A tile record, by its key ("3_-2").
inline std::string tile(std::string_view key) {
    return in_dir(TILE_DIR, key, TILE_EXT);
}
// A model's mesh and its reduced index lists, by the model's name.
inline std::string model(std::string_view name) {
    return in_dir(MODEL_DIR, name, MODEL_EXT);
}
inline std::string model_lod(std::string_view name) {
    return in_dir(MODEL_DIR, name, LOD_EXT);
}
// A model's collision triangles.
inline std::string collision(std::string_view name) {
    return in_dir(COLLISION_DIR, name, COLLISION_EXT);
}
// A material's texture.
inline std::string texture(std::string_view name) {
    return in_dir(TEXTURE_DIR, name, TEXTURE_EXT);
}
// A minimap tile: index 0 is the north-west one, two digits at least ("radar/radar07.png").
inline std::string radar_tile(int index) {
    return fmt::format("{}/radar{:02d}.png", RADAR_DIR, index);
}

}  // namespace vel::layout
