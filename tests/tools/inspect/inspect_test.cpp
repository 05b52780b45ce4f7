// velmora-inspect describes good files and reports broken ones instead of crashing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/os/files.h"
#include "game/launcher/pack_format.h"
#include "game/world/collision_format.h"
#include "game/world/model_format.h"
#include "tools/inspect/inspect.h"

using namespace vel;

namespace {

// Scratch directory shared by both tests, taken from VELMORA_TEST_SCRATCH with a fallback under
// /tmp. File names must not clash between tests, which is why one uses m.* and the other n.*.
std::string dir() {
    const char* d = std::getenv("VELMORA_TEST_SCRATCH");
    return std::string(d ? d : "/tmp/velmora-inspect-test") + "/files";
}

// Uses EXPECT_TRUE because gtest's ASSERT macros can't be used in a function that returns a value.
// After a failed write the path is still returned and the test goes on.
std::string put(const std::string& name, const std::string& bytes) {
    std::string path = dir() + "/" + name;
    EXPECT_TRUE(os::write_file(path, bytes));
    return path;
}

// One surface of 4 vertices and 6 indices, so 2 triangles. Only the last vertex leaves y = 0,
// which gives the bounds a maximum y of 1. The byte offsets and index limits in the malformed
// cases depend on these counts.
world::ModelData quad_model() {
    world::ModelSurface s;
    s.texture = "grass";
    s.positions = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}, {2, 1, 2}};
    s.indices = {0, 2, 1, 1, 2, 3};
    return world::ModelData{{s}};
}

// The sizes must agree: 2 float scalars take 8 bytes and 2 float VEC3s take 24, filling the
// 32-byte buffer. The skin's joints 1 and 2 are node indices, naming hips and spine; node 0 is not
// a joint.
const char* GLTF = R"({
  "asset": {"version": "2.0"},
  "buffers": [{"byteLength": 32, "uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 8}, {"buffer": 0, "byteOffset": 8, "byteLength": 24}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 2, "type": "SCALAR", "min": [0], "max": [0]},
                {"bufferView": 1, "componentType": 5126, "count": 2, "type": "VEC3"}],
  "nodes": [{"name": "Armature", "children": [1]}, {"name": "hips", "children": [2]}, {"name": "spine"}],
  "skins": [{"name": "body", "joints": [1, 2]}],
  "animations": [{"name": "walk", "samplers": [{"input": 0, "output": 1}],
                  "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}]}],
  "scenes": [{"nodes": [0]}], "scene": 0
})";

}  // namespace

TEST(Inspect, DescribesWellFormedFiles) {
    std::string ktm = put("m.ktm", world::write_model(quad_model()));
    std::vector<world::LodTable> lod(1);
    lod[0].push_back({0.1f, {0, 2, 1}});
    // Shares its stem with m.ktm, the model it is checked against.
    put("m.lod", world::write_lod(lod));
    world::CollisionData c{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}}};
    std::string ktc = put("m.ktc", world::write_collision(c));
    pack::PackWriter w;
    ASSERT_TRUE(w.open(dir() + "/p.vmp"));
    w.add("world/world.json", "{}");
    w.add("models/m.ktm", world::write_model(quad_model()));
    ASSERT_TRUE(w.finish());
    std::string gltf = put("rig.gltf", GLTF);

    auto r = inspect::inspect_file(ktm);
    EXPECT_TRUE(r.ok) << json_dump(r.json);
    EXPECT_EQ(r.json["triangles"], 2);
    EXPECT_EQ(r.json["surfaces"][0]["texture"], "grass");
    EXPECT_EQ(r.json["bounds"]["max"][1], 1.0);
    r = inspect::inspect_file(dir() + "/m.lod");
    EXPECT_TRUE(r.ok) << json_dump(r.json);
    EXPECT_EQ(r.json["levels"][0][0]["indices"], 3);
    // Present because m.ktm lies beside the table.
    EXPECT_TRUE(r.json.contains("checked_against"));
    r = inspect::inspect_file(ktc);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.json["triangles"], 1);
    r = inspect::inspect_file(dir() + "/p.vmp");
    EXPECT_TRUE(r.ok) << json_dump(r.json);
    // Entry 1 is the second file added to the pack.
    EXPECT_EQ(r.json["entries"][1]["path"], "models/m.ktm");
    r = inspect::inspect_file(gltf);
    EXPECT_TRUE(r.ok) << json_dump(r.json);
    // Joints are reported by node name, not by index.
    EXPECT_EQ(r.json["skins"][0]["joints"], Json::array({"hips", "spine"}));
    EXPECT_EQ(r.json["animations"][0]["name"], "walk");
    EXPECT_EQ(r.json["nodes"].size(), 3u);
}

TEST(Inspect, ReportsMalformedFiles) {
    std::string good = world::write_model(quad_model());
    std::string bad_index = good;
    // The offset is 184: 12 and 28 bytes of headers, then 4 vertices of 36 bytes. That index was
    // 0, so setting its low byte gives 9.
    bad_index[12 + 28 + 36 * 4] = 9;  // first index of the surface: 9 of 4 vertices
    std::string huge = good;
    uint32_t v = 0x7FFFFFFF;
    // Overwrites four bytes inside the 28-byte surface header with the largest signed 32-bit
    // value.
    std::memcpy(&huge[12 + 20], &v, 4);
    put("n.ktm", good);
    std::vector<world::LodTable> lod(1);
    lod[0].push_back({0.1f, {0, 7, 1}});  // 7 is outside the 4-vertex surface beside it
    put("n.lod", world::write_lod(lod));
    // One vertex, but the triangle asks for vertex 3.
    world::CollisionData c{{{0, 0, 0}}, {{0, 3, 0}}};
    // Explicit lengths keep the embedded NUL bytes. The single entry's path is "../x", which
    // climbs out of its directory.
    std::string evil_pack =
        std::string("VMP1\1\0\0\0", 8) + std::string("\4\0../x\0\1\0\0\0\1\0\0\0x", 16);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"short.ktm", good.substr(0, good.size() - 3)},
        {"index.ktm", bad_index},
        {"huge.ktm", huge},
        {"col.ktc", world::write_collision(c)},
        {"cut.ktc", world::write_collision(c).substr(0, 20)},
        {"evil.vmp", evil_pack},
        {"junk.bin", "hello world"},
        {"broken.gltf", "{not json"},
        {"empty.ktm", ""},
    };
    for (const auto& k : cases) {
        // Each case is written under its own name; index.ktm is used again by the exit status
        // check below.
        auto r = inspect::inspect_file(put(k.name, k.bytes));
        EXPECT_FALSE(r.ok) << k.name;
        EXPECT_FALSE(r.json["problems"].empty()) << k.name;
    }
    // A file with a kind's magic and too short a header is that kind, broken.
    for (const char* head : {"KTM1abc", "KTL1", "KTC1\1\0\0\0"}) {
        // The .bin name gives no hint, so the format has to come from the first four bytes.
        // Conversion to std::string stops at the first NUL, so the third head is written as five
        // bytes.
        auto cut = inspect::inspect_file(put("cut.bin", head));
        EXPECT_EQ(cut.json["format"], std::string(head, 4));
        // ASSERT, since the next line reads element 0.
        ASSERT_EQ(cut.json["problems"].size(), 1u) << head;
        EXPECT_NE(cut.json["problems"][0].get<std::string>().find("header is cut short"),
                  std::string::npos)
            << cut.json["problems"][0];
    }
    auto r = inspect::inspect_file(dir() + "/n.lod");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(inspect::inspect_file(dir() + "/missing.ktm").ok);
    // The program's exit status follows: 0 for good files, 1 when any is malformed.
    const char* bin = std::getenv("VELMORA_BIN_DIR");
    std::string cmd = std::string(bin ? bin : ".") + "/velmora-inspect ";
    // The quotes keep a scratch path with spaces as one argument.
    EXPECT_EQ(std::system((cmd + "'" + dir() + "/n.ktm' > /dev/null").c_str()), 0);
    // The good file comes last, so it must not reset the failure of the first. WIFEXITED tells a
    // normal exit with 1 from a crash.
    int status =
        std::system((cmd + "'" + dir() + "/index.ktm' '" + dir() + "/n.ktm' > /dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}
