#pragma once
// Thin scene-tree nodes over a RenderScene: each holds a handle and pushes its global
// transform and visibility to the scene when RenderWorld::sync() runs (once per frame, before
// rendering); instances push only what changed since their last sync. A node finds its
// RenderWorld among its ancestors when it enters the tree; a node outside any RenderWorld draws
// nothing. Main thread only.
#include "engine/core/node3d.h"
#include "engine/render/render_scene.h"
#include "engine/render/viewport.h"

namespace vel {

class VisualNode3D;
class Camera3D;

// The root of a 3D world: owns (or borrows) the scene and drives one main viewport.
class RenderWorld : public Node3D {
  public:
    explicit RenderWorld(std::string name = "World", RenderScene* scene = nullptr);
    ~RenderWorld() override;
    RenderScene& scene() { return *scene_; }
    // The viewport the current camera drives (set by the owner of the window).
    Viewport* viewport = nullptr;
    Camera3D* current_camera() const { return camera_; }
    // Pushes every registered node's state into the scene, the current camera's into the main
    // viewport and each targeted camera's into its own viewport.
    void sync();
    // The viewports that targeted cameras drive (mirrors, in camera order): the frame renders
    // them before the main viewport, so their pictures are current when it draws them.
    std::vector<Viewport*> camera_targets() const;
    // Visual nodes (instances and lights) registered in the world.
    size_t node_count() const { return nodes_.size(); }

  private:
    friend class VisualNode3D;
    friend class Camera3D;
    std::unique_ptr<RenderScene> owned_;
    RenderScene* scene_;
    std::vector<VisualNode3D*> nodes_;
    std::vector<Camera3D*> cameras_;
    Camera3D* camera_ = nullptr;
};

class VisualNode3D : public Node3D {
  public:
    using Node3D::Node3D;
    ~VisualNode3D() override;
    RenderWorld* world() const { return world_; }
    VisibilityRange visibility_range;
    uint32_t layers = 1;

  protected:
    void _enter_tree() override;
    void _exit_tree() override;
    friend class RenderWorld;
    // Instances: pushes the transform, visibility, range and layers that changed since the last
    // sync (everything at the first sync after attaching).
    virtual void sync_to(RenderScene& scene);
    virtual void on_attach(RenderScene&) {}
    void detach();  // frees the handle (an instance or a light) and leaves the world
    // Instances with a material override: pushes it when it changed since the last sync.
    void push_material_override(RenderScene& s, const MaterialRef& m, const Material*& pushed);
    RenderWorld* world_ = nullptr;
    RenderId id_ = 0;
    bool light_ = false;
    bool synced_ = false;  // pushed once since attaching (the pushed_* below are valid)
    uint32_t pushed_serial_ = 0;
    uint32_t pushed_layers_ = 0;
    VisibilityRange pushed_range_;
};

class MeshInstance3D : public VisualNode3D {
  public:
    using VisualNode3D::VisualNode3D;
    MeshRef mesh;
    MaterialRef material_override;
    std::vector<glm::mat4> bones;  // skinning palette, written by the animation each frame

  protected:
    void on_attach(RenderScene& s) override { id_ = s.instance_create(); }
    void sync_to(RenderScene& s) override;

  private:
    // What the scene holds (so no other object can take these addresses meanwhile).
    const Mesh* pushed_mesh_ = nullptr;
    const Material* pushed_material_ = nullptr;
};

class MultiMeshInstance3D : public VisualNode3D {
  public:
    using VisualNode3D::VisualNode3D;
    MultiMeshRef multimesh;
    MaterialRef material_override;

  protected:
    void on_attach(RenderScene& s) override { id_ = s.instance_create(); }
    void sync_to(RenderScene& s) override;

  private:
    const MultiMesh* pushed_multimesh_ = nullptr;  // held by the scene meanwhile
    const Material* pushed_material_ = nullptr;
};

class DirectionalLight3D : public VisualNode3D {
  public:
    using VisualNode3D::VisualNode3D;
    glm::vec3 color{1.0f};
    float energy = 1.0f;

  protected:
    void on_attach(RenderScene& s) override {
        id_ = s.light_create(light_type());
        light_ = true;
    }
    void sync_to(RenderScene& s) override;
    virtual LightType light_type() const { return LightType::Directional; }
    LightData light_data() const;  // what this node's light shows now
};

class OmniLight3D : public DirectionalLight3D {
  public:
    using DirectionalLight3D::DirectionalLight3D;
    float range = 5.0f;
    float attenuation = 1.0f;

  protected:
    void sync_to(RenderScene& s) override;
    LightType light_type() const override { return LightType::Omni; }
};

class Camera3D : public Node3D {
  public:
    using Node3D::Node3D;
    ~Camera3D() override;
    float fov = 70.0f;
    float near = 0.25f;  // see CameraData
    float far = 4000.0f;
    // When set (before the camera enters the tree), the camera always drives this viewport (a
    // mirror) and never the main one; otherwise it drives the main viewport while current.
    Viewport* target = nullptr;
    void make_current();
    bool is_current() const;
    CameraData data() const { return {global_transform(), fov, near, far}; }

  protected:
    void _enter_tree() override;
    void _exit_tree() override;

  private:
    friend class RenderWorld;
    RenderWorld* world_ = nullptr;
    bool want_current_ = false;
};

}  // namespace vel
