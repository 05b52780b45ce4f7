#pragma once
// Multi-instance mesh data: one mesh drawn many times with a transform, a colour and a custom
// vec4 per instance, in one instanced draw per surface. A CPU-side value any thread may build;
// once handed to a scene it is changed on the main thread only. The device uploads the
// instance table at first use and again after any change.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/mesh.h"

namespace vel {

class MultiMesh {
  public:
    static constexpr int FLOATS_PER_INSTANCE = 20;  // 3 transform rows, colour, custom

    explicit MultiMesh(MeshRef mesh = {}) : mesh_(std::move(mesh)) {}
    ~MultiMesh();
    MultiMesh(const MultiMesh&) = delete;
    MultiMesh& operator=(const MultiMesh&) = delete;

    void set_mesh(MeshRef mesh);
    const MeshRef& mesh() const { return mesh_; }

    // Resizes the table; new instances are identity, white, custom zero.
    void set_instance_count(int count);
    int instance_count() const { return count_; }
    // Out-of-range indices are ignored (getters give defaults).
    void set_instance_transform(int i, const Transform3D& t);
    Transform3D instance_transform(int i) const;
    void set_instance_color(int i, const glm::vec4& c);
    glm::vec4 instance_color(int i) const;
    void set_instance_custom(int i, const glm::vec4& c);
    glm::vec4 instance_custom(int i) const;

    // Bounds in the multi-mesh's space: the custom box when set, else the union of the mesh box
    // under every instance transform (recomputed lazily after changes).
    void set_custom_aabb(const AABB& box) {
        custom_aabb_ = box;
        shape_changed();
    }
    void clear_custom_aabb() {
        custom_aabb_ = {};
        shape_changed();
    }
    const AABB& aabb() const;
    bool has_custom_aabb() const { return custom_aabb_.valid; }

    const std::vector<float>& instance_data() const { return data_; }
    uint64_t version() const { return version_; }

    // Grows whenever the mesh, the instance count, an instance transform or the custom box
    // changes: whatever the bounds and the drawing of the whole depend on (colours and customs
    // do not count).
    uint64_t shape_version() const { return shape_version_; }
    // Scenes that cache bounds mark the multi-meshes they were given; a shape change of a marked
    // one also grows the process-wide epoch, so a scene whose epoch did not move knows that
    // none of its multi-meshes changed shape without looking at each.
    void mark_used_by_scene() { used_by_scene_.store(true, std::memory_order_relaxed); }
    static uint64_t shape_epoch() { return shape_epoch_.load(std::memory_order_relaxed); }

    struct GpuState {
        uint32_t instance_vbo = 0;
        std::vector<uint32_t> vaos;  // one per mesh surface
        uint64_t uploaded_version = 0;
        const void* vao_mesh = nullptr;  // the mesh upload the VAOs were made for
        uint64_t vao_mesh_version = 0;
        uint64_t bytes = 0;
        GpuReleaseQueueRef release;
    };
    GpuState& gpu() { return gpu_; }

  private:
    void changed() {
        ++version_;
        aabb_dirty_ = true;
        shape_changed();
    }
    void shape_changed() {
        ++shape_version_;
        if (used_by_scene_.load(std::memory_order_relaxed))
            shape_epoch_.fetch_add(1, std::memory_order_relaxed);
    }
    MeshRef mesh_;
    int count_ = 0;
    std::vector<float> data_;
    AABB custom_aabb_;
    mutable AABB aabb_;
    mutable bool aabb_dirty_ = true;
    mutable uint64_t aabb_mesh_version_ = 0;
    uint64_t version_ = 1;
    uint64_t shape_version_ = 1;
    std::atomic<bool> used_by_scene_{false};
    static std::atomic<uint64_t> shape_epoch_;
    GpuState gpu_;
};

using MultiMeshRef = std::shared_ptr<MultiMesh>;

}  // namespace vel
