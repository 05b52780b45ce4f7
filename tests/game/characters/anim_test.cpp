#include "game/characters/char_anim.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/glb_writer.h"
#include "engine/os/files.h"
#include "game/characters/appearance.h"
#include "tests/game/characters/char_fixture.h"

namespace vel {
namespace {

// A generated character skeleton with an animator bound to it.
struct Rigged {
    SceneInstance inst;
    CharAnim anim;
    bool ok = false;
    explicit Rigged(int skin = 7) {
        test::use_generated();
        std::string key = CustomDB::model_key(skin);
        const CharacterSource& src = CustomDB::source(key);
        if (src.empty()) return;
        inst = instantiate(src.tpl);
        ok = anim.setup(&inst.skeleton, "c_" + key);
    }
    glm::vec3 at(int b) const { return inst.skeleton.bone_global_pose(anim.bone_index(b)).origin; }
};

// The skeleton with every global rest transformed by the linear map X (positions only).
Skeleton transformed(const Skeleton& sk, const glm::mat3& X) {
    Skeleton out;
    for (int i = 0; i < sk.bone_count(); i++) {
        int p = sk.bone_parent(i);
        glm::vec3 g = X * sk.bone_global_rest(i).origin;
        glm::vec3 gp = p >= 0 ? X * sk.bone_global_rest(p).origin : glm::vec3(0.0f);
        BoneTransform rest;
        rest.position = g - gp;
        out.add_bone(sk.bone_name(i), p, rest);
    }
    return out;
}

TEST(CharAnim, RestFrameOnGeneratedAndTurnedSkeletons) {
    Rigged r;
    ASSERT_TRUE(r.ok);
    const float yaw = 1.5707963f;
    struct Case {
        const char* what;
        glm::mat3 X;
    };
    const Case cases[] = {
        {"as generated", glm::mat3(1.0f)},
        {"turned a quarter", glm::mat3_cast(glm::angleAxis(yaw, glm::vec3(0, 1, 0)))},
        {"lying on its back", glm::mat3_cast(glm::angleAxis(-yaw, glm::vec3(1, 0, 0)))},
        {"mirrored left to right",
         glm::mat3(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1))},
    };
    for (const Case& c : cases) {
        Skeleton sk = transformed(r.inst.skeleton, c.X);
        CharAnim a;
        ASSERT_TRUE(a.setup(&sk, std::string("rest_") + c.what)) << c.what;
        EXPECT_NEAR(glm::dot(a.up, c.X * glm::vec3(0, 1, 0)), 1.0f, 0.02f) << c.what;
        EXPECT_NEAR(glm::dot(a.fwd, c.X * glm::vec3(0, 0, 1)), 1.0f, 0.02f) << c.what;
        EXPECT_NEAR(glm::dot(a.side, c.X * glm::vec3(1, 0, 0)), 1.0f, 0.02f) << c.what << ": left";
        EXPECT_GT(a.hip_h, 0.7f) << c.what;
        EXPECT_LT(a.hip_h, 1.2f) << c.what;
        // A positive swing angle moves the leg forward, a knee folds the shin back.
        EXPECT_GT(glm::dot(rot(a.side, 0.4f * a.leg_sign) * -a.up, a.fwd), 0.3f) << c.what;
        EXPECT_EQ(a.knee_sign, -a.leg_sign);
    }
    Skeleton missing;
    missing.add_bone("pelvis", -1, {});
    CharAnim a;
    EXPECT_FALSE(a.setup(&missing));
    a.update(0.1, 1.0f, true);  // unbound: nothing happens, nothing crashes
}

TEST(Mocap, BakesOncePerKeyAndSamples) {
    Rigged r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.anim.clips);
    const ClipSet& cs = *r.anim.clips;
    for (const char* name : {"idle", "walk", "run"}) {
        ASSERT_TRUE(cs.count(name)) << name;
        const MocapClip& c = cs.at(name);
        EXPECT_EQ(int(c.frames.size()), std::max(2, int(std::lround(c.len * Mocap::FPS)))) << name;
        EXPECT_EQ(c.hip.size(), c.frames.size());
        EXPECT_EQ(c.frames[0].mask, (1u << BONE_COUNT) - 1) << name;
    }
    int bakes = Mocap::bake_count();
    EXPECT_EQ(Mocap::bake("c_" + CustomDB::model_key(7), r.inst.skeleton, r.anim.side, r.anim.up,
                          r.anim.fwd, r.anim.hip_h),
              r.anim.clips);
    EXPECT_EQ(Mocap::bake_count(), bakes);

    Pose a = Mocap::sample(cs, "walk", 0.0), b = Mocap::sample(cs, "walk", 1.0);
    Pose c = Mocap::sample(cs, "walk", -3.0);
    for (int i = 0; i < BONE_COUNT; i++) {
        EXPECT_NEAR(std::fabs(glm::dot(a.rot[size_t(i)], b.rot[size_t(i)])), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(glm::dot(a.rot[size_t(i)], c.rot[size_t(i)])), 1.0f, 1e-5f);
    }
    // Just before the end the last frame blends into the first.
    const MocapClip& walk = cs.at("walk");
    const size_t n = walk.frames.size();
    Pose end = Mocap::sample(cs, "walk", 1.0 - 0.5 / double(n));
    EXPECT_NEAR(end.hip, 0.5f * (walk.hip[n - 1] + walk.hip[0]), 1e-4f);
    EXPECT_TRUE(Mocap::sample(cs, "dance", 0.3).empty());

    // Blend: a bone only a has keeps a's entry; keys only in b are dropped.
    Pose pa, pb;
    pa.set(HEAD, rot(glm::vec3(0, 1, 0), 0.4f));
    pa.set(SPINE_01, rot(glm::vec3(0, 1, 0), 0.2f));
    pa.has_hip = true;
    pb.set(HEAD, glm::quat(1, 0, 0, 0));
    pb.set(NECK_01, rot(glm::vec3(1, 0, 0), 1.0f));
    pb.hip = 1.0f;
    pb.has_hip = true;
    Pose m = Mocap::blend(pa, pb, 0.5f);
    EXPECT_NEAR(glm::angle(m.rot[HEAD]), 0.2f, 1e-4f);
    EXPECT_NEAR(glm::angle(m.rot[SPINE_01]), 0.2f, 1e-4f);
    EXPECT_FALSE(m.has(NECK_01));
    EXPECT_FLOAT_EQ(m.hip, 0.5f);
    EXPECT_EQ(Mocap::blend(Pose{}, pb, 0.3f).mask, pb.mask);
    EXPECT_EQ(Mocap::blend(pa, pb, 0.0f).mask, pa.mask);
}

TEST(Mocap, MissingFileGivesAnEmptySetOnce) {
    test::use_tiny();
    Skeleton sk;
    sk.add_bone("pelvis", -1, {});
    auto first = Mocap::bake("k", sk, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->empty());
    test::write_file(test::tiny_tree() + "/anims/mocap_base.glb", "not a model");
    EXPECT_EQ(Mocap::bake("k", sk, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.0f), first);
    EXPECT_EQ(Mocap::bake_count(), 0);
    std::filesystem::remove(test::tiny_tree() + "/anims/mocap_base.glb");
}

// A capture file with only two of the mapped bones and one very short clip.
TEST(Mocap, ShortClipsAndMissingBones) {
    Rigged r;
    ASSERT_TRUE(r.ok);
    GlbWriter w;
    BoneTransform hips_rest;
    hips_rest.position = {0, 100, 0};
    int hips = w.add_node("mixamorig_Hips", -1, hips_rest);
    BoneTransform head_rest;
    head_rest.position = {0, 60, 0};
    int head = w.add_node("mixamorig_Head", hips, head_rest);
    // The left arm: the upper arm swings by 0.3 rad and the forearm bends by 0.5 rad on top;
    // the collar bone carries the hips' turn.
    BoneTransform collar, shoulder, elbow, wrist;
    collar.position = {5, 40, 0};
    shoulder.position = {10, 0, 0};
    elbow.position = wrist.position = {25, 0, 0};
    int clavicle = w.add_node("mixamorig_LeftShoulder", hips, collar);
    int upper = w.add_node("mixamorig_LeftArm", clavicle, shoulder);
    int fore = w.add_node("mixamorig_LeftForeArm", upper, elbow);
    int hand = w.add_node("mixamorig_LeftHand", fore, wrist);
    w.add_skin("s", {hips, head, clavicle, upper, fore, hand}, {});
    Animation a;
    a.name = "walk";
    auto turn = [&](int node, float angle, glm::vec3 axis) {
        Track t;
        t.node = node;
        t.path = TrackPath::Rotation;
        t.times = {0.0f, 0.04f};
        t.values = {vec4_from_quat(glm::quat(1, 0, 0, 0)),
                    vec4_from_quat(glm::angleAxis(angle, axis))};
        a.tracks.push_back(t);
    };
    turn(hips, 0.3f, {0, 1, 0});
    turn(upper, 0.3f, {0, 0, 1});
    turn(fore, 0.5f, {0, 1, 0});
    w.add_animation(a);
    auto bytes = w.finish();
    const std::string path = test::generated_tree() + "/anims/mocap_base.glb";
    auto saved = os::read_file(path);
    ASSERT_TRUE(saved);
    test::write_file(path, std::string(bytes.begin(), bytes.end()));
    ClipSetRef set =
        Mocap::bake("short", r.inst.skeleton, r.anim.side, r.anim.up, r.anim.fwd, r.anim.hip_h);
    test::write_file(path, *saved);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->size(), 1u) << "only the clips the file has";
    const MocapClip& walk = set->at("walk");
    EXPECT_EQ(walk.frames.size(), 2u);
    EXPECT_EQ(walk.frames[0].mask, (1u << PELVIS) | (1u << HEAD) | (1u << CLAVICLE_L) |
                                       (1u << UPPERARM_L) | (1u << LOWERARM_L) | (1u << HAND_L))
        << "missing bones: no entries";
    // The hips turn about the source's up, which is the target's up.
    glm::quat q = walk.frames[1].rot[PELVIS];
    EXPECT_NEAR(glm::angle(q), 0.15f, 0.02f);
    EXPECT_GT(std::fabs(glm::dot(glm::axis(q), r.anim.up)), 0.99f);
    // Half way through the clip each arm bone carries its own part of the motion (its entry is
    // relative to the bone above): the upper arm 0.15 rad, the forearm 0.25 rad, the hand none.
    const struct {
        int bone;
        float angle;
    } arm[] = {{UPPERARM_L, 0.15f}, {LOWERARM_L, 0.25f}, {HAND_L, 0.0f}};
    for (const auto& c : arm) {
        const glm::quat moved =
            glm::inverse(walk.frames[0].rot[size_t(c.bone)]) * walk.frames[1].rot[size_t(c.bone)];
        EXPECT_NEAR(glm::angle(moved), c.angle, 0.01f) << BONE_NAMES[size_t(c.bone)];
    }
}

// The gait blend follows speed / 3 and the airborne weight follows the floor, both at rate 8:
// x moves by dt x 8 of the gap each frame.
TEST(CharAnim, GaitAndAirBlendRates) {
    const struct {
        float speed;
        bool on_floor;
        int frames;
        float blend_move, air;
    } cases[] = {
        {6.0f, true, 1, 2 * 8 / 60.0f, 0},
        {6.0f, true, 6, 2 * (1 - std::pow(52 / 60.0f, 6.0f)), 0},
        {3.0f, false, 6, 1 - std::pow(52 / 60.0f, 6.0f), 1 - std::pow(52 / 60.0f, 6.0f)},
        {0.0f, false, 1, 0, 8 / 60.0f},
    };
    for (const auto& c : cases) {
        Rigged r;
        ASSERT_TRUE(r.ok);
        for (int i = 0; i < c.frames; i++)
            r.anim.update(1.0 / 60, c.speed, c.on_floor);
        EXPECT_NEAR(r.anim.blend_move, c.blend_move, 1e-4f) << c.speed << " " << c.frames;
        EXPECT_NEAR(r.anim.air, c.air, 1e-4f) << c.speed << " " << c.frames;
    }
}

TEST(CharAnim, ClipWeightsBySpeed) {
    struct Case {
        float speed, walk, run;
    };
    const Case cases[] = {{0, 0, 0},           {0.6f, 0.5f, 0}, {1.2f, 1, 0},
                          {3, 1, 0.4f / 1.8f}, {4.4f, 1, 1},    {9.6f, 1, 1}};
    for (const Case& c : cases) {
        auto [w, r] = CharAnim::clip_weights(c.speed);
        EXPECT_NEAR(w, c.walk, 1e-5f) << c.speed;
        EXPECT_NEAR(r, c.run, 1e-5f) << c.speed;
    }
}

// Walking and running on the captured clips: feet reach the ground and never sink through it,
// the hips ride at the scaled height, and the foot bearing the weight moves backwards at the
// ground speed (no visible sliding) over the walking range. The figures of every speed are
// printed as "[gait]" lines.
TEST(CharAnim, MocapGaitMatchesTheGroundSpeed) {
    for (float speed : {1.0f, 1.45f, 2.0f, 3.0f, 3.24f, 4.6f, 5.4f, 7.0f, 9.6f}) {
        Rigged r;
        ASSERT_TRUE(r.ok);
        const float ground = std::min(r.at(BALL_L).y, r.at(BALL_R).y);
        for (int i = 0; i < 120; i++)
            r.anim.update(1.0 / 60, speed, true);
        float lowest = 1e9f, pelvis_min = 1e9f, pelvis_max = -1e9f;
        double stance_speed = 0.0;
        int stance = 0, early = 0;
        glm::vec3 prev[2] = {r.at(BALL_L), r.at(BALL_R)};
        for (int i = 0; i < 180; i++) {
            r.anim.update(1.0 / 60, speed, true);
            glm::vec3 now[2] = {r.at(BALL_L), r.at(BALL_R)};
            const int low = now[0].y < now[1].y ? 0 : 1;
            lowest = std::min(lowest, now[low].y);
            // The foot clearly lower than the other one carries the body: on its way back, or
            // set down early while it still swings forward.
            const double back = -glm::dot(now[low] - prev[low], r.anim.fwd) * 60.0;
            if (std::fabs(now[0].y - now[1].y) > 0.02f) {
                if (back > 0.0) {
                    stance_speed += back;
                    stance++;
                } else if (back < -0.1 * speed) {
                    early++;
                }
            }
            pelvis_min = std::min(pelvis_min, r.at(PELVIS).y);
            pelvis_max = std::max(pelvis_max, r.at(PELVIS).y);
            prev[0] = now[0];
            prev[1] = now[1];
        }
        EXPECT_GT(lowest, ground - 0.03f) << speed << ": a foot sinks below the ground";
        EXPECT_LT(lowest, ground + 0.05f) << speed << ": the feet never reach the ground";
        EXPECT_GT(pelvis_min, r.anim.hip_h - 0.1f) << speed;
        EXPECT_LT(pelvis_max, r.anim.hip_h + ground + 0.1f) << speed;
        ASSERT_GT(stance, 20) << speed;
        std::printf("[gait] ground %.2f m/s: planted foot %.2f m/s over %d frames, %d early\n",
                    speed, stance_speed / stance, stance, early);
        // The walking range is held to the ground speed. The run clip plays at most 1.5 times
        // its own rate and is pure from 4.4 m/s, so one stride serves both the walk (5.4 m/s)
        // and the run (9.6 m/s) of the player: it is authored to split the error between them.
        const double pace = stance_speed / stance;
        if (speed <= 3.24f) {
            EXPECT_NEAR(pace, speed, 0.25 * speed) << speed << ": the planted foot slides";
            // The walk sets the leading foot down at the end of its swing, not while it still
            // swings forward (a frame of slack for where the two feet pass the same height).
            if (speed < 2.6f) {
                EXPECT_LE(early, 1) << speed << ": the foot lands too early";
            }
        } else if (speed == 5.4f || speed == 9.6f) {
            EXPECT_NEAR(pace, speed, 0.2 * speed) << speed << ": the planted foot slides";
        }
    }
}

TEST(CharAnim, ArmIkReachesAndBendsTowardThePole) {
    Rigged r;
    ASSERT_TRUE(r.ok);
    r.anim.update(1.0 / 60, 0.0f, true);
    const CharAnim& a = r.anim;
    const glm::vec3 S = r.at(UPPERARM_R);
    const float reach =
        glm::distance(S, r.at(LOWERARM_R)) + glm::distance(r.at(LOWERARM_R), r.at(HAND_R));
    struct Case {
        glm::vec3 target, pole;
        bool reachable;
    };
    const Case cases[] = {
        {S + 0.4f * a.fwd - 0.1f * a.up, -a.up, true},
        {S + 0.3f * a.fwd + 0.2f * a.up - 0.2f * a.side, -a.side, true},
        {S - 0.35f * a.up + 0.1f * a.fwd, a.fwd * -1.0f, true},
        {S + 2.0f * a.fwd, -a.up, false},
    };
    for (const Case& c : cases) {
        r.anim._ik_arm(1, c.target, c.pole, 1.0f);
        glm::vec3 hand = r.at(HAND_R), elbow = r.at(LOWERARM_R);
        if (c.reachable) {
            EXPECT_LT(glm::distance(hand, c.target), 0.015f);
        } else {
            EXPECT_GT(glm::dot(unit(hand - S), unit(c.target - S)), 0.999f);
            EXPECT_NEAR(glm::distance(hand, S), reach, 0.02f);
            continue;
        }
        glm::vec3 n = unit(c.target - S);
        glm::vec3 off = (elbow - S) - n * glm::dot(elbow - S, n);
        glm::vec3 pole = c.pole - n * glm::dot(c.pole, n);
        EXPECT_GT(glm::dot(off, pole), 0.0f) << "elbow bent away from the pole";
    }
}

TEST(CharAnim, OverlaysPlaceTheWeaponAndTheHands) {
    for (const char* weapon : {"m4", "pistol", "unknown"}) {
        Rigged r;
        ASSERT_TRUE(r.ok);
        r.anim.weapon_kind = std::string(weapon) == "pistol" ? 2 : 1;
        r.anim.weapon_id = weapon;
        r.anim.aim = 0.0f;
        for (int i = 0; i < 30; i++)
            r.anim.update(1.0 / 60, 0.0f, true);
        if (r.anim.weapon_kind == 2) {
            EXPECT_EQ(r.anim.weapon_hold, 0.0f) << "a handgun is held only while aiming";
            r.anim.aim = 1.0f;
            for (int i = 0; i < 60; i++)
                r.anim.update(1.0 / 60, 0.0f, true);
        }
        EXPECT_NEAR(r.anim.weapon_hold, 1.0f, 1e-3f) << weapon;
        const Transform3D& w = r.anim.weapon_xf;
        // The firing hand sits at the grip: the wrist is a few centimetres behind the palm point.
        glm::vec3 palm = w.xform(std::string(weapon) == "pistol" ? glm::vec3(0, -0.028f, 0.004f)
                                                                 : glm::vec3(0, -0.055f, 0.205f));
        EXPECT_LT(glm::distance(r.at(HAND_R), palm), 0.12f) << weapon;
        // The barrel points forward when aiming, up and across the chest when carried.
        glm::vec3 barrel = -w.basis[2];
        if (r.anim.aim > 0)
            EXPECT_GT(glm::dot(barrel, r.anim.fwd), 0.95f) << weapon;
        else
            EXPECT_GT(glm::dot(barrel, r.anim.up), 0.4f) << weapon;
    }
    Rigged r;
    ASSERT_TRUE(r.ok);
    r.anim.update(1.0 / 60, 0.0f, true);
    const glm::vec3 rest_hand = r.at(HAND_R);
    r.anim.punch = 0.5f;
    r.anim.update(1.0 / 60, 0.0f, true);
    EXPECT_GT(glm::dot(r.at(HAND_R) - r.at(UPPERARM_R), r.anim.fwd), 0.4f) << "full jab";
    r.anim.punch = 0.0f;
    r.anim.sky_mode = 1;
    for (int i = 0; i < 30; i++)
        r.anim.update(1.0 / 60, 0.0f, false);
    EXPECT_GT(glm::dot(r.at(HAND_R) - rest_hand, r.anim.up), 0.3f) << "free-fall arms raised";
}

}  // namespace
}  // namespace vel
