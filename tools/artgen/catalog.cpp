/*
 * Holds the fixed name tables for images, icons, fonts and meshes, and flattens them into one list
 * of files, each with a root and a kind. Every table is a function-local static, built on the
 * first call and handed out by const reference, so references and string views into it stay valid
 * between calls. required_files walks the tables and adds names found in two JSON documents; those
 * come from editable data, so they are filtered before they become paths. A new table row is
 * enough to bring its file into the list.
 */
#include "tools/artgen/catalog.h"
#include "game/world/asset_layout.h"

namespace vel::art {

// The first column is a bare file stem. required_files adds the folder and extension, so
// {"mochila", "backpack"} becomes "custom/menu/mochila.png".
const std::vector<NamedGlyph>& menu_icons() {
    static const std::vector<NamedGlyph> v = {
        {"mochila", "backpack"}, {"celular", "phone"}, {"garagem", "car"}, {"documentos", "idcard"},
        {"config", "gear"},      {"banco", "bank"},    {"mapa", "map"},    {"status", "pulse"},
        {"mensagens", "chat"},   {"twitter", "bird"},  {"faccao", "flag"}, {"ajuda", "help"},
        {"mdt", "badge"},
    };
    return v;
}

// Names here already carry their subfolder and extension, unlike the menu table; required_files
// only puts the base folder in front. Several files may share a pictogram: "shirt" serves both
// genre/icon_clothes.png and create/icon_clothes.png.
const std::vector<NamedGlyph>& custom_ui_icons() {
    static const std::vector<NamedGlyph> v = {
        {"genre/icon_genre.png", "genders"},
        {"genre/icon_clothes.png", "shirt"},
        {"genre/icon_check.png", "check"},
        {"genre/icon_male.png", "male"},
        {"genre/icon_female.png", "female"},
        {"create/icon_faceshapes.png", "face"},
        {"create/icon_clothes.png", "shirt"},
        {"create/icon_backpack.png", "backpack"},
        {"create/icon_glasses.png", "glasses"},
        {"clothingstore/icon_pants.png", "pants"},
        {"clothingstore/icon_boot.png", "boot"},
        {"acessoriestore/icon_hat.png", "cap"},
        {"acessoriestore/icon_clock.png", "watch"},
        {"acessoriestore/icon_others.png", "dots"},
        {"barbershop/icon_hair.png", "hair"},
        {"barbershop/icon_beards.png", "beard"},
        {"barbershop/icon_eyebrown.png", "eyebrow"},
        {"extra/icon_makeup.png", "lipstick"},
        {"extra/icon_tattoo.png", "anchor"},
        {"extra/icon_vest.png", "vest"},
        {"extra/icon_belt.png", "belt"},
        {"extra/icon_police.png", "badge"},
    };
    return v;
}

// Each name yields four files, an SVG and a PNG under both roots, so these 15 names become 60
// entries in required_files.
const std::vector<std::string_view>& launcher_icons() {
    static const std::vector<std::string_view> v = {
        "user",   "profile", "gear",    "cart",      "play",    "back",     "star",  "arrow_ne",
        "chev_l", "chev_r",  "discord", "instagram", "youtube", "whatsapp", "close",
    };
    return v;
}

const std::vector<std::string_view>& hud_images() {
    static const std::vector<std::string_view> v = {
        "seg_top",     "seg_bottom", "seg_left",     "seg_right",    "seg_tl",        "seg_tr",
        "seg_bl",      "seg_br",     "seg_tr_full",  "sel_top",      "sel_bottom",    "sel_left",
        "sel_right",   "wpn_fist",   "wpn_pistol",   "wpn_smg",      "wpn_rifle",     "wpn_shotgun",
        "stat_health", "stat_armor", "stat_stamina", "stat_stealth", "minimap_glass",
    };
    return v;
}

// The target name need not match the source: one Roboto Condensed Bold file feeds three targets,
// and an .otf source is listed under a .ttf name. decode_font opens fonts from their bytes, so the
// extension plays no part there.
const std::vector<FontCopy>& font_copies() {
    // Sources are relative to the system font folder. Rajdhani has no Debian package: Roboto
    // Condensed, of the same narrow build, stands in for it.
    static const std::vector<FontCopy> v = {
        {Root::RES, "ui/fonts/BebasNeue-Regular.ttf", "opentype/bebas-neue/BebasNeue-Regular.otf"},
        {Root::RES, "ui/fonts/Rajdhani-Bold.ttf",
         "truetype/roboto/unhinted/RobotoCondensed-Bold.ttf"},
        {Root::RES, "ui/fonts/Rajdhani-SemiBold.ttf",
         "truetype/roboto/unhinted/RobotoCondensed-Medium.ttf"},
        {Root::RES, "ui/fonts/OpenSans.ttf", "truetype/open-sans/OpenSans-Regular.ttf"},
        // Debian's Open Sans is not a variable font, so its bold weight ships beside it.
        {Root::RES, "ui/fonts/OpenSans-Bold.ttf", "truetype/open-sans/OpenSans-Bold.ttf"},
        // Symbols the text faces lack (crosses, dots, arrows).
        {Root::RES, "ui/fonts/DejaVuSans.ttf", "truetype/dejavu/DejaVuSans.ttf"},
        {Root::RES, "ui/title_font.otf", "truetype/roboto/unhinted/RobotoCondensed-Bold.ttf"},
        {Root::RES, "ui/body_font.ttf", "truetype/noto/NotoSans-Regular.ttf"},
        {Root::ASSETS, "hud/ui_font.ttf", "truetype/roboto/unhinted/RobotoCondensed-Bold.ttf"},
    };
    return v;
}

const std::vector<std::string_view>& car_parts() {
    static const std::vector<std::string_view> v = {"body", "wheel"};
    return v;
}

const std::vector<std::string_view>& held_weapons() {
    static const std::vector<std::string_view> v = {"pistol", "smg", "rifle", "shotgun"};
    return v;
}

// The length test comes before substr, so rel.size() - 5 cannot wrap below zero. Six is one
// character plus the suffix: "a.webp" passes, a bare ".webp" does not.
bool safe_icon_path(std::string_view rel) {
    if (rel.empty() || rel.front() == '/' || rel.size() < 6 ||
        rel.substr(rel.size() - 5) != ".webp")
        return false;
    size_t start = 0;
    // Visits the text between slashes. "icons//a.webp" gives "icons", then an empty segment, and
    // is refused. The last segment sets end to the size, so start becomes size + 1 and the loop
    // stops.
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string_view::npos) end = rel.size();
        const std::string_view seg = rel.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        start = end + 1;
    }
    // The colon test refuses drive prefixes such as "C:/x.webp", which the leading slash test lets
    // through. The cast matters where char is signed: bytes of accented UTF-8 letters would be
    // negative and count as control characters.
    for (char c : rel)
        if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

// Entries are not made unique: two items with the same icon give two entries. A document without a
// "news" array or an "items" object just adds nothing.
std::vector<FileRef> required_files(const Json& economy, const Json& launcher) {
    std::vector<FileRef> out;
    for (std::string_view h : hud_images())
        out.push_back({Root::ASSETS, "hud/" + std::string(h) + ".png", Kind::PNG});
    for (const NamedGlyph& m : menu_icons())
        out.push_back({Root::ASSETS, "custom/menu/" + std::string(m.name) + ".png", Kind::PNG});
    for (const NamedGlyph& c : custom_ui_icons())
        out.push_back({Root::ASSETS, std::string(layout::CUSTOM_UI_DIR) + "/" + std::string(c.name),
                       Kind::PNG});
    for (std::string_view n : launcher_icons())
        for (Root r : {Root::RES, Root::ASSETS}) {
            out.push_back({r, "ui/icons/" + std::string(n) + ".svg", Kind::SVG});
            out.push_back({r, "ui/icons/" + std::string(n) + ".png", Kind::PNG});
        }
    for (const FontCopy& f : font_copies())
        out.push_back({f.root, std::string(f.rel), Kind::FONT});
    out.push_back({Root::RES, "ui/bg_download.jpg", Kind::JPG});
    out.push_back({Root::RES, "ui/bg_home.jpg", Kind::JPG});
    const Json& news = json_at(launcher, "news");
    if (news.is_array())
        for (const Json& n : news) {
            // The image is a bare stem, so "promo" becomes "ui/promo.jpg".
            const std::string img = json_str(n, "image");
            if (!img.empty() && img.find('/') == std::string::npos &&
                img.find("..") == std::string::npos)
                out.push_back({Root::RES, "ui/" + img + ".jpg", Kind::JPG});
        }
    const Json& items = json_at(economy, "items");
    if (items.is_object())
        for (const auto& [id, item] : items.items()) {
            // The icon path is used as it stands, with its own folders and extension, relative to
            // the asset root.
            const std::string icon = json_str(item, "icon");
            if (safe_icon_path(icon)) out.push_back({Root::ASSETS, icon, Kind::WEBP});
        }
    // This is the only JSON entry. check_art hands the JSON kind straight to check_car, so another
    // JSON file added here would be checked as a car layout.
    out.push_back({Root::RES, std::string(CAR_DIR) + "gol.json", Kind::JSON});
    for (std::string_view p : car_parts())
        out.push_back({Root::RES, std::string(CAR_DIR) + std::string(p) + ".ktm", Kind::KTM});
    for (std::string_view w : held_weapons())
        out.push_back({Root::RES, std::string(WEAPON_DIR) + std::string(w) + ".ktm", Kind::KTM});
    return out;
}

}  // namespace vel::art
