/*
 * Retargets the looping clips of one source skeleton onto a target skeleton and plays them back as
 * poses. The bake runs once per key and does the heavy work: it pairs bones by name, turns the
 * source's axes into the target's and stores each frame's rotations relative to the parent's
 * entry. Sampling then mixes two neighbouring frames for a phase, and blending mixes two such
 * poses. The clip cache and the read counter share one process-wide state.
 */
#include "game/characters/mocap.h"

#include <cmath>
#include <filesystem>
#include <unordered_map>

#include "game/characters/custom_db.h"
#include "game/core/asset_path.h"

namespace vel {

namespace {

// A row's parent must stand earlier in the table: the bake walks the rows in order and needs the
// parent's delta to be ready. Children -2 and -3 are codes that target_child_name resolves.
struct Row {
    const char* source;  // without the prefix
    int parent;          // target bone the entry is relative to, -1 for none
    int child;           // target child bone for the rest direction, -1 for none
    const char* source_child;
};

// In Bone order.
const Row MAP[BONE_COUNT] = {
    {"Hips", -1, -1, nullptr},
    {"Spine", PELVIS, SPINE_02, "Spine1"},
    {"Spine1", SPINE_01, SPINE_03, "Spine2"},
    {"Spine2", SPINE_02, NECK_01, "Neck"},
    {"Neck", SPINE_03, HEAD, "Head"},
    {"Head", NECK_01, -1, nullptr},
    {"LeftShoulder", SPINE_03, UPPERARM_L, "LeftArm"},
    {"LeftArm", CLAVICLE_L, LOWERARM_L, "LeftForeArm"},
    {"LeftForeArm", UPPERARM_L, HAND_L, "LeftHand"},
    {"LeftHand", LOWERARM_L, -2, "LeftHandMiddle1"},
    {"RightShoulder", SPINE_03, UPPERARM_R, "RightArm"},
    {"RightArm", CLAVICLE_R, LOWERARM_R, "RightForeArm"},
    {"RightForeArm", UPPERARM_R, HAND_R, "RightHand"},
    {"RightHand", LOWERARM_R, -3, "RightHandMiddle1"},
    {"LeftUpLeg", PELVIS, CALF_L, "LeftLeg"},
    {"LeftLeg", THIGH_L, FOOT_L, "LeftFoot"},
    {"LeftFoot", CALF_L, BALL_L, "LeftToeBase"},
    {"LeftToeBase", FOOT_L, -1, nullptr},
    {"RightUpLeg", PELVIS, CALF_R, "RightLeg"},
    {"RightLeg", THIGH_R, FOOT_R, "RightFoot"},
    {"RightFoot", CALF_R, BALL_R, "RightToeBase"},
    {"RightToeBase", FOOT_R, -1, nullptr},
};

// Target child bone names outside the 22 (the hands' middle fingers).
const char* target_child_name(int child) {
    if (child == -2) return "middle_01_l";
    if (child == -3) return "middle_01_r";
    return child >= 0 ? BONE_NAMES[size_t(child)] : nullptr;
}

struct State {
    std::unordered_map<std::string, ClipSetRef> cache;
    int bakes = 0;
};
State& state() {
    static State s;
    return s;
}

const glm::quat IDENTITY(1, 0, 0, 0);

// Global rotations from local ones; bones are ordered parents first.
void globals(const Skeleton& sk, const std::vector<glm::quat>& local, std::vector<glm::quat>& out) {
    out.resize(local.size());
    for (size_t i = 0; i < local.size(); i++) {
        int p = sk.bone_parent(int(i));
        out[i] = p >= 0 ? glm::normalize(out[size_t(p)] * local[i]) : local[i];
    }
}

glm::vec3 rest_pos(const Skeleton& sk, int b) {
    return sk.bone_global_rest(b).origin;
}

ClipSet bake_file(const Skeleton& target, const glm::vec3& side, const glm::vec3& up,
                  const glm::vec3& fwd, float hip_height) {
    ClipSet set;
    std::string path = AssetPath::p(Mocap::SOURCE);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return set;
    auto tpl = CustomDB::load_scene(path);
    if (!tpl) return set;
    // Counted only once the scene has loaded, so a missing file leaves the counter alone.
    state().bakes++;
    const Skeleton& src = tpl->skeleton;
    const int n_src = src.bone_count();

    int sb[BONE_COUNT], tb[BONE_COUNT];
    for (int r = 0; r < BONE_COUNT; r++) {
        sb[r] = src.find_bone(std::string(Mocap::PREFIX) + MAP[r].source);
        tb[r] = target.find_bone(BONE_NAMES[size_t(r)]);
    }
    std::vector<glm::quat> rest_local(static_cast<size_t>(n_src)), rest_global;
    for (int i = 0; i < n_src; i++)
        rest_local[size_t(i)] = glm::normalize(src.bone_rest(i).rotation);
    globals(src, rest_local, rest_global);

    // Source frame from the rest positions.
    auto sp = [&](const char* name) {
        int b = src.find_bone(std::string(Mocap::PREFIX) + name);
        return b >= 0 ? rest_pos(src, b) : glm::vec3(0.0f);
    };
    glm::vec3 x_up = unit(sp("Head") - sp("Hips"));
    glm::vec3 x_side = sp("LeftUpLeg") - sp("RightUpLeg");
    // Removing the part along up leaves a side at right angles to it, so the cross product below
    // yields a clean forward axis.
    x_side = unit(x_side - x_up * glm::dot(x_side, x_up));
    glm::vec3 x_fwd = unit(glm::cross(x_side, x_up));
    // The toes settle the sign, because the cross product points backward on a rig whose left and
    // right are swapped.
    if (glm::dot(sp("LeftToeBase") - sp("LeftFoot"), x_fwd) < 0.0f) x_fwd = -x_fwd;
    const glm::quat bx = frame_rotation(x_side, x_up, x_fwd);
    const glm::quat bj = frame_rotation(side, up, fwd);
    // m carries directions from the source's model space into the target's. A rotation q crosses
    // over as m * q * m_inv, so a turn about the source's up becomes the same turn about the
    // target's up.
    const glm::quat m = glm::normalize(bj * glm::inverse(bx));
    const glm::quat m_inv = glm::inverse(m);

    // Alignment of each target bone's rest direction with its source bone's.
    glm::quat offset[BONE_COUNT];
    for (int r = 0; r < BONE_COUNT; r++) {
        offset[r] = IDENTITY;
        if (!MAP[r].source_child || sb[r] < 0 || tb[r] < 0) continue;
        int tc = target.find_bone(target_child_name(MAP[r].child));
        int sc = src.find_bone(std::string(Mocap::PREFIX) + MAP[r].source_child);
        if (tc < 0 || sc < 0) continue;
        glm::vec3 dj = unit(rest_pos(target, tc) - rest_pos(target, tb[r]));
        glm::vec3 dxj = m * unit(rest_pos(src, sc) - rest_pos(src, sb[r]));
        // unit gives length 1 or 0, so the 0.5 tests drop bones that coincide with their child.
        // Directions within about 0.8 degrees of each other keep the identity.
        if (glm::length(dj) > 0.5f && glm::length(dxj) > 0.5f && glm::dot(dj, dxj) < 0.9999f)
            offset[r] = arc(dj, dxj);
    }

    const int hips = sb[PELVIS];
    float src_hip = hips >= 0 ? glm::dot(rest_pos(src, hips), x_up) : 0.0f;
    // With source hips 90 units up and a target hip height of 0.9, the scale is 0.01 and a rise of
    // 4 units becomes 0.04. Without a hips bone the floor of 0.001 prevents a division by zero,
    // and the curve stays zero because no hip track can match.
    const float hip_scale = hip_height / std::max(src_hip, 0.001f);

    std::vector<glm::quat> local, global;
    for (const char* name : {"idle", "walk", "run"}) {
        const Animation* anim = tpl->find_animation(name);
        if (!anim) continue;
        std::vector<const Track*> rot_track(size_t(n_src), nullptr);
        const Track* hip_track = nullptr;
        for (const Track& t : anim->tracks) {
            if (t.bone < 0 || t.bone >= n_src || !t.consistent()) continue;
            if (t.path == TrackPath::Rotation)
                rot_track[size_t(t.bone)] = &t;
            else if (t.path == TrackPath::Translation && t.bone == hips)
                hip_track = &t;
        }
        MocapClip clip;
        clip.len = anim->length;
        // A clip of 0.8 s gives 24 frames; even the shortest clip gets two.
        const int n = std::max(2, int(std::lround(double(anim->length) * Mocap::FPS)));
        clip.frames.resize(size_t(n));
        clip.hip.resize(size_t(n));
        double sum = 0.0;
        for (int f = 0; f < n; f++) {
            // Dividing by n leaves out the clip's end, which in a loop is the first frame again.
            // For 1 s and 30 frames the last sample is at 29/30 s, and playback blends from there
            // back to frame 0.
            const float time = anim->length * float(f) / float(n);
            // Starting each frame from rest lets bones without a rotation track hold their rest
            // rotation.
            local = rest_local;
            for (int i = 0; i < n_src; i++)
                if (rot_track[size_t(i)])
                    local[size_t(i)] = sample_rotation(*rot_track[size_t(i)], time);
            globals(src, local, global);
            glm::quat delta[BONE_COUNT];
            bool has_delta[BONE_COUNT] = {};
            Pose& frame = clip.frames[size_t(f)];
            for (int r = 0; r < BONE_COUNT; r++) {
                if (sb[r] < 0) continue;
                size_t s = size_t(sb[r]);
                // Read from the right: the offset swings the target's rest direction onto the
                // source's, then the source bone's turn away from its rest is applied in target
                // axes. Without the offset, a difference between the two rest poses would show in
                // every frame.
                delta[r] = (m * (global[s] * glm::inverse(rest_global[s])) * m_inv) * offset[r];
                has_delta[r] = true;
                int p = MAP[r].parent;
                glm::quat dp = p >= 0 && has_delta[p] ? delta[p] : IDENTITY;
                // Entries accumulate down the chain, so the parent's delta is taken out here. If
                // the parent has turned 30 degrees and this bone 50 about the same axis, the entry
                // is 20.
                frame.set(r, glm::normalize(glm::inverse(dp) * delta[r]));
            }
            float raw = 0.0f;
            if (hip_track) raw = sample_vec3(*hip_track, time).y - src.bone_rest(hips).position.y;
            clip.hip[size_t(f)] = raw;
            sum += raw;
        }
        // Centring keeps only the bob: raw heights 2, 4, 6 become -2, 0, 2 before scaling.
        const float mean = float(sum / std::max(1, n));
        for (float& h : clip.hip)
            h = (h - mean) * hip_scale;
        set[name] = std::move(clip);
    }
    return set;
}

}  // namespace

// Only the key is compared, so a later call with another skeleton, frame or hip height under the
// same key gets the first result. A key must therefore stand for one set of arguments.
ClipSetRef Mocap::bake(const std::string& key, const Skeleton& target, const glm::vec3& side,
                       const glm::vec3& up, const glm::vec3& fwd, float hip_height) {
    auto& cache = state().cache;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // Cached before the file is read, so a failed attempt is not repeated either.
    ClipSetRef& slot = cache[key];
    slot = std::make_shared<const ClipSet>(bake_file(target, side, up, fwd, hip_height));
    return slot;
}

Pose Mocap::sample(const ClipSet& set, const std::string& name, double phase) {
    auto it = set.find(name);
    if (it == set.end() || it->second.frames.empty()) return {};
    const MocapClip& clip = it->second;
    const int n = int(clip.frames.size());
    // Phases 1.25 and -0.75 both become 0.25. With 30 frames, phase 0.99 gives position 29.7:
    // frame 29 mixed 0.7 of the way to frame 0.
    double ph = phase - std::floor(phase);
    double pos = ph * n;
    // The modulo also covers a tiny negative phase, whose fraction rounds up to 1.0 and would
    // index one past the end.
    int a = int(std::floor(pos)) % n;
    int b = (a + 1) % n;
    float t = float(pos - std::floor(pos));
    const Pose& fa = clip.frames[size_t(a)];
    const Pose& fb = clip.frames[size_t(b)];
    Pose out;
    for (int i = 0; i < BONE_COUNT; i++)
        if (fa.has(i))
            out.set(i, fb.has(i) ? glm::slerp(fa.rot[size_t(i)], fb.rot[size_t(i)], t)
                                 : fa.rot[size_t(i)]);
    if (size_t(b) < clip.hip.size() && size_t(a) < clip.hip.size())
        out.hip = glm::mix(clip.hip[size_t(a)], clip.hip[size_t(b)], t);
    out.has_hip = true;
    return out;
}

Pose Mocap::blend(const Pose& a, const Pose& b, float w) {
    if (a.empty()) return b;
    if (b.empty() || w <= 0.0f) return a;
    if (w >= 1.0f) return b;
    Pose out = a;
    out.mask = a.mask;
    if (a.has_hip) out.hip = glm::mix(a.hip, b.has_hip ? b.hip : 0.0f, w);
    for (int i = 0; i < BONE_COUNT; i++)
        if (a.has(i) && b.has(i))
            out.rot[size_t(i)] = glm::slerp(a.rot[size_t(i)], b.rot[size_t(i)], w);
    return out;
}

int Mocap::bake_count() {
    return state().bakes;
}

// Clip sets already handed out live on through their shared pointers.
void Mocap::reset() {
    state() = State{};
}

}  // namespace vel
