#pragma once
// A small anti-aliased vector rasteriser for the generated interface art: paths flattened to
// polygons, exact-area coverage (no supersampling), strokes with round joins and caps, solid and
// gradient paints composited "over" into a premultiplied float canvas. Everything is plain value
// code with no global state, so the same calls give the same pixels on every run.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/image/image.h"

namespace vel::art {

struct V2 {
    double x = 0, y = 0;
};
inline V2 operator+(V2 a, V2 b) {
    return {a.x + b.x, a.y + b.y};
}
inline V2 operator-(V2 a, V2 b) {
    return {a.x - b.x, a.y - b.y};
}
inline V2 operator*(V2 a, double k) {
    return {a.x * k, a.y * k};
}

// Straight (not premultiplied) colour, components 0..1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};
Color hex(uint32_t rgb, float a = 1.0f);
Color mix(Color a, Color b, float t);
Color with_alpha(Color c, float a);

// Affine map p -> (a*x + c*y + e, b*x + d*y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    V2 apply(V2 p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    double scale() const;  // mean linear scale, for stroke widths
    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine rotate(double radians);
    static Affine rotate_about(double radians, V2 centre);
    Affine then(const Affine& next) const;  // this first, then next
};

// Flattened closed or open contours. Curves are flattened when added, finely enough for icons
// up to a few hundred pixels (the contour keeps enough points for any of our sizes).
class Path {
  public:
    Path& move_to(V2 p);
    Path& line_to(V2 p);
    Path& quad_to(V2 c, V2 p);
    Path& cubic_to(V2 c1, V2 c2, V2 p);
    // Elliptical arc around c from angle a0 to a1 (radians, y down so positive turns clockwise
    // on screen); continues the open contour or starts one.
    Path& arc(V2 c, double rx, double ry, double a0, double a1);
    Path& close();
    Path& add(const Path& other);

    static Path rect(double x, double y, double w, double h);
    static Path round_rect(double x, double y, double w, double h, double r);
    static Path circle(V2 c, double r);
    static Path ellipse(V2 c, double rx, double ry);
    static Path polygon(const std::vector<V2>& pts);
    static Path polyline(const std::vector<V2>& pts);  // open

    Path transformed(const Affine& m) const;
    Path reversed() const;  // every contour reversed
    // Adds the contours of hole turned against this path's first contour, so that filling cuts
    // them out whichever way either was drawn.
    Path& add_hole(const Path& hole);

    struct Contour {
        std::vector<V2> pts;
        bool closed = false;
    };
    const std::vector<Contour>& contours() const { return contours_; }

  private:
    std::vector<Contour> contours_;
};

// Turns a path into closed polygons covering its stroke (round joins and caps), all of the same
// orientation so that filling them gives their union.
Path stroke_outline(const Path& path, double width);

// Coverage 0..1 per pixel.
struct Mask {
    int w = 0, h = 0;
    std::vector<float> v;
    Mask() = default;
    Mask(int w_, int h_) : w(w_), h(h_), v(size_t(w_) * h_, 0.0f) {}
    float at(int x, int y) const { return v[size_t(y) * w + x]; }
};

// Exact-area coverage of a path (nonzero-like: overlapping contours of the same orientation
// add up to full coverage, reversed ones cut holes). Open contours are closed implicitly.
Mask fill_mask(const Path& path, int w, int h);
void mask_multiply(Mask& m, const Mask& by);  // intersection
void mask_subtract(Mask& m, const Mask& cut);

struct Paint {
    enum Kind { SOLID, LINEAR, RADIAL } kind = SOLID;
    Color c0, c1;
    V2 p0, p1;     // linear: from p0 (c0) to p1 (c1); radial: centre p0
    double r = 1;  // radial radius
    static Paint solid(Color c) { return {SOLID, c, c, {}, {}, 1}; }
    static Paint linear(V2 a, Color ca, V2 b, Color cb) { return {LINEAR, ca, cb, a, b, 1}; }
    static Paint radial(V2 c, double r, Color inner, Color outer) {
        return {RADIAL, inner, outer, c, {}, r};
    }
    Paint transformed(const Affine& m) const;
    Color at(double x, double y) const;
};

// Premultiplied float RGBA canvas.
class Canvas {
  public:
    Canvas(int w, int h);
    int width() const { return w_; }
    int height() const { return h_; }
    void fill(const Path& path, const Paint& paint);
    // Axis-aligned rectangle with exact edge coverage, touching only the pixels it covers (fast
    // enough for thousands of small shapes such as lit windows).
    void fill_rect(double x, double y, double w, double h, const Paint& paint);
    void stroke(const Path& path, double width, const Paint& paint);
    void paint_mask(const Mask& m, const Paint& paint, float opacity = 1.0f);
    void erase(const Mask& m);                                           // destination-out
    void draw(const Canvas& src, int dx, int dy, float opacity = 1.0f);  // src over this
    // A soft shadow of this canvas' own alpha, blurred by radius px, offset and tinted, put under
    // the current content.
    void drop_shadow(double radius, int dx, int dy, Color tint);
    Image to_image() const;                // 8-bit straight-alpha RGBA
    Image to_rgb(Color background) const;  // flattened on a background, 3 channels

  private:
    int w_, h_;
    std::vector<float> px_;
};

}  // namespace vel::art
