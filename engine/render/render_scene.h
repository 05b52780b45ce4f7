#pragma once
// The flat render scene: it owns instances (a mesh or a multi-mesh placed in the world) and
// lights, addressed by small handles, and turns a camera into a sorted list of draws. Nodes
// (render_nodes.h) hold handles and push their transforms here. Culling, visibility ranges
// and level-of-detail choice happen here, the same for every device, so the null device counts
// exactly what the GL device draws. Main thread only.
//
// Draw order key (64 bits, ascending): blended flag, render priority, then for opaque draws
// material id and mesh/surface, for blended draws distance (far first) then material.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/environment.h"
#include "engine/render/material.h"
#include "engine/render/multimesh.h"

namespace vel {

using RenderId = uint32_t;  // 0 is no object

struct CameraData {
    Transform3D transform;  // looks along -z of its basis
    float fov = 70.0f;      // vertical, degrees
    // 0.25 m: a 24-bit depth buffer then still parts the pavement from the ground and the
    // window panes from their walls a few hundred metres away (no z-fighting stripes).
    float near = 0.25f;
    float far = 4000.0f;

    glm::mat4 view() const;
    glm::mat4 projection(float aspect) const;
    glm::vec3 position() const { return transform.origin; }
};

// Hidden nearer than begin or farther than end (0 = no limit) from the camera to the centre of
// the object's bounds. The margins make the switch sticky: a shown object stays shown until it
// leaves the range widened by the margins, a hidden one waits until it is inside the range
// narrowed by them.
struct VisibilityRange {
    float begin = 0.0f;
    float end = 0.0f;
    float begin_margin = 0.0f;
    float end_margin = 0.0f;
    bool active() const { return begin > 0.0f || end > 0.0f; }
};

enum class LightType : uint8_t { Directional, Omni };

struct LightData {
    LightType type = LightType::Directional;
    Transform3D transform;  // directional lights shine along -z of the basis
    glm::vec3 color{1.0f};
    float energy = 1.0f;
    float range = 5.0f;  // omni only
    float attenuation = 1.0f;
    bool visible = true;
};

struct DrawItem {
    uint64_t key = 0;
    uint32_t instance = 0;  // slot in the scene
    int surface = 0;
    Mesh* mesh = nullptr;
    MultiMesh* multimesh = nullptr;
    Material* material = nullptr;  // nullptr: the device's default material
    uint32_t first_index = 0;
    uint32_t index_count = 0;
    int lod = -1;  // -1 full list, else the reduced list's position
    uint32_t instances = 1;
    float depth = 0.0f;
    Transform3D transform;
    const std::vector<glm::mat4>* bones = nullptr;
};

struct CullResult {
    std::vector<DrawItem> items;
    int objects = 0;  // instances with at least one draw
    int culled_frustum = 0;
    int culled_range = 0;
};

class RenderScene {
  public:
    RenderScene();
    ~RenderScene();
    RenderScene(const RenderScene&) = delete;
    RenderScene& operator=(const RenderScene&) = delete;

    RenderId instance_create();
    void instance_free(RenderId id);
    bool instance_exists(RenderId id) const;
    int instance_count() const { return live_instances_; }
    // Each setter ignores an id that does not exist.
    void instance_set_mesh(RenderId id, MeshRef mesh);
    void instance_set_multimesh(RenderId id, MultiMeshRef mm);
    void instance_set_transform(RenderId id, const Transform3D& t);
    void instance_set_visible(RenderId id, bool on);
    void instance_set_material_override(RenderId id, MaterialRef m);
    void instance_set_visibility_range(RenderId id, const VisibilityRange& r);
    void instance_set_layers(RenderId id, uint32_t layers);
    // Skinning palette: one matrix per bone (model space of the mesh), empty for none.
    void instance_set_bones(RenderId id, std::vector<glm::mat4> palette);
    // The same from a palette the caller keeps: copied only when it differs from the current one
    // (reusing the scene's storage).
    void instance_update_bones(RenderId id, const std::vector<glm::mat4>& palette);
    // World bounds of the instance now (invalid without geometry).
    AABB instance_aabb(RenderId id) const;

    RenderId light_create(LightType type);
    void light_free(RenderId id);
    void light_set(RenderId id, const LightData& data);
    const LightData* light(RenderId id) const;

    // "--no-vis-range": when off, visibility ranges are ignored everywhere.
    void set_visibility_ranges_enabled(bool on) { vis_ranges_enabled_ = on; }
    bool visibility_ranges_enabled() const { return vis_ranges_enabled_; }
    // Level-of-detail threshold in pixels of projected error; larger picks coarser lists,
    // 0 always draws the full lists.
    void set_lod_threshold(float px) { lod_threshold_ = px; }
    float lod_threshold() const { return lod_threshold_; }

    // The scene's own environment (a viewport may override it).
    EnvironmentRef environment = std::make_shared<Environment>();

    // What a camera sees in a viewport of that size: culled, ranged, LOD-chosen and sorted.
    // vis_state holds the viewport's sticky visibility-range state (grown as needed).
    void cull(const CameraData& cam, int width, int height, uint32_t cull_mask,
              std::vector<uint32_t>& vis_state, CullResult& out) const;
    // Visible lights: directional ones first, then omni lights nearest to the camera.
    void collect_lights(const glm::vec3& camera_pos, std::vector<const LightData*>& dir,
                        std::vector<const LightData*>& omni) const;

    static int pick_lod(const Surface& s, float pixels_per_metre, float threshold_px);

  private:
    struct Instance;
    struct Light;
    struct CullEntry;
    Instance* get(RenderId id);
    const Instance* get(RenderId id) const;
    Light* get_light(RenderId id);
    void update_mask(uint32_t slot);
    // Brings the cached world box and drawability of a slot up to date with its geometry.
    void refresh_bounds(uint32_t slot) const;
    std::vector<Instance> instances_;
    // Hot culling state, one per instance slot: what cull reads for every instance.
    mutable std::vector<CullEntry> cull_;
    std::vector<uint32_t> free_instances_;
    std::vector<Light> lights_;
    std::vector<uint32_t> free_lights_;
    int live_instances_ = 0;
    bool vis_ranges_enabled_ = true;
    float lod_threshold_ = 1.0f;
};

}  // namespace vel
