/*
 * Checks the shared CustomDB against a tiny asset tree, following a look from skin number to model
 * key, to the parts of that model, and on to a merged mesh with its materials. Each test picks its
 * asset tree first, because every lookup answers from it. Most checks compare pointers rather than
 * contents: an equal pointer shows that a texture, material or mesh came from a cache.
 */
#include "game/characters/custom_db.h"

#include <gtest/gtest.h>

#include "engine/image/png_write.h"
#include "game/characters/appearance.h"
#include "tests/game/characters/char_fixture.h"

namespace vel {
namespace {

TEST(CustomDB, SkinQueriesAndSources) {
    test::use_tiny();
    EXPECT_EQ(CustomDB::model_key(12345), "tiny") << "unknown skins answer as skin 7";
    EXPECT_EQ(CustomDB::gender_of(12345), "male");
    EXPECT_TRUE(CustomDB::is_police(271));
    EXPECT_FALSE(CustomDB::is_police(7));
    EXPECT_EQ(CustomDB::casual_skin("x"), 9);
    EXPECT_EQ(CustomDB::police_skin("male"), 271);
    const CharacterSource& src = CustomDB::source("tiny");
    ASSERT_FALSE(src.empty());
    // The part map gives each part its surface number in the model's mesh, the number that
    // material_for takes as its last argument.
    EXPECT_EQ(src.parts.at("shirt"), 6);
    EXPECT_EQ(src.parts.at("extra"), 8) << "an unnamed surface takes its name from the part list";
    EXPECT_TRUE(CustomDB::source("nofile").empty());
    EXPECT_TRUE(CustomDB::source("unlisted").empty());
    // The same address twice means source() hands out one stored record, so the reference stays
    // usable across calls.
    EXPECT_EQ(&CustomDB::source("tiny"), &src);
}

TEST(CustomDB, DressedMeshMergesPartsSharingATexture) {
    test::use_tiny();
    DressingPlan plan = {{"assets/t/skin1.png", {"body.torso", "body.legs"}},
                         {"#head_1", {"head_1"}},
                         {"#hair_a", {"hair_a"}},
                         {"assets/t/none.png", {"not_in_model"}}};
    // '#' sorts before letters, so the two parts with their own materials come first and the
    // shared texture is surface 2, with 3 + 3 vertices from torso and legs.
    auto mesh = CustomDB::build_mesh("tiny", plan);
    ASSERT_EQ(mesh->surface_count(), 3) << "one merged surface, two own materials, one skipped";
    // Sorted keys: "#hair_a", "#head_1", then the texture group of six vertices.
    EXPECT_EQ(mesh->surface(2).vertex_count, 6u);
    EXPECT_NE(mesh->surface(0).material, mesh->surface(1).material);
    DressingPlan reordered = {{"assets/t/skin1.png", {"body.legs", "body.torso"}},
                              {"#hair_a", {"hair_a"}},
                              {"#head_1", {"head_1"}},
                              {"assets/t/none.png", {"not_in_model"}}};
    // The cached mesh is found although both the groups and the parts inside one are reordered, so
    // plan order must not reach the cache key.
    EXPECT_EQ(CustomDB::build_mesh("tiny", reordered), mesh);
    // A plan that matches no part still gives a mesh object, with no surfaces, rather than null.
    EXPECT_EQ(CustomDB::build_mesh("tiny", {{"x.png", {"nothing"}}})->surface_count(), 0);

    // Merge: the second surface's indices move past the first's vertices; tangents only survive
    // when every merged surface has them.
    SurfaceArrays m = CustomDB::_merge("tiny", {0, 1});
    EXPECT_EQ(m.positions.size(), 6u);
    // Both triangles are numbered 0, 1, 2 on their own; the second is shifted by the first's three
    // vertices to 3, 4, 5.
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(m.tangents.empty());
    // Surface 0 alone keeps its three tangents, so it was surface 1 that made the merge above drop
    // them.
    EXPECT_EQ(CustomDB::_merge("tiny", {0}).tangents.size(), 3u);
}

TEST(CustomDB, MaterialsAndTextures) {
    test::use_tiny();
    Image img{2, 2, 4, std::vector<uint8_t>(16, 200)};
    auto encoded = encode_png(img);
    ASSERT_TRUE(encoded);
    std::string png(encoded->begin(), encoded->end());
    const std::string root = test::tiny_tree();
    test::write_file(root + "/t/a.PNG", png);
    test::write_file(root + "/t/b.WEBP", png);  // PNG bytes: decoded as WebP by its name, fails
    test::write_file(root + "/t/c.JPG", png);
    EXPECT_TRUE(CustomDB::load_texture("assets/t/a.PNG"));
    EXPECT_FALSE(CustomDB::load_texture("assets/t/b.WEBP"));
    EXPECT_FALSE(CustomDB::load_texture("assets/t/c.JPG"));
    // Two loads of one path share a texture.
    EXPECT_EQ(CustomDB::load_texture("assets/t/a.PNG"), CustomDB::load_texture("assets/t/a.PNG"));
    const auto& src = CustomDB::source("tiny");
    auto tattoo = CustomDB::material_for("assets/t/rose.png", "tattoo_arm", src.mesh, 7);
    EXPECT_TRUE(tattoo->double_sided);
    EXPECT_FLOAT_EQ(tattoo->alpha_cut, 0.4f);
    auto lace = CustomDB::material_for("assets/t/lace.png", "shirt", src.mesh, 6);
    EXPECT_FALSE(lace->double_sided);
    EXPECT_FLOAT_EQ(lace->alpha_cut, 0.4f) << "listed in alpha_tex";
    // Another part name and surface number still get the same material, so this texture's material
    // is shared between parts.
    EXPECT_EQ(CustomDB::material_for("assets/t/lace.png", "other", src.mesh, 1), lace);
    // With no texture path the material belongs to the part itself: head_1 gets the same one
    // again, head_2 a different one.
    auto own = CustomDB::material_for("", "head_1", src.mesh, 2);
    EXPECT_EQ(CustomDB::material_for("", "head_1", src.mesh, 2), own);
    EXPECT_NE(CustomDB::material_for("", "head_2", src.mesh, 3), own);
}

TEST(CustomDB, MeshCacheIsEmptiedPastItsBound) {
    test::use_tiny();
    auto first = CustomDB::build_mesh("tiny", {{"#p0", {"head_1"}}});
    for (int i = 1; i <= 64; i++)
        CustomDB::build_mesh("tiny", {{"#p" + std::to_string(i), {"head_1"}}});
    // The first build plus 64 more makes 65 entries. The bound is tested before an insert, so the
    // cache may hold one more than 64.
    EXPECT_EQ(CustomDB::cached_meshes(), 65u);
    EXPECT_EQ(CustomDB::build_mesh("tiny", {{"#p0", {"head_1"}}}), first);
    // A new key finds 65 entries, empties the whole cache and then stores itself, which leaves
    // one. The hit on "#p0" just before did not trigger this.
    CustomDB::build_mesh("tiny", {{"#p65", {"head_1"}}});
    EXPECT_EQ(CustomDB::cached_meshes(), 1u);
    EXPECT_NE(CustomDB::build_mesh("tiny", {{"#p0", {"head_1"}}}), first);
}

TEST(CustomDB, MissingDataFileLeavesAnEmptyDatabase) {
    test::use_asset_root(test::char_scratch() + "/nothing-here");
    EXPECT_TRUE(CustomDB::load_data().empty());
    // Even skin 7, the answer for unknown skins, has no model here, so callers must cope with an
    // empty key.
    EXPECT_EQ(CustomDB::model_key(7), "");
    Json look = Appearance::normalize({{"gender", "male"}});
    EXPECT_TRUE(Appearance::plan(look).empty());
    // Without data the mesh is null, unlike the empty mesh of a plan that matches nothing.
    EXPECT_FALSE(Appearance::dressed_mesh(look));
}

}  // namespace
}  // namespace vel
