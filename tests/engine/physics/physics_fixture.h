#pragma once
// Small worlds built from triangle soups, as the collision streamer builds them.
#include <vector>

#include "engine/physics/physics_world.h"

namespace vel {
// A second layer for the tests, apart from the default one.
constexpr uint32_t LAYER_OTHER = LAYER_DEFAULT << 1;
}  // namespace vel

namespace vel::test {

using Soup = std::vector<glm::vec3>;

// Two triangles spanning the quad a-b-c-d (in order around its edge).
void add_quad(Soup& s, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d);
// The six faces of an axis-aligned box.
void add_box(Soup& s, glm::vec3 min, glm::vec3 max);
// A square floor at height y, 2 x half wide, centred on x = z = 0.
void add_floor(Soup& s, float half, float y = 0.0f);
// A ramp rising along +x from (x0, 0) at `degrees`, `width` wide across z, `length` along x.
void add_ramp(Soup& s, float x0, float degrees, float length, float width);

// A static world body on layer 1 from the soup.
BodyId add_static(PhysicsWorld& w, const Soup& s, uint32_t layer = LAYER_DEFAULT,
                  BodyUser user = {});

}  // namespace vel::test
