#pragma once
// Motion capture: the looping idle, walk and run clips of "anims/mocap_base.glb" (a skeleton
// with "mixamorig_" bone names, its own proportions and axes), retargeted once per character
// key onto a target skeleton as frames of pose entries in the target's model space, plus a
// hip-height curve scaled to the target's leg length. Sampling and blending are cheap and run
// every frame.
//
// Clip sets are cached process-wide by key, an empty set too: the second bake of a key never
// reads the file again. A missing or unreadable file gives the empty set (the animator then runs
// procedurally); missing clips are skipped; missing bones get no frame entries. Main thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "game/characters/pose.h"

namespace vel {

struct MocapClip {
    float len = 0.0f;
    std::vector<Pose> frames;  // bone entries only; the hip value is in `hip`
    std::vector<float> hip;    // metres of the target, centred on the clip's mean
};
using ClipSet = std::map<std::string, MocapClip>;
using ClipSetRef = std::shared_ptr<const ClipSet>;

class Mocap {
  public:
    static constexpr int FPS = 30;
    static constexpr const char* SOURCE = "anims/mocap_base.glb";
    static constexpr const char* PREFIX = "mixamorig_";

    static ClipSetRef bake(const std::string& key, const Skeleton& target, const glm::vec3& side,
                           const glm::vec3& up, const glm::vec3& fwd, float hip_height);
    // Empty when the clip is absent; the phase's fraction is used.
    static Pose sample(const ClipSet& set, const std::string& clip, double phase);
    static Pose blend(const Pose& a, const Pose& b, float w);

    // How many bakes read the source file (benchmarks and tests).
    static int bake_count();
    static void reset();
};

}  // namespace vel
