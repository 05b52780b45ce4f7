#pragma once
// The streaming grid: world points to grid coordinates, tiles and cells, size classes, the
// distance of a point to a cell's square, quality presets and the visible distance of a
// streamed mesh. Pure functions, usable from any thread.
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace vel::world {

inline constexpr float TILE_SIZE = 500.0f;
inline constexpr float CELL = 125.0f;
inline constexpr int CELLS_PER_TILE = 4;
inline constexpr float ORIGIN = -12000.0f;
inline constexpr int BIG_MIN_TRIS = 6000;
inline constexpr float BIG_MIN_EXTENT = 120.0f;
inline constexpr float REFRESH_MOVE = 20.0f;
inline constexpr float LOAD_MARGIN = 50.0f;
inline constexpr int MAX_SYNC_CELLS_PER_FRAME = 3;
inline constexpr int BATCH_CELLS = 8;
inline constexpr int BATCH_MODELS = 24;
inline constexpr float VIS_PER_METER = 9.0f;
inline constexpr float VIS_BASE = 80.0f;
inline constexpr float VIS_MIN = 100.0f;
inline constexpr float LOD_HIDE_FRACTION = 0.35f;
inline constexpr float PERF_HD_DIST = 140.0f;

struct QualityPreset {
    std::string_view level;
    float hd_dist;
    float mid_dist;
    int lod_tex;
    int tex_max;
    int threads;
};

// "phone" is for phones with 3 GiB or less, where the system kills a game that holds much more
// than a gigabyte: fewer detailed and mid cells around the player, smaller textures and fewer
// decode threads (each holds a batch of decoded models in flight). It looks like "low".
inline constexpr QualityPreset PRESETS[] = {
    {"low", 200.0f, 520.0f, 32, 256, 4},
    {"high", 380.0f, 950.0f, 64, 256, 4},
    {"phone", 150.0f, 400.0f, 32, 128, 2},
};

// The preset of a level; unknown levels get "high".
const QualityPreset& preset_for(std::string_view level);

// Grid coordinates (metres): gx = x - ORIGIN, gy = -z - ORIGIN. Height is not used.
inline glm::dvec2 grid_coords(const glm::vec3& p) {
    return {double(p.x) - ORIGIN, -double(p.z) - ORIGIN};
}

struct TileCoord {
    int tx = 0, ty = 0;
};
struct SquareCoord {
    int cx = 0, cy = 0;
};

inline TileCoord tile_of(const glm::dvec2& g) {
    return {int(std::floor(g.x / TILE_SIZE)), int(std::floor(g.y / TILE_SIZE))};
}
inline SquareCoord square_of(const glm::dvec2& g) {
    return {int(std::floor(g.x / CELL)), int(std::floor(g.y / CELL))};
}
inline TileCoord tile_of_square(SquareCoord s) {
    auto fdiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return {fdiv(s.cx, CELLS_PER_TILE), fdiv(s.cy, CELLS_PER_TILE)};
}

std::string tile_key(TileCoord t);  // "%d_%d"

// Size class suffix of a model by its radius: "" up to 40 m, "_M" up to 150 m, else "_L".
std::string_view size_suffix(float radius);

std::string cell_key(SquareCoord s, std::string_view suffix);  // "%d_%d%s"

// Horizontal reach of a model from its origin: sqrt(a^2 + b^2) with a, b the largest absolute
// x and z of its bounding box.
float model_radius(const glm::vec3& min, const glm::vec3& max);

// Big models are drawn at middle distance where no LOD scenery covers them.
bool is_big_model(std::string_view name, int tris, float radius);

// Distance from a grid point to the square with corner (x0, y0); 0 inside the square.
double distance_to_square(const glm::dvec2& g, double x0, double y0);

// Far end of a detailed mesh's visibility: clamp(9 r + 80, 100, hd + 2 r) + s, where s is 0
// for one instance and half the diagonal of the instances' bounds otherwise.
float hd_visible_end(float radius, float hd_dist, int instance_count, float bounds_diagonal);

}  // namespace vel::world
