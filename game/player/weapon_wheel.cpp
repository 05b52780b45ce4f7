/*
 * Shows a ring of eight slots with two tabs, one for weapons and one for menu entries, and turns
 * mouse, touch and key input into a choice. Input first moves a hover index, and nothing is chosen
 * until a tap, click or number key confirms it. Confirming goes through close(), which hides the
 * wheel, restores the time scale and then emits the signals. Positions come from a WheelLayout
 * built from fixed design units, used for both drawing and hit tests, so the two agree.
 */
#include "game/player/weapon_wheel.h"

#include <algorithm>
#include <cmath>

#include <SDL_scancode.h>
#include <glm/geometric.hpp>

#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/input/input.h"
#include "engine/ui/style_box.h"
#include "game/player/ui_draw.h"

namespace vel {

namespace {

constexpr float PI = 3.14159265f;

// The side slots are narrower than their icons, so the icon is shifted inward: the right slot's
// centre is (694, 325) and its icon sits at (614, 325). The four diagonal slots have no selection
// image and are tinted when hovered.
struct SlotArt {
    Rect2 rect;          // design units
    glm::vec2 icon_ofs;  // icon centre relative to the slot centre
    glm::vec2 icon_box;  // icon fits in this
    const char* sel;     // selection image, or null
    Rect2 sel_rect;
};

// Indexed by Slot.
const SlotArt SLOT_ART[SLOT_COUNT] = {
    {{248, 0, 249, 105}, {0, 14}, {150, 60}, "sel_top", {250, 0, 244, 113}},
    {{526, 50, 162, 160}, {0, 0}, {120, 52}, nullptr, {}},
    {{646, 202, 96, 246}, {-80, 0}, {170, 66}, "sel_right", {629, 203, 113, 244}},
    {{526, 468, 162, 160}, {0, 0}, {120, 52}, nullptr, {}},
    {{248, 545, 249, 105}, {0, -14}, {150, 60}, "sel_bottom", {250, 537, 244, 113}},
    {{56, 468, 162, 160}, {0, 0}, {120, 52}, nullptr, {}},
    {{0, 202, 96, 246}, {80, 0}, {170, 66}, "sel_left", {0, 203, 113, 244}},
    {{56, 50, 162, 160}, {0, 0}, {120, 52}, nullptr, {}},
};

const SlotArt& art_of(Slot s) {
    return SLOT_ART[size_t(s)];
}

const Color ICON_IDLE{0.82f, 0.84f, 0.86f, 0.9f};
const Color GREY_TEXT{0.72f, 0.74f, 0.76f, 1};

}  // namespace

WheelLayout::WheelLayout(glm::vec2 scr) : screen(scr) {
    // Takes the tighter of the two fits, with spare room for margins and the tabs. The floor on
    // the next line keeps the scale positive when the screen is 70 or less high.
    s = std::min(scr.x / (DESIGN.x + 60), (scr.y - 70) / (DESIGN.y + 40));
    s = std::max(s, 0.05f);
    o = (scr - DESIGN * s) * 0.5f + glm::vec2(0, 30);
}

Rect2 WheelLayout::slot_rect(Slot slot) const {
    return map(art_of(slot).rect);
}

// The tabs sit either side of the screen's middle with a gap of 8 that does not scale, their lower
// edge 16 design units above the ring.
Rect2 WheelLayout::tab_rect(int t) const {
    const float w = 170 * s, h = 46 * s;
    const float x = t == 0 ? screen.x * 0.5f - w - 4 : screen.x * 0.5f + 4;
    return {x, o.y - h - 16 * s, w, h};
}

// The ring plus 10 units on each side and 70 above, enough to take in the tabs, which reach 62
// units up. A tap outside this closes the wheel.
Rect2 WheelLayout::area() const {
    return {o - glm::vec2(10, 70) * s, (DESIGN + glm::vec2(20, 80)) * s};
}

std::optional<Slot> slot_for_vector(glm::vec2 v) {
    if (glm::length(v) < 30.0f) return std::nullopt;
    // Measures the angle clockwise from straight up and adds half a sector, so each slot is
    // centred on its direction. A vector of (100, 0) is 90 degrees, plus 22.5 makes 112.5, and
    // dividing by 45 gives index 2, the right slot.
    float a = std::fmod(std::atan2(v.x, -v.y) + PI / 8, 2 * PI);
    // fmod keeps the sign, so directions left of the top sector need a full turn: (-100, -100)
    // gives -22.5 degrees, becomes 337.5 and lands in slot 7.
    if (a < 0) a += 2 * PI;
    // The remainder covers an angle that rounds up to a full turn, which would otherwise give
    // index 8.
    return Slot(int(std::floor(a / (PI / 4))) % SLOT_COUNT);
}

WeaponWheel::WeaponWheel() : Control("WeaponWheel"), weapons(WEAPONS.begin(), WEAPONS.end()) {
    set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    mouse_filter = MouseFilter::Stop;  // blocks pointer input to everything behind it
    ignore_touch_mouse = true;
    hide();
    // Loads the images once under the names draw() looks up later. A failed load is stored as
    // null, so it is not tried again.
    for (Slot s : {Slot::Top, Slot::TopRight, Slot::Right, Slot::BottomRight, Slot::Bottom,
                   Slot::BottomLeft, Slot::Left, Slot::TopLeft}) {
        const std::string seg = "seg_" + std::string(slot_name(s));
        art_.emplace_back(seg, load_tex(seg));
    }
    art_.emplace_back("seg_tr_full", load_tex("seg_tr_full"));
    for (const char* sel : {"sel_top", "sel_bottom", "sel_left", "sel_right"})
        art_.emplace_back(sel, load_tex(sel));
    for (const WeaponRecord& w : WEAPONS)
        art_.emplace_back(std::string(w.icon), load_tex(std::string(w.icon)));
    for (const MenuEntry& m : MENU)
        art_.emplace_back("menu_" + std::string(m.id),
                          load_art("custom/menu/" + std::string(m.id) + ".png"));
}

TextureRef WeaponWheel::load_tex(const std::string& name) {
    return load_art("hud/" + name + ".png");
}

// Null means either an unknown name or an image that failed to load; draw() treats both alike.
TextureRef WeaponWheel::_tex(const std::string& name) const {
    for (const auto& [n, t] : art_)
        if (n == name) return t;
    return nullptr;
}

void WeaponWheel::open() {
    // A touch that began before the wheel opened must not count as a tap when it lifts, so a fresh
    // press is needed first.
    armed_ = false;
    hover = current;
    pointer_ = glm::vec2(0);
    show();
    set_time_scale(OPEN_TIME_SCALE);
}

void WeaponWheel::close(bool apply) {
    // A second close does nothing, so each opening emits closed once.
    if (!is_visible()) return;
    // On the menu tab the weapon hover is not what the player is choosing, so it is not applied
    // even when the caller asks.
    if (tab == 1) apply = false;
    hide();
    set_time_scale(1.0);
    // The range check matters because a number key can set hover beyond the list. Listeners run
    // after the wheel is hidden and current is updated, with weapon_selected coming before closed,
    // and picking the weapon already held emits only closed.
    if (apply && hover >= 0 && hover < int(weapons.size()) && hover != current) {
        current = hover;
        weapon_selected.emit(current);
    }
    closed.emit();
}

void WeaponWheel::set_tab(int t) {
    tab = std::clamp(t, 0, 1);
}

int WeaponWheel::_weapon_in(Slot s) const {
    for (size_t i = 0; i < weapons.size(); ++i)
        if (weapons[i].slot == s) return int(i);
    return -1;
}

int WeaponWheel::_entry_in(Slot s) const {
    for (size_t i = 0; i < MENU.size(); ++i)
        if (MENU[i].slot == s) return int(i);
    return -1;
}

// A vector too short to name a direction, or one pointing at an empty slot, leaves the previous
// hover in place.
void WeaponWheel::choose_by_vector(glm::vec2 v) {
    const std::optional<Slot> slot = slot_for_vector(v);
    if (!slot) return;
    if (tab == 0) {
        if (int w = _weapon_in(*slot); w >= 0) hover = w;
    } else if (int e = _entry_in(*slot); e >= 0) {
        menu_hover = e;
    }
}

std::optional<Slot> WeaponWheel::_slot_at(glm::vec2 p) const {
    const WheelLayout l = _layout();
    for (int i = 0; i < SLOT_COUNT; ++i)
        if (l.slot_hit(Slot(i)).contains(p)) return Slot(i);
    return std::nullopt;
}

void WeaponWheel::_hover_at(glm::vec2 p) {
    const std::optional<Slot> slot = _slot_at(p);
    if (!slot) return;
    if (tab == 0) {
        if (int w = _weapon_in(*slot); w >= 0) hover = w;
    } else if (int e = _entry_in(*slot); e >= 0) {
        menu_hover = e;
    }
}

void WeaponWheel::_pick_menu() {
    // The id is copied and the wheel closed before menu_selected goes out, so its listeners find
    // the wheel hidden and time back to normal.
    const std::string id(MENU[size_t(std::clamp(menu_hover, 0, int(MENU.size()) - 1))].id);
    close(false);
    log_line("[wheel]", "menu " + id);
    menu_selected.emit(id);
}

void WeaponWheel::tap(glm::vec2 p) {
    const WheelLayout l = _layout();
    // Tabs are tested before slots, with 6 pixels of slack. The slack exceeds half the gap, so the
    // two overlap by 4 pixels in the middle, where the left tab wins.
    for (int t = 0; t < 2; ++t)
        if (l.tab_rect(t).grown(6, 6, 6, 6).contains(p)) {
            set_tab(t);
            return;
        }
    const std::optional<Slot> slot = _slot_at(p);
    if (tab == 1) {
        if (slot && _entry_in(*slot) >= 0) {
            menu_hover = _entry_in(*slot);
            _pick_menu();
        } else if (!l.area().contains(p)) {
            close(false);
        }
        return;
    }
    // A tap on an empty slot or between slots, still inside the area, does nothing; only one
    // outside the area dismisses the wheel.
    if (slot && _weapon_in(*slot) >= 0) {
        hover = _weapon_in(*slot);
        close(true);
    } else if (!l.area().contains(p)) {
        close(false);
    }
}

bool WeaponWheel::handle_input(const InputEvent& ev) {
    if (!is_visible()) return false;
    const bool captured = Input::get().mouse_mode() == MouseMode::Captured;
    switch (ev.type) {
        case InputType::MouseMotion:
            // The touch drag has already moved the hover, so its mouse twin is left unconsumed.
            if (ev.from_touch) return false;
            if (captured) {
                // A captured mouse has no useful position, so its movements add up to a virtual
                // pointer from the centre. Limiting its length means a short movement back is
                // enough to change direction.
                pointer_ += ev.relative;
                if (glm::length(pointer_) > POINTER_LIMIT)
                    pointer_ = glm::normalize(pointer_) * POINTER_LIMIT;
                choose_by_vector(pointer_);
            } else {
                _hover_at(ev.position);
            }
            return true;
        case InputType::TouchDrag:
            _hover_at(ev.position);
            return true;
        case InputType::TouchPress:
            press_ = ev.position;
            armed_ = true;
            return true;
        case InputType::TouchRelease:
            if (armed_) {
                armed_ = false;
                // A finger that travelled further was only browsing: its drags moved the hover,
                // and lifting it chooses nothing.
                if (glm::length(ev.position - press_) < TAP_TRAVEL) tap(ev.position);
            }
            return true;
        case InputType::MouseButton:
            if (ev.from_touch) return true;  // the touch itself is handled above
            if (ev.button == MouseButton::Left && ev.pressed) {
                // A free cursor chooses what lies under it, while a captured one confirms whatever
                // is hovered.
                if (!captured)
                    tap(ev.position);
                else if (tab == 1)
                    _pick_menu();
                else
                    close(true);
            }
            return ev.button == MouseButton::Left;
        case InputType::Key:
            // Releases and repeats are consumed without acting, so holding a key counts once.
            if (!ev.pressed || ev.echo) return true;
            if (ev.key >= SDL_SCANCODE_1 && ev.key <= SDL_SCANCODE_5) {
                // Keys 1 to 5 stand for weapon indices 0 to 4. On the menu tab the hover is left
                // alone and the key merely closes the wheel.
                if (tab == 0) hover = ev.key - SDL_SCANCODE_1;
                close(true);
            } else if (ev.key == SDL_SCANCODE_ESCAPE) {
                close(false);
            }
            // Tab and Q belong to the HUD's toggle, which reads the held keys.
            return ev.key != SDL_SCANCODE_TAB && ev.key != SDL_SCANCODE_Q;
        default:
            return false;
    }
}

void WeaponWheel::draw(Canvas& c) {
    const WheelLayout l = _layout();
    c.draw_rect({{0, 0}, size()}, Color(0.01f, 0.02f, 0.03f, 0.45f));

    // Tabs: pills, the active one filled with the accent.
    for (int t = 0; t < 2; ++t) {
        const Rect2 r = l.tab_rect(t);
        StyleBoxFlat box;
        box.set_corner_radius_all(r.size.y * 0.5f);
        if (t == tab) {
            box.bg_color = ACCENT;
        } else {
            box.bg_color = Color(0.08f, 0.09f, 0.11f, 0.85f);
            for (float& b : box.border_width)
                b = 1;
            box.border_color = Color(1, 1, 1, 0.25f);
        }
        box.draw(c, r);
        TextStyle st{font, int(0.48f * r.size.y),
                     t == tab ? COLOR_WHITE : Color(0.75f, 0.77f, 0.8f)};
        draw_text_centered(c, r.center(), TAB_NAMES[size_t(t)], st);
    }

    const Color hover_tint = ACCENT.lightened(0.35f);
    // Both tabs are reduced to a slot number here, so the loop below needs no separate hover test.
    // The clamps tolerate a stray hover, but the weapon list must hold at least one entry.
    const int hovered_slot =
        tab == 0 ? int(weapons[size_t(std::clamp(hover, 0, int(weapons.size()) - 1))].slot)
                 : int(MENU[size_t(std::clamp(menu_hover, 0, 7))].slot);
    for (int i = 0; i < SLOT_COUNT; ++i) {
        const Slot slot = Slot(i);
        const SlotArt& art = art_of(slot);
        const bool is_hover = i == hovered_slot;
        const int item = tab == 0 ? _weapon_in(slot) : _entry_in(slot);
        TextureRef sel = art.sel ? _tex(art.sel) : nullptr;
        // A slot with its own selection image shows that when hovered; the others, or one whose
        // image failed to load, get the normal segment in a lighter accent tint.
        if (is_hover && sel) {
            c.draw_texture_rect(sel, l.map(art.sel_rect));
        } else {
            const bool full = slot == Slot::TopRight && (tab == 1 || item >= 0);
            TextureRef seg = _tex(full ? "seg_tr_full" : "seg_" + std::string(slot_name(slot)));
            if (seg)
                c.draw_texture_rect(seg, l.slot_rect(slot), is_hover ? hover_tint : COLOR_WHITE);
        }
        // An empty slot still gets its background above, so the ring stays complete.
        if (item < 0) continue;
        const glm::vec2 icon_center = l.map(art.rect.center() + art.icon_ofs);
        const Color tint = is_hover ? COLOR_WHITE : ICON_IDLE;
        if (tab == 0) {
            const WeaponRecord& w = weapons[size_t(item)];
            draw_texture_fit(c, _tex(std::string(w.icon)), icon_center, art.icon_box * l.s, tint);
            if (is_hover && w.has_ammo()) {
                const int size = std::max(8, int(20 * l.s));
                TextStyle a{font, size, COLOR_WHITE, 4, TEXT_OUTLINE};
                TextStyle b{font, size, Color(0.75f, 0.77f, 0.78f), 4, TEXT_OUTLINE};
                const std::string clip = std::to_string(w.clip);
                const std::string rest = " / " + std::to_string(w.reserve);
                if (font) {
                    // The two parts differ in colour and are drawn separately, so both are
                    // measured to centre them as one line: widths of 20 and 40 start 30 left of
                    // the icon's centre, with the second part 20 further on.
                    const float w1 = font->text_width(clip, size),
                                w2 = font->text_width(rest, size);
                    const glm::vec2 at(icon_center.x - (w1 + w2) * 0.5f,
                                       icon_center.y + art.icon_box.y * 0.5f * l.s + 18 * l.s);
                    draw_text_left(c, at, clip, a);
                    draw_text_left(c, at + glm::vec2(w1, 0), rest, b);
                }
            }
        } else {
            draw_texture_fit(c, _tex("menu_" + std::string(MENU[size_t(item)].id)), icon_center,
                             glm::vec2(64 * l.s), tint);
        }
    }

    // Centre texts: the hovered weapon or entry.
    const int name_size = std::max(8, int(34 * l.s));
    const glm::vec2 mid = l.center();
    std::string_view name, sub;
    float sub_factor = 0.72f;
    if (tab == 0) {
        const WeaponRecord& w = weapons[size_t(std::clamp(hover, 0, int(weapons.size()) - 1))];
        name = w.name;
        sub = w.sub;
    } else {
        const MenuEntry& e = MENU[size_t(std::clamp(menu_hover, 0, 7))];
        name = e.name;
        sub = e.sub;
        sub_factor = 0.62f;
    }
    const glm::vec2 name_at = mid - glm::vec2(0, 6 * l.s);
    draw_text_centered(c, name_at, name, TextStyle{font, name_size, COLOR_WHITE, 6, TEXT_OUTLINE});
    draw_text_centered(c, name_at + glm::vec2(0, 0.95f * float(name_size)), sub,
                       TextStyle{font, std::max(6, int(sub_factor * float(name_size))), GREY_TEXT,
                                 6, TEXT_OUTLINE});
}

}  // namespace vel
