#include "game/water/water.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/image/png_write.h"
#include "game/core/asset_path.h"

namespace vel {
namespace {

constexpr float NONE = -std::numeric_limits<float>::infinity();

// A fresh per-user data folder whose installed assets hold world.json and whatever the test
// writes next to it.
struct WaterTest : ::testing::Test {
    std::string assets;

    void SetUp() override {
        const char* scratch = std::getenv("VELMORA_TEST_SCRATCH");
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string dir =
            std::string(scratch ? scratch : "/tmp/velmora-test") + "/water/" + info->name();
        std::filesystem::remove_all(dir);
        setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);
        if (!std::getenv("VELMORA_RES_DIR"))
            setenv("VELMORA_RES_DIR", VELMORA_SOURCE_DIR "/res", 1);
        unsetenv("VELMORA_ASSET_ROOT");
        assets = dir + "/user/assets/";
        put("world/world.json", "{}");
        AssetPath::reset();
    }
    void TearDown() override { AssetPath::reset(); }

    void put(const std::string& rel, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(assets + rel).parent_path());
        std::ofstream(assets + rel, std::ios::binary) << text;
    }
    // A mask of w x h pixels, sea (red 255) at the given pixels.
    void put_mask(int w, int h, std::vector<std::pair<int, int>> sea) {
        Image img{w, h, 3, std::vector<uint8_t>(size_t(w) * h * 3, 0)};
        for (auto [u, v] : sea)
            img.at(u, v)[0] = 255;
        std::filesystem::create_directories(assets + "world");
        ASSERT_TRUE(write_png(img, assets + "world/ocean_mask.png"));
    }
};

// Three 100 m x 20 m reaches end to end along x, the middle one 10 m off the line.
const char* RIVER = R"([[-150,-10,-50,10],[-50,0,50,20],[50,-10,150,10]])";

std::string water_json() {
    return std::string(R"({
      "ocean": [[0,0,500,500], [600,100,900,400], [1000,0,2000,1000], [5,5,4,9], "bad"],
      "bounds": [-6000,-7800,6000,4200],
      "lakes": [
        {"rects": [[1000,2000,1100,2100]], "h": 12},
        {"rects": [[1050,2050,1200,2200]], "h": 30},
        {"rects": [[-6500,-6500,-6100,-6100]], "h": 5},
        {"rects": )") +
           RIVER + R"(, "h": 2.5},
        {"rects": [[0,0,1,1]]},
        {"rects": [], "h": 1}
      ],
      "mask": {"x0": -6000, "y1": 7800, "size": 12000}
    })";
}

TEST_F(WaterTest, LevelQueryLakesFirstThenTheMaskedSea) {
    put("world/water.json", water_json());
    // 4 x 4 pixels over the 12 km square: 3 km each. Sea at the north-west and north-east
    // corner pixels.
    put_mask(4, 4, {{0, 0}, {3, 0}});
    Node3D player("Player");
    Water water;
    ::testing::internal::CaptureStdout();
    water.build(&player);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[water] ocean blocks 3, lakes 4, wave grid 480 m\n"), std::string::npos)
        << out;

    struct Case {
        float x, z, level;
    };
    const Case cases[] = {
        {1010, 2010, 12},      // first lake
        {1075, 2075, 12},      // in both lakes: the earlier one wins
        {1150, 2150, 30},      // second lake only
        {1000, 2000, 12},      // on the corner: edges count
        {-6200, -6200, 5},     // a lake west of the mask
        {0, 5, 2.5f},          // the river
        {-5000, -7000, 0},     // masked sea
        {4000, -7000, 0},      // masked sea, east
        {-2000, -7000, NONE},  // land pixel
        {-6001, -7000, NONE},  // just west of the mask
        {-5000, -7801, NONE},  // just north of it
        {6000, -7000, NONE},   // its east edge is outside
        {4000, 4300, NONE},    // south of it
        {1e30f, 1e30f, NONE},  // far away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
        for (float y : {-50.0f, 0.0f, 300.0f})  // the height never matters
            EXPECT_EQ(water.level_at({c.x, y, c.z}), c.level);
    }
    ASSERT_EQ(water.lakes().size(), 4u);
    EXPECT_EQ(water.lakes()[3].flow, glm::vec2(1.2f, 0.0f));
    EXPECT_EQ(water.lakes()[0].flow, glm::vec2(0.0f));
}

TEST_F(WaterTest, MeshesMaterialsAndTheWaveGridFollowingThePlayer) {
    put("world/water.json", water_json());
    put_mask(4, 4, {{0, 0}});
    Node3D player("Player");
    player.set_position({4.4f, 150.0f, -7.6f});
    Water water;
    ::testing::internal::CaptureStdout();
    water.build(&player);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(water.ocean_block_count(), 3);

    // Block (0, 0) holds two rectangles at the flat sea height; the ring four.
    auto* block = water.find_child_as<MeshInstance3D>("Ocean0");
    ASSERT_TRUE(block && block->mesh);
    EXPECT_EQ(block->mesh->surface(0).vertex_count, 8u);
    EXPECT_EQ(block->mesh->surface(0).index_count, 12u);
    EXPECT_FLOAT_EQ(block->mesh->aabb().min.y, Water::FAR_OCEAN_Y);
    auto* ring = water.find_child_as<MeshInstance3D>("Ocean2");
    ASSERT_TRUE(ring && ring->mesh);
    EXPECT_EQ(ring->mesh->surface(0).vertex_count, 16u);
    EXPECT_FLOAT_EQ(ring->mesh->aabb().min.x, -12000.0f);
    EXPECT_FLOAT_EQ(ring->mesh->aabb().max.z, 10200.0f);

    // Each lake at its own height with its own flow; the sea has none.
    auto* river = water.find_child_as<MeshInstance3D>("Lake3");
    ASSERT_TRUE(river && river->material_override);
    EXPECT_FLOAT_EQ(river->mesh->aabb().min.y, 2.5f);
    const ShaderValue* flow = river->material_override->param("flow");
    ASSERT_TRUE(flow && std::holds_alternative<glm::vec2>(*flow));
    EXPECT_EQ(std::get<glm::vec2>(*flow), glm::vec2(1.2f, 0.0f));
    EXPECT_EQ(block->material_override->param("flow"), nullptr);
    EXPECT_NE(river->material_override,
              water.find_child_as<MeshInstance3D>("Lake0")->material_override);
    EXPECT_TRUE(river->material_override->shader() &&
                river->material_override->shader()->declares("flow"));

    // The wave grid: 161 x 161 points, a fixed culling box, the mask and its placement.
    MeshInstance3D* grid = water.wave_grid();
    ASSERT_TRUE(grid && grid->mesh);
    EXPECT_EQ(grid->name(), "OceanWaves");
    EXPECT_EQ(grid->mesh->surface(0).vertex_count, 161u * 161u);
    EXPECT_EQ(grid->mesh->surface(0).index_count, 160u * 160u * 6u);
    EXPECT_FLOAT_EQ(grid->mesh->cull_aabb().min.y, -70.0f);
    EXPECT_FLOAT_EQ(grid->mesh->cull_aabb().max.x, 240.0f);
    const ShaderValue* origin = grid->material_override->param("mask_origin");
    ASSERT_TRUE(origin && std::holds_alternative<glm::vec3>(*origin));
    EXPECT_EQ(std::get<glm::vec3>(*origin), glm::vec3(-6000, 7800, 12000));
    EXPECT_NE(grid->material_override->param("ocean_mask"), nullptr);

    // Snapped to 3 m under the player, shown below 160 m only.
    water.process(0.016);
    EXPECT_EQ(grid->position(), glm::vec3(3, 0, -9));
    EXPECT_TRUE(grid->visible());
    player.set_position({-1.4f, 200.0f, 1.6f});
    water.process(0.016);
    EXPECT_EQ(grid->position(), glm::vec3(0, 0, 3));
    EXPECT_FALSE(grid->visible());
}

TEST(LakeFlow, OnlyClearlyElongatedLakesFlowAlongTheirAxis) {
    const float d = 1.2f * std::sqrt(0.5f);
    struct Case {
        const char* name;
        std::vector<WaterRect> rects;
        glm::vec2 flow;
    };
    const Case cases[] = {
        {"one rectangle", {{0, 0, 300, 10}}, {0, 0}},
        {"square of four",
         {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}, {10, 10, 20, 20}},
         {0, 0}},
        {"three on a line", {{-150, -10, -50, 10}, {-50, -10, 50, 10}, {50, -10, 150, 10}}, {0, 0}},
        {"middle off the line",
         {{-150, -10, -50, 10}, {-50, 0, 50, 20}, {50, -10, 150, 10}},
         {1.2f, 0}},
        {"along z", {{-10, -150, 10, -50}, {0, -50, 20, 50}, {-10, 50, 10, 150}}, {0, 1.2f}},
        {"diagonal", {{-10, -10, 10, 10}, {100, 80, 120, 100}, {190, 190, 210, 210}}, {d, d}},
        {"nothing", {}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glm::vec2 f = lake_flow(c.rects);
        EXPECT_NEAR(f.x, c.flow.x, 1e-4f);
        EXPECT_NEAR(f.y, c.flow.y, 1e-4f);
    }
}

TEST_F(WaterTest, MissingOrBrokenFilesMeanLessWaterNeverACrash) {
    Node3D player("Player");
    {
        Water water;
        ::testing::internal::CaptureStdout();
        water.build(&player);
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("[water] world/water.json missing"), std::string::npos) << out;
        EXPECT_EQ(water.child_count(), 0u);
        EXPECT_EQ(water.level_at({0, 0, 0}), NONE);
    }
    for (const char* text : {"[1, 2]", "{\"ocean\": ", "\"x\"", ""}) {
        SCOPED_TRACE(text);
        put("world/water.json", text);
        Water water;
        ::testing::internal::CaptureStdout();
        water.build(&player);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(water.child_count(), 0u);
    }
    // Wrong types everywhere: defaults, and whatever is well formed still works.
    put("world/water.json",
        R"({"ocean": 3, "bounds": [1, 2], "lakes": [7, {"rects": [[0,0,10,10]], "h": "x"},
            {"rects": [[0,0,10,10]], "h": 4}], "mask": [1]})");
    put("world/ocean_mask.png", "not a png at all");
    Water water;
    ::testing::internal::CaptureStdout();
    water.build(&player);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[water] ocean_mask.png missing: no waves\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[water] ocean blocks 0, lakes 1, wave grid 480 m"), std::string::npos);
    EXPECT_EQ(water.wave_grid(), nullptr);
    EXPECT_EQ(water.level_at({5, 0, 5}), 4.0f);
    EXPECT_EQ(water.level_at({-5000, 0, -7000}), NONE);
    water.process(0.016);  // no grid: nothing to move

    // A mask that is not square: rows past its height are not sea (and never read).
    put_mask(4, 2, {{0, 0}, {0, 1}});
    water.build(&player);
    EXPECT_TRUE(water.has_mask());
    EXPECT_EQ(water.level_at({-5000, 0, -7000}), 0.0f);
    EXPECT_EQ(water.level_at({-5000, 0, 0}), NONE);
}

// The red channel marks the sea only above one half: a player swims at 128 and walks at 127,
// whatever the other channels say.
TEST_F(WaterTest, SeaWhereTheMaskRedIsAboveHalf) {
    put("world/water.json", R"({"ocean": [], "lakes": []})");
    Image img{4, 4, 3, std::vector<uint8_t>(4 * 4 * 3, 0)};
    const uint8_t red[] = {128, 127, 0, 255};
    for (int u = 0; u < 4; ++u)
        img.at(u, 0)[0] = red[u];
    img.at(2, 0)[1] = img.at(2, 0)[2] = 255;  // green and blue do not count
    std::filesystem::create_directories(assets + "world");
    ASSERT_TRUE(write_png(img, assets + "world/ocean_mask.png"));
    Node3D player("Player");
    Water water;
    water.build(&player);
    // Pixel centres of the top row: 3 km squares from x = -6000, z = -7800.
    const float z = -6300;
    EXPECT_EQ(water.level_at({-4500, 0, z}), 0.0f);
    EXPECT_EQ(water.level_at({-1500, 0, z}), NONE);
    EXPECT_EQ(water.level_at({1500, 0, z}), NONE);
    EXPECT_EQ(water.level_at({4500, 0, z}), 0.0f);
}

}  // namespace
}  // namespace vel
