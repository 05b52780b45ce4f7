#pragma once
// Conversions between our math types and Bullet's. Private to the physics module.
#include <LinearMath/btTransform.h>

#include "engine/core/transform.h"

namespace vel::bt {

inline btVector3 to_bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
inline glm::vec3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Bullet bases are rows; ours are columns. Scale is not carried by Bullet transforms: callers
// pass rigid transforms.
inline btTransform to_bt(const Transform3D& t) {
    const glm::mat3& b = t.basis;
    btMatrix3x3 m(b[0][0], b[1][0], b[2][0], b[0][1], b[1][1], b[2][1], b[0][2], b[1][2], b[2][2]);
    return btTransform(m, to_bt(t.origin));
}

inline Transform3D from_bt(const btTransform& t) {
    const btMatrix3x3& m = t.getBasis();
    glm::mat3 b;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) b[c][r] = m[r][c];
    return {b, from_bt(t.getOrigin())};
}

}  // namespace vel::bt
