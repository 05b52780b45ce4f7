/*
 * Evaluates a track at a time by finding the pair of keys around it and blending their values.
 * Both samplers first reject an empty or inconsistent track, then share one key search, which
 * reports clamping by returning false. Vector tracks blend components directly, while rotations
 * are normalised after or during the blend. Nothing is cached between calls, so times may be asked
 * for in any order.
 */
#include "engine/anim/anim_track.h"

#include <algorithm>

namespace vel {

// The samplers index values without further bounds checks, so they rely on this test: 4 cubic keys
// need 12 values.
bool Track::consistent() const {
    size_t per_key = interpolation == Interpolation::CubicSpline ? 3 : 1;
    return values.size() == times.size() * per_key;
}

namespace {

// Finds the key span holding t: k and the fraction u in [0, 1] toward key k + 1. Returns false
// when t is outside the keys (k is then the clamped key).
bool locate(const std::vector<float>& times, float t, size_t& k, float& u, float& span) {
    size_t n = times.size();
    // The list must not be empty here; both callers test that first.
    if (n == 1 || !(t > times.front())) {  // also catches NaN
        k = 0;
        return false;
    }
    if (t >= times.back()) {
        k = n - 1;
        return false;
    }
    // Takes the last key at or before t: times 0, 1, 1, 2 with t = 1.5 give k = 2 and u = 0.5. The
    // early returns ensure that key k + 1 exists.
    auto it = std::upper_bound(times.begin(), times.end(), t);
    k = size_t(it - times.begin()) - 1;
    span = times[k + 1] - times[k];
    u = span > 0.0f ? (t - times[k]) / span : 0.0f;
    return true;
}

glm::vec4 key_value(const Track& tr, size_t k) {
    return tr.interpolation == Interpolation::CubicSpline ? tr.values[k * 3 + 1] : tr.values[k];
}

glm::vec4 hermite(const Track& tr, size_t k, float u, float span) {
    // Stored tangents are per second, so they are multiplied by the span to suit u. The curve
    // leaves key k by its out-tangent and reaches k + 1 by its in-tangent.
    const glm::vec4 p0 = tr.values[k * 3 + 1], m0 = tr.values[k * 3 + 2] * span;
    const glm::vec4 p1 = tr.values[(k + 1) * 3 + 1], m1 = tr.values[(k + 1) * 3] * span;
    float u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 +
           (u3 - u2) * m1;
}

}  // namespace

glm::vec3 sample_vec3(const Track& tr, float t) {
    if (tr.times.empty() || !tr.consistent()) return glm::vec3(0.0f);
    size_t k;
    float u = 0, span = 0;
    if (!locate(tr.times, t, k, u, span)) return glm::vec3(key_value(tr, k));
    switch (tr.interpolation) {
        case Interpolation::Step:
            return glm::vec3(key_value(tr, k));
        case Interpolation::Linear:
            return glm::vec3(glm::mix(key_value(tr, k), key_value(tr, k + 1), u));
        case Interpolation::CubicSpline:
            return glm::vec3(hermite(tr, k, u, span));
    }
    return glm::vec3(0.0f);
}

glm::quat sample_rotation(const Track& tr, float t) {
    glm::quat identity(1, 0, 0, 0);
    if (tr.times.empty() || !tr.consistent()) return identity;
    size_t k;
    float u = 0, span = 0;
    glm::vec4 v;
    if (!locate(tr.times, t, k, u, span) || tr.interpolation == Interpolation::Step) {
        v = key_value(tr, k);
    } else if (tr.interpolation == Interpolation::Linear) {
        glm::quat a = quat_from_vec4(key_value(tr, k)), b = quat_from_vec4(key_value(tr, k + 1));
        float la = glm::length(a), lb = glm::length(b);
        // A quaternion of almost no length has no direction, and dividing by it would spread NaN.
        if (la < 1e-12f || lb < 1e-12f) return identity;
        return glm::normalize(glm::slerp(a / la, b / lb, u));
    } else {
        v = hermite(tr, k, u, span);
    }
    // A cubic blend of components does not keep unit length, and stored keys may not have it
    // either, so both are normalised here.
    glm::quat q = quat_from_vec4(v);
    float len = glm::length(q);
    return len < 1e-12f ? identity : q / len;
}

const Track* Animation::find(std::string_view target, TrackPath path) const {
    for (const auto& t : tracks) {
        if (t.path == path && t.target == target) return &t;
    }
    return nullptr;
}

}  // namespace vel
