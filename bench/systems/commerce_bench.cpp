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

#include <filesystem>

#include "bench/systems/panel_bench.h"
#include "engine/core/args.h"
#include "game/core/profile.h"
#include "game/systems/commerce.h"
#include "game/systems/panel_widgets.h"
#include "tests/game/systems/icon_host.h"

namespace vel {
namespace {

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
    bench::measure_rebuilds(state, host, k.kind, [&](Control& surface) {
        PanelCard card = PanelWidgets::_card(surface, k.kind, "", Game().fmt(Game().money()), {});
        k.fill(host, *card.content);
        return card.root;
    });
}
BENCHMARK(rebuild)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
