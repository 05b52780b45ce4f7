#include "game/streaming/world_streamer.h"

#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/os/files.h"
#include "game/streaming/model_cache.h"
#include "game/streaming/stream_mesh.h"
#include "tests/game/streaming/stream_harness.h"

using namespace vel;
using namespace vel::streaming;
using vel::test::CityFixture;
using vel::test::StreamHarness;

namespace {

// Square (cx, cy) holds grid points [125 cx, 125 cx + 125).
double mid(int c) {
    return c * 125.0 + 62.5;
}

int count_in_report(const std::string& report, const std::string& counter) {
    auto at = report.find(counter + "=");
    if (at == std::string::npos) return 0;
    auto slash = report.find('/', at);
    return std::atoi(report.c_str() + slash + 1);
}

TEST(TileRecords, RowsAndRotations) {
    std::unordered_map<std::string, ModelInfo> models;
    models["house"] = {{-5, 0, -5}, {5, 10, 5}, 10, 7.07f, false};
    models["mall"] = {{-70, 0, 0}, {70, 10, 0}, 10, 70.0f, true};
    models["lod_house"] = {};
    const glm::vec3 a = vel::test::at_grid(2010, 2060), b = vel::test::at_grid(2600, 2060);
    Json rows = Json::array();
    rows.push_back({"house", a.x, a.y, a.z, 0, 0, 0, 2});      // scaled quaternion: normalized
    rows.push_back({"house", a.x, a.y, a.z, 0, 0, 0, 0.001});  // near zero: identity
    rows.push_back({"mall", a.x, a.y, a.z, 0, 0.7071, 0, 0.7071});
    rows.push_back({"lod_house", a.x, a.y, a.z, 0, 0, 0, 1});  // far scenery only
    rows.push_back({"unknown", a.x, a.y, a.z, 0, 0, 0, 1});    // not in models.json
    rows.push_back({"house", b.x, b.y, b.z, 0, 0, 0, 1});      // belongs to tile 5_4
    rows.push_back({"house", a.x, a.y});                       // short row
    rows.push_back({1, a.x, a.y, a.z, 0, 0, 0, 1});            // no name
    auto tile = parse_tile(json_dump(Json{{"instances", rows}}), {4, 4}, models);
    ASSERT_TRUE(tile);
    ASSERT_EQ(tile->cells.size(), 2u);
    const CellRecord& small = tile->cells.at("16_16");
    EXPECT_EQ(small.x0, 2000.0);
    EXPECT_EQ(small.y0, 2000.0);
    ASSERT_EQ(small.groups.size(), 1u);
    ASSERT_EQ(small.groups[0].second.size(), 2u);
    for (const Transform3D& t : small.groups[0].second) {
        EXPECT_NEAR(glm::determinant(t.basis), 1.0f, 1e-4f);
        EXPECT_NEAR(t.basis[0][0], 1.0f, 1e-4f);
    }
    const CellRecord& big = tile->cells.at("16_16_M");
    EXPECT_TRUE(big.has_big);
    EXPECT_FLOAT_EQ(big.rmax, 70.0f);
    EXPECT_FALSE(small.has_big);

    EXPECT_FALSE(parse_tile("[1, 2]", {4, 4}, models));
    EXPECT_FALSE(parse_tile("{broken", {4, 4}, models));
}

struct Streamer : StreamHarness {};

TEST_F(Streamer, RefreshAfterTwentyMetres) {
    city.flat("m", 1.0f);
    city.place("m", mid(16), mid(16));
    move(2010, 2060);
    start();
    frame();
    EXPECT_EQ(far->visibility_updates, 1);
    move(2010 + 19.9, 2060);
    frame();
    EXPECT_EQ(far->visibility_updates, 1);
    move(2030, 2060);
    frame();
    EXPECT_EQ(far->visibility_updates, 2);
    move(2030, 2060 - 20);  // vertical grid axis counts the same
    frame();
    EXPECT_EQ(far->visibility_updates, 3);
}

TEST_F(Streamer, TilesOneBeyondTheRangeAreParsedAhead) {
    city.flat("m", 1.0f);
    city.place("m", 3740, 2060);  // tile 7_4, beyond the reach of the start
    move(2010, 2060);
    start(quality("low"));  // reach 520 + 500 m: tiles 1 to 6 across
    frame();
    EXPECT_TRUE(s->tile_cached("6_4"));
    for (int i = 0; i < 500 && s->prefetch_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        frame();
    }
    ASSERT_FALSE(s->prefetch_running());
    EXPECT_TRUE(s->tile_cached("7_4"));
    EXPECT_TRUE(s->tile_cached("0_4"));
    EXPECT_FALSE(s->tile_cached("8_4"));
    // Walking up to it builds its cell from the record parsed ahead.
    move(3700, 2060);
    settle();
    EXPECT_EQ(s->loaded_tile_count(), 1);
}

TEST_F(Streamer, LevelsByDistancePresetAndCover) {
    city.flat("small", 10.0f);
    city.place("small", 2300, 2060);  // square 18_16, corner x 2250
    city.flat("mall", 70.0f);         // big by extent, size class "_M"
    city.place("mall", 2800, 2060);   // square 22_16, corner x 2750, tile 5_4
    city.write();
    struct Case {
        double gx;
        const char* quality;
        bool lod_layer;
        const char* key;
        std::optional<CellLevel> level;
    } cases[] = {
        {2010, "low", false, "18_16", CellLevel::Hd},     // 240 - 10 <= 250
        {1980, "low", false, "18_16", std::nullopt},      // 270 - 10 > 250
        {2150, "high", true, "22_16_M", CellLevel::Big},  // 600 - 70 = 530 <= 950
        {2150, "low", true, "22_16_M", std::nullopt},     // 530 > 520
        {2150, "high", false, "22_16_M", std::nullopt},   // no LOD layer yet: covered
    };
    for (const Case& c : cases) {
        move(c.gx, 2060);
        start(quality(c.quality), nullptr, false);
        far->built = c.lod_layer;
        far->keys = {"4_4"};  // the big cell's tile has no LOD models
        frame();
        EXPECT_EQ(s->wanted_level(c.key), c.level) << c.gx << " " << c.quality;
    }
    // A big cell is built with its big models only and no distance limit.
    settle();
    move(2150, 2060);
    start(quality("high"), nullptr, false);
    far->built = true;
    far->keys = {"4_4"};
    settle();
    ASSERT_EQ(s->loaded_level("22_16_M"), CellLevel::Big);
    Node3D* cell = s->cell_node("22_16_M");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->name(), "Cell_22_16_M");
    auto* mesh = dynamic_cast<MultiMeshInstance3D*>(cell->child(0));
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->visibility_range.active());
}

TEST_F(Streamer, BatchHoldsEightJobs) {
    for (int i = 0; i < 12; ++i) {
        const std::string name = fmt::format("m{}", i);
        city.flat(name, 1.0f);
        city.place(name, mid(13 + i % 6), mid(16 + i / 6));
    }
    move(mid(16), mid(16));
    start(quality("high"));
    frame();
    EXPECT_TRUE(s->batch_running());
    EXPECT_EQ(s->batch_job_count(), 8u);
    EXPECT_EQ(s->batch_name_count(), 8u);
    EXPECT_TRUE(built.empty());
    settle();
    EXPECT_EQ(s->loaded_tile_count(), 12);
    EXPECT_EQ(s->model_cache().model_count(), 12u);
}

TEST_F(Streamer, BatchStopsAfterAboutTwentyFourNames) {
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k < 5; ++k) {
            const std::string name = fmt::format("c{}_{}", c, k);
            city.flat(name, 1.0f);
            city.place(name, mid(13 + c), mid(16));
        }
    move(mid(16), mid(16));
    start(quality("high"));
    frame();
    EXPECT_EQ(s->batch_job_count(), 5u);  // the fifth job carries the set past 24
    EXPECT_EQ(s->batch_name_count(), 25u);
    settle();
    EXPECT_EQ(s->loaded_tile_count(), 6);
}

TEST_F(Streamer, CachedCellsBuiltAtOnceUpToThree) {
    city.flat("shared", 1.0f);
    for (int cx = 14; cx <= 22; ++cx)
        city.place("shared", mid(cx), mid(16));
    for (int cx = 19; cx <= 22; ++cx) {
        const std::string name = fmt::format("u{}", cx);
        city.flat(name, 1.0f);
        city.place(name, mid(cx), mid(17));
    }
    move(2060, 2060);
    start(quality("low"));
    s->build_budget_ms = 1000.0;  // this counts cells per frame, whatever they cost
    settle();
    EXPECT_EQ(s->loaded_tile_count(), 5);  // squares 14 to 18 of row 16
    built.clear();
    move(2560, 2060);
    frame();
    EXPECT_EQ(built.size(), 3u);  // three of the four new "shared" cells
    EXPECT_EQ(s->batch_job_count(), 5u);
    EXPECT_EQ(s->batch_name_count(), 4u);
    settle();
    EXPECT_EQ(s->loaded_tile_count(), 9);
}

// Cell building stops once the frame's budget is spent and goes on the next frame; before the
// first ring the budget is larger. Each cell costs 0.15 ms on a fake clock.
TEST_F(Streamer, CellBuildingStopsAtItsBudgetAndResumes) {
    struct Case {
        double first_ring_budget_ms;
        std::vector<size_t> built_after_frame;
    } cases[] = {
        {0.0, {0, 2, 4, 6, 8}},  // the play budget, 0.2 ms: two cells a frame
        {14.0, {8}},             // the first ring's, which also waits for the batch
    };
    for (const Case& c : cases) {
        city = {};
        built.clear();
        for (int cx = 15; cx <= 18; ++cx)
            for (int cy = 16; cy <= 17; ++cy) {
                const std::string name = fmt::format("m{}_{}", cx, cy);
                city.flat(name, 1.0f);
                city.place(name, mid(cx), mid(cy));
            }
        move(2060, 2060);
        start(quality("low"));
        uint64_t now = 0;
        s->set_clock([&] { return now; });
        s->tile_loaded.connect([&](const std::string&) { now += 150; });
        s->first_ring_budget_ms = c.first_ring_budget_ms;
        s->build_budget_ms = 0.2;
        for (size_t expect : c.built_after_frame) {
            s->wait_for_batch();
            frame();
            EXPECT_EQ(built.size(), expect) << c.first_ring_budget_ms;
        }
        EXPECT_EQ(initial, 1);
        EXPECT_FALSE(s->batch_running());
        EXPECT_EQ(s->step_times().steps().at("cell build").count, c.first_ring_budget_ms ? 1 : 4);
        s.reset();
        initial = 0;
    }
}

// In play, once a frame's streaming budget is spent, the steps that can wait a frame do: a
// far visibility update that uses up the budget leaves collision and the cover of detailed
// squares to the next frame; with budget left they run in the refresh's frame.
TEST_F(Streamer, SpentFrameBudgetLeavesStepsToTheNextFrame) {
    city.flat("m", 1.0f);
    city.place("m", mid(16), mid(16));
    move(2060, 2060);
    start(quality("low"));
    settle();
    ASSERT_EQ(initial, 1);
    uint64_t now = 0, visibility_cost_us = 0;
    s->set_clock([&] { return now; });
    far->on_visibility = [&] { now += visibility_cost_us; };
    auto names = [&] {
        std::set<std::string> n;
        for (const auto& e : s->step_times().frame_log())
            n.insert(e.name);
        return n;
    };
    struct Case {
        uint64_t cost_us;
        bool deferred;
    } cases[] = {{0, false}, {300, true}};
    double x = 2060;
    for (const Case& c : cases) {
        visibility_cost_us = c.cost_us;
        for (int i = 0; i < 30; ++i)  // the last move's steps and the timers are done
            frame();
        x += 20.0;
        move(x, 2060);
        frame();
        const std::set<std::string> first = names();
        EXPECT_TRUE(first.count("target refresh")) << c.cost_us;
        EXPECT_TRUE(first.count("far visibility")) << c.cost_us;
        EXPECT_EQ(first.count("detailed squares"), c.deferred ? 0u : 1u) << c.cost_us;
        frame();
        EXPECT_EQ(names().count("detailed squares"), c.deferred ? 1u : 0u) << c.cost_us;
    }
}

// A refresh whose tiles outrun the frame's budget visits them over several frames: until it
// has seen them all the old targets hold, then the new ones replace them at once.
TEST_F(Streamer, RefreshSpreadOverFramesChangesTargetsOnce) {
    city.flat("a", 1.0f);
    city.place("a", mid(16), mid(16));
    city.flat("b", 1.0f);
    city.place("b", mid(19), mid(16));
    move(2060, 2060);
    start(quality("low"));
    settle();
    ASSERT_TRUE(s->is_loaded("16_16"));
    ASSERT_FALSE(s->wanted_level("19_16"));
    uint64_t now = 0;
    s->set_clock([&] { return now += 150; });
    move(2400, 2060);  // "16_16" is 275 m away, beyond 200 + 50; "19_16" around the player
    frame();
    EXPECT_TRUE(s->refresh_pending());
    int frames = 1, old_frames = 0;
    bool changed = false;  // the targets change once, the cell and its wish together
    for (; frames < 100 && s->refresh_pending(); ++frames) {
        changed = changed || !s->wanted_level("16_16");
        old_frames += changed ? 0 : 1;
        EXPECT_EQ(s->wanted_level("16_16").has_value(), !changed) << frames;
        EXPECT_EQ(s->is_loaded("16_16"), !changed) << frames;
        frame();
    }
    EXPECT_GT(old_frames, 1);
    EXPECT_FALSE(s->refresh_pending());
    EXPECT_FALSE(s->wanted_level("16_16"));
    EXPECT_FALSE(s->is_loaded("16_16"));
    EXPECT_EQ(s->wanted_level("19_16"), CellLevel::Hd);
    now = 0;
    s->set_clock([&] { return now; });
    settle();
    EXPECT_TRUE(s->is_loaded("19_16"));
}

// In play a cell dearer than the frame's budget is built over several frames, a mesh or more
// at a time, and enters the scene whole: no frame shows it half built.
TEST_F(Streamer, DearCellBuiltOverFramesEntersWhole) {
    city.flat("a", 1.0f);
    city.place("a", mid(16), mid(16));
    for (const char* m : {"b1", "b2", "b3", "b4"}) {
        city.flat(m, 1.0f);
        city.place(m, mid(19), mid(16));
    }
    move(2060, 2060);
    start(quality("low"));
    settle();
    ASSERT_EQ(initial, 1);
    built.clear();
    move(2400, 2060);
    for (int i = 0; i < 100 && !s->batch_running(); ++i)
        frame();
    ASSERT_TRUE(s->batch_running());
    s->wait_for_batch();
    uint64_t now = 0;
    s->set_clock([&] { return now += 30; });  // each reading of the clock costs 0.03 ms
    int frames = 0;
    for (; frames < 50 && !s->is_loaded("19_16"); ++frames) {
        EXPECT_EQ(s->cell_node("19_16"), nullptr) << frames;
        frame();
    }
    ASSERT_TRUE(s->is_loaded("19_16"));
    EXPECT_GT(frames, 1);
    EXPECT_EQ(s->cell_node("19_16")->child_count(), 4);
    EXPECT_EQ(built, std::vector<std::string>{"19_16"});
}

// The counters add up: the first ring's main-thread time is the sum of its steps, and the
// workers' counters count each file once, working and waiting apart.
TEST_F(Streamer, CountersAddUp) {
    city.texture("brick", 8, 8);
    for (int cx = 15; cx <= 17; ++cx) {
        const std::string name = fmt::format("m{}", cx);
        city.flat(name, 1.0f, "brick");
        city.place(name, mid(cx), mid(16));
    }
    move(2060, 2060);
    start(quality("low"));
    uint64_t now = 0;
    s->set_clock([&] { return now += 10; });
    settle();
    ASSERT_EQ(s->loaded_tile_count(), 3);
    uint64_t steps_us = 0;
    for (const auto& [name, st] : s->step_times().steps())
        steps_us += st.total_us;
    EXPECT_NEAR(s->first_ring().main_ms * 1000.0, double(steps_us), 1e-6);
    EXPECT_GE(s->first_ring().frames, 2);

    const std::vector<ModelCache::CounterValue> c = s->model_cache().counters();
    ASSERT_EQ(c.size(), 10u);
    EXPECT_EQ(c[0].count, 6);  // io: three models, three missing reduced-index files
    EXPECT_EQ(c[1].count, 3);  // decode
    EXPECT_EQ(c[2].count, 3);  // mesh_gpu
    EXPECT_EQ(c[3].count, 1);  // png: one texture for the three
    EXPECT_EQ(c[4].count, 1);  // mips
    const std::string report = s->prof_report();
    EXPECT_NE(report.find("io="), std::string::npos) << report;
    EXPECT_NE(report.find("/6 decode="), std::string::npos) << report;
    EXPECT_NE(report.find(" png="), std::string::npos) << report;
    EXPECT_EQ(s->prof_report(), "queue=0");  // cleared by the report
}

TEST_F(Streamer, SharedModelDecodedOnceFreedWithLastCell) {
    city.texture("brick", 4, 4);
    city.flat("m", 1.0f, "brick");
    city.place("m", mid(16), mid(16));
    city.place("m", mid(18), mid(16));
    move(2060, 2060);
    start(quality("low"));
    settle();
    ASSERT_TRUE(s->is_loaded("16_16") && s->is_loaded("18_16"));
    EXPECT_EQ(count_in_report(s->prof_report(), "decode"), 1);
    EXPECT_EQ(s->model_cache().model_refs("m"), 2);
    move(1810, 2060);
    frame();
    EXPECT_FALSE(s->is_loaded("18_16"));
    EXPECT_EQ(s->model_cache().model_refs("m"), 1);
    EXPECT_EQ(s->model_cache().material_count(), 1u);
    move(1000, 2060);
    frame();
    EXPECT_EQ(s->loaded_tile_count(), 0);
    EXPECT_FALSE(s->model_cache().is_cached("m"));
    EXPECT_EQ(s->model_cache().material_count(), 0u);
    EXPECT_EQ(s->prof_report(), "queue=0");
}

TEST_F(Streamer, CellUnwantedWhileDecodingIsNotBuilt) {
    city.flat("lonely", 1.0f);
    city.place("lonely", mid(16), mid(16));
    move(2060, 2060);
    start();
    frame();
    ASSERT_TRUE(s->batch_running());
    s->wait_for_batch();
    move(6000, 2060);
    frame();
    EXPECT_FALSE(s->batch_running());
    EXPECT_FALSE(s->is_loaded("16_16"));
    EXPECT_TRUE(built.empty());
    EXPECT_EQ(s->model_cache().model_count(), 0u);
}

TEST_F(Streamer, LevelChangeDuringBatchQueuesNewLevel) {
    city.flat("mall", 70.0f);
    city.place("mall", 2300, 2060);
    move(2300, 2060);
    start(quality("high"));
    far->built = true;
    far->keys = {"0_0"};
    frame();
    ASSERT_TRUE(s->batch_running());
    s->wait_for_batch();
    move(1740, 2060);  // 510 - 70 = 440: beyond the detailed distance, within the middle one
    frame();
    EXPECT_FALSE(s->is_loaded("18_16_M"));
    settle();
    EXPECT_EQ(s->loaded_level("18_16_M"), CellLevel::Big);
}

TEST_F(Streamer, InsideSceneTree) {
    city.flat("m", 1.0f);
    city.place("m", mid(16), mid(16));
    city.write();
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node3D>("Root"));
    Node3D* walker = root->add(std::make_unique<Node3D>("Player"));
    walker->set_global_position(vel::test::at_grid(2060, 2060));
    auto* streamer = root->add(std::make_unique<WorldStreamer>());
    streamer->set_clock([] { return uint64_t(0); });  // no budget runs out
    streamer->setup(walker);
    for (int i = 0; i < 100 && streamer->loaded_tile_count() == 0; ++i) {
        streamer->wait_for_batch();
        tree.process(0.016);
        tree.flush_deletions();
    }
    ASSERT_TRUE(streamer->find_child("Cell_16_16"));
    walker->set_global_position(vel::test::at_grid(6000, 2060));
    tree.process(0.016);
    EXPECT_EQ(streamer->loaded_tile_count(), 0);
    tree.flush_deletions();
    EXPECT_EQ(streamer->find_child("Cell_16_16"), nullptr);
    // Leaving the tree with a batch decoding waits for it. Coming back, the dropped tiles are
    // parsed on workers first: the frame after they land starts the batch.
    walker->set_global_position(vel::test::at_grid(2060, 2060));
    tree.process(0.016);
    EXPECT_TRUE(streamer->tiles_pending());
    EXPECT_FALSE(streamer->batch_running());
    streamer->wait_for_tiles();
    tree.process(0.016);
    EXPECT_FALSE(streamer->tiles_pending());
    EXPECT_TRUE(streamer->batch_running());
    root->remove_child(streamer);
}

TEST_F(Streamer, PerformanceModeUnloadsBeyond190) {
    city.flat("m", 1.0f);
    city.place("m", mid(18), mid(16));  // 190 - 1 from the player
    city.place("m", mid(19), mid(16));  // 315 - 1
    move(2060, 2060);
    start(quality("high"));
    settle();
    ASSERT_EQ(s->loaded_tile_count(), 2);
    s->set_performance(true);
    EXPECT_EQ(s->hd_dist(), 140.0f);
    EXPECT_EQ(s->loaded_tile_count(), 2);  // only at the next frame
    frame();
    EXPECT_TRUE(s->is_loaded("18_16"));
    EXPECT_FALSE(s->is_loaded("19_16"));
    s->set_performance(false);
    EXPECT_EQ(s->hd_dist(), 380.0f);
    settle();
    EXPECT_TRUE(s->is_loaded("19_16"));
}

TEST_F(Streamer, FirstRingEventsAndOverrides) {
    city.flat("m", 1.0f);
    city.place("m", mid(16), mid(16));
    move(2060, 2060);
    GameOptions options;
    options.hd = 120.0f;
    options.no_vis_range = true;
    start(options);
    EXPECT_EQ(s->hd_dist(), 120.0f);
    frame();
    EXPECT_EQ(initial, 0);
    settle();
    EXPECT_EQ(initial, 1);
    EXPECT_EQ(far->starts, 1);
    EXPECT_EQ(built, std::vector<std::string>{"16_16"});
    auto* mesh = dynamic_cast<MultiMeshInstance3D*>(s->cell_node("16_16")->child(0));
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(mesh->visibility_range.active());
    move(6000, 6000);
    settle();
    EXPECT_EQ(initial, 1);

    // Where no cell is wanted, the first frame is the first ring.
    built.clear();
    start({}, nullptr, false);
    frame();
    EXPECT_EQ(initial, 2);
}

TEST_F(Streamer, BrokenTablesDoNotCrash) {
    city.file("world/world.json", "{\"tiles\": 5}");
    city.file("world/models.json", "[not json");
    city.file("world/tiles/16_16.json", "\x01\x02");
    AssetPath::reset();
    move(2060, 2060);
    start({}, nullptr, false);
    settle();
    EXPECT_EQ(s->loaded_tile_count(), 0);
    EXPECT_EQ(initial, 1);
}

// Each damaged file is named in the log once for the whole run, however often the cells that
// use it load: a missing or broken texture, a model cut short, a broken tile file.
TEST_F(Streamer, DamagedFilesAreNamedOnce) {
    city.texture("wall", 4, 4);
    city.flat("good", 1.0f, "wall");
    city.flat("bald", 1.0f, "gone");
    city.flat("bald_too", 1.0f, "gone");
    city.flat("smudged", 1.0f, "smudge");
    city.flat("halved", 1.0f);
    for (const char* m : {"good", "bald", "bald_too", "smudged", "halved"})
        city.place(m, mid(19), mid(16));
    city.place("good", mid(20), mid(16));  // tile 5_4
    city.write();
    city.file("textures/smudge.png", "\x89PNG not really");
    const std::string cut = os::read_file(city.root + "models/halved.ktm").value_or("");
    city.file("models/halved.ktm", cut.substr(0, cut.size() / 2));
    city.file("world/tiles/5_4.json", "{\"instances\": [[\"good\", 1");
    AssetPath::reset();
    testing::internal::CaptureStdout();
    move(2500, 2060);
    start({}, nullptr, false);
    settle();
    for (int lap = 0; lap < 3; ++lap) {  // away (everything unloads) and back
        move(9000, 2060);
        settle();
        move(2500, 2060);
        settle();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    auto times = [&](const std::string& text) {
        int n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(times("[stream] textures/gone.png: missing, left out"), 1) << out;
    EXPECT_EQ(times("[stream] textures/smudge.png: cut short or damaged, left out"), 1) << out;
    EXPECT_EQ(times("[stream] models/halved.ktm: cut short or damaged, left out"), 1) << out;
    EXPECT_EQ(times("[stream] world/tiles/5_4.json: cut short or damaged, left out"), 1) << out;
    EXPECT_EQ(times("wall"), 0) << out;
    EXPECT_EQ(times(": missing"), 1) << out;
}

TEST(StreamVisibility, DistancesByKind) {
    struct Case {
        MeshKind kind;
        float radius, hd;
        int instances;
        float diagonal;
        bool ranges;
        float begin, end, begin_margin, end_margin;
    } cases[] = {
        {MeshKind::Hd, 2, 380, 1, 0, true, 0, 100, 0, 10},     // lower bound
        {MeshKind::Hd, 30, 380, 1, 0, true, 0, 350, 0, 10},    // 9 r + 80
        {MeshKind::Hd, 50, 380, 1, 0, true, 0, 480, 0, 10},    // hd + 2 r
        {MeshKind::Hd, 200, 200, 1, 0, true, 0, 600, 0, 10},   // hd + 2 r
        {MeshKind::Hd, 30, 380, 3, 100, true, 0, 400, 0, 10},  // plus half the diagonal
        {MeshKind::Big, 70, 380, 1, 0, true, 0, 0, 0, 0},
        {MeshKind::Lod, 70, 380, 1, 0, true, 133, 0, 20, 0},
        {MeshKind::Hd, 30, 380, 1, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        StreamMeshParams p{c.kind, c.radius, c.hd, c.ranges};
        VisibilityRange r = stream_visibility(p, c.instances, c.diagonal);
        EXPECT_FLOAT_EQ(r.begin, c.begin) << c.radius;
        EXPECT_FLOAT_EQ(r.end, c.end) << c.radius;
        EXPECT_FLOAT_EQ(r.begin_margin, c.begin_margin) << c.radius;
        EXPECT_FLOAT_EQ(r.end_margin, c.end_margin) << c.radius;
    }
}

TEST(StreamVisibility, MeshBoundsCoverEveryInstance) {
    auto mesh = std::make_shared<Mesh>();
    SurfaceArrays a;
    a.positions = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.indices = {0, 1, 2};
    ASSERT_TRUE(mesh->add_surface(a, nullptr));
    std::vector<Transform3D> t{Transform3D(glm::vec3(0, 0, 0)), Transform3D(glm::vec3(30, 0, 40))};
    auto node = make_stream_mesh("m", mesh, t, {MeshKind::Hd, 1.0f, 380.0f, true});
    const AABB& b = node->multimesh->aabb();
    EXPECT_EQ(node->multimesh->instance_count(), 2);
    EXPECT_FLOAT_EQ(b.min.x, -1.0f);
    EXPECT_FLOAT_EQ(b.max.x, 31.0f);
    EXPECT_FLOAT_EQ(b.max.z, 40.0f);
    EXPECT_FLOAT_EQ(node->visibility_range.end, 100.0f + glm::length(b.size()) * 0.5f);
}

}  // namespace

// Parsed tile records are kept one tile beyond the reach and dropped past it, so walking away
// frees them and walking back finds the city again.
TEST_F(Streamer, TileCacheDropsRecordsBeyondTheReach) {
    city.flat("m", 1.0f);
    city.place("m", 2300, 2060);  // tile 4_4
    move(2300, 2060);
    start(quality("low"));  // reach 520 + 500 m
    settle();
    // The ring one tile beyond (up to 7_4) is parsed ahead on a worker: let it land.
    for (int i = 0; i < 500 && s->prefetch_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        frame();
    }
    EXPECT_TRUE(s->tile_cached("4_4"));
    EXPECT_EQ(s->loaded_tile_count(), 1);
    for (int i = 0; i < 500 && s->prefetch_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        frame();
    }
    ASSERT_TRUE(s->tile_cached("7_4"));  // parsed ahead, one beyond the reach
    move(5300, 2060);                    // reach from here: tiles 8 to 12, kept from 7
    frame();
    EXPECT_FALSE(s->tile_cached("4_4"));
    EXPECT_FALSE(s->tile_cached("6_4"));
    EXPECT_TRUE(s->tile_cached("7_4"));
    EXPECT_EQ(s->loaded_tile_count(), 0);
    move(2300, 2060);
    settle();
    EXPECT_TRUE(s->tile_cached("4_4"));
    EXPECT_EQ(s->loaded_tile_count(), 1);
}
