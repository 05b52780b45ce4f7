/*
 * Builds an animated skeleton from a table of rest positions and writes it as binary glTF. Pose
 * functions turn a phase of 0 to 2 pi into rotations relative to rest, and build_mocap_glb samples
 * them at about 30 keys a second and converts them to parent-local tracks. Since the relative
 * rotations are held in model axes, those along a chain simply multiply from the root down, which
 * lets one joint cancel the turn of another above it.
 */
#include "tools/chargen/mocap_clips.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/anim/glb_writer.h"

namespace vel::chargen {

const char* const MOCAP_PREFIX = "mixamorig_";

namespace {

constexpr float PI = 3.14159265f;
const glm::vec3 F(1, 0, 0), U(0, 1, 0), S(0, 0, -1);    // forward, up, the character's left
// Works out to +z. A limb hanging down swings forward for a positive angle, but the upward spine
// tips backward, which is why the lean below is negative.
const glm::vec3 P = glm::normalize(glm::cross(-U, F));  // positive angle swings a limb forward

glm::quat rot(const glm::vec3& axis, float a) {
    return glm::angleAxis(a, glm::normalize(axis));
}

// A smooth bump of height 1 at angle c, zero beyond hw either side (angles wrap).
float bump(float ph, float c, float hw) {
    // The remainder takes the short way round: ph = 0.1 and c = 6.2 differ by about 0.18, not 6.1.
    // The result is 1 at the centre and 0.5 halfway to the edge.
    float d = std::remainder(ph - c, 2 * PI) / hw;
    return std::fabs(d) >= 1 ? 0.0f : std::pow(std::cos(d * PI / 2), 2.0f);
}

struct SrcBone {
    const char* name;
    const char* parent;
    glm::vec3 fsl;  // forward, up, left in centimetres
};
// Parents must come before their children, and Hips must be entry 0 because the translation track
// is tied to it. The first child listed sets a bone's direction: Neck stands before the shoulders
// so that Spine2 points up rather than sideways.
const SrcBone BONES[] = {
    {"Hips", nullptr, {0, 104, 0}},
    {"Spine", "Hips", {0, 114, 0}},
    {"Spine1", "Spine", {0, 126, 0}},
    {"Spine2", "Spine1", {0, 139, 0}},
    {"Neck", "Spine2", {0, 156, 0}},
    {"Head", "Neck", {1, 165, 0}},
    {"HeadTop_End", "Head", {1, 185, 0}},
    {"LeftShoulder", "Spine2", {-1, 150, 4}},
    {"LeftArm", "LeftShoulder", {-1, 150, 18}},
    {"LeftForeArm", "LeftArm", {-1, 150, 46}},
    {"LeftHand", "LeftForeArm", {-1, 150, 72}},
    {"LeftHandMiddle1", "LeftHand", {-1, 150, 81}},
    {"RightShoulder", "Spine2", {-1, 150, -4}},
    {"RightArm", "RightShoulder", {-1, 150, -18}},
    {"RightForeArm", "RightArm", {-1, 150, -46}},
    {"RightHand", "RightForeArm", {-1, 150, -72}},
    {"RightHandMiddle1", "RightHand", {-1, 150, -81}},
    {"LeftUpLeg", "Hips", {0, 97, 10}},
    {"LeftLeg", "LeftUpLeg", {1, 54, 10}},
    {"LeftFoot", "LeftLeg", {-2, 9, 10}},
    {"LeftToeBase", "LeftFoot", {12, 2, 10}},
    {"LeftToe_End", "LeftToeBase", {20, 2, 10}},
    {"RightUpLeg", "Hips", {0, 97, -10}},
    {"RightLeg", "RightUpLeg", {1, 54, -10}},
    {"RightFoot", "RightLeg", {-2, 9, -10}},
    {"RightToeBase", "RightFoot", {12, 2, -10}},
    {"RightToe_End", "RightToeBase", {20, 2, -10}},
};
constexpr int COUNT = int(sizeof(BONES) / sizeof(BONES[0]));

glm::vec3 world(const glm::vec3& fsl) {
    return F * fsl.x + U * fsl.y + S * fsl.z;
}

int index_of(const char* name) {
    for (int i = 0; i < COUNT; i++) {
        if (std::string(BONES[i].name) == name) return i;
    }
    return -1;
}

// Rest frame of a bone: local +y along the bone toward its first child, +z kept forward-ish.
glm::quat rest_frame(int i) {
    int child = -1;
    for (int k = i + 1; k < COUNT; k++) {
        if (BONES[k].parent && index_of(BONES[k].parent) == i) {
            child = k;
            break;
        }
    }
    // Chain ends have no child to point at and take over the parent's frame. The root must
    // therefore have a child.
    if (child < 0) return rest_frame(index_of(BONES[i].parent));
    glm::vec3 y = glm::normalize(world(BONES[child].fsl) - world(BONES[i].fsl));
    // A hint nearly parallel to the bone would make the cross product collapse. The foot's
    // direction has a forward part of 0.894 and keeps F, while the toe base lies fully along F and
    // switches to U.
    glm::vec3 hint = std::abs(glm::dot(y, F)) > 0.9f ? U : F;
    glm::vec3 x = glm::normalize(glm::cross(y, hint));
    glm::vec3 z = glm::cross(x, y);
    return glm::normalize(glm::quat_cast(glm::mat3(x, y, z)));
}

// Relative rotations of a pose, each in the rest model frame (see build_mocap_glb).
using Pose = std::map<std::string, glm::quat>;

Pose gait(float phase, float amp, float lean, float elbow, float arm_swing, float knee_max,
          float thigh_bias, float push_off) {
    float s = std::sin(phase);
    Pose p;
    for (int side = 0; side < 2; side++) {
        float ph = phase + (side ? PI : 0.0f);
        float ls = std::sin(ph);
        // The clamp keeps the fractional power off negative numbers. The bend peaks at ph = 0.45,
        // while the thigh is moving forward, and the 0.08 keeps the knee from locking straight.
        float knee = 0.08f + knee_max * std::pow(std::max(0.0f, std::cos(ph - 0.45f)), 1.5f);
        // Thigh and knee add up to a tilt of thigh - knee at the foot; the ankle takes back 65
        // percent of it.
        float thigh = thigh_bias + amp * ls;
        const char* L = side ? "Right" : "Left";
        p[std::string(L) + "UpLeg"] = rot(P, thigh);
        p[std::string(L) + "Leg"] = rot(P, -knee);
        // Late in the stance the heel rises and the toes push off, so the ball stays down
        // until the other foot has finished its swing.
        p[std::string(L) + "Foot"] =
            rot(P, -(thigh - knee) * 0.65f - push_off * bump(ph, 4.5f, 0.6f));
        float swing = -arm_swing * ls;  // the arm swings with the other leg
        // The rest pose holds the arms straight out; 1.22 radians, about 70 degrees, lowers them
        // to some 20 degrees off vertical. As the rightmost factor it acts before the swing.
        glm::quat down = side ? rot(F, 1.22f) : rot(-F, 1.22f);
        p[std::string(L) + "Arm"] = rot(P, swing) * down;
        float e = elbow + 0.2f * std::max(0.0f, swing);
        p[std::string(L) + "ForeArm"] = rot(U, side ? e : -e);
    }
    // The hip yaw of 0.09 s is countered by 0.05, 0.04 and 0.03 up the spine, so the chest ends
    // near -0.03 s and the neck brings the head back to about zero.
    p["Hips"] = rot(U, 0.09f * s) * rot(F, 0.03f * std::cos(2 * phase));
    // The three lean shares add up to 1, and neck and head take back 0.8 of it, leaving the head
    // tipped by a fifth.
    p["Spine"] = rot(U, -0.05f * s) * rot(P, -lean * 0.4f);
    p["Spine1"] = rot(U, -0.04f * s) * rot(P, -lean * 0.35f);
    p["Spine2"] = rot(U, -0.03f * s) * rot(P, -lean * 0.25f);
    p["Neck"] = rot(U, 0.03f * s) * rot(P, lean * 0.5f);
    p["Head"] = rot(P, lean * 0.3f);
    return p;
}

Pose idle(float phase) {
    Pose p;
    float breath = std::sin(phase * 2);
    float sway = std::sin(phase);
    p["Hips"] = rot(F, 0.025f * sway);
    p["Spine"] = rot(F, -0.015f * sway);
    p["Spine1"] = rot(P, -0.015f * breath);
    p["Spine2"] = rot(P, -0.02f * breath);
    p["Neck"] = rot(U, 0.1f * std::sin(phase + 1.0f));
    p["Head"] = rot(P, 0.03f * std::sin(phase * 3 + 0.5f));
    for (int side = 0; side < 2; side++) {
        const char* L = side ? "Right" : "Left";
        float sgn = side ? -1.0f : 1.0f;
        glm::quat down = side ? rot(F, 1.3f) : rot(-F, 1.3f);
        p[std::string(L) + "Arm"] = rot(P, 0.05f + 0.02f * breath) * down;
        p[std::string(L) + "ForeArm"] = rot(U, side ? 0.18f : -0.18f);
        p[std::string(L) + "Shoulder"] = rot(F, sgn * 0.015f * breath);
        // Legs lean against the hip sway so the feet stay planted.
        p[std::string(L) + "UpLeg"] = rot(F, -0.025f * sway) * rot(P, side ? 0.02f : 0.08f);
        p[std::string(L) + "Leg"] = rot(P, side ? -0.06f : -0.16f);
        // Thigh, knee and foot angles add up to zero on both sides (0.08 - 0.16 + 0.08 and 0.02 -
        // 0.06 + 0.04), which keeps the soles level.
        p[std::string(L) + "Foot"] = rot(P, side ? 0.04f : 0.08f);
    }
    return p;
}

struct Clip {
    const char* name;
    float length;
    std::function<Pose(float)> pose;
    std::function<glm::vec3(float)> hips;  // offset from the rest position, centimetres
};

}  // namespace

std::vector<uint8_t> build_mocap_glb() {
    GlbWriter w;
    std::vector<int> node(COUNT);
    std::vector<glm::quat> g(COUNT);
    std::vector<glm::mat4> ibm(COUNT);
    for (int i = 0; i < COUNT; i++) {
        g[i] = rest_frame(i);
        int p = BONES[i].parent ? index_of(BONES[i].parent) : -1;
        BoneTransform t;
        glm::vec3 pos = world(BONES[i].fsl);
        if (p < 0) {
            t.position = pos;
            t.rotation = g[i];
        } else {
            t.position = glm::inverse(g[p]) * (pos - world(BONES[p].fsl));
            t.rotation = glm::normalize(glm::inverse(g[p]) * g[i]);
        }
        node[i] = w.add_node(std::string(MOCAP_PREFIX) + BONES[i].name, p < 0 ? -1 : node[p], t);
        ibm[i] = glm::inverse(Transform3D::from_quat(g[i], pos).to_mat4());
    }
    w.add_skin("mocap", node, ibm);

    const Clip clips[] = {
        {"idle", 4.0f, [](float ph) { return idle(ph); },
         [](float ph) {
             return glm::vec3(0, -0.4f + 0.3f * std::sin(ph * 2), 1.5f * std::sin(ph));
         }},
        {"walk", 1.1f,
         [](float ph) { return gait(ph, 0.36f, 0.05f, 0.28f, 0.35f, 0.95f, 0.0f, 0.3f); },
         [](float ph) {
             // Two rises per cycle: highest, +1, as the legs pass at ph = 0 and lowest, -4, at
             // full stride. Forward stays 0, so the walk is in place.
             return glm::vec3(0, -1.5f + 2.5f * std::cos(2 * ph), 2.0f * std::sin(ph));
         }},
        {"run", 0.54f,
         [](float ph) { return gait(ph, 0.74f, 0.26f, 1.35f, 0.6f, 1.55f, 0.12f, 0.0f); },
         [](float ph) {
             return glm::vec3(0, -5.0f + 4.0f * std::cos(2 * ph), 1.0f * std::sin(ph));
         }},
    };
    for (const auto& c : clips) {
        Animation a;
        a.name = c.name;
        // Number of intervals, so keys + 1 samples are written. The run's 0.54 gives 16.2, rounded
        // to 16, and the times are spread over the length so the last still falls on 0.54.
        int keys = int(std::round(c.length * 30.0f));
        std::map<std::string, Track> tracks;
        Track hips;
        hips.node = node[0];
        hips.path = TrackPath::Translation;
        for (int k = 0; k <= keys; k++) {
            float t = c.length * float(k) / float(keys);
            float phase = 2 * PI * float(k % keys) / float(keys);  // the last key repeats the first
            Pose pose = c.pose(phase);
            for (int i = 0; i < COUNT; i++) {
                auto it = pose.find(BONES[i].name);
                // A bone the pose leaves out gets no track and keeps its node's rest rotation.
                if (it == pose.end()) continue;
                int p = BONES[i].parent ? index_of(BONES[i].parent) : -1;
                // A relative rotation R in the rest model frame becomes the local rotation
                // G_parent^-1 * R * G_bone, so children are carried by their parents' motion.
                glm::quat local =
                    p < 0 ? it->second * g[i] : glm::inverse(g[p]) * it->second * g[i];
                Track& tr = tracks[BONES[i].name];
                tr.node = node[i];
                tr.path = TrackPath::Rotation;
                tr.times.push_back(t);
                tr.values.push_back(vec4_from_quat(glm::normalize(local)));
            }
            hips.times.push_back(t);
            hips.values.push_back(glm::vec4(world(BONES[0].fsl + c.hips(phase)), 0));
        }
        // Walk the bone table rather than the map, so tracks come out in skeleton order and not
        // sorted by name.
        for (int i = 0; i < COUNT; i++) {
            auto it = tracks.find(BONES[i].name);
            if (it != tracks.end()) a.tracks.push_back(it->second);
        }
        a.tracks.push_back(hips);
        w.add_animation(a);
    }
    return w.finish();
}

}  // namespace vel::chargen
