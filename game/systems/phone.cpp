// The phone body and its app grid, and what the apps share: police membership, the nearest
// other player and the sending of typed texts.
#include "game/systems/phone.h"

#include <ctime>

#include <fmt/format.h>

#include "engine/os/device.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/widgets.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "game/custom/ui_kit.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/systems/panel_host.h"
#include "game/systems/panel_widgets.h"
#include "game/systems/phone_text.h"

namespace vel {

// The kind does three jobs in build_phone: it names the grid cell, picks the icon and is what
// host_.open gets. Players outside the police are shown size() - 1 entries, so "mdt" has to stay
// last: an entry put after it would be hidden from them and the MDT shown instead. The array size
// must follow the list, since missing initialisers would leave entries with an empty kind.
const std::array<Phone::App, 12> Phone::APPS = {{
    {"mensagens", "Mensagens"},
    {"twitter", "Twitter"},
    {"banco", "Banco"},
    {"garagem", "Garagem"},
    {"mapa", "Mapa"},
    {"mochila", "Mochila"},
    {"faccao", "Facção"},
    {"ajuda", "Ajuda"},
    {"documentos", "RG"},
    {"status", "Status"},
    {"config", "Ajustes"},
    {"mdt", "MDT"},
}};

namespace {

// Black at 35 % over the whole screen: takes every touch, and a press on it (outside the
// phone body, which stops its own) closes the phone.
class PhoneDimmer : public ColorRect {
  public:
    PhoneDimmer(PanelHost& host) : ColorRect(Color(0, 0, 0, 0.35f), "PhoneDim"), host_(host) {
        mouse_filter = MouseFilter::Stop;
        ignore_touch_mouse = true;
    }
    // A mouse press flagged from_touch does not count, so a tap closes the phone through its
    // TouchPress and not a second time. Releases and moves close nothing, but still return true.
    bool gui_input(const InputEvent& ev, glm::vec2) override {
        const bool press = ev.type == InputType::TouchPress ||
                           (ev.type == InputType::MouseButton && ev.pressed && !ev.from_touch);
        if (press) host_.close();  // the host frees the phone after this event
        return true;
    }

  private:
    PanelHost& host_;
};

// Hours and minutes are padded to two digits, so five past nine reads "09:05". When the local time
// can't be had, dashes stand in. The text is made once per build_phone call and does not tick
// afterwards.
std::string clock_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return "--:--";
    return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
}

}  // namespace

// The host is kept by reference, so it has to outlive the phone.
Phone::Phone(PanelHost& host) : host_(host) {}

Control* Phone::build_phone(Control& parent) {
    using W = PanelWidgets;
    auto* dim = parent.emplace<PhoneDimmer>(host_);
    dim->set_anchors_and_offsets_preset(LayoutPreset::FullRect);

    auto style = UIKit::sb(Color::hex("#0A0C10"), 38, Color::hex("#5B616B"), 4);
    auto* body = dim->emplace<Panel>(style, "PhoneBody");
    body->mouse_filter = MouseFilter::Stop;
    // A phone's notch or rounded corner may take the right edge: the body stays clear of it.
    const CanvasLayer* layer = parent.canvas_layer();
    // Dividing by the content scale brings the inset into the units of the offsets below; without
    // a layer the scale counts as 1. An inset of 80 at scale 2 gives 24 + 40 = 64, so the body
    // runs from 354 to 64 left of the screen's right edge.
    const float right =
        EDGE_MARGIN + os::safe_insets().right / (layer ? layer->content_scale() : 1);
    // Both horizontal anchors sit on the right edge and both vertical ones at mid-height, so the
    // offsets alone set the size: 290 by 600 on any screen.
    body->set_anchors(1, 0.5f, 1, 0.5f);
    body->set_offsets(-right - BODY_WIDTH, -BODY_HEIGHT / 2, -right, BODY_HEIGHT / 2);
    body->clip_contents = true;

    auto* stack = UIKit::inset_stack(*body, 14, 14, 14, 14, 6);

    auto* bar = stack->emplace<HBoxContainer>("StatusBar");
    auto clock = W::text(clock_text(), 14, true);
    clock->h_size_flags = SIZE_EXPAND_FILL;
    bar->add(std::move(clock));
    bar->add(W::text("SOLVARA 5G", 12, true, CustomMenu::MUTED));

    stack->emplace<Control>("Gap")->set_custom_minimum_size({0, 18});
    const std::string& name = host_.net().my_name;
    // Before the session has a name the greeting stands alone, without a comma. A name is cut to
    // its first part and 24 letters, and the label clips what is still too wide.
    auto hello = W::text(
        name.empty() ? "Olá" : fmt::format("Olá, {}", phone::shown(phone::first_name(name), 24)),
        26, true);
    hello->clip_text = true;
    hello->set_custom_minimum_size({0, 34});
    stack->add(std::move(hello));
    stack->add(W::text(fmt::format("Carteira {}", ProfileStore::fmt(host_.profile().money())), 15,
                       true, CustomMenu::JRED));
    stack->emplace<Control>("Gap")->set_custom_minimum_size({0, 16});

    auto* grid = stack->emplace<GridContainer>(GRID_COLUMNS, "Apps");
    grid->h_separation = 2;
    grid->v_separation = 14;
    // Police get 12 cells, three full rows of four; others get 11. Membership is read while
    // building, so a change of groups shows the next time the phone is built.
    const size_t shown = is_police() ? APPS.size() : APPS.size() - 1;
    for (size_t i = 0; i < shown; ++i) {
        const App& app = APPS[i];
        auto* cell = grid->emplace<VBoxContainer>(std::string(app.kind));
        cell->separation = 5;
        cell->h_size_flags = SIZE_EXPAND_FILL;
        auto button = W::_accent_button("");
        // Four buttons of 56 and three gaps of 2 need 230 of the body's 290, so a larger APP_SIDE
        // or more columns must be checked against that width.
        button->set_custom_minimum_size({APP_SIDE, APP_SIDE});
        button->h_size_flags = SIZE_SHRINK_CENTER;
        button->icon = host_._menu_icon(std::string(app.kind));
        button->icon_max_width = 34;
        button->icon_modulate[0] = button->icon_modulate[1] = button->icon_modulate[2] =
            CustomMenu::ON_ACCENT;
        // The lambda holds its own string of the kind and the phone's this pointer, so the Phone
        // must live as long as its buttons can be pressed.
        button->pressed.connect([this, kind = std::string(app.kind)] { host_.open(kind); });
        cell->add(std::move(button));
        // Clipped, so that every column has the same width whatever its caption.
        auto caption = W::text(std::string(app.caption), 11, true);
        caption->h_align = HAlign::Center;
        caption->clip_text = true;
        caption->set_custom_minimum_size({0, 16});
        cell->add(std::move(caption));
    }

    // The spacer takes the height left over, which keeps the home bar at the bottom whether the
    // grid is full or not.
    stack->emplace<Control>("Spacer")->v_size_flags = SIZE_EXPAND_FILL;
    auto* home = stack->emplace<Panel>(UIKit::sb(Color::hex("#5B616B"), 3), "HomeBar");
    home->set_custom_minimum_size({96, 5});
    home->h_size_flags = SIZE_SHRINK_CENTER;
    home->mouse_filter = MouseFilter::Ignore;
    return dim;
}

// A player is police when one of the account's group keys is flagged "police" in the economy file.
// The values stored under the account's keys play no part, and groups that are not an object mean
// no.
bool Phone::is_police() const {
    const Json& groups = json_at(host_.profile().account, "groups");
    if (!groups.is_object()) return false;
    const Json& known = json_at(host_.profile().eco, "groups");
    for (auto it = groups.begin(); it != groups.end(); ++it)
        if (json_bool(json_at(known, it.key()), "police")) return true;
    return false;
}

// The search starts with best_d at GIVE_RANGE and the comparison is strict, so somebody exactly
// 5.0 away is out of reach. With others at 6, 3 and 2 the result is the one at 2. Id 0 is skipped
// because it is the answer for nobody.
uint16_t Phone::nearest_other() const {
    NetSession& net = host_.net();
    // The host's player comes first and the session's local player is the fallback; with neither
    // there is no position to measure from.
    const Player* me = host_.player() ? host_.player() : net.local_player();
    if (!me) return 0;
    const glm::vec3 p = me->global_position();
    uint16_t best = 0;
    double best_d = GIVE_RANGE;
    for (const auto& [id, other] : net.others) {
        if (id == 0 || id == net.my_id) continue;
        const double d = glm::length(glm::dvec3(other.position) - glm::dvec3(p));
        if (d < best_d) {  // strictly nearer: on a tie the one found first stays
            best = id;
            best_d = d;
        }
    }
    return best;
}

bool Phone::_send_text(Json request, const std::string& key, const std::string& typed,
                       size_t max_chars, const std::string& too_long) {
    // Cleaning comes before counting, so control characters don't use up the limit. Exactly
    // max_chars letters still pass: with 200, a text of 200 is sent and one of 201 is refused with
    // the notice.
    std::string text = phone::clean_text(typed);
    if (phone::letters(text) > max_chars) {
        host_.notify(too_long, proto::NOTICE_ERROR);
        return false;
    }
    // The request was taken by value, so the text is added to this call's own copy. The result is
    // then whatever the host answers to the request.
    request[key] = std::move(text);
    return host_.request(request);
}

}  // namespace vel
