/*
 * Turns weapon model files into renderable meshes and builds the muzzle flash shape. A request by
 * id is checked, read and parsed, then weapon_model_from adds the surfaces with their role's
 * material and finds the front point. Models, materials and the flash mesh stay in function
 * statics, so repeated requests share one object.
 */
#include "game/characters/weapon_model.h"

#include <cmath>
#include <map>

#include "engine/core/log.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "engine/render/material.h"

namespace vel {

namespace {

// Any role other than metal or wood gets the dark look, cached under its own name.
MaterialRef role_material(const std::string& role) {
    static std::map<std::string, MaterialRef> cache;
    MaterialRef& m = cache[role];
    if (m) return m;
    StandardMaterialParams p;
    if (role == "metal") {
        p.albedo = {0.16f, 0.16f, 0.18f, 1.0f};
        p.metallic = 0.6f;
        p.roughness = 0.35f;
    } else if (role == "wood") {
        p.albedo = {0.42f, 0.25f, 0.13f, 1.0f};
        p.roughness = 0.6f;
    } else {
        p.albedo = {0.075f, 0.075f, 0.08f, 1.0f};
        p.roughness = 0.7f;
    }
    m = make_standard_material(p);
    return m;
}

}  // namespace

std::optional<WeaponModel> weapon_model_from(const world::ModelData& data) {
    auto mesh = std::make_shared<Mesh>();
    float front = INFINITY;
    for (const world::ModelSurface& s : data.surfaces)
        for (const glm::vec3& p : s.positions)
            front = std::min(front, p.z);
    glm::vec3 sum(0.0f);
    int n = 0;
    for (const world::ModelSurface& s : data.surfaces) {
        if (s.positions.empty() || s.indices.empty()) continue;
        SurfaceArrays a;
        a.positions = s.positions;
        a.normals = s.normals;
        a.uvs = s.uvs;
        a.indices = s.indices;
        if (!mesh->add_surface(a, role_material(s.texture))) continue;
        // Forward is -Z, so the smallest z is the front. Averaging the vertices within 0.002 of it
        // gives a point amid the front face instead of one corner: with the front at -0.400, a
        // vertex at -0.399 counts and one at -0.390 does not.
        for (const glm::vec3& p : s.positions)
            if (p.z <= front + 0.002f) {
                sum += p;
                ++n;
            }
    }
    if (mesh->surface_count() == 0 || n == 0) return std::nullopt;
    return WeaponModel{std::move(mesh), sum / float(n)};
}

WeaponModelRef weapon_model(const std::string& id) {
    static std::map<std::string, WeaponModelRef> cache;
    // These ids return before the cache and the log, so asking for bare fists stays silent.
    if (id == "fist" || id.empty() || id.find('/') != std::string::npos ||
        id.find("..") != std::string::npos)
        return nullptr;
    auto found = cache.find(id);
    if (found != cache.end()) return found->second;
    const std::string rel = "weapons/" + id + ".ktm";
    WeaponModelRef model;
    if (auto bytes = os::read_file(os::res_path(rel), 16u << 20)) {
        if (auto data = world::read_model(*bytes))
            if (auto m = weapon_model_from(*data)) model = std::make_shared<WeaponModel>(*m);
    }
    if (!model)
        logf("[game]", "weapon model {} is missing or damaged: the hands hold nothing", rel);
    // A null result is stored too, so a bad file is tried and logged once per id.
    cache[id] = model;
    return model;
}

MeshRef muzzle_flash_mesh() {
    static MeshRef mesh;
    if (mesh) return mesh;
    StandardMaterialParams p;
    p.albedo = {1.0f, 0.78f, 0.45f, 0.9f};
    p.emission = {1.0f, 0.78f, 0.45f};
    p.emission_energy = 3.0f;
    p.unshaded = true;
    p.transparent = true;
    // The quads have no thickness and must show from both sides.
    p.double_sided = true;
    SurfaceArrays a;
    // Three crossed quads: a star 12 cm across and 16 cm long, reaching forward (-Z).
    const float r = 0.06f, len = 0.16f;
    const glm::vec3 quads[3][4] = {
        {{-r, 0, 0}, {r, 0, 0}, {r, 0, -len}, {-r, 0, -len}},
        {{0, -r, 0}, {0, r, 0}, {0, r, -len}, {0, -r, -len}},
        {{-r, -r * 0.7f, -len * 0.3f},
         {r, -r * 0.7f, -len * 0.3f},
         {r, r * 0.7f, -len * 0.3f},
         {-r, r * 0.7f, -len * 0.3f}},
    };
    for (const auto& q : quads) {
        // Each quad has its own four vertices and flat normal. The second starts at base 4, giving
        // triangles 4, 5, 6 and 4, 6, 7.
        const uint32_t base = uint32_t(a.positions.size());
        const glm::vec3 n = glm::normalize(glm::cross(q[1] - q[0], q[2] - q[0]));
        for (int i = 0; i < 4; ++i) {
            a.positions.push_back(q[i]);
            a.normals.push_back(n);
            a.uvs.push_back({i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f});
        }
        a.indices.insert(a.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    mesh = std::make_shared<Mesh>();
    mesh->add_surface(a, make_standard_material(p));
    return mesh;
}

}  // namespace vel
