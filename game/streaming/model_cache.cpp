#include "game/streaming/model_cache.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"
#include "game/core/asset_path.h"
#include "game/streaming/world_data.h"
#include "game/world/asset_layout.h"
#include "game/world/model_format.h"

namespace vel::streaming {
namespace {

constexpr uint64_t MAX_MODEL_BYTES = 512ull << 20;
constexpr uint64_t MAX_TEXTURE_BYTES = 64ull << 20;

const char* const ALPHA_DEFINES[4] = {nullptr, "ALPHA_CUT", "ALPHA_BLEND", "WATER"};

// Elapsed microseconds since construction.
struct Stopwatch {
    uint64_t start = os::ticks_usec();
    uint64_t lap() {
        uint64_t now = os::ticks_usec();
        uint64_t d = now - start;
        start = now;
        return d;
    }
};

uint32_t pack_color(const std::array<uint8_t, 4>& c) {
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}

}  // namespace

Size2 limited_size(int w, int h, int limit) {
    const int longer = std::max(w, h);
    if (limit <= 0 || longer <= limit) return {w, h};
    const double scale = double(limit) / double(longer);
    return {std::max(1, int(double(w) * scale)), std::max(1, int(double(h) * scale))};
}

std::string material_key(std::string_view texture, bool lod) {
    return lod ? "lod:" + std::string(texture) : std::string(texture);
}

void ModelCache::configure(MaterialTable materials, int tex_max, int lod_tex) {
    materials_ = std::move(materials);
    tex_max_ = tex_max;
    lod_tex_ = lod_tex;
}

bool ModelCache::create_resources(const std::string& path) {
    std::string error;
    ShaderRef base = Shader::load(path, &error);
    if (!base) warnf("world shader {}: {}", path, error);
    for (int lod = 0; lod < 2; ++lod)
        for (int alpha = 0; alpha < 4; ++alpha) {
            std::vector<std::string> defines;
            if (ALPHA_DEFINES[alpha]) defines.push_back(ALPHA_DEFINES[alpha]);
            if (lod) defines.push_back("LOD");
            variants_[size_t(alpha + 4 * lod)] = base ? base->with_defines(defines) : nullptr;
        }
    far_material_ =
        std::make_shared<Material>(base ? base->with_defines({"LOD", "VCOLOR"}) : nullptr);
    far_material_->render_priority = -100;

    Image grey{4, 4, 3, std::vector<uint8_t>(4 * 4 * 3, uint8_t(0.55f * 255.0f))};
    grey_texture_ = std::make_shared<Texture>(std::move(grey), TextureFilter::LinearMipmap);
    plain_material_ = std::make_shared<Material>(variants_[0]);
    plain_material_->set_param("albedo_tex", grey_texture_);
    return base != nullptr;
}

// --- materials ---------------------------------------------------------------------------

TextureRef ModelCache::load_texture(const std::string& texture, bool lod) {
    Stopwatch sw;
    std::optional<Image> img;
    if (!is_safe_asset_name(texture)) return nullptr;
    const std::string rel = layout::texture(texture);
    auto bytes = read_asset_file(rel, MAX_TEXTURE_BYTES);
    const bool read = bytes.has_value();
    if (bytes) img = decode_png(as_bytes(*bytes));
    bytes.reset();
    add_time("png", sw.lap());
    if (!img || !image_valid(*img)) {
        report_broken_file(rel, !read && !os::file_exists(AssetPath::p(rel)));
        return nullptr;
    }

    const Size2 size = limited_size(img->width, img->height, lod ? lod_tex_ : tex_max_);
    if (size.w != img->width || size.h != img->height) img = resize_bilinear(*img, size.w, size.h);
    Image rgba = to_rgba8(*img);
    if (rgba.empty()) return nullptr;
    add_time("mips", sw.lap());
    // The device builds the mipmap levels on upload (LinearMipmap); the CPU copy is not
    // needed once the texture is on the GPU.
    Stopwatch gpu;
    TextureRef t;
    {
        std::lock_guard lock(render_mutex_);
        t = std::make_shared<Texture>(std::move(rgba), TextureFilter::LinearMipmap);
        t->set_discard_after_upload(true);
    }
    add_time("tex_gpu", gpu.lap());
    return t;
}

MaterialRef ModelCache::make_material(const std::string& texture, bool lod) {
    auto found = materials_.find(texture);
    const MaterialInfo info = found != materials_.end() ? found->second : MaterialInfo{};
    TextureRef tex = load_texture(texture, lod);
    const int alpha = std::clamp(alpha_mode_for(info, lod), 0, 3);
    Stopwatch sw;
    MaterialRef m;
    {
        std::lock_guard lock(render_mutex_);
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
    add_time("tex_gpu", sw.lap());
    return m;
}

MaterialRef ModelCache::obtain_material(const std::string& texture, bool lod) {
    if (texture.empty()) return plain_material_;
    const std::string key = material_key(texture, lod);
    // One more user of a cached material (put back when it was dropped meanwhile).
    auto take = [&](const MaterialRef& m) {
        auto [it, inserted] = material_cache_.try_emplace(key, MaterialEntry{m, 0});
        ++it->second.users;
        return it->second.material;
    };
    std::promise<MaterialRef> made;
    std::shared_future<MaterialRef> other;
    {
        std::lock_guard lock(cache_mutex_);
        auto it = material_cache_.find(key);
        if (it != material_cache_.end()) {
            ++it->second.users;
            return it->second.material;
        }
        auto pending = making_.find(key);
        if (pending != making_.end())
            other = pending->second;
        else
            making_.emplace(key, made.get_future().share());
    }
    if (other.valid()) {
        // Another thread decodes this texture now: wait for its material.
        MaterialRef m = other.get();
        std::lock_guard lock(cache_mutex_);
        return take(m);
    }
    MaterialRef fresh = make_material(texture, lod);
    std::lock_guard lock(cache_mutex_);
    MaterialRef m = take(fresh);
    making_.erase(key);
    made.set_value(m);
    return m;
}

void ModelCache::release_materials(std::span<const std::string> keys) {
    std::lock_guard lock(cache_mutex_);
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
    add_time("io", sw.lap());
    if (!bytes) {
        report_broken_file(rel, !os::file_exists(AssetPath::p(rel)));
        return nullptr;
    }
    std::optional<world::ModelData> data = world::read_model(*bytes);
    bytes.reset();
    add_time("decode", sw.lap());
    if (!data) {
        report_broken_file(rel, false);
        return nullptr;
    }

    const bool lod = is_lod_model(name);
    const bool far = is_far_model(name);
    struct Kept {
        world::ModelSurface* src;
        MaterialRef material;
        std::string key;  // empty: no cache user taken
    };
    std::vector<Kept> kept;
    for (world::ModelSurface& s : data->surfaces) {
        if (s.positions.empty() || s.indices.empty()) continue;
        Kept k{&s, nullptr, {}};
        if (far) {
            k.material = far_material_;
        } else {
            k.material = obtain_material(s.texture, lod);
            if (!s.texture.empty()) k.key = material_key(s.texture, lod);
        }
        kept.push_back(std::move(k));
    }
    if (kept.empty()) return nullptr;

    std::vector<world::LodTable> tables;
    if (!lod) {
        sw.lap();
        auto lod_bytes = read_asset_file(layout::model_lod(name), MAX_MODEL_BYTES);
        add_time("io", sw.lap());
        if (lod_bytes) {
            std::vector<uint32_t> counts;
            for (const Kept& k : kept)
                counts.push_back(uint32_t(k.src->positions.size()));
            if (auto t = world::read_lod(*lod_bytes, counts))
                tables = std::move(*t);
            else
                report_broken_file(layout::model_lod(name), false);
            add_time("decode", sw.lap());
        }
    }

    // Pack the arrays before taking the render lock, so it is held only for the mesh itself.
    std::vector<SurfaceArrays> arrays(kept.size());
    std::vector<std::vector<LodLevel>> lods(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        world::ModelSurface& s = *kept[i].src;
        SurfaceArrays& a = arrays[i];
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

    auto entry = std::make_shared<ModelEntry>();
    std::vector<std::string> rejected;
    sw.lap();
    {
        std::lock_guard lock(render_mutex_);
        entry->mesh = std::make_shared<Mesh>();
        entry->mesh->set_discard_after_upload(true);
        for (size_t i = 0; i < kept.size(); ++i) {
            if (entry->mesh->add_surface(arrays[i], kept[i].material, lods[i])) {
                if (!kept[i].key.empty()) entry->material_keys.push_back(kept[i].key);
            } else if (!kept[i].key.empty()) {
                rejected.push_back(kept[i].key);
            }
        }
    }
    add_time("mesh_gpu", sw.lap());
    if (!rejected.empty()) release_materials(rejected);
    if (entry->mesh->surface_count() == 0) {
        release_materials(entry->material_keys);
        return nullptr;
    }
    return entry;
}

ModelEntryRef ModelCache::obtain_model(const std::string& name) {
    if (auto cached = find_model(name)) return cached;
    ModelEntryRef fresh = decode_model(name);
    if (!fresh) return nullptr;
    ModelEntryRef winner;
    {
        std::lock_guard lock(cache_mutex_);
        auto [it, inserted] = models_.try_emplace(name, fresh);
        if (inserted) return fresh;
        winner = it->second;
    }
    release_materials(fresh->material_keys);
    return winner;
}

ModelEntryRef ModelCache::find_model(const std::string& name) const {
    std::lock_guard lock(cache_mutex_);
    auto it = models_.find(name);
    return it != models_.end() ? it->second : nullptr;
}

void ModelCache::retain_model(const std::string& name, const ModelEntryRef& entry) {
    if (!entry) return;
    bool put_back = false;
    {
        std::lock_guard lock(cache_mutex_);
        put_back = models_.try_emplace(name, entry).second;
    }
    if (put_back) {
        // The entry was evicted after decoding: its surfaces still hold their materials, so
        // they become the cached ones again (or count as users of what is cached now).
        const Mesh& mesh = *entry->mesh;
        int surface = 0;
        std::lock_guard lock(cache_mutex_);
        for (const std::string& key : entry->material_keys) {
            while (surface < mesh.surface_count() &&
                   mesh.surface(surface).material == plain_material_)
                ++surface;
            if (surface >= mesh.surface_count()) break;
            auto [it, inserted] =
                material_cache_.try_emplace(key, MaterialEntry{mesh.surface(surface).material, 0});
            ++it->second.users;
            ++surface;
        }
    }
    std::lock_guard lock(cache_mutex_);
    ++models_[name]->refs;
}

void ModelCache::release_model(const std::string& name) {
    {
        std::lock_guard lock(cache_mutex_);
        auto it = models_.find(name);
        if (it != models_.end()) --it->second->refs;
    }
    evict_idle(std::span<const std::string>(&name, 1));
}

void ModelCache::evict_idle(std::span<const std::string> names) {
    std::vector<std::string> keys;
    {
        std::lock_guard lock(cache_mutex_);
        for (const std::string& n : names) {
            auto it = models_.find(n);
            if (it == models_.end() || it->second->refs > 0) continue;
            keys.insert(keys.end(), it->second->material_keys.begin(),
                        it->second->material_keys.end());
            models_.erase(it);
        }
    }
    release_materials(keys);
}

// --- counts and counters -----------------------------------------------------------------

size_t ModelCache::model_count() const {
    std::lock_guard lock(cache_mutex_);
    return models_.size();
}

size_t ModelCache::material_count() const {
    std::lock_guard lock(cache_mutex_);
    return material_cache_.size();
}

int ModelCache::model_refs(const std::string& name) const {
    std::lock_guard lock(cache_mutex_);
    auto it = models_.find(name);
    return it != models_.end() ? it->second->refs : -1;
}

int ModelCache::material_users(const std::string& key) const {
    std::lock_guard lock(cache_mutex_);
    auto it = material_cache_.find(key);
    return it != material_cache_.end() ? it->second.users : 0;
}

void ModelCache::add_time(std::string_view counter, uint64_t usec) {
    std::lock_guard lock(cache_mutex_);
    auto it = counters_.find(counter);
    if (it == counters_.end()) it = counters_.emplace(std::string(counter), Counter{}).first;
    it->second.usec += usec;
    ++it->second.count;
}

std::optional<std::string> ModelCache::read_asset_file(const std::string& rel, uint64_t max) {
    auto bytes = os::read_file(AssetPath::p(rel), max);
    if (bytes) {
        bytes_read_.fetch_add(bytes->size(), std::memory_order_relaxed);
        if (log_reads_.load(std::memory_order_relaxed)) {
            std::lock_guard lock(cache_mutex_);
            read_log_.push_back(rel);
        }
    }
    return bytes;
}

std::vector<std::string> ModelCache::take_read_log() {
    std::lock_guard lock(cache_mutex_);
    return std::exchange(read_log_, {});
}

std::string ModelCache::take_report() {
    std::lock_guard lock(cache_mutex_);
    std::string out;
    for (const char* name : PROF_COUNTERS) {
        auto it = counters_.find(std::string_view(name));
        if (it == counters_.end() || it->second.count == 0) continue;
        out += fmt::format("{}={}ms/{} ", name, it->second.usec / 1000, it->second.count);
    }
    counters_.clear();
    return out;
}

}  // namespace vel::streaming
