#pragma once
// Meshes: CPU-side values made of surfaces (one draw each), built on any thread and uploaded by
// the render device on the main thread at first use. Building a surface packs its vertex arrays
// at once into the compressed GPU layout (normals and tangents as snorm 2_10_10_10, uvs as half
// floats when they stay within +-4, colours and the custom channel as 4 x u8, weights as unorm16,
// indices as u16 whenever the surface has at most 65535 vertices) and keeps only those bytes.
//
// Reduced index lists (level of detail): each surface may carry lists of indices over its own
// vertices, each with a threshold: the geometric error, in model-space metres, of drawing that
// list instead of the full one. At draw time the scene projects the error to pixels at the
// object's distance and takes the coarsest list whose projected error stays within the scene's
// threshold multiplier (see RenderScene::set_lod_threshold; larger is coarser).
//
// Validation: add_surface rejects arrays of unequal length, an index count that is not a
// multiple of 3 and any index at or past the vertex count; a bad reduced list is dropped alone.
// So no index that points outside its surface ever reaches the device.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include "engine/render/gpu_release.h"
#include "engine/render/render_math.h"

namespace vel {

class Material;
using MaterialRef = std::shared_ptr<Material>;

// Attribute locations shared by every program (the shader prelude declares them).
enum VertexAttrib : uint8_t {
    ATTR_POSITION = 0,
    ATTR_NORMAL = 1,
    ATTR_UV = 2,
    ATTR_TANGENT = 3,
    ATTR_COLOR = 4,
    ATTR_CUSTOM0 = 5,
    ATTR_BONES = 6,
    ATTR_WEIGHTS = 7,
    ATTR_BONES2 = 8,
    ATTR_WEIGHTS2 = 9,
    ATTR_INSTANCE_ROW0 = 10,  // per-instance affine transform, three rows
    ATTR_INSTANCE_ROW1 = 11,
    ATTR_INSTANCE_ROW2 = 12,
    ATTR_INSTANCE_COLOR = 13,
    ATTR_INSTANCE_CUSTOM = 14,
};

enum class ElemFormat : uint8_t { F32, F16, SNorm1010102, UNorm8, UNorm16, U8, U16 };

struct VertexElement {
    uint8_t attrib;
    ElemFormat format;
    uint8_t components;
    uint16_t offset;
};

struct VertexLayout {
    std::vector<VertexElement> elements;
    uint32_t stride = 0;
    const VertexElement* find(uint8_t attrib) const;
};

struct SurfaceArrays {
    std::vector<glm::vec3> positions;  // required
    std::vector<glm::vec3> normals;    // the others are optional, one per vertex when given
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> tangents;  // xyz and the bitangent sign in w
    std::vector<glm::vec4> colors;    // 0..1
    std::vector<uint32_t> custom0;    // 4 x u8 normalized: R | G << 8 | B << 16 | A << 24
    // Skinning: 4 influences (one entry per vertex) or 8 (two entries per vertex, in order).
    std::vector<glm::u16vec4> bones;
    std::vector<glm::vec4> weights;
    std::vector<uint32_t> indices;  // triangle list
};

struct LodLevel {
    float threshold = 0.0f;  // model-space error in metres
    std::vector<uint32_t> indices;
};

struct Surface {
    VertexLayout layout;
    std::vector<uint8_t> vertex_bytes;
    std::vector<uint8_t> index_bytes;  // the full list first, then each reduced list
    uint32_t vertex_count = 0;
    uint32_t index_count = 0;  // of the full list
    bool index32 = false;
    int bone_influences = 0;  // 0, 4 or 8
    struct Lod {
        float threshold;
        uint32_t first;  // in indices from the start of index_bytes
        uint32_t count;
    };
    std::vector<Lod> lods;  // ascending threshold
    AABB aabb;
    MaterialRef material;
};

class Mesh {
  public:
    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // False (and the mesh unchanged) when the arrays are inconsistent; error tells why.
    bool add_surface(const SurfaceArrays& arrays, MaterialRef material,
                     const std::vector<LodLevel>& lods = {}, std::string* error = nullptr);
    int surface_count() const { return int(surfaces_.size()); }
    const Surface& surface(int i) const { return surfaces_[size_t(i)]; }
    void set_surface_material(int i, MaterialRef m);
    const AABB& aabb() const { return aabb_; }
    // Culling uses this box instead of the surfaces' when set (e.g. vertices moved by a shader).
    void set_custom_aabb(const AABB& box) { custom_aabb_ = box; }
    const AABB& cull_aabb() const { return custom_aabb_.valid ? custom_aabb_ : aabb_; }
    uint64_t gpu_bytes() const;
    uint64_t version() const { return version_; }
    // Drops the packed bytes once uploaded (they are not needed again on the CPU side).
    void set_discard_after_upload(bool on) { discard_after_upload_ = on; }
    bool discard_after_upload() const { return discard_after_upload_; }
    void discard_cpu_data();
    // Whether the packed bytes were dropped: such a mesh cannot be uploaded again (after a
    // context loss its owner builds a new one).
    bool cpu_data_discarded() const { return cpu_data_discarded_; }

    // Owned by the render device.
    struct SurfaceGpu {
        uint32_t vbo = 0, ibo = 0, vao = 0;
    };
    struct GpuState {
        std::vector<SurfaceGpu> surfaces;
        uint64_t uploaded_version = 0;
        uint64_t bytes = 0;
        GpuReleaseQueueRef release;
    };
    GpuState& gpu() { return gpu_; }
    // A device-independent identity for draw sorting.
    uint32_t id() const { return id_; }

  private:
    std::vector<Surface> surfaces_;
    AABB aabb_, custom_aabb_;
    uint64_t version_ = 1;
    bool discard_after_upload_ = false;
    bool cpu_data_discarded_ = false;
    GpuState gpu_;
    uint32_t id_ = next_id();
    static uint32_t next_id();
};

using MeshRef = std::shared_ptr<Mesh>;

}  // namespace vel
