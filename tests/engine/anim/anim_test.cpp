// Skinned model round trip through the glTF binary writer and importer, track sampling,
// posing and CPU skinning, and malformed files.
#include <cstring>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/glb_writer.h"
#include "engine/anim/scene_template.h"
#include "engine/core/json.h"

using namespace vel;

namespace {

// Every rotation in these tests turns about z, so angles between keys simply add and the expected
// poses can be worked out by hand.
glm::quat rot_z(float a) {
    return glm::angleAxis(a, glm::vec3(0, 0, 1));
}

// Two bones "root" at the origin and "tip" 1 m up; a strip of vertices from y = 0 to y = 2
// weighted from root to tip, with eight influences per vertex (only two used).
std::vector<uint8_t> make_model(const BoneTransform& armature = {}) {
    GlbWriter w;
    // The handles returned by the writer count up from 0: Armature 0, root 1, tip 2, body_node 3.
    // The malformed-file test edits nodes by these numbers, so adding or reordering nodes here
    // changes what its edits hit.
    int arm = w.add_node("Armature", -1, armature);
    int root = w.add_node("root", arm);
    BoneTransform tip_rest;
    tip_rest.position = {0, 1, 0};
    int tip = w.add_node("tip", root, tip_rest);
    int holder = w.add_node("body_node", arm);
    ModelMesh mesh;
    mesh.name = "body";
    MeshSurface s;
    s.name = "skin_mat";
    s.influences = 8;
    for (int i = 0; i <= 4; i++) {
        float y = i * 0.5f;
        for (float x : {-0.1f, 0.1f}) {
            s.positions.push_back({x, y, 0});
            s.normals.push_back({0, 0, 1});
            s.uvs.push_back({x + 0.5f, y / 2});
            // The weight stays 0 up to y = 0.5, is 0.5 at y = 1 and reaches 1 from y = 1.5. The
            // posing test relies on these bands to tell which rows must move.
            float wt = glm::clamp(y - 0.5f, 0.0f, 1.0f);
            // These are positions in the joint list given to add_skin, not node numbers: 0 is root
            // and 1 is tip. The six unused slots name joint 0 with weight 0, so they add nothing
            // to the blend.
            uint16_t j[8] = {0, 1, 0, 0, 0, 0, 0, 0};
            float wv[8] = {1 - wt, wt, 0, 0, 0, 0, 0, 0};
            s.joints.insert(s.joints.end(), j, j + 8);
            s.weights.insert(s.weights.end(), wv, wv + 8);
        }
    }
    for (uint32_t i = 0; i < 4; i++) {
        // Row i owns vertices 2i and 2i + 1, so each step joins two neighbouring rows with two
        // triangles. Four steps give the 24 indices that the round trip test expects over ten
        // vertices.
        uint32_t a = i * 2;
        for (uint32_t v : {a, a + 1, a + 2, a + 1, a + 3, a + 2})
            s.indices.push_back(v);
    }
    mesh.surfaces.push_back(s);
    // The first surface was already copied into the mesh, so renaming s and pushing it again gives
    // two surfaces that differ in name only.
    s.name = "second_mat";
    mesh.surfaces.push_back(s);
    int m = w.add_mesh(mesh);
    // An inverse bind matrix takes a mesh vertex into its joint's space. The tip rests at y = 1,
    // so a vertex at y = 2 becomes y = 1 relative to it; root rests at the origin and takes the
    // identity. The optional armature transform plays no part in either matrix.
    glm::mat4 ibm_tip = glm::inverse(glm::translate(glm::mat4(1.0f), glm::vec3(0, 1, 0)));
    int skin = w.add_skin("skin", {root, tip}, {glm::mat4(1.0f), ibm_tip});
    w.set_node_mesh(holder, m, skin);

    Animation anim;
    anim.name = "bend";
    auto track = [&](Interpolation interp) {
        Track t;
        t.node = tip;
        t.path = TrackPath::Rotation;
        t.interpolation = interp;
        t.times = {0.0f, 1.0f, 2.0f};
        glm::quat keys[3] = {rot_z(0), rot_z(1.0f), rot_z(0.5f)};
        for (auto& q : keys) {
            // A cubic spline track stores three values per key: in-tangent, value, out-tangent.
            // Three keys therefore make nine values here, against three for the other modes, and
            // the zero tangents make the curve flat at each key.
            if (interp == Interpolation::CubicSpline) t.values.push_back(glm::vec4(0));
            t.values.push_back(vec4_from_quat(q));
            if (interp == Interpolation::CubicSpline) t.values.push_back(glm::vec4(0));
        }
        return t;
    };
    Animation a = anim;
    a.tracks.push_back(track(Interpolation::Linear));
    w.add_animation(a);
    a.name = "step";
    // Assigning the list, rather than pushing to it, drops the track of the previous clip. The
    // name is changed on the same object, so each add_animation call has to come before the next
    // edit.
    a.tracks = {track(Interpolation::Step)};
    w.add_animation(a);
    a.name = "cubic";
    a.tracks = {track(Interpolation::CubicSpline)};
    Track pos;
    pos.node = root;
    pos.path = TrackPath::Translation;
    pos.times = {0.0f, 2.0f};
    // Root rises 2 m in 2 s, so the expected height in metres equals the time in seconds. Only the
    // "cubic" clip carries this track.
    pos.values = {glm::vec4(0, 0, 0, 0), glm::vec4(0, 2, 0, 0)};
    a.tracks.push_back(pos);
    w.add_animation(a);
    return w.finish();
}

float angle_between(const glm::quat& a, const glm::quat& b) {
    // A quaternion and its negation are the same rotation, hence the absolute value. Rounding can
    // push the dot product of two unit quaternions just above 1, where acos returns NaN, so it is
    // capped.
    float d = std::abs(glm::dot(glm::normalize(a), glm::normalize(b)));
    return 2.0f * std::acos(std::min(1.0f, d));
}

// Rewrites the JSON chunk of a GLB through `edit`, keeping the binary chunk.
std::vector<uint8_t> edit_json(const std::vector<uint8_t>& glb, void (*edit)(Json&)) {
    // A GLB opens with a 12-byte header whose last four bytes, at offset 8, hold the total length.
    // The JSON chunk follows, with its length at 12, its type at 16 and its text from 20.
    uint32_t jlen;
    std::memcpy(&jlen, glb.data() + 12, 4);
    Json j = parse_json(std::string(glb.begin() + 20, glb.begin() + 20 + jlen));
    edit(j);
    std::string text = json_dump(j);
    // Chunks must end on a 4-byte boundary, and JSON is padded with spaces because they do not
    // change its meaning. The padding counts towards the chunk length, so it has to be added
    // before n is taken.
    while (text.size() % 4)
        text.push_back(' ');
    std::vector<uint8_t> out(glb.begin(), glb.begin() + 12);
    uint32_t n = uint32_t(text.size());
    out.insert(out.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
    out.insert(out.end(), glb.begin() + 16, glb.begin() + 20);
    out.insert(out.end(), text.begin(), text.end());
    // The copy starts at the binary chunk's own header, so that chunk is carried over byte for
    // byte whatever the new JSON length is.
    out.insert(out.end(), glb.begin() + 20 + jlen, glb.end());
    uint32_t total = uint32_t(out.size());
    // The total can be patched only once everything is appended. A stale length would let the
    // importer refuse the file for the wrong reason and hide whether the edit itself was caught.
    std::memcpy(out.data() + 8, &total, 4);
    return out;
}

// A one-triangle GLB written by hand: float positions, then TEXCOORD_0 and the indices stored
// with the given component types and raw bytes.
std::vector<uint8_t> make_triangle(int uv_type, std::vector<uint8_t> uv_bytes, int index_type,
                                   std::vector<uint8_t> index_bytes) {
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<uint8_t> bin(reinterpret_cast<const uint8_t*>(pos),
                             reinterpret_cast<const uint8_t*>(pos) + sizeof pos);
    Json views = Json::array();
    views.push_back({{"buffer", 0}, {"byteOffset", 0}, {"byteLength", sizeof pos}});
    for (auto* part : {&uv_bytes, &index_bytes}) {
        // The offset is read before the bytes are appended, and the length leaves out the padding.
        // With 6 bytes of texture coordinates, that view starts at 36, ends at 42, and the indices
        // start at 44.
        views.push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", part->size()}});
        bin.insert(bin.end(), part->begin(), part->end());
        // Rounding up to a multiple of four keeps the next view aligned for component types of up
        // to four bytes. It also leaves the whole binary chunk padded, as the container requires.
        bin.resize((bin.size() + 3) / 4 * 4);
    }
    Json j = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"byteLength", bin.size()}}}},
        {"bufferViews", views},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
          {{"bufferView", 1}, {"componentType", uv_type}, {"count", 3}, {"type", "VEC2"}},
          {{"bufferView", 2}, {"componentType", index_type}, {"count", 3}, {"type", "SCALAR"}}}},
        {"meshes",
         {{{"primitives",
            {{{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"indices", 2}}}}}}},
        {"nodes", {{{"name", "tri"}, {"mesh", 0}}}},
    };
    std::string text = json_dump(j);
    while (text.size() % 4)
        text.push_back(' ');
    std::vector<uint8_t> out = {'g', 'l', 'T', 'F'};
    auto u32 = [&](uint32_t v) {
        out.insert(out.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    };
    u32(2);
    // The total covers the 12-byte file header and an 8-byte header for each of the two chunks as
    // well as their contents. Both text and bin must already be padded at this point.
    u32(uint32_t(12 + 8 + text.size() + 8 + bin.size()));
    u32(uint32_t(text.size()));
    u32(0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    u32(uint32_t(bin.size()));
    u32(0x004E4942);  // "BIN"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
}

}  // namespace

TEST(GltfImport, SkinnedModelRoundTrip) {
    std::string err;
    auto tpl = import_glb(make_model(), &err);
    ASSERT_TRUE(tpl) << err;
    const Skeleton& sk = tpl->skeleton;
    ASSERT_EQ(sk.bone_count(), 2);
    int tip = sk.find_bone("tip");
    // Bone numbers follow the skin's joint list, not the node list: tip is node 2 in the file but
    // bone 1 here. Vertex joint indices depend on that order.
    ASSERT_EQ(tip, 1);
    EXPECT_EQ(sk.bone_parent(tip), sk.find_bone("root"));
    EXPECT_NEAR(sk.bone_global_rest(tip).origin.y, 1.0f, 1e-6);
    EXPECT_EQ(sk.find_bone("Armature"), -1);  // not a joint

    int holder = tpl->first_mesh_node();
    ASSERT_GE(holder, 0);
    EXPECT_EQ(tpl->nodes[holder].name, "body_node");
    const ModelMesh& mesh = *tpl->meshes[tpl->nodes[holder].mesh];
    ASSERT_EQ(mesh.surfaces.size(), 2u);
    EXPECT_EQ(mesh.surfaces[0].name, "skin_mat");
    EXPECT_EQ(mesh.surfaces[1].name, "second_mat");
    EXPECT_EQ(mesh.surfaces[0].owner, "body");
    const MeshSurface& s = mesh.surfaces[0];
    ASSERT_EQ(s.influences, 8);
    ASSERT_EQ(s.vertex_count(), 10u);
    ASSERT_EQ(s.indices.size(), 24u);
    // Weights lie flat, eight per vertex, so vertex v starts at v * 8. A wrong stride in the
    // importer would mix neighbouring vertices and could break the sum of 1.
    for (size_t v = 0; v < s.vertex_count(); v++) {
        float sum = 0;
        for (int i = 0; i < 8; i++)
            sum += s.weights[v * 8 + i];
        EXPECT_NEAR(sum, 1.0f, 1e-6);
    }
    ASSERT_EQ(tpl->animations.size(), 3u);
    // The length comes out as the time of the last key.
    EXPECT_EQ(tpl->find_animation("bend")->length, 2.0f);
}

TEST(GltfImport, SampledRotationsFollowInterpolation) {
    auto tpl = import_glb(make_model());
    ASSERT_TRUE(tpl);
    // Times outside the keys hold the nearest end: -1 gives the first key and 9 the last, 0.5. In
    // "bend", 1.5 lies halfway from 1.0 to 0.5, so 0.75. "step" holds the earlier key until the
    // next is reached, so 0.99 still gives 0 and 1.0 already gives 1.
    struct Case {
        const char* anim;
        float t;
        float angle;  // expected rotation about z
    } cases[] = {
        {"bend", -1.0f, 0.0f}, {"bend", 0.0f, 0.0f}, {"bend", 0.5f, 0.5f},  {"bend", 1.0f, 1.0f},
        {"bend", 1.5f, 0.75f}, {"bend", 9.0f, 0.5f}, {"step", 0.99f, 0.0f}, {"step", 1.0f, 1.0f},
        {"step", 1.7f, 1.0f},  {"step", 2.0f, 0.5f}, {"cubic", 1.0f, 1.0f}, {"cubic", 0.0f, 0.0f},
        {"cubic", 2.5f, 0.5f},
    };
    for (const auto& c : cases) {
        const Animation* a = tpl->find_animation(c.anim);
        ASSERT_TRUE(a);
        const Track* tr = a->find("tip", TrackPath::Rotation);
        ASSERT_TRUE(tr);
        EXPECT_EQ(tr->bone, tpl->skeleton.find_bone("tip"));
        EXPECT_LT(angle_between(sample_rotation(*tr, c.t), rot_z(c.angle)), 1e-3)
            << c.anim << " at " << c.t;
    }
    // Zero tangents make the spline ease: at mid-span it sits halfway between the keys (as
    // the normalised component blend) and near the start it lags the linear value.
    const Track* cubic = tpl->find_animation("cubic")->find("tip", TrackPath::Rotation);
    // For a turn about z, 2 * atan2(z, w) gives the signed angle, which angle_between cannot. At t
    // = 0.1 the spline weight is 3 * 0.01 - 2 * 0.001 = 0.028, so the angle is about 0.027, where
    // linear sampling would give 0.1.
    float early = 2 * std::atan2(sample_rotation(*cubic, 0.1f).z, sample_rotation(*cubic, 0.1f).w);
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 0.1f);
    EXPECT_NEAR(2 * std::atan2(sample_rotation(*cubic, 0.5f).z, sample_rotation(*cubic, 0.5f).w),
                0.5f, 1e-3);
    const Track* pos = tpl->find_animation("cubic")->find("root", TrackPath::Translation);
    ASSERT_TRUE(pos);
    EXPECT_NEAR(sample_vec3(*pos, 0.5f).y, 0.5f, 1e-6);
}

TEST(GltfImport, PosingABoneMovesOnlyItsSkinnedVertices) {
    auto tpl = import_glb(make_model());
    ASSERT_TRUE(tpl);
    // Both instances come from one template, and only the first is posed. The second shows whether
    // pose state leaks between instances through shared data.
    SceneInstance a = instantiate(tpl), b = instantiate(tpl);
    ASSERT_EQ(a.mesh_holders.size(), 1u);
    int tip = a.skeleton.find_bone("tip");
    // Setting the rotation leaves the tip's rest position alone, so the joint stays at (0, 1, 0).
    // A point 1 m up in tip space turns to (-1, 0, 0) relative to the joint.
    a.skeleton.set_bone_pose_rotation(tip, rot_z(glm::half_pi<float>()));
    EXPECT_NEAR(a.skeleton.bone_global_pose(tip).xform({0, 1, 0}).x, -1.0f, 1e-5);

    const MeshSurface& s = a.mesh_holders[0].mesh->surfaces[0];
    auto pa = a.palette(a.mesh_holders[0]);
    auto pb = b.palette(b.mesh_holders[0]);
    auto skinned = skin_surface(s, pa);
    auto rest = skin_surface(s, pb);  // the other instance keeps its rest pose
    for (size_t v = 0; v < s.vertex_count(); v++) {
        EXPECT_NEAR(glm::distance(rest.positions[v], s.positions[v]), 0.0f, 1e-5);
        float y = s.positions[v].y;
        // The row at y = 1 gives the smallest movement. Its vertices lie 0.1 from the joint, a
        // quarter turn moves them 0.141, and the half weight on tip leaves about 0.07, just above
        // the 0.05 limit.
        float moved = glm::distance(skinned.positions[v], s.positions[v]);
        if (y <= 0.5f)
            EXPECT_NEAR(moved, 0.0f, 1e-5) << v;
        else
            EXPECT_GT(moved, 0.05f) << v;
    }
    // The top vertex (weight 1 on tip, 1 m above the joint) swings to the left of the joint.
    size_t top = s.vertex_count() - 1;
    // The last vertex is (0.1, 2), which is (0.1, 1) from the joint. A quarter turn makes that
    // (-1, 0.1), and adding the joint back gives (-1, 1.1).
    EXPECT_NEAR(skinned.positions[top].x, -1.0f, 1e-4);
    EXPECT_NEAR(skinned.positions[top].y, 1.0f + 0.1f, 1e-4);
    EXPECT_NEAR(skinned.normals[top].z, 1.0f, 1e-5);
}

TEST(GltfImport, ArmatureTransformLiftsRootBoneAndItsKeys) {
    BoneTransform armature;
    armature.rotation = rot_z(glm::half_pi<float>());
    armature.scale = glm::vec3(0.5f);
    auto tpl = import_glb(make_model(armature));
    ASSERT_TRUE(tpl);
    const Skeleton& sk = tpl->skeleton;
    int tip = sk.find_bone("tip");
    // The tip sits 1 m up the root, turned to -x and halved by the armature.
    EXPECT_NEAR(glm::distance(sk.bone_global_rest(tip).origin, glm::vec3(-0.5f, 0, 0)), 0, 1e-5);
    const Track* pos = tpl->find_animation("cubic")->find("root", TrackPath::Translation);
    ASSERT_TRUE(pos);
    // The template's skeleton is reached through a const reference and serves as the reference for
    // the rest pose, so the posing is done on a copy.
    Skeleton posed = sk;
    // Armature is not a bone, so nothing in the skeleton applies it separately. The sampled key is
    // set as it is, which works only if the importer has already expressed root's keys with the
    // armature's turn and scale included.
    posed.set_bone_pose_position(sk.find_bone("root"), sample_vec3(*pos, 0.5f));
    // Half a second moves the root 0.5 m along its parent's y: 0.25 m along model -x.
    EXPECT_NEAR(
        glm::distance(posed.bone_global_pose(sk.find_bone("root")).origin, glm::vec3(-0.25f, 0, 0)),
        0, 1e-5);
    // Posing with the first key gives back the rest pose (the keys are in the rest's space).
    posed.set_bone_pose_position(sk.find_bone("root"), sample_vec3(*pos, 0.0f));
    // The tip is checked as well as root: its global position depends on its parent, so an error
    // in root's position would show up in both.
    for (int b = 0; b < sk.bone_count(); b++) {
        EXPECT_NEAR(glm::distance(posed.bone_global_pose(b).origin, sk.bone_global_rest(b).origin),
                    0, 1e-5);
    }
}

TEST(GltfImport, MalformedFilesFailCleanly) {
    auto good = make_model();
    std::string err;
    // About a hundred prefixes are tried, from empty up to just short of the whole file. The lower
    // bound of 1 keeps the loop moving if the file were ever smaller than 97 bytes.
    for (size_t cut = 0; cut < good.size(); cut += std::max<size_t>(1, good.size() / 97)) {
        std::vector<uint8_t> part(good.begin(), good.begin() + cut);
        EXPECT_FALSE(import_glb(part, &err)) << cut;
    }
    // Each edit breaks one thing in an otherwise valid file. Making node 0 a child of node 2
    // closes the loop Armature, root, tip, Armature, while node 1 becomes its own child. The
    // largest count makes a size computed in 32 bits wrap round, so it can look small enough to
    // fit.
    void (*edits[])(Json&) = {
        [](Json& j) { j["accessors"][0]["count"] = 1000000; },
        [](Json& j) { j["accessors"][0]["count"] = 4294967295u; },
        [](Json& j) { j["bufferViews"][0]["byteOffset"] = 1u << 30; },
        [](Json& j) { j["bufferViews"][1]["byteStride"] = 4; },
        [](Json& j) { j["meshes"][0]["primitives"][0]["indices"] = 999; },
        [](Json& j) { j["nodes"][2]["children"] = {0}; },
        [](Json& j) { j["nodes"][1]["children"] = {1}; },
        [](Json& j) { j["skins"][0]["joints"] = {1}; },  // vertex joint 1 has no bone now
        [](Json& j) { j["skins"][0]["joints"] = {77}; },
        [](Json& j) { j["animations"][0]["channels"][0]["target"]["node"] = 50; },
        [](Json& j) { j["animations"][0]["samplers"][0]["output"] = 0; },
        [](Json& j) { j["buffers"][0]["uri"] = "/etc/passwd"; },
        [](Json& j) { j["accessors"][0]["componentType"] = 5130; },
    };
    for (size_t i = 0; i < std::size(edits); i++) {
        err.clear();
        // Each edit starts again from the good file, and err is emptied first, so a message left
        // by an earlier case cannot satisfy the check below.
        EXPECT_FALSE(import_glb(edit_json(good, edits[i]), &err)) << "edit " << i;
        EXPECT_FALSE(err.empty()) << i;
    }
    // An index past the vertex count, planted in the binary chunk.
    auto bad = good;
    uint32_t jlen;
    std::memcpy(&jlen, bad.data() + 12, 4);
    Json j = parse_json(std::string(bad.begin() + 20, bad.begin() + 20 + jlen));
    int idx_acc = int(j["meshes"][0]["primitives"][0]["indices"]);
    // The binary data starts after the 12-byte file header, the JSON chunk's 8-byte header, the
    // JSON text and the second chunk's 8-byte header. The view's offset counts from there.
    size_t off = 20 + jlen + 8 +
                 size_t(j["bufferViews"][int(j["accessors"][idx_acc]["bufferView"])]["byteOffset"]);
    // The surface has ten vertices, so 5000 is out of range. All sizes and offsets in the JSON
    // still hold, so only a check of the index values themselves can catch it.
    uint32_t huge = 5000;
    std::memcpy(bad.data() + off, &huge, 4);
    EXPECT_FALSE(import_glb(bad, &err));
    EXPECT_FALSE(import_glb_file("/nonexistent/model.glb", &err));
}

TEST(GltfImport, IntegerAccessorsAreReadPerComponentType) {
    // Little-endian bytes of each case; normalised integers scale to 0..1 or -1..1, with the
    // most negative value clamped to -1.
    struct Case {
        int uv_type;
        std::vector<uint8_t> uv_bytes;
        // The u and v of three vertices in turn. Byte 51 gives 51 / 255 = 0.2, 0xC1 is -63 and
        // gives -63 / 127, and 0x80 is -128, which would fall just below -1 without the clamp.
        float uvs[6];
        int index_type;
        std::vector<uint8_t> index_bytes;
        // Most cases list the indices out of order, so that a wrong component width or a default
        // 0, 1, 2 sequence does not pass by chance.
        uint32_t indices[3];
    } cases[] = {
        {5121, {0, 255, 51, 102, 255, 0}, {0, 1, 0.2f, 0.4f, 1, 0}, 5121, {2, 0, 1}, {2, 0, 1}},
        {5120,
         {0x80, 0x7F, 0, 0xC1, 0x7F, 0x80},
         {-1, 1, 0, -63 / 127.0f, 1, -1},
         5123,
         {1, 0, 2, 0, 0, 0},
         {1, 2, 0}},
        {5123,
         {0xFF, 0xFF, 0, 0, 0x33, 0x33, 0, 0, 0, 0, 0xFF, 0xFF},
         {1, 0, 0.2f, 0, 0, 1},
         5125,
         {0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0},
         {0, 2, 1}},
        {5122,
         {0, 0x80, 0xFF, 0x7F, 0, 0, 0, 0xC0, 0, 0, 0, 0},
         {-1, 1, 0, -16384 / 32767.0f, 0, 0},
         5121,
         {0, 1, 2},
         {0, 1, 2}},
    };
    for (const Case& c : cases) {
        std::string err;
        auto tpl =
            import_glb(make_triangle(c.uv_type, c.uv_bytes, c.index_type, c.index_bytes), &err);
        ASSERT_TRUE(tpl) << c.uv_type << ": " << err;
        const MeshSurface& s = tpl->meshes.at(0)->surfaces.at(0);
        ASSERT_EQ(s.uvs.size(), 3u);
        ASSERT_EQ(s.indices.size(), 3u);
        for (int v = 0; v < 3; v++) {
            EXPECT_NEAR(s.uvs[v].x, c.uvs[v * 2], 1e-6) << c.uv_type << " vertex " << v;
            EXPECT_NEAR(s.uvs[v].y, c.uvs[v * 2 + 1], 1e-6) << c.uv_type << " vertex " << v;
            EXPECT_EQ(s.indices[v], c.indices[v]) << c.index_type << " index " << v;
        }
    }
    // Floats as indices and 32-bit integers as texture coordinates are refused.
    std::string err;
    // The 24 zero bytes are exactly three pairs of 4-byte values, and the 12 below exactly three
    // 4-byte indices. The sizes are right, so the component type is the only reason to refuse.
    EXPECT_FALSE(
        import_glb(make_triangle(5125, std::vector<uint8_t>(24, 0), 5121, {0, 1, 2}), &err));
    EXPECT_FALSE(err.empty());
    err.clear();
    EXPECT_FALSE(import_glb(
        make_triangle(5121, std::vector<uint8_t>(6, 0), 5126, std::vector<uint8_t>(12, 0)), &err));
    EXPECT_FALSE(err.empty());
}
