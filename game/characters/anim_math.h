#pragma once
// Small math shared by the animator's locomotion and its overlays.
#include <algorithm>

#include <glm/gtc/quaternion.hpp>

namespace vel::anim_math {

inline constexpr float PI = 3.14159265358979f;
inline const glm::quat ID(1, 0, 0, 0);

inline float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

}  // namespace vel::anim_math
