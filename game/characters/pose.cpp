/*
 * Holds the bone name table and the stateless vector and quaternion helpers that the retargeting
 * builds on. The rotation builders rely on unit, which turns near-zero input into the zero vector
 * instead of dividing by it.
 */
#include "game/characters/pose.h"

#include <cmath>

namespace vel {

// Must follow the Bone enum entry for entry, since the index is the bone.
const std::array<const char*, BONE_COUNT> BONE_NAMES = {
    "pelvis",     "spine_01",   "spine_02",   "spine_03", "neck_01",    "head",
    "clavicle_l", "upperarm_l", "lowerarm_l", "hand_l",   "clavicle_r", "upperarm_r",
    "lowerarm_r", "hand_r",     "thigh_l",    "calf_l",   "foot_l",     "ball_l",
    "thigh_r",    "calf_r",     "foot_r",     "ball_r"};

int bone_by_name(std::string_view name) {
    for (int i = 0; i < BONE_COUNT; i++)
        if (name == BONE_NAMES[size_t(i)]) return i;
    return -1;
}

glm::vec3 unit(const glm::vec3& v) {
    float l = glm::length(v);
    return l > 1e-9f ? v / l : glm::vec3(0.0f);
}

glm::quat arc(const glm::vec3& u, const glm::vec3& v) {
    float d = glm::dot(u, v);
    if (d > 0.99999f) return glm::quat(1, 0, 0, 0);
    if (d < -0.9999f) {
        glm::vec3 axis = unit(glm::cross(u, glm::vec3(0, 1, 0)));
        // When u lies along Y the first cross product vanishes, so X takes over.
        if (glm::length(axis) < 0.5f) axis = unit(glm::cross(u, glm::vec3(1, 0, 0)));
        return glm::angleAxis(3.14159265f, axis);
    }
    glm::vec3 c = glm::cross(u, v);
    // This is the half-angle quaternion before scaling: at a right angle, (1, c) normalizes to
    // (0.707, 0.707c).
    return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

glm::quat rotation_of(const glm::mat3& basis) {
    glm::vec3 x = unit(basis[0]);
    glm::vec3 y = unit(basis[1] - x * glm::dot(x, basis[1]));
    // Deriving z from x and y keeps a mirrored basis a proper rotation.
    glm::vec3 z = glm::cross(x, y);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

glm::quat frame_rotation(const glm::vec3& side, const glm::vec3& up, const glm::vec3& fwd) {
    glm::vec3 y = unit(up);
    glm::vec3 z = unit(fwd - y * glm::dot(y, fwd));
    // Side follows from up and forward, so a mirrored rig (its toes flipping forward) still
    // gives a proper rotation that keeps up and forward, which is what the gait relies on.
    glm::vec3 x = glm::cross(y, z);
    (void)side;
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

}  // namespace vel
