/*
 * Writes model, LOD and collision data to bytes, reads it back, and then damages the bytes by
 * truncation, oversized counts or bad indices. Broken structure must make a reader return nothing,
 * while a bad index inside sound structure is repaired and reported. The damage is patched in at
 * fixed byte offsets, so a change of record layout must be carried into those offsets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/world/collision_format.h"
#include "game/world/model_format.h"

using namespace vel::world;

namespace {

// A unit square of four vertices and two triangles. The z argument moves the whole square, which
// lets a test tell one surface's positions from another's.
ModelSurface quad(std::string tex, float z = 0) {
    ModelSurface s;
    s.texture = std::move(tex);
    s.positions = {{0, 0, z}, {1, 0, z}, {0, 1, z}, {1, 1, z}};
    s.normals.assign(4, {0, 0, 1});
    s.uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    s.colors.assign(4, {10, 20, 30, 255});
    s.indices = {0, 1, 2, 1, 3, 2};
    return s;
}

// Overwrites four bytes in host byte order, using memcpy because the offset need not be aligned.
// The caller keeps at + 4 within the string.
void set_u32(std::string& b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}

}  // namespace

TEST(ModelFormat, RoundTripKeepsNamesWidthsAndPacking) {
    ModelData m;
    m.surfaces.push_back(quad("0123456789abcdef"));  // exactly 16 bytes, no NUL
    m.surfaces.push_back(quad("glass", 2));
    m.surfaces[1].indices.push_back(0);  // odd count with 16-bit indices: next record follows
    m.surfaces.push_back(quad("big"));
    // Only the positions grow; normals, uvs and colors stay at four entries, so the writer also
    // has to cope with arrays of unequal length.
    m.surfaces[2].positions.resize(70000);
    // 69999 is above 65535, the largest value a 16-bit index can hold.
    m.surfaces[2].indices = {0, 1, 69999};  // needs 32-bit indices
    std::string bytes = write_model(m);
    std::vector<std::string> problems;
    auto back = read_model(bytes, &problems);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->surfaces.size(), 3u);
    EXPECT_EQ(back->surfaces[0].texture, "0123456789abcdef");
    EXPECT_EQ(back->surfaces[0].colors[2], (std::array<uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_EQ(back->surfaces[1].texture, "glass");
    EXPECT_EQ(back->surfaces[1].positions[3], glm::vec3(1, 1, 2));
    // Seven indices make two whole triangles with one left over, so six survive.
    EXPECT_EQ(back->surfaces[1].indices.size(), 6u);  // trailing index dropped, reported
    EXPECT_EQ(back->surfaces[2].indices[2], 69999u);
    EXPECT_EQ(problems.size(), 1u);
    // Two triangles from each quad and one from the big surface.
    EXPECT_EQ(model_triangles(*back), 5u);
    Bounds b = model_bounds(*back);
    // The vertices added by the resize are zero, so the far corner still comes from the glass quad
    // at z = 2.
    EXPECT_EQ(b.max, glm::vec3(1, 1, 2));
}

TEST(ModelFormat, BrokenFilesAreRejectedOrSanitised) {
    std::string good = write_model(ModelData{{quad("a"), quad("b")}});
    struct Case {
        const char* what;
        std::string bytes;
        bool readable;
    };
    std::string huge_count = good;
    // The surface count sits at byte 4, right after the four-byte magic.
    set_u32(huge_count, 4, 0xFFFFFFFFu);
    std::string huge_verts = good;
    // The first surface record starts after the 12-byte header and holds its vertex count 20 bytes
    // in.
    set_u32(huge_verts, 12 + 20, 0x40000000u);
    std::string wrong_magic = good;
    wrong_magic[3] = '2';
    // Cutting to 11 bytes leaves one less than the header needs, and dropping the final byte shows
    // that even the last index must be fully present.
    std::vector<Case> cases = {
        {"empty", "", false},
        {"short", good.substr(0, 11), false},
        {"wrong magic", wrong_magic, false},
        {"truncated last surface", good.substr(0, good.size() - 1), false},
        {"surface count past the end", huge_count, false},
        {"vertex count past the end", huge_verts, false},
        {"whole file", good, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        auto m = read_model(c.bytes, &problems);
        EXPECT_EQ(bool(m), c.readable) << c.what;
        if (!c.readable) {
            // A rejected file must also say why, so the caller has something to log.
            EXPECT_FALSE(problems.empty()) << c.what;
        }
    }
    // An index outside its surface empties that surface only.
    std::string bad = good;
    // 12 bytes of header, 28 of surface record and 36 per vertex (position 12, normal 12, uv 8,
    // color 4) put the first index at byte 184.
    const size_t first_index = 12 + 28 + 36 * 4;
    // Changes the low byte of a 16-bit index from 0 to 9, beyond the four vertices of the surface.
    bad[first_index] = 9;
    std::vector<std::string> problems;
    auto m = read_model(bad, &problems);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->surfaces[0].indices.empty());
    EXPECT_EQ(m->surfaces[1].indices.size(), 6u);
    EXPECT_EQ(problems.size(), 1u);
}

// The index 5 in the second table is legal when no vertex counts are passed and becomes an error
// once they are.
TEST(LodFormat, RoundTripAndChecksAgainstSurfaces) {
    std::vector<LodTable> t(2);
    t[0].push_back({0.02f, {0, 1, 2}});
    t[0].push_back({0.2f, {0, 1, 3}});
    t[1].push_back({0.05f, {0, 1, 5}});
    std::string bytes = write_lod(t);
    auto back = read_lod(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_FLOAT_EQ((*back)[0][1].threshold, 0.2f);
    EXPECT_EQ((*back)[1][0].indices[2], 5u);

    const uint32_t counts[] = {4, 4};
    std::vector<std::string> problems;
    // Only the offending level is dropped: the first surface keeps both of its levels, and the
    // file as a whole still reads.
    back = read_lod(bytes, counts, &problems);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0].size(), 2u);
    EXPECT_TRUE((*back)[1].empty());  // index 5 is outside a 4-vertex surface
    EXPECT_EQ(problems.size(), 1u);

    EXPECT_FALSE(read_lod(bytes.substr(0, bytes.size() - 2)));
    EXPECT_FALSE(read_lod("KTL1"));
    std::string huge = bytes;
    // Byte 16 is reached after 8 bytes of header, the first surface's level count and that level's
    // threshold.
    set_u32(huge, 8 + 4 + 4, 0x7FFFFFFFu);  // first level's index count
    EXPECT_FALSE(read_lod(huge));
}

TEST(CollisionFormat, RoundTripShortFilesAndBadIndices) {
    CollisionData c;
    c.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
    c.triangles = {{0, 1, 2}, {0, 7, -1}};
    std::string bytes = write_collision(c) + "trailing bytes are ignored";
    size_t bad = 0;
    auto back = read_collision(bytes, &bad);
    ASSERT_TRUE(back);
    // Counts bad indices, not bad triangles: 7 and -1 sit in the same triangle.
    EXPECT_EQ(bad, 2u);
    auto soup = collision_soup(*back);
    // The damaged triangle is kept, so corners still line up with triangles. Its bad corners land
    // on the origin, where vertex 0 also lies, leaving it without area.
    ASSERT_EQ(soup.size(), 6u);
    EXPECT_EQ(soup[1], glm::vec3(2, 0, 0));
    EXPECT_EQ(soup[4], glm::vec3(0));
    EXPECT_EQ(soup[5], glm::vec3(0));
    std::string exact = write_collision(c);
    EXPECT_FALSE(read_collision(exact.substr(0, exact.size() - 1)));  // promises more bytes
    std::string huge = exact;
    // A vertex or triangle count this large must be refused on its claimed size, before anything
    // is read for it.
    set_u32(huge, 8, 0xFFFFFFFFu);
    EXPECT_FALSE(read_collision(huge));
    EXPECT_FALSE(read_collision("KTC1"));
}
