#pragma once
// Collision files ("KTC1"): a vertex list and a triangle list, little-endian. Pure data: no
// physics. The reader never reads past the end of the file and never hands out an unchecked
// index; any thread may call.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace vel::world {

struct CollisionData {
    std::vector<glm::vec3> vertices;
    std::vector<std::array<int32_t, 3>> triangles;  // raw indices as stored
};

std::string write_collision(const CollisionData& c);

// None when shorter than 12 bytes, wrong magic, or when the vertex and triangle counts promise
// more bytes than the file holds (bytes after the triangles are ignored). Triangles with an
// index outside the vertices are kept as stored and counted in bad_indices (when given).
std::optional<CollisionData> read_collision(std::string_view bytes, size_t* bad_indices = nullptr);

// The triangle soup: 3 corners per triangle, in triangle order. A corner whose index is outside
// the vertex list becomes the model origin (0, 0, 0).
std::vector<glm::vec3> collision_soup(const CollisionData& c);

}  // namespace vel::world
