#pragma once
// Conversions between our math types and Bullet's. Private to the physics module.
#include <LinearMath/btTransform.h>

#include "engine/core/transform.h"

namespace vel::bt {

inline btVector3 to_bt(const glm::vec3& v) {
    return {v.x, v.y, v.z};
}
inline glm::vec3 from_bt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}

// Bullet bases are rows; ours are columns. Bullet transforms are rigid: any scale in the basis
// is dropped (columns normalized), so bodies never see a skewed frame.
inline btTransform to_bt(const Transform3D& t) {
    glm::mat3 b = t.basis;
    for (int c = 0; c < 3; ++c) {
        float len = glm::length(b[c]);
        b[c] = len > 1e-8f ? b[c] / len : glm::vec3(c == 0, c == 1, c == 2);
    }
    btMatrix3x3 m(b[0][0], b[1][0], b[2][0], b[0][1], b[1][1], b[2][1], b[0][2], b[1][2], b[2][2]);
    return btTransform(m, to_bt(t.origin));
}

inline Transform3D from_bt(const btTransform& t) {
    const btMatrix3x3& m = t.getBasis();
    glm::mat3 b;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            b[c][r] = m[r][c];
    return {b, from_bt(t.getOrigin())};
}

}  // namespace vel::bt
