// Builds the phone and every app from an arbitrary record, economy file and police record,
// types the input's text into every field and presses every button: the input is JSON text
// {"rec": record, "eco": economy, "mdt": police record, "typed": text, "name": player name};
// whatever parses is used as it is, wrong types included.
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/core/profile.h"
#include "game/net/net.h"
#include "game/systems/phone.h"
#include "tests/game/systems/panel_fixture.h"

using namespace vel;

namespace {

// Types the text first, so a handler that reads a field sees the input's text. The column or
// screen must already be built. The button pointers are gathered before the first press, so the
// loop relies on the handlers leaving those buttons alive.
void press_all(test::TestHost& host, Control& root, const std::string& typed) {
    for (LineEdit* f : test::fields_of(root))
        f->set_text(typed);
    std::vector<Button*> buttons;
    // Nothing removes duplicates, so a button found under more than one text is pressed more than
    // once.
    test::collect_buttons(root, "", buttons);
    for (const std::string& t : test::texts_of(root))
        test::collect_buttons(root, t, buttons);
    for (Button* b : buttons)
        b->pressed.emit();
    // Layout comes after the presses, so it also covers whatever the handlers changed in the tree.
    root.set_rect({{0, 0}, {620, 520}});
    root.layout_recursive();
    // The host outlives the run, so without clearing, these lists would grow with each input.
    host.sent.clear();
    host.notices.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Session, host and phone are built on the first call and kept for the whole process, so state
    // inside them, such as the phone's selection, carries over to the next input.
    static NetSession* net = new NetSession();
    static test::TestHost* host = [] {
        Game().start();
        auto* h = new test::TestHost();
        h->session = net;
        return h;
    }();
    static Phone* phone = new Phone(*host);
    const std::optional<Json> input = test::take_fuzz_record(data, size);
    if (!input) return 0;
    const Json& doc = *input;
    net->my_name = json_str(doc, "name");
    phone->set_mdt(json_at(doc, "mdt"));
    const std::string typed = json_str(doc, "typed");
    for (auto fill : {&Phone::fill_backpack, &Phone::fill_documents, &Phone::fill_status,
                      &Phone::fill_config, &Phone::fill_faction, &Phone::fill_messages,
                      &Phone::fill_twitter, &Phone::fill_mdt, &Phone::fill_help}) {
        // Each app starts from an empty column, so the presses reach only that app's controls.
        host->clear_content();
        (phone->*fill)(*host->content);
        press_all(*host, *host->content, typed);
    }
    // The screen is local to the run, and the phone's tree goes with it on return.
    Control screen;
    phone->build_phone(screen);
    press_all(*host, screen, typed);
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    const char* seeds[] = {
        R"({"rec": {"wallet": 10, "items": {"agua": 2, "identity": 1}, "weight": 1.5,
            "groups": {"Policia": "Cabo"}, "org": {"name": "Policia", "rank": "Cabo",
            "bank": 50, "leader": true, "online": [["Ana_Souza", "Cabo"]]},
            "inbox": [{"f": "Ana_Souza", "c": "Ana_Souza", "t": "oi"}],
            "feed": [{"n": "Ana_Souza", "t": "bom dia"}]},
            "eco": {"items": {"agua": {"name": "Água", "use": {"thirst": 30}}},
            "groups": {"Policia": {"police": true}}},
            "mdt": {"name": "Ana_Souza", "wanted": true, "plates": ["A"],
            "records": [{"k": "Multa", "t": "x", "by": "Pol_Icial", "at": 0}]},
            "typed": "Ana_Souza", "name": "Carlos_Silva"})",
        R"({"rec": {"items": [1], "org": {"name": 3, "online": {"a": 1}}, "inbox": [1, {"f": 2}],
            "feed": "x", "groups": [1], "hunger": "full", "max_weight": -1},
            "mdt": {"plates": [1, null], "records": [1, {"at": "x"}, {"at": 1e300}]},
            "typed": "\u0000\u001b[2J\u202e", "name": ""})",
    };
    for (const char* s : seeds)
        add(reinterpret_cast<const uint8_t*>(s), std::string_view(s).size());
}
