/*
 * Builds the rest skeleton of a humanoid and works out how strongly its bones pull on a mesh
 * point. The body proportions feed make_rig, which lays out joint positions and then closes each
 * bone into a segment; weigh measures a point against those segments. The arrays in a Rig run in
 * parallel, so one index means the same bone in each of them. Nothing is kept between calls.
 */
#include "tools/chargen/rig.h"

#include <algorithm>

namespace vel::chargen {

// make_rig pushes its bones in this same order, so an index here is also the index in the Rig and
// the joint number that weigh returns. Change both together.
const std::array<const char*, 24> BONE_NAMES = {
    "pelvis",     "spine_01",   "spine_02",   "spine_03", "neck_01",     "head",
    "clavicle_l", "upperarm_l", "lowerarm_l", "hand_l",   "clavicle_r",  "upperarm_r",
    "lowerarm_r", "hand_r",     "thigh_l",    "calf_l",   "foot_l",      "ball_l",
    "thigh_r",    "calf_r",     "foot_r",     "ball_r",   "middle_01_l", "middle_01_r"};

// Only the female body departs from the struct defaults. The factors multiply later: her shoulder
// joint lies 0.19 * 0.88 * 0.94, about 0.157 m, from the centre line, against 0.19 m.
BodyType body_type(bool female) {
    BodyType b;
    b.female = female;
    if (female) {
        b.height = 0.94f;
        b.shoulders = 0.88f;
        b.hips = 1.08f;
        b.waist = 0.86f;
        b.bust = 0.022f;
        b.build = 0.88f;
    }
    return b;
}

// Gives -1 for an unknown name. weigh skips such a bone, but make_rig indexes with the result
// directly, so the names in its tables must match exactly.
int Rig::find(const std::string& name) const {
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i] == name) return int(i);
    }
    return -1;
}

Rig make_rig(const BodyType& b) {
    Rig r;
    // A parent has to be added before its children, or the lookup gives -1 and the child becomes a
    // root. The tail starts equal to the head and is moved once all joints exist.
    auto add = [&](const std::string& name, const char* parent, glm::vec3 p) {
        r.names.push_back(name);
        r.parents.push_back(parent ? r.find(parent) : -1);
        r.heads.push_back(p * b.height);
        r.tails.push_back(p * b.height);
    };
    float sh = b.shoulders, hp = b.hips;
    add("pelvis", nullptr, {0, 0.98f, 0});
    add("spine_01", "pelvis", {0, 1.06f, -0.01f});
    add("spine_02", "spine_01", {0, 1.18f, -0.01f});
    add("spine_03", "spine_02", {0, 1.31f, -0.02f});
    add("neck_01", "spine_03", {0, 1.50f, -0.02f});
    add("head", "neck_01", {0, 1.59f, 0.0f});
    // Unit length, so the factors on d are distances from the shoulder: 0.285 for the upper arm,
    // then 0.25 for the forearm and 0.09 to the middle joint, before height scaling.
    const glm::vec3 arm = glm::normalize(glm::vec3(0.72f, -0.69f, 0.0f));
    for (int side = 0; side < 2; side++) {
        float s = side == 0 ? 1.0f : -1.0f;
        const char* sfx = side == 0 ? "_l" : "_r";
        glm::vec3 d(arm.x * s, arm.y, 0);
        glm::vec3 shoulder(0.19f * sh * s, 1.44f, -0.02f);
        auto n = [&](const char* base) { return std::string(base) + sfx; };
        add(n("clavicle").c_str(), "spine_03", {0.035f * s, 1.44f, 0.0f});
        add(n("upperarm").c_str(), n("clavicle").c_str(), shoulder);
        add(n("lowerarm").c_str(), n("upperarm").c_str(), shoulder + d * 0.285f);
        add(n("hand").c_str(), n("lowerarm").c_str(), shoulder + d * 0.535f);
    }
    for (int side = 0; side < 2; side++) {
        float s = side == 0 ? 1.0f : -1.0f;
        bool l = side == 0;
        float x = 0.095f * hp * s;
        add(l ? "thigh_l" : "thigh_r", "pelvis", {x, 0.93f, 0.0f});
        add(l ? "calf_l" : "calf_r", l ? "thigh_l" : "thigh_r", {x, 0.52f, 0.012f});
        add(l ? "foot_l" : "foot_r", l ? "calf_l" : "calf_r", {x * 0.98f, 0.09f, -0.02f});
        add(l ? "ball_l" : "ball_r", l ? "foot_l" : "foot_r", {x * 0.96f, 0.025f, 0.12f});
    }
    // Added after the legs rather than with the hands, which keeps these two at the end, at
    // indices 22 and 23.
    for (int side = 0; side < 2; side++) {
        float s = side == 0 ? 1.0f : -1.0f;
        glm::vec3 d(arm.x * s, arm.y, 0);
        glm::vec3 shoulder(0.19f * sh * s, 1.44f, -0.02f);
        add(side == 0 ? "middle_01_l" : "middle_01_r", side == 0 ? "hand_l" : "hand_r",
            shoulder + d * 0.625f);
    }
    // Segment ends: the child joint along the chain, or a short extension for end bones.
    auto tail_of = [&](const char* bone, const char* child) {
        r.tails[r.find(bone)] = r.heads[r.find(child)];
    };
    const char* chain[][2] = {
        {"pelvis", "spine_01"},       {"spine_01", "spine_02"},     {"spine_02", "spine_03"},
        {"spine_03", "neck_01"},      {"neck_01", "head"},          {"clavicle_l", "upperarm_l"},
        {"upperarm_l", "lowerarm_l"}, {"lowerarm_l", "hand_l"},     {"hand_l", "middle_01_l"},
        {"clavicle_r", "upperarm_r"}, {"upperarm_r", "lowerarm_r"}, {"lowerarm_r", "hand_r"},
        {"hand_r", "middle_01_r"},    {"thigh_l", "calf_l"},        {"calf_l", "foot_l"},
        {"foot_l", "ball_l"},         {"thigh_r", "calf_r"},        {"calf_r", "foot_r"},
        {"foot_r", "ball_r"}};
    for (auto& c : chain)
        tail_of(c[0], c[1]);
    r.tails[r.find("head")] = r.heads[r.find("head")] + glm::vec3(0, 0.2f, 0) * b.height;
    r.tails[r.find("ball_l")] = r.heads[r.find("ball_l")] + glm::vec3(0, 0, 0.07f) * b.height;
    r.tails[r.find("ball_r")] = r.heads[r.find("ball_r")] + glm::vec3(0, 0, 0.07f) * b.height;
    for (const char* m : {"middle_01_l", "middle_01_r"}) {
        int i = r.find(m);
        glm::vec3 d = glm::normalize(r.heads[i] - r.heads[r.parents[i]]);
        r.tails[i] = r.heads[i] + d * 0.09f * b.height;
    }
    return r;
}

Influence weigh(const Rig& rig, const glm::vec3& p, const std::vector<BoneCandidate>& bones) {
    struct W {
        int bone;
        float w;
    };
    std::vector<W> ws;
    for (const auto& c : bones) {
        int b = rig.find(c.name);
        if (b < 0) continue;
        glm::vec3 a = rig.heads[b], e = rig.tails[b];
        glm::vec3 axis = e - a;
        float len = glm::length(axis);
        glm::vec3 dir = len > 1e-6f ? axis / len : glm::vec3(0, 1, 0);
        float t = glm::dot(p - a, dir);
        // Distance past either end of the segment, zero while the point lies alongside it.
        float axial = t < 0 ? -t : (t > len ? t - len : 0.0f);
        float radial = glm::length((p - a) - dir * t);
        // Radial distance counts little so that neighbours along a chain blend near joints
        // only; the factor weakens bones that should only pull a little (arms on the chest).
        float d2 = (axial * axial + 0.09f * radial * radial) * c.factor * c.factor;
        // The 0.0009 is 0.03 squared; it keeps the weight finite on the bone and sets the blend
        // width. Against a bone at distance 0, one 3 cm away gets a quarter of the weight, and one
        // 10 cm away under 1 percent.
        float w = 1.0f / ((d2 + 0.0009f) * (d2 + 0.0009f));
        ws.push_back({b, w});
    }
    // Equal weights fall back to the bone index, so the result does not depend on the order of the
    // candidates.
    std::sort(ws.begin(), ws.end(),
              [](const W& x, const W& y) { return x.w != y.w ? x.w > y.w : x.bone < y.bone; });
    if (ws.size() > 4) ws.resize(4);
    float total = 0;
    for (auto& w : ws)
        total += w.w;
    Influence out;
    // With no known candidate the point is bound fully to joint 0, the pelvis in a rig from
    // make_rig.
    if (ws.empty() || !(total > 0)) {
        out.weights[0] = 1.0f;
        return out;
    }
    // Drop negligible influences, then renormalise so the four weights sum to one.
    float kept = 0;
    // The strongest of at most four holds at least a quarter of the total, so kept cannot reach
    // zero.
    for (auto& w : ws) {
        if (w.w / total < 0.01f) w.w = 0;
        kept += w.w;
    }
    for (size_t i = 0; i < ws.size(); i++) {
        out.joints[i] = uint16_t(ws[i].bone);
        out.weights[i] = ws[i].w / kept;
    }
    // Division leaves a small rounding error; the strongest influence absorbs it.
    float sum = out.weights[0] + out.weights[1] + out.weights[2] + out.weights[3];
    out.weights[0] += 1.0f - sum;
    return out;
}

}  // namespace vel::chargen
