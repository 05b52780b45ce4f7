// The overlays of the animator: weapon hold and aim (long guns and handguns), reload, punch,
// and the two sky-diving poses, plus the weapon IK that places the weapon and reaches both
// hands to it.
#include <algorithm>
#include <cmath>
#include <map>

#include "game/characters/anim_math.h"
#include "game/characters/char_anim.h"

namespace vel {

namespace {

using namespace anim_math;

// Offsets from the weapon's origin that weapon_ik turns by the weapon's rotation. palm_r anchors
// the carried rifle and the handgun, butt anchors an aimed long gun at the shoulder, palm_l is the
// left hand's hold, and mag is where that hand goes during a reload.
struct GripPoints {
    glm::vec3 palm_r, palm_l, butt, mag;
};

// Grip points in the weapon frame (-Z along the barrel, +Y up, +X right), metres.
const std::map<std::string, GripPoints>& weapon_pts() {
    // weapon_ik falls back to at("m4") for an unknown id, and at() throws on a missing key, so the
    // m4 entry has to stay.
    static const std::map<std::string, GripPoints> table = {
        {"m4", {{0, -0.055f, 0.205f}, {0, -0.005f, -0.13f}, {0, 0.025f, 0.44f}, {0, -0.1f, 0.07f}}},
        {"ak47",
         {{0, -0.03f, 0.065f}, {0, 0.045f, -0.29f}, {0, 0.035f, 0.34f}, {0, -0.07f, -0.1f}}},
        {"pistol",
         {{0, -0.028f, 0.004f}, {-0.022f, -0.04f, 0.008f}, {0, 0, 0.03f}, {0, -0.08f, 0.01f}}},
    };
    return table;
}

// Direction a turned toward b by weight w along the great circle.
glm::vec3 slerp_dir(const glm::vec3& a, const glm::vec3& b, float w) {
    // A weight of 0 gives a and 1 gives b. Blending the rotation keeps the result a unit direction
    // at an even turn rate, which a plain mix of the two vectors would not.
    return unit(glm::slerp(ID, arc(a, b), w) * a);
}

}  // namespace

// Sets its joints outright instead of adding to the gait as weapon_overlay does. Angles about side
// are multiplied by leg_sign or knee_sign, so one set of numbers bends either kind of skeleton the
// right way.
void CharAnim::sky_pose(Pose& p) const {
    if (sky_mode == 1) {
        // Tries a turn of +0.3 on the down vector and keeps the sign that moves the left thigh
        // outward. With the default axes, down swings toward +X, which is side, so abd is 0.3 and
        // the right thigh gets -0.3.
        const float abd = glm::dot(rot(fwd, 0.3f) * -up, side) > 0.0f ? 0.3f : -0.3f;
        p.set(THIGH_L, rot(fwd, abd) * rot(side, -0.18f * leg_sign));
        p.set(THIGH_R, rot(fwd, -abd) * rot(side, -0.18f * leg_sign));
        p.set(CALF_L, rot(side, 1.1f * knee_sign));
        p.set(CALF_R, rot(side, 1.1f * knee_sign));
        p.set(FOOT_L, rot(side, -0.3f * leg_sign));
        p.set(FOOT_R, rot(side, -0.3f * leg_sign));
        p.set(SPINE_01, rot(side, 0.12f * leg_sign));
        p.set(SPINE_02, rot(side, 0.12f * leg_sign));
        p.set(SPINE_03, rot(side, 0.06f * leg_sign));
        p.set(NECK_01, rot(side, 0.55f * leg_sign));
        for (int s = 0; s < 2; s++) {
            // Points outward from the arm being posed, so one set of numbers serves both arms.
            const glm::vec3 sd = s == 0 ? side : -side;
            auto [qu, qf] = _arm_to(s, 0.88f * sd + 0.38f * up - 0.22f * fwd,
                                    0.8f * up + 0.15f * sd - 0.35f * fwd);
            p.set(s == 0 ? UPPERARM_L : UPPERARM_R, qu);
            p.set(s == 0 ? LOWERARM_L : LOWERARM_R, qf);
        }
    } else if (sky_mode == 2) {
        // The 0.06 offsets keep the legs from moving as one: with sky_legs at 1, the thighs are
        // raised by 0.61 and 0.49.
        const float lf = glm::mix(0.1f, 0.55f, sky_legs);
        p.set(THIGH_L, rot(side, (lf + 0.06f) * leg_sign));
        p.set(THIGH_R, rot(side, (lf - 0.06f) * leg_sign));
        p.set(CALF_L, rot(side, glm::mix(0.18f, 0.5f, sky_legs) * knee_sign));
        p.set(CALF_R, rot(side, glm::mix(0.22f, 0.55f, sky_legs) * knee_sign));
        p.set(FOOT_L, rot(side, 0.2f * leg_sign));
        p.set(FOOT_R, rot(side, 0.2f * leg_sign));
        p.set(SPINE_01, ID);
        p.set(SPINE_02, ID);
        p.set(SPINE_03, ID);
        p.set(NECK_01, rot(side, -0.15f * leg_sign));
        for (int s = 0; s < 2; s++) {
            const glm::vec3 sd = s == 0 ? side : -side;
            auto [qu, qf] = _arm_to(s, 0.3f * sd + 0.9f * up, up);
            p.set(s == 0 ? UPPERARM_L : UPPERARM_R, qu);
            p.set(s == 0 ? LOWERARM_L : LOWERARM_R, qf);
        }
    }
}

// Must run before weapon_ik, which uses weapon_hold as its arm weight. Turns are multiplied in
// front of the joint's present rotation, so the gait shows through.
void CharAnim::weapon_overlay(Pose& p) {
    weapon_hold = 0.0f;
    if (weapon_kind <= 0 || sit >= 0.5f) return;
    // A handgun comes up only as far as the aim, but a reload needs both hands on it: aim_weight
    // 0.4 gives a hold of 0.4, and any reload progress makes it 1.
    weapon_hold = weapon_kind == 1 ? 1.0f : std::max(aim_weight, reload > 0.0f ? 1.0f : 0.0f);
    if (weapon_hold <= 0.01f) return;
    for (int b : {CLAVICLE_L, CLAVICLE_R})
        if (p.has(b)) p.set(b, glm::slerp(p.rot[size_t(b)], ID, weapon_hold));
    p.set(SPINE_03, rot(side, 0.35f * aim_pitch * aim_weight * leg_sign) * p.get(SPINE_03));
    const float k = aim_weight * weapon_hold;
    p.set(SPINE_01, rot(side, -0.16f * k * leg_sign) * p.get(SPINE_01));
    if (weapon_kind == 1) {
        p.set(SPINE_02, rot(up, -0.22f * k) * p.get(SPINE_02));
        p.set(NECK_01, rot(fwd, 0.12f * k) * rot(side, -0.18f * k * leg_sign) * p.get(NECK_01));
    }
    // The braced stance belongs to standing still and fades with movement: k of 1 and blend_move
    // of 0.25 leave 0.75.
    const float st = k * (1.0f - clamp01(blend_move));
    if (st > 0.01f) {
        p.set(THIGH_L, rot(side, 0.38f * st * leg_sign) * p.get(THIGH_L));
        p.set(CALF_L, rot(side, 0.5f * st * knee_sign) * p.get(CALF_L));
        p.set(FOOT_L, rot(side, 0.12f * st * leg_sign) * p.get(FOOT_L));
        p.set(THIGH_R, rot(side, -0.05f * st * leg_sign) * p.get(THIGH_R));
        p.set(CALF_R, rot(side, 0.45f * st * knee_sign) * p.get(CALF_R));
        p.set(FOOT_R, rot(side, -0.3f * st * leg_sign) * p.get(FOOT_R));
        // The bent knees shorten the legs, so the hips sink with them or the feet would lift. This
        // subtracts from hip_, which must be set afresh each frame before it.
        hip_ -= 0.07f * st;
    }
}

// Overwrites the punching arm and adds a spine twist that brings its shoulder forward. The sine
// makes one strike out and back: k is 0 at progress 0, 1 at 0.5 and 0 again at 1.
void CharAnim::punch_overlay(Pose& p) const {
    if (punch <= 0.0f || sit >= 0.5f) return;
    const float k = std::sin(PI * clamp01(punch));
    const bool right = punch_side > 0.0f;
    const int s = right ? 1 : 0;
    const glm::vec3 lat = right ? -side : side;
    auto guard =
        _arm_to(s, 0.2f * fwd - 0.9f * up + 0.25f * lat, 0.6f * fwd + 0.75f * up - 0.1f * lat);
    auto jab =
        _arm_to(s, 0.95f * fwd - 0.05f * up - 0.05f * lat, 0.98f * fwd + 0.02f * up - 0.08f * lat);
    p.set(right ? UPPERARM_R : UPPERARM_L, glm::slerp(guard.first, jab.first, k));
    p.set(right ? LOWERARM_R : LOWERARM_L, glm::slerp(guard.second, jab.second, k));
    p.set(SPINE_02, rot(up, (right ? 0.35f : -0.35f) * k) * p.get(SPINE_02));
}

// Places the weapon first, from the posed shoulders, then bends both arms to it, so the hands
// follow the weapon and not the reverse.
bool CharAnim::weapon_ik() {
    const glm::vec3 S_r = posed(UPPERARM_R), S_l = posed(UPPERARM_L);
    auto it = weapon_pts().find(weapon_id);
    const GripPoints& g = it != weapon_pts().end() ? it->second : weapon_pts().at("m4");
    const float w = aim_weight;
    const glm::vec3 a = unit(rot(side, aim_pitch * leg_sign) * fwd);
    // Builds a rotation whose -Z runs along d, with +Y as near to up as it can be. When d is
    // almost vertical, up has no usable part across it, so fwd takes its place.
    auto frame_along = [&](const glm::vec3& d) {
        glm::vec3 hint = up - d * glm::dot(up, d);
        hint = glm::length(hint) < 0.05f ? fwd : unit(hint);
        const glm::vec3 z = -d, y = unit(hint - z * glm::dot(hint, z)), x = glm::cross(y, z);
        return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
    };
    glm::quat B;
    glm::vec3 origin;
    if (weapon_kind == 1) {
        const glm::vec3 c = unit(0.72f * up + 0.28f * fwd + 0.6f * side);
        B = frame_along(slerp_dir(c, a, w));
        // Subtracting the rotated grip point solves for the origin that puts that point on the
        // wanted spot: the right palm when carried, the butt at the shoulder when aimed.
        const glm::vec3 carry = (S_r + 0.26f * fwd - 0.3f * up + 0.1f * side) - B * g.palm_r;
        const glm::vec3 aimed = (S_r + 0.04f * a + 0.07f * side + 0.03f * up) - B * g.butt;
        origin = glm::mix(carry, aimed, w);
    } else {
        B = frame_along(a);
        origin = ((S_r + S_l) * 0.5f + 0.46f * a - 0.04f * up) - B * g.palm_r;
    }
    const float rk = std::sin(PI * clamp01(reload));
    if (rk > 0.001f) {
        // The right palm is the pivot of the reload tilt. The origin is solved again from P, so
        // the weapon turns within the hand and then rises by at most 0.06.
        const glm::vec3 P = origin + B * g.palm_r;
        B = glm::normalize(rot(B * glm::vec3(0, 0, -1), 0.6f * rk) *
                           rot(B * glm::vec3(1, 0, 0), -0.35f * rk) * B);
        origin = P - B * g.palm_r + 0.06f * rk * up;
    }
    weapon_xf = Transform3D(glm::mat3_cast(B), origin);
    // Long guns end with the wrists 0.03 above the grip points (-0.045 + 0.075), the pistol with
    // them 0.045 below.
    const float lift = weapon_id == "pistol" ? 0.0f : 0.075f;
    const glm::vec3 grip_l = origin + B * (g.palm_l + glm::vec3(-0.035f, -0.045f + lift, 0.02f));
    const glm::vec3 wrist_r = origin + B * (g.palm_r + glm::vec3(0, -0.045f + lift, 0.065f));
    glm::vec3 wrist_l = grip_l;
    if (rk > 0.001f) {
        const float r = clamp01(reload);
        const glm::vec3 M = origin + B * (g.mag + glm::vec3(-0.03f, -0.06f, 0));
        const glm::vec3 W = glm::mix(S_r, S_l, 0.5f) - 0.55f * up + 0.12f * fwd + 0.12f * side;
        // The left hand goes from grip to magazine, down to the waist, back to the magazine and to
        // the grip. Each leg starts where the last ended, so the hand never jumps; r of 0.45 is
        // halfway from M to W.
        if (r < 0.3f)
            wrist_l = glm::mix(grip_l, M, r / 0.3f);
        else if (r < 0.6f)
            wrist_l = glm::mix(M, W, (r - 0.3f) / 0.3f);
        else if (r < 0.85f)
            wrist_l = glm::mix(W, M, (r - 0.6f) / 0.25f);
        else
            wrist_l = glm::mix(M, grip_l, (r - 0.85f) / 0.15f);
    }
    const glm::vec3 dir_r = B * glm::vec3(-0.55f, 0.2f, -0.8f);
    const glm::vec3 dir_l = B * glm::vec3(0.6f, 0.45f, -0.65f);
    const glm::vec3 pole_r =
        glm::mix(-up - 0.4f * side, -0.35f * up - side, weapon_kind == 1 ? w : 0.3f);
    const glm::vec3 pole_l = weapon_kind == 1 ? -up + 0.25f * side : -up + 0.7f * side;
    _ik_arm(1, wrist_r, pole_r, weapon_hold, dir_r);
    _ik_arm(0, wrist_l, pole_l, weapon_hold, dir_l);
    return true;
}

// hand_targets must already hold the left and then the right target, since the indexing is
// unchecked. The poles send each elbow outward, back and a little down.
void CharAnim::canopy_grip() {
    _ik_arm(0, hand_targets[0], 0.9f * side - 0.35f * fwd - 0.2f * up, 1.0f);
    _ik_arm(1, hand_targets[1], -0.9f * side - 0.35f * fwd - 0.2f * up, 1.0f);
}

}  // namespace vel
