// Builds every money panel from an arbitrary record and economy file, and presses every button
// of each: the input is JSON text {"rec": record, "eco": economy}; whatever parses is used as
// it is, wrong types included.
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/core/profile.h"
#include "game/systems/commerce.h"
#include "tests/game/systems/panel_fixture.h"

using namespace vel;

// Runs one input through the five commerce panels in turn, then through the two vehicle calls,
// which take their numbers from the same document. The game and the panel host are set up on the
// first call and kept for the whole process, so each panel has to begin by clearing what the last
// one left. Input that yields no document ends the run early with 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static test::TestHost* host = [] {
        Game().start();
        return new test::TestHost();
    }();
    const std::optional<Json> input = test::take_fuzz_record(data, size);
    if (!input) return 0;
    const Json& doc = *input;
    using Fill = void (*)(PanelHost&, VBoxContainer&);
    for (Fill fill : {commerce::fill_shop, commerce::fill_bank, commerce::fill_garage,
                      commerce::fill_dealer, commerce::fill_paint}) {
        host->clear_content();
        host->open("loja", json_str(doc, "shop", "departamento"));
        fill(*host, *host->content);
        std::vector<Button*> buttons;
        test::collect_buttons(*host->content, "", buttons);
        // The list is complete before the first press, so a handler that changes the panel cannot
        // disturb the search.
        for (const std::string& t : test::texts_of(*host->content))
            test::collect_buttons(*host->content, t, buttons);
        for (Button* b : buttons)
            b->pressed.emit();
        host->root.set_rect({{0, 0}, {620, 520}});
        // The host outlives this input, so requests would otherwise pile up from panel to panel
        // and run to run.
        host->sent.clear();
    }
    commerce::vehicle_out(*host, json_int(doc, "out"));
    commerce::vehicle_in(*host, json_int(doc, "in"));
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    // The first seed is well formed except for a car model the economy lacks; the second puts
    // numbers, null and strings where objects or numbers belong, and 1e309 exceeds the largest
    // double, about 1.8e308.
    const char* seeds[] = {
        R"({"rec": {"wallet": 10, "bank": 20, "vehicles": [{"model": "gol", "plate": "A",
            "out": true, "paint": 1}, {"model": "x"}]},
            "eco": {"shops": {"departamento": {"title": "Loja", "items": {"agua": 10}}},
            "items": {"agua": {"name": "Água", "desc": "d", "weight": 0.5}},
            "vehicles": {"gol": {"name": "Gol", "price": 3000}},
            "paints": [["Branco", [1, 1, 1]], ["Preto", [0, 0, 0]]]}, "out": 1, "in": 1})",
        R"({"rec": {"wallet": "x", "vehicles": [1, null, {"paint": "2", "out": 3}]},
            "eco": {"paints": [1, ["a"], ["b", [1, "x", 3]], ["c", [1e309, 0, 0]]],
            "vehicles": {"gol": 5}, "shops": {"departamento": {"items": [1, 2]}}}})",
    };
    // The length excludes the terminating zero, and the literals outlive the call.
    for (const char* s : seeds)
        add(reinterpret_cast<const uint8_t*>(s), std::string_view(s).size());
}
