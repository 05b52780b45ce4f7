// HUD images: the weapon wheel's ring segments and selection images (laid out in the wheel's
// 742 x 650 design space, rendered at two pixels per unit), weapon silhouettes, stat icons and
// the minimap's glass frame.
#include <algorithm>
#include <cmath>

#include "engine/os/files.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/glyphs.h"
#include "tools/artgen/image_io.h"
#include "tools/artgen/weapons.h"

namespace vel::art {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double PX = 2.0;      // pixels per design unit
constexpr V2 CENTRE{371, 325};  // wheel centre in design units
// The ring stays a few units inside the slot rectangles so its arcs are never cut flat.
constexpr double OUTER_A = 367, OUTER_B = 321;
constexpr double INNER_A = 279, INNER_B = 224;
const Color ACCENT{0.28f, 0.47f, 0.99f, 1.0f};

// Positions are top-left corners in design units. The selection rectangle is read only for rows
// with has_sel set, so the zeros elsewhere have no effect.
struct Slot {
    std::string_view name;
    double angle;       // degrees clockwise from straight up
    double x, y, w, h;  // segment rectangle
    bool has_sel;
    double sx, sy, sw, sh;  // selection rectangle
};

// Clockwise from the top in 45-degree steps. wheel_preview pairs these rows with its weapon list
// by index and takes row 0 as the hovered one, so the order matters; the names become parts of
// file names.
const Slot SLOTS[] = {
    {"top", 0, 248, 0, 249, 105, true, 250, 0, 244, 113},
    {"tr", 45, 526, 50, 162, 160, false, 0, 0, 0, 0},
    {"right", 90, 646, 202, 96, 246, true, 629, 203, 113, 244},
    {"br", 135, 526, 468, 162, 160, false, 0, 0, 0, 0},
    {"bottom", 180, 248, 545, 249, 105, true, 250, 537, 244, 113},
    {"bl", 225, 56, 468, 162, 160, false, 0, 0, 0, 0},
    {"left", 270, 0, 202, 96, 246, true, 0, 203, 113, 244},
    {"tl", 315, 56, 50, 162, 160, false, 0, 0, 0, 0},
};

// Finds where a ray at the true angle leaves the ellipse, by solving (r dx / a)^2 + (r dy / b)^2 =
// 1 for r. For the outer ellipse 0 degrees gives (371, 4) and 90 gives (738, 325). Inner and outer
// points at one angle share a ray, so segment sides are straight.
V2 on_ellipse(double deg, double a, double b) {
    const double t = deg * PI / 180.0;
    const V2 d{std::sin(t), -std::cos(t)};
    const double r = 1.0 / std::sqrt((d.x / a) * (d.x / a) + (d.y / b) * (d.y / b));
    return CENTRE + d * r;
}

// The ring between the two ellipses over an angular sector.
std::vector<V2> sector(double from, double to, double inner_shrink) {
    std::vector<V2> pts;
    const int n = 64;
    for (int i = 0; i <= n; ++i)
        pts.push_back(on_ellipse(from + (to - from) * i / n, OUTER_A, OUTER_B));
    // The inner edge runs backwards so that the 130 points form one closed outline that does not
    // cross itself.
    for (int i = n; i >= 0; --i)
        pts.push_back(
            on_ellipse(from + (to - from) * i / n, INNER_A - inner_shrink, INNER_B - inner_shrink));
    return pts;
}

// Sutherland-Hodgman clip against an axis-aligned rectangle.
std::vector<V2> clip(std::vector<V2> poly, double x0, double y0, double x1, double y1) {
    // Clips against one edge and replaces poly, so the passes below build on one another. cross
    // runs only when a and b lie on different sides, so its divisor cannot be zero. An empty
    // polygon stays empty.
    auto pass = [&](auto inside, auto cross) {
        std::vector<V2> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const V2 a = poly[i], b = poly[(i + 1) % poly.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(cross(a, b));
        }
        poly = std::move(out);
    };
    auto at_x = [](V2 a, V2 b, double x) {
        return V2{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
    auto at_y = [](V2 a, V2 b, double y) {
        return V2{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
    };
    pass([&](V2 p) { return p.x >= x0; }, [&](V2 a, V2 b) { return at_x(a, b, x0); });
    pass([&](V2 p) { return p.x <= x1; }, [&](V2 a, V2 b) { return at_x(a, b, x1); });
    pass([&](V2 p) { return p.y >= y0; }, [&](V2 a, V2 b) { return at_y(a, b, y0); });
    pass([&](V2 p) { return p.y <= y1; }, [&](V2 a, V2 b) { return at_y(a, b, y1); });
    return poly;
}

struct SegmentStyle {
    Color inner, outer, rim;
    double rim_px;
    double inner_shrink;  // design units the shape reaches further inward
    bool glow;
};

Image segment_image(const Slot& s, double x, double y, double w, double h, const SegmentStyle& st) {
    // Degrees taken off both sides: the top segment runs from -20.9 to 20.9, and neighbours stand
    // 3.2 degrees apart.
    const double gap = 1.6;
    // Design units kept free at the image edge for the rim and glow. The ring stays just inside:
    // the top slot is clipped at y = 3 and the arc peaks at 4.
    const double inset = 3.0;
    std::vector<V2> poly = clip(sector(s.angle - 22.5 + gap, s.angle + 22.5 - gap, st.inner_shrink),
                                x + inset, y + inset, x + w - inset, y + h - inset);
    // Shifts first, then scales, since the shift is in design units. For the top slot the wheel
    // centre becomes ((371 - 248) x 2, 325 x 2) = (246, 650), below the 210-pixel image; sharing
    // that centre keeps the shading continuous around the ring.
    const Affine to_px = Affine::translate(-x, -y).then(Affine::scaling(PX, PX));
    const Path shape = Path::polygon(poly).transformed(to_px);
    Canvas c(int(std::lround(w * PX)), int(std::lround(h * PX)));
    const V2 centre = to_px.apply(CENTRE);
    c.fill(shape, Paint::radial(centre, 350 * PX, st.inner, st.outer));
    // An inner sheen along the outer edge gives the glass some depth.
    c.stroke(shape, st.rim_px, Paint::solid(st.rim));
    if (st.glow) c.drop_shadow(7, 0, 0, with_alpha(ACCENT, 0.8f));
    return c.to_image();
}

const SegmentStyle SEGMENT{
    {0.10f, 0.11f, 0.13f, 0.30f}, {0.78f, 0.80f, 0.86f, 0.66f}, {1, 1, 1, 0.50f}, 3.0, 0, false};
const SegmentStyle SEGMENT_EMPTY{
    {0.10f, 0.11f, 0.13f, 0.16f}, {0.60f, 0.62f, 0.68f, 0.34f}, {1, 1, 1, 0.26f}, 2.5, 0, false};
// The shrink of 8 matches the taller selection images: at the top the inner edge moves from y =
// 101 to 109, within the clip at 113 - 3 = 110.
const SegmentStyle SELECTED{
    {0.06f, 0.16f, 0.55f, 0.75f}, {0.46f, 0.64f, 1.0f, 0.96f}, {1, 1, 1, 0.85f}, 4.0, 8, true};

Image white_icon(const Sketch& s, int w, int h, double pad, bool shadow) {
    Canvas c = s.render(w, h, pad);
    if (shadow) c.drop_shadow(4, 0, 2, {0, 0, 0, 0.55f});
    return c.to_image();
}

// Shade and gloss stay within the 24-pixel margins: the innermost shade line is at 13.5 and the
// gloss ends at 18, so stretching the middle does not distort them.
Image minimap_glass() {
    const int n = 96;  // 24 px margins around a 48 px stretchable middle
    Canvas c(n, n);
    Path frame = Path::round_rect(0.5, 0.5, n - 1, n - 1, 13);
    frame.add_hole(Path::round_rect(5, 5, n - 10, n - 10, 8));
    c.fill(frame, Paint::linear({0, 0}, {0.10f, 0.12f, 0.16f, 0.92f}, {0, double(n)},
                                {0.02f, 0.03f, 0.05f, 0.92f}));
    c.stroke(Path::round_rect(1, 1, n - 2, n - 2, 12.5), 1.0, Paint::solid({1, 1, 1, 0.22f}));
    // Soft inner shade fading toward the map, then a thin bright edge where the glass begins.
    for (int k = 0; k < 9; ++k) {
        // One-pixel lines one pixel apart, with opacity falling by the square: 0.20 at k = 0,
        // about 0.06 at k = 4, 0.0025 at k = 8.
        const double in = 5.5 + k;
        const float a = 0.20f * float((9 - k) * (9 - k)) / 81.0f;
        c.stroke(Path::round_rect(in, in, n - 2 * in, n - 2 * in, std::max(1.0, 8.0 - k * 0.5)),
                 1.0, Paint::solid({0.0f, 0.02f, 0.05f, a}));
    }
    Mask gloss = fill_mask(Path::rect(5, 5, n - 10, 13), n, n);
    // Trims the rectangle to the rounded opening so the highlight follows the corners.
    mask_multiply(gloss, fill_mask(Path::round_rect(5, 5, n - 10, n - 10, 8), n, n));
    c.paint_mask(gloss, Paint::linear({0, 5}, {1, 1, 1, 0.16f}, {0, 18}, {1, 1, 1, 0.0f}));
    // Goes last because it runs along the same path as the first shade line, which would darken
    // it.
    c.stroke(Path::round_rect(5.5, 5.5, n - 11, n - 11, 8), 1.0, Paint::solid({1, 1, 1, 0.38f}));
    return c.to_image();
}

struct IconJob {
    std::string_view image;
    std::string_view glyph;
};

const IconJob STATS[] = {{"stat_health", "heart"},
                         {"stat_armor", "shield"},
                         {"stat_stamina", "bolt"},
                         {"stat_stealth", "eye"}};

}  // namespace

void make_hud_art(Output& out) {
    const Color white{1, 1, 1, 1};
    for (const Slot& s : SLOTS) {
        const std::string seg = "hud/seg_" + std::string(s.name);
        // This slot gets two images, a fainter one for empty and a _full one.
        if (s.name == "tr") {
            out.png(Root::ASSETS, seg + ".png",
                    segment_image(s, s.x, s.y, s.w, s.h, SEGMENT_EMPTY));
            out.png(Root::ASSETS, seg + "_full.png", segment_image(s, s.x, s.y, s.w, s.h, SEGMENT));
        } else {
            out.png(Root::ASSETS, seg + ".png", segment_image(s, s.x, s.y, s.w, s.h, SEGMENT));
        }
        if (s.has_sel)
            out.png(Root::ASSETS, "hud/sel_" + std::string(s.name) + ".png",
                    segment_image(s, s.sx, s.sy, s.sw, s.sh, SELECTED));
    }
    for (std::string_view w : {"fist", "pistol", "smg", "rifle", "shotgun"}) {
        const std::optional<Sketch> sk = weapon_sketch(w, white);
        if (!sk) continue;
        const int h = 144;
        const int wpx = int(std::lround(h * sk->width() / sk->height()));
        out.png(Root::ASSETS, "hud/wpn_" + std::string(w) + ".png",
                white_icon(*sk, wpx, h, 8, true));
    }
    for (const IconJob& j : STATS) {
        Sketch s;
        draw_glyph(j.glyph, s, white);
        out.png(Root::ASSETS, "hud/" + std::string(j.image) + ".png",
                white_icon(s, 64, 64, 3, false));
    }
    out.png(Root::ASSETS, "hud/minimap_glass.png", minimap_glass());
}

// Reads the images back from the hud folder under assets, so make_hud_art must have written them
// first; an absent file is simply left out.
Image wheel_preview(const std::string& assets) {
    // The wheel as the game lays it out at one pixel per design unit, over the darkened scene,
    // with "top" hovered and the weapons in their slots.
    Canvas c(742, 650);
    c.fill_rect(0, 0, 742, 650, Paint::solid({0.12f, 0.16f, 0.2f, 1}));
    c.fill_rect(0, 0, 742, 650, Paint::solid({0.01f, 0.02f, 0.03f, 0.45f}));
    auto put = [&](const std::string& name, double x, double y, double w, double h) {
        const std::optional<std::string> bytes = os::read_file(assets + "/hud/" + name + ".png");
        const Image img = bytes ? decode_png_or_jpg(*bytes) : Image();
        if (img.empty()) return;
        // Fits the image inside the box and centres it. A 498 x 210 segment in 249 x 105 gives k =
        // 0.5, so target pixel 10 reads source pixel 20.
        const double k = std::min(w / img.width, h / img.height);
        const double dx = x + (w - img.width * k) / 2, dy = y + (h - img.height * k) / 2;
        for (int py = 0; py < int(h); ++py)
            for (int px = 0; px < int(w); ++px) {
                const int sx = int((px + x - dx) / k), sy = int((py + y - dy) / k);
                if (sx < 0 || sy < 0 || sx >= img.width || sy >= img.height) continue;
                const uint8_t* p = img.at(sx, sy);
                c.fill_rect(
                    x + px, y + py, 1, 1,
                    Paint::solid({p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f}));
            }
    };
    // Same order as SLOTS; nullptr leaves a slot without a weapon.
    const char* weapons[8] = {"wpn_pistol", "wpn_shotgun", "wpn_rifle", nullptr,
                              "wpn_fist",   nullptr,       "wpn_smg",   nullptr};
    for (int i = 0; i < 8; ++i) {
        const Slot& s = SLOTS[i];
        if (i == 0)
            put("sel_top", s.sx, s.sy, s.sw, s.sh);
        else
            put(s.name == "tr" ? "seg_tr_full" : "seg_" + std::string(s.name), s.x, s.y, s.w, s.h);
        // 60 and 26 are half of 120 x 52, which centres the weapon on its slot, on top of the
        // segment.
        if (weapons[i]) put(weapons[i], s.x + s.w / 2 - 60, s.y + s.h / 2 - 26, 120, 52);
    }
    return c.to_image();
}

}  // namespace vel::art
