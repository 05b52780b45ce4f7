/*
 * Builds the launcher's styled labels and buttons and loads its pictures. The label and button
 * makers configure a widget while they still own it, then move it into the parent and return a
 * borrowed pointer, so callers must not delete it. Both fill in every style field before the
 * widget joins the tree. The functions keep no state between calls.
 */
#include "game/launcher/launcher_widgets.h"

#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "game/launcher/icons.h"

namespace vel::launcher {

int64_t now_ms() {
    return int64_t(os::ticks_usec() / 1000);
}

std::string trim(const std::string& s) {
    // For " a b " a is 1 and b is 3, so three characters are kept; a string of blanks gives npos
    // and becomes empty.
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

TextureRef load_picture(const std::string& rel) {
    auto bytes = os::read_file(os::res_path(rel), 32u << 20);
    if (!bytes) return nullptr;
    auto img = decode_image({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()});
    if (!img) return nullptr;
    return std::make_shared<Texture>(to_rgba8(*img), TextureFilter::Linear, TextureWrap::Clamp);
}

StyleBoxRef flat(Color bg, float radius, Color border, float border_w) {
    auto s = std::make_shared<StyleBoxFlat>();
    s->bg_color = bg;
    s->set_corner_radius_all(radius);
    s->border_color = border;
    s->set_border_width_all(border_w);
    s->set_content_margins(14, 8, 14, 8);
    return s;
}

Label* make_label(Control* parent, const std::string& text, FontRef font, int size, Color color) {
    auto l = std::make_unique<Label>(text);
    l->font = std::move(font);
    l->font_size = size;
    l->font_color = color;
    return parent->add(std::move(l));
}

Button* make_button(Control* parent, const std::string& text, FontRef font, int size, Color bg,
                    const std::string& icon) {
    auto b = std::make_unique<Button>(text);
    b->font = std::move(font);
    b->font_size = size;
    // The three states share one shape and differ only in shade, so a state change never shifts
    // the text.
    b->style[0] = flat(bg, 10);
    b->style[1] = flat(bg.lightened(0.15f), 10);
    b->style[2] = flat(bg.darkened(0.2f), 10);
    if (!icon.empty()) {
        b->icon = Icons::tex(icon, 48);
        b->icon_max_width = 22;
    }
    return parent->add(std::move(b));
}

}  // namespace vel::launcher
