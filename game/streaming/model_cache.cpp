/*
 * Decodes models and textures into meshes and materials, and shares them between users by name.
 * obtain_model decodes without a lock and then inserts under the cache lock; decoding asks
 * obtain_material for each textured surface, which in turn loads the texture, if possible from a
 * decoded copy on disk. Two counts decide lifetimes: an entry's refs, changed by retain_model and
 * release_model, and a material's users, one per textured surface of a cached model. The cache
 * mutex guards the maps and the render mutex the making of render objects, and the methods here do
 * not hold both at once. Time spent in each step goes into atomic counters.
 */
#include "game/streaming/model_cache.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"
#include "engine/image/mip_file.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "game/core/asset_path.h"
#include "game/streaming/world_data.h"
#include "game/world/asset_layout.h"
#include "game/world/model_format.h"

namespace vel::streaming {
namespace {

constexpr uint64_t MAX_MODEL_BYTES = 512ull << 20;
constexpr uint64_t MAX_TEXTURE_BYTES = 64ull << 20;
constexpr int TEXTURE_STAMP_SETTLE_S = 3;

// Indexed by alpha mode 0 to 3; null means the shader is built without an alpha define.
const char* const ALPHA_DEFINES[4] = {nullptr, "ALPHA_CUT", "ALPHA_BLEND", "WATER"};

// Elapsed microseconds since construction.
struct Stopwatch {
    uint64_t start = os::ticks_usec();
    // Returns the time since the previous lap and starts a new one, so successive steps can be
    // charged to different counters. A call whose result is dropped leaves the time before it
    // uncharged.
    uint64_t lap() {
        uint64_t now = os::ticks_usec();
        uint64_t d = now - start;
        start = now;
        return d;
    }
};

// The values index both counters_ and PROF_COUNTERS, so their order must match those names.
enum Counter : size_t {
    IO,
    DECODE,
    MESH_GPU,
    PNG,
    MIPS,
    TEX_GPU,
    TEX_CACHE,
    WAIT_LOCK,
    WAIT_TEXTURE,
    WAIT_RENDER
};

// The first component goes in the lowest byte: {255, 128, 0, 255} becomes 0xFF0080FF.
uint32_t pack_color(const std::array<uint8_t, 4>& c) {
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

// Size and modification time in nanoseconds: 5 s and 20 ns become 5000000020. Anything but a
// regular file has no stamp, and load_texture then neither reads nor writes a cached copy.
std::optional<SourceStamp> source_stamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return SourceStamp{uint64_t(st.st_size),
                       int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Whether a source's time tells its content apart: file times advance in coarse ticks, so a
// file changed again within the tick of its last change could keep its stamp. A stamp is
// trusted once the file has been left alone for a few seconds; newer files are not cached.
bool stamp_settled(const SourceStamp& stamp) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t now_ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    // A file time in the future fails this test too, so such a file is decoded anew on each load.
    return stamp.mtime_ns < now_ns - int64_t(TEXTURE_STAMP_SETTLE_S) * 1000000000;
}

// A cache file appears whole or not at all: written beside its place, then renamed over it. A
// failure only means the next run decodes again.
void write_cache_file(const std::string& path, const std::string& bytes) {
    if (bytes.empty()) return;
    // Process and thread in the name keep two writers of the same texture apart. The file sits in
    // the target's directory, so the rename stays within one file system, and trim_texture_cache
    // knows leftovers by this pattern.
    const std::string tmp = fmt::format("{}.{}.{}", path, ::getpid(),
                                        std::hash<std::thread::id>{}(std::this_thread::get_id()));
    if (!os::write_file(tmp, bytes)) return;
    if (std::rename(tmp.c_str(), path.c_str()) != 0) os::remove_file(tmp);
}

}  // namespace

// Shrinks the longer side to the limit and keeps the proportions: 2048 x 1024 at limit 512 gives
// 512 x 256. A thin 4096 x 2 image would get height 0.25, so each side is held at 1 or more. A
// limit of 0 or less means no limit, and images are not enlarged.
Size2 limited_size(int w, int h, int limit) {
    const int longer = std::max(w, h);
    if (limit <= 0 || longer <= limit) return {w, h};
    const double scale = double(limit) / double(longer);
    return {std::max(1, int(double(w) * scale)), std::max(1, int(double(h) * scale))};
}

// The same texture has separate materials for LOD and detailed models, since they differ in shader
// variant and size limit. Releasing needs exactly the key used for obtaining.
std::string material_key(std::string_view texture, bool lod) {
    return lod ? "lod:" + std::string(texture) : std::string(texture);
}

// These fields are read without a lock while textures load, so they must be set before any worker
// obtains a model. Until then the cache path is empty and the disk cache is off.
void ModelCache::configure(MaterialTable materials, int tex_max, int lod_tex) {
    texture_cache_ = os::user_path("cache/textures/");
    materials_ = std::move(materials);
    tex_max_ = tex_max;
    lod_tex_ = lod_tex;
}

// Makes the shared shaders and materials that decoding relies on, so it has to run before the
// first model is decoded. If the shader cannot be loaded, the variants are null but the materials
// still exist, and false is returned.
bool ModelCache::create_resources(const std::string& path) {
    std::string error;
    ShaderRef base = Shader::load(path, &error);
    if (!base) warnf("world shader {}: {}", path, error);
    for (int lod = 0; lod < 2; ++lod)
        for (int alpha = 0; alpha < 4; ++alpha) {
            std::vector<std::string> defines;
            if (ALPHA_DEFINES[alpha]) defines.push_back(ALPHA_DEFINES[alpha]);
            if (lod) defines.push_back("LOD");
            // Slots 0 to 3 are the plain variants and 4 to 7 the LOD ones: alpha mode 2 with LOD
            // is slot 6. make_material computes the same index.
            variants_[size_t(alpha + 4 * lod)] = base ? base->with_defines(defines) : nullptr;
        }
    far_material_ =
        std::make_shared<Material>(base ? base->with_defines({"LOD", "VCOLOR"}) : nullptr);
    // Lower than the -50 that make_material gives to LOD materials, so far models are set apart
    // from those as well.
    far_material_->render_priority = -100;

    // Stands in for a texture that cannot be loaded, so a material always has an albedo_tex. 0.55
    // * 255 is cut to 140 in each channel.
    Image grey{4, 4, 3, std::vector<uint8_t>(4 * 4 * 3, uint8_t(0.55f * 255.0f))};
    grey_texture_ = std::make_shared<Texture>(std::move(grey), TextureFilter::LinearMipmap);
    // Shared by all surfaces without a texture. It is not in material_cache_ and has no user
    // count, which is why decode_model and retain_model treat it separately.
    plain_material_ = std::make_shared<Material>(variants_[0]);
    plain_material_->set_param("albedo_tex", grey_texture_);
    return base != nullptr;
}

// --- materials ---------------------------------------------------------------------------

std::optional<std::string> ModelCache::read_logged(const std::string& path,
                                                   const std::string& logged, uint64_t max) {
    auto bytes = os::read_file(path, max);
    if (bytes) {
        // Only successful reads count. The log entry takes the cache lock, so callers must not
        // hold it already.
        bytes_read_.fetch_add(bytes->size(), std::memory_order_relaxed);
        if (log_reads_.load(std::memory_order_relaxed)) {
            auto lock = lock_cache();
            read_log_.push_back(logged);
        }
    }
    return bytes;
}

// One directory per size limit, as in "512/wall.vmip": after a change of limit, copies of the old
// size are not picked up. When both limits are equal, LOD and detailed textures share a file.
std::string ModelCache::texture_cache_path(const std::string& texture, bool lod) const {
    if (texture_cache_.empty()) return {};
    return texture_cache_ + std::to_string(lod ? lod_tex_ : tex_max_) + "/" + texture + ".vmip";
}

// Removes decoded copies whose source texture is gone and temporary files left by interrupted
// writes. File system errors are taken through error codes, so a failing directory ends the walk
// instead of throwing.
ModelCache::Trimmed ModelCache::trim_texture_cache() const {
    namespace fs = std::filesystem;
    Trimmed out;
    if (texture_cache_.empty()) return out;
    std::error_code ec;
    const fs::path root(texture_cache_);
    // A younger temporary file may still be in the hands of a writer, so only those untouched for
    // a minute are removed.
    const auto stale_before = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    for (fs::directory_iterator limit(root, ec), end; !ec && limit != end; limit.increment(ec)) {
        if (!limit->is_directory(ec)) continue;
        fs::recursive_directory_iterator it(limit->path(), ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code fe;
            if (!it->is_regular_file(fe)) continue;
            const fs::path& path = it->path();
            const std::string rel = path.lexically_relative(limit->path()).generic_string();
            const size_t ext = rel.rfind(".vmip");
            if (ext == std::string::npos) continue;  // not ours
            bool remove = false;
            // ".vmip" is 5 characters, so this holds when the name ends there: "wall.vmip" has ext
            // 4 and size 9, and "wall" is the texture to look for. Names that are not plain asset
            // names are kept.
            if (ext + 5 == rel.size()) {
                const std::string texture = rel.substr(0, ext);
                remove = is_safe_asset_name(texture) &&
                         !os::file_exists(AssetPath::p(layout::texture(texture)));
            } else {  // "<texture>.vmip.<pid>.<thread>": a write that never got renamed
                const auto when = it->last_write_time(fe);
                remove = !fe && when < stale_before;
            }
            if (!remove) continue;
            std::error_code se;
            // Asked before the removal, as afterwards there is no file to measure.
            const uint64_t size = it->file_size(se);
            if (fs::remove(path, fe)) {
                ++out.files;
                out.bytes += se ? 0 : size;
            }
        }
    }
    return out;
}

// Returns null only when the name is refused or the source cannot be read, decoded or converted;
// make_material then uses the grey texture. Runs on the caller's thread and takes the locks only
// briefly, so several textures can decode side by side.
TextureRef ModelCache::load_texture(const std::string& texture, bool lod) {
    if (!is_safe_asset_name(texture)) return nullptr;
    Stopwatch sw;
    const std::string rel = layout::texture(texture);
    // The decoded, shrunk chain of an earlier run, when it was made from this very file.
    std::optional<MipChain> chain;
    std::optional<SourceStamp> stamp;
    const std::string cached = texture_cache_path(texture, lod);
    // The stamp is taken before the source is read. If the file is replaced in between, the copy
    // is stored under the old stamp and does not pass for the new file.
    if (!cached.empty() && (stamp = source_stamp(AssetPath::p(rel)))) {
        if (auto bytes = read_logged(cached, cached, MAX_TEXTURE_BYTES))
            chain = decode_mip_file(*bytes, *stamp);
        add_time(TEX_CACHE, sw.lap());
    }
    if (!chain) {
        std::optional<Image> img;
        auto bytes = read_asset_file(rel, MAX_TEXTURE_BYTES);
        const bool read = bytes.has_value();
        if (bytes) img = decode_png(as_bytes(*bytes));
        // Frees the encoded file before the resized and converted copies are made, to keep the
        // memory peak down.
        bytes.reset();
        add_time(PNG, sw.lap());
        if (!img || !image_valid(*img)) {
            // The flag is true only for a file that is not there; one that exists but cannot be
            // read or decoded is reported as broken.
            report_broken_file(rel, !read && !os::file_exists(AssetPath::p(rel)));
            return nullptr;
        }

        const Size2 size = limited_size(img->width, img->height, lod ? lod_tex_ : tex_max_);
        if (size.w != img->width || size.h != img->height)
            img = resize_bilinear(*img, size.w, size.h);
        Image rgba = to_rgba8(*img);
        if (rgba.empty()) return nullptr;
        // The levels are made here, so the main thread only uploads them.
        std::vector<Image> levels = mipmap_chain(rgba);
        chain = MipChain{std::move(rgba), std::move(levels)};
        add_time(MIPS, sw.lap());
        // Written before the budget below drops any level, so the disk copy keeps the full chain
        // and a later run with more room can use it.
        if (stamp && stamp_settled(*stamp)) {
            write_cache_file(cached, encode_mip_file(*chain, *stamp));
            add_time(TEX_CACHE, sw.lap());
        }
    }
    // Over the budget, the largest levels go: the rest of the chain is the same picture.
    auto chain_bytes = [&] {
        uint64_t b = chain->base.pixels.size();
        for (const Image& l : chain->levels)
            b += l.pixels.size();
        return b;
    };
    if (texture_budget_ > 0) {
        const uint64_t held = texture_bytes();
        bool dropped = false;
        // Each round makes the next smaller level the base. A 1024 x 1024 RGBA chain takes about
        // 5.3 MiB, and dropping its base leaves about 1.3 MiB. The smallest level stays even over
        // the budget, so there is still a texture to show.
        while (!chain->levels.empty() && held + chain_bytes() > texture_budget_) {
            chain->base = std::move(chain->levels.front());
            chain->levels.erase(chain->levels.begin());
            dropped = true;
        }
        // The exchange lets one thread through, so the message appears once however many textures
        // are cut.
        if (dropped && !budget_told_.exchange(true))
            logf("[stream]", "texture memory at its budget of {} MiB: new textures load smaller",
                 texture_budget_ >> 20);
    }
    const uint64_t bytes = chain_bytes();
    // The CPU copy is not needed once the texture is on the GPU.
    TextureRef t;
    {
        auto lock = lock_render();
        t = std::make_shared<Texture>(std::move(chain->base), TextureFilter::LinearMipmap);
    }
    t->set_mip_levels(std::move(chain->levels));
    t->set_discard_after_upload(true);
    {
        auto lock = lock_cache();
        // The list does not keep textures alive: it holds weak references with the byte counts,
        // which texture_bytes sums up.
        textures_made_.emplace_back(t, bytes);
    }
    add_time(TEX_GPU, sw.lap());
    return t;
}

// Drops the entries of textures that no longer exist before adding up, so memory returns to the
// budget once the last user of a texture lets go.
uint64_t ModelCache::texture_bytes() const {
    auto lock = lock_cache();
    std::erase_if(textures_made_, [](const auto& e) { return e.first.expired(); });
    uint64_t sum = 0;
    for (const auto& e : textures_made_)
        sum += e.second;
    return sum;
}

MaterialRef ModelCache::make_material(const std::string& texture, bool lod) {
    auto found = materials_.find(texture);
    // A texture missing from the table gets the default MaterialInfo.
    const MaterialInfo info = found != materials_.end() ? found->second : MaterialInfo{};
    TextureRef tex = load_texture(texture, lod);
    // Clamped so that the variant index below stays within 0 to 7 whatever mode comes back.
    const int alpha = std::clamp(alpha_mode_for(info, lod), 0, 3);
    // Started after load_texture, which charges its own time, so that is not counted twice.
    Stopwatch sw;
    MaterialRef m;
    {
        auto lock = lock_render();
        // LOD water, for example, is mode 3 plus 4, slot 7.
        m = std::make_shared<Material>(variants_[size_t(alpha + (lod ? 4 : 0))]);
        if (lod) m->render_priority = -50;
        m->set_param("albedo_tex", tex ? tex : grey_texture_);
        if (alpha == 2 && info.emit <= 0.0f) m->set_param("alpha_scale", ALPHA_SCALE);
        m->set_param("emit", info.emit);
        if (alpha >= 2) {  // blended and water variants
            m->blend = BlendMode::Mix;
            m->depth_write = false;
        }
    }
    add_time(TEX_GPU, sw.lap());
    return m;
}

// Returns the material with one user added, which the caller must give back through
// release_materials. The exception is an empty texture name: the plain material is not counted. Of
// several threads asking for the same new key, one makes the material and the others wait for it.
MaterialRef ModelCache::obtain_material(const std::string& texture, bool lod) {
    if (texture.empty()) return plain_material_;
    const std::string key = material_key(texture, lod);
    // One more user of a cached material (put back when it was dropped meanwhile).
    auto take = [&](const MaterialRef& m) {
        // A new entry starts at 0 and the next line counts the caller, so new and existing entries
        // are handled alike.
        auto [it, inserted] = material_cache_.try_emplace(key, MaterialEntry{m, 0});
        ++it->second.users;
        return it->second.material;
    };
    std::promise<MaterialRef> made;
    std::shared_future<MaterialRef> other;
    {
        auto lock = lock_cache();
        auto it = material_cache_.find(key);
        if (it != material_cache_.end()) {
            ++it->second.users;
            return it->second.material;
        }
        auto pending = making_.find(key);
        // Looking up and registering happen under the same lock as the cache lookup above, so two
        // threads cannot both become the maker of a key.
        if (pending != making_.end())
            other = pending->second;
        else
            making_.emplace(key, made.get_future().share());
    }
    if (other.valid()) {
        // Another thread decodes this texture now: wait for its material.
        Stopwatch waited;
        // Waits without the cache lock, because the maker needs that lock to finish.
        MaterialRef m = other.get();
        add_time(WAIT_TEXTURE, waited.lap());
        auto lock = lock_cache();
        // By now the maker may have released its own user and the entry may be gone; take() then
        // puts the material back with this caller as its one user.
        return take(m);
    }
    MaterialRef fresh = make_material(texture, lod);
    auto lock = lock_cache();
    // Entered into the cache before the key leaves making_, all under one lock, so no other thread
    // finds the key in neither map and decodes it again.
    MaterialRef m = take(fresh);
    making_.erase(key);
    made.set_value(m);
    return m;
}

// Takes one user off per key, so a key listed twice counts twice. Keys not in the cache are
// skipped, as after forget_all. Dropping an entry does not destroy a material that a mesh still
// refers to.
void ModelCache::release_materials(std::span<const std::string> keys) {
    auto lock = lock_cache();
    for (const std::string& k : keys) {
        auto it = material_cache_.find(k);
        if (it == material_cache_.end()) continue;
        if (--it->second.users <= 0) material_cache_.erase(it);
    }
}

// --- models ------------------------------------------------------------------------------

ModelEntryRef ModelCache::decode_model(const std::string& name) {
    if (!is_safe_asset_name(name)) return nullptr;
    Stopwatch sw;
    const std::string rel = layout::model(name);
    auto bytes = read_asset_file(rel, MAX_MODEL_BYTES);
    add_time(IO, sw.lap());
    if (!bytes) {
        report_broken_file(rel, !os::file_exists(AssetPath::p(rel)));
        return nullptr;
    }
    std::optional<world::ModelData> data = world::read_model(*bytes);
    bytes.reset();
    add_time(DECODE, sw.lap());
    if (!data) {
        report_broken_file(rel, false);
        return nullptr;
    }

    const bool lod = is_lod_model(name);
    const bool far = is_far_model(name);
    struct Kept {
        // Points into data->surfaces, so that vector must not change size while `kept` is in use.
        world::ModelSurface* src;
        MaterialRef material;
        std::string key;  // empty: no cache user taken
    };
    std::vector<Kept> kept;
    for (world::ModelSurface& s : data->surfaces) {
        // A surface without vertices or indices draws nothing and is left out before it takes a
        // material.
        if (s.positions.empty() || s.indices.empty()) continue;
        Kept k{&s, nullptr, {}};
        if (far) {
            // Far models share one material and take no cache user, so their key stays empty.
            k.material = far_material_;
        } else {
            k.material = obtain_material(s.texture, lod);
            if (!s.texture.empty()) k.key = material_key(s.texture, lod);
        }
        kept.push_back(std::move(k));
    }
    // Nothing to give back here: no surface was kept, so no material was taken.
    if (kept.empty()) return nullptr;

    std::vector<world::LodTable> tables;
    if (!lod) {
        // Drops the time spent on materials, which has its own counters, so that IO covers only
        // the read below.
        sw.lap();
        auto lod_bytes = read_asset_file(layout::model_lod(name), MAX_MODEL_BYTES);
        add_time(IO, sw.lap());
        if (lod_bytes) {
            std::vector<uint32_t> counts;
            // The level file is checked against the vertex counts of the kept surfaces, in that
            // order, so table i belongs to kept[i]. A file that does not fit is reported and the
            // model goes on without levels.
            for (const Kept& k : kept)
                counts.push_back(uint32_t(k.src->positions.size()));
            if (auto t = world::read_lod(*lod_bytes, counts))
                tables = std::move(*t);
            else
                report_broken_file(layout::model_lod(name), false);
            add_time(DECODE, sw.lap());
        }
    }

    // Pack the arrays before taking the render lock, so it is held only for the mesh itself.
    std::vector<SurfaceArrays> arrays(kept.size());
    std::vector<std::vector<LodLevel>> lods(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        world::ModelSurface& s = *kept[i].src;
        SurfaceArrays& a = arrays[i];
        // The arrays are moved out of the model data, so from here on the surfaces in `data` must
        // not be read again.
        a.positions = std::move(s.positions);
        a.normals = std::move(s.normals);
        a.uvs = std::move(s.uvs);
        a.custom0.reserve(s.colors.size());
        for (const auto& c : s.colors)
            a.custom0.push_back(pack_color(c));
        a.indices = std::move(s.indices);
        if (i < tables.size())
            for (world::LodLevel& l : tables[i])
                lods[i].push_back({l.threshold, std::move(l.indices)});
    }

    // The mesh is this thread's until it is returned: its vertices are packed unlocked.
    auto entry = std::make_shared<ModelEntry>();
    std::vector<std::string> rejected;
    // Restarts the watch so that packing the arrays is not charged to MESH_GPU.
    sw.lap();
    auto mesh = std::make_shared<Mesh>();
    mesh->set_discard_after_upload(true);
    for (size_t i = 0; i < kept.size(); ++i) {
        if (mesh->add_surface(arrays[i], kept[i].material, lods[i])) {
            // Keys are stored in the order of the mesh's surfaces, which retain_model relies on to
            // match them up again.
            if (!kept[i].key.empty()) entry->material_keys.push_back(kept[i].key);
        } else if (!kept[i].key.empty()) {
            // The mesh refused this surface, but its material user was already taken; it is
            // collected here and released below.
            rejected.push_back(kept[i].key);
        }
    }
    {
        auto lock = lock_render();
        entry->mesh = std::move(mesh);
    }
    add_time(MESH_GPU, sw.lap());
    if (!rejected.empty()) release_materials(rejected);
    if (entry->mesh->surface_count() == 0) {
        release_materials(entry->material_keys);
        return nullptr;
    }
    return entry;
}

// Two threads may decode the same model at once; the first to insert wins and both return that
// entry. The result is not retained, so evict_idle may drop it from the cache until retain_model
// is called.
ModelEntryRef ModelCache::obtain_model(const std::string& name) {
    if (auto cached = find_model(name)) return cached;
    ModelEntryRef fresh = decode_model(name);
    if (!fresh) return nullptr;
    ModelEntryRef winner;
    {
        auto lock = lock_cache();
        auto [it, inserted] = models_.try_emplace(name, fresh);
        if (inserted) return fresh;
        winner = it->second;
    }
    // The loser's entry is thrown away, so the material users it took go back. This happens
    // outside the block above because release_materials takes the same non-recursive mutex.
    release_materials(fresh->material_keys);
    return winner;
}

// Does not raise refs: the returned pointer keeps the entry alive but does not keep it in the
// cache.
ModelEntryRef ModelCache::find_model(const std::string& name) const {
    auto lock = lock_cache();
    auto it = models_.find(name);
    return it != models_.end() ? it->second : nullptr;
}

// Counts one more holder of the model, so evict_idle passes it over. The entry is passed in
// because the cache may have dropped it since it was obtained.
void ModelCache::retain_model(const std::string& name, const ModelEntryRef& entry) {
    if (!entry) return;
    bool put_back = false;
    {
        auto lock = lock_cache();
        put_back = models_.try_emplace(name, entry).second;
    }
    if (put_back) {
        // The entry was evicted after decoding: its surfaces still hold their materials, so
        // they become the cached ones again (or count as users of what is cached now).
        const Mesh& mesh = *entry->mesh;
        int surface = 0;
        auto lock = lock_cache();
        // Keys exist only for textured surfaces, while the mesh also has plain ones, so those are
        // stepped over. With surfaces wall, plain, roof and keys wall, roof, the second key is
        // matched to surface 2.
        for (const std::string& key : entry->material_keys) {
            while (surface < mesh.surface_count() &&
                   mesh.surface(surface).material == plain_material_)
                ++surface;
            if (surface >= mesh.surface_count()) break;
            auto [it, inserted] =
                material_cache_.try_emplace(key, MaterialEntry{mesh.surface(surface).material, 0});
            // Eviction gave back these users, so each key has to be counted again or a later
            // release would take away someone else's.
            ++it->second.users;
            ++surface;
        }
    }
    auto lock = lock_cache();
    ++models_[name]->refs;
}

// Undoes one retain_model and drops the model from the cache when no holder is left. The lock ends
// with the block, since evict_idle takes it itself.
void ModelCache::release_model(const std::string& name) {
    {
        auto lock = lock_cache();
        auto it = models_.find(name);
        if (it != models_.end()) --it->second->refs;
    }
    evict_idle(std::span<const std::string>(&name, 1));
}

void ModelCache::evict_idle(std::span<const std::string> names) {
    std::vector<std::string> keys;
    {
        auto lock = lock_cache();
        for (const std::string& n : names) {
            auto it = models_.find(n);
            // Names that are not cached or still have holders are passed over, so the caller may
            // offer any names, even the same one twice.
            if (it == models_.end() || it->second->refs > 0) continue;
            // The keys are copied before the entry is erased, and released after the lock ends
            // because release_materials locks again.
            keys.insert(keys.end(), it->second->material_keys.begin(),
                        it->second->material_keys.end());
            models_.erase(it);
        }
    }
    release_materials(keys);
}

// Empties the maps without balancing any counts. Meshes and materials held elsewhere live on, and
// a later release of a forgotten name finds nothing and does nothing.
void ModelCache::forget_all() {
    auto lock = lock_cache();
    models_.clear();
    material_cache_.clear();
    making_.clear();
    textures_made_.clear();
}

// --- counts and counters -----------------------------------------------------------------

size_t ModelCache::model_count() const {
    auto lock = lock_cache();
    return models_.size();
}

size_t ModelCache::material_count() const {
    auto lock = lock_cache();
    return material_cache_.size();
}

// Tells a cached model without holders (0) from one that is not cached (-1).
int ModelCache::model_refs(const std::string& name) const {
    auto lock = lock_cache();
    auto it = models_.find(name);
    return it != models_.end() ? it->second->refs : -1;
}

int ModelCache::material_users(const std::string& key) const {
    auto lock = lock_cache();
    auto it = material_cache_.find(key);
    return it != material_cache_.end() ? it->second.users : 0;
}

// Relaxed order is enough: the counters are separate sums and no other data is published through
// them.
void ModelCache::add_time(size_t counter, uint64_t usec) const {
    if (counter >= COUNTERS) return;
    counters_[counter].usec.fetch_add(usec, std::memory_order_relaxed);
    counters_[counter].count.fetch_add(1, std::memory_order_relaxed);
}

// Lets other code charge time by name; a name that is not in PROF_COUNTERS is ignored.
void ModelCache::add_time(std::string_view counter, uint64_t usec) {
    for (size_t i = 0; i < COUNTERS; ++i)
        if (counter == PROF_COUNTERS[i]) add_time(i, usec);
}

// Tries first without waiting, so WAIT_LOCK counts only the times when another thread really held
// the mutex. The mutex is not recursive: a method holding this lock must not call another that
// takes it.
std::unique_lock<std::mutex> ModelCache::lock_cache() const {
    std::unique_lock lock(cache_mutex_, std::try_to_lock);
    if (lock.owns_lock()) return lock;
    const uint64_t t0 = os::ticks_usec();
    lock.lock();
    add_time(WAIT_LOCK, os::ticks_usec() - t0);
    return lock;
}

// Works like lock_cache for the render mutex, with waits charged to WAIT_RENDER.
std::unique_lock<std::mutex> ModelCache::lock_render() {
    std::unique_lock lock(render_mutex_, std::try_to_lock);
    if (lock.owns_lock()) return lock;
    const uint64_t t0 = os::ticks_usec();
    lock.lock();
    add_time(WAIT_RENDER, os::ticks_usec() - t0);
    return lock;
}

std::optional<std::string> ModelCache::read_asset_file(const std::string& rel, uint64_t max) {
    return read_logged(AssetPath::p(rel), rel, max);
}

// Hands over the log and leaves an empty one, so each read is returned once.
std::vector<std::string> ModelCache::take_read_log() {
    auto lock = lock_cache();
    return std::exchange(read_log_, {});
}

// Reads the totals without resetting them, unlike take_report.
std::vector<ModelCache::CounterValue> ModelCache::counters() const {
    std::vector<CounterValue> out(COUNTERS);
    for (size_t i = 0; i < COUNTERS; ++i)
        out[i] = {counters_[i].usec.load(std::memory_order_relaxed),
                  counters_[i].count.load(std::memory_order_relaxed)};
    return out;
}

std::string ModelCache::take_report() {
    std::string out;
    for (size_t i = 0; i < COUNTERS; ++i) {
        // Swapping in 0 makes each report cover the time since the last one, and no addition from
        // another thread is lost.
        const uint64_t usec = counters_[i].usec.exchange(0, std::memory_order_relaxed);
        const int count = counters_[i].count.exchange(0, std::memory_order_relaxed);
        if (count == 0) continue;
        // Whole milliseconds, rounded down: 1999 us in 3 calls prints as 1ms/3. Counters that were
        // not used are left out.
        out += fmt::format("{}={}ms/{} ", PROF_COUNTERS[i], usec / 1000, count);
    }
    return out;
}

}  // namespace vel::streaming
