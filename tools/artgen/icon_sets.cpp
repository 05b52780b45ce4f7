// Menu icons, customization tab icons (white pictograms that the panels tint) and the item icons
// of the economy file (a coloured tile per item family with the pictogram on it, as WebP).
#include <cmath>

#include "game/world/asset_layout.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/glyphs.h"
#include "tools/artgen/weapons.h"

namespace vel::art {

namespace {

constexpr int ICON_PX = 128;
constexpr int ITEM_PX = 128;

struct ItemLook {
    std::string_view id;
    std::string_view glyph;  // glyph or weapon silhouette
    uint32_t tile;           // tile colour
};

// Families share a colour: drinks blue, food orange, health red, weapons slate, tools amber,
// illegal goods purple, documents and devices teal.
const ItemLook ITEMS[] = {
    {"identity", "idcard", 0x1F8A8A},
    {"agua", "bottle", 0x2D7FD3},
    {"refrigerante", "can", 0x2D7FD3},
    {"cafe", "cup", 0x2D7FD3},
    {"hamburguer", "burger", 0xE0782A},
    {"sanduiche", "sandwich", 0xE0782A},
    {"radio", "radio", 0x1F8A8A},
    {"celular", "phone", 0x1F8A8A},
    {"pistola", "pistol", 0x3B4656},
    {"smg", "smg", 0x3B4656},
    {"rifle", "rifle", 0x3B4656},
    {"escopeta", "shotgun", 0x3B4656},
    {"municao", "bullets", 0x3B4656},
    {"colete", "vest", 0x3B4656},
    {"bandagem", "bandage", 0xD23B4B},
    {"kit_medico", "medkit", 0xD23B4B},
    {"analgesico", "pill", 0xD23B4B},
    {"adrenalina", "syringe", 0x8E3BB8},
    {"kit_reparo", "wrench", 0xD9A21B},
    {"galao", "fuelcan", 0xD9A21B},
    {"c4", "bomb", 0x8E3BB8},
    {"capuz", "hood", 0x8E3BB8},
    {"lockpick", "key", 0x8E3BB8},
    {"algemas", "cuffs", 0x3B4656},
    {"dinheiro_sujo", "money", 0x8E3BB8},
};

Image glyph_icon(std::string_view glyph, int px, double pad) {
    Sketch s;
    draw_glyph(glyph, s, {1, 1, 1, 1});
    return s.render(px, px, pad).to_image();
}

Image item_icon(const ItemLook* look) {
    const int n = ITEM_PX;
    const Color base = look ? hex(look->tile) : hex(0x5A6270);
    Canvas c(n, n);
    const Path tile = Path::round_rect(6, 6, n - 12, n - 12, 22);
    c.fill(tile, Paint::linear({0, 6}, mix(base, {1, 1, 1, 1}, 0.22f), {0, double(n - 6)},
                               mix(base, {0, 0, 0, 1}, 0.25f)));
    c.stroke(Path::round_rect(7.5, 7.5, n - 15, n - 15, 20.5), 2.0, Paint::solid({1, 1, 1, 0.28f}));
    // The pictogram on its own layer, so its cut-outs show the tile rather than holes.
    Canvas art(n, n);
    const std::string_view g = look ? look->glyph : "dots";
    if (std::optional<Sketch> w = weapon_sketch(g, {1, 1, 1, 1})) {
        Canvas wc = w->render(n - 36, n - 36, 0);
        art.draw(wc, 18, 18);
    } else {
        Sketch s;
        draw_glyph(g, s, {1, 1, 1, 1});
        art = s.render(n, n, 26);
    }
    art.drop_shadow(3, 0, 2, {0, 0, 0, 0.45f});
    c.draw(art, 0, 0);
    c.drop_shadow(3, 0, 2, {0, 0, 0, 0.35f});
    return c.to_image();
}

const ItemLook* find_item(std::string_view id) {
    for (const ItemLook& l : ITEMS)
        if (l.id == id) return &l;
    return nullptr;
}

}  // namespace

void make_icon_art(Output& out, const Json& economy) {
    for (const NamedGlyph& m : menu_icons())
        out.png(Root::ASSETS, "custom/menu/" + std::string(m.name) + ".png",
                glyph_icon(m.glyph, ICON_PX, 12));
    for (const NamedGlyph& u : custom_ui_icons())
        out.png(Root::ASSETS, std::string(layout::CUSTOM_UI_DIR) + "/" + std::string(u.name),
                glyph_icon(u.glyph, ICON_PX, 12));
    const Json& items = json_at(economy, "items");
    if (!items.is_object()) return;
    for (const auto& [id, item] : items.items()) {
        const std::string icon = json_str(item, "icon");
        if (icon.empty()) continue;
        if (!safe_icon_path(icon)) {
            out.fail("item " + id + ": icon path \"" + icon + "\" is not a relative .webp path");
            continue;
        }
        out.webp(Root::ASSETS, icon, item_icon(find_item(id)));
    }
}

}  // namespace vel::art
