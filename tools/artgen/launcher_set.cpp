// Launcher art: the two screen backgrounds (a city skyline at night and at dusk), one picture per
// news item of the launcher configuration, and the launcher icon set as SVG and PNG.
#include <cmath>
#include <cstdint>

#include "tools/artgen/art_sets.h"
#include "tools/artgen/car_shape.h"
#include "tools/artgen/glyphs.h"

namespace vel::art {

namespace {

// Small deterministic generator (the same sequence on every platform).
class Rng {
  public:
    // The added 1 turns seed 0 into state 1. A state of 0 would stay 0 through every shift and xor
    // in next().
    explicit Rng(uint32_t seed) : s_(seed * 2654435761u + 1) {}
    // One xorshift step, then the low 24 bits divided by 2^24, so the result can be 0 but never
    // reaches 1.
    double next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return (s_ & 0xFFFFFF) / double(0x1000000);
    }
    double range(double a, double b) { return a + (b - a) * next(); }

  private:
    uint32_t s_;
};

// Colours of one scene. The alpha of glow is its strength at the centre, and window also colours
// the light streaks on the water.
struct Mood {
    Color sky_top, sky_horizon, glow, far, near, window, water;
};

const Mood NIGHT{hex(0x050B1E), hex(0x1C3A6E), hex(0x4F7BFF, 0.35f), hex(0x16264A),
                 hex(0x070C18), hex(0xFFD27A), hex(0x040814)};
const Mood DUSK{hex(0x0A1F2C), hex(0x2C8C93), hex(0xFFB36B, 0.45f), hex(0x1A4650),
                hex(0x08161C), hex(0xFFE2A0), hex(0x061014)};
const Mood SUNSET{hex(0x2A1B4A), hex(0xF0835A), hex(0xFFD08A, 0.6f), hex(0x4A2E5C),
                  hex(0x1A1024), hex(0xFFE7B0), hex(0x140C1C)};

// Paints the whole canvas, so it has to come before anything else. The glow fades to its own
// colour at zero alpha, because fading to another colour would tint the rim.
void sky(Canvas& c, const Mood& m, double horizon) {
    const double w = c.width(), h = c.height();
    c.fill_rect(0, 0, w, h, Paint::linear({0, 0}, m.sky_top, {0, horizon}, m.sky_horizon));
    c.fill_rect(0, 0, w, h,
                Paint::radial({w * 0.68, horizon}, w * 0.45, m.glow, with_alpha(m.glow, 0)));
}

// Works from back to front: far row, near row, water, reflections. One generator feeds all of
// them, so an extra draw anywhere changes everything that is drawn after it.
void skyline(Canvas& c, const Mood& m, double horizon, uint32_t seed) {
    const double w = c.width(), h = c.height();
    Rng rng(seed);
    // Starting left of the canvas lets the border cut the first building instead of lining up with
    // its wall.
    for (double x = -10; x < w;) {  // far row, flat colour
        const double bw = rng.range(0.02, 0.06) * w, bh = rng.range(0.06, 0.24) * h;
        // The extra pixel of width overlaps the next building, so no sky shows through the soft
        // edge between them.
        c.fill_rect(x, horizon - bh, bw + 1, bh, Paint::solid(m.far));
        if (rng.next() < 0.25)
            c.fill_rect(x + bw * 0.45, horizon - bh - h * 0.04, std::max(1.0, bw * 0.08), h * 0.04,
                        Paint::solid(m.far));
        x += bw;
    }
    for (double x = -20; x < w;) {  // near row with lit windows
        const double bw = rng.range(0.035, 0.09) * w, bh = rng.range(0.14, 0.44) * h;
        const double top = horizon + h * 0.02 - bh;
        // The body runs a full canvas height past its foot. The water painted later hides that
        // part, so the foot needs no exact end.
        c.fill_rect(x, top, bw, bh + h, Paint::solid(m.near));
        // The window grid follows the picture size: 14.4 pixels at width 1600, while width 320
        // would give 2.88 and is held at 3.
        const double cell = std::max(3.0, w * 0.009);
        for (double wy = top + cell; wy < horizon - cell; wy += cell * 1.6)
            for (double wx = x + cell * 0.6; wx < x + bw - cell; wx += cell * 1.3)
                if (rng.next() < 0.32)
                    c.fill_rect(wx, wy, cell * 0.6, cell * 0.8,
                                Paint::solid(with_alpha(m.window, float(rng.range(0.35, 0.9)))));
        x += bw + rng.range(0.0, 0.01) * w;
    }
    // Must follow both rows of buildings, as it covers everything lower than 2% of the height
    // below the horizon.
    c.fill_rect(0, horizon + h * 0.02, w, h,
                Paint::linear({0, horizon}, m.water, {0, h}, hex(0x000000)));
    // Reflections of the lights on the water.
    for (int i = 0; i < int(w / 6); ++i) {
        // Streak lengths are given for a 1600 pixel wide picture and scaled by the real width.
        // Their count also follows the width: 266 at 1600, 53 at 320.
        const double x = rng.range(0, w), y = rng.range(horizon + h * 0.03, h * 0.98);
        c.fill_rect(x, y, rng.range(4, 18) * w / 1600.0, std::max(1.0, h * 0.002),
                    Paint::solid(with_alpha(m.window, float(rng.range(0.05, 0.25)))));
    }
}

// Every picture ends the same way: corners darkened, then flattened onto black.
Image finish(Canvas& c) {
    const double w = c.width(), h = c.height();
    // The gradient is clear in the centre and would reach 0.55 at 0.62 of the diagonal. The
    // corners lie at 0.5 of it, so they get 0.5 / 0.62 * 0.55, about 0.44.
    c.fill_rect(
        0, 0, w, h,
        Paint::radial({w / 2, h / 2}, std::hypot(w, h) * 0.62, {0, 0, 0, 0}, {0, 0, 0, 0.55f}));
    // Three channels are required here, because encode_jpg() returns nothing for an RGBA image.
    return c.to_rgb({0, 0, 0, 1});
}

Image city(int w, int h, const Mood& m, uint32_t seed) {
    Canvas c(w, h);
    const double horizon = h * 0.7;
    sky(c, m, horizon);
    // The stars have their own generator, so changing their number leaves the skyline of this seed
    // as it is. They go in before the skyline, which lets tall buildings cover them.
    Rng stars(seed + 7);
    for (int i = 0; i < w / 8; ++i)
        c.fill_rect(stars.range(0, w), stars.range(0, horizon * 0.6), 1.2 * w / 1600.0 + 0.6,
                    1.2 * w / 1600.0 + 0.6, Paint::solid({1, 1, 1, float(stars.range(0.2, 0.7))}));
    skyline(c, m, horizon, seed);
    return finish(c);
}

Image race(int w, int h) {
    Canvas c(w, h);
    const double horizon = h * 0.45;
    sky(c, SUNSET, horizon);
    skyline(c, SUNSET, horizon, 11);
    // A road running into the distance with its centre dashes.
    c.fill(Path::polygon({{w * 0.47, horizon + h * 0.02},
                          {w * 0.53, horizon + h * 0.02},
                          {w * 0.95, double(h)},
                          {w * 0.05, double(h)}}),
           Paint::linear({0, horizon}, hex(0x3A3440), {0, double(h)}, hex(0x151218)));
    // Each dash fills the first half of its seventh of the road. The power 1.6 squeezes the far
    // ones together: the first covers about 1.5% of the span, the last about 10.7%.
    for (int i = 0; i < 7; ++i) {
        const double t0 = std::pow(i / 7.0, 1.6), t1 = std::pow((i + 0.5) / 7.0, 1.6);
        const double y0 = horizon + h * 0.02 + t0 * (h - horizon),
                     y1 = horizon + h * 0.02 + t1 * (h - horizon);
        // Half widths at both ends of the dash, taken from the same t values, so the sides widen
        // in step with the distance.
        const double hw0 = w * (0.002 + 0.01 * t0), hw1 = w * (0.002 + 0.01 * t1);
        c.fill(Path::polygon(
                   {{w / 2 - hw0, y0}, {w / 2 + hw0, y0}, {w / 2 + hw1, y1}, {w / 2 - hw1, y1}}),
               Paint::solid(hex(0xFFD34D, 0.9f)));
    }
    // Chequered banner across the top.
    const double sq = h * 0.06;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col * sq < w; ++col)
            c.fill_rect(col * sq, h * 0.06 + row * sq, sq, sq,
                        Paint::solid((row + col) % 2 ? hex(0x111111, 0.9f) : hex(0xF2F2F2, 0.9f)));
    return finish(c);
}

Image car_picture(int w, int h) {
    Canvas c(w, h);
    const double horizon = h * 0.62;
    sky(c, DUSK, horizon);
    skyline(c, DUSK, horizon, 5);
    // Showroom floor and the car's side view, drawn from the same profile as the 3D model.
    c.fill_rect(0, horizon, w, h,
                Paint::linear({0, horizon}, hex(0x1E3A40), {0, double(h)}, hex(0x071114)));
    const CarSide side = car_side();
    // k is pixels per model unit, 121.6 at width 640. oy is chosen so that the model height
    // -GROUND_DROP lands at 84% of the picture height, where the shadow lies.
    const double k = w * 0.19, ox = w * 0.5, oy = h * 0.84 - GROUND_DROP * k;
    // Model heights grow upwards and canvas rows downwards, hence the minus on y.
    auto map = [&](double z, double y) { return V2{ox + z * k, oy - y * k}; };
    Path body;
    for (const auto& p : side.top)
        body.line_to(map(p[0], p[1]));
    // The lower profile is walked backwards so that the outline runs round the car. In forward
    // order the two halves would be joined by crossing lines.
    for (auto it = side.bottom.rbegin(); it != side.bottom.rend(); ++it)
        body.line_to(map((*it)[0], (*it)[1]));
    body.close();
    c.fill(Path::ellipse({ox, oy + GROUND_DROP * k}, 2.2 * k, 0.12 * k),
           Paint::solid({0, 0, 0, 0.5f}));
    c.fill(body, Paint::linear(map(0, 0.8), hex(0xE0303A), map(0, -0.4), hex(0x6A0A10)));
    c.stroke(body, 1.5, Paint::solid({1, 1, 1, 0.25f}));
    // Windows: the cabin above the belt.
    Path glass;
    // The roof points over the cabin are lowered by 0.06 so a strip of body colour stays above the
    // glass. The two fixed points then close the shape along the belt, which relies on the profile
    // running towards larger z.
    for (const auto& p : side.top)
        if (p[0] > -0.5 && p[0] < 1.6) glass.line_to(map(p[0], p[1] - 0.06));
    glass.line_to(map(1.55, 0.33)).line_to(map(-0.5, 0.28)).close();
    c.fill(glass,
           Paint::linear(map(0, 0.7), hex(0x9EC9E0, 0.9f), map(0, 0.3), hex(0x203848, 0.95f)));
    // Painted after the body, so the wheels cover its lower edge. The rim takes 62% of the tyre
    // radius.
    for (double zw : {FRONT_AXLE_Z, REAR_AXLE_Z}) {
        c.fill(Path::circle(map(zw, WHEEL_Y), WHEEL_RADIUS * k), Paint::solid(hex(0x101012)));
        c.fill(
            Path::circle(map(zw, WHEEL_Y), WHEEL_RADIUS * k * 0.62),
            Paint::radial(map(zw, WHEEL_Y), WHEEL_RADIUS * k * 0.62, hex(0xE8E9EE), hex(0x8C8F96)));
    }
    c.fill(Path::round_rect(ox - 1.93 * k, oy - 0.13 * k, 0.08 * k, 0.11 * k, 2),
           Paint::solid(hex(0xFFF4D0)));
    c.fill(Path::round_rect(ox + 1.86 * k, oy - 0.26 * k, 0.06 * k, 0.2 * k, 2),
           Paint::solid(hex(0xD01010)));
    return finish(c);
}

// 32-bit FNV-1a. It is written out because std::hash may give other values with another library.
// The unsigned char keeps bytes above 127 from being sign-extended.
uint32_t seed_of(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char ch : s)
        h = (h ^ ch) * 16777619u;
    return h;
}

// Picks the motif by words found anywhere in the name. The race test comes first, so "race_car"
// gives the road and not the car. Other names get a city whose mood and skyline both come from the
// hash, so two such items rarely look alike.
Image news_picture(const std::string& name, int w, int h) {
    if (name.find("race") != std::string::npos || name.find("corrida") != std::string::npos)
        return race(w, h);
    if (name.find("car") != std::string::npos || name.find("carro") != std::string::npos)
        return car_picture(w, h);
    return city(w, h, seed_of(name) % 2 ? NIGHT : DUSK, seed_of(name));
}

}  // namespace

void make_launcher_art(Output& out, const Json& launcher, bool quick) {
    const int bw = quick ? 320 : 1600, bh = quick ? 180 : 900;
    // The seeds 1 and 2 are fixed, which gives the two backgrounds different skylines.
    out.jpg(Root::RES, "ui/bg_download.jpg", city(bw, bh, NIGHT, 1));
    out.jpg(Root::RES, "ui/bg_home.jpg", city(bw, bh, DUSK, 2));
    const Json& news = json_at(launcher, "news");
    if (news.is_array())
        for (const Json& n : news) {
            const std::string img = json_str(n, "image");
            if (img.empty()) continue;
            // The name becomes part of an output path, so anything that could lead out of ui/ is
            // refused. The error is recorded and the loop goes on with the remaining items.
            if (img.find('/') != std::string::npos || img.find("..") != std::string::npos) {
                out.fail("news image \"" + img + "\" must be a plain file name");
                continue;
            }
            out.jpg(Root::RES, "ui/" + img + ".jpg",
                    news_picture(img, quick ? 160 : 640, quick ? 90 : 360));
        }
    for (std::string_view name : launcher_icons()) {
        Sketch s;
        draw_glyph(name, s, {1, 1, 1, 1});
        const std::string svg = s.svg();
        // Drawn once and written under both roots, so the two copies cannot differ.
        const Image png = s.render(96, 96, 0).to_image();
        for (Root r : {Root::RES, Root::ASSETS}) {
            out.write(r, "ui/icons/" + std::string(name) + ".svg", svg);
            out.png(r, "ui/icons/" + std::string(name) + ".png", png);
        }
    }
}

}  // namespace vel::art
