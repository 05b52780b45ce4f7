/*
 * Shows door labels for the houses of the economy file, offers the buttons for a house the player
 * stands at, and fills the cards that move items between backpack, vault and chest. setup() must
 * come first: it reads the houses and files their indices in a grid, and those indices tie
 * together houses_, grid_, labels_ and nearest_. scan() then looks at the cells around the player,
 * makes and drops labels, and keeps a house within door range in nearest_, which add_buttons()
 * reads. Owners and item counts are read from the account record when text or rows are built, so
 * existing labels need refresh_labels() after a change. Purchases, sales and item moves go out as
 * requests; the record is not altered here.
 */
#include "game/systems/houses.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/ui/label_3d.h"
#include "engine/ui/utf8.h"
#include "engine/ui/widgets.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "game/custom/ui_kit.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/records/account.h"
#include "game/systems/panel_host.h"
#include "game/systems/panel_widgets.h"

namespace vel {

namespace {

// Names and item ids come from the record: a hostile or broken one may hold kilobytes of text,
// which would make a label texture or a row the size of the screen. They are shown cut.
constexpr size_t NAME_SHOWN = 40;
// Counted in decoded letters, as NAME_SHOWN is, not in bytes.
constexpr size_t ITEM_SHOWN = 48;
// A section lists at most this many items; the server's record never comes near it, and a
// record that does must not turn one rebuild into thousands of widgets.
constexpr size_t ROWS_MAX = 300;

// The result has at most `letters` letters, the ellipsis included: with 40, a name of 41 becomes
// 39 and "…". Decoding first keeps a cut from splitting a multi-byte letter. letters must be at
// least 1, or letters - 1 would wrap around.
std::string cut(std::string_view s, size_t letters) {
    if (utf8_length(s) <= letters) return std::string(s);
    std::u32string u = utf8_decode(s);
    u.resize(letters - 1);
    return utf8_encode(u) + "…";
}

// For display only. add_buttons compares names as stored, with their underscores.
std::string spaced(std::string s) {
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// The owner's name of a house in "houses_owned", or nullptr when it has none we can read.
const std::string* owner_of(const Json& record, const std::string& id) {
    // The pointer leads into the record itself, so it must be used before the record can change
    // and never stored.
    const Json& v = json_at(json_at(record, "houses_owned"), id);
    return v.is_string() ? v.get_ptr<const std::string*>() : nullptr;
}

}  // namespace

Houses::Houses(PanelHost& host) : host_(host) {}

void Houses::setup(const Json& eco) {
    // The old labels go first, because their keys are indices into the list that is about to be
    // replaced; nearest_ is cleared for the same reason.
    for (auto& [index, label] : labels_)
        _drop_label(label);
    labels_.clear();
    nearest_.reset();
    eco_ = Economy(eco);
    houses_ = eco_.houses();
    grid_.clear();
    for (int i = 0; i < int(houses_.size()); ++i) {
        const Vec3d& p = houses_[size_t(i)].pos;
        // The key uses only x and z, so houses stacked at different heights share a cell.
        grid_[cell_of(p[0], p[2])].push_back(i);
    }
    const Json& list = json_at(eco, "houses");
    // A missing list logs nothing. For a real list the difference in size is what the economy
    // reader left out: 100 entries and 97 houses log "3 of 100".
    if (!list.is_null() && !list.is_array())
        log_line("[game]", "economy: \"houses\" is not a list; no houses");
    else if (list.is_array() && list.size() != houses_.size())
        logf("[game]", "economy: {} of {} houses unreadable; left out",
             list.size() - houses_.size(), list.size());
}

std::pair<int64_t, int64_t> Houses::cell_of(double x, double z) {
    // Doors sit inside the city; a wild coordinate still gives some cell, never a cast of a
    // value outside int64_t.
    auto cell = [](double v) -> int64_t {
        // floor rather than a plain cast, which would cut toward zero and merge the cells on both
        // sides of it: -0.2 belongs to cell -1 and 0.2 to cell 0.
        const double f = std::floor(v / CELL);
        // Written as a negation so that NaN lands here too. Both limits lie far inside int64_t,
        // which leaves room for the -1 and +1 that scan adds.
        if (!(f > -9.0e15)) return int64_t(-9.0e15);
        if (f > 9.0e15) return int64_t(9.0e15);
        return int64_t(f);
    };
    return {cell(x), cell(z)};
}

// Returns true when the house at the door has changed, so the caller knows that the buttons are
// out of date. Without a player nothing is touched and the labels stay.
bool Houses::scan() {
    Player* player = host_.player();
    if (!player) return false;
    const glm::vec3 me = player->global_position();
    const Vec3d p{me.x, me.y, me.z};
    const auto [cx, cz] = cell_of(p[0], p[2]);
    std::set<int> seen;
    std::optional<int> nearest;
    // The player's cell and its eight neighbours hold every door within LABEL_RANGE only as long
    // as CELL is not smaller than LABEL_RANGE; keep that when changing either.
    for (int64_t dz = -1; dz <= 1; ++dz) {
        for (int64_t dx = -1; dx <= 1; ++dx) {
            auto it = grid_.find({cx + dx, cz + dz});
            if (it == grid_.end()) continue;
            for (int index : it->second) {
                const double d = distance(p, houses_[size_t(index)].pos);
                if (!(d < LABEL_RANGE)) continue;
                seen.insert(index);
                // A house that already has a label keeps it. If there was no world to put one in,
                // labels_ has no entry and the next scan tries again.
                if (!labels_.count(index)) _make_label(index);
                if (d < DOOR_RANGE) nearest = index;
            }
        }
    }
    // Drops labels whose house was not seen in this pass, including those in cells that were not
    // visited. erase gives the next iterator, so the loop must not advance by itself after it.
    for (auto it = labels_.begin(); it != labels_.end();) {
        if (seen.count(it->first)) {
            ++it;
            continue;
        }
        _drop_label(it->second);
        it = labels_.erase(it);
    }
    // The optionals are compared whole, so walking away from a door, from a house to none, counts
    // as a change as well.
    if (nearest == nearest_) return false;
    nearest_ = nearest;
    return true;
}

void Houses::_make_label(int index) {
    Node3D* world = host_.world();
    if (!world) return;
    const Vec3d& p = houses_[size_t(index)].pos;
    // The world owns the label; labels_ keeps a plain pointer, which is why each removal goes
    // through _drop_label together with the map entry.
    auto* label = world->emplace<Label3D>(label_text(index), "HouseLabel");
    TextImageStyle style;
    style.size = 40;
    style.outline = 10;
    style.color = Color(0.85f, 1.0f, 0.9f, 1.0f);
    label->set_style(style);
    label->font = UIKit::font("body_bold");
    label->metres_per_pixel = 0.005f;
    label->visible_distance = 25.0f;
    label->set_position({float(p[0]), float(p[1] + LABEL_HEIGHT), float(p[2])});
    labels_[index] = label;
}

// The caller must erase or clear the map entry at once, since the label is gone or soon will be.
void Houses::_drop_label(Label3D* label) {
    if (!label) return;
    if (label->is_inside_tree()) {
        label->queue_free();  // the scan may run inside the tree's walk
    } else if (Node* parent = label->parent()) {
        // remove_child hands back the ownership, and dropping it here destroys the label
        // immediately.
        parent->remove_child(label);
    }
}

Label3D* Houses::label(int index) const {
    auto it = labels_.find(index);
    return it == labels_.end() ? nullptr : it->second;
}

std::string Houses::label_text(int index) const {
    if (index < 0 || size_t(index) >= houses_.size()) return {};
    const HouseDef& h = houses_[size_t(index)];
    // An owner that is not a string counts as none, here and in add_buttons alike, so a house
    // labelled for sale also offers the buy button.
    if (const std::string* owner = owner_of(host_.profile().account, h.id))
        return "Casa de " + spaced(cut(*owner, NAME_SHOWN));
    return fmt::format("Casa nível {} à venda\n{}", h.level,
                       ProfileStore::fmt(eco_.house_price(h.level)));
}

void Houses::refresh_labels() {
    // Labels take their text when they are made, and scan never rewrites it, so a sale shows on a
    // standing label only through this.
    for (auto& [index, label] : labels_)
        if (label) label->set_text(label_text(index));
}

// Returns whether any button was added. A house without an owner can be bought, the player's own
// gives vault and sale, and someone else's gives nothing.
bool Houses::add_buttons(HBoxContainer& row) {
    if (!nearest_ || size_t(*nearest_) >= houses_.size()) return false;
    const HouseDef& h = houses_[size_t(*nearest_)];
    auto sized = [](std::unique_ptr<Button> b) {
        b->set_custom_minimum_size({230, 54});
        return b;
    };
    const std::string* owner = owner_of(host_.profile().account, h.id);
    if (!owner) {
        auto buy = sized(PanelWidgets::_accent_button(
            fmt::format("Comprar casa ({})", ProfileStore::fmt(eco_.house_price(h.level))), 18));
        // The id is copied, so the button still names the same house if setup() replaces houses_
        // while it is shown.
        buy->pressed.connect([this, id = h.id] {
            host_.request({{"a", "house_buy"}, {"id", id}});
        });
        row.add(std::move(buy));
        return true;
    }
    const std::string& me = host_.net().my_name;
    // An empty own name is refused first, as it would otherwise match an owner stored as an empty
    // string.
    if (me.empty() || *owner != me) return false;
    auto vault = sized(PanelWidgets::_accent_button("Cofre", 18));
    vault->pressed.connect([this] { host_.open("casa"); });
    row.add(std::move(vault));
    auto sell = sized(PanelWidgets::_soft_button("Vender casa (50%)", 18));
    sell->pressed.connect([this, id = h.id] { host_.request({{"a", "house_sell"}, {"id", id}}); });
    row.add(std::move(sell));
    return true;
}

void Houses::_section(VBoxContainer& content, const std::string& caption, const Json& bag,
                      const std::string& action, const std::string& house_id, bool icons) {
    content.add(PanelWidgets::text(caption, 15, true, CustomMenu::MUTED));
    size_t rows = 0;
    if (bag.is_object()) {
        for (auto it = bag.begin(); it != bag.end() && rows < ROWS_MAX; ++it) {
            const std::string& item = it.key();
            const int64_t count = bag_count(bag, item);
            if (count <= 0) continue;  // not a whole positive count: nothing to move
            // Only entries that get a row count toward ROWS_MAX; those skipped above do not use it
            // up.
            ++rows;
            HBoxContainer* row = PanelWidgets::row(content);
            if (icons) {
                PanelWidgets::icon(*row, host_._item_icon(item), 40);
            }
            const std::string name = json_str(host_.profile().item(item), "name", item);
            auto line = PanelWidgets::text(fmt::format("{}x {}", count, cut(name, ITEM_SHOWN)), 15);
            line->h_size_flags = SIZE_EXPAND_FILL;
            // Clipped, so a long name never pushes the buttons out of the card; a clipped
            // label has no height of its own, so it takes the buttons' height.
            line->clip_text = true;
            line->v_align = VAlign::Center;
            line->set_custom_minimum_size({0, 38});
            row->add(std::move(line));
            // The second button sends the count read when the row was built: with 7 held, the two
            // requests carry qty 1 and qty 7.
            for (int64_t qty : {int64_t(1), count}) {
                auto b = PanelWidgets::_soft_button(qty == 1 ? "1" : "Tudo");
                b->set_custom_minimum_size({70, 38});
                b->v_size_flags = SIZE_SHRINK_CENTER;
                Json req{{"a", action}};
                // Vault requests name their house; the chest passes an empty id, and its requests
                // then have no "id" at all.
                if (!house_id.empty()) req["id"] = house_id;
                req["item"] = item;
                req["qty"] = qty;
                b->pressed.connect([this, req = std::move(req)] { host_.request(req); });
                row->add(std::move(b));
            }
        }
    }
    // Also shown when the bag is not an object or holds no positive count.
    if (rows == 0) content.add(PanelWidgets::text("Vazio.", 15, false, CustomMenu::MUTED));
}

void Houses::fill_vault(VBoxContainer& content) {
    const Json& record = host_.profile().account;
    const Json& house = json_at(record, "house");
    const std::string id = json_str(house, "id");
    if (id.empty()) {
        content.add(PanelWidgets::text("Você não tem casa.", 16));
        return;
    }
    const double weight = json_real(house, "vault_weight", 0);
    const double max = json_real(house, "vault_max", 0);
    // The divisor is at least 1, so a missing or zero vault_max cannot cause a division by zero. A
    // weight of 25 with a maximum of 100 fills a quarter of the bar.
    content.add(PanelWidgets::_bar_row("Cofre", weight / std::max(1.0, max),
                                       fmt::format("{:.1f} / {:.0f} kg", weight, max),
                                       CustomMenu::JRED));
    _section(content, "Mochila  →  guardar", json_at(record, "items"), "house_put", id, false);
    _section(content, "Cofre  →  pegar", json_at(house, "vault"), "house_take", id, false);
}

void Houses::fill_chest(VBoxContainer& content) {
    const Json& record = host_.profile().account;
    const double weight = json_real(record, "chest_weight", 0);
    // The text spells out 100 while the bar divides by CHEST_MAX, so a change to the constant must
    // be made in both places.
    content.add(PanelWidgets::_bar_row("Baú", weight / CHEST_MAX,
                                       fmt::format("{:.1f} / 100 kg", weight), CustomMenu::JRED));
    _section(content, "Mochila  →  guardar no baú", json_at(record, "items"), "chest_put", "",
             true);
    _section(content, "Baú  →  pegar", json_at(record, "chest"), "chest_take", "", true);
}

}  // namespace vel
