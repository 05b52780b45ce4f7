/*
 * Connects scene-tree nodes to the RenderScene of the nearest RenderWorld above them. Entering the
 * tree takes a handle and registers the node with the world; RenderWorld::sync then walks the
 * registered nodes, lets each push its state through that handle, and copies camera data into the
 * viewports. Leaving the tree or being destroyed gives the handle back and unregisters. World and
 * nodes hold raw pointers to each other, so whichever goes first must clear the other's pointer.
 */
#include "engine/render/render_nodes.h"

#include <algorithm>

namespace vel {

namespace {
// The search starts at the parent, so a RenderWorld nested in another is not its own result, and
// the nearest one wins.
RenderWorld* find_world(Node* n) {
    for (Node* p = n->parent(); p; p = p->parent())
        if (auto* w = dynamic_cast<RenderWorld*>(p)) return w;
    return nullptr;
}
}  // namespace

// A scene passed in is only borrowed and must outlive the world and its registered nodes; without
// one the world makes and owns its own.
RenderWorld::RenderWorld(std::string name, RenderScene* scene) : Node3D(std::move(name)) {
    if (!scene) {
        owned_ = std::make_unique<RenderScene>();
        scene = owned_.get();
    }
    scene_ = scene;
}

RenderWorld::~RenderWorld() {
    // Nodes that outlive the world then find world_ null and return early from detach or
    // _exit_tree instead of reaching into a destroyed world.
    for (VisualNode3D* n : nodes_)
        n->world_ = nullptr;
    for (Camera3D* c : cameras_)
        c->world_ = nullptr;
}

void RenderWorld::sync() {
    // Most nodes have nothing to push: the time goes to fetching them, so fetch ahead.
    const size_t count = nodes_.size();
    for (size_t i = 0; i < count; ++i) {
#if defined(__GNUC__)
        // The bound keeps the look-ahead inside nodes_; the last eight rounds simply fetch nothing
        // ahead.
        if (i + 8 < count) {
            const VisualNode3D* ahead = nodes_[i + 8];
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->layers);
            __builtin_prefetch(reinterpret_cast<const char*>(&ahead->layers) + 64);
        }
#endif
        VisualNode3D* n = nodes_[i];
        n->sync_to(*scene_);
        // Set only after sync_to returns, because the derived overrides still test synced_ after
        // calling the base version.
        n->synced_ = true;
    }
    auto drive = [&](Viewport* vp, const Camera3D* cam) {
        if (!vp) return;
        vp->camera = cam->data();
        // Only a viewport without a scene gets this one, so an owner may point it at another
        // scene.
        if (!vp->scene) vp->scene = scene_;
    };
    for (Camera3D* c : cameras_)
        if (c->target) drive(c->target, c);
    // A camera with its own target was handled above and must not move the main viewport too.
    if (camera_ && !camera_->target) drive(viewport, camera_);
}

std::vector<Viewport*> RenderWorld::camera_targets() const {
    std::vector<Viewport*> out;
    for (Camera3D* c : cameras_)
        if (c->target) out.push_back(c->target);
    return out;
}

VisualNode3D::~VisualNode3D() {
    // Harmless after _exit_tree has already run, since detach returns at once when world_ is null.
    detach();
}

void VisualNode3D::detach() {
    if (!world_) return;
    // Lights and instances live in separate pools whose ids look alike, so the handle must go back
    // to the pool it came from.
    if (light_)
        world_->scene().light_free(id_);
    else
        world_->scene().instance_free(id_);
    id_ = 0;
    auto& v = world_->nodes_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    world_ = nullptr;
}

void VisualNode3D::_enter_tree() {
    world_ = find_world(this);
    if (!world_) return;
    on_attach(world_->scene());
    // The new handle starts with the scene's defaults, so the next sync has to push everything,
    // whatever an earlier attachment had pushed.
    synced_ = false;
    world_->nodes_.push_back(this);
}

void VisualNode3D::_exit_tree() {
    detach();
}

namespace {
bool same_range(const VisibilityRange& a, const VisibilityRange& b) {
    return a.begin == b.begin && a.end == b.end && a.begin_margin == b.begin_margin &&
           a.end_margin == b.end_margin;
}
}  // namespace

void VisualNode3D::sync_to(RenderScene& s) {
    // One serial stands for both placement and visibility, so the two are pushed together.
    if (!synced_ || placement_serial() != pushed_serial_) {
        s.instance_set_transform(id_, global_transform());
        s.instance_set_visible(id_, is_visible_in_tree());
        pushed_serial_ = placement_serial();
    }
    if (!synced_ || !same_range(visibility_range, pushed_range_)) {
        s.instance_set_visibility_range(id_, visibility_range);
        pushed_range_ = visibility_range;
    }
    if (!synced_ || layers != pushed_layers_) {
        s.instance_set_layers(id_, layers);
        pushed_layers_ = layers;
    }
}

void VisualNode3D::push_material_override(RenderScene& s, const MaterialRef& m,
                                          const Material*& pushed) {
    // Compares identity, not content: the scene shares the same material object, so only a switch
    // to another one needs a push.
    if (synced_ && m.get() == pushed) return;
    s.instance_set_material_override(id_, m);
    pushed = m.get();
}

void MeshInstance3D::sync_to(RenderScene& s) {
    VisualNode3D::sync_to(s);
    if (!synced_ || mesh.get() != pushed_mesh_) {
        s.instance_set_mesh(id_, mesh);
        pushed_mesh_ = mesh.get();
    }
    push_material_override(s, material_override, pushed_material_);
    // Passed at each sync; the scene compares the palettes itself and copies only a changed one.
    s.instance_update_bones(id_, bones);
}

void MultiMeshInstance3D::sync_to(RenderScene& s) {
    VisualNode3D::sync_to(s);
    if (!synced_ || multimesh.get() != pushed_multimesh_) {
        s.instance_set_multimesh(id_, multimesh);
        pushed_multimesh_ = multimesh.get();
    }
    push_material_override(s, material_override, pushed_material_);
}

LightData DirectionalLight3D::light_data() const {
    LightData d;
    d.type = light_type();
    d.transform = global_transform();
    d.color = color;
    d.energy = energy;
    d.visible = is_visible_in_tree();
    return d;
}

void DirectionalLight3D::sync_to(RenderScene& s) {
    // Leaves out the base sync_to on purpose: its instance setters would take this light's id for
    // an instance id and could alter an unrelated instance. The light's data is pushed whole at
    // each sync.
    s.light_set(id_, light_data());
}

void OmniLight3D::sync_to(RenderScene& s) {
    LightData d = light_data();
    d.range = range;
    d.attenuation = attenuation;
    s.light_set(id_, d);
}

Camera3D::~Camera3D() {
    _exit_tree();
}

void Camera3D::make_current() {
    // Remembered even outside a world, and never cleared, so the camera takes over again whenever
    // it enters a tree.
    want_current_ = true;
    if (world_) world_->camera_ = this;
}

bool Camera3D::is_current() const {
    return world_ && world_->camera_ == this;
}

void Camera3D::_enter_tree() {
    world_ = find_world(this);
    if (!world_) return;
    world_->cameras_.push_back(this);
    // The first untargeted camera becomes current by default; a later one replaces it only if
    // make_current was called on it.
    if (!target && (want_current_ || !world_->camera_)) world_->camera_ = this;
}

void Camera3D::_exit_tree() {
    if (!world_) return;
    // No other camera is promoted. Until one becomes current, sync leaves the main viewport with
    // the last camera data it received.
    if (world_->camera_ == this) world_->camera_ = nullptr;
    auto& v = world_->cameras_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    world_ = nullptr;
}

}  // namespace vel
