#pragma once
// A world streamer over a CityFixture, driven frame by frame without a window.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/args.h"
#include "game/streaming/world_streamer.h"
#include "tests/game/streaming/city_fixture.h"
#include "tests/support/test_city.h"

namespace vel::test {

struct FakeFar : streaming::FarScenery {
    bool built = false;
    std::set<std::string> keys;
    int visibility_updates = 0, starts = 0;
    std::function<void()> on_visibility;  // e.g. to make the update cost time on a fake clock
    bool exists() const override { return built; }
    const std::set<std::string>& tile_keys() const override { return keys; }
    void update_visibility(streaming::WorldStreamer&, const glm::vec3&) override {
        ++visibility_updates;
        if (on_visibility) on_visibility();
    }
    void start(streaming::WorldStreamer&) override { ++starts; }
};

struct StreamHarness : ::testing::Test {
    CityFixture city;
    Node3D player{"Player"};
    std::unique_ptr<streaming::WorldStreamer> s;
    FakeFar* far = nullptr;
    std::vector<std::string> built;  // tile_loaded keys, in order
    int initial = 0;

    void TearDown() override { s.reset(); }

    // Options forcing a quality level ("low" or "high").
    static GameOptions quality(const char* level) {
        GameOptions o;
        o.quality = level;
        return o;
    }

    void start(const GameOptions& options = {}, PhysicsWorld* physics = nullptr,
               bool write = true) {
        if (write) city.write();
        s = std::make_unique<streaming::WorldStreamer>(physics);
        auto f = std::make_unique<FakeFar>();
        far = f.get();
        s->set_far_scenery(std::move(f));
        s->tile_loaded.connect([this](const std::string& k) { built.push_back(k); });
        s->initial_loaded.connect([this] { ++initial; });
        s->first_ring_budget_ms = 0.0;  // the first ring frame by frame, as play goes
        // A clock that stands still: no budget runs out unless a test moves the clock, so what
        // a frame does never depends on how fast this machine runs the test.
        s->set_clock([] { return uint64_t(0); });
        s->setup(&player, options);
    }
    void frame(double dt = 0.016) { s->process(dt); }
    // Frames until nothing is queued, no batch runs, no tile the targets need is parsing and
    // no refresh is half done.
    void settle() {
        frame();
        for (int i = 0; i < 100 && (s->queue_size() || s->batch_running() || s->tiles_pending() ||
                                    s->refresh_pending());
             ++i) {
            s->wait_for_batch();
            s->wait_for_tiles();
            frame();
        }
    }
    void move(double gx, double gy, float y = 0.0f) {
        player.set_global_position(at_grid(gx, gy, y));
    }

    // Links the generated small city (velmora-citygen --small) in as the fixture's asset root.
    // Empty when it is in place; "skip: ..." when not run by ctest or the tool is not built;
    // otherwise what failed.
    std::string use_generated_city() {
        const char* scratch = std::getenv("VELMORA_TEST_SCRATCH");
        if (!scratch || bin_dir().empty()) return "skip: not run by ctest";
        const std::string out = std::string(scratch) + "/city";
        const std::string problem = generate_small_city(out);
        if (problem == "velmora-citygen is not built") return "skip: " + problem;
        if (!problem.empty()) return problem;
        const std::filesystem::path link = city.root.substr(0, city.root.size() - 1);
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_directory_symlink(out, link);
        AssetPath::reset();
        return {};
    }
};

}  // namespace vel::test
