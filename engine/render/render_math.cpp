/*
 * Moves boxes between spaces, tests them against view planes, and converts floats to and from the
 * packed half and 10-10-10-2 forms. For culling, a local box passes through transformed, and the
 * world box that results is held against the planes from_matrix derives from a view-projection
 * matrix. Each pack function has a counterpart that undoes it up to rounding.
 */
#include "engine/render/render_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vel {

AABB AABB::transformed(const Transform3D& t) const {
    if (!valid) return *this;
    // Arvo's method: the box of a transformed box from the basis' absolute values.
    glm::vec3 c = t.xform(center());
    // Half extents suffice because the centre is moved separately. Each world axis then gets the
    // sum of the absolute contributions of the three local axes: a unit cube turned 45 degrees
    // about y reaches 0.5 * 0.707 * 2 = 0.707 along x.
    glm::vec3 e = size() * 0.5f;
    glm::mat3 a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = std::fabs(t.basis[i][j]);
    glm::vec3 r = a * e;
    return {c - r, c + r, true};
}

float AABB::distance_to(const glm::vec3& p) const {
    if (!valid) return 0.0f;
    // On each axis at most one of the two differences is positive, and inside the slab neither is.
    // For a slab from 0 to 2 and p at 5 they are -5 and 3, so the axis adds 3.
    glm::vec3 d = glm::max(glm::max(min - p, p - max), glm::vec3(0.0f));
    return glm::length(d);
}

Frustum Frustum::from_matrix(const glm::mat4& m) {
    Frustum f;
    // glm indexes column first, so these gather the matrix rows. A clip-space bound such as x >=
    // -w then becomes the plane r3 + r0.
    glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    f.planes[0] = r3 + r0;
    f.planes[1] = r3 - r0;
    f.planes[2] = r3 + r1;
    f.planes[3] = r3 - r1;
    f.planes[4] = r3 + r2;
    f.planes[5] = r3 - r2;
    for (auto& p : f.planes) {
        float len = glm::length(glm::vec3(p));
        // Unit normals make the plane value a distance in world units; a degenerate plane is left
        // as it is rather than divided by zero.
        if (len > 0) p /= len;
    }
    return f;
}

bool Frustum::intersects(const AABB& b) const {
    if (!b.valid) return false;
    for (const auto& p : planes) {
        // The box corner farthest along the plane normal.
        glm::vec3 v(p.x >= 0 ? b.max.x : b.min.x, p.y >= 0 ? b.max.y : b.min.y,
                    p.z >= 0 ? b.max.z : b.min.z);
        // One plane with the whole box behind it is enough to reject. A box outside near a frustum
        // corner may still pass, which costs a draw but never loses a visible object.
        if (p.x * v.x + p.y * v.y + p.z * v.z + p.w < 0) return false;
    }
    return true;
}

uint16_t float_to_half(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    uint32_t sign = (x >> 16) & 0x8000u;
    // Moves the exponent from bias 127 to bias 15: 1.0 goes from 127 to 15.
    int32_t exp = int32_t((x >> 23) & 0xff) - 127 + 15;
    uint32_t mant = x & 0x7fffffu;
    if (((x >> 23) & 0xff) == 0xff) return uint16_t(sign | 0x7c00u | (mant ? 0x200u : 0));
    if (exp >= 31) return uint16_t(sign | 0x7c00u);
    if (exp <= 0) {
        // Below 2^-25, half the smallest subnormal, the value rounds to a signed zero.
        if (exp < -10) return uint16_t(sign);
        mant |= 0x800000u;
        // Subnormals count in steps of 2^-24: 2^-15 has exp 0, so the mantissa shifts by 14 and
        // gives 512.
        uint32_t shift = uint32_t(14 - exp);
        uint32_t h = mant >> shift;
        if ((mant >> (shift - 1)) & 1u) ++h;  // round half up
        return uint16_t(sign | h);
    }
    uint32_t h = sign | (uint32_t(exp) << 10) | (mant >> 13);
    // At the top of the range the carry yields infinity: 65520 goes from 0x7bff to 0x7c00.
    if (mant & 0x1000u) ++h;  // rounding may carry into the exponent, which is still right
    return uint16_t(h);
}

float half_to_float(uint16_t h) {
    uint32_t sign = uint32_t(h & 0x8000u) << 16;
    uint32_t exp = (h >> 10) & 0x1f;
    uint32_t mant = h & 0x3ffu;
    uint32_t x;
    if (exp == 0) {
        if (mant == 0) {
            x = sign;
        } else {
            float v = std::ldexp(float(mant), -24);
            return sign ? -v : v;
        }
    } else if (exp == 31) {
        x = sign | 0x7f800000u | (mant << 13);
    } else {
        x = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &x, 4);
    return f;
}

uint32_t pack_snorm_10_10_10_2(const glm::vec4& v) {
    auto q = [](float f, int bits) {
        int maxv = (1 << (bits - 1)) - 1;
        int i = int(std::lround(std::clamp(f, -1.0f, 1.0f) * float(maxv)));
        // The mask keeps the two's complement bits of the field: -1 in 10 bits is -511, stored as
        // 513.
        return uint32_t(i) & ((1u << bits) - 1);
    };
    return q(v.x, 10) | (q(v.y, 10) << 10) | (q(v.z, 10) << 20) | (q(v.w, 2) << 30);
}

glm::vec4 unpack_snorm_10_10_10_2(uint32_t p) {
    auto d = [](uint32_t bits, int n) {
        // Shifting the field to the top and back copies its sign bit downwards, so 513 reads as
        // -511 again.
        int32_t s = int32_t(bits << (32 - n)) >> (32 - n);
        float maxv = float((1 << (n - 1)) - 1);
        // The lowest code, -512 for 10 bits, would fall just below -1 without the clamp.
        return std::max(float(s) / maxv, -1.0f);
    };
    return {d(p & 1023u, 10), d((p >> 10) & 1023u, 10), d((p >> 20) & 1023u, 10), d(p >> 30, 2)};
}

}  // namespace vel
