#pragma once
// The motion-capture source file: a skeleton with "mixamorig_" bone names, centimetre units,
// facing +x with bone frames along the bones (unlike the characters), and looping "idle",
// "walk" and "run" clips written procedurally (rotation tracks and a hips position track).
#include <cstdint>
#include <vector>

namespace vel::chargen {

extern const char* const MOCAP_PREFIX;  // "mixamorig_"
std::vector<uint8_t> build_mocap_glb();

}  // namespace vel::chargen
