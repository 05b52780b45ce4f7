/*
 * Builds the side panel's widget tree once from the public fields, then keeps only the part below
 * the tab icons changing. Choosing a tab stores its index in current_, restyles the icons and
 * makes the rows anew from the tab's description. A stepper or swatch press reads and writes the
 * value through the row's get and set, then redraws from what get returns. The setters store their
 * text first and touch a widget only if it exists, so they may run before build(). Rotation and
 * zoom take a separate path, from raw input events in observe_input() to signals.
 */
#include "game/custom/custom_menu.h"

#include <fmt/format.h>

#include "engine/ui/scroll_container.h"
#include "engine/ui/tween.h"
#include "engine/ui/widgets.h"
#include "game/custom/ui_kit.h"

namespace vel {

const Color CustomMenu::JRED = Color::hex("#0DC8E7");
const Color CustomMenu::RED2 = Color::hex("#28D0E8");
const Color CustomMenu::INK = Color::hex("#FFFFFF");
const Color CustomMenu::ON_ACCENT = Color::hex("#14161D");
const Color CustomMenu::PAPER{0.078f, 0.086f, 0.114f, 0.97f};
const Color CustomMenu::MUTED = Color::hex("#8E9FB3");
// White at 5 % and 10 % opacity: these lighten whatever lies under them instead of covering it, so
// they work as fills on top of PAPER.
const Color CustomMenu::SOFT{1, 1, 1, 0.05f};
const Color CustomMenu::SOFT2{1, 1, 1, 0.10f};
const Color CustomMenu::TEAL = Color::hex("#163C47");
const Color CustomMenu::TEAL_HOVER = Color::hex("#1B4D5B");
const Color CustomMenu::TEAL_PRESSED = Color::hex("#12303A");

std::unique_ptr<Button> circle_button(std::string text, float side, Color bg, Color fg) {
    auto b = std::make_unique<Button>(std::move(text));
    // A nearly transparent fill would hardly change when lightened, so backgrounds at or below
    // half opacity switch to SOFT2 under the pointer instead.
    const Color hover = bg.a > 0.5f ? bg.lightened(0.12f) : CustomMenu::SOFT2;
    Color fills[4] = {bg, hover, bg.darkened(0.2f), bg};
    for (int i = 0; i < 4; ++i) {
        auto s = UIKit::sb(fills[i], side * 0.5f);
        // Without inner margins the text cannot push the button beyond its minimum size, which
        // would turn the circle into an oval.
        s->set_content_margin_all(0);
        b->style[i] = s;
    }
    b->style_focus = nullptr;
    b->set_focusable(false);
    b->font = UIKit::font("body_bold");
    // Truncated to whole pixels: a side of 48 gives 26 and a side of 38 gives 20.
    b->font_size = int(side * 0.55f);
    b->set_font_color(fg);
    b->set_custom_minimum_size({side, side});
    return b;
}

std::unique_ptr<Button> fill_button(std::string text, Color normal, Color hover, Color pressed,
                                    Color text_color, int font_size, float radius) {
    auto b = std::make_unique<Button>(std::move(text));
    b->style[0] = UIKit::sb(normal, radius);
    b->style[1] = UIKit::sb(hover, radius);
    b->style[2] = UIKit::sb(pressed, radius);
    b->style[3] = UIKit::sb(CustomMenu::SOFT2, radius);
    b->style_focus = nullptr;
    b->set_focusable(false);
    b->font = UIKit::font("body_bold");
    b->font_size = font_size;
    b->set_font_color(text_color);
    // Set after set_font_color() so that the faded colour is the one that stays in the fourth
    // slot.
    b->font_color[3] = Color(1, 1, 1, 0.5f);
    return b;
}

CustomMenu::CustomMenu() : Control("CustomMenu") {
    // The menu spans the whole screen while its widgets cover only parts of it, so the root itself
    // must not take the pointer from what lies behind the free area.
    mouse_filter = MouseFilter::Ignore;
    set_anchors_and_offsets_preset(LayoutPreset::FullRect);
}

std::string CustomMenu::_fmt(int64_t amount) {
    // Negating in unsigned arithmetic keeps the most negative int64_t correct, where a plain
    // -amount would overflow. Grouping then works on digits alone, and the sign is added at the
    // end.
    const uint64_t mag = amount < 0 ? uint64_t(0) - uint64_t(amount) : uint64_t(amount);
    const std::string digits = std::to_string(mag);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes before a digit when the digits left, itself included, are a multiple of
        // three. For 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving "1.234.567"; i >
        // 0 prevents a leading dot.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return amount < 0 ? "-" + out : out;
}

// With count 5, stepping up from 5 leads to 0 if none is true and to 1 otherwise; stepping down
// from the lowest value leads to 5. A current value beyond count is also brought back into range:
// 9 stepped down is 8, still above 5, so it becomes the lowest.
int CustomMenu::step_value(int current, int count, bool none, int step) {
    if (count <= 0) return current;
    const int lowest = none ? 0 : 1;
    int v = current + step;
    if (v > count) v = lowest;
    if (v < lowest) v = count;
    return v;
}

// Clamps again because tabs is public and may have become shorter since current_ was stored. The
// pointer refers into the vector, so it must not be kept across anything that replaces or resizes
// tabs.
const MenuTab* CustomMenu::current_tab() const {
    if (tabs.empty()) return nullptr;
    return &tabs[size_t(std::clamp(current_, 0, int(tabs.size()) - 1))];
}

void CustomMenu::_ready() {
    if (!built_) build();
}

// Order matters here: the tab buttons, rows_ and cart_list_ must exist before select_tab() and
// set_cart() can fill them. The configuration fields are read once, so a later change to tabs adds
// no icon.
void CustomMenu::build() {
    built_ = true;
    auto* shade = emplace<GradientRect>(Color(0, 0, 0, 0.42f), Color(0, 0, 0, 0), false, "Shade");
    shade->set_anchors(0, 0, 0.5f, 1);
    shade->set_offsets(0, 0, 0, 0);

    auto* panel = emplace<Panel>(UIKit::sb(PAPER, 12, Color(1, 1, 1, 0.06f), 1, 10), "Panel");
    panel_ = panel;
    panel->set_anchors(0, 0, 0, 1);
    panel->set_offsets(16, 26, 16 + PANEL_WIDTH, -22);
    auto* stack = UIKit::inset_stack(*panel, 16, 14, 16, 14, 10);

    // Header.
    auto* header = stack->emplace<HBoxContainer>("Header");
    header->separation = 8;
    auto* titles = header->emplace<VBoxContainer>("Titles");
    titles->separation = 2;
    titles->h_size_flags = SIZE_EXPAND_FILL;
    title_big_label_ = titles->add(UIKit::label(title_big, "body_bold", 24, INK));
    auto small = UIKit::label(title_small, "body", 14, MUTED);
    small->autowrap = true;
    titles->add(std::move(small));
    if (show_close) {
        auto close = circle_button("✕", 40, SOFT2, INK);
        // Keeps the button at its own height at the top of the header; stretched to the height of
        // the two titles it would no longer be round.
        close->v_size_flags = SIZE_SHRINK_BEGIN;
        close->pressed.connect([this] { close_pressed.emit(); });
        close_button_ = header->add(std::move(close));
    }
    auto* bar = stack->emplace<ColorRect>(JRED, "AccentBar");
    bar->set_custom_minimum_size({0, 2});

    // Body: the tab column beside the scrolling rows.
    auto* body = stack->emplace<HBoxContainer>("Body");
    body->separation = 10;
    body->v_size_flags = SIZE_EXPAND_FILL;
    tab_column_ = body->emplace<VBoxContainer>("Tabs");
    tab_column_->separation = 8;
    for (size_t i = 0; i < tabs.size(); ++i) {
        auto b = std::make_unique<Button>();
        b->set_custom_minimum_size({52, 52});
        b->set_focusable(false);
        b->icon = tabs[i].icon;
        b->icon_max_width = 30;
        b->tooltip_text = tabs[i].name;
        // Captures the index rather than the tab, so a press acts on whatever tabs holds at that
        // position by then.
        b->pressed.connect([this, i] { select_tab(int(i)); });
        tab_buttons_.push_back(tab_column_->add(std::move(b)));
    }
    auto* scroll = body->emplace<ScrollContainer>("Rows");
    scroll->horizontal_enabled = false;
    scroll->h_size_flags = SIZE_EXPAND_FILL;
    rows_ = scroll->emplace<VBoxContainer>("RowList");
    rows_->separation = 10;
    rows_->h_size_flags = SIZE_EXPAND_FILL;

    // Cart.
    if (show_cart) {
        auto* cart = stack->emplace<VBoxContainer>("Cart");
        // No gap, so the header with its rounded corners 0 and 1 and the body with corners 2 and 3
        // meet and read as one card.
        cart->separation = 0;
        auto head_box = UIKit::sb(JRED, 0);
        head_box->corner_radius[0] = head_box->corner_radius[1] = 10;
        head_box->set_content_margins(12, 6, 12, 6);
        auto* head = cart->emplace<Panel>(head_box, "CartHeader");
        head->set_custom_minimum_size({0, 30});
        auto* head_label =
            head->add(UIKit::label("🛒  Carrinho de compras", "body_bold", 15, ON_ACCENT));
        head_label->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        head_label->set_offsets(12, 0, -12, 0);
        head_label->v_align = VAlign::Center;
        auto list_box = UIKit::sb(SOFT, 0);
        list_box->corner_radius[2] = list_box->corner_radius[3] = 10;
        auto* list_panel = cart->emplace<Panel>(list_box, "CartBody");
        list_panel->set_custom_minimum_size({0, 92});
        auto* cart_scroll = list_panel->emplace<ScrollContainer>("CartScroll");
        cart_scroll->horizontal_enabled = false;
        cart_scroll->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        cart_scroll->set_offsets(12, 8, -12, -8);
        cart_list_ = cart_scroll->emplace<VBoxContainer>("CartLines");
        cart_list_->separation = 6;
        cart_list_->h_size_flags = SIZE_EXPAND_FILL;
        // Shows the empty-cart message until the owner supplies lines. It has to follow the
        // creation of cart_list_, without which set_cart() draws nothing.
        set_cart({});
    }

    // Hint, main and secondary buttons.
    auto hint_label = UIKit::label(hint, "body", 13, MUTED);
    hint_label->autowrap = true;
    hint_label->h_align = HAlign::Center;
    hint_label->set_custom_minimum_size({340, 0});
    hint_label_ = stack->add(std::move(hint_label));
    auto main = fill_button(main_text, JRED, RED2, JRED.darkened(0.25f), ON_ACCENT, 18);
    main->set_custom_minimum_size({0, 50});
    main->pressed.connect([this] {
        // The flag is checked here as well as on the button, because set_main_text() can clear it
        // before the button exists.
        if (main_enabled_) confirm_pressed.emit();
    });
    main_button_ = stack->add(std::move(main));
    if (!secondary_text.empty()) {
        auto sec = fill_button(secondary_text, TEAL, TEAL_HOVER, TEAL_PRESSED, INK, 16);
        sec->set_custom_minimum_size({0, 42});
        sec->pressed.connect([this] { secondary_pressed.emit(); });
        secondary_button_ = stack->add(std::move(sec));
    }

    // Tool strip, lower right: 300 px wide, or as wide as its hint needs so no word is cut.
    auto* tools = emplace<HBoxContainer>("ToolStrip");
    tools->separation = 8;
    const std::string rotate_hint = "⟲  Arraste para girar personagem";
    FontRef hint_font = UIKit::font("body_bold");
    const float hint_w = hint_font ? hint_font->text_width(rotate_hint, 14) + 36 : 200;
    // The hint plus two 48 px zoom buttons and the two 8 px gaps between the three children.
    // Without a font the hint counts as 200, giving 200 + 96 + 16 = 312, just over the minimum.
    const float strip_w = std::max(300.0f, hint_w + 2 * 48 + 2 * 8);
    // Anchored to the lower right corner, hence the negative position: the strip ends 24 px from
    // the right edge and 22 px above the bottom.
    UIKit::place(*tools, 1, 1, {-strip_w - 24, -52 - 22}, {strip_w, 52});
    auto* pill = tools->emplace<Panel>(UIKit::sb(PAPER, 26), "RotateHint");
    pill->h_size_flags = SIZE_EXPAND_FILL;
    auto* pill_label = pill->add(UIKit::label(rotate_hint, "body_bold", 14, INK));
    pill_label->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    pill_label->h_align = HAlign::Center;
    pill_label->v_align = VAlign::Center;
    auto plus = circle_button("+", 48, JRED, ON_ACCENT);
    plus->pressed.connect([this] { zoom.emit(-1); });
    tools->add(std::move(plus));
    auto minus = circle_button("−", 48, JRED, ON_ACCENT);
    minus->pressed.connect([this] { zoom.emit(1); });
    tools->add(std::move(minus));

    // Fills the rows and also emits tab_changed during _ready(), so a listener connected
    // beforehand learns the first tab without asking.
    select_tab(0);

    // Fade in over 0.25 s while sliding 40 px in from the left over 0.3 s.
    panel->modulate = panel->modulate.with_alpha(0);
    // Both sides start 40 px to the left, at -24 and 368, before the tween runs, so that the panel
    // does not flash at its final place. The tween moves them together, which keeps the width at
    // PANEL_WIDTH.
    panel->set_offset(SIDE_LEFT, 16 - 40);
    panel->set_offset(SIDE_RIGHT, 16 - 40 + PANEL_WIDTH);
    Tween* t = Tween::create(panel);
    t->set_parallel();
    t->fade(panel, 1, 0.25);
    t->tween_value<float>(
        [panel](float x) {
            panel->set_offset(SIDE_LEFT, x);
            panel->set_offset(SIDE_RIGHT, x + PANEL_WIDTH);
        },
        16 - 40, 16, 0.3, Ease::CubicOut);
}

// Gives every tab button fresh styles from current_, so the previously selected one loses its
// accent without having to be remembered.
void CustomMenu::style_tabs() {
    for (size_t i = 0; i < tab_buttons_.size(); ++i) {
        Button* b = tab_buttons_[i];
        const bool on = int(i) == current_;
        const Color normal = on ? JRED : SOFT;
        const Color hover = on ? JRED : SOFT2;
        const Color pressed = on ? JRED.darkened(0.2f) : SOFT2;
        b->style[0] = UIKit::sb(normal, 10);
        b->style[1] = UIKit::sb(hover, 10);
        b->style[2] = UIKit::sb(pressed, 10);
        b->style[3] = b->style[0];
        for (auto& s : b->style)
            s->set_content_margin_all(0);
        for (Color& c : b->icon_modulate)
            c = on ? ON_ACCENT : INK;
    }
}

// An index out of range is clamped, not rejected: with 4 tabs, 9 selects 3 and -1 selects 0. The
// signal comes last, when the new rows already exist, and is sent even if the same tab is chosen
// again.
void CustomMenu::select_tab(int index) {
    current_ = tabs.empty() ? 0 : std::clamp(index, 0, int(tabs.size()) - 1);
    style_tabs();
    refresh();
    tab_changed.emit(current_);
}

// Rebuilds the selected tab's rows from its description. The get operations run while tab->rows
// and tab->swatches are being walked, so they must not change tabs.
void CustomMenu::refresh() {
    if (!rows_) return;
    // Freeing is deferred because this can run inside the press of a button in one of these rows,
    // which must outlive its own handler. Hiding at once keeps old and new rows from showing
    // together.
    rows_->for_each_child_control([](Control& c) {
        c.hide();
        c.queue_free();
    });
    // The labels belong to the rows just discarded; keeping the pointers would leave them dangling
    // once those are freed.
    value_labels_.clear();
    const MenuTab* tab = current_tab();
    if (!tab) return;
    rows_->add(UIKit::label(tab->name, "body_bold", 20, INK));
    for (size_t i = 0; i < tab->rows.size(); ++i)
        add_stepper(tab->rows[i], int(i));
    for (const SwatchGroup& g : tab->swatches)
        add_swatches(g);
    if (tab->rows.empty() && tab->swatches.empty())
        rows_->add(UIKit::label("Nada disponível aqui.", "body", 14, MUTED));
}

// index must be the row's position in the selected tab: the arrows hand it to step_row(), which
// looks the row up at press time. refresh() adds steppers in order, so the same index also finds
// the label in value_labels_.
void CustomMenu::add_stepper(const MenuRow& row, int index) {
    auto* box = rows_->emplace<VBoxContainer>("Row");
    box->separation = 4;
    box->add(UIKit::label(row.label, "body_bold", 14, MUTED));
    auto* frame = box->emplace<Panel>(UIKit::sb(SOFT, 8, Color(1, 1, 1, 0.06f), 1), "Stepper");
    frame->set_custom_minimum_size({0, 50});
    auto* line = frame->emplace<HBoxContainer>("Line");
    line->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    line->set_offsets(6, 6, -6, -6);
    auto prev = circle_button("‹", 38, TEAL, INK);
    prev->pressed.connect([this, index] { step_row(index, -1); });
    line->add(std::move(prev));
    const int value = row.get ? row.get() : 0;
    auto text = UIKit::label(fmt::format("{}/{}", value, row.count), "hud", 20, INK);
    text->h_align = HAlign::Center;
    text->v_align = VAlign::Center;
    text->h_size_flags = SIZE_EXPAND_FILL;
    value_labels_.push_back(line->add(std::move(text)));
    auto next = circle_button("›", 38, TEAL, INK);
    next->pressed.connect([this, index] { step_row(index, 1); });
    line->add(std::move(next));
}

void CustomMenu::step_row(int i, int step) {
    const MenuTab* tab = current_tab();
    if (!tab || i < 0 || i >= int(tab->rows.size())) return;
    // A copy: set() may rebuild the rows, and with them this description's owner.
    const MenuRow row = tab->rows[size_t(i)];
    if (row.count <= 0) return;
    const int current = row.get ? row.get() : 0;
    const int next = step_value(current, row.count, row.none, step);
    if (row.set) row.set(next);
    // set() may have called refresh(), so the label is looked up only now and may be a new one;
    // the size check covers a tab that came back with fewer rows.
    if (i < int(value_labels_.size()) && value_labels_[size_t(i)]->is_visible())
        value_labels_[size_t(i)]->set_text(
            fmt::format("{}/{}", row.get ? row.get() : next, row.count));
}

void CustomMenu::add_swatches(const SwatchGroup& group) {
    rows_->add(UIKit::label(group.label, "body_bold", 14, MUTED));
    auto* flow = rows_->emplace<FlowContainer>("Swatches");
    flow->h_separation = 8;
    flow->v_separation = 6;
    std::vector<Button*> buttons;
    // Shared by all buttons of the group and filled in after the loop, because the function needs
    // the complete button list while each handler needs the function.
    auto restyle = std::make_shared<std::function<void()>>();
    for (size_t i = 0; i < group.colors.size(); ++i) {
        auto b = std::make_unique<Button>();
        b->set_custom_minimum_size({38, 38});
        b->set_focusable(false);
        auto get = group.get;
        auto set = group.set;
        b->pressed.connect([set, restyle, i] {
            if (set) set(int(i));
            (*restyle)();
        });
        buttons.push_back(flow->add(std::move(b)));
    }
    const std::vector<Color> colors = group.colors;
    auto get = group.get;
    *restyle = [buttons, colors, get] {
        // Without get the selection is -1, which matches no swatch, so none receives the thick
        // accent border.
        const int sel = get ? get() : -1;
        for (size_t i = 0; i < buttons.size(); ++i) {
            const bool on = int(i) == sel;
            auto s = UIKit::sb(colors[i], 20, on ? JRED : Color(1, 1, 1, 0.15f), on ? 4.0f : 2.0f);
            s->set_content_margin_all(0);
            // One style for every state, so hovering or pressing does not disturb the border that
            // marks the selection. The 20 px radius exceeds half of the 38 px side, making the
            // swatch round.
            for (auto& st : buttons[i]->style)
                st = s;
        }
    };
    (*restyle)();
}

void CustomMenu::set_main_text(const std::string& text, bool enabled) {
    main_text = text;
    main_enabled_ = enabled;
    if (!main_button_) return;
    main_button_->set_text(text);
    main_button_->set_disabled(!enabled);
}

void CustomMenu::set_hint(const std::string& text) {
    hint = text;
    if (hint_label_) hint_label_->set_text(text);
}

// Replaces the whole list on each call. With show_cart off there is no list widget, and
// cart_texts_ stays empty whatever lines holds.
void CustomMenu::set_cart(const std::vector<CartLine>& lines) {
    cart_texts_.clear();
    if (!cart_list_) return;
    cart_list_->for_each_child_control([](Control& c) {
        c.hide();
        c.queue_free();
    });
    if (lines.empty()) {
        cart_texts_.push_back("Nenhum item no carrinho.");
        cart_list_->add(UIKit::label("Nenhum item no carrinho.", "body", 13, MUTED));
        return;
    }
    for (const CartLine& l : lines) {
        auto* row = cart_list_->emplace<HBoxContainer>("CartLine");
        row->separation = 8;
        auto name = UIKit::label(l.name, "body_bold", 13, INK);
        // A long name is cut instead of pushing the price out of the narrow panel.
        name->clip_text = true;
        name->h_size_flags = SIZE_EXPAND_FILL;
        name->v_align = VAlign::Center;
        row->add(std::move(name));
        // An owned item shows a label in place of its price; otherwise a price of 5000 reads "$
        // 5.000". cart_texts_ receives the same text after the name.
        const std::string price = l.owned ? "JÁ TEM" : "$ " + _fmt(l.price);
        auto p = UIKit::label(price, "hud", 16, JRED);
        p->h_align = HAlign::Right;
        row->add(std::move(p));
        cart_texts_.push_back(l.name + " " + price);
    }
}

// Converts window pixels to reference pixels: a 88 px notch at scale 2 moves the left side by 44.
// Right and bottom are negated because those offsets count from the far edges. A scale of zero or
// less counts as 1.
void CustomMenu::fit_safe_area(float left, float top, float right, float bottom, float scale) {
    const float s = scale > 0 ? scale : 1.0f;
    safe_left_ = left / s;
    set_offsets(left / s, top / s, -right / s, -bottom / s);
}

void CustomMenu::observe_input(const InputEvent& ev, float scale) {
    if (!is_visible_in_tree()) return;
    const float s = scale > 0 ? scale : 1.0f;
    // Positions relative to the menu's own rectangle, which the safe area may have moved.
    const glm::vec2 p = ev.position / s - glm::vec2(safe_left_, 0);
    switch (ev.type) {
        case InputType::TouchPress:
            // One pointer at a time: a second finger is ignored until the first lifts. The area is
            // tested only at the press, so a drag begun there keeps rotating even over the panel.
            if (tracked_finger_ == -2 && p.x > FREE_AREA_X) {
                tracked_finger_ = ev.finger;
                tracked_pos_ = p;
            }
            break;
        case InputType::TouchRelease:
            if (tracked_finger_ == ev.finger) tracked_finger_ = -2;
            break;
        case InputType::TouchDrag:
            if (tracked_finger_ == ev.finger) {
                // Sends the movement since the last event, not since the press, so the receiver
                // has to add the steps up.
                rotate_drag.emit(p.x - tracked_pos_.x);
                tracked_pos_ = p;
            }
            break;
        // A desktop mouse drags the same way; mouse events made from touches are the touch's.
        case InputType::MouseButton:
            // Skipping mouse events made from touches keeps a single finger from rotating the
            // character twice.
            if (ev.from_touch || ev.button != MouseButton::Left) break;
            if (ev.pressed && tracked_finger_ == -2 && p.x > FREE_AREA_X) {
                tracked_finger_ = -1;
                tracked_pos_ = p;
            } else if (!ev.pressed && tracked_finger_ == -1) {
                tracked_finger_ = -2;
            }
            break;
        case InputType::MouseMotion:
            if (!ev.from_touch && tracked_finger_ == -1) {
                rotate_drag.emit(p.x - tracked_pos_.x);
                tracked_pos_ = p;
            }
            break;
        case InputType::MouseWheel:
            // Turning the wheel up sends -1, the same request as the plus button. The size of the
            // turn is dropped: each event is one step.
            if (p.x > FREE_AREA_X && ev.wheel.y != 0) zoom.emit(ev.wheel.y > 0 ? -1 : 1);
            break;
        default:
            break;
    }
}

}  // namespace vel
