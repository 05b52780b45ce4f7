// What rebuilding the open phone or one of its apps costs on the main thread, as the panel host
// does after every account record while it is open: the old panel removed, the phone (or the
// card with the app) built again from a full record, laid out and drawn into the canvas list
// (the GPU's share is not included). At 1280 x 720, on records as full as the server sends:
//   rebuild/celular     the home grid with its twelve menu icons (a police player)
//   rebuild/mochila     twenty items, each a tile with its icon
//   rebuild/mensagens   thirty messages of 200 letters (the server's inbox bound)
//   rebuild/twitter     thirty posts of 140 letters
//   rebuild/faccao      a hundred members online
//   rebuild/mdt         a record with twenty entries
// Counters: "frame_share", the time as a share of a 16.7 ms frame; "icon_reads", files read
// during the timed rebuilds (the icons were decoded once before, so it must stay 0).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/systems/panel_bench.h"
#include "engine/core/args.h"
#include "game/core/profile.h"
#include "game/systems/panel_widgets.h"
#include "game/systems/phone.h"
#include "tests/game/systems/icon_host.h"

namespace vel {
namespace {

void prepare() {
    static bool done = [] {
        const std::string base =
            std::filesystem::temp_directory_path().string() + "/velmora-bench-phone";
        if (auto err = test::use_generated_icons(base); !err.empty())
            std::fprintf(stderr, "%s\n", err.c_str());
        Args::set(std::vector<std::string>{});
        Game().start();
        Game().eco["groups"] = Json{{"Policia", {{"police", true}}}};
        Json items = Json::object();
        const Json& catalogue = json_at(Game().eco, "items");
        for (auto it = catalogue.begin(); it != catalogue.end() && items.size() < 20; ++it)
            items[it.key()] = int(items.size()) + 1;
        Json inbox = Json::array(), feed = Json::array(), online = Json::array();
        for (int i = 0; i < 30; ++i) {
            const std::string other = i % 2 ? "Ana_Souza" : "Bruno_Lima";
            inbox.push_back(Json{{"f", i % 3 ? other : "Carlos_Silva"},
                                 {"c", other},
                                 {"t", std::string(200, "abcdefgh "[i % 9])}});
            feed.push_back(Json{{"n", other}, {"t", std::string(140, 'p')}});
        }
        for (int i = 0; i < 100; ++i)
            online.push_back(
                Json::array({"Membro_N" + std::string(1, char('a' + i % 26)), "Cabo"}));
        Game().account = Json{{"wallet", 12500},
                              {"bank", 48000},
                              {"items", items},
                              {"weight", 12.5},
                              {"groups", {{"Policia", "Cabo"}}},
                              {"org",
                               {{"name", "Policia"},
                                {"rank", "Cabo"},
                                {"bank", 90000},
                                {"leader", true},
                                {"online", online}}},
                              {"inbox", inbox},
                              {"feed", feed}};
        return true;
    }();
    (void)done;
}

Json mdt_record() {
    Json records = Json::array();
    for (int i = 0; i < 20; ++i)
        records.push_back(Json{{"k", i % 2 ? "Multa" : "Prisão"},
                               {"t", "Estacionar na calçada ($ 300)"},
                               {"by", "Pol_Icial"},
                               {"at", 1700000000 + i * 86400}});
    return Json{{"name", "Ana_Souza"},
                {"wanted", true},
                {"plates", {"ABC1D23", "XYZ9K87"}},
                {"groups", "Policia"},
                {"records", records}};
}

struct App {
    const char* kind;
    void (Phone::*fill)(VBoxContainer&);  // null: the phone itself
};
const App APPS[] = {
    {"celular", nullptr},
    {"mochila", &Phone::fill_backpack},
    {"mensagens", &Phone::fill_messages},
    {"twitter", &Phone::fill_twitter},
    {"faccao", &Phone::fill_faction},
    {"mdt", &Phone::fill_mdt},
};

void rebuild(benchmark::State& state) {
    prepare();
    const App& app = APPS[state.range(0)];
    test::IconHost host;
    NetSession net;
    net.my_name = "Carlos_Silva";
    host.session = &net;
    Phone phone(host);
    phone.set_mdt(mdt_record());
    host.open(app.kind);
    bench::measure_rebuilds(state, host, app.kind, [&](Control& surface) -> Control* {
        if (!app.fill) return phone.build_phone(surface);
        PanelCard card = PanelWidgets::_card(surface, app.kind, "", Game().fmt(Game().money()), {});
        (phone.*app.fill)(*card.content);
        return card.root;
    });
}
BENCHMARK(rebuild)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vel

BENCHMARK_MAIN();
