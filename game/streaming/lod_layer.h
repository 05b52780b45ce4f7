#pragma once
// The far scenery of the whole city: the LOD layer, the street lamps and the coronas.
//
// Once the first ring of cells is loaded, one worker task ("lod layer") reads every tile file
// listed in world.json, collects the instances of LOD models ("lod..." names) per tile and
// every light of lights.json under its instance, and obtains the LOD models through the
// streamer's model cache. The main thread then builds, under the streamer, a node "LOD" with
// one node "Lod_<tile key>" per tile that has LOD instances, each holding one multi-instance
// mesh per LOD model (hidden nearer than 0.35 x the detailed distance with a 20 m margin; far
// LOD models "lod_far_..." the same), the "Coronas" mesh for every light, and the
// street lamps. The layer then stays for the rest of the scene: it retains each of its models
// once and never releases them, and its nodes belong to the streamer. Where every detailed
// cell of a grid square is loaded, the layer's fragments are dropped (lod_cover.h), so a
// tile-sized LOD model never draws over the detailed city around the player.
//
// The task also makes the lamp list and the coronas' instances, so the main thread only hangs
// them in. The nodes are built over several frames, retaining the models first, then at most
// LOD_TILES_PER_FRAME tiles, each slice within LOD_BUILD_BUDGET_MS of work on the streamer's
// clock, so that no frame carries the whole city and cells keep coming meanwhile;
// the finishing step takes a frame of its own. The layer exists (and its tile set counts)
// once all are built.
//
// Install with WorldStreamer::set_far_scenery before the first frame. Main thread only, except
// the task, which touches only the streamer's read-only tables, files and the model cache.
// Destruction (and wait()) blocks until a running task is done.
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/jobs/worker_pool.h"
#include "engine/render/material.h"
#include "engine/render/render_nodes.h"
#include "game/streaming/coronas.h"
#include "game/streaming/far_scenery.h"
#include "game/streaming/lamp_slots.h"
#include "game/streaming/lod_cover.h"
#include "game/streaming/model_cache.h"
#include "game/streaming/world_data.h"

namespace vel::streaming {

// LOD groups are hidden while the whole group lies within this fraction of the detailed
// distance, horizontally: the detailed cells draw that part of the city.
inline constexpr float LOD_COVER_FRACTION = 0.92f;
inline constexpr size_t LOD_TILES_PER_FRAME = 32;
// The layer is built once, just after the first ring: its slices get a budget of their own,
// larger than play's, so the skyline is complete about a second after the start here (several
// on a phone) instead of trickling in at play's pace.
inline constexpr double LOD_BUILD_BUDGET_MS = 0.1;

struct LodTile {
    std::string key;
    // LOD model name -> instance transforms, models in order of first appearance.
    std::vector<std::pair<std::string, std::vector<Transform3D>>> groups;
};

struct LodLayerResult {
    std::vector<LodTile> tiles;  // only tiles with at least one group, in world.json order
    std::vector<std::pair<std::string, ModelEntryRef>> models;  // every model the tiles use
    std::vector<LightEntry> lights;
    std::vector<Lamp> lamps;  // the street lamps among the lights
    MultiMeshRef coronas;     // null without lights
};

// The task's work: reads the tile files directly (not through the streamer's tile cache). A
// missing or broken tile file, a malformed row and a LOD model that cannot be decoded are
// skipped. Any thread.
LodLayerResult build_lod_layer(const WorldTables& tables, ModelCache& cache);
// The lamps and the coronas of the result's lights (the corona shader read from shader_path).
void prepare_lights(LodLayerResult& r, const std::string& shader_path);

// Whether a group with these bounds is drawn, seen from p with detailed distance hd_dist: when
// some corner lies farther than LOD_COVER_FRACTION x hd_dist horizontally.
bool lod_group_shown(const AABB& bounds, const glm::vec3& p, float hd_dist);

class LodLayer : public FarScenery {
  public:
    // The lamp inputs "g_lamps" and "g_lamp_count" go into `globals` (the render device's
    // table; null: the lamps are kept here only).
    explicit LodLayer(GlobalShaderInputs* globals);
    ~LodLayer() override;

    void poll(WorldStreamer& s) override;
    void start(WorldStreamer& s) override;
    bool running() const override { return task_.has_value() || pending_.has_value(); }
    bool exists() const override { return built_; }
    const std::set<std::string>& tile_keys() const override { return lod_tile_keys_; }
    void update_visibility(WorldStreamer& s, const glm::vec3& p) override;
    void set_detailed_squares(WorldStreamer& s,
                              const std::set<std::pair<int, int>>& squares) override;
    void update_lamps(WorldStreamer& s, const glm::vec3& p) override;
    void wait() override;
    void forget(WorldStreamer& s) override;

    // Tiles whose nodes one frame builds.
    size_t tiles_per_frame = LOD_TILES_PER_FRAME;

    // For diagnostics and tests.
    const std::vector<MultiMeshInstance3D*>& meshes() const { return lod_meshes_; }
    MultiMeshInstance3D* coronas() const { return coronas_; }
    const LampSlots& lamp_slots() const { return lamps_; }
    const LodCover& cover() const { return cover_; }

  private:
    void _begin_build(WorldStreamer& s);
    void _build_slice(WorldStreamer& s);
    void _finish_build(WorldStreamer& s);

    WorkerPool* pool_ = nullptr;
    std::optional<WorkerPool::Id> task_;
    std::mutex result_mutex_;  // hands the task's result to the main thread
    std::optional<LodLayerResult> result_;

    // The task's result while its nodes are being built.
    std::optional<LodLayerResult> pending_;
    size_t next_model_ = 0, next_tile_ = 0;
    Node3D* root_ = nullptr;  // "LOD", owned by the streamer
    std::unordered_map<std::string, MeshRef> meshes_;

    bool built_ = false;
    std::set<std::string> lod_tile_keys_;
    std::vector<MultiMeshInstance3D*> lod_meshes_;  // owned by the streamer's "LOD" node
    // Beside each LOD mesh, in the same order: its bounds on the ground and whether it is shown,
    // so a visibility pass reads one small array and touches only the nodes that change.
    struct LodBounds {
        float x0, x1, z0, z1;
        bool shown;
    };
    std::vector<LodBounds> lod_bounds_;
    MultiMeshInstance3D* coronas_ = nullptr;  // owned by the streamer
    LampSlots lamps_;
    LodCover cover_;
};

}  // namespace vel::streaming
