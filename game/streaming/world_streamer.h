#pragma once
// The world streamer ("WorldStreamer"): keeps the city around the player loaded. Detailed
// cells ("hd") within the detailed distance plus 50 m, cells of big models ("big") within the
// middle distance where no far scenery covers their tile, collision for the detailed cells
// near the player, and the far-scenery seam (far_scenery.h). It carries the quality level of
// the options it is set up with and performance mode's shorter detailed distance.
//
// Each loaded cell is a node "Cell_<key>" under the streamer holding one multi-instance mesh
// per model. Models are decoded in batches on the worker pool (group "cell models"); every
// change to the scene happens on the main thread in process(), within a budget of about
// BUILD_BUDGET_MS of streaming work per frame (decoded cells wait for later frames, and the
// batch counts as running until they are built; steps that can wait a frame do once the
// budget is spent, and the target refresh itself runs when due). Events: initial_loaded once,
// the first frame nothing is queued and no batch runs; tile_loaded(cell key) per built cell.
//
// Main thread only. The worker pool (null: the shared one) and the physics world (null: no
// collision) must outlive the streamer; leaving the tree (or destruction) waits for running
// batch, tile prefetch, collision and far-scenery work, and leaving the tree also removes the
// collision bodies from the world.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/signal.h"
#include "engine/jobs/worker_pool.h"
#include "engine/os/clock.h"
#include "engine/physics/physics_world.h"
#include "game/core/game_options.h"
#include "game/streaming/collision_streamer.h"
#include "game/streaming/far_scenery.h"
#include "game/streaming/model_cache.h"
#include "game/streaming/stream_steps.h"
#include "game/streaming/world_data.h"

namespace vel::streaming {

enum class CellLevel { Hd, Big };

// Main-thread streaming work per frame in play (cell building, batch starts, and the steps
// that can wait a frame: far visibility, lamps, collision, the cover of detailed squares,
// freeing unloaded cells), so that no frame carries several of them.
inline constexpr double BUILD_BUDGET_MS = 0.2;
// Until the first ring is loaded the player cannot move yet: frames may build (and wait for
// their batches) much longer, within one frame at 60 per second.
inline constexpr double FIRST_RING_BUDGET_MS = 14.0;
// Main-thread time per frame for destroying the meshes of unloaded cells (at least one mesh a
// frame; the rest stay hidden until their turn).
inline constexpr double RETIRE_BUDGET_MS = 0.1;
// Collision bodies made per frame while catching up with the player.
inline constexpr double COLLISION_BUDGET_MS = 0.15;
// Texture memory of the streamed city at either quality level. The city's textures take about
// 8.5 MiB at "high"; a phone shares 3 to 4 GiB with the system, the driver, characters and the
// interface.
inline constexpr uint64_t TEXTURE_BUDGET_BYTES = 32ull << 20;
const char* level_name(CellLevel l);  // "hd" / "big"

class WorldStreamer : public Node3D {
  public:
    explicit WorldStreamer(PhysicsWorld* physics = nullptr, WorkerPool* pool = nullptr);
    ~WorldStreamer() override;

    // Reads the world files and prepares everything; process() works from then on. The
    // player is any node whose global position is the streaming point. The options give the
    // quality level (chosen by the device when they force none), the detailed distance and
    // whether groups get visibility ranges.
    void setup(Node3D* player, const GameOptions& options = {});
    void set_performance(bool on);
    // Runs the collision update now, decoding missing shapes on this thread: every body
    // within reach exists when it returns. Nothing before setup.
    void force_collision_update();
    size_t collision_body_count() const { return collision_.body_count(); }

    Signal<> initial_loaded;
    Signal<const std::string&> tile_loaded;

    int loaded_tile_count() const { return int(loaded_.size()); }
    // "io=%dms/%d ... queue=%d": the timing counters since the last report, then the queue.
    std::string prof_report();

    void set_far_scenery(std::unique_ptr<FarScenery> far);
    FarScenery& far_scenery() { return *far_; }
    const std::set<std::string>& lod_tile_keys() const { return far_->tile_keys(); }
    // The next frame refreshes the targets (the far scenery calls it once it is built).
    void forget_refresh_position() { last_refresh_.reset(); }
    // After the GL context was lost: the cells' and the far scenery's meshes and textures
    // dropped their data on upload and cannot be drawn again. The next frame forgets every
    // loaded cell and the far scenery and streams the ring around the player again, the way
    // the first ring loads (without a second initial_loaded). The collision bodies stay (they
    // are CPU only) until their cells are back.
    void restream_all() { restream_due_ = true; }

    ModelCache& model_cache() { return cache_; }
    const WorldTables& tables() const { return tables_; }
    const std::string& quality() const { return quality_; }
    bool performance() const { return performance_; }
    float hd_dist() const { return hd_dist_; }
    // Whether model groups get per-group visibility ranges.
    bool vis_ranges() const { return vis_ranges_; }
    float mid_dist() const { return mid_dist_; }
    int lod_tex_size() const { return lod_tex_size_; }
    int tex_max() const { return tex_max_; }
    int decode_threads() const { return decode_threads_; }
    Node3D* player() const { return player_; }
    WorkerPool& pool() { return pool_; }
    // Main-thread streaming work per frame (BUILD_BUDGET_MS; tests that count cells per frame
    // raise it), and the same before the first ring is loaded (the larger of the two counts;
    // while it is the larger, a frame also waits for its batch instead of leaving the rest of
    // the budget unused; tests that follow batches frame by frame lower it to 0).
    double build_budget_ms = BUILD_BUDGET_MS;
    double first_ring_budget_ms = FIRST_RING_BUDGET_MS;
    double frame_budget_ms() const;

    // The clock every budget and step time reads (tests install a fake one), and the times of
    // the main-thread streaming steps so far (cell building, tile parsing, collision, the far
    // scenery's slices...).
    void set_clock(StepClock clock) { clock_ = std::move(clock); }
    const StepClock& clock() const { return clock_; }
    StepTimes& step_times() { return steps_; }
    // What the first ring cost the main thread: frames from set-up to initial_loaded and the
    // streaming step time in them.
    struct FirstRing {
        int frames = 0;
        double main_ms = 0.0, longest_frame_ms = 0.0;
    };
    const FirstRing& first_ring() const { return first_ring_; }
    // Night amount 0..1, written by the sky update, read by the far scenery's lamps.
    float night = 0.0f;

    // State for diagnostics and tests.
    size_t queue_size() const { return queue_.size(); }
    // A batch runs from its start until its last cell is built (its workers may be done).
    bool batch_running() const { return batch_group_.has_value() || !finishing_.empty(); }
    size_t batch_job_count() const { return batch_.size(); }
    size_t batch_name_count() const { return batch_names_.size(); }
    bool is_loaded(const std::string& key) const { return loaded_.count(key) != 0; }
    // Whether the tile record (or its absence) is in the tile cache; tiles one beyond the
    // target range are parsed ahead on a worker and join it when done.
    bool tile_cached(const std::string& tile_key) const { return tile_cache_.count(tile_key) != 0; }
    bool prefetch_running() const { return prefetch_group_.has_value(); }
    // Tiles the current targets need are still being parsed on workers (the targets are
    // refreshed again once they land).
    bool tiles_pending() const { return !parses_.empty() || refresh_after_prefetch_; }
    // A target refresh has visited only some of its tiles so far.
    bool refresh_pending() const { return refresh_.has_value(); }
    std::optional<CellLevel> loaded_level(const std::string& key) const;
    std::optional<CellLevel> wanted_level(const std::string& key) const;
    Node3D* cell_node(const std::string& key) const;
    const CollisionStreamer& collision() const { return collision_; }
    // Waits for the running batch's workers (without finishing its jobs).
    void wait_for_batch();
    // Waits for the parsing of tiles the targets need (the next frame takes them in).
    void wait_for_tiles();

    void process(double dt) override;

  protected:
    void _exit_tree() override;

  private:
    struct Job {
        std::string key;
        CellLevel level = CellLevel::Hd;
        std::vector<std::pair<std::string, std::vector<Transform3D>>> groups;
        std::vector<CollisionItem> items;
        std::vector<std::string> names;  // models that were not cached when prepared
        world::SquareCoord square;
    };
    struct Loaded {
        Node3D* node = nullptr;
        CellLevel level = CellLevel::Hd;
        std::vector<std::string> models;
        std::vector<CollisionItem> items;
        float items_radius = 0.0f;  // the largest collision radius among the items
        world::SquareCoord square;
    };
    struct QueueEntry {
        std::string key;
        CellLevel level;
        std::string tile;
    };
    struct Candidate {
        double d;
        QueueEntry entry;
    };
    struct Refresh {
        glm::dvec2 g{0.0};
        int tx0 = 0, tx1 = 0, ty0 = 0, ty1 = 0;
        int next = 0;          // tiles of the range visited, rows first
        bool applied = false;  // the new targets are in, the queue not yet
        std::vector<Candidate> candidates;
        std::unordered_map<std::string, CellLevel> wanted;
    };

    // Starts a target refresh at p; _continue_refresh visits its tiles within the budget and
    // true once it has replaced the targets.
    void _refresh_targets(const glm::vec3& p);
    bool _continue_refresh(const FrameBudget& budget);
    const TileRecord* _tile(world::TileCoord t);
    // Moves finished prefetched tiles into the tile cache; wait blocks (helping) until done.
    void _take_prefetch(bool wait);
    void _start_prefetch(int tx0, int tx1, int ty0, int ty1);
    // Tiles of the target range not parsed yet: parsed by workers at high priority; before the
    // first ring this waits (helping) for them.
    void _parse_missing(int tx0, int tx1, int ty0, int ty1);
    void _take_parsed(bool wait);
    std::optional<Job> _prepare_job(const QueueEntry& e);
    void _start_batch(int budget, const FrameBudget& frame);
    void _poll_batch();
    // Builds waiting cells until the frame's budget is spent (at least one per frame).
    void _finish_some(const FrameBudget& budget);
    void _finish_job(Job& job);
    void _unload(const std::string& key);
    void _free_retired(const FrameBudget& frame);
    // Once the first ring is in: a worker removes texture cache files of textures that are no
    // longer installed; the main thread logs what it removed.
    void _start_trim();
    void _take_trim();
    // Tells the far scenery which grid squares the detailed cells draw: those whose every
    // cell is loaded at level "hd", and empty squares within the detailed reach.
    void _publish_detailed_squares();
    void _update_collision(bool at_once);
    void _wait_all();
    void _restream();

    Node3D* player_ = nullptr;
    WorkerPool& pool_;
    ModelCache cache_;
    CollisionStreamer collision_;
    std::unique_ptr<FarScenery> far_;
    WorldTables tables_;
    bool world_read_ = false;

    std::string quality_ = "high";
    bool performance_ = false;
    float hd_dist_ = 380.0f, mid_dist_ = 950.0f, base_hd_dist_ = 380.0f;
    int lod_tex_size_ = 64, tex_max_ = 256, decode_threads_ = 1;
    bool vis_ranges_ = true;

    std::unordered_map<std::string, Loaded> loaded_;
    bool squares_changed_ = false;  // cells came or went since the last publication
    std::unordered_map<std::string, CellLevel> wanted_;
    std::vector<QueueEntry> queue_;  // _queue
    std::vector<Job> batch_;
    std::deque<Job> finishing_;     // decoded batch cells waiting for a frame's build budget
    std::deque<Node3D*> retiring_;  // unloaded, hidden cell nodes waiting to be freed
    std::unordered_set<std::string> batch_names_;
    std::unordered_map<std::string, CellLevel> batch_keys_;  // cells of the running batch
    std::optional<WorkerPool::Id> batch_group_;
    struct TileSlot {
        world::TileCoord coord;
        std::optional<TileRecord> record;  // none: missing or not an object
    };
    std::unordered_map<std::string, TileSlot> tile_cache_;
    // Tiles of the ring just outside the target range, read and parsed by one worker ahead of
    // need so that crossing a tile border finds them ready. Each record is written by its own
    // task only; the main thread reads them after the group is done.
    struct TilePrefetch {
        std::vector<world::TileCoord> coords;
        std::vector<std::optional<TileRecord>> records;
    };
    std::shared_ptr<TilePrefetch> prefetch_;
    std::unordered_set<std::string> prefetch_keys_;
    std::optional<WorkerPool::Id> prefetch_group_;
    // Tiles the targets need now, parsed by worker groups (one per refresh that missed some).
    struct TileParse {
        std::shared_ptr<TilePrefetch> job;
        WorkerPool::Id group = 0;
    };
    std::vector<TileParse> parses_;
    std::unordered_set<std::string> parse_keys_;
    bool refresh_after_prefetch_ = false;  // a refresh skipped a tile still being parsed

    std::optional<glm::vec2> last_refresh_;  // none = infinitely far
    std::optional<Refresh> refresh_;         // a target refresh still visiting its tiles
    double lamp_timer_ = 0.0, col_timer_ = 0.0;
    bool collision_behind_ = false;    // the last update stopped at its budget
    bool far_visibility_due_ = false;  // a refresh left the far visibility to the next frame
    bool initial_done_ = false, settled_ = false;
    bool restream_due_ = false, restreaming_ = false;
    // Collision of the cells forgotten by a restream, until each is built again or no longer
    // wanted at level "hd".
    std::unordered_map<std::string, Loaded> restream_collision_;
    bool built_this_frame_ = false;

    struct TrimTask {
        WorkerPool::Id id = 0;
        std::shared_ptr<ModelCache::Trimmed> result;
        bool done = false;
    };
    std::optional<TrimTask> trim_;
    std::vector<WorkerPool::Id> drops_;  // tasks letting go of unloaded cells' meshes

    StepClock clock_ = [] { return os::ticks_usec(); };
    StepTimes steps_;
    FirstRing first_ring_;
};

}  // namespace vel::streaming
