/*
 * Turns the world's JSON texts into lookup tables and sorts each tile's instance rows into cells.
 * The loaders read files and hand the texts to parsers that touch no files themselves. The model
 * table must be parsed before any tile, because tile parsing takes each model's radius and big
 * flag from it and drops rows whose model it lacks. Bad input is left out piece by piece: a wrong
 * field keeps its default, a wrong row is skipped. State kept between calls is limited to the set
 * of paths already reported, which a mutex guards.
 */
#include "game/streaming/world_data.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/os/files.h"
#include "game/core/asset_path.h"
#include "game/world/asset_layout.h"

namespace vel::streaming {
namespace {

// Description files are small; anything larger than this is not one of ours.
constexpr uint64_t MAX_TABLE_BYTES = 256ull << 20;

std::optional<std::string> read_asset(std::string_view rel) {
    return os::read_file(AssetPath::p(rel), MAX_TABLE_BYTES);
}

std::optional<Json> object_of(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return parse_json_object(*text);
}

// Elements past the third are ignored. The output is written as it is checked, so after false it
// may hold some new components beside old ones.
bool vec3_of(const Json& a, glm::vec3& out) {
    if (!a.is_array() || a.size() < 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (!a[size_t(i)].is_number()) return false;
        out[i] = a[size_t(i)].get<float>();
    }
    return true;
}

}  // namespace

bool is_safe_asset_name(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos)
        return false;
    // Checks the name one component at a time, so "a/../b" is refused while "a..b" passes.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

int alpha_mode_for(const MaterialInfo& info, bool lod) {
    if (!lod) return info.alpha;
    // An explicit LOD mode of 0 counts the same as none: alpha 2 without emission gives 1, with
    // emission 0.5 it gives 0. Water (3) without a LOD mode gives 0.
    int mode = info.lod_alpha.value_or(0);
    if (mode == 0 && (info.alpha == 1 || info.alpha == 2) && info.emit <= 0.0f) mode = 1;
    return mode;
}

WorldTables parse_world_tables(std::optional<std::string_view> world_text,
                               std::optional<std::string_view> models_text,
                               std::optional<std::string_view> materials_text,
                               std::optional<std::string_view> lights_text,
                               std::optional<std::string_view> collision_text) {
    WorldTables t;
    if (auto w = object_of(world_text)) {
        t.world_ok = true;
        t.world = std::move(*w);
        t.tile_count = int(json_int(t.world, "tile_count", 0));
        const Json& tiles = json_at(t.world, "tiles");
        if (tiles.is_array())
            for (const Json& k : tiles)
                if (k.is_string()) t.tiles.push_back(k.get<std::string>());
    }
    if (auto m = object_of(models_text)) {
        for (auto it = m->begin(); it != m->end(); ++it) {
            ModelInfo info;
            if (!it->is_object()) continue;
            // A corner that is absent or not an array keeps its zero default, and the model still
            // enters the table.
            vec3_of(json_at(*it, "min"), info.min);
            vec3_of(json_at(*it, "max"), info.max);
            info.tris = int(json_int(*it, "tris", 0));
            // The radius comes first because the big test needs it. Both also steer tile parsing,
            // where the radius picks the cell's size class.
            info.radius = world::model_radius(info.min, info.max);
            info.big = world::is_big_model(it.key(), info.tris, info.radius);
            t.big_count += info.big;
            t.models.emplace(it.key(), info);
        }
    }
    if (auto m = object_of(materials_text)) {
        for (auto it = m->begin(); it != m->end(); ++it) {
            const Json& a = *it;
            if (!a.is_array()) continue;
            MaterialInfo info;
            // Elements are checked independently: [2, "x", 1] gives alpha 2, emission 0 and LOD
            // alpha 1.
            if (a.size() > 0 && a[0].is_number()) info.alpha = a[0].get<int>();
            if (a.size() > 1 && a[1].is_number()) info.emit = a[1].get<float>();
            if (a.size() > 2 && a[2].is_number()) info.lod_alpha = a[2].get<int>();
            t.materials.emplace(it.key(), info);
        }
    }
    if (auto l = object_of(lights_text)) t.lights = std::move(*l);
    if (auto c = object_of(collision_text)) {
        // Presence in this map is what makes a model collide: the streamer creates collision items
        // for models it finds here, even at radius 0.
        for (auto it = c->begin(); it != c->end(); ++it)
            t.collision_radius.emplace(it.key(), float(json_real(*it, "radius", 0.0)));
    }
    return t;
}

WorldTables load_world_tables() {
    auto world = read_asset(layout::WORLD);
    auto models = read_asset(layout::MODEL_TABLE);
    auto materials = read_asset(layout::MATERIAL_TABLE);
    auto lights = read_asset(layout::LIGHT_TABLE);
    auto collision = read_asset(layout::COLLISION_TABLE);
    // Takes the string by reference because the view points into it; the five locals must outlive
    // the parse call.
    auto view = [](const std::optional<std::string>& s) -> std::optional<std::string_view> {
        if (!s) return std::nullopt;
        return std::string_view(*s);
    };
    return parse_world_tables(view(world), view(models), view(materials), view(lights),
                              view(collision));
}

Transform3D instance_transform(const glm::vec3& position, glm::quat q) {
    const float len2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Tested first, so the division below never meets a zero length. For example (0, 0, 0, 2) has
    // squared length 4 and is scaled by 0.5.
    if (len2 <= 0.0001f)
        q = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    else if (std::abs(len2 - 1.0f) > 0.001f)
        q = q * (1.0f / std::sqrt(len2));
    return Transform3D::from_quat(q, position);
}

std::optional<InstanceRow> parse_instance_row(const Json& row) {
    if (!row.is_array() || row.size() < 8 || !row[0].is_string()) return std::nullopt;
    float v[7];
    for (size_t i = 0; i < 7; ++i) {
        const Json& n = row[i + 1];
        if (!n.is_number()) return std::nullopt;
        v[i] = n.get<float>();
        // A number that is valid in JSON can still overflow a float, and an infinite position has
        // no grid square.
        if (!std::isfinite(v[i])) return std::nullopt;
    }
    // glm::quat takes w first.
    return InstanceRow{row[0].get<std::string>(),
                       instance_transform({v[0], v[1], v[2]}, glm::quat(v[6], v[3], v[4], v[5]))};
}

std::optional<TileRecord> parse_tile(std::string_view text, world::TileCoord tile,
                                     const std::unordered_map<std::string, ModelInfo>& models) {
    auto root = parse_json_object(text);
    if (!root) return std::nullopt;
    TileRecord rec;
    const Json& rows = json_at(*root, "instances");
    // An object without an instance array is an empty tile, not a broken one, so it yields a
    // record and no report.
    if (!rows.is_array()) return rec;
    for (const Json& row : rows) {
        auto inst = parse_instance_row(row);
        if (!inst || inst->model.rfind("lod", 0) == 0) continue;
        auto m = models.find(inst->model);
        if (m == models.end()) continue;
        const world::SquareCoord sq = world::square_of(world::grid_coords(inst->transform.origin));
        const world::TileCoord owner = world::tile_of_square(sq);
        // A cell is always looked up in the tile holding its square: a row stored in another
        // tile's file could never be shown, so it is not kept either.
        if (owner.tx != tile.tx || owner.ty != tile.ty) continue;
        const ModelInfo& info = m->second;
        // The key joins square and size class, so one square can hold several cells.
        CellRecord& cell = rec.cells[world::cell_key(sq, world::size_suffix(info.radius))];
        cell.x0 = double(sq.cx) * world::CELL;
        cell.y0 = double(sq.cy) * world::CELL;
        cell.rmax = std::max(cell.rmax, info.radius);
        cell.has_big = cell.has_big || info.big;
        auto g = std::find_if(cell.groups.begin(), cell.groups.end(),
                              [&](const auto& e) { return e.first == inst->model; });
        if (g == cell.groups.end()) {
            cell.groups.push_back({inst->model, {}});
            // The push may have moved the vector's storage, so the iterator is taken afresh.
            g = cell.groups.end() - 1;
        }
        g->second.push_back(inst->transform);
    }
    for (const auto& [key, cell] : rec.cells) {
        // Counts cells, not instances; the streamer compares this with its loaded detailed cells
        // to tell whether a square is complete. Flooring the corner divided by the cell size gives
        // the square back, also at negative coordinates.
        ++rec.square_cells[size_t(square_in_tile(
            {int(std::floor(cell.x0 / world::CELL)), int(std::floor(cell.y0 / world::CELL))}))];
        rec.rmax = std::max(rec.rmax, cell.rmax);
        // Takes the whole cell's reach, not the big model's own: with a big model of radius 20
        // beside another of 25, it counts 25. The streamer subtracts the cell's reach from its
        // distance, so a smaller value could skip a tile that holds a wanted cell.
        if (cell.has_big) rec.big_rmax = std::max(rec.big_rmax, cell.rmax);
    }
    return rec;
}

std::optional<TileRecord> load_tile(world::TileCoord tile,
                                    const std::unordered_map<std::string, ModelInfo>& models) {
    const std::string rel = layout::tile(world::tile_key(tile));
    auto text = read_asset(rel);
    if (!text) return std::nullopt;  // most places have no tile file
    std::optional<TileRecord> rec = parse_tile(*text, tile, models);
    // A file that was read but did not parse is reported as damaged; an absent one has already
    // returned silently.
    if (!rec) report_broken_file(rel, false);
    return rec;
}

bool report_broken_file(const std::string& rel, bool missing) {
    static std::mutex mutex;
    static std::unordered_set<std::string> told;
    {
        // The insertion decides which thread logs, and the lock ends before logging so that other
        // threads need not wait for the output. Paths stay in the set, so one first reported
        // missing is not reported again as damaged.
        std::lock_guard lock(mutex);
        if (!told.insert(rel).second) return false;
    }
    logf("[stream]", "{}: {}, left out (velmora-citygen --cached writes it again)", rel,
         missing ? "missing" : "cut short or damaged");
    return true;
}

}  // namespace vel::streaming
