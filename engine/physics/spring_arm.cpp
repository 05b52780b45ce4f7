/*
 * Finds how far a camera arm can reach before a swept sphere or a ray meets a body, and puts the
 * arm's Node3D children at that distance; update() feeds the node's fields to the free function,
 * which keeps no state.
 */
#include "engine/physics/spring_arm.h"

#include <algorithm>

namespace vel {

float spring_arm_length(const PhysicsWorld& world, const glm::vec3& from, const glm::vec3& dir,
                        float length, float margin, float radius, const QueryFilter& filter) {
    float dlen = glm::length(dir);
    if (dlen < 1e-6f || length <= 0.0f) return 0.0f;
    glm::vec3 motion = dir / dlen * length;
    float fraction = 1.0f;
    if (radius > 0.0f) {
        if (auto hit = world.sphere_cast(radius, from, motion, filter)) fraction = hit->fraction;
    } else if (auto hit = world.ray_cast(from, from + motion, filter)) {
        fraction = hit->fraction;
    }
    if (fraction >= 1.0f) return length;
    // With length 4, margin 0.01 and a hit at fraction 0.5 this gives 1.99; a hit nearer than the
    // margin gives 0.
    return std::clamp(fraction * length - margin, 0.0f, length);
}

void SpringArm3D::update() {
    current_ = spring_length;
    if (world_) {
        Transform3D g = global_transform();
        current_ = spring_arm_length(*world_, g.origin, g.basis[2], spring_length, margin,
                                     probe_radius, {collision_mask, excluded});
    }
    for (const auto& c : children())
        if (auto* n = dynamic_cast<Node3D*>(c.get())) n->set_position({0.0f, 0.0f, current_});
}

}  // namespace vel
