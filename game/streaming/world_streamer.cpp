#include "game/streaming/world_streamer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/os/clock.h"
#include "engine/os/device.h"
#include "engine/os/paths.h"
#include "engine/render/render_nodes.h"
#include "game/streaming/stream_mesh.h"

namespace vel::streaming {
namespace {

// Distance from a grid point to a tile's square; 0 inside it.
double distance_to_tile(const glm::dvec2& g, int tx, int ty) {
    const double x0 = tx * double(world::TILE_SIZE), y0 = ty * double(world::TILE_SIZE);
    const double dx = std::max({0.0, x0 - g.x, g.x - x0 - double(world::TILE_SIZE)});
    const double dy = std::max({0.0, y0 - g.y, g.y - y0 - double(world::TILE_SIZE)});
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

const char* level_name(CellLevel l) {
    return l == CellLevel::Hd ? "hd" : "big";
}

WorldStreamer::WorldStreamer(PhysicsWorld* physics, WorkerPool* pool)
    : Node3D("WorldStreamer"),
      pool_(pool ? *pool : WorkerPool::shared()),
      collision_(physics, pool_),
      far_(std::make_unique<FarScenery>()) {}

WorldStreamer::~WorldStreamer() {
    _wait_all();
}

void WorldStreamer::_exit_tree() {
    _wait_all();
}

void WorldStreamer::_wait_all() {
    wait_for_batch();
    if (prefetch_group_) pool_.wait_group(*prefetch_group_);
    for (const TileParse& t : parses_)
        pool_.wait_group(t.group);
    far_->wait();
    collision_.wait_all();
    if (trim_ && !trim_->done) pool_.wait_task(trim_->id);
    for (WorkerPool::Id id : drops_)
        pool_.wait_task(id);
    drops_.clear();
}

void WorldStreamer::wait_for_batch() {
    if (batch_group_) pool_.wait_group(*batch_group_);
}

void WorldStreamer::wait_for_tiles() {
    for (const TileParse& t : parses_)
        pool_.wait_group(t.group);
    if (refresh_after_prefetch_ && prefetch_group_) pool_.wait_group(*prefetch_group_);
}

void WorldStreamer::set_far_scenery(std::unique_ptr<FarScenery> far) {
    far_->wait();
    far_ = far ? std::move(far) : std::make_unique<FarScenery>();
}

std::optional<CellLevel> WorldStreamer::loaded_level(const std::string& key) const {
    auto it = loaded_.find(key);
    if (it == loaded_.end()) return std::nullopt;
    return it->second.level;
}

std::optional<CellLevel> WorldStreamer::wanted_level(const std::string& key) const {
    auto it = wanted_.find(key);
    if (it == wanted_.end()) return std::nullopt;
    return it->second;
}

Node3D* WorldStreamer::cell_node(const std::string& key) const {
    auto it = loaded_.find(key);
    return it != loaded_.end() ? it->second.node : nullptr;
}

// --- set-up ------------------------------------------------------------------------------

void WorldStreamer::setup(Node3D* player, const GameOptions& options) {
    player_ = player;
    quality_ = choose_quality(options);
    const world::QualityPreset& preset = world::preset_for(quality_);
    hd_dist_ = preset.hd_dist;
    mid_dist_ = preset.mid_dist;
    lod_tex_size_ = preset.lod_tex;
    tex_max_ = preset.tex_max;
    decode_threads_ = std::min(preset.threads, std::max(1, os::logical_processors() - 2));
    if (options.hd) hd_dist_ = *options.hd;
    vis_ranges_ = !options.no_vis_range;

    tables_ = load_world_tables();
    world_read_ = tables_.world_ok;
    cache_.configure(tables_.materials, tex_max_, lod_tex_size_);
    cache_.set_texture_budget(TEXTURE_BUDGET_BYTES);
    cache_.create_resources(os::res_path("shaders/world.glsl"));
    base_hd_dist_ = hd_dist_;
    logf("[stream]", "quality={} hd={}m mid={}m threads={} | {} models, {} tiles, {} big", quality_,
         int(hd_dist_), int(mid_dist_), decode_threads_, tables_.models.size(), tables_.tile_count,
         tables_.big_count);
}

void WorldStreamer::set_performance(bool on) {
    performance_ = on;
    hd_dist_ = on ? world::PERF_HD_DIST : base_hd_dist_;
    forget_refresh_position();
    if (player_) far_->update_visibility(*this, player_->global_position());
}

// --- the frame ---------------------------------------------------------------------------

double WorldStreamer::frame_budget_ms() const {
    return initial_done_ ? build_budget_ms : std::max(build_budget_ms, first_ring_budget_ms);
}

void WorldStreamer::process(double dt) {
    if (!player_ || !world_read_) return;
    if (restream_due_) _restream();
    steps_.take_frame();
    built_this_frame_ = false;
    // One budget for the frame's streaming steps. In play, a step that can wait a frame does
    // once the budget is spent, so the steps of a refresh spread over the next frames instead
    // of piling onto one.
    const FrameBudget budget(clock_, frame_budget_ms());
    const auto full = [&] { return initial_done_ && budget.spent(); };
    far_->poll(*this);  // the far scenery times its own steps
    _take_prefetch(false);
    _take_parsed(false);

    const glm::vec3 p = player_->global_position();
    const glm::vec2 flat(p.x, p.z);
    // A refresh visits its tiles over as many frames as the budget needs; the targets change
    // when it has seen them all.
    if (!refresh_ && (!last_refresh_ || std::hypot(double(flat.x) - last_refresh_->x,
                                                   double(flat.y) - last_refresh_->y) >=
                                            double(world::REFRESH_MOVE))) {
        last_refresh_ = flat;
        StepScope step(steps_, clock_, "target refresh");
        _refresh_targets(p);
    }
    if (refresh_) {
        StepScope step(steps_, clock_, "target refresh");
        if (_continue_refresh(budget)) {
            far_visibility_due_ = true;
            squares_changed_ = true;
        }
    }
    if (far_visibility_due_ && !full()) {
        far_visibility_due_ = false;
        StepScope step(steps_, clock_, "far visibility");
        far_->update_visibility(*this, p);
    }

    // Cells decoded by the last batch first, then those of a new batch that need no decoding;
    // both share the frame's budget. Preparing a batch costs about as much as the budget, so in
    // play it starts only in a frame that has most of its budget left.
    const auto batch_room = [&] {
        return !initial_done_ || budget.used_ms() < budget.limit_ms * 0.5;
    };
    while (!full()) {
        _poll_batch();
        _finish_some(budget);
        if (!batch_running() && !queue_.empty() && batch_room()) {
            {
                StepScope step(steps_, clock_, "batch start");
                _start_batch(world::MAX_SYNC_CELLS_PER_FRAME, budget);
            }
            if (!budget.spent()) _finish_some(budget);
        }
        // Before the first ring nobody moves yet: instead of leaving the frame's larger budget
        // unused until the next frame polls, wait for the batch here (helping it) and go on.
        if (initial_done_ || first_ring_budget_ms <= build_budget_ms || !batch_group_ ||
            budget.spent())
            break;
        StepScope step(steps_, clock_, "first ring wait");
        pool_.wait_group(*batch_group_);
    }

    lamp_timer_ += dt;
    if (lamp_timer_ >= 0.5 && !full()) {
        lamp_timer_ = 0.0;
        StepScope step(steps_, clock_, "lamps");
        far_->update_lamps(*this, p);
    }
    col_timer_ += dt;
    if ((col_timer_ >= COL_INTERVAL || collision_behind_) && !full()) {
        col_timer_ = 0.0;
        StepScope step(steps_, clock_, "collision");
        _update_collision(false);
    }
    if (squares_changed_ && !full()) {
        StepScope step(steps_, clock_, "detailed squares");
        _publish_detailed_squares();
    }
    if (!full()) _free_retired(budget);

    const bool idle = queue_.empty() && !batch_running() && !tiles_pending() && !refresh_;
    if (!initial_done_ && !restreaming_) {
        const uint64_t used = steps_.frame_us();
        ++first_ring_.frames;
        first_ring_.main_ms += double(used) / 1000.0;
        first_ring_.longest_frame_ms = std::max(first_ring_.longest_frame_ms, used / 1000.0);
    }
    if (initial_done_ && !settled_ && idle) {
        settled_ = true;
        logf("[stream]", "all nearby cells loaded {:.1f} s after start", os::monotonic_seconds());
    }
    if (!initial_done_ && idle && restreaming_) {
        initial_done_ = true;
        restreaming_ = false;
        logf("[stream]", "world streamed again: {} cells", loaded_.size());
        if (!far_->running() && !far_->exists()) far_->start(*this);
    }
    if (!initial_done_ && idle) {
        initial_done_ = true;
        initial_loaded.emit();
        if (!far_->running() && !far_->exists()) far_->start(*this);
        _start_trim();
    }
    _take_trim();
}

void WorldStreamer::_start_trim() {
    if (trim_ || cache_.texture_cache().empty()) return;
    auto result = std::make_shared<ModelCache::Trimmed>();
    const ModelCache* cache = &cache_;
    trim_ = TrimTask{pool_.add_task([cache, result] { *result = cache->trim_texture_cache(); },
                                    JobPriority::Low, "texture cache trim"),
                     result};
}

void WorldStreamer::_take_trim() {
    if (!trim_ || trim_->done || !pool_.is_task_done(trim_->id)) return;
    pool_.wait_task(trim_->id);
    trim_->done = true;
    if (trim_->result->files > 0)
        logf("[stream]", "texture cache: {} files of textures no longer installed removed ({} KiB)",
             trim_->result->files, trim_->result->bytes / 1024);
}

void WorldStreamer::_free_retired(const FrameBudget& frame) {
    if (retiring_.empty()) return;
    // Destroying a cell's meshes is the dear part of an unload: a few meshes a frame, within a
    // small budget, at least one. The tree walks the streamer's children after this returns,
    // so they may go at once.
    StepScope step(steps_, clock_, "free cells");
    const FrameBudget budget(clock_, RETIRE_BUDGET_MS);
    std::erase_if(drops_, [&](WorkerPool::Id id) {
        if (!pool_.is_task_done(id)) return false;
        pool_.wait_task(id);
        return true;
    });
    // A mesh's last reference may hold megabytes of vertices and index lists: a worker lets go
    // of them, so giving the memory back never stalls the frame.
    std::vector<MultiMeshRef> dropped;
    bool freed = false;
    while (!retiring_.empty() && !(freed && (budget.spent() || frame.spent()))) {
        Node3D* node = retiring_.front();
        if (node->child_count() > 0) {
            std::unique_ptr<Node> gone = node->remove_child(node->child(node->child_count() - 1));
            if (auto* mesh = dynamic_cast<MultiMeshInstance3D*>(gone.get()))
                dropped.push_back(std::move(mesh->multimesh));
        } else {
            retiring_.pop_front();
            remove_child(node);
        }
        freed = true;
    }
    if (!dropped.empty())
        drops_.push_back(pool_.add_task(
            [d = std::make_shared<std::vector<MultiMeshRef>>(std::move(dropped))] { d->clear(); },
            JobPriority::Low, "free meshes"));
}

std::string WorldStreamer::prof_report() {
    return cache_.take_report() + fmt::format("queue={}", queue_.size());
}

// --- targets -----------------------------------------------------------------------------

const TileRecord* WorldStreamer::_tile(world::TileCoord t) {
    const std::string key = world::tile_key(t);
    auto it = tile_cache_.find(key);
    if (it == tile_cache_.end() && prefetch_keys_.count(key)) {
        // Still being parsed ahead: waiting would stall this frame for the whole ring, so the
        // tile is left out now and the targets are refreshed again once the ring lands.
        if (!pool_.is_group_done(*prefetch_group_)) {
            refresh_after_prefetch_ = true;
            return nullptr;
        }
        _take_prefetch(true);
        it = tile_cache_.find(key);
    }
    // Not parsed yet (_parse_missing started it): left out until it lands.
    if (it == tile_cache_.end()) return nullptr;
    return it->second.record ? &*it->second.record : nullptr;
}

void WorldStreamer::_parse_missing(int tx0, int tx1, int ty0, int ty1) {
    auto job = std::make_shared<TilePrefetch>();
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            const std::string key = world::tile_key({tx, ty});
            if (tile_cache_.count(key) || prefetch_keys_.count(key) || parse_keys_.count(key))
                continue;
            job->coords.push_back({tx, ty});
            parse_keys_.insert(key);
        }
    if (job->coords.empty()) return;
    job->records.resize(job->coords.size());
    const auto* models = &tables_.models;  // read-only once set up
    const uint32_t n = uint32_t(job->coords.size());
    parses_.push_back(
        {job,
         pool_.add_group(
             [job, models](uint32_t i) { job->records[i] = load_tile(job->coords[i], *models); }, n,
             std::min(decode_threads_, int(n)), JobPriority::High, "tile parse")});
    // Before the first ring the player waits anyway: parse them all now, in parallel.
    if (!initial_done_) _take_parsed(true);
}

void WorldStreamer::_take_parsed(bool wait) {
    bool landed = false;
    for (auto it = parses_.begin(); it != parses_.end();) {
        if (!wait && !pool_.is_group_done(it->group)) {
            ++it;
            continue;
        }
        pool_.wait_group(it->group);
        const TilePrefetch& job = *it->job;
        for (size_t i = 0; i < job.coords.size(); ++i) {
            const world::TileCoord c = job.coords[i];
            const std::string key = world::tile_key(c);
            parse_keys_.erase(key);
            tile_cache_.try_emplace(key, TileSlot{c, std::move(it->job->records[i])});
        }
        it = parses_.erase(it);
        landed = true;
    }
    // Landed while the player moved on: the targets take them at the next refresh, now.
    if (landed && !wait) forget_refresh_position();
}

void WorldStreamer::_take_prefetch(bool wait) {
    if (!prefetch_group_) return;
    if (!wait && !pool_.is_group_done(*prefetch_group_)) return;
    pool_.wait_group(*prefetch_group_);
    prefetch_group_.reset();
    for (size_t i = 0; i < prefetch_->coords.size(); ++i) {
        const world::TileCoord c = prefetch_->coords[i];
        tile_cache_.try_emplace(world::tile_key(c), TileSlot{c, std::move(prefetch_->records[i])});
    }
    prefetch_.reset();
    prefetch_keys_.clear();
    if (refresh_after_prefetch_) {
        refresh_after_prefetch_ = false;
        forget_refresh_position();
    }
}

void WorldStreamer::_start_prefetch(int tx0, int tx1, int ty0, int ty1) {
    _take_prefetch(false);
    if (prefetch_group_) return;
    auto job = std::make_shared<TilePrefetch>();
    for (int ty = ty0 - 1; ty <= ty1 + 1; ++ty)
        for (int tx = tx0 - 1; tx <= tx1 + 1; ++tx) {
            const std::string key = world::tile_key({tx, ty});
            if (tile_cache_.count(key) || parse_keys_.count(key)) continue;
            job->coords.push_back({tx, ty});
            prefetch_keys_.insert(key);
        }
    if (job->coords.empty()) return;
    job->records.resize(job->coords.size());
    const auto* models = &tables_.models;  // read-only once set up
    prefetch_ = job;
    prefetch_group_ = pool_.add_group(
        [job, models](uint32_t i) { job->records[i] = load_tile(job->coords[i], *models); },
        uint32_t(job->coords.size()), 1, JobPriority::Low, "tile prefetch");
}

void WorldStreamer::_refresh_targets(const glm::vec3& p) {
    Refresh r;
    r.g = world::grid_coords(p);
    const double reach = double(mid_dist_) + world::TILE_SIZE;
    r.tx0 = int(std::floor((r.g.x - reach) / world::TILE_SIZE));
    r.tx1 = int(std::floor((r.g.x + reach) / world::TILE_SIZE));
    r.ty0 = int(std::floor((r.g.y - reach) / world::TILE_SIZE));
    r.ty1 = int(std::floor((r.g.y + reach) / world::TILE_SIZE));
    std::erase_if(tile_cache_, [&](const auto& e) {
        const world::TileCoord c = e.second.coord;
        return c.tx < r.tx0 - 1 || c.tx > r.tx1 + 1 || c.ty < r.ty0 - 1 || c.ty > r.ty1 + 1;
    });
    r.wanted.reserve(wanted_.size());
    _parse_missing(r.tx0, r.tx1, r.ty0, r.ty1);
    refresh_ = std::move(r);
}

bool WorldStreamer::_continue_refresh(const FrameBudget& budget) {
    Refresh& r = *refresh_;
    const int columns = r.tx1 - r.tx0 + 1;
    const int count = columns * (r.ty1 - r.ty0 + 1);
    const bool far_exists = far_->exists();
    const std::set<std::string>& lod_tiles = far_->tile_keys();
    // Tiles rows first, at least one a frame, until the budget is spent.
    bool visited = false;
    for (; r.next < count && (!visited || !budget.spent()); visited = true) {
        const int tx = r.tx0 + r.next % columns, ty = r.ty0 + r.next / columns;
        ++r.next;
        const TileRecord* tile = _tile({tx, ty});
        if (!tile) continue;
        // No cell lies nearer than the tile itself: most tiles of the range hold nothing
        // wanted, which their nearest point tells without visiting their cells.
        const double near = distance_to_tile(r.g, tx, ty);
        const bool may_hd = near - tile->rmax <= double(hd_dist_) + world::LOAD_MARGIN;
        const bool may_big = tile->big_rmax >= 0.0f && near - tile->big_rmax <= double(mid_dist_);
        if (!may_hd && !may_big) continue;
        const std::string tkey = world::tile_key({tx, ty});
        // A city without LOD models leaves the set empty: every tile then counts as covered.
        const bool covered = !far_exists || lod_tiles.empty() || lod_tiles.count(tkey) != 0;
        if (!may_hd && covered) continue;
        for (const auto& [key, cell] : tile->cells) {
            const double d = world::distance_to_square(r.g, cell.x0, cell.y0) - cell.rmax;
            CellLevel level;
            if (d <= double(hd_dist_) + world::LOAD_MARGIN)
                level = CellLevel::Hd;
            else if (d <= double(mid_dist_) && !covered && cell.has_big)
                level = CellLevel::Big;
            else
                continue;
            r.wanted[key] = level;
            r.candidates.push_back({d, {key, level, tkey}});
        }
    }
    // Every tile is in. The targets change in a frame with budget left (or in one of their
    // own), the new queue in the same frame or the next: meanwhile the queue is empty, so no
    // batch starts on cells of the old targets.
    if (r.next < count) return false;
    bool progressed = visited;
    if (!r.applied) {
        if (progressed && budget.spent()) return false;
        wanted_ = std::move(r.wanted);
        std::vector<std::string> stale;
        for (const auto& [key, cell] : loaded_) {
            auto w = wanted_.find(key);
            if (w == wanted_.end() || w->second != cell.level) stale.push_back(key);
        }
        for (const std::string& key : stale)
            _unload(key);
        _start_prefetch(r.tx0, r.tx1, r.ty0, r.ty1);
        queue_.clear();
        r.applied = true;
        progressed = true;
    }
    if (progressed && budget.spent()) return false;

    std::stable_sort(r.candidates.begin(), r.candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.d < b.d; });
    queue_.clear();
    for (Candidate& c : r.candidates) {
        if (loaded_.count(c.entry.key)) continue;
        // A batch job of another level will not be built: queue the cell at its new level.
        auto b = batch_keys_.find(c.entry.key);
        if (b != batch_keys_.end() && b->second == c.entry.level) continue;
        queue_.push_back(std::move(c.entry));
    }
    refresh_.reset();
    return true;
}

// --- batches -----------------------------------------------------------------------------

std::optional<WorldStreamer::Job> WorldStreamer::_prepare_job(const QueueEntry& e) {
    if (loaded_.count(e.key)) return std::nullopt;
    auto slot = tile_cache_.find(e.tile);
    if (slot == tile_cache_.end() || !slot->second.record) return std::nullopt;
    auto cell = slot->second.record->cells.find(e.key);
    if (cell == slot->second.record->cells.end()) return std::nullopt;

    Job job;
    job.key = e.key;
    job.level = e.level;
    job.square = {int(std::floor(cell->second.x0 / world::CELL)),
                  int(std::floor(cell->second.y0 / world::CELL))};

    for (const auto& group : cell->second.groups) {
        auto info = tables_.models.find(group.first);
        if (info == tables_.models.end()) continue;
        if (e.level == CellLevel::Big && !info->second.big) continue;
        job.groups.push_back(group);
    }
    if (job.groups.empty()) return std::nullopt;
    if (e.level == CellLevel::Hd)
        for (const auto& [model, transforms] : job.groups) {
            auto c = tables_.collision_radius.find(model);
            if (c == tables_.collision_radius.end()) continue;
            for (const Transform3D& t : transforms)
                job.items.push_back({model, t, c->second});
        }
    for (const auto& group : job.groups)
        if (!cache_.is_cached(group.first)) job.names.push_back(group.first);
    return job;
}

void WorldStreamer::_start_batch(int budget, const FrameBudget& frame) {
    batch_names_.clear();
    size_t taken = 0;
    while (taken < queue_.size() && batch_.size() < size_t(world::BATCH_CELLS) &&
           batch_names_.size() < size_t(world::BATCH_MODELS)) {
        // A frame whose budget is gone starts a smaller batch rather than a longer frame.
        if (taken > 0 && frame.spent()) break;
        std::optional<Job> job = _prepare_job(queue_[taken++]);
        if (!job) continue;
        if (job->names.empty() && budget > 0) {
            --budget;
            batch_keys_[job->key] = job->level;
            finishing_.push_back(std::move(*job));
            continue;
        }
        for (const std::string& n : job->names)
            batch_names_.insert(n);
        batch_keys_[job->key] = job->level;
        batch_.push_back(std::move(*job));
    }
    queue_.erase(queue_.begin(), queue_.begin() + std::ptrdiff_t(taken));

    if (batch_names_.empty()) {  // nothing to decode: built within the frame budgets
        for (Job& j : batch_)
            finishing_.push_back(std::move(j));
        batch_.clear();
        return;
    }
    auto names =
        std::make_shared<std::vector<std::string>>(batch_names_.begin(), batch_names_.end());
    ModelCache* cache = &cache_;
    const uint32_t n = uint32_t(names->size());
    batch_group_ =
        pool_.add_group([names, cache](uint32_t i) { cache->obtain_model((*names)[i]); }, n,
                        std::min(decode_threads_, int(n)), JobPriority::High, "cell models");
}

void WorldStreamer::_poll_batch() {
    if (!batch_group_ || !pool_.is_group_done(*batch_group_)) return;
    pool_.wait_group(*batch_group_);
    batch_group_.reset();
    for (Job& j : batch_)
        finishing_.push_back(std::move(j));
    batch_.clear();
    batch_names_.clear();
}

void WorldStreamer::_finish_some(const FrameBudget& budget) {
    if (finishing_.empty()) return;
    StepScope step(steps_, clock_, "cell build");
    while (!finishing_.empty()) {
        // At least one cell per frame, so a cell dearer than the budget still gets built.
        if (built_this_frame_ && budget.spent()) break;
        Job job = std::move(finishing_.front());
        finishing_.pop_front();
        batch_keys_.erase(job.key);
        _finish_job(job);
        built_this_frame_ = true;
    }
}

void WorldStreamer::_finish_job(Job& job) {
    auto w = wanted_.find(job.key);
    if (w == wanted_.end() || w->second != job.level || loaded_.count(job.key)) {
        cache_.evict_idle(job.names);
        return;
    }
    auto cell = std::make_unique<Node3D>("Cell_" + job.key);
    Loaded rec;
    rec.level = job.level;
    StreamMeshParams params;
    params.kind = job.level == CellLevel::Hd ? MeshKind::Hd : MeshKind::Big;
    params.hd_dist = hd_dist_;
    params.vis_ranges = vis_ranges_;
    for (const auto& [model, transforms] : job.groups) {
        ModelEntryRef entry = cache_.find_model(model);
        if (!entry) entry = cache_.obtain_model(model);  // evicted after decoding
        if (!entry) continue;
        cache_.retain_model(model, entry);
        rec.models.push_back(model);
        params.radius = tables_.models.at(model).radius;
        cell->add_child(make_stream_mesh(model, entry->mesh, transforms, params));
    }
    rec.items = std::move(job.items);
    for (const CollisionItem& item : rec.items)
        rec.items_radius = std::max(rec.items_radius, item.radius);
    rec.node = cell.get();
    rec.square = job.square;
    restream_collision_.erase(job.key);
    add_child(std::move(cell));
    squares_changed_ = true;
    loaded_[job.key] = std::move(rec);
    tile_loaded.emit(job.key);
}

void WorldStreamer::_unload(const std::string& key) {
    auto it = loaded_.find(key);
    if (it == loaded_.end()) return;
    Loaded rec = std::move(it->second);
    loaded_.erase(it);
    squares_changed_ = true;
    collision_.remove_cell(key, rec.items.size());
    if (rec.node) {
        rec.node->set_visible(false);
        if (rec.node->is_inside_tree()) {
            // Freeing a cell's meshes costs the frame that frees it: a refresh that drops many
            // cells hands them to the next frames, a few at a time.
            rec.node->set_name("Retired_" + key);
            retiring_.push_back(rec.node);
        } else {
            remove_child(rec.node);
        }
    }
    for (const std::string& m : rec.models)
        cache_.release_model(m);
}

void WorldStreamer::_publish_detailed_squares() {
    squares_changed_ = false;
    if (!player_) return;
    const glm::dvec2 g = world::grid_coords(player_->global_position());
    const double reach = double(hd_dist_) + world::LOAD_MARGIN;
    // A square is detailed when as many of its cells are loaded at level "hd" as its tile
    // record holds: counted per square, no cell key written out.
    auto tile_of = [&](world::SquareCoord sq) -> const TileRecord* {
        auto slot = tile_cache_.find(world::tile_key(world::tile_of_square(sq)));
        return slot != tile_cache_.end() && slot->second.record ? &*slot->second.record : nullptr;
    };
    std::map<std::pair<int, int>, int> hd_cells;
    for (const auto& [key, rec] : loaded_)
        if (rec.level == CellLevel::Hd) ++hd_cells[{rec.square.cx, rec.square.cy}];
    std::set<std::pair<int, int>> squares;
    for (const auto& [sq, n] : hd_cells) {
        const TileRecord* tile = tile_of({sq.first, sq.second});
        if (tile && tile->square_cells[size_t(square_in_tile({sq.first, sq.second}))] == n)
            squares.insert(sq);
    }
    // Squares without cells hold only what neighbouring cells reach into (the tile's ground):
    // detailed within the detailed reach.
    const world::SquareCoord lo = world::square_of(g - glm::dvec2(reach));
    const world::SquareCoord hi = world::square_of(g + glm::dvec2(reach));
    for (int cy = lo.cy; cy <= hi.cy; ++cy)
        for (int cx = lo.cx; cx <= hi.cx; ++cx) {
            if (world::distance_to_square(g, cx * world::CELL, cy * world::CELL) > reach) continue;
            const TileRecord* tile = tile_of({cx, cy});
            if (tile && tile->square_cells[size_t(square_in_tile({cx, cy}))] == 0)
                squares.insert({cx, cy});
        }
    far_->set_detailed_squares(*this, squares);
}

// --- collision ---------------------------------------------------------------------------

void WorldStreamer::_update_collision(bool at_once) {
    if (!player_) return;
    std::vector<CollisionCell> cells;
    std::erase_if(restream_collision_, [&](const auto& kv) {
        return loaded_.count(kv.first) || wanted_level(kv.first) != CellLevel::Hd;
    });
    for (const auto* cells_of : {&loaded_, &restream_collision_})
        for (const auto& [key, rec] : *cells_of)
            if (rec.level == CellLevel::Hd && !rec.items.empty())
                cells.push_back(
                    {&key, &rec.items,
                     glm::dvec2(rec.square.cx * world::CELL, rec.square.cy * world::CELL),
                     rec.items_radius});
    if (at_once) {
        collision_.update(player_->global_position(), cells, *this, true);
        collision_behind_ = false;
        return;
    }
    const FrameBudget budget(clock_, COLLISION_BUDGET_MS);
    collision_behind_ =
        !collision_.update(player_->global_position(), cells, *this, false, &budget);
}

// --- a lost GL context ---------------------------------------------------------------

void WorldStreamer::_restream() {
    restream_due_ = false;
    wait_for_batch();
    batch_group_.reset();
    batch_.clear();
    finishing_.clear();
    batch_names_.clear();
    batch_keys_.clear();
    queue_.clear();
    far_->forget(*this);
    const size_t cells = loaded_.size();
    for (auto& [key, rec] : loaded_) {
        if (rec.node) {
            rec.node->set_visible(false);
            rec.node->set_name("Retired_" + key);
            retiring_.push_back(rec.node);
            rec.node = nullptr;
        }
        restream_collision_[key] = std::move(rec);
    }
    loaded_.clear();
    // Every model and texture of the cache went up to the lost context without a CPU copy.
    cache_.forget_all();
    refresh_.reset();
    last_refresh_.reset();
    squares_changed_ = true;
    // Lost before the first ring was in, the ring is still the first one (and announced).
    restreaming_ = restreaming_ || initial_done_;
    initial_done_ = false;
    logf("[stream]", "the GL context was lost: streaming {} cells again", cells);
}

void WorldStreamer::force_collision_update() {
    if (!player_ || !world_read_) return;
    _update_collision(true);
}

}  // namespace vel::streaming
