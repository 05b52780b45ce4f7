#pragma once
// Collision shapes, shared by any number of bodies through shared_ptr.
//
// A shape is immutable once built. Building one touches no world, so every factory here may be
// called from any thread (collision files are decoded and their triangle meshes built on
// workers); the result is then handed to the main thread, which adds bodies using it. A shape
// stays alive as long as a body or a caller holds it.
//
// Triangle meshes own copies of their vertices and indices, so the caller's buffers may go
// away at once.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/glm.hpp>

class btCollisionShape;
class btConvexShape;

namespace vel {

class CollisionShape {
  public:
    enum class Kind { BOX, SPHERE, CAPSULE, TRIANGLE_MESH };

    ~CollisionShape();
    CollisionShape(const CollisionShape&) = delete;
    CollisionShape& operator=(const CollisionShape&) = delete;

    Kind kind() const { return kind_; }
    bool is_convex() const { return kind_ != Kind::TRIANGLE_MESH; }
    size_t triangle_count() const { return indices_.size() / 3; }

    // Engine-internal access for the physics module. bt_convex() is null for triangle meshes.
    btCollisionShape* bt_shape() const { return shape_.get(); }
    btConvexShape* bt_convex() const;

    // Box of the given half extents (each above 0), centred on the body origin.
    static std::shared_ptr<CollisionShape> box(const glm::vec3& half_extents);
    static std::shared_ptr<CollisionShape> sphere(float radius);
    // Upright capsule centred on the body origin. `height` is the full height including both
    // rounded ends; it is raised to 2 x radius when smaller.
    static std::shared_ptr<CollisionShape> capsule(float radius, float height);

    // Static triangle mesh (for static bodies only). Indices come in threes; null when there
    // is no triangle or an index is outside the vertex list.
    static std::shared_ptr<CollisionShape> triangle_mesh(std::span<const glm::vec3> vertices,
                                                         std::span<const uint32_t> indices);
    // Triangle soup: every three corners make one triangle (a trailing partial triangle is
    // dropped). Null when there is no whole triangle.
    static std::shared_ptr<CollisionShape> triangle_soup(std::span<const glm::vec3> corners);

  private:
    struct MeshData;
    explicit CollisionShape(Kind kind);

    Kind kind_;
    std::vector<float> vertices_;
    std::vector<int32_t> indices_;
    std::unique_ptr<MeshData> mesh_;
    std::unique_ptr<btCollisionShape> shape_;
};

using ShapeRef = std::shared_ptr<const CollisionShape>;

}  // namespace vel
