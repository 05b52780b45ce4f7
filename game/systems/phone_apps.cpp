// The phone's apps: the content of their cards, read from the account record, the economy
// file and the session, with every press a request through the host.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/ui/widgets.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "game/custom/ui_kit.h"
#include "game/hud/hud.h"
#include "game/net/net.h"
#include "game/records/account.h"
#include "game/records/action.h"
#include "game/systems/commerce.h"
#include "game/systems/panel_host.h"
#include "game/systems/panel_widgets.h"
#include "game/systems/phone.h"
#include "game/systems/phone_text.h"

#ifndef VELMORA_VERSION
// Fallback for builds that define no version of their own; the settings card shows it.
#define VELMORA_VERSION "1.0"
#endif

namespace vel {

using W = PanelWidgets;

namespace {

const Color GREEN = Color::hex("#3DDC84");
const Color ORANGE = Color::hex("#F5A623");
const size_t NAME_SHOWN = 40;  // letters of a name from a record

// A button whose face is a box of widgets (a message bubble): it is as large as what it holds.
class BoxButton : public Button {
  public:
    // The base button gets no text, as the inner box carries the face. Style slots 1 and 2 share
    // the hover look, and the box ignores the mouse so that it doesn't take presses meant for the
    // button around it.
    explicit BoxButton(StyleBoxRef normal, StyleBoxRef hover) : Button("", "BoxButton") {
        style[0] = normal;
        style[1] = style[2] = hover;
        style_focus = nullptr;
        set_focusable(false);
        inner = emplace<VBoxContainer>("Inner");
        inner->separation = 3;
        inner->mouse_filter = MouseFilter::Ignore;
    }
    VBoxContainer* inner;
    static constexpr float PAD_X = 14, PAD_Y = 10;
    // The padding counts on both sides: contents of 200 by 40 ask for a button of 228 by 60.
    // layout_children takes the same padding off again, so the two must keep using the same
    // constants.
    glm::vec2 get_minimum_size() const override {
        return inner->combined_minimum_size() + glm::vec2(2 * PAD_X, 2 * PAD_Y);
    }
    // The box starts at the padding and gets what is left of the button. The maximum with 0 keeps
    // its size from going negative while the button is smaller than its own padding, as it may be
    // before a first layout.
    void layout_children() override {
        fit_child_in_rect(*inner,
                          Rect2({PAD_X, PAD_Y},
                                glm::max(size() - glm::vec2(2 * PAD_X, 2 * PAD_Y), glm::vec2(0))));
    }
};

// "%d%%" of the whole percentage of a fraction (clamped to 0..1).
std::string percent(double fraction) {
    if (!(fraction > 0)) fraction = 0;  // NaN too
    // The small addition makes up for binary rounding before the floor: 0.29 * 100 comes out just
    // under 29 and would read "28%". Rounding down otherwise means that 0.999 shows 99% and not a
    // full 100%.
    return fmt::format("{}%", int(std::floor(std::min(fraction, 1.0) * 100 + 1e-6)));
}

// Kilograms from a record or the economy file, held to what a label can show.
double shown_kg(double kg) {
    // The finite test comes first because clamp would hand a NaN straight back.
    return std::isfinite(kg) ? std::clamp(kg, -1e6, 1e6) : 0.0;
}

// The entries of a record's list, at most Phone::LIST_SHOWN of them (a list of another type
// shows nothing).
template <class F>
void each_shown(const Json& list, F&& f) {
    if (!list.is_array()) return;
    size_t n = 0;
    for (const Json& e : list) {
        // The count is compared before it grows, so f runs for entries 1 to 100 and the loop ends
        // at the 101st. Entries that f itself passes over still use up a place.
        if (n++ == Phone::LIST_SHOWN) break;
        f(e);
    }
}

// A row of buttons sharing the width.
HBoxContainer* button_row(VBoxContainer& content) {
    auto* row = content.emplace<HBoxContainer>("Buttons");
    row->separation = 10;
    return row;
}
// Returns the plain pointer that the row hands back, so callers can connect the press after
// ownership of the button has moved to the row.
Button* add_shared(HBoxContainer& row, std::unique_ptr<Button> b) {
    b->h_size_flags = SIZE_EXPAND_FILL;
    return row.add(std::move(b));
}

// A stat box whose texts come from a record: they wrap instead of widening the row.
std::unique_ptr<Control> record_stat_box(const std::string& caption, const std::string& value) {
    auto box = W::_stat_box(caption, value);
    // The box comes finished from W::_stat_box, so its labels are found by walking the tree with a
    // stack of nodes still to visit. The plain pointers hold because box owns the tree until it is
    // returned.
    std::vector<Node*> todo{box.get()};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (auto* l = dynamic_cast<Label*>(n)) l->autowrap = true;
        for (const auto& c : n->children())
            todo.push_back(c.get());
    }
    return box;
}

Label* caption(VBoxContainer& content, const std::string& s) {
    return content.add(W::text(s, 15, true, CustomMenu::MUTED));
}

Label* hint(VBoxContainer& content, const std::string& s) {
    return content.add(W::text(s, 14, false, CustomMenu::MUTED, true));
}

}  // namespace

// --- backpack ---

void Phone::fill_backpack(VBoxContainer& content) {
    // The card is built in three steps: the weight bar, the grid of items, then the detail of the
    // selected one. An empty bag stops after the bar, so the code below the early return can count
    // on at least one item.
    ProfileStore& game = host_.profile();
    const Json& rec = game.account;
    const double weight = shown_kg(json_real(rec, "weight", 0));
    const double max_weight = shown_kg(account_max_weight(rec));
    // The floor of 0.1 applies to the division alone, so a maximum of 0 does not divide by zero
    // while the text still shows it. 12.5 of 30 kg fills the bar to about 0.42 and reads "12.5 /
    // 30 kg".
    content.add(W::_bar_row("Peso", weight / std::max(max_weight, 0.1),
                            fmt::format("{:.1f} / {:.0f} kg", weight, max_weight),
                            CustomMenu::JRED));

    // Items in record order; an entry that is not a positive count is not in the backpack.
    const Json& bag = game.items();
    // The limit is on items kept, not on entries visited, so skipped entries don't push real items
    // out of the grid.
    std::vector<std::pair<std::string, int64_t>> items;
    for (auto it = bag.begin(); it != bag.end() && items.size() < LIST_SHOWN; ++it)
        if (int64_t n = bag_count(bag, it.key()); n > 0) items.emplace_back(it.key(), n);
    if (items.empty()) {
        content.add(W::text("Sua mochila está vazia.", 16, false, CustomMenu::MUTED));
        return;
    }
    bool found = false;
    for (const auto& [id, n] : items)
        found = found || id == selected_;
    // The selection outlives a rebuild, but its item may be gone by then, for instance after the
    // last one was dropped, or it may have been cleared. Falling back to the first item means that
    // selected_ names a shown item from here on, which the detail box relies on.
    if (!found) selected_ = items.front().first;

    auto* grid = content.emplace<GridContainer>(BACKPACK_COLUMNS, "Tiles");
    grid->h_separation = grid->v_separation = 8;
    for (const auto& [id, count] : items) {
        const bool sel = id == selected_;
        const Json item = game.item(id);
        auto tile = std::make_unique<Button>("", "Tile");
        tile->style[0] =
            sel ? UIKit::sb(CustomMenu::JRED.with_alpha(0.22f), 12, CustomMenu::JRED, 2)
                : UIKit::sb(CustomMenu::SOFT, 12, CustomMenu::SOFT2, 1);
        // The selected tile keeps one face in these states, so the highlight does not change under
        // the pointer.
        tile->style[1] = tile->style[2] =
            sel ? tile->style[0] : UIKit::sb(CustomMenu::SOFT2, 12, CustomMenu::SOFT2, 1);
        tile->style_focus = nullptr;
        tile->set_focusable(false);
        tile->set_custom_minimum_size({TILE_WIDTH, TILE_HEIGHT});
        tile->clip_contents = true;
        auto* icon = tile->emplace<TextureRect>(host_._item_icon(id), "Icon");
        icon->expand = true;
        icon->stretch_mode = StretchMode::KeepAspectCentered;
        icon->mouse_filter = MouseFilter::Ignore;
        icon->set_anchors(0.5f, 0, 0.5f, 0);
        // Inside a tile 96 high the icon takes a 52 by 52 square from 10 to 62, and the name
        // strip, anchored to the bottom, runs from 70 to 90. A lower TILE_HEIGHT brings the two
        // together, since one hangs from the top and the other from the bottom.
        icon->set_offsets(-26, 10, 26, 62);
        auto* n = tile->add(
            W::text(fmt::format("{}x", count), 13, true, sel ? CustomMenu::JRED : CustomMenu::INK));
        n->h_align = HAlign::Right;
        n->set_anchors(0, 0, 1, 0);
        n->set_offsets(8, 4, -8, 22);
        // The item's id stands in for a missing name, here and in the detail box, so an item the
        // economy file doesn't name can still be told apart.
        auto* name = tile->add(W::text(phone::shown(json_str(item, "name", id), NAME_SHOWN), 13));
        name->clip_text = true;
        name->h_align = HAlign::Center;
        name->set_anchors(0, 1, 1, 1);
        name->set_offsets(6, -26, -6, -6);
        // The lambda takes a copy of the id, as the list it comes from is local to this call.
        // Storing the selection before the rebuild matters: fill_backpack reads it again to mark
        // the tile and choose the detail.
        tile->pressed.connect([this, id = id] {
            selected_ = id;
            host_.rebuild();
        });
        grid->add(std::move(tile));
    }

    const Json item = game.item(selected_);
    auto* box = content.emplace<PanelBox>(UIKit::sb(CustomMenu::SOFT, 12), "Detail");
    box->set_margins(14, 12, 14, 12);
    auto* detail = box->emplace<VBoxContainer>("Stack");
    detail->separation = 8;
    detail->add(W::text(
        fmt::format("{}  •  {:.2f} kg", phone::shown(json_str(item, "name", selected_), NAME_SHOWN),
                    shown_kg(json_real(item, "weight", 0))),
        17, true, CustomMenu::INK, true));
    const std::string desc = phone::shown(json_str(item, "desc"), TEXT_SHOWN);
    if (!desc.empty()) detail->add(W::text(desc, 14, false, CustomMenu::MUTED, true));
    auto* row = detail->emplace<HBoxContainer>("Buttons");
    row->separation = 10;
    // The buttons below act on this copy, so they stay with the item the detail was built for even
    // if selected_ is changed or cleared in the meantime.
    const std::string id = selected_;
    // Items without a "use" entry get no such button. The type is tested first, so that an id with
    // no object behind it falls through.
    if (item.is_object() && item.contains("use"))
        add_shared(*row, W::_accent_button("Usar"))->pressed.connect([this, id] {
            host_.request(Json{{"a", "use"}, {"item", id}});
        });
    if (id == "identity")
        add_shared(*row, W::_accent_button("Mostrar"))->pressed.connect([this] {
            host_.request(Json{{"a", "show_id"}});
        });
    add_shared(*row, W::_soft_button("Entregar"))->pressed.connect([this, id] {
        // The receiver is looked up at the press and not when the card is built, because players
        // move while it is open. 0 means nobody is in reach, and then a notice takes the place of
        // the request. One piece is handed over per press.
        const uint16_t to = nearest_other();
        if (to == 0) return host_.notify("Ninguém perto para entregar.", proto::NOTICE_ERROR);
        host_.request(Json{{"a", "give"}, {"item", id}, {"qty", 1}, {"to", to}});
    });
    add_shared(*row, W::_soft_button("Jogar fora"))->pressed.connect([this, id] {
        host_.request(Json{{"a", "drop"}, {"item", id}, {"qty", 1}});
    });
}

// --- identity document ---

void Phone::fill_documents(VBoxContainer& content) {
    NetSession& net = host_.net();
    const Json& rec = host_.profile().account;
    auto* card = content.emplace<PanelBox>(
        UIKit::sb(CustomMenu::JRED.with_alpha(0.10f), 14, CustomMenu::JRED.with_alpha(0.6f), 2),
        "IdCard");
    card->set_margins(20, 16, 20, 18);
    auto* id = card->emplace<VBoxContainer>("Stack");
    id->separation = 6;
    id->add(W::text("REGISTRO GERAL  •  SOLVARA RP", 13, true, CustomMenu::JRED));
    // Name and passport number come from the session, the rest of the card from the profile.
    // Without a name the card says "Cidadão" rather than leaving its largest line blank.
    auto name = W::text(net.my_name.empty() ? "Cidadão" : phone::spaced_name(net.my_name), 30, true,
                        CustomMenu::INK, true);
    id->add(std::move(name));
    id->add(W::text(fmt::format("Passaporte: {}", net.my_id), 16));
    // A look without a gender counts as male; a value other than "male" gives the second label.
    const std::string gender = json_str(host_.profile().look, "gender", "male");
    id->add(W::text(fmt::format("Gênero: {}", gender == "male" ? "Masculino" : "Feminino"), 16));

    const Json& cars = json_at(rec, "vehicles");
    auto* stats = content.emplace<HBoxContainer>("Stats");
    stats->separation = 10;
    stats->add(W::_stat_box("Carteira", ProfileStore::fmt(account_wallet(rec))));
    stats->add(W::_stat_box("Banco", ProfileStore::fmt(account_bank(rec))));
    // The full length is shown, not held to LIST_SHOWN, as no entry is drawn. Something other than
    // a list counts as no vehicles.
    stats->add(W::_stat_box("Veículos", std::to_string(cars.is_array() ? cars.size() : 0)));
}

// --- status ---

void Phone::fill_status(VBoxContainer& content) {
    const Json& rec = host_.profile().account;
    // Life is taken from the HUD and not from the account; while there is no HUD the bar shows
    // full.
    const double life = host_.hud() ? double(host_.hud()->stat_values[0]) : 1.0;
    // Hunger and thirst are divided by 100 to give the fraction that the bars and percent() work
    // with: 75 becomes 0.75 and reads "75%".
    const double hunger = account_hunger(rec) / 100, thirst = account_thirst(rec) / 100;
    content.add(W::_bar_row("Vida", life, percent(life), GREEN));
    content.add(W::_bar_row("Fome", hunger, percent(hunger), ORANGE));
    content.add(W::_bar_row("Sede", thirst, percent(thirst), CustomMenu::JRED));
    hint(content,
         "Coma e beba itens da mochila (Água, Hambúrguer, Sanduíche...). Compre na Loja de "
         "Departamento.");
}

// --- settings ---

void Phone::fill_config(VBoxContainer& content) {
    caption(content, "Gráfico");
    auto* row = button_row(content);
    const bool perf = host_.performance();
    for (const bool mode : {true, false}) {
        const char* label = mode ? "Desempenho (60 FPS)" : "Qualidade";
        // The mode in force gets the accent look and the other the soft one. Comparing with perf
        // lets one loop build both buttons.
        auto b = mode == perf ? W::_accent_button(label) : W::_soft_button(label);
        add_shared(*row, std::move(b))->pressed.connect([this, mode] {
            // The mode is set before the rebuild, because the rebuilt card asks performance()
            // again to decide which button is highlighted.
            host_.set_performance(mode);
            host_.rebuild();
        });
    }
    NetSession& net = host_.net();
    caption(content, "Servidor");
    // The server's name is text from outside, so it goes through shown() with the limit for names.
    // An empty one reads "Offline", with the player count still behind it.
    content.add(
        W::text(fmt::format("{}  •  {} online",
                            net.server_name.empty() ? std::string("Offline")
                                                    : phone::shown(net.server_name, NAME_SHOWN),
                            net.online_count),
                16));
    content.add(W::text(fmt::format("Versão {}", VELMORA_VERSION), 14, false, CustomMenu::MUTED));
}

// --- faction ---

void Phone::fill_faction(VBoxContainer& content) {
    const Json& org = json_at(host_.profile().account, "org");
    // An empty name stands for having no faction, which ends the card with a hint on how to join.
    const std::string name = json_str(org, "name");
    if (name.empty()) {
        content.add(W::text("Você não está em uma facção.", 17, true));
        hint(content, "Peça para um líder te recrutar (/recrutar). Chat da facção: /f mensagem.");
        return;
    }
    auto* stats = content.emplace<HBoxContainer>("Stats");
    stats->separation = 10;
    // Name and rank are free texts of the record, hence the wrapping box; the vault beside it is a
    // formatted number and does without.
    stats->add(
        record_stat_box(phone::shown(name, NAME_SHOWN),
                        fmt::format("Cargo: {}", phone::shown(json_str(org, "rank"), NAME_SHOWN))));
    stats->add(W::_stat_box("Cofre", ProfileStore::fmt(json_int(org, "bank", 0))));

    auto* amount = content.add(W::_line_edit("Valor"));
    amount->set_max_length(24);
    auto* row = button_row(content);
    // Both vault buttons read the same field, and they do so at the press, so the amount sent is
    // what stands there at that moment and not what it held when the card was built.
    add_shared(*row, W::_accent_button("Depositar no cofre"))->pressed.connect([this, amount] {
        host_.request(Json{{"a", "org_deposit"}, {"amount", parse_amount_text(amount->text())}});
    });
    if (json_bool(org, "leader"))
        add_shared(*row, W::_soft_button("Sacar (líder)"))->pressed.connect([this, amount] {
            host_.request(
                Json{{"a", "org_withdraw"}, {"amount", parse_amount_text(amount->text())}});
        });

    const Json& online = json_at(org, "online");
    // The heading counts the whole list while the rows stop at LIST_SHOWN: with 130 members online
    // it says 130 above at most 100 rows.
    content.add(W::text(fmt::format("Membros online ({})", online.is_array() ? online.size() : 0),
                        17, true));
    each_shown(online, [&](const Json& m) {
        // A member is a small list with the name first and the rank second. Entries without a text
        // in first place are skipped; a missing rank or one of another type is left empty.
        if (!m.is_array() || m.empty() || !m[0].is_string()) return;
        const std::string rank = m.size() > 1 && m[1].is_string() ? m[1].get<std::string>() : "";
        auto* line = W::row(content);
        line->add(W::text(
            fmt::format("{}  •  {}",
                        phone::shown(phone::spaced_name(m[0].get<std::string>()), NAME_SHOWN),
                        phone::shown(rank, NAME_SHOWN)),
            15));
    });
}

// --- messages ---

void Phone::fill_messages(VBoxContainer& content) {
    auto* to = content.add(W::_line_edit("Para (Nome_Sobrenome)"));
    to->set_max_length(ACTION_TEXT_MAX);
    // The last recipient is filled in again, so a rebuild of the card does not lose whom the
    // player is writing to.
    to->set_text(last_recipient_);
    auto* text = content.add(W::_line_edit("Mensagem"));
    text->set_max_length(ACTION_TEXT_MAX);
    auto* row = button_row(content);
    add_shared(*row, W::_accent_button("Enviar"))->pressed.connect([this, to, text] {
        // The recipient is stored before the text is checked, so the name is kept even when
        // _send_text refuses the message as too long. The request below takes it from the member,
        // which is why this line has to come first.
        last_recipient_ = commerce::trimmed(phone::clean_text(to->text()));
        _send_text(Json{{"a", "sms"}, {"to", last_recipient_}}, "text", text->text(), SMS_MAX,
                   fmt::format("Mensagem longa demais: no máximo {} caracteres.", SMS_MAX));
    });

    const Json& inbox = json_at(host_.profile().account, "inbox");
    if (!inbox.is_array() || inbox.empty()) {
        content.add(W::text("Nenhuma mensagem ainda.", 16, false, CustomMenu::MUTED));
        return;
    }
    const std::string& me = host_.net().my_name;
    each_shown(inbox, [&](const Json& m) {
        if (!m.is_object()) return;
        const std::string from = json_str(m, "f"), other = json_str(m, "c");
        // Without the test for an empty name, a message lacking its sender would match a session
        // that has no name yet and be shown as the player's own.
        const bool own = !me.empty() && from == me;
        auto bubble =
            std::make_unique<BoxButton>(own ? UIKit::sb(CustomMenu::JRED.with_alpha(0.20f), 14)
                                            : UIKit::sb(CustomMenu::SOFT, 14),
                                        own ? UIKit::sb(CustomMenu::JRED.with_alpha(0.28f), 14)
                                            : UIKit::sb(CustomMenu::SOFT2, 14));
        bubble->inner->add(W::text(own ? fmt::format("Você → {}", phone::shown(other, NAME_SHOWN))
                                       : phone::shown(from, NAME_SHOWN),
                                   13, true, own ? CustomMenu::JRED : CustomMenu::MUTED));
        bubble->inner->add(
            W::text(phone::shown(json_str(m, "t"), TEXT_SHOWN), 15, false, CustomMenu::INK, true));
        // Pressing a bubble puts the message's "c" name into the recipient field, ready for a
        // reply; nothing is sent. The name is cleaned and trimmed once, here, in the same way as a
        // typed one.
        bubble->pressed.connect(
            [to, other = commerce::trimmed(phone::clean_text(other))] { to->set_text(other); });
        content.add(std::move(bubble));
    });
}

// --- post feed ---

void Phone::fill_twitter(VBoxContainer& content) {
    auto* line = content.emplace<HBoxContainer>("Compose");
    line->separation = 10;
    auto* field = line->add(W::_line_edit("O que está acontecendo?"));
    field->set_max_length(ACTION_TEXT_MAX);
    auto send = W::_accent_button("Tweetar");
    send->set_custom_minimum_size({120, 46});
    line->add(std::move(send))->pressed.connect([this, field] {
        // The press sends the post but adds nothing to the list below, which is drawn from the
        // account's feed alone. A new post therefore appears once the record holds it and the card
        // is built again.
        _send_text(Json{{"a", "tweet"}}, "text", field->text(), TWEET_MAX,
                   fmt::format("Tweet longo demais: no máximo {} caracteres.", TWEET_MAX));
    });

    const Json& feed = json_at(host_.profile().account, "feed");
    if (!feed.is_array() || feed.empty()) {
        content.add(W::text("Ninguém tweetou ainda.", 16, false, CustomMenu::MUTED));
        return;
    }
    // Posts appear in the order of the record. An entry that is not an object is left out, but a
    // post with missing texts still gets its box.
    each_shown(feed, [&](const Json& post) {
        if (!post.is_object()) return;
        auto* box = content.emplace<PanelBox>(UIKit::sb(CustomMenu::SOFT, 12), "Post");
        box->set_margins(14, 10, 14, 10);
        auto* stack = box->emplace<VBoxContainer>("Stack");
        stack->separation = 3;
        stack->add(W::text(fmt::format("@{}", phone::shown(json_str(post, "n"), NAME_SHOWN)), 15,
                           true, CustomMenu::JRED));
        stack->add(W::text(phone::shown(json_str(post, "t"), TEXT_SHOWN), 15, false,
                           CustomMenu::INK, true));
    });
}

// --- police records ---

void Phone::fill_mdt(VBoxContainer& content) {
    // mdt_ starts as an empty object, so until set_mdt brings an answer the card ends after the
    // search line and a hint.
    const bool has_record = mdt_.is_object() && !mdt_.empty();
    auto* line = content.emplace<HBoxContainer>("Search");
    line->separation = 10;
    auto* field = line->add(W::_line_edit("Nome_Sobrenome do cidadão"));
    field->set_max_length(ACTION_TEXT_MAX);
    // The field starts with the name of the record on show, so the same person can be looked up
    // again without typing.
    if (has_record) field->set_text(phone::clean_text(json_str(mdt_, "name")));
    auto search = W::_accent_button("Consultar");
    search->set_custom_minimum_size({130, 46});
    line->add(std::move(search))->pressed.connect([this, field] {
        // The limit is for the whole name: two parts of 16 letters and the underscore make 33. The
        // answer does not come back through this call; it reaches the card through set_mdt.
        _send_text(Json{{"a", "mdt"}}, "name", field->text(), PLAYER_NAME_MAX,
                   fmt::format("Nome longo demais: no máximo {} caracteres.", PLAYER_NAME_MAX));
    });
    if (!has_record) {
        hint(content, "Digite o nome para ver a ficha criminal.");
        return;
    }

    std::string plates;
    each_shown(json_at(mdt_, "plates"), [&](const Json& p) {
        if (!p.is_string()) return;
        // The comma goes in front of a plate once there is text before it, so skipped entries
        // leave no stray separators: "A", 5, "B" becomes "A, B". When nothing was added the box
        // below shows a dash.
        if (!plates.empty()) plates += ", ";
        plates += phone::shown(p.get<std::string>(), NAME_SHOWN);
    });
    auto* stats = content.emplace<HBoxContainer>("Stats");
    stats->separation = 10;
    stats->add(record_stat_box(phone::shown(phone::spaced_name(json_str(mdt_, "name")), NAME_SHOWN),
                               json_bool(mdt_, "wanted") ? "PROCURADO" : "Sem mandado"));
    stats->add(record_stat_box("Placas", plates.empty() ? "-" : plates));
    // Unlike the groups of the account, which are an object, these are read as one ready-made
    // text, cut to the length of a name.
    const std::string groups = phone::shown(json_str(mdt_, "groups"), NAME_SHOWN);
    content.add(W::text(fmt::format("Grupos: {}", groups.empty() ? std::string("nenhum") : groups),
                        15, false, CustomMenu::INK, true));

    content.add(W::text("Ficha criminal", 18, true));
    const Json& records = json_at(mdt_, "records");
    // A missing list, one of another type and an empty one all give the same line, so the section
    // does not end up as a bare heading.
    if (!records.is_array() || records.empty()) {
        content.add(W::text("Ficha limpa.", 15, false, GREEN));
    } else {
        each_shown(records, [&](const Json& r) {
            if (!r.is_object()) return;
            auto* row = W::row(content);
            // One line joins the entry's "k" and "t" texts, who made it and its date in UTC. Only
            // "t" gets the long limit of 400 letters; the names are held to 40.
            auto l = W::text(
                fmt::format("{} — {}  (por {}, {})", phone::shown(json_str(r, "k"), NAME_SHOWN),
                            phone::shown(json_str(r, "t"), TEXT_SHOWN),
                            phone::shown(phone::spaced_name(json_str(r, "by")), NAME_SHOWN),
                            phone::utc_date(json_int(r, "at", 0))),
                14, false, CustomMenu::INK, true);
            // The label takes the whole width of the row, which gives its long text a width to
            // wrap in.
            l->h_size_flags = SIZE_EXPAND_FILL;
            row->add(std::move(l));
        });
    }
    hint(content, "Comandos: /multar Nome valor motivo  •  /prender Nome minutos");
}

// --- help ---

void Phone::fill_help(VBoxContainer& content) {
    static const std::pair<const char*, const char*> TOPICS[] = {
        {"Roleta MENU",
         "Segure o botão da arma e toque em MENU: mochila, celular, garagem, banco e mais."},
        {"Empregos e corridas",
         "Vá até os marcadores amarelos (Emprego / Corrida) e siga o GPS. /sairemprego para "
         "parar."},
        {"Lojas e serviços",
         "Marcadores azuis no chão: lojas, banco, garagem, concessionária, baú, mecânica e "
         "casas."},
        {"Fome e sede", "Anéis F e S no HUD. Coma e beba itens da mochila."},
        {"Chat", "/me ação  •  /do descrição  •  /o mensagem global  •  /rg"},
        {"Emergência", "/190 polícia  •  /192 paramédico  •  /mecanico"},
        {"Rádio", "Compre um rádio: /freq 1  e  /r mensagem"},
        {"Facção", "/f mensagem  •  /recrutar Nome  •  /demitir Nome"},
        {"Polícia",
         "/algemar  /revistar  /multar Nome valor  /prender Nome minutos  /soltar Nome  •  MDT "
         "no celular"},
        {"Paramédico", "/reviver (perto da pessoa)"},
        {"Crime",
         "Roubar lojas (arma na mão), assaltar o Banco Central (C4), lavar dinheiro no Mercado "
         "Negro, /capuz"},
    };
    // Heading and text are passed on as they stand, not as format strings, so a new topic needs
    // just another pair in the table, and its braces or percent signs would have no special
    // meaning.
    for (const auto& [heading, text] : TOPICS) {
        auto* box = content.emplace<VBoxContainer>("Topic");
        box->separation = 2;
        box->add(W::text(heading, 16, true, CustomMenu::JRED));
        box->add(W::text(text, 14, false, CustomMenu::INK, true));
    }
}

}  // namespace vel
