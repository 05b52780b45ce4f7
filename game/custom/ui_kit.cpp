/*
 * Builds the panels' widgets with their look already applied, so a caller only adds them to a tree
 * and connects their signals. Style boxes come from sb and fonts from a name table, and the label
 * and button factories put both into a new widget. The modal and the inset stack instead build
 * straight into a parent and hand back plain pointers into its tree. The font table is the one
 * piece of state kept between calls; it fills on demand until reset empties it.
 */
#include "game/custom/ui_kit.h"

#include <filesystem>
#include <map>

#include "engine/os/paths.h"
#include "engine/ui/scroll_container.h"
#include "engine/ui/tween.h"
#include "engine/ui/widgets.h"

namespace vel {

const Color UIKit::RED = Color::hex("#E5161B");
const Color UIKit::DARK = Color::hex("#0E1114");
const Color UIKit::WHITE{1, 1, 1, 1};

namespace {

// A function-local static is built on first use, so a font asked for during another file's static
// initialization still finds a live table.
std::map<std::string, FontRef>& font_cache() {
    static std::map<std::string, FontRef> cache;
    return cache;
}

// Runs once per key, since the caller stores the result. A name without a branch of its own ends
// in the regular body font.
FontRef load_font(const std::string& name) {
    const auto res = [](const char* rel) { return os::res_path(rel); };
    FontRef f;
    if (name == "title") {
        f = Font::load_file(res("ui/fonts/BebasNeue-Regular.ttf"));
    } else if (name == "hud") {
        f = Font::load_file(res("ui/fonts/Rajdhani-Bold.ttf"));
    } else if (name == "hud_semi") {
        f = Font::load_file(res("ui/fonts/Rajdhani-SemiBold.ttf"));
    } else if (name == "body_bold") {
        // The variable font at weight 700; a build that ships a static Open Sans has its bold
        // cut beside it.
        f = Font::load_file(res("ui/fonts/OpenSans.ttf"), 700);
        // Without a weight axis the requested 700 cannot take effect, so the static bold cut is
        // tried; if that does not load either, the regular cut stays.
        if (f && !f->has_weight_axis()) {
            if (auto bold = Font::load_file(res("ui/fonts/OpenSans-Bold.ttf"))) f = bold;
        }
    } else {
        f = Font::load_file(res("ui/fonts/OpenSans.ttf"));
    }
    // The fallback is cached like a real font, so a file that failed is not tried again until
    // reset.
    return f ? f : Font::default_font();
}

// The shared base of the text buttons: three boxes for the states, no focus frame and no focus.
std::unique_ptr<Button> styled_button(std::string text, StyleBoxRef normal, StyleBoxRef hover,
                                      StyleBoxRef pressed) {
    auto b = std::make_unique<Button>(std::move(text));
    b->style[0] = std::move(normal);
    b->style[1] = std::move(hover);
    b->style[2] = std::move(pressed);
    // Slot 3 holds the same box object as slot 0, not a copy, so this must follow the assignment
    // of slot 0, and a later change to that box shows in both.
    b->style[3] = b->style[0];
    b->style_focus = nullptr;
    b->set_focusable(false);
    return b;
}

}  // namespace

FontRef UIKit::font(const std::string& name) {
    static const char* const KNOWN[] = {"title", "hud", "hud_semi", "body_bold"};
    // Unknown names become "body" before the lookup, so they all share one cache entry instead of
    // loading the same file under many keys.
    std::string key = "body";
    for (const char* k : KNOWN)
        if (name == k) key = k;
    auto& cache = font_cache();
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    FontRef f = load_font(key);
    cache[key] = f;
    return f;
}

// Drops only the table's references: widgets built earlier hold their own, and the next request
// for a name loads its file again.
void UIKit::reset() {
    font_cache().clear();
}

// Each call makes a new box, so a caller may alter the result without touching other widgets. A
// zero border width or shadow leaves the box's own defaults, and the border colour is then
// ignored.
std::shared_ptr<StyleBoxFlat> UIKit::sb(Color bg, float radius, Color border, float border_width,
                                        float shadow) {
    auto s = std::make_shared<StyleBoxFlat>();
    s->bg_color = bg;
    s->set_corner_radius_all(radius);
    if (border_width > 0) {
        s->set_border_width_all(border_width);
        s->border_color = border;
    }
    if (shadow > 0) {
        s->shadow_size = shadow;
        s->shadow_color = Color(0, 0, 0, 0.35f);
        s->shadow_offset = {0, 3};
    }
    s->anti_aliased = true;
    s->set_content_margins(12, 6, 12, 6);
    return s;
}

std::unique_ptr<Label> UIKit::label(std::string text, const std::string& font_name, int size,
                                    Color color, int outline) {
    auto l = std::make_unique<Label>(std::move(text));
    l->font = font(font_name);
    l->font_size = size;
    l->font_color = color;
    if (outline > 0) {
        l->outline_size = outline;
        l->outline_color = Color(0, 0, 0, 0.85f);
    }
    return l;
}

std::unique_ptr<Label> UIKit::dark_label(std::string text, int size) {
    return label(std::move(text), "body_bold", size, DARK);
}

// With all four anchors on one point the widget follows that point when the parent resizes but
// does not stretch. For example, anchors (1, 0), pos (-100, 20) and size (80, 40) give offsets
// -100, 20, -20, 60: the right edge stays 20 inside the parent's right edge.
void UIKit::place(Control& w, float ax, float ay, glm::vec2 pos, glm::vec2 size) {
    w.set_anchors(ax, ay, ax, ay);
    w.set_offsets(pos.x, pos.y, pos.x + size.x, pos.y + size.y);
}

VBoxContainer* UIKit::inset_stack(Control& parent, float left, float top, float right, float bottom,
                                  float separation) {
    auto* margin = parent.emplace<MarginContainer>("Margin");
    margin->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    margin->set_margins(left, top, right, bottom);
    auto* stack = margin->emplace<VBoxContainer>("Stack");
    stack->separation = separation;
    return stack;
}

// Pressing thickens the border from 3 to 4 and cuts the shadow from 6 to 2, so the button seems to
// sink; hovering turns the border red and deepens the shadow to 8.
std::unique_ptr<Button> UIKit::white_button(std::string text, const std::string& font_name,
                                            int size) {
    auto b = styled_button(std::move(text), sb(WHITE, 16, DARK, 3, 6),
                           sb(Color::hex("#F2F2F2"), 16, RED, 3, 8),
                           sb(Color::hex("#E2E2E2"), 16, RED, 4, 2));
    b->font = font(font_name);
    b->font_size = size;
    b->set_font_color(DARK);
    // Slot 3 shows the same white box as the normal state, so its text has to be dark as well.
    b->font_color[3] = DARK;
    return b;
}

IconButton::IconButton(float side) : side_(side) {
    set_custom_minimum_size({side, side});
    pivot_offset = {side * 0.5f, side * 0.5f};
    icon_max_width = side * 0.62f;
}

void IconButton::process(double dt) {
    Button::process(dt);
    // A linear grow and shrink at the same pace both ways, about the centre.
    const float target = is_hovered() ? GROW : 1.0f;
    // The full change of 0.06 is spread over 0.12 s, so a frame of 1/60 s moves the scale by about
    // 0.0083 and the growth takes eight frames. The min and max below stop it exactly at the
    // target, however long the frame.
    const float step = float((GROW - 1.0f) * dt / GROW_TIME);
    float s = scale.x;
    s = s < target ? std::min(target, s + step) : std::max(target, s - step);
    // Taken from the current size each frame, because a container may lay the button out larger
    // than the minimum the constructor assumed.
    pivot_offset = size() * 0.5f;
    scale = {s, s};
}

std::unique_ptr<IconButton> UIKit::icon_button(TextureRef texture, float size, bool dark_icon) {
    auto b = std::make_unique<IconButton>(size);
    b->style[0] = sb(WHITE, 14, DARK, 3, 5);
    b->style[1] = sb(Color::hex("#F4F4F4"), 14, RED, 3, 7);
    b->style[2] = sb(Color::hex("#E4E4E4"), 14, RED, 4, 2);
    b->style[3] = b->style[0];
    // Removes the 12 and 6 margins that sb sets for text, which would otherwise take room from the
    // icon. Slot 3 shares slot 0's box, so that one is simply set twice.
    for (StyleBoxRef& s : b->style)
        s->set_content_margin_all(0);
    b->style_focus = nullptr;
    b->set_focusable(false);
    b->icon = std::move(texture);
    const Color tint = dark_icon ? DARK : WHITE;
    for (Color& c : b->icon_modulate)
        c = tint;
    return b;
}

// No text colour is set, so the button's default stays. The boxes are translucent and cast no
// shadow; hovering and pressing make them more opaque, from 0.78 to 0.90.
std::unique_ptr<Button> UIKit::glass_button(std::string text, int size) {
    auto b = styled_button(std::move(text),
                           sb(Color(0.05f, 0.08f, 0.10f, 0.78f), 12, Color(1, 1, 1, 0.18f), 2),
                           sb(Color(0.08f, 0.14f, 0.17f, 0.90f), 12, RED, 2),
                           sb(Color(0.6f, 0.05f, 0.08f, 0.90f), 12, RED, 2));
    b->font = font("hud");
    b->font_size = size;
    return b;
}

// Returns the relative path, not the resolved one it tests. Names with a slash or ".." give "",
// which keeps the lookup to plain file names in the icon folder.
std::string UIKit::icon(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return "";
    for (const char* ext : {".svg", ".png"}) {
        std::string rel = "assets/ui/icons/" + name + ext;
        // The error_code overload turns a file system error into "not found" instead of an
        // exception.
        std::error_code ec;
        if (std::filesystem::is_regular_file(os::res_path(rel), ec)) return rel;
    }
    return "";
}

namespace {

// The dimming layer: takes every pointer event so nothing below reacts while the card is up.
class ModalDim : public ColorRect {
  public:
    ModalDim() : ColorRect(Color(0, 0, 0, 0.55f), "ModalDim") { mouse_filter = MouseFilter::Stop; }
    bool gui_input(const InputEvent&, glm::vec2) override { return true; }
};

}  // namespace

// The three returned pointers belong to the parent's tree and dangle once the dimming layer is
// freed, whether by the caller or by the "X".
UIKit::Modal UIKit::modal(Control& parent, const std::string& title, glm::vec2 size) {
    Modal m;
    auto* dim = parent.emplace<ModalDim>();
    dim->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    m.dim = dim;
    auto* centre = dim->emplace<CenterContainer>("Centre");
    centre->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    auto* card = centre->emplace<Panel>(sb(Color(0.97f, 0.97f, 0.98f), 22, DARK, 3, 18), "Card");
    card->set_custom_minimum_size(size);
    card->mouse_filter = MouseFilter::Stop;
    m.card = card;
    auto* stack = inset_stack(*card, 18, 14, 18, 14, 12);

    auto* header = stack->emplace<HBoxContainer>("Header");
    header->separation = 12;
    auto* bar = header->emplace<ColorRect>(RED, "Bar");
    bar->set_custom_minimum_size({10, 34});
    bar->v_size_flags = SIZE_SHRINK_CENTER;
    auto title_label = label(title, "title", 40, DARK);
    // The title takes all spare width, which pushes the "X" to the card's right edge.
    title_label->h_size_flags = SIZE_EXPAND_FILL;
    title_label->v_align = VAlign::Center;
    header->add(std::move(title_label));
    auto close = white_button("X", "body_bold", 22);
    close->set_custom_minimum_size({48, 44});
    close->v_size_flags = SIZE_SHRINK_CENTER;
    // The free is queued because the "X" sits under the layer it removes: deleting the layer at
    // once would destroy the button while it is still emitting its signal.
    close->pressed.connect([dim] { dim->queue_free(); });
    header->add(std::move(close));

    auto* sep = stack->emplace<ColorRect>(Color(0, 0, 0, 0.10f), "Separator");
    sep->set_custom_minimum_size({0, 2});

    auto* scroll = stack->emplace<ScrollContainer>("Scroll");
    scroll->horizontal_enabled = false;
    scroll->v_size_flags = SIZE_EXPAND_FILL;
    auto* content = scroll->emplace<VBoxContainer>("Content");
    content->separation = 14;
    content->h_size_flags = SIZE_EXPAND_FILL;
    m.content = content;

    // The pop: from 0.92 and transparent to full size (overshooting) and full opacity at once.
    card->scale = {0.92f, 0.92f};
    card->modulate = card->modulate.with_alpha(0);
    // The card has no final size yet, so the pivot is set whenever layout resizes it; otherwise
    // the pop would grow from a corner.
    card->resized.connect([card] { card->pivot_offset = card->size() * 0.5f; });
    Tween* t = Tween::create(card);
    t->set_parallel();
    t->scale_to(card, {1, 1}, 0.22, Ease::BackOut);
    t->fade(card, 1, 0.15);
    return m;
}

std::vector<std::string> UIKit::button_texts(const Control* row,
                                             const std::vector<Button*>& buttons) {
    std::vector<std::string> out;
    if (!row || !row->is_visible()) return out;
    for (const Button* b : buttons)
        out.push_back(b->text());
    return out;
}

// Emits the signal directly, without a pointer event. When texts repeat, the first match wins.
bool UIKit::press(const Control* row, const std::vector<Button*>& buttons,
                  const std::string& text) {
    if (!row || !row->is_visible()) return false;
    for (Button* b : buttons)
        if (b->text() == text) {
            b->pressed.emit();
            // Leaves right after the emit, so a handler that rebuilds the row does not break the
            // loop over its buttons.
            return true;
        }
    return false;
}

}  // namespace vel
