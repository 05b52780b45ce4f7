/*
 * Loads the character data and turns model parts and textures into drawable meshes, keeping the
 * results in one shared set of caches. A mesh request is first reduced to a signature; on a miss,
 * the named parts are looked up in the model's source, each group's surfaces are merged into one,
 * and the group gets a material. Data, model sources and textures are loaded on first use, and
 * their failures are remembered too, so a bad file is not read again until the caches are reset.
 */
#include "game/characters/custom_db.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/image/image_decode.h"
#include "engine/os/files.h"
#include "game/core/asset_path.h"

namespace vel {

namespace {

// State shared by all the lookups below. Some of them return references into these maps; adding
// entries to an unordered_map leaves such references valid, but clearing or replacing the map does
// not.
struct Caches {
    bool loaded = false;
    Json db = Json::object();
    std::unordered_map<std::string, bool> alpha;
    std::unordered_map<std::string, TextureRef> textures;  // null remembers a failure
    std::unordered_map<std::string, CharacterSource> sources;
    std::unordered_map<std::string, SurfaceArrays> arrays;
    std::unordered_map<std::string, MaterialRef> materials;
    std::unordered_map<std::string, std::shared_ptr<Mesh>> meshes;
};

Caches& caches() {
    static Caches c;
    return c;
}

const Json& empty_object() {
    static const Json e = Json::object();
    return e;
}

bool contains(const std::string& s, const char* what) {
    return s.find(what) != std::string::npos;
}

// A dot counts only after the last slash: "x/Tex.PNG" gives "png", while "a.b/tex" gives an empty
// string.
std::string lower_extension(const std::string& path) {
    auto dot = path.find_last_of('.');
    auto slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& ch : ext)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

// The renderer's vertex arrays of one model surface: 4 or 8 influences become one or two
// index/weight quadruples per vertex.
SurfaceArrays to_arrays(const MeshSurface& s) {
    SurfaceArrays a;
    size_t n = s.positions.size();
    a.positions = s.positions;
    // An optional array is kept only when it has exactly one entry per vertex, so a partial one is
    // left out instead of being read past its end.
    if (s.normals.size() == n) a.normals = s.normals;
    if (s.tangents.size() == n) a.tangents = s.tangents;
    if (s.uvs.size() == n) a.uvs = s.uvs;
    size_t k = size_t(s.influences);
    if ((k == 4 || k == 8) && s.joints.size() >= n * k && s.weights.size() >= n * k) {
        // Quadruples of one vertex lie next to each other: 3 vertices with 8 influences make 6,
        // and vertex 1 owns numbers 2 and 3.
        size_t quads = n * k / 4;
        a.bones.resize(quads);
        a.weights.resize(quads);
        for (size_t q = 0; q < quads; q++) {
            for (int i = 0; i < 4; i++) {
                a.bones[q][i] = s.joints[q * 4 + size_t(i)];
                a.weights[q][i] = s.weights[q * 4 + size_t(i)];
            }
        }
    }
    a.indices = s.indices;
    for (uint32_t i : a.indices)
        if (i >= n) return SurfaceArrays{};  // the import checked this; never trust a cache blindly
    return a;
}

// Influence quadruples per vertex of a surface's arrays (0 unskinned, 1 or 2).
size_t quads_per_vertex(const SurfaceArrays& a) {
    if (a.positions.empty() || a.bones.empty()) return 0;
    return a.bones.size() / a.positions.size();
}

}  // namespace

const Json& CustomDB::load_data() {
    Caches& c = caches();
    if (c.loaded) return c.db;
    // Set before reading, so a missing or malformed file is logged once and the database stays an
    // empty object.
    c.loaded = true;
    auto text = os::read_file(AssetPath::p(DATA_FILE));
    if (!text) {
        log_line("[char]", std::string("custom: could not load ") + DATA_FILE);
        return c.db;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, which the next
    // check catches.
    Json parsed = Json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        log_line("[char]", std::string("custom: ") + DATA_FILE + " is not a JSON object");
        return c.db;
    }
    c.db = std::move(parsed);
    const Json& alpha = json_at(c.db, "alpha_tex");
    if (alpha.is_array())
        for (const Json& p : alpha)
            if (p.is_string()) c.alpha[p.get<std::string>()] = true;
    return c.db;
}

// An unknown skin number falls back to entry "7", and without that to a shared empty object, so
// callers get an object to read in every case.
const Json& CustomDB::skin_info(int skin) {
    const Json& skins = json_at(load_data(), "skins");
    if (!skins.is_object()) return empty_object();
    const Json& e = json_at(skins, std::to_string(skin));
    if (e.is_object()) return e;
    const Json& fallback = json_at(skins, "7");
    return fallback.is_object() ? fallback : empty_object();
}

std::string CustomDB::gender_of(int skin) {
    return json_str(skin_info(skin), "type");
}

bool CustomDB::is_police(int skin) {
    return json_str(skin_info(skin), "genre") == "police";
}

std::string CustomDB::model_key(int skin) {
    return json_str(skin_info(skin), "model");
}

// Only a leading "assets/" is stripped and resolved: "assets/a.png" becomes AssetPath::p("a.png").
// Any other path is returned unchanged.
std::string CustomDB::path_of(const std::string& path) {
    static const std::string prefix = "assets/";
    if (path.rfind(prefix, 0) == 0) return AssetPath::p(path.substr(prefix.size()));
    return path;
}

std::shared_ptr<const SceneTemplate> CustomDB::load_scene(const std::string& path) {
    std::string err;
    auto tpl = import_glb_file(path_of(path), &err);
    if (!tpl) log_line("[char]", "custom: could not load " + path);
    return tpl;
}

TextureRef CustomDB::load_texture(const std::string& path) {
    Caches& c = caches();
    auto it = c.textures.find(path);
    if (it != c.textures.end()) return it->second;
    TextureRef tex;
    auto bytes = os::read_file(path_of(path));
    if (bytes && !bytes->empty()) {
        std::string ext = lower_extension(path);
        auto span = as_bytes(*bytes);
        // Anything that is neither webp nor png is tried as a jpeg, including a path without an
        // extension.
        std::optional<Image> img = ext == "webp"  ? decode_webp(span)
                                   : ext == "png" ? decode_png(span)
                                                  : decode_jpeg(span);
        if (img && !img->empty()) tex = std::make_shared<Texture>(std::move(*img));
    }
    // Stores a null texture as well, so an unreadable file costs one attempt.
    c.textures[path] = tex;
    return tex;
}

const CharacterSource& CustomDB::source(const std::string& key) {
    Caches& c = caches();
    auto it = c.sources.find(key);
    if (it != c.sources.end()) return it->second;
    // Creates the record before anything can fail. Each early return below leaves it empty in the
    // cache, and callers recognise that with empty().
    CharacterSource& rec = c.sources[key];
    const Json& entry = json_at(json_at(load_data(), "models"), key);
    if (!entry.is_object() || key.empty()) return rec;
    std::string path = json_str(entry, "path");
    if (path.empty()) return rec;
    auto tpl = load_scene(path);
    if (!tpl) return rec;
    SceneInstance inst = instantiate(tpl);
    if (inst.mesh_holders.empty() || !inst.mesh_holders.front().mesh) return rec;
    rec.tpl = tpl;
    rec.mesh = inst.mesh_holders.front().mesh;
    const Json& names = json_at(entry, "parts");
    for (size_t i = 0; i < rec.mesh->surfaces.size(); i++) {
        std::string name = rec.mesh->surfaces[i].name;
        // The name in the mesh comes first; the data file's "parts" list, matched by surface
        // index, only fills in for an unnamed surface.
        if (name.empty() && names.is_array() && i < names.size() && names[i].is_string())
            name = names[i].get<std::string>();
        rec.parts[name] = int(i);  // a later surface of the same name wins
    }
    return rec;
}

MaterialRef CustomDB::material_for(const std::string& texture, const std::string& part,
                                   const std::shared_ptr<const ModelMesh>& mesh, int surface) {
    Caches& c = caches();
    // The alpha list is filled by load_data, so it has to run before the lookup below or cut-out
    // textures would be cached as opaque.
    load_data();
    const bool tattoo = contains(part, "tatto");
    const bool double_sided = contains(part, "hair") || tattoo;
    const bool alpha = c.alpha.count(texture) > 0 || tattoo;
    // Without a texture, the colour comes from the surface itself, so the mesh address and surface
    // index keep such materials apart.
    std::string base = texture.empty()
                           ? "src:" + std::to_string(reinterpret_cast<uintptr_t>(mesh.get())) +
                                 ":" + std::to_string(surface)
                           : texture;
    // Both flags are part of the key because one texture can serve different parts: "a.png" on
    // hair, not listed as alpha, gives "a.png|1|0".
    std::string key = base + "|" + (double_sided ? "1" : "0") + "|" + (alpha ? "1" : "0");
    auto it = c.materials.find(key);
    if (it != c.materials.end()) return it->second;
    StandardMaterialParams p;
    p.roughness = 0.85f;
    p.specular = 0.25f;
    p.double_sided = double_sided;
    if (texture.empty()) {
        // The model's own material: its colour factor.
        if (mesh && surface >= 0 && size_t(surface) < mesh->surfaces.size())
            p.albedo = mesh->surfaces[size_t(surface)].base_color;
    } else {
        p.albedo_texture = load_texture(texture);
    }
    MaterialRef m = make_standard_material(p);
    if (alpha) m->alpha_cut = 0.4f;
    c.materials[key] = m;
    return m;
}

// Converts a surface once and returns a reference into the cache. An unknown model or surface
// index gives a shared empty set, which is not stored.
const SurfaceArrays& CustomDB::surface_arrays(const std::string& key, int surface) {
    static const SurfaceArrays none;
    Caches& c = caches();
    std::string ck = key + "|" + std::to_string(surface);
    auto it = c.arrays.find(ck);
    if (it != c.arrays.end()) return it->second;
    const CharacterSource& src = source(key);
    if (src.empty() || surface < 0 || size_t(surface) >= src.mesh->surfaces.size()) return none;
    return c.arrays[ck] = to_arrays(src.mesh->surfaces[size_t(surface)]);
}

// Joins several surfaces into one so that they can share a material. A single surface is returned
// as a copy of its cached arrays.
SurfaceArrays CustomDB::_merge(const std::string& key, const std::vector<int>& surfaces) {
    if (surfaces.size() == 1) return surface_arrays(key, surfaces.front());
    SurfaceArrays out;
    bool tangents = true;
    size_t quads = 0;  // influence quadruples per vertex, taken from the first surface
    bool first = true;
    for (int idx : surfaces) {
        const SurfaceArrays& a = surface_arrays(key, idx);
        if (first) quads = quads_per_vertex(a);
        first = false;
        // Indices count from the start of their own surface, so they are shifted by the vertices
        // already merged: after 100 vertices, index 5 becomes 105.
        const uint32_t base = uint32_t(out.positions.size());
        const size_t n = a.positions.size();
        out.positions.insert(out.positions.end(), a.positions.begin(), a.positions.end());
        // Optional arrays stay one per vertex: a surface lacking one fills in neutral values.
        auto append = [&](auto& dst, const auto& src, auto neutral) {
            if (src.size() == n)
                dst.insert(dst.end(), src.begin(), src.end());
            else
                dst.insert(dst.end(), n, neutral);
        };
        append(out.normals, a.normals, glm::vec3(0, 1, 0));
        append(out.uvs, a.uvs, glm::vec2(0.0f));
        // Tangents are all or nothing: one surface without them stops the collecting, and what was
        // gathered is cleared at the end.
        if (a.tangents.size() == n && tangents) {
            out.tangents.insert(out.tangents.end(), a.tangents.begin(), a.tangents.end());
        } else {
            tangents = false;
        }
        // Bone influences follow the first surface's count: extra quadruples are dropped,
        // missing ones weigh nothing.
        const size_t have = quads_per_vertex(a);
        for (size_t v = 0; v < n; v++)
            for (size_t q = 0; q < quads; q++) {
                bool ok = q < have;
                out.bones.push_back(ok ? a.bones[v * have + q] : glm::u16vec4(0));
                out.weights.push_back(ok ? a.weights[v * have + q] : glm::vec4(0.0f));
            }
        for (uint32_t i : a.indices)
            out.indices.push_back(i + base);
    }
    if (!tangents) out.tangents.clear();
    const size_t n = out.positions.size();
    if (out.normals.size() != n) out.normals.clear();
    if (out.uvs.size() != n) out.uvs.clear();
    return out;
}

// Sorts a copy of each part list, so the same parts in another order share one mesh. Model "m"
// with group "t.png" of hair and body gives "m|t.png:body,hair".
std::string CustomDB::signature(const std::string& key, const DressingPlan& plan) {
    std::string sig = key;
    for (const auto& [mat, parts] : plan) {  // std::map: keys already sorted
        std::vector<std::string> sorted = parts;
        std::sort(sorted.begin(), sorted.end());
        sig += "|" + mat + ":";
        for (size_t i = 0; i < sorted.size(); i++)
            sig += (i ? "," : "") + sorted[i];
    }
    return sig;
}

// Parts the model lacks are passed over, and a group with none left adds no surface. An unknown
// model therefore gives an empty mesh, not null.
std::shared_ptr<Mesh> CustomDB::build_mesh(const std::string& key, const DressingPlan& plan) {
    Caches& c = caches();
    std::string sig = signature(key, plan);
    auto it = c.meshes.find(sig);
    if (it != c.meshes.end()) return it->second;
    const CharacterSource& src = source(key);
    auto mesh = std::make_shared<Mesh>();
    for (const auto& [mat, parts] : plan) {
        std::vector<int> idx;
        if (!src.empty())
            for (const std::string& part : parts) {
                auto p = src.parts.find(part);
                if (p != src.parts.end()) idx.push_back(p->second);
            }
        if (idx.empty()) continue;
        SurfaceArrays merged = _merge(key, idx);
        // Text after '#' only tells groups with the same texture apart: "skin.png#2" loads
        // "skin.png". Without a '#', the whole name is used.
        std::string texture = mat.substr(0, mat.find('#'));
        std::string err;
        // The first listed part decides for the whole group whether it is drawn double-sided or as
        // a tattoo.
        if (!mesh->add_surface(merged, material_for(texture, parts.front(), src.mesh, idx.front()),
                               {}, &err))
            log_line("[char]", "custom: part group " + mat + " of " + key + " skipped: " + err);
    }
    // Empties the whole cache once it has grown past the limit. Meshes still in use live on
    // through their shared pointers.
    if (c.meshes.size() > MESH_CACHE_LIMIT) c.meshes.clear();
    c.meshes[sig] = mesh;
    return mesh;
}

// Also clears the loaded flag, so the next lookup reads the data file again. References obtained
// earlier from source or surface_arrays must not be used after this.
void CustomDB::reset() {
    caches() = Caches{};
}

size_t CustomDB::cached_meshes() {
    return caches().meshes.size();
}

}  // namespace vel
