#pragma once
// The city's texture set: every picture is drawn here from the seed, written as
// textures/<name>.png, and listed in world/materials.json with its alpha mode and emission.
//
// Facades tile every 8 m x 7 m (two 4 m bays by two 3.5 m floors). The lit-window textures are
// strips: sixteen rows of one floor each, 32 m (eight bays) wide, so a building lights each floor
// with its own row and shift. Small parts (roofs, trims, awnings, signs, tanks, street furniture)
// share one atlas, so a building is drawn with three or four textures.
#include <string>

#include <glm/glm.hpp>

#include "tools/citygen/world_out.h"

namespace vel::citygen {

inline constexpr int FACADE_KINDS = 10;  // 0..7 downtown glass and concrete, 8..9 stucco
inline constexpr int HOUSE_KINDS = 4;
inline constexpr int GLOW_KINDS = 3;  // one per window layout
inline constexpr int GLOW_ROWS = 16;  // rows 0..13 windows, 14..15 shop signs and windows
inline constexpr int GLOW_BAYS = 8;
inline constexpr double BAY = 4.0, STOREY = 3.5;
inline constexpr const char* TRIM = "trim";

// Window rectangle of a layout, as fractions of a bay (x) and a floor (y from the floor line).
struct WindowLayout {
    double mx, y0, y1;
};
WindowLayout window_layout(int glow_kind);
int facade_glow_kind(int facade);  // which lit-window texture matches a facade

// Cells of the trim atlas.
enum TrimCell {
    T_ROOF,
    T_CONCRETE,
    T_METAL,
    T_TANK,
    T_AWN_RED,
    T_AWN_GREEN,
    T_AWN_BLUE,
    T_AWN_YELLOW,
    T_DARK,
    T_WHITE,
    T_CLAY,
    T_RAIL,
    T_SIGN_RED,
    T_SIGN_BLUE,
    T_SIGN_YELLOW,
    T_SIGN_GREEN,
    T_WOOD,
    T_TERRACOTTA,
    T_SHELTER,
    T_BLACK,
    T_SIGN_WHITE,
    T_SOIL,
    T_RED_LIGHT,
    T_GREEN_LIGHT,
    T_TILE_BLUE,
    T_ORANGE,
    T_STONE,
    T_DECK,
    T_CELLS
};
// uv rectangle (u0, v0, u1, v1) of a cell, inset so mipmaps do not bleed.
glm::vec4 trim_cell(int cell);
// Ground-floor shopfronts fill the atlas's upper half: they tile along u every 16 m (four
// shops), v from SHOP_V0 (top of the 4.5 m floor) to SHOP_V1 (the pavement).
inline constexpr double SHOP_REPEAT = 16.0;
inline constexpr float SHOP_V0 = 1.0f / 256.0f, SHOP_V1 = 127.0f / 256.0f;

// The downtown roadway texture carries, beside its markings, the plain asphalt of the
// junctions, the zebra of the crossings, the white paint of stop lines and bays and the kerb
// concrete, so a downtown street is one surface. Markings take u in [0, DT_MARKED) (u across
// the roadway, one v unit along it per roadway width); each other part is a 16 px column of u
// running the whole height, so v repeats along the street, and stays pure down to the 16 px
// mip.
inline constexpr const char* ROAD_DT = "road_dt";
inline constexpr float DT_MARKED = 0.75f;
struct UvColumn {
    float u0, u1;
};
inline constexpr UvColumn DT_ASPHALT{0.758f, 0.805f}, DT_ZEBRA{0.82f, 0.867f},
    DT_PAINT{0.89f, 0.922f}, DT_KERB{0.945f, 0.992f};
// The asphalt column is a sixteenth of the texture wide: junctions map one v unit to sixteen
// roadway widths to keep its grain square.
inline constexpr double DT_ASPHALT_STRETCH = 16.0;
// The zebra column holds ZEBRA_STRIPES white stripes along v, one every ZEBRA_PERIOD metres.
inline constexpr int ZEBRA_STRIPES = 16;
inline constexpr double ZEBRA_PERIOD = 0.9;

// Texture names used by the model builders.
std::string facade_tex(int k);
std::string glow_tex(int k);
std::string house_tex(int k);
// Mean wall colour of a facade kind (before the building's own paint), for far models.
glm::vec3 facade_wall(int k);

// Writes every texture and materials.json; false on a write error.
bool write_textures(WorldOut& out, uint64_t seed, int threads);

}  // namespace vel::citygen
