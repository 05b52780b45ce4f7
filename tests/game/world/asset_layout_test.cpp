// The generated small city read back through the game's own readers: the generator and the
// game must agree on every file of the asset tree, or the player silently gets no water, no
// roads on the GPS, no blips or an empty city.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "game/core/asset_path.h"
#include "game/hud/blips.h"
#include "game/hud/gps.h"
#include "game/hud/map_draw.h"
#include "game/player/ui_draw.h"
#include "game/streaming/collision_streamer.h"
#include "game/streaming/model_cache.h"
#include "game/streaming/world_data.h"
#include "game/water/water.h"
#include "game/world/asset_layout.h"
#include "tests/support/test_city.h"

using namespace vel;

namespace {

// Each expected path is written out as a literal, not built from the layout helpers, so a change
// to a helper cannot quietly change both sides of the comparison.
TEST(AssetLayout, PathsOfTheTree) {
    // The names stored files and installed packs already use.
    struct Case {
        // `got` is what the layout code yields now, and `want` is the name that must not drift.
        std::string got, want;
    };
    // The built names cover the awkward inputs: a tile key keeps its minus sign, as in 3_-2, and
    // radar numbers are padded to at least two digits, so 7 gives radar07 while 143 stays
    // radar143.
    const Case cases[] = {
        {layout::WORLD, "world/world.json"},
        {layout::MODEL_TABLE, "world/models.json"},
        {layout::MATERIAL_TABLE, "world/materials.json"},
        {layout::LIGHT_TABLE, "world/lights.json"},
        {layout::COLLISION_TABLE, "collision/collision.json"},
        {layout::WATER, "world/water.json"},
        {layout::OCEAN_MASK, "world/ocean_mask.png"},
        {layout::ROAD_MASK, "world/roads.png"},
        {layout::BLIPS, "custom/blips/blips.json"},
        {layout::BLIP_ATLAS, "custom/blips/atlas.png"},
        {layout::RADAR_ATLAS, "radar/atlas_2048.png"},
        {layout::tile("3_-2"), "world/tiles/3_-2.json"},
        {layout::model("tower_a"), "models/tower_a.ktm"},
        {layout::model_lod("tower_a"), "models/tower_a.lod"},
        {layout::collision("tower_a"), "collision/tower_a.ktc"},
        {layout::texture("brick"), "textures/brick.png"},
        {layout::radar_tile(7), "radar/radar07.png"},
        {layout::radar_tile(143), "radar/radar143.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
    // The probe has to be the same path as layout::WORLD in the first case above, so renaming one
    // means renaming the other.
    EXPECT_STREQ(AssetPath::PROBE, "world/world.json");
}

// Generates the city once for the whole suite and lets every test read that one tree. The tests
// only load from it, so they can run in any order.
class GeneratedTree : public ::testing::Test {
  protected:
    // The environment has to be in place before any test touches a loader. The two variables are
    // therefore set here and AssetPath is reset after them, so nothing it worked out earlier
    // carries over.
    static void SetUpTestSuite() {
        const char* scratch = std::getenv("VELMORA_TEST_SCRATCH");
        ASSERT_NE(scratch, nullptr) << "run by ctest";
        const std::string out = std::string(scratch) + "/layout_city";
        // Written afresh each run, so files a renamed writer no longer produces are gone.
        std::filesystem::remove_all(out);
        // The generator reports through the returned text, where an empty string means success.
        // The text is kept for SetUp instead of being checked here.
        problem_ = test::generate_small_city(out);
        // No installed packs in the per-user folder: the generated tree is the asset root.
        setenv("VELMORA_USER_DIR", (std::string(scratch) + "/layout_user").c_str(), 1);
        setenv("VELMORA_ASSET_ROOT", out.c_str(), 1);
        AssetPath::reset();
    }
    // Removes the asset root override and resets again, so suites that run later in the same
    // process do not resolve paths into this city.
    static void TearDownTestSuite() {
        unsetenv("VELMORA_ASSET_ROOT");
        AssetPath::reset();
    }
    // A fatal failure in SetUp makes googletest skip the test body, so a failed generation shows
    // its own message in each test instead of a trail of missing files.
    void SetUp() override { ASSERT_EQ(problem_, ""); }

    // Static because SetUpTestSuite has no fixture object to store into; inline allows the
    // definition inside the class.
    static inline std::string problem_;
};

// Follows the world tables to the files they name: each tile key to its tile, each material to its
// texture and each model entry to its model.
TEST_F(GeneratedTree, WorldTablesTilesModelsAndTextures) {
    ASSERT_TRUE(AssetPath::available());
    const streaming::WorldTables t = streaming::load_world_tables();
    ASSERT_TRUE(t.world_ok);
    ASSERT_FALSE(t.tiles.empty());
    EXPECT_FALSE(t.models.empty());
    EXPECT_FALSE(t.materials.empty());
    EXPECT_FALSE(t.collision_radius.empty());
    EXPECT_TRUE(t.lights.is_object());

    size_t cells = 0;
    // The third conversion catches trailing characters: "3_-2" converts two values and passes,
    // while "3_-2x" converts three and fails.
    for (const std::string& key : t.tiles) {
        world::TileCoord c{};
        char rest = 0;
        ASSERT_EQ(std::sscanf(key.c_str(), "%d_%d%c", &c.tx, &c.ty, &rest), 2) << key;
        const auto tile = streaming::load_tile(c, t.models);
        ASSERT_TRUE(tile) << layout::tile(key);
        cells += tile->cells.size();
    }
    // Only the total is checked, so a single tile may hold no cells but the city as a whole may
    // not.
    EXPECT_GT(cells, 0u);

    streaming::ModelCache cache;
    cache.configure(t.materials, 256, 64);
    // Textures first: a model registers the materials it uses.
    for (const auto& [texture, info] : t.materials) {
        // The returned material is not inspected; a growing byte count is the evidence that the
        // texture file was really read. A material registered earlier by a model might add no
        // bytes, hence the order.
        const uint64_t before = cache.bytes_read();
        cache.obtain_material(texture, false);
        EXPECT_GT(cache.bytes_read(), before) << layout::texture(texture);
    }
    for (const auto& [name, info] : t.models)
        EXPECT_TRUE(cache.obtain_model(name)) << layout::model(name);
}

// The radius table decides which models are decoded. It must not be empty, or the loop would pass
// without opening a file.
TEST_F(GeneratedTree, CollisionOfEveryModelThatHasIt) {
    const streaming::WorldTables t = streaming::load_world_tables();
    ASSERT_FALSE(t.collision_radius.empty());
    for (const auto& [model, radius] : t.collision_radius)
        EXPECT_TRUE(streaming::decode_collision_shape(model)) << layout::collision(model);
}

// Builds without a player, which is enough here because the wave grid is created but never moved
// by process().
TEST_F(GeneratedTree, WaterWithItsOceanMask) {
    Water water;
    water.build(nullptr);
    EXPECT_GT(water.ocean_block_count(), 0);
    EXPECT_TRUE(water.has_mask());
    EXPECT_NE(water.wave_grid(), nullptr);
}

// The grid's state is read only after wait_for_grid returns; checked straight after setup, it
// could still be unfinished.
TEST_F(GeneratedTree, GpsRoadGrid) {
    Gps gps;
    gps.setup(nullptr);
    gps.wait_for_grid();
    EXPECT_TRUE(gps.grid_ready());
    EXPECT_FALSE(gps.grid_failed());
}

// The catalogue is reached through a shared accessor, so ensure() is called before its list,
// categories and atlas are looked at.
TEST_F(GeneratedTree, BlipsAndRadar) {
    BlipCatalogue& blips = BlipCatalogue::get();
    blips.ensure();
    EXPECT_FALSE(blips.list.empty());
    EXPECT_FALSE(blips.cats.empty());
    EXPECT_NE(blips.atlas, nullptr);

    // Radar tiles are numbered in one run from 0 to GRID * GRID - 1, and each must load as well as
    // the single atlas.
    for (int i = 0; i < radar::GRID * radar::GRID; ++i)
        EXPECT_NE(load_art(radar::tile_path(i)), nullptr) << radar::tile_path(i);
    EXPECT_NE(load_art(layout::RADAR_ATLAS), nullptr);
}

}  // namespace
