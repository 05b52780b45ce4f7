/*
 * Poses a character's skeleton each frame from its speed and its floor, seat, weapon and sky
 * state. setup finds the bones and derives the model's axes and signs, and has to succeed before
 * update does anything. update eases the state weights, builds a procedural pose, mixes it with
 * motion clips when there are any, adds the overlays and writes the bones. The planted foot and
 * the arm IK come last because they read the joints as posed. Pose rotations are offsets from rest
 * about model axes, and apply converts them to bone space.
 */
#include "game/characters/char_anim.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "game/characters/anim_math.h"

namespace vel {

namespace {

using namespace anim_math;

// Covers the fraction dt * rate of the remaining gap, so 16 ms at rate 8 closes 12.8 percent of
// it. The clamp makes a long frame land on the target instead of overshooting.
void smooth(float& x, float y, double dt, float rate) {
    x = glm::mix(x, y, clamp01(float(dt) * rate));
}
float lerp(float a, float b, float w) {
    return a + (b - a) * w;
}

// Pedal stance angles: thigh, knee, foot.
constexpr float STAND_L[3] = {0.4f, 0.5f, -0.08f};
constexpr float STAND_R[3] = {-0.1f, 0.36f, -0.25f};
constexpr float STAND_DROP = 0.045f;

}  // namespace

bool CharAnim::setup(Skeleton* sk, const std::string& key) {
    // Cleared first and set again near the end, so after a failed setup update returns at once
    // instead of using half-filled tables.
    skel_ = nullptr;
    if (!sk) return false;
    for (int b = 0; b < BONE_COUNT; b++) {
        idx_[b] = sk->find_bone(BONE_NAMES[size_t(b)]);
        if (idx_[b] < 0) {
            log_line("[char]", std::string("Osso não encontrado: ") + BONE_NAMES[size_t(b)]);
            return false;
        }
    }
    for (int b = 0; b < BONE_COUNT; b++) {
        G_[b] = rotation_of(sk->bone_global_rest(idx_[b]).basis);
        L_[b] = glm::normalize(sk->bone_rest(idx_[b]).rotation);
    }
    auto rp = [&](int b) { return sk->bone_global_rest(idx_[b]).origin; };
    // The axes come from the rest joints, not from a fixed convention: up runs from pelvis to
    // head, and side runs from right to left with its up component removed, so the two are
    // perpendicular. The toes then decide which way fwd points.
    up = unit(rp(HEAD) - rp(PELVIS));
    side = rp(THIGH_L) - rp(THIGH_R);
    side = unit(side - up * glm::dot(side, up));
    fwd = unit(glm::cross(side, up));
    if (glm::dot(rp(BALL_L) - rp(FOOT_L), fwd) < 0.0f) fwd = -fwd;
    pelvis_rest_pos = sk->bone_rest(idx_[PELVIS]).position;
    // Tries a small turn about side on a vector pointing down and notes whether it moves forward.
    // A positive angle times leg_sign therefore swings a leg forward, and the knee bends the other
    // way.
    leg_sign = glm::dot(rot(side, 0.4f) * -up, fwd) > 0.0f ? 1.0f : -1.0f;
    knee_sign = -leg_sign;
    const int UA[2] = {UPPERARM_L, UPPERARM_R}, FA[2] = {LOWERARM_L, LOWERARM_R},
              HA[2] = {HAND_L, HAND_R};
    const char* MIDDLE[2] = {"middle_01_l", "middle_01_r"};
    for (int s = 0; s < 2; s++) {
        upper_rest_[s] = unit(rp(FA[s]) - rp(UA[s]));
        fore_rest_[s] = unit(rp(HA[s]) - rp(FA[s]));
        len_upper_[s] = glm::length(rp(FA[s]) - rp(UA[s]));
        len_fore_[s] = glm::length(rp(HA[s]) - rp(FA[s]));
        int mid = sk->find_bone(MIDDLE[s]);
        hand_known_[s] = true;
        hand_rest_[s] =
            mid >= 0 ? unit(sk->bone_global_rest(mid).origin - rp(HA[s])) : fore_rest_[s];
        // A rest direction of almost no length cannot orient the hand, so the forearm's direction
        // stands in, as it does when the finger bone is absent.
        if (glm::length(hand_rest_[s]) < 0.5f) hand_rest_[s] = fore_rest_[s];
    }
    // Turns each upper arm from its rest direction to hang down, slightly outward and forward. The
    // arm poses in procedural are built on top of these two rotations.
    arm_down_l = arc(upper_rest_[0], unit(-0.94f * up + 0.2f * side + 0.05f * fwd));
    arm_down_r = arc(upper_rest_[1], unit(-0.94f * up - 0.2f * side + 0.05f * fwd));
    // The arms point to opposite sides at rest, so the same turn about up bends one elbow forward
    // and the other back; each side gets its own sign.
    elbow_sign_l =
        glm::dot(rot(up, 0.5f) * upper_rest_[0] - upper_rest_[0], fwd) > 0 ? 1.0f : -1.0f;
    elbow_sign_r =
        glm::dot(rot(up, 0.5f) * upper_rest_[1] - upper_rest_[1], fwd) > 0 ? 1.0f : -1.0f;
    hip_h = glm::dot(rp(PELVIS) - rp(BALL_L), up);
    skel_ = sk;
    clips = Mocap::bake(key, *sk, side, up, fwd, hip_h);
    return true;
}

// The walk clip is at full weight from speed 1.2, and the run clip fades in between 2.6 and 4.4:
// speed 3.5 gives 1 and 0.5.
std::pair<float, float> CharAnim::clip_weights(float speed) {
    return {clamp01(speed / 1.2f), clamp01((speed - 2.6f) / 1.8f)};
}

glm::vec3 CharAnim::forward_global(const glm::mat3& world_basis) const {
    return unit(world_basis * fwd);
}

glm::vec3 CharAnim::_to_parent_space(int b, const glm::vec3& v) const {
    int parent = skel_ ? skel_->bone_parent(idx_[b]) : -1;
    if (parent < 0) return v;
    return glm::inverse(rotation_of(skel_->bone_global_rest(parent).basis)) * v;
}

// The forearm rotation is relative to the upper arm, so the upper arm's own turn is taken out of
// it.
std::pair<glm::quat, glm::quat> CharAnim::_arm_to(int s, const glm::vec3& upper_dir,
                                                  const glm::vec3& fore_dir) const {
    glm::quat qu = arc(upper_rest_[s], unit(upper_dir));
    return {qu, glm::inverse(qu) * arc(fore_rest_[s], unit(fore_dir))};
}

// q turns about model axes. Conjugating it with the bone's global rest rotation expresses it in
// the bone's own frame, and the local rest goes in front, so an identity q gives the rest pose.
void CharAnim::apply(int b, const glm::quat& q) {
    skel_->set_bone_pose_rotation(idx_[b],
                                  glm::normalize(L_[b] * (glm::inverse(G_[b]) * q * G_[b])));
}

glm::vec3 CharAnim::posed(int b) const {
    return skel_->bone_global_pose(idx_[b]).origin;
}

void CharAnim::procedural(Pose& p, float walk, float run, float s, float c, float breathe) {
    // The swing grows from 0.42 radians at a walk to 0.75 at a full run, and it vanishes with walk
    // when the character stands, sits or is in the air.
    const float amp = lerp(0.42f, 0.75f, run) * walk;
    // Legs.
    float th_l = s * amp, th_r = -s * amp;
    float kn_l = 1.5f * amp * std::max(0.0f, -c) + 0.05f,
          kn_r = 1.5f * amp * std::max(0.0f, c) + 0.05f;
    // Sitting outranks being in the air, so the airborne legs fade out as sit reaches 1.
    const float aw = air * (1.0f - sit);
    th_l = lerp(th_l, 0.5f, aw);
    th_r = lerp(th_r, 0.15f, aw);
    kn_l = lerp(kn_l, 0.9f, aw);
    kn_r = lerp(kn_r, 0.5f, aw);
    float seat_th_l, seat_th_r, seat_kn_l, seat_kn_r;
    if (bike && stand_ride) {
        seat_th_l = STAND_L[0], seat_th_r = STAND_R[0], seat_kn_l = STAND_L[1],
        seat_kn_r = STAND_R[1];
    } else if (bike) {
        seat_th_l = seat_th_r = 1.05f, seat_kn_l = seat_kn_r = 1.75f;
    } else {
        seat_th_l = seat_th_r = 1.45f, seat_kn_l = seat_kn_r = 1.25f;
    }
    th_l = lerp(th_l, seat_th_l, sit);
    th_r = lerp(th_r, seat_th_r, sit);
    kn_l = lerp(kn_l, seat_kn_l, sit);
    kn_r = lerp(kn_r, seat_kn_r, sit);
    const float spread = bike && !stand_ride ? 0.22f * sit : 0.0f;
    p.set(THIGH_L, rot(up, spread) * rot(side, th_l * leg_sign));
    p.set(THIGH_R, rot(up, -spread) * rot(side, th_r * leg_sign));
    p.set(CALF_L, rot(side, kn_l * knee_sign));
    p.set(CALF_R, rot(side, kn_r * knee_sign));
    float seat_foot_l = (bike ? 0.55f : 0.2f) * leg_sign, seat_foot_r = seat_foot_l;
    if (bike && stand_ride)
        seat_foot_l = STAND_L[2] * leg_sign, seat_foot_r = STAND_R[2] * leg_sign;
    // Off the seat the foot partly follows the knee and thigh angles; as sit rises, this gives way
    // to the fixed angle of the seat pose.
    p.set(FOOT_L,
          rot(side, (-0.35f * kn_l + 0.15f * th_l) * leg_sign * (1 - sit) + sit * seat_foot_l));
    p.set(FOOT_R,
          rot(side, (-0.35f * kn_r + 0.15f * th_r) * leg_sign * (1 - sit) + sit * seat_foot_r));
    // Trunk.
    float lean = 0.18f * run * walk + 0.05f * air;
    if (bike) lean += stand_ride ? 0.22f * sit : 1.05f * sit;
    const float twist = 0.08f * s * walk;
    const float hunch = bike && !stand_ride ? 0.2f * sit : 0.0f;
    const float nod = bike ? (stand_ride ? 0.2f : 0.95f) * sit : 0.0f;
    // The sign is negative because a turn that swings a hanging leg forward tips the upright trunk
    // back. The neck gets the opposite sign, so the head rises again when the rider bends over a
    // bike.
    p.set(SPINE_01, rot(side, -0.5f * lean * leg_sign) * rot(up, 0.5f * twist));
    p.set(SPINE_02, rot(side, -(0.3f * lean + breathe) * leg_sign) * rot(up, 0.5f * twist));
    p.set(SPINE_03, rot(side, -(breathe + hunch) * leg_sign));
    p.set(NECK_01, rot(up, -0.6f * twist) * rot(side, nod * leg_sign));
    // Arms.
    const float swing = -0.9f * s * amp;
    const glm::quat walk_l = rot(side, swing * leg_sign) * arm_down_l;
    const glm::quat walk_r = rot(side, -swing * leg_sign) * arm_down_r;
    const float reach = bike ? 1.25f : 1.1f;
    glm::quat wheel_l = rot(side, reach * leg_sign) * rot(fwd, 0.3f * steer) * arm_down_l;
    glm::quat wheel_r = rot(side, reach * leg_sign) * rot(fwd, 0.3f * steer) * arm_down_r;
    if (bike) {
        wheel_l = rot(up, 0.25f) * wheel_l;
        wheel_r = rot(up, -0.25f) * wheel_r;
    }
    const glm::quat air_l = rot(fwd, -0.9f) * arm_down_l, air_r = rot(fwd, 0.9f) * arm_down_r;
    const float aa = 0.6f * air * (1 - sit);
    // The blends are nested so that the seat wins: at sit = 1 only the wheel pose is left,
    // whatever the walk and air poses are.
    p.set(UPPERARM_L, glm::slerp(glm::slerp(walk_l, air_l, aa), wheel_l, sit));
    p.set(UPPERARM_R, glm::slerp(glm::slerp(walk_r, air_r, aa), wheel_r, sit));
    const float elbow = (0.25f + 0.9f * run * walk) * (1 - sit) + sit * (bike ? 0.35f : 0.6f);
    p.set(LOWERARM_L, rot(up, elbow * elbow_sign_l));
    p.set(LOWERARM_R, rot(up, elbow * elbow_sign_r));
}

void CharAnim::update(double dt, float speed, bool on_floor, bool seated) {
    if (!skel_) return;
    t += dt;
    // Speed 3 gives 1 and speed 6 or more gives 2. The part up to 1 fades in the walk, and the
    // part above 1 fades in the run.
    smooth(blend_move, std::clamp(speed / 3.0f, 0.0f, 2.0f), dt, 8.0f);
    smooth(air, on_floor ? 0.0f : 1.0f, dt, 8.0f);
    smooth(sit, seated ? 1.0f : 0.0f, dt, 10.0f);
    smooth(aim_weight, weapon_kind != 0 && !seated ? aim : 0.0f, dt, 12.0f);
    const float cadence = lerp(1.6f, 2.6f, clamp01(blend_move - 1.0f));
    phase =
        std::fmod(phase + float(dt) * 2.0f * PI * cadence * clamp01(blend_move) * 0.95f, 2.0f * PI);
    const float walk = clamp01(blend_move) * (1 - air) * (1 - sit);
    const float run = clamp01(blend_move - 1.0f);
    const float s = std::sin(phase), c = std::cos(phase);
    const float breathe = 0.02f * std::sin(1.8f * float(t)) * (1 - walk);

    Pose p;
    procedural(p, walk, run, s, c, breathe);
    if (sky_mode != 0) sky_pose(p);
    // The hips rise twice per stride. At a plain walk the result runs from -0.02 to 0.02 around
    // the rest height.
    const float bob = 0.04f * std::fabs(c) * walk * (1 + run) - 0.02f * walk;

    hip_ = bob;
    if (clips && clips->count("walk")) {
        const ClipSet& cs = *clips;
        const float wl = std::max(0.01f, cs.at("walk").len);
        auto run_it = cs.find("run");
        // Only the walk clip is required; without a run clip its length is reused, and without an
        // idle clip 2.5 seconds is assumed.
        const float rl = run_it != cs.end() ? std::max(0.01f, run_it->second.len) : wl;
        const auto [w_walk, w_run] = clip_weights(speed);
        // Clip cycles per second, with the speed-up limited: at speed 2.9 the walk ratio of 2 is
        // cut to 1.6. Walk and run are sampled at the same walk_phase, so the two clips stay in
        // step while they mix.
        const float rate = lerp(std::clamp(speed / 1.45f, 0.7f, 1.6f) / wl,
                                std::clamp(speed / 4.6f, 0.8f, 1.5f) / rl, w_run);
        auto idle_it = cs.find("idle");
        const float il = idle_it != cs.end() ? idle_it->second.len : 2.5f;
        walk_phase = std::fmod(walk_phase + dt * rate, 1.0);
        idle_phase = std::fmod(idle_phase + dt / std::max(0.5f, il), 1.0);
        Pose clip = Mocap::blend(Mocap::sample(cs, "idle", idle_phase),
                                 Mocap::sample(cs, "walk", walk_phase), w_walk);
        if (w_run > 0) clip = Mocap::blend(clip, Mocap::sample(cs, "run", walk_phase), w_run);
        // The share of the procedural pose. On the ground, unseated, the clips rule the bones they
        // contain; seated, airborne or in a sky mode the procedural pose takes over.
        const float w = std::max({air, sit, sky_mode != 0 ? 1.0f : 0.0f});
        Pose out;
        for (int b = 0; b < BONE_COUNT; b++) {
            if (p.has(b)) {
                out.set(b, clip.has(b) && w < 0.999f
                               ? glm::slerp(clip.rot[size_t(b)], p.rot[size_t(b)], w)
                               : p.rot[size_t(b)]);
            } else if (clip.has(b)) {
                // A bone that only the clip moves returns to rest as the clip fades.
                out.set(b, glm::slerp(clip.rot[size_t(b)], ID, w));
            }
        }
        hip_ = lerp(clip.has_hip ? clip.hip : 0.0f, bob, w);
        p = out;
    }
    if (bike && stand_ride) hip_ -= STAND_DROP * sit;
    const float m = (0.05f * clamp01(blend_move) + 0.14f * run) * (1 - sit) * (1 - air);
    if (m > 0.001f) {
        // The extra forward lean goes on after the clip mix, so it applies with and without clips;
        // the neck takes back 60 percent of it.
        p.set(SPINE_01, rot(side, -m * leg_sign) * p.get(SPINE_01));
        p.set(NECK_01, rot(side, 0.6f * m * leg_sign) * p.get(NECK_01));
    }
    weapon_overlay(p);
    punch_overlay(p);
    for (int b = 0; b < BONE_COUNT; b++)
        if (p.has(b)) apply(b, p.rot[size_t(b)]);
    skel_->set_bone_pose_position(idx_[PELVIS],
                                  pelvis_rest_pos + _to_parent_space(PELVIS, up * hip_));
    // Saved before any IK because _ik_arm blends from these rotations.
    final_ = p;
    final_.hip = hip_;
    final_.has_hip = true;
    _track_planted_foot(walk);
    // At most one grip runs per frame, with the weapon first. A punch in progress keeps the weapon
    // IK from overriding its arms.
    if (weapon_hold > 0.01f && punch <= 0.0f) {
        weapon_ik();
    } else if (sky_mode == 2 && hand_targets.size() >= 2) {
        canopy_grip();
    } else if (sit > 0.5f && hand_targets.size() >= 2) {
        ride_grip();
    }
}

void CharAnim::_track_planted_foot(float walk) {
    // walk also falls when the character is in the air or seated, so no foot is planted in those
    // states either.
    if (walk < 0.15f) {
        planted_foot = -1;
        return;
    }
    // The foot whose lowest point (ankle or ball, in model space, after this frame's pose) is
    // lower along `up` carries the weight; the other must pass it by 1 cm before the weight changes
    // feet, so a foot level with the other does not flicker between them.
    const float l = std::min(glm::dot(posed(FOOT_L), up), glm::dot(posed(BALL_L), up));
    const float r = std::min(glm::dot(posed(FOOT_R), up), glm::dot(posed(BALL_R), up));
    constexpr float MARGIN = 0.01f;
    // If the right foot is planted at height 0.005 and the left is at 0, the right keeps the
    // weight; once the right is above 0.01 it passes to the left. From -1, a near tie goes to the
    // lower foot, or to the left when equal.
    if (planted_foot != 0 && l < r - MARGIN)
        planted_foot = 0;
    else if (planted_foot != 1 && r < l - MARGIN)
        planted_foot = 1;
    else if (planted_foot < 0)
        planted_foot = l <= r ? 0 : 1;
}

void CharAnim::ride_grip() {
    // The grip fades in over the second half of sitting down: sit 0.75 gives a weight of 0.5.
    const float w = clamp01((sit - 0.5f) * 2.0f);
    for (int s = 0; s < 2; s++) {
        const float sg = s == 0 ? 1.0f : -1.0f;
        if (bike && stand_ride) {
            _ik_arm(s, hand_targets[size_t(s)] + 0.05f * up - 0.06f * fwd,
                    -0.35f * up + sg * 0.9f * side - 0.45f * fwd, w, unit(0.6f * fwd - 0.8f * up));
        } else {
            _ik_arm(s, hand_targets[size_t(s)], -0.6f * up + sg * 0.8f * side - 0.2f * fwd, w);
        }
    }
}

// Two-bone IK: places the elbow so that the hand reaches the target, with the pole choosing the
// side the elbow bends to. Target and pole are in model space, and weight blends from the pose
// saved in final_.
void CharAnim::_ik_arm(int s, const glm::vec3& target, const glm::vec3& pole, float weight,
                       const std::optional<glm::vec3>& hand_dir) {
    if (!skel_) return;
    const int UA = s == 0 ? UPPERARM_L : UPPERARM_R, FA = s == 0 ? LOWERARM_L : LOWERARM_R,
              HA = s == 0 ? HAND_L : HAND_R, CL = s == 0 ? CLAVICLE_L : CLAVICLE_R;
    const float a = len_upper_[s], b = len_fore_[s];
    const glm::vec3 S = posed(UA);
    // Stopping at 99.8 percent of the arm's length keeps the elbow from locking straight. For a
    // target out of reach, the hand stops short on the line towards it.
    const float d = std::clamp(glm::length(target - S), 0.05f, std::max(0.05f, 0.998f * (a + b)));
    glm::vec3 n = unit(target - S);
    if (glm::length(n) < 0.5f) n = fwd;
    // The law of cosines gives the angle at the shoulder: with both bones and the distance at 0.3
    // the cosine is 0.5, so the elbow lies 60 degrees off the line to the target.
    const float cos_a =
        std::clamp((a * a + d * d - b * b) / std::max(1e-6f, 2 * a * d), -1.0f, 1.0f);
    // Only the part of the pole across the line to the target counts; a pole along that line
    // leaves nothing, so down is used instead.
    glm::vec3 p = pole - n * glm::dot(pole, n);
    if (glm::length(p) < 0.001f) p = -up - n * glm::dot(-up, n);
    p = unit(p);
    const glm::vec3 elbow =
        S + n * a * cos_a + p * a * std::sqrt(std::max(0.0f, 1 - cos_a * cos_a));
    const glm::vec3 hand = S + n * d;
    // How far the clavicle has turned from rest, including what it inherits from the trunk. Taking
    // it out of q_up keeps that turn from being applied twice to the arm.
    const glm::quat D = rotation_of(skel_->bone_global_pose(idx_[CL]).basis) * glm::inverse(G_[CL]);
    const glm::quat q_up = arc(upper_rest_[s], unit(elbow - S));
    const glm::quat q_fore = arc(fore_rest_[s], unit(hand - elbow));
    apply(UA, glm::slerp(final_.get(UA), glm::inverse(D) * q_up, weight));
    apply(FA, glm::slerp(final_.get(FA), glm::inverse(q_up) * q_fore, weight));
    if (hand_dir && glm::length(*hand_dir) > 1e-6f && hand_known_[s])
        apply(HA, glm::slerp(final_.get(HA),
                             glm::inverse(q_fore) * arc(hand_rest_[s], unit(*hand_dir)), weight));
}

}  // namespace vel
