/*
 * Reads a car's JSON layout and mesh parts into a shared CarModel, and makes the materials its
 * surfaces ask for by role name. load_car_model checks the name, parses the layout and then reads
 * each listed part and the wheel. A bad layout yields no model, while a bad part is reported and
 * left out. Models and role materials are kept in two process-wide maps without a lock, so calls
 * must not overlap between threads.
 */
#include "game/vehicles/car_model.h"

#include <cctype>
#include <cmath>
#include <set>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "game/world/model_format.h"

namespace vel {

namespace {

// Needs at least three finite numbers and ignores further elements. One bad component rejects the
// whole vector, so callers fall back to a default and never see a half-read point.
std::optional<glm::vec3> read_vec3(const Json& v) {
    if (!v.is_array() || v.size() < 3) return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (!v[size_t(i)].is_number() || !std::isfinite(v[size_t(i)].get<double>()))
            return std::nullopt;
    return glm::vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

// Each problem of a model is reported once per process, however many cars use it.
void report_once(const std::string& model, const std::string& problem) {
    static std::set<std::string> said;
    // The names that reach this have passed valid_model_name, which rules out the separator, so
    // two different pairs cannot form the same key.
    if (said.insert(model + "|" + problem).second) warnf("[game] car model {}: {}", model, problem);
}

// Surfaces without positions or indices, and those the mesh refuses, are skipped, so the result
// may be shorter than the input or empty.
std::vector<CarSurface> surfaces_of(const world::ModelData& data) {
    std::vector<CarSurface> out;
    for (const world::ModelSurface& s : data.surfaces) {
        if (s.positions.empty() || s.indices.empty()) continue;
        SurfaceArrays a;
        a.positions = s.positions;
        a.normals = s.normals;
        a.uvs = s.uvs;
        a.indices = s.indices;
        // Vertex colours are averaged into one colour per surface, with alpha counted as full.
        // Pure red and pure blue vertices in equal number give (0.5, 0, 0.5, 1). A surface without
        // colours keeps the default of CarSurface, which also avoids dividing by zero.
        glm::vec4 sum(0.0f);
        for (const auto& c : s.colors)
            sum += glm::vec4(c[0], c[1], c[2], 255.0f) / 255.0f;
        auto mesh = std::make_shared<Mesh>();
        if (!mesh->add_surface(a, nullptr)) continue;
        CarSurface cs;
        cs.mesh = std::move(mesh);
        cs.role = s.texture;
        if (!s.colors.empty()) cs.vertex_color = sum / float(s.colors.size());
        out.push_back(std::move(cs));
    }
    return out;
}

// No value means that the file is missing or unreadable; an empty list means that it was read but
// held no usable surface. A surface without a role is reported but kept.
std::optional<std::vector<CarSurface>> read_part(const std::string& model,
                                                 const std::string& part) {
    const std::string rel = "vehicles/" + model + "/" + part + ".ktm";
    auto bytes = os::read_file(os::res_path(rel));
    if (!bytes) {
        report_once(model, "part file " + rel + " is missing");
        return std::nullopt;
    }
    auto data = world::read_model(*bytes);
    if (!data) {
        report_once(model, "part file " + rel + " is not a readable model");
        return std::nullopt;
    }
    std::vector<CarSurface> s = surfaces_of(*data);
    for (const CarSurface& c : s)
        if (c.role.empty()) report_once(model, "part " + part + " has a surface without a role");
    return s;
}

std::map<std::string, CarModelRef>& model_cache() {
    static std::map<std::string, CarModelRef> cache;
    return cache;
}

std::map<std::string, MaterialRef>& material_cache() {
    static std::map<std::string, MaterialRef> cache;
    return cache;
}

// paint2 is the paint at 0.7 strength, so (1, 0.5, 0) becomes (0.7, 0.35, 0). A role without a
// branch, an empty one included, gets the surface's average vertex colour at 0.8. A new branch for
// a fixed role also needs an entry in KNOWN in car_material.
MaterialRef make_role_material(const std::string& role, const glm::vec3& paint,
                               const glm::vec4& vertex_color) {
    StandardMaterialParams p;
    p.roughness = 0.6f;
    if (role == "paint1") {
        p.albedo = glm::vec4(paint, 1.0f);
        p.roughness = 0.32f;
        p.specular = 0.8f;
    } else if (role == "paint2") {
        p.albedo = glm::vec4(paint * 0.7f, 1.0f);
        p.roughness = 0.35f;
    } else if (role == "glass") {
        p.albedo = {0.1f, 0.13f, 0.16f, 0.78f};
        p.transparent = true;
        p.double_sided = true;
        p.roughness = 0.2f;
        p.specular = 0.45f;
    } else if (role == "chrome") {
        p.albedo = {0.78f, 0.8f, 0.84f, 1.0f};
        p.metallic = 0.5f;
        p.roughness = 0.18f;
    } else if (role == "black") {
        p.albedo = {0.035f, 0.035f, 0.04f, 1.0f};
        p.roughness = 0.75f;
    } else if (role == "tyre") {
        p.albedo = {0.06f, 0.06f, 0.065f, 1.0f};
        p.roughness = 0.95f;
    } else if (role == "rim") {
        p.albedo = {0.72f, 0.73f, 0.76f, 1.0f};
        p.metallic = 0.4f;
        p.roughness = 0.3f;
    } else {
        p.albedo = glm::vec4(glm::vec3(vertex_color) * 0.8f, 1.0f);
    }
    return make_standard_material(p);
}

}  // namespace

// The name becomes both a folder and a file name, so dots and slashes are refused and it stays a
// single path component.
bool valid_model_name(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

// Fails only when the JSON, the bounds, or the parts or dummies object is unusable; other bad
// values get defaults. problems may be null and receives only missing wheel points.
std::optional<CarLayout> parse_car_layout(std::string_view text,
                                          std::vector<std::string>* problems) {
    auto j = parse_json_object(text);
    if (!j) return std::nullopt;
    const Json& bounds = json_at(*j, "bounds");
    const Json& parts = json_at(*j, "parts");
    const Json& dummies = json_at(*j, "dummies");
    auto lo = read_vec3(json_at(bounds, "min"));
    auto hi = read_vec3(json_at(bounds, "max"));
    if (!lo || !hi || !parts.is_object() || !dummies.is_object()) return std::nullopt;
    CarLayout l;
    // Sorting each axis accepts a file whose min and max are swapped.
    l.bounds_min = glm::min(*lo, *hi);
    l.bounds_max = glm::max(*lo, *hi);
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        // The wheel is not a body part with a pivot; load_car_model reads it separately into
        // CarModel::wheel.
        if (it.key() == "wheel") continue;
        auto pivot = read_vec3(json_at(it.value(), "pivot"));
        l.parts.push_back({it.key(), pivot.value_or(glm::vec3(0.0f))});
    }
    const double r = json_real(*j, "wheel_radius", 0.34);
    // Out-of-range values, and NaN, which fails both comparisons, become 0.34. The radius has to
    // be settled before the wheel loop, which uses it for the height of missing points.
    l.wheel_radius = r > 0.05 && r < 2.0 ? float(r) : 0.34f;
    const double k = json_real(*j, "scale", 1.0);
    l.scale = k > 0.1 && k < 10.0 ? float(k) : 1.0f;
    if (auto s = read_vec3(json_at(dummies, "ped_frontseat"))) l.seat = *s;
    // A missing wheel point is taken from the bounds: a quarter of the length in from each
    // end, just inside the sides, one wheel radius above the bottom.
    const float len = l.bounds_max.z - l.bounds_min.z;
    for (size_t i = 0; i < WHEEL_DUMMIES.size(); ++i) {
        if (auto p = read_vec3(json_at(dummies, WHEEL_DUMMIES[i]))) {
            l.wheels[i] = *p;
            continue;
        }
        if (problems)
            problems->push_back(std::string("wheel dummy ") + WHEEL_DUMMIES[i] + " is missing");
        // The order is front left, front right, rear left, rear right, with the front at the
        // lowest z. For x from -0.9 to 0.9 and z from -2 to 2, the missing front left wheel lands
        // at x -0.738 and z -1.12.
        const bool left = i % 2 == 0, front = i < 2;
        const float x = (left ? l.bounds_min.x : l.bounds_max.x) * 0.82f;
        const float z = front ? l.bounds_min.z + 0.22f * len : l.bounds_max.z - 0.22f * len;
        l.wheels[i] = {x, l.bounds_min.y + l.wheel_radius, z};
    }
    return l;
}

// Returns null for a refused name or an unusable layout. Otherwise callers asking for the same
// name share one model.
CarModelRef load_car_model(const std::string& name) {
    if (!valid_model_name(name)) return nullptr;
    auto& cache = model_cache();
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const std::string rel = "vehicles/" + name + "/" + name + ".json";
    auto text = os::read_file(os::res_path(rel));
    std::vector<std::string> problems;
    std::optional<CarLayout> layout = text ? parse_car_layout(*text, &problems) : std::nullopt;
    if (!layout) {
        report_once(name,
                    text ? "layout " + rel + " is malformed" : "layout " + rel + " is missing");
        return nullptr;  // not cached: a later request may find the folder installed
    }
    for (const std::string& p : problems)
        report_once(name, p);
    auto m = std::make_shared<CarModel>();
    m->name = name;
    m->layout = *layout;
    for (const CarLayout::Part& p : layout->parts)
        if (auto s = read_part(name, p.name)) m->parts.push_back({p.name, p.pivot, std::move(*s)});
    if (auto w = read_part(name, "wheel")) m->wheel = std::move(*w);
    // A model is cached even when some of its parts failed to load, so a part file added later is
    // picked up only after clear_car_caches.
    cache[name] = m;
    return m;
}

// Models still held through a CarModelRef live on, and the next request reads the files again.
// Problems already reported stay silent.
void clear_car_caches() {
    model_cache().clear();
    material_cache().clear();
}

bool is_light_role(std::string_view role) {
    return role == "hlight" || role == "tlight";
}

// Any role other than hlight gets the red of the tail lights, so check is_light_role first.
glm::vec3 light_emission(std::string_view role) {
    return role == "hlight" ? glm::vec3(1.0f, 0.95f, 0.8f) : glm::vec3(1.0f, 0.05f, 0.03f);
}

// Starts dark, with zero emission energy. The material is not put into material_cache, unlike
// those of car_material.
MaterialRef make_light_material(std::string_view role) {
    StandardMaterialParams p;
    p.roughness = 0.6f;
    p.albedo = role == "hlight" ? glm::vec4(0.9f, 0.9f, 0.85f, 1.0f)
                                : glm::vec4(0.45f, 0.02f, 0.02f, 1.0f);
    p.emission_energy = 0.0f;
    return make_standard_material(p);
}

// The key holds only what affects the result: the paint for the two paint roles, the vertex colour
// for unknown roles, and the bare role for the rest. Paint (0.5, 0.1, 0) gives
// "paint1:0.500,0.100,0.000". Colours equal to three decimals share the material made for the
// first of them.
MaterialRef car_material(const std::string& role, const glm::vec3& paint,
                         const glm::vec4& vertex_color) {
    static const std::set<std::string> KNOWN = {"glass", "chrome", "black", "tyre", "rim"};
    std::string key = role;
    if (role == "paint1" || role == "paint2")
        key += fmt::format(":{:.3f},{:.3f},{:.3f}", paint.r, paint.g, paint.b);
    else if (!KNOWN.count(role))
        key = fmt::format("other:{:.3f},{:.3f},{:.3f}", vertex_color.r, vertex_color.g,
                          vertex_color.b);
    auto& cache = material_cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    MaterialRef m = make_role_material(role, paint, vertex_color);
    cache[key] = m;
    return m;
}

}  // namespace vel
