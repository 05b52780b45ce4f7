// The customization screen's costs, on the full generated characters with the null renderer
// (what the main thread spends; the GPU upload of a new mesh is not included):
//   open_screen     a clothing screen opening on the player: menu, tabs, first dressing
//   swap_garment    one garment changed and the frame that shows it (a mesh not cached yet)
//   ten_swaps       ten garments in a row, one a frame, each new: the longest frame and the
//                   median (the first run of the process also decodes each garment's texture)
// Counter "frame_share" is the time as a share of a 16.7 ms frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine/core/args.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "game/characters/appearance.h"
#include "game/characters/character_body.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/custom/custom_screen.h"
#include "game/custom/ui_kit.h"
#include "game/player/player.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"
#include "tools/chargen/chargen.h"

namespace vel {
namespace {

constexpr double FRAME_MS = 16.7;

void use_full_tree() {
    static bool done = [] {
        const std::string base =
            std::filesystem::temp_directory_path().string() + "/velmora-bench-custom";
        const std::string root = base + "/assets", res = base + "/res/", user = base + "/user";
        if (!std::filesystem::exists(root + "/custom/custom_data.json")) {
            chargen::Options o;
            o.out = root;
            std::string err = chargen::generate(o);
            if (!err.empty()) std::fprintf(stderr, "chargen: %s\n", err.c_str());
            art::Output out(root + "/", res);
            art::make_icon_art(out, Json::object());
            art::copy_fonts(out, "/usr/share/fonts");
        }
        std::filesystem::create_directories(user);
        setenv("VELMORA_ASSET_ROOT", root.c_str(), 1);
        setenv("VELMORA_RES_DIR", res.c_str(), 1);
        setenv("VELMORA_USER_DIR", user.c_str(), 1);
        AssetPath::reset();
        UIKit::reset();
        Args::set(std::vector<std::string>{});
        Game().start();
        Game().set_look(Appearance::default_for("male"));
        return true;
    }();
    (void)done;
}

struct Scene {
    PhysicsWorld physics;
    SceneTree tree;
    RenderWorld* world = nullptr;
    Player* player = nullptr;
    Scene() {
        world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("Game")));
        auto p = std::make_unique<Player>(physics);
        p->character_factory = [] { return std::make_unique<CharBody>(); };
        player = world->add(std::move(p));
        player->set_look(Game().look);
    }
    void frame() {
        tree.process(1.0 / 60.0);
        tree.flush_deletions();
    }
};

// Cycles through combinations of shirt, trousers and shoes, so that every step asks for a
// dressed mesh the cache does not hold (there are more combinations than it keeps).
struct Wardrobe {
    std::vector<MenuRow*> rows;
    int n = 0;
    explicit Wardrobe(CustomMenu& m) {
        for (int t = 0; t < 3; ++t) {
            m.select_tab(t);
            if (const MenuTab* tab = m.current_tab())
                for (const MenuRow& r : tab->rows)
                    rows.push_back(const_cast<MenuRow*>(&r));
        }
        m.select_tab(0);
    }
    void next() {
        ++n;
        MenuRow* r = rows[size_t(n) % rows.size()];
        r->set(1 + (n / int(rows.size())) % std::max(1, r->count));
    }
};

void open_screen(benchmark::State& state) {
    use_full_tree();
    Scene s;
    for (auto _ : state) {
        auto* screen = s.world->emplace<CustomScreen>("clothing", s.world, s.player);
        s.frame();
        state.PauseTiming();
        screen->close();
        s.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(open_screen)->Unit(benchmark::kMillisecond);

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void ten_swaps(benchmark::State& state) {
    use_full_tree();
    Scene s;
    auto* screen = s.world->emplace<CustomScreen>("clothing", s.world, s.player);
    s.frame();
    Wardrobe w(*screen->menu());
    std::vector<double> frames;
    for (auto _ : state) {
        frames.clear();
        for (int i = 0; i < 10; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            w.next();
            s.frame();
            frames.push_back(ms_since(t0));
        }
    }
    std::sort(frames.begin(), frames.end());
    state.counters["longest_ms"] = frames.back();
    state.counters["median_ms"] = (frames[4] + frames[5]) / 2;
    state.counters["longest_share"] = frames.back() / FRAME_MS;
    state.counters["median_share"] = (frames[4] + frames[5]) / 2 / FRAME_MS;
    screen->close();
    s.frame();
}
// First in the run, once: the garments' textures are decoded on first use.
BENCHMARK(ten_swaps)->Name("ten_swaps_first")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ten_swaps)->Unit(benchmark::kMillisecond);

void swap_garment(benchmark::State& state) {
    use_full_tree();
    Scene s;
    auto* screen = s.world->emplace<CustomScreen>("clothing", s.world, s.player);
    s.frame();
    Wardrobe w(*screen->menu());
    for (auto _ : state) {
        w.next();
        s.frame();
    }
    screen->close();
    s.frame();
}
BENCHMARK(swap_garment)->Unit(benchmark::kMillisecond);

// A frame with nothing changed, the baseline the shares above compare with.
void idle_frame(benchmark::State& state) {
    use_full_tree();
    Scene s;
    auto* screen = s.world->emplace<CustomScreen>("clothing", s.world, s.player);
    s.frame();
    for (auto _ : state)
        s.frame();
    screen->close();
    s.frame();
}
BENCHMARK(idle_frame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
