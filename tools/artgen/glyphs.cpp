/*
 * Looks a name up in the interface table first and then in the item table, so a name present in
 * both would draw the interface glyph but be listed twice by glyph_names().
 */
#include "tools/artgen/glyphs.h"

#include "tools/artgen/glyph_kit.h"

namespace vel::art {

bool draw_glyph(std::string_view name, Sketch& s, Color ink) {
    for (const GlyphTable* t : {&ui_glyphs(), &item_glyphs()})
        for (const auto& [n, f] : *t)
            if (n == name) {
                f(Pen{s, ink});
                return true;
            }
    return false;
}

const std::vector<std::string_view>& glyph_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> v;
        for (const GlyphTable* t : {&ui_glyphs(), &item_glyphs()})
            for (const auto& e : *t)
                v.push_back(e.first);
        return v;
    }();
    return names;
}

}  // namespace vel::art
