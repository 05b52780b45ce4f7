/*
 * Turns the character database into menu tabs for one mode and gender, and applies the player's
 * picks to the working look in s_.work. Rows made by _build_tabs carry getters and setters that
 * read the look afresh, change it and then call preview(). Building rows also fills s_.prices, so
 * _cart_lines, which compares the working look with s_.opening, needs the tabs of the same mode
 * built first. In police mode the tabs follow s_.corp, which enter_police_preview settles. The
 * callbacks capture this, so the catalogue must outlive its tabs.
 */
#include "game/custom/custom_catalog.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "game/characters/appearance.h"
#include "game/characters/custom_db.h"
#include "game/world/asset_layout.h"

namespace vel {

// The ids are matched against the parts of uniform item names in _police_catalog, and their order
// here is the order in which the corps are offered.
const std::array<CustomCatalog::Corp, 17> CustomCatalog::CORP_NAMES = {{
    {"pmerj", "PMERJ"},
    {"rota", "ROTA"},
    {"bope", "BOPE"},
    {"recom", "RECOM"},
    {"pcerj", "PCERJ"},
    {"pf", "PF"},
    {"prf", "PRF"},
    {"eb", "EXÉRCITO"},
    {"goe", "GOE"},
    {"psp", "PSP"},
    {"gnr", "GNR"},
    {"inem", "INEM"},
    {"bombeiro", "BOMBEIROS"},
    {"maritima", "MARÍTIMA"},
    {"municipal", "MUNICIPAL"},
    {"mec", "MECÂNICO"},
    {"training", "TREINO"},
}};

// Each entry gives the clothing type, the tab's name, its icon key and its camera focus, in the
// order the tabs appear.
const std::array<CustomCatalog::UniformPiece, 6> CustomCatalog::POLICE_TYPES = {{
    {"hat", "Boinas / Bonés", "hat", "face"},
    {"t-shirts", "Camisas", "clothes", "torso"},
    {"vest", "Colete", "vest", "torso"},
    {"belt", "Cinto", "belt", "body"},
    {"pants", "Calças", "pants", "legs"},
    {"boot", "Botas", "boot", "feet"},
}};

namespace {

// Maps a category key to an image path relative to the custom UI directory; several keys may share
// one image.
struct IconEntry {
    const char* key;
    const char* file;
};
constexpr IconEntry ICONS[] = {
    {"faceshapes", "create/icon_faceshapes.png"},
    {"clothes", "create/icon_clothes.png"},
    {"t-shirts", "create/icon_clothes.png"},
    {"backpack", "create/icon_backpack.png"},
    {"glasses", "create/icon_glasses.png"},
    {"glasse", "create/icon_glasses.png"},
    {"pants", "clothingstore/icon_pants.png"},
    {"boot", "clothingstore/icon_boot.png"},
    {"hat", "acessoriestore/icon_hat.png"},
    {"clock", "acessoriestore/icon_clock.png"},
    {"others", "acessoriestore/icon_others.png"},
    {"hair", "barbershop/icon_hair.png"},
    {"beards", "barbershop/icon_beards.png"},
    {"eyebrown", "barbershop/icon_eyebrown.png"},
    {"makeup", "extra/icon_makeup.png"},
    {"tattoo", "extra/icon_tattoo.png"},
    {"vest", "extra/icon_vest.png"},
    {"belt", "extra/icon_belt.png"},
    {"police", "extra/icon_police.png"},
};
// Used twice over: for a key with no entry, and by tab() when the chosen image does not load.
constexpr const char* ICON_FALLBACK = "acessoriestore/icon_others.png";
constexpr int HAIR_COLOUR_COUNT = 6;

// A JSON scalar as the text it is compared by: strings as they are, whole numbers without a
// fraction. Anything else has no text.
std::optional<std::string> as_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    if (v.is_number_float()) {
        // A float with a whole value gives the same text as the integer, so 3.0 and 3 both read
        // "3", while 2.5 has no text. The bound keeps the cast to int64_t in range and exact.
        const double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return std::to_string(int64_t(d));
    }
    return std::nullopt;
}

// A missing or unusable value becomes the empty string, which the slot code treats as nothing
// chosen.
std::string text_of(const Json& v) {
    return as_text(v).value_or("");
}

// Returns a reference into section, so the result lives only as long as the database it was taken
// from.
const Json& section_for(const Json& section, const char* key, const std::string& gender) {
    return json_at(json_at(section, key), gender);
}

}  // namespace

std::string CustomCatalog::icon_file(const std::string& key) {
    for (const auto& e : ICONS)
        if (key == e.key) return e.file;
    return ICON_FALLBACK;
}

TextureRef CustomCatalog::ui_texture(const std::string& file) {
    // Written as a packaged path, which the database redirects to the asset root.
    return CustomDB::load_texture("assets/" + std::string(layout::CUSTOM_UI_DIR) + "/" + file);
}

std::string CustomCatalog::corp_display(const std::string& id) {
    for (const auto& c : CORP_NAMES)
        if (id == c.id) return c.name;
    // An id outside the table is shown in capitals; only a to z are changed, so the bytes of
    // accented letters pass through untouched.
    std::string up = id;
    for (char& ch : up)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    return up;
}

// The class "beards" is stored in the look under "beard"; reading, writing and clearing all go
// through here so that they agree on the field.
std::string CustomCatalog::face_field(const std::string& face_class) {
    if (face_class == "beards") return "beard";
    return face_class;  // "eyebrown" and "makeup" name their own fields
}

// Names a slot for prices and the cart. Heads and hair have one slot each, so their type is
// ignored; boots give "clothes.boot" in a shop and "uniform.boot" in police mode. _cart_lines
// spells the same keys by hand, so a change here must be made there too.
std::string CustomCatalog::cart_key(const std::string& part, const std::string& type,
                                    const std::string& mode) {
    if (part == "heads") return "head";
    if (part == "faceshapes") return face_field(type);
    if (part == "tattoo") return "tattoo." + type;
    if (part == "hairs") return "hair";
    return (mode == "police" ? "uniform." : "clothes.") + type;
}

const char* CustomCatalog::focus_of_shop_type(const std::string& type) {
    if (type == "pants") return "legs";
    if (type == "boot") return "feet";
    if (type == "glasses" || type == "hat") return "face";
    if (type == "clock" || type == "others") return "torso";
    return "body";
}

MenuTab CustomCatalog::tab(const std::string& icon_key, std::string name, std::string focus) const {
    MenuTab t;
    t.icon = ui_texture(icon_file(icon_key));
    // The second try covers a known key whose image could not be loaded.
    if (!t.icon) t.icon = ui_texture(ICON_FALLBACK);
    t.name = std::move(name);
    t.focus = std::move(focus);
    return t;
}

// --- slots of the working look ---

std::string CustomCatalog::read_slot(const std::string& part, const std::string& type) const {
    // Everything is read as text, so a head stored as the number 3 compares equal to a catalogue
    // value of "3" or 3.
    const Json& w = s_.work;
    if (part == "heads") return text_of(json_at(w, "head"));
    if (part == "faceshapes") return text_of(json_at(w, face_field(type)));
    if (part == "tattoo") return text_of(json_at(json_at(w, "tattoos"), type));
    if (part == "hairs") return text_of(json_at(w, "hair"));
    // Police mode works on a separate map, which leaves the player's own clothes as they were.
    const char* map = s_.mode == "police" ? "uniform" : "clothes";
    return text_of(json_at(json_at(w, map), type));
}

void CustomCatalog::write_slot(const std::string& part, const std::string& type,
                               const std::string& value) {
    Json& w = s_.work;
    if (part == "heads") {
        // The head is stored as a number. from_chars leaves h alone when it fails, so text that is
        // no number, or one too large for an int, selects head 1.
        int h = 1;
        std::from_chars(value.data(), value.data() + value.size(), h);
        w["head"] = h;
    } else if (part == "faceshapes") {
        w[face_field(type)] = value;
    } else if (part == "hairs") {
        w["hair"] = value;
    } else {
        const char* map = part == "tattoo"      ? "tattoos"
                          : s_.mode == "police" ? "uniform"
                                                : "clothes";
        // A missing or wrongly typed map is replaced before the write, since a type can only be
        // set on an object.
        if (!w[map].is_object()) w[map] = Json::object();
        w[map][type] = value;
    }
}

// Clearing differs by slot: a look cannot be without a head, so that goes back to 1; face and hair
// fields become empty text; clothes, uniform and tattoo entries are removed from their map.
void CustomCatalog::clear_slot(const std::string& part, const std::string& type) {
    Json& w = s_.work;
    if (part == "heads") {
        w["head"] = 1;
    } else if (part == "faceshapes") {
        w[face_field(type)] = "";
    } else if (part == "hairs") {
        w["hair"] = "";
    } else {
        const char* map = part == "tattoo"      ? "tattoos"
                          : s_.mode == "police" ? "uniform"
                                                : "clothes";
        if (w[map].is_object()) w[map].erase(type);
    }
}

// --- rows ---

MenuRow CustomCatalog::_slot_row(const std::string& label, const Json& table, bool priced) {
    // Builds one selector from a catalogue table. Selection numbers are 1-based and 0 means
    // nothing chosen or a value that is not in the table.
    MenuRow row;
    row.label = label;
    std::vector<Choice> choices;
    if (table.is_array()) {
        for (const Json& c : table) {
            if (!c.is_object()) continue;
            auto value = as_text(json_at(c, "clotheName"));
            const std::string type = json_str(c, "clotheType");
            // Unusable entries are skipped, so a selection number counts the kept choices and may
            // differ from the position in the table.
            if (!value || value->empty() || value->size() > VALUE_MAX || type.empty() ||
                type.size() > TYPE_MAX)
                continue;
            // Unpriced tables are recorded at 0 whatever price the data holds.
            choices.push_back({type, json_str(c, "namePart", "clothes"), *value,
                               priced ? json_int(c, "price", 0) : 0});
        }
    }
    if (choices.empty()) {
        // With no choices the row still gets working callbacks, so a caller can invoke them
        // without testing for empty functions.
        row.count = 0;
        row.get = [] { return 0; };
        row.set = [](int) {};
        return row;
    }
    // The slot is the first choice's; the others only lend their values.
    const std::string type = choices.front().type;
    const std::string part = choices.front().part;
    // The key joins slot and value, as in "clothes.boot|12", and is looked up in this form by
    // _cart_lines. Negative prices are raised to 0 so that an item can never lower the total; when
    // two rows hold the same key, the later one sets price and label.
    for (const Choice& c : choices)
        s_.prices[cart_key(c.part, c.type, s_.mode) + "|" + c.value] = {
            std::max<int64_t>(0, c.price), label};
    std::vector<std::string> values;
    for (const Choice& c : choices)
        values.push_back(c.value);
    row.count = int(values.size());
    // Trousers are the one piece that offers no empty choice, in the uniform as well as in the
    // shops.
    row.none = !(type == "pants" && part == "clothes");
    // values, part and type are copied into the callbacks because the locals are gone by the time
    // the menu calls them.
    row.get = [this, values, part, type] {
        const std::string cur = read_slot(part, type);
        int found = 0;
        // There is no early exit, so with a duplicated value the last position is reported: for a,
        // b, a the current value a gives 3.
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] == cur) found = int(i) + 1;
        return found;
    };
    row.set = [this, values, part, type](int n) {
        // Number 1 is values[0]; 0 and anything past the end clear the slot.
        if (n >= 1 && n <= int(values.size()))
            write_slot(part, type, values[size_t(n - 1)]);
        else
            clear_slot(part, type);
        preview();
    };
    return row;
}

// Every object in the list yields a row, even one whose table is empty, which then has a count of
// 0.
std::vector<MenuRow> CustomCatalog::rows_of(const Json& rows, bool priced) {
    std::vector<MenuRow> out;
    if (!rows.is_array()) return out;
    for (const Json& r : rows) {
        if (!r.is_object()) continue;
        out.push_back(_slot_row(json_str(r, "Name"), json_at(r, "Table"), priced));
    }
    return out;
}

// Makes two linked rows, style and colour, over a single "hair" value. Each inner list is one
// style and its entries are that style's colours, so both selections are found by searching for
// the current hair name.
std::vector<MenuRow> CustomCatalog::hair_rows(std::vector<std::vector<std::string>> styles) {
    // Shared ownership lets all the callbacks use one copy of the lists after this method returns.
    auto st = std::make_shared<std::vector<std::vector<std::string>>>(std::move(styles));
    // (style, colour), both 1-based, 0 when none.
    auto current = [this, st]() -> std::pair<int, int> {
        const std::string hair = json_str(s_.work, "hair");
        if (hair.empty()) return {0, 0};
        for (size_t i = 0; i < st->size(); ++i) {
            const auto& v = (*st)[i];
            auto it = std::find(v.begin(), v.end(), hair);
            // The first style holding the name wins. For a name at index 1 of variants and index 2
            // within them, the result is {2, 3}.
            if (it != v.end()) return {int(i) + 1, int(it - v.begin()) + 1};
        }
        return {0, 0};
    };
    MenuRow style;
    style.label = "Cabelo";
    style.count = int(st->size());
    style.none = true;
    style.get = [current] { return current().first; };
    style.set = [this, st, current](int n) {
        // A style without variants acts like no hair; testing it here also keeps the indexing
        // below in bounds.
        if (n <= 0 || n > int(st->size()) || (*st)[size_t(n - 1)].empty()) {
            s_.work["hair"] = "";
        } else {
            const auto& variants = (*st)[size_t(n - 1)];
            // Keeps the colour number across styles where it can: from colour 5 to a style with 3
            // variants, min(5, 3) - 1 picks index 2. Coming from no hair it starts at colour 1.
            const int c = std::max(1, current().second);
            s_.work["hair"] = variants[size_t(std::min<int>(c, int(variants.size())) - 1)];
        }
        preview();
        // The colour row's state follows from the hair just chosen, so the rows have to be read
        // again.
        if (hooks_.refresh_rows) hooks_.refresh_rows();
    };
    MenuRow colour;
    colour.label = "Cor dos cabelos";
    colour.count = HAIR_COLOUR_COUNT;
    colour.none = false;
    // Reports 1 rather than 0 when there is no hair, because this row has no empty choice.
    colour.get = [current] { return std::max(1, current().second); };
    colour.set = [this, st, current](int n) {
        const int s = current().first;
        // Without a style there is no variant to pick, so the look stays as it is.
        if (s <= 0) return;
        const auto& variants = (*st)[size_t(s - 1)];
        if (variants.empty()) return;
        // The row offers six colours whatever the style has, so the number is limited to the
        // variants: 6 with four variants takes index 3.
        s_.work["hair"] = variants[size_t(
            std::clamp<int>(std::min<int>(n, int(variants.size())), 1, int(variants.size())) - 1)];
        preview();
    };
    return {style, colour};
}

std::vector<MenuRow> CustomCatalog::_hair_rows_create(const Json& styles) {
    std::vector<std::vector<std::string>> list;
    if (styles.is_array()) {
        for (const Json& s : styles) {
            std::vector<std::string> variants;
            if (s.is_array())
                for (const Json& v : s) {
                    std::string name = json_str(v, "name");
                    if (!name.empty() && name.size() <= VALUE_MAX) variants.push_back(name);
                }
            // Added even when empty, so that style numbers keep matching the order in the data.
            list.push_back(std::move(variants));
        }
    }
    return hair_rows(std::move(list));
}

// Differs from the creation list in the name field it reads and in recording a price for each
// variant.
std::vector<MenuRow> CustomCatalog::_hair_rows_barber(const Json& styles) {
    std::vector<std::vector<std::string>> list;
    if (styles.is_array()) {
        for (const Json& s : styles) {
            std::vector<std::string> variants;
            if (s.is_array())
                for (const Json& v : s) {
                    std::string name = json_str(v, "hairName");
                    if (name.empty() || name.size() > VALUE_MAX) continue;
                    // The prefix must equal the cart key for hair, or the cart would find no
                    // price. A negative price counts as 0.
                    s_.prices["hair|" + name] = {std::max<int64_t>(0, json_int(v, "price", 0)),
                                                 "Cabelo"};
                    variants.push_back(name);
                }
            list.push_back(std::move(variants));
        }
    }
    return hair_rows(std::move(list));
}

SwatchGroup CustomCatalog::tone_swatches(const Json& tones) {
    SwatchGroup g;
    g.label = "Cor da pele";
    if (tones.is_array()) {
        for (const Json& t : tones) {
            auto channel = [&](size_t i) {
                // A missing or non-numeric channel becomes mid grey instead of dropping the tone,
                // which would shift the numbers of the tones after it.
                if (!t.is_array() || t.size() <= i || !t[i].is_number()) return 0.5f;
                // Data channels run from 0 to 255 and are scaled to 0 to 1, so 51 becomes 0.2.
                return std::clamp(float(t[i].get<double>()), 0.0f, 255.0f) / 255.0f;
            };
            g.colors.push_back(Color(channel(0), channel(1), channel(2)));
        }
    }
    // The look stores tones from 1 and swatches count from 0. A look without a tone selects swatch
    // 0.
    g.get = [this] { return int(json_int(s_.work, "tone", 1)) - 1; };
    g.set = [this](int i) {
        s_.work["tone"] = i + 1;
        preview();
    };
    return g;
}

// --- tabs by mode ---

std::vector<MenuTab> CustomCatalog::_build_tabs() {
    // Prices belong to one build of the tabs. Left in place, entries from an earlier mode or
    // gender could still put lines in the cart.
    s_.prices.clear();
    std::vector<MenuTab> tabs;
    const Json& db = CustomDB::load_data();
    const std::string& g = s_.gender;
    const std::string& mode = s_.mode;

    // Character creation: categories give the order of the tabs, and subCategories holds the
    // content under the category's type.
    if (mode == "create") {
        const Json& cats = section_for(json_at(db, "create"), "categories", g);
        const Json& sub = section_for(json_at(db, "create"), "subCategories", g);
        if (!cats.is_array()) return tabs;
        for (const Json& c : cats) {
            const std::string type = json_str(c, "Type");
            if (type.empty()) continue;
            if (type == "faceshapes") {
                const Json& faces = json_at(sub, "faceshapes");
                // This skips the whole tab, so skin tones and hair appear only when there are face
                // rows to go with them.
                if (!faces.is_array()) continue;
                MenuTab t = tab(type, "Rosto", "face");
                t.rows = rows_of(faces, false);
                if (json_at(sub, "tones").is_array())
                    t.swatches.push_back(tone_swatches(json_at(sub, "tones")));
                // Hair has no tab of its own here; its two rows follow the face rows.
                for (MenuRow& r : _hair_rows_create(json_at(sub, "hairs")))
                    t.rows.push_back(std::move(r));
                tabs.push_back(std::move(t));
            } else if (type == "clothes" || type == "backpack" || type == "glasses") {
                const Json& rows = json_at(sub, type);
                if (!rows.is_array()) continue;
                const char* name = type == "clothes"    ? "Roupas"
                                   : type == "backpack" ? "Mochilas"
                                                        : "Óculos";
                const char* focus = type == "clothes"    ? "body"
                                    : type == "backpack" ? "torso"
                                                         : "face";
                MenuTab t = tab(type, name, focus);
                t.rows = rows_of(rows, false);
                tabs.push_back(std::move(t));
            } else {
                // An unrecognised category still gets its tab, with an icon but no name or rows.
                tabs.push_back(tab(type, "", "body"));
            }
        }
    } else if (mode == "clothing" || mode == "acessorie") {
        // Both shops share one data layout and differ only in the section they read.
        const Json& sec = json_at(db, mode == "clothing" ? "clothing_store" : "acessorie_store");
        const Json& cats = section_for(sec, "categories", g);
        const Json& sub = section_for(sec, "subCategories", g);
        if (!cats.is_array()) return tabs;
        for (const Json& c : cats) {
            const std::string type = json_str(c, "Type");
            const Json& rows = json_at(sub, type);
            if (type.empty() || !rows.is_array()) continue;
            MenuTab t = tab(type, json_str(c, "Name"), focus_of_shop_type(type));
            t.rows = rows_of(rows, true);
            tabs.push_back(std::move(t));
        }
    } else if (mode == "barber") {
        const Json& sec = json_at(db, "barber_shop");
        const Json& cats = section_for(sec, "categories", g);
        const Json& sub = section_for(sec, "subCategories", g);
        if (!cats.is_array()) return tabs;
        for (const Json& c : cats) {
            const std::string type = json_str(c, "Type");
            if (type.empty()) continue;
            if (type == "hair") {
                // The rows for "hair" are stored under "hairs_colors" and not under the category's
                // own type, which is why this case stands apart from the others.
                if (!json_at(sub, "hairs_colors").is_array()) continue;
                MenuTab t = tab(type, json_str(c, "Name"), "face");
                t.rows = _hair_rows_barber(json_at(sub, "hairs_colors"));
                tabs.push_back(std::move(t));
            } else {
                const Json& rows = json_at(sub, type);
                if (!rows.is_array()) continue;
                MenuTab t = tab(type, json_str(c, "Name"), "face");
                t.rows = rows_of(rows, true);
                tabs.push_back(std::move(t));
            }
        }
    } else if (mode == "tattoo") {
        const Json& areas = section_for(json_at(db, "tattoo_studio"), "categories", g);
        if (!areas.is_array()) return tabs;
        // All areas of the body go in a single tab, with one row for each.
        MenuTab t = tab("tattoo", "Tatuagens", "body");
        t.rows = rows_of(areas, true);
        tabs.push_back(std::move(t));
    } else if (mode == "police") {
        tabs = police_tabs();
    }
    return tabs;
}

// --- cart ---

std::vector<CartLine> CustomCatalog::_cart_lines() const {
    // Finds what the player would pay for by comparing each slot's text in the working look with
    // the opening look. It walks a fixed list of slots, so the order of the lines does not depend
    // on the order in which things were picked.
    std::vector<CartLine> lines;
    // Creation and uniforms are never charged through the cart.
    if (s_.mode == "create" || s_.mode == "police") return lines;
    std::vector<std::string> keys = {"head", "beard", "eyebrown", "makeup", "hair"};
    for (const char* t : Appearance::CLOTH_TYPES)
        keys.push_back(std::string("clothes.") + t);
    // The tattoo areas to compare are those the database lists for the current skin.
    const int skin = int(json_int(s_.work, "skin", 0));
    const Json& areas = json_at(
        json_at(json_at(CustomDB::load_data(), "clothes_manage"), std::to_string(skin)), "tattoo");
    if (areas.is_object())
        for (auto it = areas.begin(); it != areas.end(); ++it)
            keys.push_back("tattoo." + it.key());

    // Turns a cart key back into a place in the look. 8 and 7 are the lengths of "clothes." and
    // "tattoo."; note that the map in the look is "tattoos", while the key uses the singular.
    auto read = [](const Json& look, const std::string& key) {
        if (key.rfind("clothes.", 0) == 0)
            return text_of(json_at(json_at(look, "clothes"), key.substr(8)));
        if (key.rfind("tattoo.", 0) == 0)
            return text_of(json_at(json_at(look, "tattoos"), key.substr(7)));
        return text_of(json_at(look, key));
    };
    const Json& owned = json_at(s_.work, "owned");
    for (const std::string& key : keys) {
        const std::string now = read(s_.work, key);
        const std::string then = read(s_.opening, key);
        // Taking something off leaves the slot empty and costs nothing, and going back to the
        // opening value removes the line.
        if (now == then || now.empty()) continue;
        auto it = s_.prices.find(key + "|" + now);
        // A value that no row recorded in the last build has no known price and gets no line.
        if (it == s_.prices.end()) continue;
        CartLine l;
        l.key = key;
        l.value = now;
        l.name = it->second.second;
        const std::string id = key + "|" + now;
        // Owned items are listed in the look by the same "slot|value" text that the prices use.
        l.owned =
            owned.is_array() && std::find(owned.begin(), owned.end(), Json(id)) != owned.end();
        // An owned item stays in the cart as a line, but at price 0.
        l.price = l.owned ? 0 : it->second.first;
        lines.push_back(std::move(l));
    }
    return lines;
}

int64_t CustomCatalog::total(const std::vector<CartLine>& lines) {
    int64_t sum = 0;
    for (const CartLine& l : lines)
        sum += l.price;
    return sum;
}

// --- police ---

Json CustomCatalog::_police_catalog(const std::string& gender) const {
    // Groups the uniform items of the gender's police skin as corp, then clothing type, then a
    // list of names. It is built afresh on each call and returned by value, so callers must keep
    // the result while they hold references into it.
    Json out = Json::object();
    const int skin = CustomDB::police_skin(gender);
    const Json& clothes = json_at(
        json_at(json_at(CustomDB::load_data(), "clothes_manage"), std::to_string(skin)), "clothes");
    if (!clothes.is_object()) return out;
    for (auto t = clothes.begin(); t != clothes.end(); ++t) {
        if (!t.value().is_object() || t.key().size() > TYPE_MAX) continue;
        for (auto item = t.value().begin(); item != t.value().end(); ++item) {
            const std::string& name = item.key();
            if (name.empty() || name.size() > VALUE_MAX) continue;
            // The fallback group is not in CORP_NAMES, so _corps_for never offers it.
            std::string corp = "outros";
            size_t start = 0;
            while (start <= name.size()) {
                // The corp is the first part between underscores that is a known id:
                // "top_pmerj_bope" goes to pmerj. Only whole parts count, so "pfx_1" does not
                // match pf.
                size_t end = name.find('_', start);
                if (end == std::string::npos) end = name.size();
                std::string part = name.substr(start, end - start);
                // Item names may use the plural, while the id in CORP_NAMES is the singular.
                if (part == "bombeiros") part = "bombeiro";
                // "template" is a group of its own without being a corp; police_tabs falls back on
                // it.
                bool known = part == "template";
                for (const auto& c : CORP_NAMES)
                    if (part == c.id) known = true;
                if (known) {
                    corp = part;
                    break;
                }
                start = end + 1;
            }
            out[corp][t.key()].push_back(name);
        }
    }
    return out;
}

std::vector<std::string> CustomCatalog::_corps_for(const std::string& gender) const {
    const Json cat = _police_catalog(gender);
    std::vector<std::string> out;
    for (const auto& c : CORP_NAMES)
        if (cat.contains(c.id)) out.push_back(c.id);
    // The result is never empty, which front() in enter_police_preview and the clamp in
    // police_tabs both rely on.
    if (out.empty()) out.push_back("training");
    return out;
}

// Fills the uniform in two layers: first the skin's default clothes, then the first item of each
// type the corp has, which replaces the default. Types in neither layer keep what they held, so a
// caller changing corp must empty the uniform beforehand.
void CustomCatalog::dress_police_defaults() {
    const int skin = CustomDB::police_skin(s_.gender);
    Json& uniform = s_.work["uniform"];
    if (!uniform.is_object()) uniform = Json::object();
    const Json& defaults =
        json_at(json_at(json_at(CustomDB::load_data(), "default_clothes"), std::to_string(skin)),
                "clothes");
    if (defaults.is_array())
        for (const Json& d : defaults) {
            const std::string type = json_str(d, "clotheType");
            auto name = as_text(json_at(d, "clotheName"));
            // An entry without a type or a readable name is passed over, leaving that piece as it
            // was.
            if (!type.empty() && name) uniform[type] = *name;
        }
    // Held in a local because mine refers into it.
    const Json cat = _police_catalog(s_.gender);
    const Json& mine = json_at(cat, s_.corp);
    if (mine.is_object())
        for (auto t = mine.begin(); t != mine.end(); ++t)
            if (t.value().is_array() && !t.value().empty()) uniform[t.key()] = t.value().front();
    s_.work["corp"] = s_.corp;
}

void CustomCatalog::enter_police_preview() {
    // A corp already set in this session comes before the one saved in the look.
    if (s_.corp.empty()) s_.corp = json_str(s_.work, "corp");
    const auto corps = _corps_for(s_.gender);
    auto offered = [&](const std::string& id) {
        return std::find(corps.begin(), corps.end(), id) != corps.end();
    };
    // A corp with no items for this gender is replaced: by pmerj if offered, else psp, else the
    // first in the list.
    if (!offered(s_.corp))
        s_.corp = offered("pmerj") ? "pmerj" : offered("psp") ? "psp" : corps.front();
    // The catalogue and defaults are taken from the police skin, so the look must wear that skin
    // for the pieces to belong to it.
    s_.work["skin"] = CustomDB::police_skin(s_.gender);
    const Json& uniform = json_at(s_.work, "uniform");
    // Defaults are put on only when there is no uniform yet, so an existing one survives entering
    // the preview.
    if (!uniform.is_object() || uniform.empty()) dress_police_defaults();
    preview();
}

std::vector<MenuTab> CustomCatalog::police_tabs() {
    std::vector<MenuTab> tabs;
    const auto corps = _corps_for(s_.gender);
    MenuTab corp_tab = tab("police", "Corporação", "body");
    MenuRow row;
    row.label = "Corporação: " + corp_display(s_.corp);
    row.count = int(corps.size());
    row.none = false;
    row.get = [this, corps] {
        auto it = std::find(corps.begin(), corps.end(), s_.corp);
        // A corp that is not in the list shows as the first entry, as this row has no empty
        // choice.
        return it == corps.end() ? 1 : int(it - corps.begin()) + 1;
    };
    row.set = [this, corps](int n) {
        s_.corp = corps[size_t(std::clamp(n, 1, int(corps.size())) - 1)];
        // Emptied first, or pieces of the previous corp would stay on for types the new corp
        // lacks.
        s_.work["uniform"] = Json::object();
        dress_police_defaults();
        preview();
        // The row's label and the tabs below were built for the previous corp, so the whole menu
        // has to be made again. This stays the last step, after the look is complete.
        if (hooks_.rebuild_menu) hooks_.rebuild_menu();
    };
    corp_tab.rows.push_back(std::move(row));
    tabs.push_back(std::move(corp_tab));

    // Must outlive the loop, since list points into it.
    const Json cat = _police_catalog(s_.gender);
    for (const auto& piece : POLICE_TYPES) {
        const Json* list = &json_at(json_at(cat, s_.corp), piece.type);
        // A piece the corp lacks is taken from the template group; if that has none either, the
        // piece gets no tab.
        if (!list->is_array() || list->empty())
            list = &json_at(json_at(cat, "template"), piece.type);
        if (!list->is_array() || list->empty()) continue;
        // Puts the names into the table form _slot_row expects, so uniform pieces follow the same
        // selection rules as shop clothes.
        Json table = Json::array();
        for (const Json& name : *list)
            table.push_back(
                {{"clotheType", piece.type}, {"clotheName", name}, {"namePart", "clothes"}});
        MenuTab t = tab(piece.icon, piece.name, piece.focus);
        t.rows.push_back(_slot_row(piece.name, table, false));
        tabs.push_back(std::move(t));
    }
    return tabs;
}

}  // namespace vel
