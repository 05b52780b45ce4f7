// The roleplay layer's costs with the null renderer (what the main thread spends), on the
// packaged economy, the generated item and menu icons and a full account record:
//   rebuild/<kind>   an account update while that panel is open: the panel built again from
//                    the record, laid out and drawn (the frame that shows it)
//   notices          a frame with the notice column full (four cards fading), laid out and drawn
//   idle_frame       a frame of the layer with nothing open, the baseline in the same run
// Counters: "frame_share" is the time as a share of a 16.7 ms frame; "icon_reads" is the icon
// files read during the timed updates (the caches are warmed by one build first: it must be 0),
// "first_build_reads" those of that first build.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench/systems/panel_bench.h"
#include "engine/core/args.h"
#include "engine/os/files.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "engine/ui/canvas.h"
#include "game/core/asset_path.h"
#include "game/core/profile.h"
#include "game/custom/ui_kit.h"
#include "game/player/player.h"
#include "game/systems/systems.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"

namespace vel {
namespace {

using bench::FRAME_MS;

void use_tree() {
    static bool done = [] {
        namespace fs = std::filesystem;
        const std::string base = fs::temp_directory_path().string() + "/velmora-bench-systems";
        const std::string root = base + "/assets", res = base + "/res/", user = base + "/user";
        fs::create_directories(res);
        fs::create_directories(user);
        std::error_code ec;
        for (const char* part : {"shaders", "config"})
            fs::create_directory_symlink(std::string(VELMORA_SOURCE_DIR) + "/res/" + part,
                                         res + part, ec);
        auto eco = os::read_file(std::string(VELMORA_SOURCE_DIR) + "/res/config/economy.json");
        if (!fs::exists(root + "/custom/menu")) {
            art::Output out(root + "/", res);
            art::make_icon_art(out, eco ? parse_json(*eco) : Json::object());
            art::copy_fonts(out, "/usr/share/fonts");
        }
        setenv("VELMORA_ASSET_ROOT", root.c_str(), 1);
        setenv("VELMORA_RES_DIR", res.c_str(), 1);
        setenv("VELMORA_USER_DIR", user.c_str(), 1);
        AssetPath::reset();
        UIKit::reset();
        Args::set(std::vector<std::string>{});
        Game().start();
        Game().set_look(Json{{"gender", "male"}});
        return true;
    }();
    (void)done;
}

// A record as full as a busy player's: every item of the catalogue, cars, a house, a faction,
// a long inbox and feed.
Json full_record() {
    Json items = Json::object();
    const Json& catalogue = json_at(Game().eco, "items");
    int n = 1;
    if (catalogue.is_object())
        for (auto it = catalogue.begin(); it != catalogue.end(); ++it)
            items[it.key()] = n++;
    Json inbox = Json::array(), feed = Json::array();
    for (int i = 0; i < 50; ++i) {
        inbox.push_back({{"f", "Ana_Souza"},
                         {"c", "Ana_Souza"},
                         {"t", "Mensagem número " + std::to_string(i)}});
        feed.push_back({{"n", "Bia_Lima"}, {"t", "Post número " + std::to_string(i)}});
    }
    return Json{
        {"wallet", 12500},
        {"bank", 250000},
        {"items", items},
        {"chest", items},
        {"weight", 12.5},
        {"vehicles", Json::array({{{"model", "gol"}, {"plate", "ABC1D23"}, {"paint", 1}},
                                  {{"model", "gol"}, {"plate", "XYZ9K88"}, {"out", true}}})},
        {"house", {{"id", "casa_1"}, {"vault", items}, {"vault_weight", 10}, {"vault_max", 50}}},
        {"org",
         {{"name", "Norte"},
          {"rank", "Chefe"},
          {"bank", 1000},
          {"leader", true},
          {"online", Json::array({Json::array({"Ana_Souza", "Chefe"})})}}},
        {"inbox", inbox},
        {"feed", feed}};
}

struct Scene {
    PhysicsWorld physics;
    SceneTree tree;
    Systems* systems = nullptr;
    DrawList2D list;
    Scene() {
        use_tree();
        Game().account = full_record();
        auto* world =
            static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("Game")));
        auto* player = world->add(std::make_unique<Player>(physics));
        player->teleport({0, 30, 5000});
        systems = world->emplace<Systems>();
        SystemsContext c;
        c.player = player;
        c.world = world;
        c.physics = &physics;
        systems->setup(c);
    }
    void frame() {
        tree.process(1.0 / 60.0);
        tree.flush_deletions();
        list = DrawList2D();
        draw_canvas_layers(tree.root(), {1280, 720}, list);
    }
};

const char* const KINDS[] = {"mochila", "loja", "banco", "garagem", "bau", "celular", "mensagens"};

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void rebuild(benchmark::State& state) {
    Scene s;
    const std::string kind = KINDS[state.range(0)];
    s.systems->open(kind, "departamento");
    s.frame();  // the first build decodes the icons
    const uint64_t reads = s.systems->icon_reads();
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        s.systems->_on_account(Json::object());
        s.frame();
        total += ms_since(t0);
    }
    state.SetLabel(kind);
    state.counters["frame_share"] = total / double(state.iterations()) / FRAME_MS;
    state.counters["icon_reads"] = double(s.systems->icon_reads() - reads);
    state.counters["first_build_reads"] = double(reads);
}
BENCHMARK(rebuild)->DenseRange(0, int(std::size(KINDS)) - 1)->Unit(benchmark::kMillisecond);

void notices(benchmark::State& state) {
    Scene s;
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        // A new card every second keeps the column full of cards in every phase of their fade.
        if (n++ % 60 == 0 || s.systems->notice_count() < 4)
            s.systems->notify("Você comprou 1x Água por $ 8.", n % 3);
        auto t0 = std::chrono::steady_clock::now();
        s.frame();
        total += ms_since(t0);
    }
    state.counters["frame_share"] = total / double(state.iterations()) / FRAME_MS;
}
BENCHMARK(notices)->Unit(benchmark::kMicrosecond);

void idle_frame(benchmark::State& state) {
    Scene s;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        s.frame();
        total += ms_since(t0);
    }
    state.counters["frame_share"] = total / double(state.iterations()) / FRAME_MS;
}
BENCHMARK(idle_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
