// The character generator's output: deterministic, self-consistent by its own checker (and
// the checker catches broken trees), models carrying the rig with normalised weights and the
// part names the database uses, and looping motion-capture clips.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/orthonormalize.hpp>
#include <glm/gtx/quaternion.hpp>

#include "engine/anim/scene_template.h"
#include "engine/core/json.h"
#include "tools/chargen/chargen.h"
#include "tools/chargen/parts.h"
#include "tools/chargen/rig.h"

namespace fs = std::filesystem;
using namespace vel;

namespace {

fs::path scratch() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    return fs::path(s ? s : "/tmp/velmora-chargen-test");
}

// Binary mode keeps the bytes as they are for the comparisons. A file that cannot be opened reads
// as an empty string.
std::string read_all(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// One reduced tree shared by the tests of this binary.
const fs::path& tree() {
    // The tree is generated on the first call and kept for the rest of the process, which saves a
    // generation per test. Tests must leave it as it is, and the one that damages files works on a
    // copy. The lambda returns a path, so it uses EXPECT: a gtest ASSERT returns without a value
    // and would not compile here.
    static fs::path root = [] {
        fs::path r = scratch() / "seed1";
        fs::remove_all(r);
        chargen::Options o;
        o.out = r.string();
        o.reduced = true;
        EXPECT_EQ(chargen::generate(o), "");
        return r;
    }();
    return root;
}

Json database() {
    return parse_json(read_all(tree() / "custom/custom_data.json"));
}

// Maps the path below root to the file's content. Since root itself is not part of the key, two
// trees in different folders compare equal when they hold the same files with the same bytes.
std::map<std::string, std::string> files_of(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read_all(e.path());
    }
    return out;
}

// The target is removed first because fs::copy without an overwrite option fails on files that
// already exist.
void copy_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

}  // namespace

// Compares three generations: two with the default seed, which must agree in their bytes, and one
// with seed 2, which must have as many files but another skin texture.
TEST(Chargen, SameSeedSameBytesAndPassesItsOwnCheck) {
    auto first = files_of(tree());
    EXPECT_GT(first.size(), 50u);
    for (const char* f :
         {"custom/custom_data.json", "anims/mocap_base.glb", "characters/male.glb",
          "characters/female.glb", "characters/police_male.glb", "characters/police_female.glb"})
        EXPECT_TRUE(first.count(f)) << f;

    chargen::Options o;
    o.out = (scratch() / "again").string();
    o.reduced = true;
    fs::remove_all(o.out);
    ASSERT_EQ(chargen::generate(o), "");
    // Comparing the maps covers the file names as well as the contents. Using EXPECT_TRUE on the
    // result keeps whole binary files out of the failure message.
    EXPECT_TRUE(first == files_of(o.out)) << "two runs with one seed differ";

    o.out = (scratch() / "seed2").string();
    o.seed = 2;
    fs::remove_all(o.out);
    ASSERT_EQ(chargen::generate(o), "");
    auto other = files_of(o.out);
    // The seed may change what is in the files but not how many there are, and the texture shows
    // that it has an effect.
    EXPECT_EQ(other.size(), first.size());
    EXPECT_NE(other["characters/textures/skin_tone1.png"],
              first["characters/textures/skin_tone1.png"]);

    // Each problem becomes a failure of its own, so one run shows the full list.
    auto problems = chargen::check_assets(tree().string());
    for (const auto& p : problems)
        ADD_FAILURE() << p;
}

// Damages a copy of the good tree in one way per row and looks for the message that belongs to it.
// This gives weight to the previous test, where the checker finding nothing has to mean something.
TEST(Chargen, CheckerReportsBrokenTrees) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they get the
        // folder of the copy as their argument.
        void (*sabotage)(const fs::path&);
        const char* expect;  // a piece of the expected message
    } cases[] = {
        {"missing texture",
         [](const fs::path& r) { fs::remove(r / "characters/textures/skin_tone3.png"); },
         "skin_tone3.png is missing"},
        {"truncated model",
         [](const fs::path& r) { fs::resize_file(r / "characters/female.glb", 300); },
         "model female: cannot load"},
        {"unknown catalog item",
         [](const fs::path& r) {
             // The database is parsed, changed in one place and written back, so it remains valid
             // JSON and the unresolved name is what the checker has to find.
             Json db = parse_json(read_all(r / "custom/custom_data.json"));
             db["clothing_store"]["subCategories"]["male"]["pants"][0]["Table"][0]["clotheName"] =
                 "calca_inexistente";
             std::ofstream(r / "custom/custom_data.json") << json_dump(db);
         },
         "calca_inexistente does not resolve"},
        {"garment on a missing part",
         [](const fs::path& r) {
             // Here the garment keeps its entry but names a part that the model does not have.
             Json db = parse_json(read_all(r / "custom/custom_data.json"));
             db["clothes_manage"]["9"]["clothes"]["boot"]["sneakers_white"]["modelName"] = "nada";
             std::ofstream(r / "custom/custom_data.json") << json_dump(db);
         },
         "uses missing part nada"},
        {"no motion capture", [](const fs::path& r) { fs::remove(r / "anims/mocap_base.glb"); },
         "motion capture: cannot load"},
        {"broken database",
         [](const fs::path& r) { std::ofstream(r / "custom/custom_data.json") << "{"; },
         "not a JSON object"},
    };
    for (const auto& c : cases) {
        fs::path copy = scratch() / "broken";
        // The same folder serves all rows. copy_tree empties it first, so the damage of the
        // previous row is gone.
        copy_tree(tree(), copy);
        c.sabotage(copy);
        auto problems = chargen::check_assets(copy.string());
        // One matching message is enough, since a single fault may lead to several. On failure the
        // first problem is printed as a hint.
        bool found = false;
        for (const auto& p : problems)
            found |= p.find(c.expect) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": "
                           << (problems.empty() ? "no problem reported" : problems[0]);
    }
}

// Loads the four character models and holds them against the rig's bone list and against the
// database, which refers to the parts by name.
TEST(Chargen, ModelsCarryTheRigWeightsAndNamedParts) {
    Json db = database();
    for (const char* key : {"male", "female", "police_male", "police_female"}) {
        std::string err;
        auto tpl =
            import_glb_file((tree() / "characters" / (std::string(key) + ".glb")).string(), &err);
        ASSERT_TRUE(tpl) << key << ": " << err;
        for (const char* b : chargen::BONE_NAMES)
            EXPECT_GE(tpl->skeleton.find_bone(b), 0) << key << " " << b;
        // The node with the model's mesh holds an index into the mesh list, so the mesh is reached
        // in two steps.
        const ModelMesh& mesh =
            *tpl->meshes[size_t(tpl->nodes[size_t(tpl->first_mesh_node())].mesh)];
        std::set<std::string> names;
        for (const auto& s : mesh.surfaces) {
            // insert reports false in second for a name already in the set. Names must be unique
            // because the database has nothing else to tell parts apart by.
            EXPECT_TRUE(names.insert(s.name).second) << "part named twice: " << s.name;
            // This has to stop the test when it fails, since the loop below reads four weights per
            // vertex from a flat list: vertex 3 uses entries 12 to 15.
            ASSERT_EQ(s.influences, 4);
            for (size_t v = 0; v < s.vertex_count(); v++) {
                float sum = s.weights[v * 4] + s.weights[v * 4 + 1] + s.weights[v * 4 + 2] +
                            s.weights[v * 4 + 3];
                // Weights that do not add up to 1 would scale the vertex towards or away from the
                // origin when it is skinned.
                ASSERT_NEAR(sum, 1.0f, 1e-4) << key << " " << s.name << " vertex " << v;
            }
        }
        // With the names known to be unique, equal counts mean that the database lists as many
        // parts as the mesh has.
        EXPECT_EQ(db["models"][key]["parts"].size(), mesh.surfaces.size());
        // Every part the database names for a skin of this model is a surface of it.
        for (auto& [id, skin] : db["skins"].items()) {
            // The database holds the skins of all models together, so those of other models are
            // passed over.
            if (skin["model"] != key) continue;
            // The body entry maps a class to a list of part names, while the clothes entry below
            // maps a type to named garments whose modelName is the part.
            for (auto& [cls, parts] : db["body_class"][id]["body"].items()) {
                for (auto& p : parts)
                    EXPECT_TRUE(names.count(p.get<std::string>())) << id << " " << p;
            }
            for (auto& [type, items] : db["clothes_manage"][id]["clothes"].items()) {
                for (auto& [name, rule] : items.items())
                    EXPECT_TRUE(names.count(rule["modelName"].get<std::string>()))
                        << id << " " << name;
            }
        }
    }
}

// Turns one upper arm and measures how far the skin moves. Vertices tied to a wrong bone would
// show up as movement in the other hand or in the feet.
TEST(Chargen, PosingTheGeneratedRigMovesOnlyThatLimb) {
    auto tpl = import_glb_file((tree() / "characters/male.glb").string());
    ASSERT_TRUE(tpl);
    SceneInstance inst = instantiate(tpl);
    int arm = inst.skeleton.find_bone("upperarm_l");
    // The turn is 0.8 rad, about 46 degrees, around z. The negative sign takes an arm that points
    // along +x downwards.
    inst.skeleton.set_bone_pose_rotation(arm, glm::angleAxis(-0.8f, glm::vec3(0, 0, 1)));
    const auto& holder = inst.mesh_holders[0];
    // The palette is taken after the bone was turned, because it has to contain the new pose.
    auto palette = inst.palette(holder);
    for (const auto& s : holder.mesh->surfaces) {
        // The hands should move on one side alone and the feet not at all, so these two parts
        // cover both outcomes.
        if (s.name != "body.hands" && s.name != "body.feet") continue;
        auto posed = skin_surface(s, palette);
        float left = 0, right = 0;  // largest movement on each side of the body
        for (size_t v = 0; v < s.vertex_count(); v++) {
            // The distance runs from the unposed position to the skinned one, so a vertex that no
            // moved bone pulls on gives about zero.
            float d = glm::distance(posed.positions[v], s.positions[v]);
            (s.positions[v].x > 0 ? left : right) =
                std::max(s.positions[v].x > 0 ? left : right, d);
        }
        if (s.name == "body.hands") {
            EXPECT_GT(left, 0.3f);  // the left hand swings down with the arm
            EXPECT_LT(right, 1e-4f);
        } else {
            EXPECT_LT(std::max(left, right), 1e-4f);
        }
    }
}

// Checks that the three clips close into a loop and that walk and run really move, first on single
// tracks and then on the whole skeleton.
TEST(Chargen, MotionCaptureClipsLoopAndMove) {
    auto tpl = import_glb_file((tree() / "anims/mocap_base.glb").string());
    ASSERT_TRUE(tpl);
    // The capture has its own skeleton with prefixed bone names. A "pelvis" in it would mean that
    // the character rig was exported in its place.
    EXPECT_GE(tpl->skeleton.find_bone("mixamorig_Hips"), 0);
    EXPECT_EQ(tpl->skeleton.find_bone("pelvis"), -1);
    for (const char* clip : {"idle", "walk", "run"}) {
        const Animation* a = tpl->find_animation(clip);
        ASSERT_TRUE(a) << clip;
        const Track* leg = a->find("mixamorig_LeftUpLeg", TrackPath::Rotation);
        const Track* hips = a->find("mixamorig_Hips", TrackPath::Translation);
        ASSERT_TRUE(leg && hips) << clip;
        // Loops: the last key equals the first.
        float d = glm::dot(sample_rotation(*leg, 0), sample_rotation(*leg, a->length));
        // A quaternion and its negative describe the same rotation, so the sign of the dot product
        // is dropped; a value near 1 means the two are equal.
        EXPECT_GT(std::abs(d), 0.99999f) << clip;
        EXPECT_LT(glm::distance(sample_vec3(*hips, 0), sample_vec3(*hips, a->length)), 1e-4f);
        // The idle clip has to loop but need not move, so it is left out of what follows.
        if (std::string(clip) != "idle") {
            // The thigh swings and the hips bob through a stride.
            float swing = 0, lo = 1e9f, hi = -1e9f;
            // The samples run from 0 to 15/16 of the clip. The end is left out because it repeats
            // the start.
            for (int k = 0; k < 16; k++) {
                float t = a->length * k / 16.0f;
                // Twice the arc cosine of the dot product is the angle between two rotations: 0.98
                // gives about 0.4 rad, above the 0.3 asked for below. The limit of 1 is needed
                // because rounding can push the dot product slightly higher, where acos has no
                // result.
                float ang =
                    2 * std::acos(std::min(1.0f, std::abs(glm::dot(sample_rotation(*leg, t),
                                                                   sample_rotation(*leg, 0)))));
                swing = std::max(swing, ang);
                lo = std::min(lo, sample_vec3(*hips, t).y);
                hi = std::max(hi, sample_vec3(*hips, t).y);
            }
            EXPECT_GT(swing, 0.3f) << clip;
            EXPECT_GT(hi - lo, 2.0f) << clip;  // centimetres
            // Played on its own skeleton, the left foot travels along the facing direction
            // (+x here) and the knee stays in front of the hip-to-ankle line.
            Skeleton sk = tpl->skeleton;
            // The bone index is looked up once, as posing does not change it.
            int foot = sk.find_bone("mixamorig_LeftFoot");
            float fmin = 1e9f, fmax = -1e9f, side = 0;
            for (int k = 0; k < 24; k++) {
                float t = a->length * k / 24.0f;
                for (const auto& tr : a->tracks) {
                    // A negative index means that the track has no bone in this skeleton, so there
                    // is nothing to pose.
                    if (tr.bone < 0) continue;
                    if (tr.path == TrackPath::Rotation)
                        sk.set_bone_pose_rotation(tr.bone, sample_rotation(tr, t));
                    if (tr.path == TrackPath::Translation)
                        sk.set_bone_pose_position(tr.bone, sample_vec3(tr, t));
                }
                // The global pose follows the chain of parents, so it is read after the tracks of
                // this moment have been applied.
                glm::vec3 p = sk.bone_global_pose(foot).origin;
                fmin = std::min(fmin, p.x);
                fmax = std::max(fmax, p.x);
                // Measures the sideways distance from the line z = -10. With the limit of 8 the
                // foot has to stay between z = -18 and z = -2.
                side = std::max(side, std::abs(p.z + 10.0f));
            }
            EXPECT_GT(fmax - fmin, 35.0f) << clip;
            EXPECT_LT(side, 8.0f) << clip;
        }
    }
}

namespace {

// Gives the shortest rotation that takes the direction of u to that of v; the lengths do not
// matter.
glm::quat arc(glm::vec3 u, glm::vec3 v) {
    u = glm::normalize(u);
    v = glm::normalize(v);
    float d = glm::dot(u, v);
    // Nearly equal directions need no turn, and the identity avoids computing an axis from a cross
    // product close to zero.
    if (d > 0.99999f) return glm::quat(1, 0, 0, 0);
    // Opposite directions have no single shortest arc, so a half turn around an axis perpendicular
    // to u is chosen.
    if (d < -0.9999f)
        return glm::angleAxis(3.14159265f, glm::normalize(glm::cross(u, glm::vec3(0, 1, 0))));
    return glm::rotation(u, v);
}

// Gives the rotation that takes x to side, y to up and z to fwd. The matrix is orthonormalised
// first because quat_cast expects a pure rotation, and measured axes are not quite perpendicular.
glm::quat basis(glm::vec3 side, glm::vec3 up, glm::vec3 fwd) {
    glm::mat3 m(side, up, fwd);
    return glm::normalize(glm::quat_cast(glm::orthonormalize(m)));
}

}  // namespace

// Retargets the walk clip onto the male rig the way the animator does (source motion turned
// into the target's frame after aligning bone directions) and checks that the result walks:
// the feet travel forward and back, toes keep pointing forward and the hands swing.
TEST(Chargen, WalkClipRetargetsOntoTheCharacterRig) {
    auto src = import_glb_file((tree() / "anims/mocap_base.glb").string());
    auto dst = import_glb_file((tree() / "characters/male.glb").string());
    ASSERT_TRUE(src && dst);
    const Skeleton& xs = src->skeleton;
    const Skeleton& js = dst->skeleton;
    // xp and jp give the rest position of a bone, xp in the capture skeleton, where it adds the
    // name prefix, and jp in the character rig.
    auto xp = [&](const char* n) {
        return xs.bone_global_rest(xs.find_bone(std::string("mixamorig_") + n)).origin;
    };
    auto jp = [&](const char* n) { return js.bone_global_rest(js.find_bone(n)).origin; };
    // Derives the body's own axes from joint positions, so both skeletons can be compared whatever
    // way they face. The toe direction settles which way along the third axis is forward.
    auto frame = [](glm::vec3 hips, glm::vec3 head, glm::vec3 l, glm::vec3 r, glm::vec3 toe) {
        glm::vec3 up = glm::normalize(head - hips);
        glm::vec3 side = l - r;
        // The part of the hip line that runs along up is taken out, which leaves side
        // perpendicular to up even if the hips are tilted.
        side = glm::normalize(side - up * glm::dot(side, up));
        // With side = (1, 0, 0) and up = (0, 1, 0) the cross product is (0, 0, 1), so a body
        // standing upright with its left on +x faces +z.
        glm::vec3 fwd = glm::normalize(glm::cross(side, up));
        if (glm::dot(toe, fwd) < 0) fwd = -fwd;
        return std::array<glm::vec3, 3>{side, up, fwd};
    };
    auto fx = frame(xp("Hips"), xp("Head"), xp("LeftUpLeg"), xp("RightUpLeg"),
                    xp("LeftToeBase") - xp("LeftFoot"));
    auto fj =
        frame(jp("pelvis"), jp("head"), jp("thigh_l"), jp("thigh_r"), jp("ball_l") - jp("foot_l"));
    EXPECT_GT(fj[2].z, 0.99f);  // our characters face +z
    EXPECT_GT(fx[2].x, 0.99f);  // the capture faces +x
    // Turns directions of the capture into directions of the rig: the inverse expresses them in
    // body axes and the other basis puts them back into space. Forward, +x in the capture, becomes
    // +z.
    glm::quat m = basis(fj[0], fj[1], fj[2]) * glm::inverse(basis(fx[0], fx[1], fx[2]));

    // A row pairs a rig bone with its capture bone and names a child in both, whose position gives
    // the bone's direction. A parent must stand above its children, because the frame loop reads
    // the parent's result when it reaches the child.
    struct Row {
        const char *target, *source, *parent, *tchild, *schild;
    } rows[] = {{"pelvis", "Hips", nullptr, nullptr, nullptr},
                {"spine_01", "Spine", "pelvis", "spine_02", "Spine1"},
                {"spine_02", "Spine1", "spine_01", "spine_03", "Spine2"},
                {"spine_03", "Spine2", "spine_02", "neck_01", "Neck"},
                {"clavicle_l", "LeftShoulder", "spine_03", "upperarm_l", "LeftArm"},
                {"upperarm_l", "LeftArm", "clavicle_l", "lowerarm_l", "LeftForeArm"},
                {"lowerarm_l", "LeftForeArm", "upperarm_l", "hand_l", "LeftHand"},
                {"thigh_l", "LeftUpLeg", "pelvis", "calf_l", "LeftLeg"},
                {"calf_l", "LeftLeg", "thigh_l", "foot_l", "LeftFoot"},
                {"foot_l", "LeftFoot", "calf_l", "ball_l", "LeftToeBase"}};
    std::map<std::string, glm::quat> offset;
    for (const auto& r : rows) {
        // The pelvis has no child to aim at and keeps this identity.
        offset[r.target] = glm::quat(1, 0, 0, 0);
        if (!r.tchild) continue;
        // dj is where the rig's bone points at rest and dxj where the capture's bone points,
        // turned into the rig's frame. The offset between them makes up for different rest poses,
        // such as arms held at different angles.
        glm::vec3 dj = glm::normalize(jp(r.tchild) - jp(r.target));
        glm::vec3 dxj = m * glm::normalize(xp(r.schild) - xp(r.source));
        if (glm::dot(dj, dxj) < 0.9999f) offset[r.target] = arc(dj, dxj);
    }
    // Source global rest rotations.
    std::vector<glm::quat> xrest(size_t(xs.bone_count()));
    // A bone's global rotation is its parent's times its own, so this single pass relies on
    // parents having lower indices than their children.
    for (int b = 0; b < xs.bone_count(); b++) {
        glm::quat l = xs.bone_rest(b).rotation;
        xrest[size_t(b)] = xs.bone_parent(b) < 0 ? l : xrest[size_t(xs.bone_parent(b))] * l;
    }
    const Animation* walk = src->find_animation("walk");
    ASSERT_TRUE(walk);
    // Works on a copy of the rig. Bones without a row, the right arm and leg among them, keep
    // their rest rotation.
    Skeleton pose = js;
    float zmin = 1e9f, zmax = -1e9f, hand_min = 1e9f, hand_max = -1e9f;
    for (int f = 0; f < 33; f++) {
        float t = walk->length * f / 33.0f;
        std::vector<glm::quat> local(size_t(xs.bone_count())), global(local.size());
        // The pose starts from rest and the tracks replace what they cover, so a bone without a
        // rotation track keeps a valid value. Translation tracks are not used, which leaves the
        // pelvis in place.
        for (int b = 0; b < xs.bone_count(); b++)
            local[size_t(b)] = xs.bone_rest(b).rotation;
        for (const auto& tr : walk->tracks) {
            if (tr.bone >= 0 && tr.path == TrackPath::Rotation)
                local[size_t(tr.bone)] = sample_rotation(tr, t);
        }
        // The same parent-first pass as for the rest pose, now with the rotations of this frame.
        for (int b = 0; b < xs.bone_count(); b++)
            global[size_t(b)] = xs.bone_parent(b) < 0
                                    ? local[size_t(b)]
                                    : global[size_t(xs.bone_parent(b))] * local[size_t(b)];
        std::map<std::string, glm::quat> delta;
        for (const auto& r : rows) {
            int b = xs.find_bone(std::string("mixamorig_") + r.source);
            // Removing the rest rotation leaves what the bone has turned since rest, in the
            // capture's space. A bone still at rest gives the identity.
            glm::quat motion = global[size_t(b)] * glm::inverse(xrest[size_t(b)]);
            // Read from the right: the offset first aligns the rig's bone with the capture's rest
            // direction, then the motion is applied. Enclosing it in m and its inverse makes it
            // the same turn around the rig's axes, so a leg swinging towards +x in the capture
            // swings towards +z here.
            delta[r.target] = m * motion * glm::inverse(m) * offset[r.target];
            // The row's result is global while the skeleton stores rotations relative to the
            // parent, so the parent's share is removed. The pelvis has no parent row and uses the
            // identity.
            glm::quat parent = r.parent ? delta[r.parent] : glm::quat(1, 0, 0, 0);
            // Our rig has identity rest rotations, so an entry is the bone's local rotation.
            pose.set_bone_pose_rotation(js.find_bone(r.target),
                                        glm::normalize(glm::inverse(parent) * delta[r.target]));
        }
        // The positions are read after the rows are done, as a foot depends on the bones above it.
        glm::vec3 foot = pose.bone_global_pose(pose.find_bone("foot_l")).origin;
        glm::vec3 ball = pose.bone_global_pose(pose.find_bone("ball_l")).origin;
        glm::vec3 hand = pose.bone_global_pose(pose.find_bone("hand_l")).origin;
        zmin = std::min(zmin, foot.z);
        zmax = std::max(zmax, foot.z);
        hand_min = std::min(hand_min, hand.z);
        hand_max = std::max(hand_max, hand.z);
        // The rig faces +z, so the ball of the foot must lie in front of the ankle in all frames.
        EXPECT_GT(ball.z - foot.z, 0.03f) << "toes turned back at frame " << f;
        // Compared with the foot's rest position, so the natural width of the stance does not
        // count as straying.
        EXPECT_LT(std::abs(foot.x - jp("foot_l").x), 0.12f)
            << "foot strays sideways at frame " << f;
        EXPECT_LT(hand.y, jp("pelvis").y + 0.1f) << "arm not hanging at frame " << f;
    }
    // The pelvis stays in place, so these ranges come from the swing of the leg and the arm.
    EXPECT_GT(zmax - zmin, 0.3f);
    EXPECT_GT(hand_max - hand_min, 0.1f);
}

// Jeans close round the knee: seen from anywhere around it, level or from above as the
// customization camera looks, a ray towards the knee meets the jeans before it gets there
// (where the thigh and the lower leg met edge to edge, a thin gap showed the street).
TEST(Chargen, JeansLeaveNoGapAtTheKnees) {
    // Counts the models that have jeans, so that the test cannot pass by finding none.
    int models = 0;
    for (const chargen::ModelSpec& spec : chargen::model_specs()) {
        const chargen::ModelParts parts = chargen::build_model(spec, true);
        const MeshSurface* jeans = nullptr;
        for (const auto& s : parts.mesh.surfaces)
            if (s.name == "jeans") jeans = &s;
        if (!jeans) continue;  // police models wear their own trousers
        ++models;
        // Tells whether the segment between the two points meets a triangle of the jeans. It
        // solves for the point where the line crosses the triangle's plane: u and v place it along
        // two edges, and t is how far along the segment it lies.
        auto hits = [&](glm::vec3 from, glm::vec3 to) {
            const glm::vec3 d = to - from;
            for (size_t k = 0; k + 2 < jeans->indices.size(); k += 3) {
                const glm::vec3 a = jeans->positions[jeans->indices[k]],
                                b = jeans->positions[jeans->indices[k + 1]],
                                c = jeans->positions[jeans->indices[k + 2]];
                const glm::vec3 e1 = b - a, e2 = c - a, p = glm::cross(d, e2);
                const float det = glm::dot(e1, p);
                // A determinant near zero means that the segment runs parallel to the triangle or
                // the triangle has no area; dividing by it would give useless numbers. As the sign
                // is ignored, triangles count from both sides.
                if (std::abs(det) < 1e-12f) continue;
                const glm::vec3 s = from - a;
                const float u = glm::dot(s, p) / det;
                const glm::vec3 q = glm::cross(s, e1);
                const float v = glm::dot(d, q) / det, t = glm::dot(e2, q) / det;
                // The point lies in the triangle when u and v are not negative and add up to at
                // most 1. A t between 0 and 1 puts it between the two ends, so cloth behind the
                // knee does not count as cover.
                if (u >= 0 && v >= 0 && u + v <= 1 && t > 0 && t < 1) return true;
            }
            return false;
        };
        for (const char* bone : {"calf_l", "calf_r"}) {
            // The calf bone begins at the knee, so its head is the point to aim at.
            const glm::vec3 knee = parts.rig.heads[size_t(parts.rig.find(bone))];
            int open = 0;
            for (float up : {0.0f, 0.25f, 0.5f, 0.8f})
                for (int a = 0; a < 360; a += 3) {
                    const float r = glm::radians(float(a));
                    // up sets the height of the view: 0 looks level and 0.8 looks down from about
                    // 39 degrees.
                    const glm::vec3 dir = glm::normalize(glm::vec3(std::cos(r), up, std::sin(r)));
                    // The target is shifted by up to 1 cm up and down, because a thin gap need not
                    // lie exactly at the height of the joint.
                    for (float dy : {-0.01f, -0.005f, 0.0f, 0.005f, 0.01f}) {
                        const glm::vec3 at = knee + glm::vec3(0, dy, 0);
                        // Adds 1 for a ray that starts half a metre out and reaches the knee with
                        // nothing in between. With 4 heights, 120 directions and 5 targets there
                        // are 2400 rays per knee, and one that gets through fails the test.
                        open += !hits(at + dir * 0.5f, at);
                    }
                }
            EXPECT_EQ(open, 0) << spec.key << " " << bone;
        }
    }
    EXPECT_EQ(models, 2);
}
