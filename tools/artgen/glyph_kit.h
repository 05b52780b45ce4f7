#pragma once
// Drawing helpers for authoring glyphs in their 24-unit box (internal to the icon sets).
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/artgen/sketch.h"

namespace vel::art {

struct Pen {
    Sketch& s;
    Color ink;
    double w = 2.0;

    // The same pen with another stroke width (thinner steam lines, thicker handles).
    Pen with_width(double nw) const { return {s, ink, nw}; }
    void line(std::initializer_list<V2> p) const { s.stroke(Path::polyline(p), w, ink); }
    void loop(std::initializer_list<V2> p) const { s.stroke(Path::polygon(p), w, ink); }
    void poly(std::initializer_list<V2> p) const { s.fill(Path::polygon(p), ink); }
    void ring(V2 c, double r) const { s.stroke(Path::circle(c, r), w, ink); }
    void disc(V2 c, double r) const { s.fill(Path::circle(c, r), ink); }
    void box(double x, double y, double bw, double bh, double r) const {
        s.fill(Path::round_rect(x, y, bw, bh, r), ink);
    }
    void frame(double x, double y, double bw, double bh, double r) const {
        s.stroke(Path::round_rect(x, y, bw, bh, r), w, ink);
    }
    void trace(const Path& p) const { s.stroke(p, w, ink); }
    void solid(const Path& p) const { s.fill(p, ink); }
    // Arc in degrees (0 = right, 90 = down).
    void arc(V2 c, double r, double a0, double a1) const {
        s.stroke(Path().arc(c, r, r, a0 * 0.017453292519943295, a1 * 0.017453292519943295), w, ink);
    }
};

// A star polygon centred on c with n points, outer radius ro and inner radius ri, one point up.
Path star_path(V2 c, double ro, double ri, int n = 5);
Path heart_path();   // the 24-unit heart
Path shield_path();  // the 24-unit shield

using GlyphFn = void (*)(const Pen&);
using GlyphTable = std::vector<std::pair<std::string_view, GlyphFn>>;
const GlyphTable& ui_glyphs();    // interface, menu and customization pictograms
const GlyphTable& item_glyphs();  // backpack items and HUD stats

}  // namespace vel::art
