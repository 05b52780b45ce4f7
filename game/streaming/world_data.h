#pragma once
// The world description tables ("world/world.json", "world/models.json",
// "world/materials.json", "world/lights.json", "collision/collision.json") and the tile
// records parsed from "world/tiles/<key>.json". Files are read through AssetPath; a missing or
// broken optional file gives an empty table. Built on the main thread before any worker starts
// and only read afterwards, so any thread may read a finished table. Parsing functions are
// pure and reentrant.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/json.h"
#include "engine/core/transform.h"
#include "game/world/world_grid.h"

namespace vel::streaming {

struct ModelInfo {
    glm::vec3 min{0.0f}, max{0.0f};
    int tris = 0;
    float radius = 0.0f;  // horizontal reach from the model origin
    bool big = false;     // drawn at middle distance where no far scenery covers it
};

// One "world/materials.json" entry: [alpha mode, emission, optional LOD alpha mode].
struct MaterialInfo {
    int alpha = 0;  // 0 opaque, 1 alpha cut, 2 alpha blend, 3 water
    float emit = 0.0f;
    std::optional<int> lod_alpha;
};
using MaterialTable = std::unordered_map<std::string, MaterialInfo>;

// Whether a model or texture name taken from the data may be joined into an asset path: not
// empty, not absolute, no "\\" and no ".." component, so no file outside the asset root is
// ever read. Other names count as missing files.
bool is_safe_asset_name(std::string_view name);

// Alpha mode of a texture for normal or LOD use: a LOD use without its own mode is opaque,
// except that a cut or blended texture without emission is alpha-cut.
int alpha_mode_for(const MaterialInfo& info, bool lod);

struct WorldTables {
    bool world_ok = false;  // "world/world.json" was read as an object
    Json world = Json::object();
    std::vector<std::string> tiles;  // "tiles": every tile that has a tile file
    int tile_count = 0;              // "tile_count", 0 when absent
    std::unordered_map<std::string, ModelInfo> models;
    int big_count = 0;
    MaterialTable materials;
    Json lights = Json::object();  // model name -> array of [x, y, z, r, g, b, A, B]
    std::unordered_map<std::string, float> collision_radius;  // models that have collision
};

// Reads every table under the asset root.
WorldTables load_world_tables();
// The same from texts already read (absent texts count as missing files).
WorldTables parse_world_tables(std::optional<std::string_view> world,
                               std::optional<std::string_view> models,
                               std::optional<std::string_view> materials,
                               std::optional<std::string_view> lights,
                               std::optional<std::string_view> collision);

// One instance of a tile row: [name, x, y, z, qx, qy, qz, qw]. None for a malformed row.
// A quaternion whose squared length is 0.0001 or less is the identity; one whose squared
// length differs from 1 by more than 0.001 is normalized.
struct InstanceRow {
    std::string model;
    Transform3D transform;
};
std::optional<InstanceRow> parse_instance_row(const Json& row);
Transform3D instance_transform(const glm::vec3& position, glm::quat q);

// A cell: the instances of one grid square whose models share a size class.
struct CellRecord {
    double x0 = 0.0, y0 = 0.0;  // grid coordinates of the square's corner
    // Model name -> instance transforms, models in order of first appearance.
    std::vector<std::pair<std::string, std::vector<Transform3D>>> groups;
    float rmax = 0.0f;
    bool has_big = false;
};
struct TileRecord {
    std::map<std::string, CellRecord> cells;  // by cell key
    // Over all cells: the largest "rmax", and the largest among cells with a big model (-1
    // without one). A target refresh passes over a tile whose nearest point is beyond every
    // distance these allow.
    float rmax = 0.0f, big_rmax = -1.0f;
    // Cells per grid square of the tile, by the square's place in it (column + 4 x row).
    std::array<uint8_t, 16> square_cells{};
};
inline int square_in_tile(world::SquareCoord sq) {
    const world::TileCoord t = world::tile_of_square(sq);
    return (sq.cx - t.tx * world::CELLS_PER_TILE) +
           world::CELLS_PER_TILE * (sq.cy - t.ty * world::CELLS_PER_TILE);
}

// Parses a tile file's text. None when it is not a JSON object. Rows whose model begins
// "lod", is not in models, or lies outside the tile are left out.
std::optional<TileRecord> parse_tile(std::string_view text, world::TileCoord tile,
                                     const std::unordered_map<std::string, ModelInfo>& models);
// Reads "world/tiles/<key>.json" under the asset root; none when missing or not an object.
std::optional<TileRecord> load_tile(world::TileCoord tile,
                                    const std::unordered_map<std::string, ModelInfo>& models);

// One log line for a generated file that is missing or does not read ("[stream] models/x.ktm:
// cut short or damaged, left out"), the first time any reader meets it: readers call this
// every time, whatever thread, and later calls for the same path print nothing. True when it
// printed.
bool report_broken_file(const std::string& rel, bool missing);

}  // namespace vel::streaming
