/*
 * Gathers LOD instances and lights from the tile files on a worker, then turns them into scene
 * nodes on the main thread in slices. start() queues the task, which leaves its result under
 * result_mutex_; poll() moves that into pending_ and calls _build_slice once per call until
 * _finish_build sets built_. The cursors next_model_ and next_tile_ remember how far the building
 * has come. Afterwards update_visibility switches whole groups by distance, while the cover mask
 * and the lamp slots follow the player.
 */
#include "game/streaming/lod_layer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/log.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "game/core/asset_path.h"
#include "game/streaming/stream_mesh.h"
#include "game/streaming/world_streamer.h"
#include "game/world/asset_layout.h"

namespace vel::streaming {
namespace {

// Tile files list a few thousand rows; anything larger is not one of ours.
constexpr uint64_t MAX_TILE_BYTES = 64ull << 20;

// Sorts one tile's rows into groups by model. `held` is shared by all tiles of the build, so a
// model used in many tiles is obtained once and its entry stays alive until the build ends.
void add_tile(const std::string& key, const Json& rows, const WorldTables& tables,
              ModelCache& cache, std::unordered_map<std::string, ModelEntryRef>& held,
              LodLayerResult& r) {
    LodTile tile{key, {}};
    std::unordered_map<std::string, size_t> group_of;
    for (const Json& row : rows) {
        std::optional<InstanceRow> inst = parse_instance_row(row);
        if (!inst) continue;
        const Transform3D& t = inst->transform;
        const Json& lights = json_at(tables.lights, inst->model);
        if (lights.is_array())
            add_instance_lights(lights, t, light_phase(t.origin.x, t.origin.z), r.lights);
        // Lights were taken above, before this filter, so models that are not LOD models still
        // give theirs.
        if (!is_lod_model(inst->model)) continue;
        auto h = held.find(inst->model);
        if (h == held.end()) {
            // A model that cannot be decoded is remembered as none, so it is read once.
            h = held.emplace(inst->model, cache.obtain_model(inst->model)).first;
            // Reached only at a name's first appearance, so r.models lists each model once and the
            // main thread retains it once.
            if (h->second) r.models.emplace_back(inst->model, h->second);
        }
        if (!h->second) continue;
        // Maps the name to an index, not a pointer, because push_back may move the groups. Rows a,
        // b, a give group 0 with two transforms and group 1 with one.
        auto g = group_of.try_emplace(inst->model, tile.groups.size());
        if (g.second) tile.groups.push_back({inst->model, {}});
        tile.groups[g.first->second].second.push_back(t);
    }
    if (!tile.groups.empty()) r.tiles.push_back(std::move(tile));
}

}  // namespace

LodLayerResult build_lod_layer(const WorldTables& tables, ModelCache& cache) {
    LodLayerResult r;
    std::unordered_map<std::string, ModelEntryRef> held;
    std::unordered_set<std::string> seen;
    for (const std::string& key : tables.tiles) {
        // The key names a file: only plain names under the asset root, each visited once.
        if (!is_safe_asset_name(key) || !seen.insert(key).second) continue;
        auto text = os::read_file(AssetPath::p(layout::tile(key)), MAX_TILE_BYTES);
        if (!text) continue;
        auto root = parse_json_object(*text);
        if (!root) continue;
        const Json& rows = json_at(*root, "instances");
        if (rows.is_array()) add_tile(key, rows, tables, cache, held, r);
    }
    return r;
}

void prepare_lights(LodLayerResult& r, const std::string& shader_path) {
    r.lamps = lamps_from_lights(r.lights);
    r.coronas = make_corona_mesh(r.lights, shader_path);
}

namespace {
// Measures to the farthest corner of the box. With hd_dist 100 the limit is 92: seen from the
// origin, a box reaching x 80, z 40 gives 8000 < 8464 and is hidden; reaching z 50 gives 8900 and
// is shown.
bool ground_box_shown(float x0, float x1, float z0, float z1, const glm::vec3& p, float hd_dist) {
    const float cover = hd_dist * LOD_COVER_FRACTION;
    const float fx = std::max(std::abs(x0 - p.x), std::abs(x1 - p.x));
    const float fz = std::max(std::abs(z0 - p.z), std::abs(z1 - p.z));
    return fx * fx + fz * fz > cover * cover;
}
}  // namespace

bool lod_group_shown(const AABB& b, const glm::vec3& p, float hd_dist) {
    return ground_box_shown(b.min.x, b.max.x, b.min.z, b.max.z, p, hd_dist);
}

LodLayer::LodLayer(GlobalShaderInputs* globals) : lamps_(globals), cover_(globals) {}

// The task captures `this` and writes result_, so the members must not go away before it is done.
LodLayer::~LodLayer() {
    wait();
}

// Leaves task_ set, so running() stays true until poll() or forget() clears it.
void LodLayer::wait() {
    if (task_ && pool_) pool_->wait_task(*task_);
}

// Waits first, because a task still running could store a result after result_ was cleared.
// lod_meshes_ and lod_bounds_ are emptied along with the nodes, since the former points into them
// and both share one index.
void LodLayer::forget(WorldStreamer& s) {
    wait();
    task_.reset();
    {
        std::lock_guard<std::mutex> lock(result_mutex_);
        result_.reset();
    }
    pending_.reset();
    meshes_.clear();
    if (root_) s.remove_child(root_);
    if (coronas_) s.remove_child(coronas_);
    root_ = nullptr;
    coronas_ = nullptr;
    lod_meshes_.clear();
    lod_bounds_.clear();
    lod_tile_keys_.clear();
    next_model_ = next_tile_ = 0;
    built_ = false;
}

// During node building both task_ and built_ are unset, so the caller must also have seen
// running() return false. The task gets plain pointers to the tables and the cache, which have to
// outlive it.
void LodLayer::start(WorldStreamer& s) {
    if (task_ || built_) return;
    pool_ = &s.pool();
    const WorldTables* tables = &s.tables();
    ModelCache* cache = &s.model_cache();
    task_ = pool_->add_task(
        [this, tables, cache, shader = os::res_path("shaders/corona.glsl")] {
            LodLayerResult r = build_lod_layer(*tables, *cache);
            prepare_lights(r, shader);
            std::lock_guard<std::mutex> lock(result_mutex_);
            result_ = std::move(r);
        },
        JobPriority::Low, "lod layer");
}

void LodLayer::poll(WorldStreamer& s) {
    if (pending_) {
        _build_slice(s);
        return;
    }
    if (!task_ || !pool_->is_task_done(*task_)) return;
    pool_->wait_task(*task_);
    task_.reset();
    {
        std::lock_guard<std::mutex> lock(result_mutex_);
        pending_.swap(result_);
    }
    // Without a result nothing is built, and with task_ cleared the layer can be started again.
    if (!pending_) return;
    _begin_build(s);
    _build_slice(s);
}

void LodLayer::_begin_build(WorldStreamer& s) {
    root_ = s.add(std::make_unique<Node3D>("LOD"));
    next_model_ = 0;
    next_tile_ = 0;
}

void LodLayer::_build_slice(WorldStreamer& s) {
    // A budget of its own beside the frame's streaming: the cells around the player keep coming.
    const FrameBudget budget(s.clock(), LOD_BUILD_BUDGET_MS);
    // The finishing step takes a frame of its own once the models and tiles are in.
    if (next_model_ == pending_->models.size() && next_tile_ == pending_->tiles.size()) {
        _finish_build(s);
        return;
    }
    // All models come before the first tile, because the tile loop looks meshes up with at(),
    // which throws for a missing name.
    if (next_model_ < pending_->models.size()) {
        StepScope step(s.step_times(), s.clock(), "lod models");
        while (next_model_ < pending_->models.size()) {
            // The cursor moves on before the budget is checked, so each slice that gets here
            // finishes at least one model however small the budget is.
            const auto& [name, entry] = pending_->models[next_model_++];
            s.model_cache().retain_model(name, entry);
            meshes_.emplace(name, entry->mesh);
            if (budget.spent()) return;
        }
    }
    StreamMeshParams params;
    params.kind = MeshKind::Lod;
    params.hd_dist = s.hd_dist();
    params.vis_ranges = s.vis_ranges();
    const glm::vec3 p = s.player() ? s.player()->global_position() : glm::vec3(0.0f);
    // At least one tile per slice, even if tiles_per_frame is 0. With 70 tiles and 32 per frame
    // the slices end at 32, 64 and 70, unless the budget stops them earlier.
    const size_t end =
        std::min(pending_->tiles.size(), next_tile_ + std::max<size_t>(1, tiles_per_frame));
    if (next_tile_ < end) {
        StepScope step(s.step_times(), s.clock(), "lod tiles");
        while (next_tile_ < end) {
            const LodTile& tile = pending_->tiles[next_tile_];
            Node3D* node = root_->add(std::make_unique<Node3D>("Lod_" + tile.key));
            for (const auto& [name, transforms] : tile.groups) {
                // The params object is reused for every group, so this flag has to be set anew
                // each time.
                params.far = is_far_model(name);
                auto* m = node->add(make_stream_mesh(name, meshes_.at(name), transforms, params));
                // Hidden where the detailed cells are until the whole layer takes over.
                const AABB& b = m->multimesh->aabb();
                const bool shown = lod_group_shown(b, p, s.hd_dist());
                m->set_visible(shown);
                lod_meshes_.push_back(m);
                lod_bounds_.push_back({b.min.x, b.max.x, b.min.z, b.max.z, shown});
            }
            lod_tile_keys_.insert(tile.key);
            ++next_tile_;
            if (budget.spent()) break;
        }
    }
    // With budget left the layer is finished in this same call; otherwise the test at the top does
    // it on the next poll.
    if (next_tile_ == pending_->tiles.size() && !budget.spent()) _finish_build(s);
}

void LodLayer::_finish_build(WorldStreamer& s) {
    StepScope step(s.step_times(), s.clock(), "lod finish");
    LodLayerResult& r = *pending_;
    lamps_.set_lamps(std::move(r.lamps));
    if (r.coronas) {
        auto node = std::make_unique<MultiMeshInstance3D>("Coronas");
        node->multimesh = std::move(r.coronas);
        coronas_ = s.add(std::move(node));
    }

    // Logged before pending_ is reset, because r refers into it.
    logf("[stream]", "LOD layer ready: {} tiles, {} models, {} lights", r.tiles.size(),
         r.models.size(), r.lights.size());
    pending_.reset();
    meshes_.clear();
    built_ = true;
    // Tiles without LOD models now take "big" cells: refresh the targets next frame.
    s.forget_refresh_position();
    // Each group was shown or hidden by the player's position in the frame it was built, which may
    // be several frames old by now.
    if (s.player()) update_visibility(s, s.player()->global_position());
}

// Also works on a half-built layer, as it walks only the bounds added so far. The mask window
// moves with the player here; publish() returns at once while the player stays in the same square.
void LodLayer::update_visibility(WorldStreamer& s, const glm::vec3& p) {
    cover_.center_on(world::square_of(world::grid_coords(p)));
    cover_.publish();
    const float hd = s.hd_dist();
    for (size_t i = 0; i < lod_bounds_.size(); ++i) {
        LodBounds& b = lod_bounds_[i];
        const bool shown = ground_box_shown(b.x0, b.x1, b.z0, b.z1, p, hd);
        if (shown == b.shown) continue;
        b.shown = shown;
        lod_meshes_[i]->set_visible(shown);
    }
}

void LodLayer::set_detailed_squares(WorldStreamer&, const std::set<std::pair<int, int>>& squares) {
    cover_.set_covered(squares);
    cover_.publish();
}

// Until _finish_build hands over the lamps the list is empty and the update returns at once.
void LodLayer::update_lamps(WorldStreamer& s, const glm::vec3& p) {
    lamps_.update(p, s.night);
}

}  // namespace vel::streaming
