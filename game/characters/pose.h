#pragma once
// Poses of the 22 animated bones: a rotation in the skeleton's model space per bone (a pose
// entry), present or not, plus an optional hip height. Applying entry q to bone b sets its
// local rotation to L * (G^-1 * q * G), with G its model-space and L its local rest rotation,
// so the bone's model rotation becomes (accumulated parent entries) * q * G: captured and
// procedural entries mix bone by bone. Plain values, no allocation.
#include <array>
#include <cstdint>
#include <string_view>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace vel {

enum Bone : uint8_t {
    PELVIS,
    SPINE_01,
    SPINE_02,
    SPINE_03,
    NECK_01,
    HEAD,
    CLAVICLE_L,
    UPPERARM_L,
    LOWERARM_L,
    HAND_L,
    CLAVICLE_R,
    UPPERARM_R,
    LOWERARM_R,
    HAND_R,
    THIGH_L,
    CALF_L,
    FOOT_L,
    BALL_L,
    THIGH_R,
    CALF_R,
    FOOT_R,
    BALL_R,
    BONE_COUNT
};

// The bone names, in Bone order.
extern const std::array<const char*, BONE_COUNT> BONE_NAMES;
int bone_by_name(std::string_view name);  // -1 when not one of the 22

struct Pose {
    std::array<glm::quat, BONE_COUNT> rot{};
    uint32_t mask = 0;
    float hip = 0.0f;
    bool has_hip = false;

    bool has(int b) const { return (mask >> b) & 1u; }
    void set(int b, const glm::quat& q) {
        rot[size_t(b)] = q;
        mask |= 1u << b;
    }
    // The entry, or the identity when absent.
    glm::quat get(int b) const { return has(b) ? rot[size_t(b)] : glm::quat(1, 0, 0, 0); }
    void clear(int b) { mask &= ~(1u << b); }
    bool empty() const { return mask == 0 && !has_hip; }
};

// Rotation by angle (radians) about a unit axis, right-hand rule.
inline glm::quat rot(const glm::vec3& axis, float angle) {
    return glm::angleAxis(angle, axis);
}
// Shortest rotation taking direction u onto v (both unit): identity when they already agree,
// and a half turn about u x (0, 1, 0) when they are opposite.
glm::quat arc(const glm::vec3& u, const glm::vec3& v);
// Normalized; the zero vector stays zero.
glm::vec3 unit(const glm::vec3& v);
// The rotation part of a basis, orthonormalized (scale and shear dropped).
glm::quat rotation_of(const glm::mat3& basis);
// The rotation whose axes are side (x), up (y) and forward (z), made orthonormal around up.
glm::quat frame_rotation(const glm::vec3& side, const glm::vec3& up, const glm::vec3& fwd);

}  // namespace vel
