/*
 * Keeps the per-instance data of a mesh drawn many times as one flat float array and queues its
 * GPU names for release on destruction. Setters write into the array and raise the version, which
 * tells the device to upload it again. A change of mesh, count or transform also marks the cached
 * bounds dirty, and they are merged again only when next asked for.
 */
#include "engine/render/multimesh.h"

namespace vel {

std::atomic<uint64_t> MultiMesh::shape_epoch_{1};

namespace {
constexpr int F = MultiMesh::FLOATS_PER_INSTANCE;
void write_default(float* p) {
    const float d[F] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    for (int k = 0; k < F; ++k)
        p[k] = d[k];
}
}  // namespace

MultiMesh::~MultiMesh() {
    if (!gpu_.release) return;
    // Only the buffer carries a byte count; the vertex arrays pass 0, so the device takes the
    // upload off its total once.
    gpu_.release->push({GpuObject::Buffer, gpu_.instance_vbo, gpu_.bytes});
    for (uint32_t v : gpu_.vaos)
        gpu_.release->push({GpuObject::VertexArray, v, 0});
}

void MultiMesh::set_mesh(MeshRef mesh) {
    mesh_ = std::move(mesh);
    changed();
}

void MultiMesh::set_instance_count(int count) {
    if (count < 0) count = 0;
    data_.resize(size_t(count) * F);
    // Runs from the old count, so count_ must be updated after it. Growing from 2 to 5 fills
    // instances 2, 3 and 4; shrinking fills none.
    for (int i = count_; i < count; ++i)
        write_default(data_.data() + size_t(i) * F);
    count_ = count;
    changed();
}

void MultiMesh::set_instance_transform(int i, const Transform3D& t) {
    if (i < 0 || i >= count_) return;
    float* p = data_.data() + size_t(i) * F;
    // Rows of the 3x4 affine matrix: row r = (basis[0][r], basis[1][r], basis[2][r], origin[r]).
    for (int r = 0; r < 3; ++r) {
        p[r * 4 + 0] = t.basis[0][r];
        p[r * 4 + 1] = t.basis[1][r];
        p[r * 4 + 2] = t.basis[2][r];
        p[r * 4 + 3] = t.origin[r];
    }
    changed();
}

Transform3D MultiMesh::instance_transform(int i) const {
    if (i < 0 || i >= count_) return {};
    const float* p = data_.data() + size_t(i) * F;
    Transform3D t;
    for (int r = 0; r < 3; ++r) {
        t.basis[0][r] = p[r * 4 + 0];
        t.basis[1][r] = p[r * 4 + 1];
        t.basis[2][r] = p[r * 4 + 2];
        t.origin[r] = p[r * 4 + 3];
    }
    return t;
}

void MultiMesh::set_instance_color(int i, const glm::vec4& c) {
    if (i < 0 || i >= count_) return;
    float* p = data_.data() + size_t(i) * F + 12;
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    // Raises only the upload version: a colour moves nothing, so the bounds and shape_version stay
    // valid.
    ++version_;
}

glm::vec4 MultiMesh::instance_color(int i) const {
    if (i < 0 || i >= count_) return glm::vec4(1.0f);
    const float* p = data_.data() + size_t(i) * F + 12;
    return {p[0], p[1], p[2], p[3]};
}

void MultiMesh::set_instance_custom(int i, const glm::vec4& c) {
    if (i < 0 || i >= count_) return;
    float* p = data_.data() + size_t(i) * F + 16;
    p[0] = c.x, p[1] = c.y, p[2] = c.z, p[3] = c.w;
    ++version_;
}

glm::vec4 MultiMesh::instance_custom(int i) const {
    if (i < 0 || i >= count_) return glm::vec4(0.0f);
    const float* p = data_.data() + size_t(i) * F + 16;
    return {p[0], p[1], p[2], p[3]};
}

const AABB& MultiMesh::aabb() const {
    if (custom_aabb_.valid) return custom_aabb_;
    // The mesh can change without this object being told, so its version is compared as well. Mesh
    // versions start at 1, which leaves 0 free for no mesh.
    uint64_t mv = mesh_ ? mesh_->version() : 0;
    if (aabb_dirty_ || mv != aabb_mesh_version_) {
        aabb_ = {};
        if (mesh_)
            for (int i = 0; i < count_; ++i)
                aabb_.merge(mesh_->cull_aabb().transformed(instance_transform(i)));
        aabb_dirty_ = false;
        aabb_mesh_version_ = mv;
    }
    return aabb_;
}

}  // namespace vel
