#pragma once
// Building blocks for generated models: a builder that sorts geometry into one surface per
// texture, adds quads, boxes and prisms, and collects the collision triangles of the solid
// parts. Plain values, one per thread.
#include <array>
#include <map>
#include <string>
#include <unordered_map>

#include "game/world/collision_format.h"
#include "game/world/model_format.h"

namespace vel::citygen {

using Color = std::array<uint8_t, 4>;
inline constexpr Color WHITE{255, 255, 255, 255};

class MeshBuilder {
  public:
    // Adds a vertex to the surface of texture tex; returns its index in that surface.
    uint32_t vertex(const std::string& tex, glm::vec3 p, glm::vec3 n, glm::vec2 uv,
                    Color c = WHITE);
    void tri(const std::string& tex, uint32_t a, uint32_t b, uint32_t c);
    // Quad with corners in counter-clockwise order seen from the front; uv per corner.
    void quad(const std::string& tex, const std::array<glm::vec3, 4>& p,
              const std::array<glm::vec2, 4>& uv, Color c = WHITE, bool solid = false);
    // Axis-aligned box; walls take tex_side with uv in metres / uv_scale, the top tex_top.
    // The bottom is left open. solid adds its walls and top to the collision triangles.
    void box(glm::vec3 mn, glm::vec3 mx, const std::string& tex_side, const std::string& tex_top,
             glm::vec2 uv_scale, Color c = WHITE, bool solid = true);
    // Collision triangle (model space).
    void solid_tri(glm::vec3 a, glm::vec3 b, glm::vec3 c);

    bool empty() const { return surfaces_.empty(); }
    world::ModelData model() const;  // surfaces in texture-name order
    world::CollisionData collision() const;
    bool has_collision() const { return !col_.triangles.empty(); }

  private:
    std::map<std::string, world::ModelSurface> surfaces_;
    world::CollisionData col_;
    std::unordered_map<uint64_t, int32_t> col_index_;  // shared collision vertices
};

}  // namespace vel::citygen
