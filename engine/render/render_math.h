#pragma once
// Small geometry helpers of the renderer: axis-aligned boxes, view frusta and the packed
// number formats of the GPU vertex layout. Pure functions, safe on any thread.
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/transform.h"

namespace vel {

struct AABB {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool valid = false;  // an empty box contains nothing until a point is added

    void add(const glm::vec3& p) {
        if (!valid) {
            min = max = p;
            valid = true;
        } else {
            min = glm::min(min, p);
            max = glm::max(max, p);
        }
    }
    void merge(const AABB& o) {
        if (!o.valid) return;
        add(o.min);
        add(o.max);
    }
    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
    AABB grown(float by) const { return valid ? AABB{min - by, max + by, true} : *this; }
    AABB transformed(const Transform3D& t) const;
    // Distance from a point to the box (0 inside).
    float distance_to(const glm::vec3& p) const;
};

// Six planes (ax + by + cz + d >= 0 inside) taken from a view-projection matrix.
struct Frustum {
    glm::vec4 planes[6];
    static Frustum from_matrix(const glm::mat4& view_proj);
    bool intersects(const AABB& box) const;
};

uint16_t float_to_half(float f);
float half_to_float(uint16_t h);
// Signed normalized 2_10_10_10 (x in the low bits), as GL_INT_2_10_10_10_REV reads it.
uint32_t pack_snorm_10_10_10_2(const glm::vec4& v);
glm::vec4 unpack_snorm_10_10_10_2(uint32_t p);

}  // namespace vel
