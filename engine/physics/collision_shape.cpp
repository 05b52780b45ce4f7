/*
 * Builds Bullet shapes behind shared pointers, raising sizes that are too small and refusing
 * meshes whose indices do not fit. A triangle mesh is copied into the object first, because Bullet
 * reads those arrays in place for as long as the shape lives.
 */
#include "engine/physics/collision_shape.h"

#include <algorithm>

#include <btBulletCollisionCommon.h>

namespace vel {

// Holds only pointers into vertices_ and indices_, so neither vector may change once the mesh is
// built.
struct CollisionShape::MeshData {
    btTriangleIndexVertexArray array;
};

CollisionShape::CollisionShape(Kind kind) : kind_(kind) {}
// Defined here because the unique_ptr members need the complete MeshData and Bullet types to
// delete them.
CollisionShape::~CollisionShape() = default;

btConvexShape* CollisionShape::bt_convex() const {
    return is_convex() ? static_cast<btConvexShape*>(shape_.get()) : nullptr;
}

std::shared_ptr<CollisionShape> CollisionShape::box(const glm::vec3& half_extents) {
    glm::vec3 h = glm::max(half_extents, glm::vec3(1e-3f));
    std::shared_ptr<CollisionShape> s(new CollisionShape(Kind::BOX));
    s->shape_ = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
    return s;
}

std::shared_ptr<CollisionShape> CollisionShape::sphere(float radius) {
    std::shared_ptr<CollisionShape> s(new CollisionShape(Kind::SPHERE));
    s->shape_ = std::make_unique<btSphereShape>(std::max(radius, 1e-3f));
    return s;
}

std::shared_ptr<CollisionShape> CollisionShape::capsule(float radius, float height) {
    radius = std::max(radius, 1e-3f);
    // With radius 0.34 and height 1.8 the straight part is 1.12; height 0.5 is raised to 0.68,
    // which leaves 0.
    height = std::max(height, 2.0f * radius);
    std::shared_ptr<CollisionShape> s(new CollisionShape(Kind::CAPSULE));
    // Bullet's capsule height is the straight part between the two half spheres.
    s->shape_ = std::make_unique<btCapsuleShape>(radius, height - 2.0f * radius);
    return s;
}

std::shared_ptr<CollisionShape> CollisionShape::triangle_mesh(std::span<const glm::vec3> vertices,
                                                              std::span<const uint32_t> indices) {
    size_t tris = indices.size() / 3;
    if (tris == 0 || vertices.empty() || vertices.size() > size_t(INT32_MAX)) return nullptr;
    // Bullet does not check indices against the vertex count, so one outside the list would read
    // past the array.
    for (size_t i = 0; i < tris * 3; ++i)
        if (indices[i] >= vertices.size()) return nullptr;

    std::shared_ptr<CollisionShape> s(new CollisionShape(Kind::TRIANGLE_MESH));
    s->vertices_.resize(vertices.size() * 3);
    for (size_t i = 0; i < vertices.size(); ++i) {
        s->vertices_[i * 3 + 0] = vertices[i].x;
        s->vertices_[i * 3 + 1] = vertices[i].y;
        s->vertices_[i * 3 + 2] = vertices[i].z;
    }
    s->indices_.assign(indices.begin(), indices.begin() + std::ptrdiff_t(tris * 3));

    btIndexedMesh part;
    part.m_numTriangles = int(tris);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(s->indices_.data());
    part.m_triangleIndexStride = 3 * sizeof(int32_t);
    part.m_numVertices = int(vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(s->vertices_.data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    s->mesh_ = std::make_unique<MeshData>();
    s->mesh_->array.addIndexedMesh(part, PHY_INTEGER);
    // The two flags ask for quantized box compression and for the tree to be built now.
    s->shape_ = std::make_unique<btBvhTriangleMeshShape>(&s->mesh_->array, true, true);
    return s;
}

std::shared_ptr<CollisionShape> CollisionShape::triangle_soup(std::span<const glm::vec3> corners) {
    // Seven corners give n = 6, so the seventh is dropped.
    size_t n = corners.size() / 3 * 3;
    std::vector<uint32_t> idx(n);
    for (size_t i = 0; i < n; ++i)
        idx[i] = uint32_t(i);
    return triangle_mesh(corners.first(n), idx);
}

}  // namespace vel
