// Fuzz target: glTF binary import must reject or accept any bytes without a fault. Seeds are
// small valid skinned, animated models so mutations reach the accessor and skin checks.
#include <cstddef>
#include <cstdint>

#include "engine/anim/glb_writer.h"
#include "engine/anim/scene_template.h"

// Import alone is not enough: a bad joint, index or key count that slips through would fault only
// when used. Accepted models are therefore instantiated, skinned and sampled. Refused input is a
// normal result, and both paths return 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto tpl = vel::import_glb({data, size});
    if (tpl) {
        vel::SceneInstance inst = vel::instantiate(tpl);
        for (const auto& h : inst.mesh_holders) {
            auto palette = inst.palette(h);
            for (const auto& s : h.mesh->surfaces)
                vel::skin_surface(s, palette);
        }
        for (const auto& a : tpl->animations) {
            for (const auto& t : a.tracks) {
                // Both samplers run on every track whatever its path, so each must cope with
                // values meant for the other.
                vel::sample_rotation(t, a.length * 0.5f);
                vel::sample_vec3(t, a.length * 0.3f);
            }
        }
    }
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    using namespace vel;
    GlbWriter w;
    int root = w.add_node("root", -1);
    BoneTransform t;
    t.position = {0, 1, 0};
    int tip = w.add_node("tip", root, t);
    ModelMesh m;
    MeshSurface s;
    s.name = "part";
    s.influences = 4;
    for (int i = 0; i < 3; i++) {
        s.positions.push_back({float(i), float(i % 2), 0});
        s.normals.push_back({0, 0, 1});
        s.uvs.push_back({0, 0});
        uint16_t j[4] = {0, 1, 0, 0};
        float wt[4] = {0.5f, 0.5f, 0, 0};
        s.joints.insert(s.joints.end(), j, j + 4);
        s.weights.insert(s.weights.end(), wt, wt + 4);
    }
    s.indices = {0, 1, 2};
    m.surfaces.push_back(s);
    int holder = w.add_node("mesh", -1);
    // No inverse bind matrices are given, so this seed takes the path where a skin leaves them
    // out.
    w.set_node_mesh(holder, w.add_mesh(m), w.add_skin("skin", {root, tip}, {}));
    Animation a;
    a.name = "clip";
    Track tr;
    tr.node = tip;
    tr.path = TrackPath::Rotation;
    tr.interpolation = Interpolation::CubicSpline;
    tr.times = {0, 1};
    // Two keys with a tangent on each side make six values. They are in x, y, z, w order: first
    // the identity, then roughly a quarter turn about z.
    tr.values = {glm::vec4(0), glm::vec4(0, 0, 0, 1),       glm::vec4(0),
                 glm::vec4(0), glm::vec4(0, 0, 0.7f, 0.7f), glm::vec4(0)};
    a.tracks.push_back(tr);
    w.add_animation(a);
    auto bytes = w.finish();
    // The buffer is local and is freed on return, so the pointer is good only during this call.
    add(bytes.data(), bytes.size());
}
