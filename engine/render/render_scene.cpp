/*
 * Stores the instances and lights of a 3D world and turns them, for one camera, into a sorted list
 * of draw items. Callers hold ids made of a slot and a generation; setters look the id up and
 * ignore it when it is stale. Each instance has a full record in instances_ and a compact one in
 * cull_ at the same index, and the setters keep the two in step. Setters only mark world boxes as
 * stale; cull rebuilds them through refresh_bounds, then tests layers, range and frustum, picks
 * levels of detail and builds the sort keys.
 */
#include "engine/render/render_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

namespace vel {

namespace {

// An id has the slot plus one in its low 24 bits and the generation in the 8 bits above.
constexpr uint32_t SLOT_BITS = 24;
constexpr uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;

RenderId make_id(uint32_t slot, uint32_t gen) {
    // Storing slot + 1 keeps the low bits nonzero. Slot 5 in generation 2 gives 0x02000006.
    return (gen << SLOT_BITS) | (slot + 1);
}
uint32_t id_slot(RenderId id) {
    // Low bits of zero wrap round to 0xffffffff, which the callers' size check then rejects.
    return (id & SLOT_MASK) - 1;
}
uint32_t id_gen(RenderId id) {
    return id >> SLOT_BITS;
}
// Clears a (new or freed) instance or light slot for reuse, alive under the next generation:
// 8 bits that skip 0, so no live id is ever 0 and a stale id no longer matches.
template <class Slot>
Slot& renew(Slot& s) {
    // Read before the slot is cleared, as the new generation follows from the old one: 4 becomes
    // 5, and 255 wraps to 0 and is then stored as 1.
    uint32_t gen = (s.gen + 1) & 0xffu;
    s = Slot{};
    s.gen = gen == 0 ? 1 : gen;
    s.alive = true;
    return s;
}

uint32_t float_bits(float f) {
    uint32_t u;
    // For floats that are not negative, the bit patterns sort like the values: 1.0 is 0x3f800000
    // and 2.0 is 0x40000000. Negative input would break that order, so it becomes 0.
    f = std::max(f, 0.0f);
    std::memcpy(&u, &f, 4);
    return u;
}

float max_scale(const Transform3D& t) {
    // With uneven scaling the longest axis counts, so the on-screen error is overestimated rather
    // than underestimated and the finer level is kept.
    return std::max({glm::length(t.basis[0]), glm::length(t.basis[1]), glm::length(t.basis[2])});
}

// vis_state entries: generation << 2 | state, state 1 shown, 2 hidden, 0 unknown.
constexpr uint32_t VIS_SHOWN = 1, VIS_HIDDEN = 2;

bool same_bits(const AABB& a, const AABB& b) {
    // Compares the bytes of each member, which leaves out any padding in the struct. Values that
    // are equal but differ in bits, such as 0 and -0, only cost a needless rebuild.
    return a.valid == b.valid && std::memcmp(&a.min, &b.min, sizeof a.min) == 0 &&
           std::memcmp(&a.max, &b.max, sizeof a.max) == 0;
}

bool same_bits(const Transform3D& a, const Transform3D& b) {
    return std::memcmp(&a.basis, &b.basis, sizeof a.basis) == 0 &&
           std::memcmp(&a.origin, &b.origin, sizeof a.origin) == 0;
}

}  // namespace

// The full record, which cull reads only for instances that pass its tests. Fields that cull_
// mirrors (layers, visible, range) must be changed through the setters, or the two records drift
// apart.
struct RenderScene::Instance {
    uint32_t gen = 0;
    bool alive = false;
    MeshRef mesh;
    MultiMeshRef multimesh;
    Transform3D transform;
    bool visible = true;
    MaterialRef material_override;
    VisibilityRange range;
    uint32_t layers = 1;
    std::vector<glm::mat4> bones;
    // The geometry's own box at the last bounds check.
    mutable AABB local_box;
};

// What cull needs of every instance, kept small and contiguous. The world box is cached and
// rebuilt only when the transform, the geometry binding or the geometry's bounds change.
struct RenderScene::CullEntry {
    uint32_t mask = 0;           // the instance's layers while it is alive and visible, else 0
    uint32_t gen = 0;            // the instance's generation (for the viewports' range state)
    bool stale = true;           // transform or geometry binding changed since the box was built
    bool drawable = false;       // has surfaces, instances and a valid box (as of the last check)
    bool multi = false;          // draws a multi-mesh
    bool ranged = false;         // range.active()
    uint64_t epoch = 0;          // MultiMesh::shape_epoch() at the last check (multi-meshes)
    const Mesh* mesh = nullptr;  // the multi-mesh's mesh to watch for new versions, if any
    uint64_t mesh_version = 0;
    glm::vec3 min{0.0f}, max{0.0f};  // world box
    VisibilityRange range;
};

// Freed lights keep their slot and generation, so that renew can count on from it.
struct RenderScene::Light {
    uint32_t gen = 0;
    bool alive = false;
    LightData data;
};

glm::mat4 CameraData::view() const {
    // The view matrix takes world space to camera space, the inverse of the camera's own
    // placement.
    return transform.inverse().to_mat4();
}

glm::mat4 CameraData::projection(float aspect) const {
    // The limits keep the perspective division finite: near stays above zero, far stays beyond
    // near, and neither the angle nor the aspect can collapse to zero.
    float n = std::max(near, 1e-4f);
    float f = std::max(far, n * 1.001f);
    return glm::perspective(glm::radians(std::clamp(fov, 1.0f, 179.0f)), std::max(aspect, 1e-4f), n,
                            f);
}

RenderScene::RenderScene() = default;
RenderScene::~RenderScene() = default;

RenderScene::Instance* RenderScene::get(RenderId id) {
    if (id == 0) return nullptr;
    uint32_t slot = id_slot(id);
    if (slot >= instances_.size()) return nullptr;
    Instance& in = instances_[slot];
    // The generation check turns away ids whose slot was freed and given to another instance.
    return in.alive && in.gen == id_gen(id) ? &in : nullptr;
}

const RenderScene::Instance* RenderScene::get(RenderId id) const {
    return const_cast<RenderScene*>(this)->get(id);
}

RenderId RenderScene::instance_create() {
    uint32_t slot;
    if (!free_instances_.empty()) {
        slot = free_instances_.back();
        // Freed slots are reused before the arrays grow, which keeps the range that cull walks
        // short.
        free_instances_.pop_back();
    } else {
        // The highest slot handed out is SLOT_MASK - 2, so slot + 1 still fits in 24 bits. When
        // full, the result is 0, the id that the lookups treat as no instance.
        if (instances_.size() >= SLOT_MASK - 1) return 0;
        slot = uint32_t(instances_.size());
        instances_.emplace_back();
        // Grown together with instances_, because both are indexed by the same slot.
        cull_.emplace_back();
    }
    Instance& in = renew(instances_[slot]);
    // The entry is reset before update_mask runs, since the reset would otherwise wipe the new
    // mask and the instance would never be drawn.
    cull_[slot] = CullEntry{};
    cull_[slot].gen = in.gen;
    update_mask(slot);
    ++live_instances_;
    return make_id(slot, in.gen);
}

void RenderScene::instance_free(RenderId id) {
    Instance* in = get(id);
    if (!in) return;
    // Clearing the record drops its references and marks it dead, but the generation must survive:
    // starting again from zero would let old ids match a later occupant.
    uint32_t gen = in->gen;
    *in = Instance{};
    in->gen = gen;
    // A default entry has mask 0, so cull skips the free slot without looking at the instance.
    cull_[id_slot(id)] = CullEntry{};
    free_instances_.push_back(id_slot(id));
    --live_instances_;
}

bool RenderScene::instance_exists(RenderId id) const {
    return get(id) != nullptr;
}

void RenderScene::update_mask(uint32_t slot) {
    const Instance& in = instances_[slot];
    // Folds life, visibility and layers into one word, so that cull rejects an instance with a
    // single test. It must run after a change to any of the three.
    cull_[slot].mask = in.alive && in.visible ? in.layers : 0u;
}

void RenderScene::instance_set_mesh(RenderId id, MeshRef mesh) {
    if (auto* in = get(id)) {
        in->mesh = std::move(mesh);
        // An instance draws either a mesh or a multi-mesh, so setting one releases the other, even
        // when the new reference is empty.
        in->multimesh.reset();
        CullEntry& c = cull_[id_slot(id)];
        c.multi = false;
        c.stale = true;
    }
}
void RenderScene::instance_set_multimesh(RenderId id, MultiMeshRef mm) {
    if (auto* in = get(id)) {
        // Has to come before the move below, which empties mm.
        if (mm) mm->mark_used_by_scene();
        in->multimesh = std::move(mm);
        in->mesh.reset();
        CullEntry& c = cull_[id_slot(id)];
        // An empty reference leaves multi false, so cull takes the entry through refresh_bounds
        // each time, which finds no geometry and keeps it undrawable.
        c.multi = in->multimesh != nullptr;
        c.stale = true;
    }
}
void RenderScene::instance_set_transform(RenderId id, const Transform3D& t) {
    if (auto* in = get(id)) {
        // Compared before the assignment overwrites the old value; pushing an identical transform
        // keeps the cached world box.
        if (!same_bits(in->transform, t)) cull_[id_slot(id)].stale = true;
        in->transform = t;
    }
}
void RenderScene::instance_set_visible(RenderId id, bool on) {
    if (auto* in = get(id)) {
        in->visible = on;
        update_mask(id_slot(id));
    }
}
void RenderScene::instance_set_material_override(RenderId id, MaterialRef m) {
    if (auto* in = get(id)) in->material_override = std::move(m);
}
void RenderScene::instance_set_visibility_range(RenderId id, const VisibilityRange& r) {
    if (auto* in = get(id)) {
        in->range = r;
        CullEntry& c = cull_[id_slot(id)];
        c.range = r;
        // Computed once here, so that cull can skip the distance work for instances without a
        // range.
        c.ranged = r.active();
    }
}
void RenderScene::instance_set_layers(RenderId id, uint32_t layers) {
    if (auto* in = get(id)) {
        in->layers = layers;
        update_mask(id_slot(id));
    }
}
void RenderScene::instance_set_bones(RenderId id, std::vector<glm::mat4> palette) {
    if (auto* in = get(id)) in->bones = std::move(palette);
}
void RenderScene::instance_update_bones(RenderId id, const std::vector<glm::mat4>& palette) {
    auto* in = get(id);
    if (!in) return;
    // The size is compared first so that memcmp reads equal lengths, and two empty palettes count
    // as equal without touching their data pointers.
    if (in->bones.size() == palette.size() &&
        (palette.empty() ||
         std::memcmp(in->bones.data(), palette.data(), palette.size() * sizeof(glm::mat4)) == 0))
        return;
    in->bones = palette;
}

// Brings one cull entry up to date with its geometry. It is const because cull is, and so writes
// only cached state. The local box is fetched anew, but the costlier world box is rebuilt only if
// the entry is stale or the local box differs from the one last used.
void RenderScene::refresh_bounds(uint32_t slot) const {
    const Instance& in = instances_[slot];
    CullEntry& c = cull_[slot];
    const AABB* local = nullptr;
    if (in.multimesh) {
        const MultiMesh& mm = *in.multimesh;
        // Recorded so that cull can skip this entry while the epoch stands still.
        c.epoch = MultiMesh::shape_epoch();
        const Mesh* mesh = mm.mesh().get();
        const bool has_surfaces = mesh && mesh->surface_count() > 0;
        // Meshes only gain surfaces, and a custom box does not depend on the mesh: then the
        // mesh's later versions cannot change the outcome and need no watching.
        c.mesh = mesh && !(has_surfaces && mm.has_custom_aabb()) ? mesh : nullptr;
        c.mesh_version = mesh ? mesh->version() : 0;
        if (has_surfaces && mm.instance_count() > 0) local = &mm.aabb();
    } else if (in.mesh) {
        // Plain meshes need no version to watch, as cull calls this function for them every time.
        c.mesh = nullptr;
        if (in.mesh->surface_count() > 0) local = &in.mesh->cull_aabb();
    }
    if (!local) {
        c.drawable = false;
        // Forgotten so that geometry appearing later is not compared with an outdated box.
        in.local_box = {};
        c.stale = true;  // look again at the next cull, as the geometry may gain surfaces
        return;
    }
    if (c.stale || !same_bits(*local, in.local_box)) {
        in.local_box = *local;
        const AABB w = local->transformed(in.transform);
        c.min = w.min;
        c.max = w.max;
        c.drawable = w.valid;
    }
    c.stale = false;
}

AABB RenderScene::instance_aabb(RenderId id) const {
    const Instance* in = get(id);
    if (!in) return {};
    // Worked out on the spot rather than read from the cull cache, so a change made since the last
    // cull already shows. An instance without geometry, like an unknown id, gives an invalid box.
    if (in->mesh) return in->mesh->cull_aabb().transformed(in->transform);
    if (in->multimesh) return in->multimesh->aabb().transformed(in->transform);
    return {};
}

RenderId RenderScene::light_create(LightType type) {
    uint32_t slot;
    if (!free_lights_.empty()) {
        slot = free_lights_.back();
        free_lights_.pop_back();
    } else {
        slot = uint32_t(lights_.size());
        lights_.emplace_back();
    }
    Light& l = renew(lights_[slot]);
    // The type is set here and nowhere else; light_set puts it back after copying new data.
    l.data.type = type;
    return make_id(slot, l.gen);
}

RenderScene::Light* RenderScene::get_light(RenderId id) {
    if (id == 0) return nullptr;
    uint32_t slot = id_slot(id);
    if (slot >= lights_.size()) return nullptr;
    Light& l = lights_[slot];
    return l.alive && l.gen == id_gen(id) ? &l : nullptr;
}

void RenderScene::light_free(RenderId id) {
    if (Light* l = get_light(id)) {
        // Enough to make the id invalid at once; renew clears the data and moves the generation on
        // when the slot is reused.
        l->alive = false;
        free_lights_.push_back(id_slot(id));
    }
}

void RenderScene::light_set(RenderId id, const LightData& data) {
    // The type is fixed when the light is made.
    if (Light* l = get_light(id)) {
        LightType type = l->data.type;
        l->data = data;
        l->data.type = type;
    }
}

const LightData* RenderScene::light(RenderId id) const {
    const Light* l = const_cast<RenderScene*>(this)->get_light(id);
    return l ? &l->data : nullptr;
}

// Fills both lists with pointers into the scene's own light data, so they must be used before
// lights are added, changed or freed. Lights that are hidden or have no positive energy are left
// out, and directional ones keep slot order.
void RenderScene::collect_lights(const glm::vec3& cam, std::vector<const LightData*>& dir,
                                 std::vector<const LightData*>& omni) const {
    dir.clear();
    omni.clear();
    for (const auto& l : lights_) {
        if (!l.alive || !l.data.visible || l.data.energy <= 0.0f) continue;
        (l.data.type == LightType::Directional ? dir : omni).push_back(&l.data);
    }
    std::stable_sort(omni.begin(), omni.end(), [&](const LightData* a, const LightData* b) {
        // Sorts by distance to the edge of the light's reach, not to its centre. A light 10 m away
        // with range 8 scores 2 and comes before one 5 m away with range 1, which scores 4. Inside
        // the reach the score is negative.
        float da = glm::length(a->transform.origin - cam) - a->range;
        float db = glm::length(b->transform.origin - cam) - b->range;
        return da < db;
    });
}

int RenderScene::pick_lod(const Surface& s, float pixels_per_metre, float threshold_px) {
    // -1 stands for the full-detail surface, used when no level is good enough or when the
    // threshold switches levels off.
    int pick = -1;
    if (threshold_px <= 0.0f) return pick;
    // The last level that passes wins, so the list has to run from fine to coarse. With thresholds
    // 0.01 and 0.05 at 50 pixels per metre, the errors are 0.5 and 2.5 pixels; a limit of 1 pixel
    // picks level 0.
    for (size_t i = 0; i < s.lods.size(); ++i)
        if (s.lods[i].threshold * pixels_per_metre <= threshold_px) pick = int(i);
    return pick;
}

// Fills out with the sorted draws of one camera. vis_state carries the range decisions from one
// call to the next, so each view needs its own vector, passed again every time.
void RenderScene::cull(const CameraData& cam, int width, int height, uint32_t cull_mask,
                       std::vector<uint32_t>& vis_state, CullResult& out) const {
    out.items.clear();
    out.objects = out.culled_frustum = out.culled_range = 0;
    // Leaves an empty result for a view without area, before the aspect ratio would divide by
    // zero.
    if (width <= 0 || height <= 0) return;
    const glm::mat4 vp = cam.projection(float(width) / float(height)) * cam.view();
    const Frustum frustum = Frustum::from_matrix(vp);
    const glm::vec3 eye = cam.position();
    // The camera looks along its negative z axis.
    const glm::vec3 forward = -glm::normalize(cam.transform.basis[2]);
    // Pixels per metre of error at distance 1 m.
    const float px_at_1m =
        float(height) / (2.0f * std::tan(glm::radians(std::clamp(cam.fov, 1.0f, 179.0f)) * 0.5f));
    // New entries start at 0, the unknown state, and the vector never shrinks, so that earlier
    // decisions stay in place.
    if (vis_state.size() < instances_.size()) vis_state.resize(instances_.size(), 0);

    const uint64_t epoch = MultiMesh::shape_epoch();
    const size_t n = cull_.size();
    // A multi-mesh instance's box stays valid while no multi-mesh changed shape (the epoch) and
    // its mesh kept its version. The mesh versions are checked first in a loop of independent
    // loads, which the processor overlaps far better than inside the culling loop.
    for (uint32_t slot = 0; slot < n; ++slot) {
        // Only marks the entry as stale; the loop below does the rebuilding.
        CullEntry& c = cull_[slot];
        if ((c.mask & cull_mask) && c.multi && !c.stale && c.epoch == epoch && c.mesh &&
            c.mesh->version() != c.mesh_version)
            c.stale = true;
    }
    for (uint32_t slot = 0; slot < n; ++slot) {
        CullEntry& c = cull_[slot];
        if (!(c.mask & cull_mask)) continue;  // free, hidden or on other layers
        // Plain meshes are checked at each cull, because nothing signals a change of their box;
        // while it stays the same, the check ends at a comparison.
        if (!c.multi || c.stale || c.epoch != epoch) refresh_bounds(slot);
        if (!c.drawable) continue;
        const AABB box{c.min, c.max, true};

        uint32_t& vs = vis_state[slot];
        if (vis_ranges_enabled_ && c.ranged) {
            float d = glm::length(box.center() - eye);
            // A state stored under another generation belongs to an earlier occupant of the slot
            // and counts as unknown.
            uint32_t state = (vs >> 2) == c.gen ? (vs & 3u) : 0u;
            const VisibilityRange& r = c.range;
            bool shown;
            // The margins give hysteresis, so an object near a limit does not flicker. With end
            // 100 and end_margin 10, a shown object stays until 110 and a hidden one returns at
            // 90; with no earlier state the plain limit of 100 decides. An end of 0 or less means
            // no far limit.
            if (state == VIS_SHOWN) {
                shown = d >= r.begin - r.begin_margin && (r.end <= 0 || d <= r.end + r.end_margin);
            } else if (state == VIS_HIDDEN) {
                shown = d >= r.begin + r.begin_margin && (r.end <= 0 || d <= r.end - r.end_margin);
            } else {
                shown = d >= r.begin && (r.end <= 0 || d <= r.end);
            }
            // Written before the frustum test, so the state keeps following the distance while the
            // object is off screen.
            vs = (c.gen << 2) | (shown ? VIS_SHOWN : VIS_HIDDEN);
            if (!shown) {
                ++out.culled_range;
                continue;
            }
        }
        if (!frustum.intersects(box)) {
            ++out.culled_frustum;
            continue;
        }

        const Instance& in = instances_[slot];
        // Neither pointer can be null here: refresh_bounds marks an entry drawable only when it
        // found a mesh with surfaces, and setting new geometry makes the entry stale.
        Mesh* mesh = in.mesh ? in.mesh.get() : in.multimesh->mesh().get();
        const uint32_t count = in.multimesh ? uint32_t(in.multimesh->instance_count()) : 1u;
        // Measured to the nearest point of the box, so the part closest to the eye decides the
        // detail. The lower bound avoids dividing by zero when the eye is inside the box.
        const float dist = std::max(box.distance_to(eye), std::max(cam.near, 1e-3f));
        // For a height of 1080 and a fov of 90 degrees px_at_1m is 540; at 10 m and scale 2 that
        // makes 108 pixels per metre of local error.
        const float ppm = px_at_1m / dist * max_scale(in.transform);
        const float depth = glm::dot(box.center() - eye, forward);
        bool any = false;
        for (int si = 0; si < mesh->surface_count(); ++si) {
            const Surface& s = mesh->surface(si);
            // An override replaces the material of every surface. The result may still be null,
            // which the key below treats as priority 0 and id 0.
            Material* mat = in.material_override ? in.material_override.get() : s.material.get();
            DrawItem d;
            d.instance = slot;
            d.surface = si;
            d.mesh = mesh;
            d.multimesh = in.multimesh.get();
            d.material = mat;
            d.lod = pick_lod(s, ppm, lod_threshold_);
            // A level is a range of the index data; the full surface starts at index 0.
            d.first_index = d.lod < 0 ? 0 : s.lods[size_t(d.lod)].first;
            d.index_count = d.lod < 0 ? s.index_count : s.lods[size_t(d.lod)].count;
            d.instances = count;
            d.depth = depth;
            d.transform = in.transform;
            // Borrowed from the instance, as the mesh pointers are, so the items must be used
            // before the scene changes.
            d.bones = in.bones.empty() ? nullptr : &in.bones;
            const bool blended = mat && mat->blended();
            // Shifts the priority from -128..127 to 0..255 so that it fits 8 bits and sorts as an
            // unsigned number; 0 becomes 128.
            const uint64_t prio =
                uint64_t(std::clamp(mat ? mat->render_priority : 0, -128, 127) + 128);
            const uint64_t mat_id = mat ? mat->id() : 0;
            if (!blended) {
                // From the top: priority in bits 55 to 62, material in 32 to 54, mesh in 8 to 31,
                // surface in 0 to 7. Draws that share a material, then a mesh, end up side by
                // side. Ids are cut to their fields, so two that clash only mix their groups.
                d.key = (prio << 55) | ((mat_id & 0x7fffffu) << 32) |
                        ((uint64_t(mesh->id()) & 0xffffffu) << 8) | uint64_t(si & 0xff);
            } else {
                // Bit 63 puts blended draws after all opaque ones. Within a priority the inverted
                // depth sorts far before near, as blending needs: depth 2 gives 0xbfffffff and
                // depth 1 gives 0xc07fffff, so depth 2 is drawn first. The material only breaks
                // ties.
                d.key = (1ull << 63) | (prio << 55) |
                        (uint64_t(0xffffffffu - float_bits(depth)) << 23) | (mat_id & 0x7fffffu);
            }
            out.items.push_back(d);
            any = true;
        }
        // Counts instances, not surfaces.
        if (any) ++out.objects;
    }
    // Stable by key; a short list (the usual case) sorts in place without the merge buffer.
    auto& items = out.items;
    if (items.size() <= 64) {
        for (size_t i = 1; i < items.size(); ++i) {
            // An item already in order is left alone, which spares copying it when the list is
            // nearly sorted.
            if (!(items[i].key < items[i - 1].key)) continue;
            DrawItem d = items[i];
            size_t j = i;
            // The strict comparison stops at an equal key, so equal items keep their order, as
            // stable_sort does for longer lists.
            for (; j > 0 && d.key < items[j - 1].key; --j)
                items[j] = items[j - 1];
            items[j] = d;
        }
    } else {
        std::stable_sort(items.begin(), items.end(),
                         [](const DrawItem& a, const DrawItem& b) { return a.key < b.key; });
    }
}

}  // namespace vel
