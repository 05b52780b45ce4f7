/*
 * Converts collision meshes to and from KTC1 bytes, and flattens them into a plain corner list.
 * Reading keeps out-of-range indices, so collision_soup checks each index again before it looks up
 * a vertex.
 */
#include "game/world/collision_format.h"

#include "game/world/byte_io.h"

namespace vel::world {

std::string write_collision(const CollisionData& c) {
    ByteWriter w;
    w.bytes("KTC1", 4);
    w.u32(uint32_t(c.vertices.size()));
    w.u32(uint32_t(c.triangles.size()));
    for (const auto& v : c.vertices)
        w.f32(v.x), w.f32(v.y), w.f32(v.z);
    for (const auto& t : c.triangles)
        w.i32(t[0]), w.i32(t[1]), w.i32(t[2]);
    return std::move(w.out());
}

std::optional<CollisionData> read_collision(std::string_view bytes, size_t* bad_indices) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "KTC1") return std::nullopt;
    ByteReader r(bytes);
    r.skip(4);
    uint32_t v = 0, t = 0;
    r.take_u32(v);
    r.take_u32(t);
    // A vertex and a triangle take 12 bytes each, so one of each needs 24 after the 12-byte
    // header. The sum is 64-bit so large counts cannot wrap. Passing this test before the resizes
    // is also why the reads below ignore their results.
    if (12ull * v + 12ull * t > r.left()) return std::nullopt;
    CollisionData c;
    c.vertices.resize(v);
    c.triangles.resize(t);
    for (auto& p : c.vertices)
        r.take_f32(p.x), r.take_f32(p.y), r.take_f32(p.z);
    size_t bad = 0;
    for (auto& tri : c.triangles)
        for (auto& i : tri) {
            r.take_i32(i);
            if (i < 0 || uint32_t(i) >= v) ++bad;
        }
    if (bad_indices) *bad_indices = bad;
    return c;
}

std::vector<glm::vec3> collision_soup(const CollisionData& c) {
    std::vector<glm::vec3> out;
    out.reserve(c.triangles.size() * 3);
    const int64_t n = int64_t(c.vertices.size());
    for (const auto& tri : c.triangles)
        for (int32_t i : tri)
            out.push_back(i >= 0 && i < n ? c.vertices[size_t(i)] : glm::vec3(0));
    return out;
}

}  // namespace vel::world
