/*
 * Packs separate vertex arrays and triangle lists into one interleaved vertex buffer and one index
 * buffer per surface, with a layout that describes the bytes. add_surface checks its input, picks
 * the smallest fitting formats, writes the vertices, then the full index list followed by its
 * coarser levels. It touches the mesh only at the very end, so a failed call leaves it as it was.
 * When the mesh dies, its GPU names go to the release queue.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace vel {

namespace {

constexpr float HALF_UV_LIMIT = 4.0f;  // half floats keep 1/512 steps below this magnitude

// SNorm1010102 packs its parts into one 32-bit word, so the component count does not matter for
// it.
size_t elem_size(ElemFormat f, int components) {
    switch (f) {
        case ElemFormat::F32:
            return 4u * size_t(components);
        case ElemFormat::F16:
            return 2u * size_t(components);
        case ElemFormat::SNorm1010102:
            return 4;
        case ElemFormat::UNorm8:
        case ElemFormat::U8:
            return size_t(components);
        case ElemFormat::UNorm16:
        case ElemFormat::U16:
            return 2u * size_t(components);
    }
    return 0;
}

// Copies exactly sizeof(T) bytes, so the type passed in must match the size of the element in the
// layout.
template <class T>
void put(uint8_t* dst, const T& v) {
    std::memcpy(dst, &v, sizeof(T));
}

// Accepts only a non-empty list of whole triangles whose indices are all in range. A bad main list
// fails add_surface, while a bad LOD list is merely skipped.
bool check_indices(const std::vector<uint32_t>& idx, uint32_t vertex_count) {
    if (idx.empty() || idx.size() % 3 != 0) return false;
    for (uint32_t i : idx)
        if (i >= vertex_count) return false;
    return true;
}

}  // namespace

// The pointer goes into elements and is lost when that vector grows.
const VertexElement* VertexLayout::find(uint8_t attrib) const {
    for (const auto& e : elements)
        if (e.attrib == attrib) return &e;
    return nullptr;
}

uint32_t Mesh::next_id() {
    static std::atomic<uint32_t> counter{0};
    return ++counter;
}

// Without a queue there are no GPU names to hand back. The mesh's byte total rides on the first
// vertex buffer only: with three surfaces and 900 bytes the buffers carry 900, 0 and 0, so the
// accounting subtracts it once. The queue ignores ids of 0.
Mesh::~Mesh() {
    if (!gpu_.release) return;
    uint64_t bytes = gpu_.bytes;
    for (const auto& s : gpu_.surfaces) {
        gpu_.release->push({GpuObject::VertexArray, s.vao, 0});
        gpu_.release->push({GpuObject::Buffer, s.vbo, std::exchange(bytes, 0)});
        gpu_.release->push({GpuObject::Buffer, s.ibo, 0});
    }
}

bool Mesh::add_surface(const SurfaceArrays& a, MaterialRef material,
                       const std::vector<LodLevel>& lods, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    const size_t v = a.positions.size();
    if (v == 0) return fail("surface without vertices");
    if (v > 0xffffffffu / 2) return fail("too many vertices");
    // An empty array means the attribute is absent; otherwise it needs one entry per vertex.
    auto bad = [v](size_t n) { return n != 0 && n != v; };
    if (bad(a.normals.size()) || bad(a.uvs.size()) || bad(a.tangents.size()) ||
        bad(a.colors.size()) || bad(a.custom0.size()))
        return fail("vertex arrays of different lengths");
    // The influence count follows from the array length: for 100 vertices, 100 entries mean 4
    // influences and 200 mean 8, as each entry holds four.
    int influences = 0;
    if (!a.bones.empty() || !a.weights.empty()) {
        if (a.bones.size() != a.weights.size()) return fail("bones and weights differ in length");
        if (a.bones.size() == v)
            influences = 4;
        else if (a.bones.size() == 2 * v)
            influences = 8;
        else
            return fail("bone arrays must hold 4 or 8 influences per vertex");
    }
    const uint32_t vc = uint32_t(v);
    if (!check_indices(a.indices, vc)) return fail("bad index list");

    Surface s;
    s.vertex_count = vc;
    s.bone_influences = influences;
    for (const auto& p : a.positions)
        s.aabb.add(p);

    // One coordinate beyond the limit switches the whole surface to 32-bit floats. The test is
    // written as a negated "within", so NaN fails it as well.
    bool half_uv = true;
    for (const auto& uv : a.uvs)
        if (!(std::fabs(uv.x) <= HALF_UV_LIMIT && std::fabs(uv.y) <= HALF_UV_LIMIT))
            half_uv = false;
    // A highest bone index of 255 still fits U8; 256 moves both bone sets to U16.
    uint16_t max_bone = 0;
    for (const auto& b : a.bones)
        max_bone = std::max({max_bone, b.x, b.y, b.z, b.w});
    ElemFormat bone_fmt = max_bone < 256 ? ElemFormat::U8 : ElemFormat::U16;

    // The element's offset is the stride before it is added, so the order of the calls is the
    // order in memory. Position takes bytes 0 to 11, a normal then sits at 12 and a half-float uv
    // at 16, for a stride of 20. Rounding up keeps each element on a 4-byte boundary.
    auto add = [&](uint8_t attrib, ElemFormat f, int comps) {
        s.layout.elements.push_back({attrib, f, uint8_t(comps), uint16_t(s.layout.stride)});
        s.layout.stride += uint32_t((elem_size(f, comps) + 3) & ~size_t(3));
    };
    add(ATTR_POSITION, ElemFormat::F32, 3);
    if (!a.normals.empty()) add(ATTR_NORMAL, ElemFormat::SNorm1010102, 4);
    if (!a.uvs.empty()) add(ATTR_UV, half_uv ? ElemFormat::F16 : ElemFormat::F32, 2);
    if (!a.tangents.empty()) add(ATTR_TANGENT, ElemFormat::SNorm1010102, 4);
    if (!a.colors.empty()) add(ATTR_COLOR, ElemFormat::UNorm8, 4);
    if (!a.custom0.empty()) add(ATTR_CUSTOM0, ElemFormat::UNorm8, 4);
    if (influences >= 4) {
        add(ATTR_BONES, bone_fmt, 4);
        add(ATTR_WEIGHTS, ElemFormat::UNorm16, 4);
    }
    if (influences == 8) {
        add(ATTR_BONES2, bone_fmt, 4);
        add(ATTR_WEIGHTS2, ElemFormat::UNorm16, 4);
    }

    s.vertex_bytes.assign(size_t(s.layout.stride) * v, 0);
    // Clamping comes before the cast, as a value outside the target type would wrap: 1.2 is stored
    // as 255 and -0.1 as 0.
    auto unorm8 = [](float f) { return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    auto unorm16 = [](float f) {
        return uint16_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 65535.0f));
    };
    // Fills one attribute at a time across all vertices, following the layout built above, so an
    // attribute added there needs a case here or its bytes stay zero.
    for (const auto& e : s.layout.elements) {
        for (size_t i = 0; i < v; ++i) {
            uint8_t* d = s.vertex_bytes.data() + i * s.layout.stride + e.offset;
            switch (e.attrib) {
                case ATTR_POSITION:
                    put(d, a.positions[i]);
                    break;
                case ATTR_NORMAL: {
                    glm::vec3 n = a.normals[i];
                    float len = glm::length(n);
                    // A zero-length normal is stored unchanged, as dividing by its length would
                    // give NaN. The fourth part is unused and stays 0.
                    put(d, pack_snorm_10_10_10_2(glm::vec4(len > 0 ? n / len : n, 0.0f)));
                    break;
                }
                case ATTR_TANGENT: {
                    glm::vec4 t = a.tangents[i];
                    float len = glm::length(glm::vec3(t));
                    glm::vec3 dir = len > 0 ? glm::vec3(t) / len : glm::vec3(t);
                    // The w part keeps only the sign of the tangent's handedness; 0 counts as
                    // positive.
                    put(d, pack_snorm_10_10_10_2(glm::vec4(dir, t.w < 0 ? -1.0f : 1.0f)));
                    break;
                }
                case ATTR_UV:
                    if (e.format == ElemFormat::F16) {
                        uint16_t h[2] = {float_to_half(a.uvs[i].x), float_to_half(a.uvs[i].y)};
                        put(d, h);
                    } else {
                        put(d, a.uvs[i]);
                    }
                    break;
                case ATTR_COLOR: {
                    const glm::vec4& c = a.colors[i];
                    uint8_t b[4] = {unorm8(c.r), unorm8(c.g), unorm8(c.b), unorm8(c.a)};
                    put(d, b);
                    break;
                }
                case ATTR_CUSTOM0:
                    put(d, a.custom0[i]);
                    break;
                case ATTR_BONES:
                case ATTR_BONES2: {
                    // With 8 influences each vertex owns two neighbouring entries: vertex 3 reads
                    // entry 6 for the first set and 7 for the second. With 4, the entry is the
                    // vertex number. Weights below use the same rule, so the pairs stay matched.
                    const auto& b =
                        a.bones[influences == 8 ? 2 * i + (e.attrib == ATTR_BONES2) : i];
                    if (bone_fmt == ElemFormat::U8) {
                        uint8_t q[4] = {uint8_t(b.x), uint8_t(b.y), uint8_t(b.z), uint8_t(b.w)};
                        put(d, q);
                    } else {
                        put(d, b);
                    }
                    break;
                }
                case ATTR_WEIGHTS:
                case ATTR_WEIGHTS2: {
                    const auto& w =
                        a.weights[influences == 8 ? 2 * i + (e.attrib == ATTR_WEIGHTS2) : i];
                    // Each weight is rounded by itself and the sum is not normalized, so the
                    // caller's weights should already add up to 1.
                    uint16_t q[4] = {unorm16(w.x), unorm16(w.y), unorm16(w.z), unorm16(w.w)};
                    put(d, q);
                    break;
                }
                default:
                    break;
            }
        }
    }

    // Keeps pointers, so index lists are not copied before the final write. NaN thresholds must be
    // dropped before sorting, since they would break the ordering the sort relies on. The stable
    // sort keeps the caller's order for equal thresholds.
    std::vector<const LodLevel*> good;
    for (const auto& l : lods)
        if (std::isfinite(l.threshold) && check_indices(l.indices, vc)) good.push_back(&l);
    std::stable_sort(good.begin(), good.end(),
                     [](auto* x, auto* y) { return x->threshold < y->threshold; });
    // At 65535 vertices the largest index is 65534, so 16 bits are enough and 0xffff, the
    // primitive restart value for 16-bit indices, never occurs.
    s.index32 = vc > 0xffffu;
    s.index_count = uint32_t(a.indices.size());
    size_t total = a.indices.size();
    for (auto* l : good)
        total += l->indices.size();
    const size_t isz = s.index32 ? 4 : 2;
    s.index_bytes.resize(total * isz);
    size_t at = 0;
    auto write = [&](const std::vector<uint32_t>& idx) {
        for (uint32_t i : idx) {
            if (s.index32)
                put(s.index_bytes.data() + at * 4, i);
            else
                put(s.index_bytes.data() + at * 2, uint16_t(i));
            ++at;
        }
    };
    // The full list starts at 0 and the levels follow in threshold order. Their offsets count
    // indices, not bytes: after 300 full indices the first level starts at 300, which is byte 600
    // with 16-bit indices.
    write(a.indices);
    for (auto* l : good) {
        s.lods.push_back({l->threshold, uint32_t(at), uint32_t(l->indices.size())});
        write(l->indices);
    }
    s.material = std::move(material);
    // Must come before the move below, which gives the surface away.
    aabb_.merge(s.aabb);
    surfaces_.push_back(std::move(s));
    ++version_;
    return true;
}

// An index out of range is ignored, and the version stays the same because the geometry has not
// changed.
void Mesh::set_surface_material(int i, MaterialRef m) {
    if (i >= 0 && i < surface_count()) surfaces_[size_t(i)].material = std::move(m);
}

// Adds up the CPU arrays as they are now, so it gives 0 after discard_cpu_data.
uint64_t Mesh::gpu_bytes() const {
    uint64_t n = 0;
    for (const auto& s : surfaces_)
        n += s.vertex_bytes.size() + s.index_bytes.size();
    return n;
}

// Layouts, counts, LOD ranges and bounds stay, so the surfaces remain described; only their bytes
// go, and a new upload can no longer be made from them.
void Mesh::discard_cpu_data() {
    cpu_data_discarded_ = true;
    for (auto& s : surfaces_) {
        s.vertex_bytes = {};
        s.index_bytes = {};
    }
}

}  // namespace vel
