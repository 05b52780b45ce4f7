#pragma once
// Keyframed animation tracks as read from a model file, and their sampling. A track animates
// one property (translation, rotation or scale) of one node; rotations are quaternions kept as
// (x, y, z, w) in a vec4. Sampling is clamped to the first and last key, so any time is valid.
// Plain values: safe to share between threads once built.
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace vel {

enum class TrackPath : uint8_t { Translation, Rotation, Scale };
enum class Interpolation : uint8_t { Step, Linear, CubicSpline };

struct Track {
    std::string target;  // name of the animated node
    int node = -1;       // index of the node in the model template
    int bone = -1;       // index of the bone in the template's skeleton, -1 when not a bone
    TrackPath path = TrackPath::Rotation;
    Interpolation interpolation = Interpolation::Linear;
    std::vector<float> times;  // seconds, non-decreasing
    // One value per key; for cubic splines three per key: in-tangent, value, out-tangent.
    std::vector<glm::vec4> values;

    size_t key_count() const { return times.size(); }
    // Whether the value count matches the key count and interpolation.
    bool consistent() const;
};

// Value of a translation or scale track at time t (seconds). An empty track gives zero.
glm::vec3 sample_vec3(const Track& track, float t);
// Rotation of a rotation track at time t, normalised; linear keys use the shortest-path slerp.
// An empty track gives the identity.
glm::quat sample_rotation(const Track& track, float t);

struct Animation {
    std::string name;
    float length = 0.0f;  // time of the last key of any track
    std::vector<Track> tracks;

    // The first track of that node and path, or nullptr.
    const Track* find(std::string_view target, TrackPath path) const;
};

inline glm::quat quat_from_vec4(const glm::vec4& v) {
    return glm::quat(v.w, v.x, v.y, v.z);
}
inline glm::vec4 vec4_from_quat(const glm::quat& q) {
    return glm::vec4(q.x, q.y, q.z, q.w);
}

}  // namespace vel
