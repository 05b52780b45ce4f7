// The far scenery over a tiny city: the LOD layer and its cover of tiles, LOD visibility near
// and far, light entries, coronas and the street-lamp slots.
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/test_city.h"

#include "engine/render/multimesh.h"
#include "game/streaming/lod_layer.h"
#include "tests/game/streaming/stream_harness.h"

using namespace vel;
using namespace vel::streaming;
using vel::test::at_grid;
using vel::test::CityFixture;

namespace {

float lamp_count(const GlobalShaderInputs& g) {
    const ShaderValue* v = g.get("g_lamp_count");
    return v && std::holds_alternative<float>(*v) ? std::get<float>(*v) : -1.0f;
}

TEST(FarLights, InstanceLightsPhaseAndLamps) {
    const Json lights = parse_json(R"([[1, 4, 0, 1, 0.5, 0.25, 2, 0.49],
                                        [0, 9, 0, 1, 0, 0, 3, 0.5],
                                        [1, 2, 3], "x", [1, 2, 3, 4, 5, 6, 7, "b"]])");
    // A quarter turn about y takes model +x to world -z.
    const Transform3D t = instance_transform({100, 0, -50}, glm::quat(0.7071f, 0, 0.7071f, 0));
    std::vector<LightEntry> out;
    add_instance_lights(lights, t, 3.5f, out);
    ASSERT_EQ(out.size(), 2u);  // broken entries skipped
    EXPECT_NEAR(out[0].position.x, 100.0f, 1e-3f);
    EXPECT_NEAR(out[0].position.y, 4.0f, 1e-3f);
    EXPECT_NEAR(out[0].position.z, -51.0f, 1e-3f);
    EXPECT_EQ(out[0].a, 2.0f);
    EXPECT_EQ(out[1].phase, 3.5f);

    // The street lamp (B 0.49) lights the ground, warmed; the beacon (B 0.5) only glows.
    const std::vector<Lamp> lamps = lamps_from_lights(out);
    ASSERT_EQ(lamps.size(), 1u);
    EXPECT_NEAR(lamps[0].color.g, 0.5f + (0.86f - 0.5f) * 0.45f, 1e-5f);
    EXPECT_NEAR(lamps[0].color.b, 0.25f + (0.66f - 0.25f) * 0.45f, 1e-5f);

    EXPECT_NEAR(light_phase(100, 0), 7.1f - 0.0f, 1e-4f);
    EXPECT_NEAR(light_phase(-100, 0), 14.0f - 7.1f, 1e-4f);  // negative wraps into [0, 14)
    EXPECT_NEAR(light_phase(0, 200), 22.6f - 14.0f, 1e-4f);
}

TEST(FarLights, LampSlotsKeepOldSlotsAndFollowNight) {
    GlobalShaderInputs g;
    LampSlots slots(&g);
    slots.update({0, 0, 0}, 1.0f);  // no lamps: nothing at all
    EXPECT_EQ(g.get("g_lamp_count"), nullptr);

    std::vector<Lamp> lamps;
    for (int i = 0; i < 10; ++i)
        lamps.push_back({{float(10 * (10 - i)), 0, 0}, {0.1f * float(i), 1, 1}});  // 100 .. 10 m
    slots.set_lamps(lamps);
    slots.update({0, 0, 0}, 0.019f);  // by day the texture is not made
    EXPECT_EQ(lamp_count(g), 0.0f);
    EXPECT_FALSE(slots.texture());

    slots.update({0, 0, 0}, 0.02f);
    ASSERT_TRUE(slots.texture());
    const ShaderValue* tex = g.get("g_lamps");
    ASSERT_TRUE(tex && std::holds_alternative<TextureRef>(*tex));
    EXPECT_EQ(std::get<TextureRef>(*tex), slots.texture());
    EXPECT_EQ(slots.texture()->width(), 8);
    EXPECT_EQ(slots.texture()->height(), 2);
    EXPECT_EQ(lamp_count(g), 8.0f);
    const std::vector<float> before = slots.texture()->float_pixels();
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(before[size_t(k) * 4], float(10 * (k + 1)));  // nearest first
        EXPECT_EQ(before[size_t(k) * 4 + 3], LAMP_RANGE);
        EXPECT_FLOAT_EQ(before[size_t(8 + k) * 4], 0.1f * float(9 - k));
    }

    // Only the lamp at 10 m is within 120 m of x = -105: slot 0 changes, slots 1..7 stay.
    slots.update({-105, 0, 0}, 1.0f);
    EXPECT_EQ(lamp_count(g), 1.0f);
    const std::vector<float>& after = slots.texture()->float_pixels();
    EXPECT_EQ(after[0], 10.0f);
    for (size_t i = 4; i < 64; ++i)
        if (i < 32 || i >= 36) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    EXPECT_TRUE(nearest_lamps(lamps, {0, 121, 0}).empty());  // distance counts in 3D
}

struct FarCity : vel::test::StreamHarness {
    GlobalShaderInputs globals;
    LodLayer* layer = nullptr;
    int build_frames = 0;  // frames the layer's nodes took to build

    void start_far(const GameOptions& options = quality("high")) {
        start(options);
        auto l = std::make_unique<LodLayer>(&globals);
        layer = l.get();
        s->set_far_scenery(std::move(l));
    }
    // The first ring, the layer's task, its build, and the cells it lets in.
    void build_layer() {
        settle();
        ASSERT_TRUE(layer->running());
        EXPECT_FALSE(layer->exists());
        layer->wait();
        build_frames = 0;
        for (; build_frames < 100 && !layer->exists(); ++build_frames) {
            EXPECT_TRUE(layer->running());
            frame();
        }
        ASSERT_TRUE(layer->exists());
        EXPECT_FALSE(layer->running());
        settle();
    }
    MultiMeshInstance3D* lod_mesh(const std::string& tile, const std::string& model) {
        Node* lod = s->find_child("LOD");
        Node* t = lod ? lod->find_child("Lod_" + tile) : nullptr;
        return t ? dynamic_cast<MultiMeshInstance3D*>(t->find_child(model)) : nullptr;
    }
};

// Player at grid (2250, 2250), tile 4_4. Malls (big, radius 70) 625 m away in tiles 5_4 and
// 4_5; only 4_5 has LOD models. Lamps east of the player, a beacon 3 m away.
TEST_F(FarCity, LodLayerCoverVisibilityCoronasAndLamps) {
    city.flat("mall", 70.0f);
    city.place("mall", 2950, 2250);
    city.place("mall", 2250, 2950);
    city.model("lod_block", CityFixture::flat_model(20.0f), 1, false);  // not in models.json
    city.model("lod_far_hills", CityFixture::flat_model(100.0f), 1, false);
    city.place("lod_block", 2250, 2600);
    city.place("lod_far_hills", 2250, 2800);
    city.place("lod_missing", 2300, 2600);            // no model file
    city.tiles["4_5"].push_back({"lod_block", 1.0});  // malformed row
    const int lamp_d[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 115, 130};
    for (int d : lamp_d)
        city.place("lamp_post", 2250 + d, 2250);
    city.place("beacon", 2253, 2250);
    city.world["tiles"].push_back("7_7");   // broken file
    city.world["tiles"].push_back("../x");  // not a plain name
    city.file("world/tiles/7_7.json", "{broken");
    city.file("world/lights.json", R"({"lamp_post": [[0, 4, 0, 1, 0.9, 0.6, 1, 0]],
                                       "beacon": [[0, 10, 0, 1, 0, 0, 2, 1]]})");
    move(2250, 2250);
    start_far();

    testing::internal::CaptureStdout();
    build_layer();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("[stream] LOD layer ready: 1 tiles, 2 models, 14 lights"), std::string::npos)
        << log;

    // Cover: the tile with LOD models takes no big cells; the other one does.
    EXPECT_EQ(s->lod_tile_keys(), std::set<std::string>{"4_5"});
    EXPECT_EQ(s->loaded_level("23_18_M"), CellLevel::Big);
    EXPECT_FALSE(s->is_loaded("18_23_M"));
    EXPECT_EQ(s->model_cache().model_refs("lod_block"), 1);
    EXPECT_EQ(s->model_cache().model_refs("lod_far_hills"), 1);
    EXPECT_EQ(s->model_cache().model_refs("lod_missing"), -1);

    // LOD groups hide near the player (0.35 x 380 m, 20 m margin); far LOD models never do.
    MultiMeshInstance3D* block = lod_mesh("4_5", "lod_block");
    MultiMeshInstance3D* hills = lod_mesh("4_5", "lod_far_hills");
    ASSERT_TRUE(block && hills);
    EXPECT_EQ(layer->meshes().size(), 2u);
    EXPECT_EQ(block->multimesh->instance_count(), 1);
    EXPECT_FLOAT_EQ(block->visibility_range.begin, 133.0f);
    EXPECT_EQ(block->visibility_range.begin_margin, 20.0f);
    EXPECT_EQ(block->visibility_range.end, 0.0f);
    EXPECT_EQ(hills->visibility_range.begin, 0.0f);

    // The block spans x +-20 m at z 9400. Cover 349.6 m, 128.8 m in performance mode.
    struct Case {
        bool performance;
        float dz;
        bool shown;
    };
    const Case cases[] = {{false, 299, false}, {false, 350, true}, {false, -299, false},
                          {true, 128, true},   {true, 100, false}, {false, 0, false},
                          {false, 349, false}};
    EXPECT_TRUE(block->visible());  // the player is 350 m from its far corner
    for (const Case& c : cases) {
        if (c.performance != s->performance()) s->set_performance(c.performance);
        layer->update_visibility(*s, {-9750.0f, 30.0f, 9400.0f + c.dz});
        EXPECT_EQ(block->visible(), c.shown) << c.dz << (c.performance ? " perf" : "");
    }
    s->set_performance(false);

    // Coronas: one instance per light, lamps and beacon alike.
    MultiMeshInstance3D* coronas = layer->coronas();
    ASSERT_TRUE(coronas);
    EXPECT_EQ(s->find_child("Coronas"), coronas);
    const MultiMesh& mm = *coronas->multimesh;
    ASSERT_EQ(mm.instance_count(), 14);
    int beacons = 0;
    for (int i = 0; i < mm.instance_count(); ++i) {
        const glm::vec3 o = mm.instance_transform(i).origin;
        const glm::vec4 c = mm.instance_custom(i);
        const bool beacon = c.y == 1.0f;
        beacons += beacon;
        EXPECT_EQ(o.y, beacon ? 10.0f : 4.0f);
        EXPECT_EQ(c.x, beacon ? 2.0f : 1.0f);
        EXPECT_FLOAT_EQ(c.z, light_phase(o.x, o.z));
        EXPECT_EQ(c.w, 0.0f);
        EXPECT_EQ(mm.instance_color(i),
                  beacon ? glm::vec4(1, 0, 0, 1) : glm::vec4(1, 0.9f, 0.6f, 1));
    }
    EXPECT_EQ(beacons, 1);
    EXPECT_EQ(mm.aabb().min.y, -6.0f);
    EXPECT_EQ(mm.aabb().max.y, 20.0f);
    EXPECT_EQ(mm.aabb().max.x, -9750.0f + 130.0f + 10.0f);
    ASSERT_TRUE(mm.mesh() && mm.mesh()->surface_count() == 1);
    const MaterialRef& mat = mm.mesh()->surface(0).material;
    ASSERT_TRUE(mat);
    EXPECT_EQ(mat->blend, BlendMode::Add);
    EXPECT_FALSE(mat->depth_write);
    const ShaderValue* fade = mat->param("fade_end");
    ASSERT_TRUE(fade && std::holds_alternative<float>(*fade));
    EXPECT_EQ(std::get<float>(*fade), 700.0f);
    ASSERT_TRUE(mat->shader());
    EXPECT_TRUE(mat->shader()->declares("fade_end"));

    // Lamps at night: the 8 nearest of 12 within 120 m, the nearer beacon left out; the
    // slots follow the streamer's half-second timer.
    s->night = 1.0f;
    frame(0.5);
    EXPECT_EQ(lamp_count(globals), 8.0f);
    const TextureRef& tex = layer->lamp_slots().texture();
    ASSERT_TRUE(tex);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(tex->float_pixels()[size_t(k) * 4], -9750.0f + float(lamp_d[k]));
        EXPECT_EQ(tex->float_pixels()[size_t(k) * 4 + 1], 4.0f);
    }
    EXPECT_NEAR(tex->float_pixels()[8 * 4 + 1], 0.9f + (0.86f - 0.9f) * 0.45f, 1e-5f);
    s->night = 0.0f;  // noon
    frame(0.25);
    EXPECT_EQ(lamp_count(globals), 8.0f);
    frame(0.25);
    EXPECT_EQ(lamp_count(globals), 0.0f);
}

// The layer's main-thread work is sliced on the streamer's clock: on a clock that moves 0.3 ms
// per reading, its models, tiles and lights arrive over several frames, and all of them do.
TEST_F(FarCity, LayerBuildIsSlicedByTheClock) {
    for (int i = 0; i < 6; ++i) {
        const std::string lod = fmt::format("lod_b{}", i);
        city.model(lod, CityFixture::flat_model(20.0f), 1, false);
        city.place(lod, 2250 + 500 * i, 2750);  // tiles 4_5 to 9_5
        city.place("lamp_post", 2250 + 500 * i, 2740);
    }
    city.file("world/lights.json", R"({"lamp_post": [[0, 4, 0, 1, 0.9, 0.6, 1, 0]]})");
    move(2250, 2250);
    start_far();
    uint64_t now = 0;
    s->set_clock([&] { return now += 300; });
    build_layer();
    EXPECT_GE(build_frames, 3);
    EXPECT_EQ(s->lod_tile_keys().size(), 6u);
    EXPECT_EQ(layer->meshes().size(), 6u);
    ASSERT_NE(layer->coronas(), nullptr);
    EXPECT_EQ(layer->coronas()->multimesh->instance_count(), 6);
    EXPECT_EQ(layer->lamp_slots().lamps().size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s->model_cache().model_refs(fmt::format("lod_b{}", i)), 1);
}

// Without LOD models every tile stays covered: no big cells, no coronas, no lamps.
TEST_F(FarCity, CityWithoutLodModels) {
    city.flat("mall", 70.0f);
    city.place("mall", 2950, 2250);
    move(2250, 2250);
    start_far();
    build_layer();
    EXPECT_TRUE(s->lod_tile_keys().empty());
    EXPECT_FALSE(s->is_loaded("23_18_M"));
    EXPECT_NE(s->find_child("LOD"), nullptr);
    EXPECT_EQ(layer->coronas(), nullptr);
    s->night = 1.0f;
    frame(0.5);
    EXPECT_EQ(globals.get("g_lamp_count"), nullptr);
}

}  // namespace

float cover_texel(const LodLayer& layer, world::SquareCoord sq) {
    const TextureRef& t = layer.cover().texture();
    const world::SquareCoord o = layer.cover().window_origin();
    const int i = sq.cx - o.cx, j = sq.cy - o.cy;
    if (!t || i < 0 || j < 0 || i >= t->width() || j >= t->height()) return -1.0f;
    return t->float_pixels()[(size_t(j) * size_t(t->width()) + size_t(i)) * 4];
}

// A square is covered (far scenery drops its fragments there) once every cell of it, of every
// size class, is loaded in detail, and no longer once one of them goes; an empty square while
// it lies within the detailed reach.
TEST_F(FarCity, SquaresOfLoadedDetailCellsAreCovered) {
    city.flat("bench", 2.0f);
    city.flat("hall", 50.0f);         // size class "_M"
    city.place("bench", 2260, 2260);  // square 18_18, with the hall
    city.place("hall", 2300, 2300);
    city.place("bench", 2260 + 125 * 6, 2260);  // square 24_18: 625 m off, not detailed
    start_far(quality("low"));
    move(2260, 2260);
    build_layer();
    EXPECT_TRUE(s->is_loaded("18_18") && s->is_loaded("18_18_M"));
    EXPECT_TRUE(layer->cover().covered({18, 18}));
    EXPECT_FALSE(layer->cover().covered({24, 18}));
    EXPECT_EQ(cover_texel(*layer, {18, 18}), 1.0f);
    // Squares without cells count within the detailed reach (the tile ground reaches in).
    EXPECT_EQ(cover_texel(*layer, {19, 18}), 1.0f);
    EXPECT_EQ(cover_texel(*layer, {21, 18}), 0.0f);  // 250 m off: beyond 200 + 50
    const ShaderValue* rect = globals.get("g_lod_cover_rect");
    ASSERT_TRUE(rect && std::holds_alternative<glm::vec4>(*rect));
    // The window's west edge in world x and north edge in world z, 32 squares of 125 m.
    const world::SquareCoord o = layer->cover().window_origin();
    EXPECT_EQ(std::get<glm::vec4>(*rect),
              glm::vec4(o.cx * 125.0f - 12000.0f, -(o.cy * 125.0f - 12000.0f), 125.0f, 32.0f));
    EXPECT_TRUE(globals.get("g_lod_cover"));

    // 280 m east of the square the bench's cell is beyond reach (280 - 2 > 250) but the
    // hall's is not (280 - 50).
    move(2375 + 280, 2260);
    frame();
    EXPECT_TRUE(s->is_loaded("18_18_M"));
    EXPECT_FALSE(s->is_loaded("18_18"));
    EXPECT_FALSE(layer->cover().covered({18, 18}));
    EXPECT_EQ(cover_texel(*layer, {18, 18}), 0.0f);
}

// The generated small city: the layer builds from the real tile files and lights.
TEST_F(FarCity, GeneratedSmallCity) {
    const std::string problem = use_generated_city();
    if (problem.rfind("skip: ", 0) == 0) GTEST_SKIP() << problem.substr(6);
    ASSERT_EQ(problem, "");

    s = std::make_unique<WorldStreamer>();
    auto l = std::make_unique<LodLayer>(&globals);
    layer = l.get();
    layer->tiles_per_frame = 4;
    s->set_far_scenery(std::move(l));
    GameOptions low;
    low.quality = "low";
    s->setup(&player, low);
    ASSERT_TRUE(s->tables().world_ok);
    const Json& spawn = json_at(s->tables().world, "spawn");
    ASSERT_TRUE(spawn.is_array() && spawn.size() == 3);
    const glm::vec3 p(spawn[0].get<float>(), spawn[1].get<float>(), spawn[2].get<float>());
    player.set_global_position(p);
    build_layer();

    EXPECT_FALSE(s->lod_tile_keys().empty());
    EXPECT_FALSE(layer->meshes().empty());
    // Built a slice of at most 4 tiles per frame (fewer once a frame's budget is spent), every
    // tile once.
    const size_t tiles = s->lod_tile_keys().size();
    EXPECT_GT(tiles, 4u);
    EXPECT_GE(size_t(build_frames), (tiles + 3) / 4);
    EXPECT_LE(size_t(build_frames), tiles);
    EXPECT_EQ(s->find_child("LOD")->child_count(), tiles);
    for (const std::string& key : s->lod_tile_keys())
        EXPECT_NE(s->find_child("LOD")->find_child("Lod_" + key), nullptr) << key;
    for (MultiMeshInstance3D* m : layer->meshes())
        EXPECT_EQ(m->visible(), lod_group_shown(m->multimesh->aabb(), p, s->hd_dist()));
    if (!s->tables().lights.empty()) {
        ASSERT_TRUE(layer->coronas());
        EXPECT_GT(layer->coronas()->multimesh->instance_count(), 0);
    }
    s->night = 1.0f;
    frame(0.5);
    if (!layer->lamp_slots().lamps().empty()) {
        EXPECT_GE(lamp_count(globals), 0.0f);
        EXPECT_LE(lamp_count(globals), 8.0f);
    }
}
