/*
 * Paints the overlay's elements from state that the Hud owns: each element holds a reference to it
 * and reads its scale, font, stat values, wheel and combat while painting. An element keeps its
 * last picture until something calls invalidate(), so a changed value shows only after that;
 * Hud::process, _place and _refresh_weapon make most of those calls. Sizes are design pixels
 * multiplied by hud_.scale() inside each paint. The Hud's constructor creates these elements while
 * it is still running, so their constructors only store the reference and read nothing through it.
 */
#include "game/hud/hud_elements.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/style_box.h"
#include "game/core/profile.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/player/weapon_wheel.h"
#include "game/player/weapons.h"

namespace vel {

namespace {

constexpr float PI = 3.14159265f;

struct RingStyle {
    Color color;
    const char* icon;    // stat icon, or null for a letter ring
    const char* letter;  // supply rings
    const char* account_key;
};

// Row order matters: rows 0 to 3 line up with Hud::stat_values and have an icon, rows 4 and 5 have
// a letter and read the account. HudStats tells the two kinds apart by index < 4, not by the null
// fields.
const RingStyle RINGS[6] = {
    {Color(244 / 255.f, 173 / 255.f, 196 / 255.f), "stat_health", nullptr, nullptr},
    {Color(70 / 255.f, 189 / 255.f, 254 / 255.f), "stat_armor", nullptr, nullptr},
    {Color(88 / 255.f, 166 / 255.f, 146 / 255.f), "stat_stamina", nullptr, nullptr},
    {Color(122 / 255.f, 116 / 255.f, 172 / 255.f), "stat_stealth", nullptr, nullptr},
    {Color::hex("#F5A623"), nullptr, "F", "hunger"},
    {Color::hex("#0DC8E7"), nullptr, "S", "thirst"},
};

// Account values run from 0 to 100, so 45 gives 0.45. A missing account, a missing key or a value
// that is not a number gives a full ring. The result is not clamped here; HudStats::paint does
// that.
float account_fraction(const char* key) {
    const Json& acc = Game().account;
    if (!acc.is_object()) return 1.0f;
    auto it = acc.find(key);
    if (it == acc.end() || !it->is_number()) return 1.0f;
    return it->get<float>() / 100.0f;
}

// Text never gets smaller than 6 pixels, and a requested outline never thinner than 1; an outline
// of 0 stays off. At scale 1.5, px 15 becomes 23 and outline 3 becomes 5.
TextStyle style(const Hud& hud, float px, const Color& col, float outline) {
    const float s = hud.scale();
    return TextStyle{hud.font, std::max(6, int(std::round(px * s))), col,
                     outline > 0 ? std::max(1, int(std::round(outline * s))) : 0, TEXT_OUTLINE};
}

}  // namespace

// --- stats -----------------------------------------------------------------------------------

HudStats::HudStats(Hud& hud) : CachedControl("Stats"), hud_(hud) {
    mouse_filter = MouseFilter::Ignore;
    for (int i = 0; i < 4; ++i)
        icons_[i] = WeaponWheel::load_tex(RINGS[i].icon);
}

// The two supply rings appear only once the account is a non-empty object. Hud::process compares
// just the four stat values, so an account change needs Hud::refresh_stats to show.
int HudStats::ring_count() const {
    const Json& acc = Game().account;
    return acc.is_object() && !acc.empty() ? 6 : 4;
}

void HudStats::paint(Canvas& c) {
    const float s = hud_.scale();
    const int n = ring_count();
    for (int i = 0; i < n; ++i) {
        const RingStyle& rs = RINGS[i];
        const float v = std::clamp(
            i < 4 ? hud_.stat_values[size_t(i)] : account_fraction(rs.account_key), 0.0f, 1.0f);
        // Centres sit 38 apart, from x = 16 for the first ring to x = 206 for the sixth.
        const glm::vec2 at = glm::vec2(16 + 38 * i, 16) * s;
        c.draw_circle(at, 14.5f * s, Color(0, 0, 0, 0.25f));
        c.draw_arc(at, 12 * s, 0, 2 * PI, 48, rs.color.with_alpha(0.22f), 3 * s);
        // The value arc starts a quarter turn before angle zero, so v = 0.25 ends at angle 0.
        // Segments grow with the arc's length but stay at 6 or more: v = 0.5 uses 16, v = 0.1 uses
        // 6. A nearly empty ring shows only its dim track.
        if (v > 0.001f)
            c.draw_arc(at, 12 * s, -PI / 2, -PI / 2 + v * 2 * PI, std::max(6, int(32 * v)),
                       rs.color, 3 * s);
        if (i < 4)
            draw_texture_fit(c, icons_[i], at, glm::vec2(72 * 9.5f / 28 * s));
        else
            draw_text_centered(c, at, rs.letter, style(hud_, 12, Color(1, 1, 1, 0.9f), 0));
    }
}

// --- weapon card -----------------------------------------------------------------------------

HudCard::HudCard(Hud& hud) : CachedControl("WeaponCard"), hud_(hud) {
    mouse_filter = MouseFilter::Stop;
    ignore_touch_mouse = true;
    for (size_t i = 0; i < WEAPONS.size(); ++i)
        icons_[i] = WeaponWheel::load_tex(std::string(WEAPONS[i].icon));
}

bool HudCard::gui_input(const InputEvent& ev, glm::vec2) {
    const bool press = ev.type == InputType::TouchPress ||
                       (ev.type == InputType::MouseButton && ev.pressed && !ev.from_touch);
    // from_touch filters out mouse events made from a touch, so one tap counts as one press.
    // Releases and other mouse button events are still reported as handled below, although they
    // open nothing.
    if (press && hud_.wheel() && !hud_.wheel()->is_open()) hud_.wheel()->open();
    return ev.type == InputType::TouchPress || ev.type == InputType::TouchRelease ||
           ev.type == InputType::MouseButton;
}

// Follows the same precedence as paint: reloading hides the numbers, and a weapon without ammo
// gives an empty text.
std::string HudCard::ammo_text() const {
    if (hud_.combat() && hud_.combat()->is_reloading()) return "RELOAD";
    if (!hud_.wheel()) return {};
    const WeaponRecord& w = hud_.wheel()->weapon();
    if (!w.has_ammo()) return {};
    return std::to_string(w.clip) + " / " + std::to_string(w.reserve);
}

void HudCard::paint(Canvas& c) {
    if (!hud_.wheel()) return;
    const float s = hud_.scale();
    const glm::vec2 sz = size();
    StyleBoxFlat bg;
    bg.bg_color = Color(0.04f, 0.05f, 0.07f, 0.62f);
    bg.set_corner_radius_all(8 * s);
    bg.draw(c, Rect2({0, 0}, sz));
    // The accent gradient fades out towards the left, under the strip on the right edge.
    const Color clear = ACCENT.with_alpha(0.0f), tinted = ACCENT.with_alpha(0.34f);
    // Entries 1 and 2 are the right-hand corners, which is why they carry the tint; corner_radius
    // below uses the same two indices for the strip.
    const Color corners[4] = {clear, tinted, tinted, clear};
    c.draw_rect_colors(Rect2(sz.x * 0.35f, 2 * s, sz.x * 0.65f - 6 * s, sz.y - 4 * s), corners);
    StyleBoxFlat strip;
    strip.bg_color = ACCENT;
    strip.corner_radius[1] = strip.corner_radius[2] = 8 * s;
    strip.draw(c, Rect2(sz.x - 6 * s, 0, 6 * s, sz.y));

    const WeaponRecord& w = hud_.wheel()->weapon();
    const float strip_w = 6 * s;
    // A weapon with ammo gives up 12 more design pixels of height for the text line: on a card 60
    // high the icon box is 36 instead of 48.
    const glm::vec2 box = glm::vec2(sz.x - 20 * s, sz.y - (w.has_ammo() ? 24 : 12) * s);
    const glm::vec2 center((sz.x - strip_w) * 0.5f, 5 * s + box.y * 0.5f);
    draw_texture_fit(c, icons_[size_t(hud_.wheel()->current) % WEAPONS.size()], center, box);

    const float text_y = sz.y - 6 * s - 6 * s;  // 6 px above the bottom edge, by the line middle
    if (hud_.combat() && hud_.combat()->is_reloading()) {
        draw_text_centered(c, {center.x, text_y}, "RELOAD",
                           style(hud_, 14, ACCENT.lightened(0.45f), 3));
    } else if (w.has_ammo() && hud_.font) {
        const TextStyle a = style(hud_, 15, COLOR_WHITE, 3);
        const TextStyle b = style(hud_, 15, Color(0.75f, 0.77f, 0.8f), 3);
        const std::string clip = std::to_string(w.clip), rest = " / " + std::to_string(w.reserve);
        // The two colours need two draws, so both widths are measured to centre the pair as one
        // text. With widths 20 and 40 around x = 61, the clip starts at 31 and the rest at 51.
        const float w1 = hud_.font->text_width(clip, a.size),
                    w2 = hud_.font->text_width(rest, b.size);
        const float x = std::round(center.x - (w1 + w2) * 0.5f);
        draw_text_left(c, {x, text_y}, clip, a);
        draw_text_left(c, {x + w1, text_y}, rest, b);
    }
}

// --- crosshair -------------------------------------------------------------------------------

HudCrosshair::HudCrosshair(Hud& hud) : CachedControl("Crosshair"), hud_(hud) {
    mouse_filter = MouseFilter::Ignore;
}

void HudCrosshair::paint(Canvas& c) {
    const float s = hud_.scale();
    const glm::vec2 mid = glm::round(size() * 0.5f);
    // Hud::process compares these two fields with the live state to decide on a repaint, so they
    // must be recorded even when nothing is drawn. drawn_hit staying true after the flash reaches
    // 0 causes the last repaint that removes the marker.
    drawn_aiming = hud_.player() && hud_.player()->aiming;
    drawn_hit = hud_.hit_flash > 0;
    if (drawn_aiming) {
        // The wider dark arms go first, so they remain visible as an edge around the white ones.
        for (glm::vec2 d : {glm::vec2(0, -1), glm::vec2(0, 1), glm::vec2(-1, 0), glm::vec2(1, 0)})
            c.draw_line(mid + d * 5.0f * s, mid + d * 12.0f * s, Color(0, 0, 0, 0.55f), 3.5f * s);
        for (glm::vec2 d : {glm::vec2(0, -1), glm::vec2(0, 1), glm::vec2(-1, 0), glm::vec2(1, 0)})
            c.draw_line(mid + d * 5.0f * s, mid + d * 12.0f * s, COLOR_WHITE, 1.6f * s);
        c.draw_circle(mid, 1.6f * s, COLOR_WHITE);
    }
    if (drawn_hit) {
        const Color col = ACCENT.lightened(0.3f).with_alpha(std::clamp(hud_.hit_flash, 0.0f, 1.0f));
        // These directions are not unit length, so the strokes run from about 8.5 to 17 design
        // pixels from the centre.
        for (glm::vec2 d : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)})
            c.draw_line(mid + d * 6.0f * s, mid + d * 12.0f * s, col, 2.2f * s);
    }
}

// --- readout ---------------------------------------------------------------------------------

HudReadout::HudReadout(Hud& hud) : CachedControl("PerfReadout"), hud_(hud) {
    mouse_filter = MouseFilter::Ignore;
}

void HudReadout::set_text(std::string text) {
    // Hud::process passes a text every frame while the readout is visible; this test keeps an
    // unchanged one from forcing a repaint.
    if (text == text_) return;
    text_ = std::move(text);
    invalidate();
}

void HudReadout::paint(Canvas& c) {
    draw_text_centered(c, size() * 0.5f, text_,
                       style(hud_, 15, Color(0.72f, 0.84f, 1.0f, 0.75f), 2));
}

// --- loading cover ---------------------------------------------------------------------------

HudCover::HudCover(Hud& hud) : CachedControl("LoadingCover"), hud_(hud) {
    set_anchors_and_offsets_preset(LayoutPreset::FullRect);
    mouse_filter = MouseFilter::Ignore;  // lets pointer input through
}

// Paints the cover at full strength. The fade happens outside, where Hud::process lowers
// modulate.a and hides the element after COVER_FADE.
void HudCover::paint(Canvas& c) {
    c.draw_rect(Rect2({0, 0}, size()), Color(0.012f, 0.018f, 0.03f, 0.97f));
    draw_text_centered(c, size() * 0.5f, TEXT, style(hud_, 30, COLOR_WHITE, 0));
}

}  // namespace vel
