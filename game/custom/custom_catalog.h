#pragma once
// The catalog of the customization screen: turns the catalog sections of the character
// database into the menu's tabs, stepper rows and swatches for each mode, binds every row to
// one field of the working look, records the price of every offered item, computes the cart
// by comparing the working look with the look at opening, and builds the police locker room's
// corporation catalog from the uniform item names.
//
// It works on the screen's state (CatalogState) and calls back into the screen to preview a
// change, rebuild the rows or rebuild the whole menu. Broken data never fails: a section or
// category that is missing or of the wrong shape leaves its tab out, and a choice without a
// usable value (or one longer than a server takes) is not offered. Main thread only.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/json.h"
#include "game/custom/custom_menu.h"

namespace vel {

struct CatalogState {
    std::string mode;  // "create", "clothing", "acessorie", "barber", "tattoo", "police"
    std::string gender;
    Json work = Json::object();     // the working look
    Json opening = Json::object();  // the look at opening (normalized)
    std::string corp;               // the selected police corporation ("" before the first)
    // cart key, "|", item value -> (price, name)
    std::map<std::string, std::pair<int64_t, std::string>> prices;
};

struct CatalogHooks {
    std::function<void()> preview;       // a row or swatch changed the working look
    std::function<void()> refresh_rows;  // the selected tab's rows must be read again
    std::function<void()> rebuild_menu;  // tabs and titles follow a new corporation
};

class CustomCatalog {
  public:
    struct Corp {
        const char* id;
        const char* name;
    };
    static const std::array<Corp, 17> CORP_NAMES;
    struct UniformPiece {
        const char* type;
        const char* name;
        const char* icon;
        const char* focus;
    };
    static const std::array<UniformPiece, 6> POLICE_TYPES;
    // Longest item value and slot name offered: what a server relays of a look.
    static constexpr size_t VALUE_MAX = 64;
    static constexpr size_t TYPE_MAX = 32;

    CustomCatalog(CatalogState& state, CatalogHooks hooks) : s_(state), hooks_(std::move(hooks)) {}

    // The tabs for the mode and gender; fills the price table.
    std::vector<MenuTab> _build_tabs();
    std::vector<CartLine> _cart_lines() const;
    static int64_t total(const std::vector<CartLine>& lines);
    // corporation id -> cloth type -> item names, from the police skin of the gender.
    Json _police_catalog(const std::string& gender) const;
    std::vector<std::string> _corps_for(const std::string& gender) const;
    // Chooses the corporation, puts the police skin on and dresses the default uniform.
    void enter_police_preview();
    void dress_police_defaults();

    static std::string corp_display(const std::string& id);
    // The icon file of a tab key, under the customization icons' folder.
    static std::string icon_file(const std::string& key);
    // A picture of that folder (a file name under it), through the character database's
    // loader; null when it is missing or does not decode.
    static TextureRef ui_texture(const std::string& file);
    // The cart key of a slot (part, type) in a mode.
    static std::string cart_key(const std::string& part, const std::string& type,
                                const std::string& mode);
    // The look field a face class names ("beards" -> "beard", ...).
    static std::string face_field(const std::string& face_class);
    static const char* focus_of_shop_type(const std::string& type);

  private:
    struct Choice {
        std::string type, part, value;
        int64_t price = 0;
    };
    MenuTab tab(const std::string& icon_key, std::string name, std::string focus) const;
    MenuRow _slot_row(const std::string& label, const Json& table, bool priced);
    std::vector<MenuRow> _hair_rows_create(const Json& styles);
    std::vector<MenuRow> _hair_rows_barber(const Json& styles);
    std::vector<MenuRow> hair_rows(std::vector<std::vector<std::string>> styles);
    SwatchGroup tone_swatches(const Json& tones);
    std::vector<MenuRow> rows_of(const Json& rows, bool priced);
    std::vector<MenuTab> police_tabs();
    std::string read_slot(const std::string& part, const std::string& type) const;
    void write_slot(const std::string& part, const std::string& type, const std::string& value);
    void clear_slot(const std::string& part, const std::string& type);
    void preview() const {
        if (hooks_.preview) hooks_.preview();
    }

    CatalogState& s_;
    CatalogHooks hooks_;
};

}  // namespace vel
