#pragma once
// A flat static floor at y = 0 for car physics without a world: square cells of `cell` metres
// from -half to +half on x and z.
#include <vector>

#include <glm/vec3.hpp>

#include "engine/physics/physics_world.h"

namespace vel::test {

inline void add_flat_floor(PhysicsWorld& w, int half, int cell) {
    std::vector<glm::vec3> soup;
    for (int x = -half; x < half; x += cell)
        for (int z = -half; z < half; z += cell) {
            glm::vec3 a(x, 0, z), b(x, 0, z + cell), c(x + cell, 0, z + cell), d(x + cell, 0, z);
            soup.insert(soup.end(), {a, b, c, a, c, d});
        }
    StaticBodyDesc floor;
    floor.shape = CollisionShape::triangle_soup(soup);
    w.add_static_body(floor);
}

}  // namespace vel::test
