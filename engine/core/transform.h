#pragma once
// Rigid transforms with scale: a 3x3 basis (columns are the local x, y, z axes) and an origin.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace vel {

struct Transform3D {
    glm::mat3 basis{1.0f};
    glm::vec3 origin{0.0f};

    Transform3D() = default;
    Transform3D(const glm::mat3& b, const glm::vec3& o) : basis(b), origin(o) {}
    explicit Transform3D(const glm::vec3& o) : origin(o) {}

    static Transform3D from_quat(const glm::quat& q, const glm::vec3& o = glm::vec3(0.0f)) {
        return {glm::mat3_cast(q), o};
    }

    glm::vec3 xform(const glm::vec3& p) const { return basis * p + origin; }
    glm::vec3 xform_dir(const glm::vec3& d) const { return basis * d; }

    Transform3D operator*(const Transform3D& o) const {
        return {basis * o.basis, basis * o.origin + origin};
    }

    Transform3D inverse() const {
        glm::mat3 inv = glm::inverse(basis);
        return {inv, -(inv * origin)};
    }

    glm::mat4 to_mat4() const {
        glm::mat4 m(basis);
        m[3] = glm::vec4(origin, 1.0f);
        return m;
    }

    static Transform3D from_mat4(const glm::mat4& m) { return {glm::mat3(m), glm::vec3(m[3])}; }

    // A transform at eye whose -z axis looks at target (y stays as close to up as it can).
    static Transform3D looking_at(const glm::vec3& eye, const glm::vec3& target,
                                  const glm::vec3& up = glm::vec3(0, 1, 0)) {
        glm::vec3 z = eye - target;
        z = glm::dot(z, z) > 1e-12f ? glm::normalize(z) : glm::vec3(0, 0, 1);
        glm::vec3 x = glm::cross(up, z);
        if (glm::dot(x, x) < 1e-12f) x = glm::cross(glm::vec3(1, 0, 0), z);
        x = glm::normalize(x);
        return {glm::mat3(x, glm::cross(z, x), z), eye};
    }

    // Rotation about the world y axis by yaw radians (yaw 0 looks toward -z, grows toward -x).
    static Transform3D from_yaw(float yaw, const glm::vec3& o = glm::vec3(0.0f)) {
        float c = std::cos(yaw), s = std::sin(yaw);
        glm::mat3 b(glm::vec3(c, 0, -s), glm::vec3(0, 1, 0), glm::vec3(s, 0, c));
        return {b, o};
    }
};

}  // namespace vel
