/*
 * Replays a recorded list of fills, strokes and cuts, either as pixels on a canvas or as SVG text.
 * Order matters in both, since later operations paint over earlier ones. Sketches can be nested by
 * copying their operations through an affine map, and rendering applies such a map again to reach
 * pixel size. Cuts exist only in the pixel output.
 */
#include "tools/artgen/sketch.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace vel::art {

namespace {

// Drops the alpha, which the caller writes as a separate opacity attribute. Components are clamped
// and rounded, so 0.5 becomes 128, written as 80.
std::string svg_color(Color c) {
    auto k = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return fmt::format("#{:02x}{:02x}{:02x}", k(c.r), k(c.g), k(c.b));
}

// Contours hold only points, curves being flattened already, so M, L and Z are enough. Coordinates
// keep two decimals.
std::string svg_path_data(const Path& p) {
    std::string d;
    for (const Path::Contour& c : p.contours()) {
        for (size_t i = 0; i < c.pts.size(); ++i)
            d += fmt::format("{}{:.2f} {:.2f}", i == 0 ? "M" : "L", c.pts[i].x, c.pts[i].y);
        if (c.closed) d += "Z";
    }
    return d;
}

}  // namespace

void Sketch::add(const Sketch& other, const Affine& m) {
    for (Op op : other.ops_) {
        op.path = op.path.transformed(m);
        op.paint = op.paint.transformed(m);
        // A width is a single number, so an uneven map scales it by its mean. A zero width stays
        // zero, which keeps an area cut an area cut.
        op.width *= m.scale();
        ops_.push_back(op);
    }
}

void Sketch::render_into(Canvas& c, const Affine& m) const {
    const double k = m.scale();
    for (const Op& op : ops_) {
        const Path px = op.path.transformed(m);
        const Paint paint = op.paint.transformed(m);
        switch (op.kind) {
            case Op::FILL:
                c.fill(px, paint);
                break;
            case Op::STROKE:
                c.stroke(px, op.width * k, paint);
                break;
            case Op::CUT:
                // A cut with a width removes the band along its path, one without removes the
                // enclosed area. It erases whatever the canvas holds so far, and later operations
                // can paint there again.
                c.erase(fill_mask(op.width > 0 ? stroke_outline(px, op.width * k) : px, c.width(),
                                  c.height()));
                break;
        }
    }
}

Canvas Sketch::render(int w, int h, double pad) const {
    Canvas c(w, h);
    // The smaller ratio keeps the proportions and the pad, which is in pixels. A 24 by 24 sketch
    // on 64 by 48 with pad 4 gets scale 1.67 and offsets 12 and 4.
    const double s = std::min((w - 2 * pad) / w_, (h - 2 * pad) / h_);
    const double ox = (w - w_ * s) * 0.5, oy = (h - h_ * s) * 0.5;
    // Scaling comes first because the offsets are in canvas pixels.
    render_into(c, Affine::scaling(s, s).then(Affine::translate(ox, oy)));
    return c;
}

std::string Sketch::svg() const {
    std::string defs, body;
    int grad = 0;
    for (const Op& op : ops_) {
        // One cut anywhere makes the whole result an empty string, so callers must check for that.
        if (op.kind == Op::CUT) return {};
        const char* attr = op.kind == Op::FILL ? "fill" : "stroke";
        const Paint& p = op.paint;
        // The paint as attributes: a colour with its opacity, or a reference to a gradient.
        std::string paint;
        if (p.kind == Paint::SOLID) {
            paint = fmt::format("{}=\"{}\"", attr, svg_color(p.c0));
            if (p.c0.a < 1.0f) paint += fmt::format(" {}-opacity=\"{:.3f}\"", attr, p.c0.a);
        } else {
            // The counter runs over the whole sketch, so ids stay unique; solid paints use none.
            const std::string id = fmt::format("g{}", grad++);
            const std::string stops = fmt::format(
                "<stop offset=\"0\" stop-color=\"{}\" stop-opacity=\"{:.3f}\"/>"
                "<stop offset=\"1\" stop-color=\"{}\" stop-opacity=\"{:.3f}\"/>",
                svg_color(p.c0), p.c0.a, svg_color(p.c1), p.c1.a);
            // Gradient points share the path's coordinates, hence userSpaceOnUse rather than
            // fractions of the shape's box.
            if (p.kind == Paint::LINEAR)
                defs += fmt::format(
                    "<linearGradient id=\"{}\" gradientUnits=\"userSpaceOnUse\" x1=\"{:.2f}\" "
                    "y1=\"{:.2f}\" x2=\"{:.2f}\" y2=\"{:.2f}\">{}</linearGradient>",
                    id, p.p0.x, p.p0.y, p.p1.x, p.p1.y, stops);
            else
                defs += fmt::format(
                    "<radialGradient id=\"{}\" gradientUnits=\"userSpaceOnUse\" cx=\"{:.2f}\" "
                    "cy=\"{:.2f}\" r=\"{:.2f}\">{}</radialGradient>",
                    id, p.p0.x, p.p0.y, p.r, stops);
            paint = fmt::format("{}=\"url(#{})\"", attr, id);
        }
        const std::string d = svg_path_data(op.path);
        if (op.kind == Op::FILL)
            body += fmt::format("<path d=\"{}\" {}/>\n", d, paint);
        else
            body += fmt::format(
                "<path d=\"{}\" fill=\"none\" {} stroke-width=\"{:.2f}\" "
                "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n",
                d, paint, op.width);
    }
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" "
        "viewBox=\"0 0 {0} {1}\">\n{2}{3}</svg>\n",
        w_, h_, defs.empty() ? "" : "<defs>" + defs + "</defs>\n", body);
}

}  // namespace vel::art
