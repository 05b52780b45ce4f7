// The car cards: the garage (out and in, finding a car on the GPS), the dealer's colour grid and
// the paint shop's swatches.
#include <fmt/format.h>

#include "engine/ui/widgets.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "game/custom/ui_kit.h"
#include "game/hud/gps.h"
#include "game/systems/commerce.h"
#include "game/systems/panel_host.h"
#include "game/systems/panel_widgets.h"
#include "game/vehicles/driving.h"

namespace vel::commerce {

namespace {

using W = PanelWidgets;

Color to_color(const glm::vec3& c) {
    // A paint stores three components, so alpha is fixed at 1 and the tile is opaque.
    return Color(c.r, c.g, c.b, 1);
}

// A plate from the record, "-" when it has none we can show.
std::string plate_of(const Json& car) {
    const Json& p = json_at(car, "plate");
    // The type is tested first because get_ref throws on a value that is not a string; it then
    // looks at the text without copying it.
    return p.is_string() && !p.get_ref<const std::string&>().empty() ? p.get<std::string>() : "-";
}

// A coloured tile button: the fill, lightened under the pointer and darkened when pressed,
// with a frame (its own while idle, `active` on hover and press).
std::unique_ptr<Button> colour_button(std::string text, Color fill, Color frame, float frame_w,
                                      Color active, float active_w, float radius) {
    auto b = std::make_unique<Button>(std::move(text));
    b->style[0] = UIKit::sb(fill, radius, frame, frame_w);
    b->style[1] = UIKit::sb(fill.lightened(0.1f), radius, active, active_w);
    b->style[2] = UIKit::sb(fill.darkened(0.1f), radius, active, active_w);
    // The fourth slot shares the idle style, so a button in that state looks the same as one at
    // rest.
    b->style[3] = b->style[0];
    // With no focus style and focus switched off, a tile never draws a second frame around its
    // own, which fill_paint needs to mark the current colour.
    b->style_focus = nullptr;
    b->set_focusable(false);
    b->font = UIKit::font("body_bold");
    return b;
}

}  // namespace

// Builds one row per car. The position in the record's list is the car's identity throughout: it
// goes out as "vehicle" in the requests and is the key into the driving subsystem's owned cars.
void fill_garage(PanelHost& host, VBoxContainer& content) {
    const ProfileStore& store = host.profile();
    const Json& cars = account_list(store.account, "vehicles");
    const Json& models = json_at(store.eco, "vehicles");
    bool any = false;
    for (size_t i = 0; i < cars.size(); ++i) {
        const Json& car = cars[i];
        if (!car.is_object()) continue;  // the other cars keep their indices
        any = true;
        const bool out = json_bool(car, "out");
        // A record without a readable model still shows its car, under "-".
        const std::string model = json_str(car, "model", "-");
        HBoxContainer* row = W::row(content);

        W::icon(*row, host._menu_icon("garagem"), 40)->color = CustomMenu::JRED;
        VBoxContainer* texts = W::text_column(*row);
        // The model id is looked up in the economy's vehicles for a display name; an id that is
        // not listed there is shown as it stands.
        texts->add(W::text(json_str(json_at(models, model), "name", model), 17, true));
        texts->add(
            W::text(fmt::format("Placa {}  •  {}", plate_of(car), out ? "Na rua" : "Guardado"), 14,
                    false, CustomMenu::MUTED));

        const int key = int(i);
        Driving* driving = host.driving();
        // The record saying "out" is not enough: the car must also exist in the world to have a
        // position. The order of the tests matters, as driving may be null.
        if (out && driving && driving->owned.count(key)) {
            auto find = W::_soft_button("Localizar", 15);
            find->v_size_flags = SIZE_SHRINK_CENTER;
            find->pressed.connect([&host, key] {
                // The car may have gone since the card was built.
                Driving* d = host.driving();
                Gps* gps = host.gps();
                if (!d || !gps) return;
                auto it = d->owned.find(key);
                if (it == d->owned.end() || !it->second) return;
                const glm::vec3 p = it->second->global_position();
                // The GPS takes the ground position with z negated: a car at x 10, z -25 is marked
                // at (10, 25).
                gps->set_waypoint({p.x, -p.z});
                host.notify("Veículo marcado no GPS.", proto::NOTICE_OK);
            });
            row->add(std::move(find));
        }
        auto act = out ? W::_soft_button("Guardar", 15) : W::_accent_button("Retirar", 15);
        act->set_custom_minimum_size({96, 44});
        act->v_size_flags = SIZE_SHRINK_CENTER;
        // out is captured by value, so a press sends the action the button's label named, even if
        // the record has changed since the card was built.
        act->pressed.connect([&host, key, out] {
            host.request(Json{{"a", out ? "garage_in" : "garage_out"}, {"vehicle", key}});
        });
        row->add(std::move(act));
    }
    // Also reached when the list has entries but none of them is an object, since any is set only
    // for cars that got a row.
    if (!any) content.add(W::text("Você não tem veículos.", 16, true, CustomMenu::MUTED));
    content.add(W::text("Retire e guarde o veículo perto de uma garagem (ícone P no mapa).", 13,
                        false, CustomMenu::MUTED, true));
}

void fill_dealer(PanelHost& host, VBoxContainer& content) {
    const Json& eco = host.profile().eco;
    const Json& gol = json_at(json_at(eco, "vehicles"), "gol");
    // A price that cannot be read shows as 0, and the colour tiles below are offered all the same.
    content.add(W::_stat_box(json_str(gol, "name", "Gol"),
                             ProfileStore::fmt(whole_number(json_at(gol, "price")).value_or(0))));
    auto* grid = content.emplace<GridContainer>(4, "Paints");
    grid->h_separation = grid->v_separation = 10;
    const size_t n = paint_count(eco);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec3 rgb = paint_color(eco, int64_t(i));
        // The idle frame is transparent and has no width, so a tile shows plain colour until the
        // pointer brings up the red frame of width 3.
        auto b = colour_button(paint_name(eco, int64_t(i)), to_color(rgb), Color(0, 0, 0, 0), 0,
                               CustomMenu::JRED, 3, 10);
        b->font_size = 15;
        // Keeps the paint's name readable on its own colour: a grey of 0.5 has luminance 0.5 and
        // gets white text, one of 0.9 gets the accent's text colour.
        b->set_font_color(luminance(rgb) < 0.6f ? COLOR_WHITE : CustomMenu::ON_ACCENT);
        b->set_custom_minimum_size({130, 64});
        // A press sends the purchase at once, with no question in between. The loop index is the
        // paint index, which is why the loop runs over broken entries as well.
        b->pressed.connect([&host, i] {
            host.request(Json{{"a", "buy_vehicle"}, {"model", "gol"}, {"paint", int64_t(i)}});
        });
        grid->add(std::move(b));
    }
    content.add(W::text("Toque na cor para comprar. O carro vai para a sua garagem.", 13, false,
                        CustomMenu::MUTED, true));
}

void fill_paint(PanelHost& host, VBoxContainer& content) {
    const ProfileStore& store = host.profile();
    const Json& cars = account_list(store.account, "vehicles");
    const size_t n = paint_count(store.eco);
    for (size_t i = 0; i < cars.size(); ++i) {
        const Json& car = cars[i];
        // Skipped without renumbering: i must stay the position in the record, because the repaint
        // request names the car by it.
        if (!car.is_object()) continue;
        content.add(W::text(fmt::format("Gol  •  placa {}", plate_of(car)), 16, true));
        auto* swatches = content.emplace<FlowContainer>("Swatches");
        swatches->h_separation = swatches->v_separation = 8;
        const int64_t current = car_paint(car);
        for (size_t p = 0; p < n; ++p) {
            // A car whose paint index lies outside the list matches no swatch, so its row has none
            // marked.
            const bool on = int64_t(p) == current;
            // The current colour has the same red frame of width 3 at rest, under the pointer and
            // when pressed, so hovering never makes it look unselected. The others have a thin
            // white frame that only grows more opaque.
            auto b = colour_button({}, to_color(paint_color(store.eco, int64_t(p))),
                                   on ? CustomMenu::JRED : Color(1, 1, 1, 0.25f), on ? 3 : 1,
                                   on ? CustomMenu::JRED : Color(1, 1, 1, 0.6f), on ? 3 : 1, 6);
            b->set_custom_minimum_size({48, 40});
            b->set_name(on ? "Current" : "Swatch");
            b->pressed.connect([&host, i, p] {
                host.request(
                    Json{{"a", "repaint"}, {"vehicle", int64_t(i)}, {"paint", int64_t(p)}});
            });
            swatches->add(std::move(b));
        }
    }
}

}  // namespace vel::commerce
