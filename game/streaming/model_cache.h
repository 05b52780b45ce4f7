#pragma once
// The shared model and material caches of the streamed city, and the drawing resources every
// streamed model shares (world shader variants, far material, grey texture, plain material).
//
// A model name becomes a mesh once ("models/<name>.ktm", its reduced index lists from
// "models/<name>.lod") and is shared by every cell and the far scenery that use it; a texture
// becomes one material per use ("<texture>" for normal models, "lod:<texture>" for LOD models).
// Models are reference counted by their users (retain/release, main thread); materials count
// the cached models whose surfaces took them. A mesh keeps drawing with its materials after
// their cache entries are gone: the caches only decide what is shared.
//
// Threads: obtain_model / obtain_material / find_model / is_cached and the counters may be
// called from any thread; retain_model, release_model and evict_idle from the main thread.
// Two locks, never held together: the cache lock (entries, counts, read log; never held while a
// file is read or an image decoded) and the render-resource lock (creation of meshes, textures
// and materials; vertex packing, resizing and mipmaps are done before taking it). The timing
// counters are atomics. configure() and create_resources() run before any worker starts.
//
// Broken files never reach the renderer: a model whose counts run past its file is no model,
// a surface with an index outside its vertices is dropped, a bad reduced index list is dropped.
#include <atomic>
#include <cstdint>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/image/image.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "game/streaming/world_data.h"

namespace vel::streaming {

struct ModelEntry {
    MeshRef mesh;
    std::vector<std::string> material_keys;  // keys taken from the material cache, surface order
    int refs = 0;                            // users; guarded by the cache lock
};
using ModelEntryRef = std::shared_ptr<ModelEntry>;

// Names of the timing counters, in report order: time working, then time waiting (for the
// cache lock, for another thread decoding the same texture, for the render-resource lock).
inline constexpr const char* PROF_COUNTERS[] = {
    "io",      "decode",    "mesh_gpu",  "png",          "mips",
    "tex_gpu", "tex_cache", "wait_lock", "wait_texture", "wait_render"};
inline constexpr size_t PROF_WORK_COUNTERS = 7;  // the first ones are work, the rest waiting

// The size of an image whose longer side is limited to `limit`: both sides scaled by
// limit / longer side, truncated, at least 1. Unchanged when it already fits.
struct Size2 {
    int w = 0, h = 0;
};
Size2 limited_size(int w, int h, int limit);

std::string material_key(std::string_view texture, bool lod);
inline bool is_lod_model(std::string_view name) {
    return name.rfind("lod", 0) == 0;
}
inline bool is_far_model(std::string_view name) {
    return name.rfind("lod_far_", 0) == 0;
}

class ModelCache {
  public:
    // World shader variant number: alpha mode + 4 x lod.
    static constexpr int VARIANTS = 8;
    static constexpr float ALPHA_SCALE = 0.55f;

    ModelCache() = default;
    ModelCache(const ModelCache&) = delete;
    ModelCache& operator=(const ModelCache&) = delete;

    // The description of textures and the size limits (normal and LOD use). The texture cache
    // starts out in the per-user folder "cache/textures/".
    void configure(MaterialTable materials, int tex_max, int lod_tex);
    // Where decoded, shrunk textures with their mipmaps are kept between runs, one folder per
    // size limit ("<dir><limit>/<texture>.vmip"), each tied to its PNG by the PNG's size and
    // modification time: a changed PNG is decoded again and its file rewritten; a stale,
    // short or damaged file is ignored. A PNG changed in the last few seconds is not cached
    // yet (file times are too coarse to tell two quick changes apart). Empty: no cache.
    // Before any worker starts.
    void set_texture_cache(std::string dir) { texture_cache_ = std::move(dir); }
    const std::string& texture_cache() const { return texture_cache_; }
    // The cache file of a texture for normal or LOD use (empty without a cache).
    std::string texture_cache_path(const std::string& texture, bool lod) const;
    // Removes, from every size folder of the texture cache, the files of textures whose PNG
    // is no longer under the asset root (they left the packs) and temporary files that a run
    // left behind (older than a minute, so another run's write in progress stays). Files of
    // textures still there are kept, whatever their size folder: another quality level reads
    // them. Any thread; it touches only the cache folder.
    struct Trimmed {
        int files = 0;
        uint64_t bytes = 0;
    };
    Trimmed trim_texture_cache() const;
    // Loads the world shader (false when it cannot be read: materials then have no shader and
    // draw with the device's default) and makes the shared resources.
    bool create_resources(const std::string& world_shader_path);

    // Texture memory the streamed city may hold (0: no limit). While the textures made here
    // and still in use would pass it, a new texture drops its largest level (a quarter of the
    // memory), more than one if need be; the first time, one line says so. Before any worker
    // starts.
    void set_texture_budget(uint64_t bytes) { texture_budget_ = bytes; }
    uint64_t texture_budget() const { return texture_budget_; }
    // Bytes of the textures made here (every level) that something still holds.
    uint64_t texture_bytes() const;

    const ShaderRef& variant(int i) const { return variants_[size_t(i & 7)]; }
    const MaterialRef& far_material() const { return far_material_; }
    const MaterialRef& plain_material() const { return plain_material_; }
    const TextureRef& grey_texture() const { return grey_texture_; }

    // The cached entry, or decodes the model file. None when there is no model.
    ModelEntryRef obtain_model(const std::string& name);
    // The cached entry or none; never decodes.
    ModelEntryRef find_model(const std::string& name) const;
    bool is_cached(const std::string& name) const { return find_model(name) != nullptr; }
    // One more user; puts an evicted entry back (registering its materials again).
    void retain_model(const std::string& name, const ModelEntryRef& entry);
    // One user fewer; the model is evicted once nobody uses it.
    void release_model(const std::string& name);
    // Drops each named model whose count is 0 or less.
    void evict_idle(std::span<const std::string> names);
    // Forgets every model and material, whatever their counts, and the texture budget's
    // tally: after a lost GL context their meshes and textures hold no data and no GPU copy,
    // so the next use decodes them again. Main thread, while no worker uses the cache.
    void forget_all();

    // The material of a texture for normal or LOD use, one user more (the plain material,
    // uncounted, for an empty name).
    MaterialRef obtain_material(const std::string& texture, bool lod);
    void release_materials(std::span<const std::string> keys);

    size_t model_count() const;
    size_t material_count() const;
    int model_refs(const std::string& name) const;     // -1 when not cached
    int material_users(const std::string& key) const;  // 0 when not cached

    // Bytes of model, reduced-index, texture and texture cache files read so far, and (while
    // logging is on) their asset paths in reading order (cache files by their full path); for
    // benchmarks.
    uint64_t bytes_read() const { return bytes_read_.load(std::memory_order_relaxed); }
    void log_reads(bool on) { log_reads_ = on; }
    std::vector<std::string> take_read_log();

    // "io=%dms/%d decode=... " for counters that occurred since the last call; clears them.
    std::string take_report();
    // The counters since the last report, without clearing them: microseconds and occurrences
    // per PROF_COUNTERS entry.
    struct CounterValue {
        uint64_t usec = 0;
        int count = 0;
    };
    std::vector<CounterValue> counters() const;
    void add_time(std::string_view counter, uint64_t usec);

  private:
    struct MaterialEntry {
        MaterialRef material;
        int users = 0;
    };
    struct Counter {
        std::atomic<uint64_t> usec{0};
        std::atomic<int> count{0};
    };
    static constexpr size_t COUNTERS = std::size(PROF_COUNTERS);
    void add_time(size_t counter, uint64_t usec) const;
    // The cache lock, its waiting time counted.
    std::unique_lock<std::mutex> lock_cache() const;
    std::unique_lock<std::mutex> lock_render();

    ModelEntryRef decode_model(const std::string& name);
    std::optional<std::string> read_asset_file(const std::string& rel, uint64_t max);
    // Reads a file, counting its bytes and logging it as `logged`.
    std::optional<std::string> read_logged(const std::string& path, const std::string& logged,
                                           uint64_t max);
    MaterialRef make_material(const std::string& texture, bool lod);
    TextureRef load_texture(const std::string& texture, bool lod);

    MaterialTable materials_;
    int tex_max_ = 256, lod_tex_ = 64;
    std::string texture_cache_;
    ShaderRef variants_[VARIANTS];
    MaterialRef far_material_, plain_material_;
    TextureRef grey_texture_;

    mutable std::mutex cache_mutex_;  // the cache lock
    std::unordered_map<std::string, ModelEntryRef> models_;
    std::unordered_map<std::string, MaterialEntry> material_cache_;
    // Materials one thread is making now: others wait for it instead of decoding the same
    // texture again.
    std::unordered_map<std::string, std::shared_future<MaterialRef>> making_;
    mutable Counter counters_[COUNTERS];  // atomics: no lock taken to count
    std::atomic<uint64_t> bytes_read_{0};
    std::atomic<bool> log_reads_{false};
    std::vector<std::string> read_log_;

    std::mutex render_mutex_;  // the render-resource lock

    // Textures made and their bytes, for the budget (guarded by the cache lock).
    uint64_t texture_budget_ = 0;
    mutable std::vector<std::pair<std::weak_ptr<Texture>, uint64_t>> textures_made_;
    std::atomic<bool> budget_told_{false};
};

}  // namespace vel::streaming
