// Feeds health and jobs arbitrary effects, records and economy files, and presses every button
// they show: the input is JSON text {"rec": record, "eco": economy, "fx": [effects maps...],
// "dt": seconds per step, "job": a spot's job id}; whatever parses is used as it is, wrong
// types included. The scene lives across inputs, so states carry over as in a session.
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/core/profile.h"
#include "tests/game/systems/health_scene.h"

using namespace vel;

namespace {

void press_all(Node& under) {
    std::vector<Button*> buttons;
    for (const std::string& t : test::texts_of(under))
        test::collect_buttons(under, t, buttons);
    for (Button* b : buttons)
        b->pressed.emit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    struct State {
        test::HealthScene scene;
        Health health{scene.host};
        Jobs jobs{scene.host};
        double now_ms = 0;
    };
    static State* st = [] {
        Game().start();
        auto* s = new State();
        s->jobs.setup();
        return s;
    }();
    const std::optional<Json> input = test::take_fuzz_record(data, size);
    if (!input) return 0;
    const Json& doc = *input;
    const double dt = json_real(doc, "dt", 1.0);
    const Json& fx = json_at(doc, "fx");
    const std::vector<Json> steps = fx.is_array() ? fx.get<std::vector<Json>>() : std::vector{fx};
    for (const Json& f : steps) {
        test::apply_effects(st->health, st->jobs, f);
        st->health.countdown(dt);
        st->now_ms += dt * 1000.0;
        st->jobs.checkpoint(st->now_ms);
    }
    // The death screen's buttons (the hospital only once the countdown is over).
    if (Control* screen = st->health.unconscious()) press_all(*screen);
    st->health.countdown(dt);

    st->scene.host.clear_content();
    st->scene.host.open("spawn");
    st->health.fill_spawn(*st->scene.host.content);
    press_all(*st->scene.host.content);
    st->scene.host.clear_content();

    st->jobs.spot_button(json_str(doc, "job"))->pressed.emit();
    st->jobs.marker_title(json_str(doc, "job"));
    st->scene.host.sent.clear();
    st->scene.host.notices.clear();
    return 0;
}

extern "C" void velmora_fuzz_seeds(void (*add)(const uint8_t*, size_t)) {
    const char* seeds[] = {
        R"({"rec": {"last_pos": [1, 2, 3], "house": {"id": "h", "pos": [4, 5, 6]}},
            "eco": {"jobs": [{"id": "a", "name": "A", "route": [[0, 0, 0], [9, 0, 9]]},
                             {"id": "r", "race": true, "timer": 60, "route": [[1, 0, 1]]}]},
            "fx": [{"damage": 120}, {"cuffed": true, "hood": true}, {"job": {"id": "a", "idx": 1}},
                   {"revive": true, "teleport": [5, 5, 5]}, {"cuffed": false, "hood": false},
                   {"job": {}}], "dt": 31, "job": "r"})",
        R"({"rec": {"last_pos": [1e308, -1e308, 0], "house": {"pos": "x"}},
            "eco": {"jobs": [{"id": "a", "route": [[1e308, 0, -1e308], "p"]}, 5]},
            "fx": [{"health": -1e308, "armor": 1e308}, {"teleport": [1e300, 0, 0]},
                   {"job": {"id": "a", "idx": -9223372036854775807, "earned": 1e300}},
                   {"work_vehicle": true, "revive": null}], "dt": -5})",
        R"({"fx": {"damage": "x", "hood": 1, "cuffed": "yes", "job": [1, 2]}, "dt": 1e308})",
    };
    for (const char* s : seeds)
        add(reinterpret_cast<const uint8_t*>(s), std::string_view(s).size());
}
