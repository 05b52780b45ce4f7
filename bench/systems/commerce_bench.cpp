// What rebuilding an open money panel costs on the main thread, as the panel host does after
// every account record while the panel is open: the old card removed, the card built again
// from the record and the packaged economy, filled, laid out and drawn into the canvas list
// (the GPU's share is not included). One benchmark per panel, at 1280 x 720:
//   rebuild/shop      the department store (every item a row with its icon)
//   rebuild/bank      balances, amount and transfer fields, quick buttons
//   rebuild/garage    three cars
//   rebuild/dealer    the paint grid
//   rebuild/paint     three cars with a swatch per paint
// Counters: "frame_share", the time as a share of a 16.7 ms frame; "icon_reads", files read
// during the timed rebuilds (the icons were decoded once before, so it must stay 0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/core/args.h"
#include "engine/render/draw2d.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/profile.h"
#include "game/systems/commerce.h"
#include "game/systems/panel_widgets.h"
#include "tests/game/systems/icon_host.h"

namespace vel {
namespace {

constexpr double FRAME_MS = 16.7;

void prepare() {
    static bool done = [] {
        const std::string base =
            std::filesystem::temp_directory_path().string() + "/velmora-bench-commerce";
        if (auto err = test::use_generated_icons(base); !err.empty())
            std::fprintf(stderr, "%s\n", err.c_str());
        Args::set(std::vector<std::string>{});
        Game().start();
        Json cars = Json::array();
        for (int i = 0; i < 3; ++i)
            cars.push_back(Json{{"model", "gol"},
                                {"plate", "ABC-000" + std::to_string(i)},
                                {"out", i == 1},
                                {"paint", i}});
        Game().account = Json{{"wallet", 12500}, {"bank", 48000}, {"vehicles", cars}};
        return true;
    }();
    (void)done;
}

struct Kind {
    const char* kind;
    const char* arg;
    void (*fill)(PanelHost&, VBoxContainer&);
};
const Kind KINDS[] = {
    {"loja", "departamento", commerce::fill_shop}, {"banco", "", commerce::fill_bank},
    {"garagem", "", commerce::fill_garage},        {"concessionaria", "", commerce::fill_dealer},
    {"pintura", "", commerce::fill_paint},
};

void rebuild(benchmark::State& state) {
    prepare();
    const Kind& k = KINDS[state.range(0)];
    test::IconHost host;
    host.open(k.kind, k.arg);
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("Game"));
    auto* layer = root->emplace<CanvasLayer>(24, "Systems");
    auto* surface = layer->emplace<Control>("Surface");
    surface->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    const glm::vec2 size(1280, 720);
    DrawList2D list;
    Control* open = nullptr;
    auto build = [&] {
        if (open) surface->remove_child(open);
        PanelCard card = PanelWidgets::_card(*surface, k.kind, "", Game().fmt(Game().money()), {});
        k.fill(host, *card.content);
        open = card.root;
        list.clear();
        draw_canvas_layers(root, size, list);
    };
    build();  // the icons are decoded here, once
    const int reads = host.reads;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        build();
        benchmark::DoNotOptimize(list);
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.counters["frame_share"] =
        ms / double(std::max<int64_t>(state.iterations(), 1)) / FRAME_MS;
    state.counters["icon_reads"] = host.reads - reads;
    state.SetLabel(k.kind);
}
BENCHMARK(rebuild)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
