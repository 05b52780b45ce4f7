/*
 * Turns the light rows of a model into world-space entries and builds what is shown from them. The
 * entries gathered from several instances can go both to lamps_from_lights, which picks the street
 * lamps, and to make_corona_mesh, which puts one quad per entry into a single multimesh. Neither
 * changes the entries.
 */
#include "game/streaming/coronas.h"

#include <cmath>

#include <glm/common.hpp>

#include "engine/core/log.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/shader.h"

namespace vel::streaming {

// Derives a repeatable offset in [0, 14) from the position. x = 100, z = 0 gives 7.1; x = -100
// gives -7.1, which the added 14 turns into 6.9.
float light_phase(float x, float z) {
    double ph = std::fmod(double(x) * 0.071 + double(z) * 0.113, 14.0);
    if (ph < 0.0) ph += 14.0;
    // A tiny negative value can round up to 14 itself.
    return ph >= 14.0 ? 0.0f : float(ph);
}

// A row is x, y, z in the instance's space, three colour values, a and b; values past the eighth
// are ignored. A bad row is skipped alone, and out is appended to, so calls for several instances
// can share it.
void add_instance_lights(const Json& lights, const Transform3D& instance, float phase,
                         std::vector<LightEntry>& out) {
    if (!lights.is_array()) return;
    for (const Json& l : lights) {
        if (!l.is_array() || l.size() < 8) continue;
        float v[8];
        bool ok = true;
        for (size_t i = 0; i < 8 && ok; ++i) {
            ok = l[i].is_number();
            if (ok) v[i] = l[i].get<float>();
            // Catches numbers too large for a float, such as 1e39.
            ok = ok && std::isfinite(v[i]);
        }
        if (!ok) continue;
        LightEntry e;
        e.position = instance.xform({v[0], v[1], v[2]});
        e.color = {v[3], v[4], v[5]};
        e.a = v[6];
        e.b = v[7];
        e.phase = phase;
        out.push_back(e);
    }
}

std::vector<Lamp> lamps_from_lights(std::span<const LightEntry> lights) {
    std::vector<Lamp> lamps;
    for (const LightEntry& l : lights)
        if (l.b < STREET_LAMP_MAX_B)
            lamps.push_back({l.position, glm::mix(l.color, LAMP_WARM, LAMP_WARM_BLEND)});
    return lamps;
}

namespace {

MeshRef corona_quad(MaterialRef material) {
    SurfaceArrays q;
    q.positions = {
        {-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
    q.normals.assign(4, {0.0f, 0.0f, 1.0f});
    q.uvs = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    q.indices = {0, 1, 2, 0, 2, 3};
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(q, std::move(material));
    return mesh;
}

}  // namespace

MultiMeshRef make_corona_mesh(std::span<const LightEntry> lights, const std::string& shader_path) {
    if (lights.empty()) return nullptr;
    std::string error;
    ShaderRef shader = Shader::load(shader_path, &error);
    if (!shader) warnf("[stream] corona shader not loaded: {}", error);
    auto material = std::make_shared<Material>(shader);
    material->set_param("fade_end", CORONA_FADE_END);
    // Adding light without writing depth lets overlapping coronas sum up whatever their drawing
    // order.
    material->blend = BlendMode::Add;
    material->depth_write = false;
    material->double_sided = true;

    auto mm = std::make_shared<MultiMesh>(corona_quad(material));
    mm->set_instance_count(int(lights.size()));
    AABB box;
    for (size_t i = 0; i < lights.size(); ++i) {
        const LightEntry& l = lights[i];
        mm->set_instance_transform(int(i), Transform3D(l.position));
        mm->set_instance_color(int(i), glm::vec4(l.color, 1.0f));
        // The shader gets the values that differ per light as instance data; the fourth component
        // stays zero.
        mm->set_instance_custom(int(i), {l.a, l.b, l.phase, 0.0f});
        box.add(l.position);
    }
    // The quads grow with distance and face the camera: culling needs room around the lights.
    mm->set_custom_aabb(box.grown(10.0f));
    return mm;
}

}  // namespace vel::streaming
