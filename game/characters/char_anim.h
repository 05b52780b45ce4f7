#pragma once
// The animator of one character model. Bound once to the model's skeleton, it measures the rest
// pose (which way is up, forward and left, which sign swings a leg or bends an elbow, how high
// the hips are) and every frame computes a pose from ground speed, floor and seat state: a
// procedural gait, lean and breathing blended with motion-capture clips retargeted onto this
// skeleton (Mocap), then the weapon, punch and sky-diving overlays and one two-bone arm IK pass.
//
// Overlay inputs (CharPoseInputs) stay at their defaults until an owner sets them: combat fills
// them for the player, tests set them directly. Outputs: `weapon_hold` and `weapon_xf`.
// An unbound animator (a skeleton lacking one of the 22 bones) does nothing. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/skeleton.h"
#include "engine/core/transform.h"
#include "game/characters/mocap.h"
#include "game/characters/pose.h"

namespace vel {

// What an owner may lay over the gait: weapons, punches, sky diving and ride grips.
struct CharPoseInputs {
    int weapon_kind = 0;             // 0 none, 1 long gun (always held), other: handgun
    std::string weapon_id = "fist";  // grip points; unknown ids use the "m4" points
    float aim = 0.0f;                // 0..1 aim target
    float aim_pitch = 0.0f;          // radians, positive up
    float reload = 0.0f;             // 0..1 progress, 0 when not reloading
    float punch = 0.0f;              // 0..1 progress, 0 when not punching
    float punch_side = 1.0f;         // > 0 right arm punches, else left
    int sky_mode = 0;                // 0 none, 1 free fall, 2 under canopy
    float sky_legs = 1.0f;           // 0..1 legs raised under the canopy
    bool bike = false;
    bool stand_ride = false;
    float steer = 0.0f;
    std::vector<glm::vec3> hand_targets;  // model space: left, right
};

class CharAnim : public CharPoseInputs {
  public:
    // Measured rest frame.
    glm::vec3 up{0, 1, 0}, side{1, 0, 0}, fwd{0, 0, 1};
    float leg_sign = 1.0f, knee_sign = -1.0f;
    float elbow_sign_l = 1.0f, elbow_sign_r = 1.0f;
    glm::quat arm_down_l{1, 0, 0, 0}, arm_down_r{1, 0, 0, 0};
    glm::vec3 pelvis_rest_pos{0.0f};
    float hip_h = 0.0f;

    // Running state.
    double t = 0.0;
    float blend_move = 0.0f, air = 0.0f, sit = 0.0f, phase = 0.0f, aim_weight = 0.0f;
    double walk_phase = 0.0, idle_phase = 0.0;
    ClipSetRef clips;

    // Outputs.
    float weapon_hold = 0.0f;
    Transform3D weapon_xf;
    // The foot carrying the weight while walking or running on the floor: 0 left, 1 right; -1
    // when standing still, in the air or seated. It changes when the other foot is set down.
    int planted_foot = -1;

    // True when all 22 bones exist; measures the rest frame and bakes the clips under the key.
    bool setup(Skeleton* skeleton, const std::string& character_key = "female");
    bool bound() const { return skel_ != nullptr; }
    void update(double dt, float speed, bool on_floor, bool seated = false);
    // `fwd` turned by the given world basis of the skeleton's model space.
    glm::vec3 forward_global(const glm::mat3& world_basis = glm::mat3(1.0f)) const;

    // Clip weights of a ground speed: walk and run (the idle clip takes the rest).
    static std::pair<float, float> clip_weights(float speed);

    // The pose of the last frame, before IK (tests and overlays).
    const Pose& final_pose() const { return final_; }
    float hip_height() const { return hip_; }
    int bone_index(int b) const { return idx_[b]; }

    // Pose tools shared with the overlays.
    std::pair<glm::quat, glm::quat> _arm_to(int s, const glm::vec3& upper_dir,
                                            const glm::vec3& fore_dir) const;
    glm::vec3 _to_parent_space(int b, const glm::vec3& v) const;
    // Reaches the hand of side s (0 left, 1 right) to a model-space target.
    void _ik_arm(int s, const glm::vec3& target, const glm::vec3& pole, float weight,
                 const std::optional<glm::vec3>& hand_dir = std::nullopt);

  private:
    void apply(int b, const glm::quat& q);
    glm::vec3 posed(int b) const;
    void procedural(Pose& p, float walk, float run, float s, float c, float breathe);
    void sky_pose(Pose& p) const;
    void weapon_overlay(Pose& p);
    void punch_overlay(Pose& p) const;
    bool weapon_ik();
    void canopy_grip();
    void ride_grip();
    void _track_planted_foot(float walk);

    Skeleton* skel_ = nullptr;
    int idx_[BONE_COUNT] = {};
    glm::quat G_[BONE_COUNT], L_[BONE_COUNT];
    glm::vec3 upper_rest_[2], fore_rest_[2], hand_rest_[2];
    bool hand_known_[2] = {false, false};
    float len_upper_[2] = {0, 0}, len_fore_[2] = {0, 0};
    Pose final_;
    float hip_ = 0.0f;
};

}  // namespace vel
