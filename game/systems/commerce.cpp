// The shop and the bank, the paint colours, and the two vehicle effects. The garage, dealer and
// paint shop cards are in commerce_vehicles.cpp.
#include "game/systems/commerce.h"

#include <climits>
#include <cmath>

#include <fmt/format.h>

#include "engine/ui/font.h"
#include "engine/ui/widgets.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "game/records/account.h"
#include "game/records/action.h"
#include "game/systems/panel_host.h"
#include "game/systems/panel_widgets.h"
#include "game/vehicles/driving.h"

namespace vel::commerce {

namespace {

using W = PanelWidgets;

// fill_bank makes one button per entry, in this order. A press only writes the plain digits into
// the amount field; nothing is sent until one of the action buttons is pressed.
constexpr int64_t QUICK_AMOUNTS[] = {100, 500, 1000, 5000, 10000};

}  // namespace

std::optional<int64_t> whole_number(const Json& v) {
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Out of range (or NaN) is not a number we could show or send.
        if (!(d > -9.2e18 && d < 9.2e18)) return std::nullopt;
        // The cast is defined only because the test above kept d inside int64_t, whose limit is
        // about 9.22e18. It cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
        return int64_t(d);
    }
    return std::nullopt;
}

const Json& account_list(const Json& rec, std::string_view key) {
    // One static array answers every failed lookup, so the returned reference never points at a
    // temporary. Otherwise the reference points into rec and is good only while that record stays
    // unchanged.
    static const Json empty = Json::array();
    const Json& v = json_at(rec, key);
    return v.is_array() ? v : empty;
}

std::string trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t b = 0, e = s.size();
    // Both loops stop where b meets e, so text made only of blanks gives an empty string. For " ab
    // " b stops at 1 and e at 3, which leaves "ab".
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

std::optional<glm::vec3> paint_rgb(const Json& eco, int64_t index) {
    const Json& paints = json_at(eco, "paints");
    // The sign is tested before the cast to unsigned, where -1 would become a huge index. The
    // index can come straight from a car's record, so both ends need the check.
    if (!paints.is_array() || index < 0 || uint64_t(index) >= paints.size()) return std::nullopt;
    const Json& entry = paints[size_t(index)];
    if (!entry.is_array() || entry.size() < 2) return std::nullopt;
    const Json& rgb = entry[1];
    if (!rgb.is_array() || rgb.size() != 3) return std::nullopt;
    glm::vec3 c;
    for (int i = 0; i < 3; ++i) {
        if (!rgb[size_t(i)].is_number()) return std::nullopt;
        const double v = rgb[size_t(i)].get<double>();
        // One bad component rejects the whole colour, so a caller never gets a half-filled vector.
        // The values are not clamped to 0..1.
        if (!std::isfinite(v)) return std::nullopt;
        c[i] = float(v);
    }
    return c;
}

// Used where some colour must be shown whatever the file holds: a broken entry still gives a tile
// to press or a car to bring out.
glm::vec3 paint_color(const Json& eco, int64_t index) {
    return paint_rgb(eco, index).value_or(FALLBACK_PAINT);
}

// Broken entries are counted too. The cards use the position in this list as the paint index they
// send, so leaving one out here would shift the others.
size_t paint_count(const Json& eco) {
    const Json& paints = json_at(eco, "paints");
    return paints.is_array() ? paints.size() : 0;
}

// Name and colour are read apart: an entry with a broken colour still gives its name, and one
// without a name can still give its colour.
std::string paint_name(const Json& eco, int64_t index) {
    const Json& paints = json_at(eco, "paints");
    if (!paints.is_array() || index < 0 || uint64_t(index) >= paints.size()) return {};
    const Json& entry = paints[size_t(index)];
    if (!entry.is_array() || entry.empty() || !entry[0].is_string()) return {};
    return entry[0].get<std::string>();
}

// The weights add up to 1, so white gives 1 and black 0. The fallback paint gives about 0.017 +
// 0.229 + 0.045 = 0.29, well under 0.6, and so takes a white label.
float luminance(const glm::vec3& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

// Only the type is checked here. An index that no paint has, such as 99 in a short list, passes
// through, and paint_color replaces it with the fallback.
int64_t car_paint(const Json& car) {
    const Json& p = json_at(car, "paint");
    return whole_number(p).value_or(2);
}

void fill_shop(PanelHost& host, VBoxContainer& content) {
    const ProfileStore& store = host.profile();
    const std::string& key = host.panel_arg();
    const Json& shop = json_at(json_at(store.eco, "shops"), key);
    const Json& items = json_at(shop, "items");
    // A panel argument that names no shop, or a shop without a map from item id to price, leaves
    // the card empty.
    if (!items.is_object()) return;
    for (const auto& [id, price_value] : items.items()) {
        // A price we cannot read is an item the shop does not really sell.
        const auto price = whole_number(price_value);
        if (!price) continue;
        const Json item = store.item(id);
        HBoxContainer* row = W::row(content);
        W::icon(*row, host._item_icon(id), 52);
        VBoxContainer* texts = W::text_column(*row);
        // The price comes from the shop's map, but name, description and weight come from the
        // item's own entry; without a name there, the id is shown.
        texts->add(W::text(json_str(item, "name", id), 17, true));
        auto line = W::text(
            fmt::format("{}  •  {:.2f} kg", json_str(item, "desc"), json_real(item, "weight", 0.0)),
            13, false, CustomMenu::MUTED);
        // Clipped to the row's width, so a long description never widens the card; a clipped
        // label asks for no height of its own, so it keeps one line's.
        line->clip_text = true;
        if (FontRef f = line->used_font())
            line->set_custom_minimum_size({0, f->metrics(line->font_size).line_height});
        texts->add(std::move(line));

        auto cost = W::text(ProfileStore::fmt(*price), 17, true, CustomMenu::JRED);
        cost->v_size_flags = SIZE_SHRINK_CENTER;
        row->add(std::move(cost));
        for (int qty : {1, 5}) {
            auto b = qty == 1 ? W::_accent_button("Comprar", 15) : W::_soft_button("x5", 15);
            b->set_custom_minimum_size({qty == 1 ? 96.0f : 52.0f, 44});
            b->v_size_flags = SIZE_SHRINK_CENTER;
            // key is a reference to the panel argument, but the capture copies the string, so the
            // button keeps the shop it was built for. The request carries no price: what was shown
            // is not what decides the cost.
            b->pressed.connect([&host, key, id = id, qty] {
                host.request(Json{{"a", "buy"}, {"shop", key}, {"item", id}, {"qty", qty}});
            });
            row->add(std::move(b));
        }
    }
}

void fill_bank(PanelHost& host, VBoxContainer& content) {
    const Json& rec = host.profile().account;
    auto* stats = content.emplace<HBoxContainer>("Balances");
    stats->separation = 10;
    stats->add(W::_stat_box("Saldo no banco", ProfileStore::fmt(account_bank(rec))));
    stats->add(W::_stat_box("Carteira", ProfileStore::fmt(account_wallet(rec))));

    content.add(W::text("Valor", 14, true, CustomMenu::MUTED));
    // The card owns the field and the callbacks below keep only a plain pointer to it. This holds
    // because field and buttons live in the same content and go together. Deposit, withdrawal and
    // transfer all read this one field.
    LineEdit* amount = content.add(W::_line_edit("0"));
    amount->set_name("Amount");
    auto* quick = content.emplace<HBoxContainer>("Quick");
    quick->separation = 8;
    for (int64_t v : QUICK_AMOUNTS) {
        auto b = W::_soft_button(ProfileStore::fmt(v), 15);
        b->h_size_flags = SIZE_EXPAND_FILL;
        b->pressed.connect([amount, v] { amount->set_text(std::to_string(v)); });
        quick->add(std::move(b));
    }
    auto* moves = content.emplace<HBoxContainer>("Moves");
    moves->separation = 10;
    for (bool deposit : {true, false}) {
        auto b = deposit ? W::_accent_button("Depositar") : W::_soft_button("Sacar");
        b->h_size_flags = SIZE_EXPAND_FILL;
        b->pressed.connect([&host, amount, deposit] {
            // The text is read at the press, not when the card is built, and no balance is checked
            // here: the server accepts or refuses.
            host.request(Json{{"a", deposit ? "deposit" : "withdraw"},
                              {"amount", parse_amount_text(amount->text())}});
        });
        moves->add(std::move(b));
    }

    content.add(W::text("Transferir para (Nome_Sobrenome)", 14, true, CustomMenu::MUTED));
    LineEdit* to = content.add(W::_line_edit("Nome_Sobrenome"));
    to->set_name("TransferTo");
    auto send = W::_accent_button("Transferir");
    send->pressed.connect([&host, amount, to] {
        host.request(Json{{"a", "transfer"},
                          {"to", trimmed(to->text())},
                          {"amount", parse_amount_text(amount->text())}});
    });
    content.add(std::move(send));
    content.add(
        W::text("Depósito e saque só no banco ou no caixa eletrônico das lojas. "
                "Transferência funciona em qualquer lugar.",
                13, false, CustomMenu::MUTED, true));
}

void vehicle_out(PanelHost& host, int64_t index) {
    Driving* driving = host.driving();
    // Keys are ints; an index beyond them names no car of any record.
    if (!driving || index < 0 || index > INT_MAX) return;
    const Json& cars = account_list(host.profile().account, "vehicles");
    int64_t paint = 2;
    // An index past the end of the record's list is not refused: the car still comes out, in the
    // colour of paint 2.
    if (uint64_t(index) < cars.size()) paint = car_paint(cars[size_t(index)]);
    driving->spawn_owned(int(index), "gol", paint_color(host.profile().eco, paint));
}

void vehicle_in(PanelHost& host, int64_t index) {
    Driving* driving = host.driving();
    // Without the range test the cast could turn a large index into another car's key: 4294967296
    // would become 0 and put the first car away.
    if (!driving || index < INT_MIN || index > INT_MAX) return;
    driving->remove_owned(int(index));
}

}  // namespace vel::commerce
