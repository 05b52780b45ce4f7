#pragma once
// A resolution-free drawing: a list of fills, strokes and cut-outs in a design box of its own
// units. It renders to a canvas of any pixel size and, when it holds no cut-outs, writes itself
// as an SVG document with the same shapes, so one description yields both the PNG and the SVG of
// an icon.
#include <string>
#include <vector>

#include "tools/artgen/raster.h"

namespace vel::art {

class Sketch {
  public:
    explicit Sketch(double w = 24, double h = 24) : w_(w), h_(h) {}
    double width() const { return w_; }
    double height() const { return h_; }

    void fill(const Path& p, const Paint& paint) { ops_.push_back({Op::FILL, p, paint, 0}); }
    void fill(const Path& p, Color c) { fill(p, Paint::solid(c)); }
    void stroke(const Path& p, double width, Color c) {
        ops_.push_back({Op::STROKE, p, Paint::solid(c), width});
    }
    // Removes what lies under the shape (or under its stroke when width > 0).
    void cut(const Path& p, double width = 0) {
        ops_.push_back({Op::CUT, p, Paint::solid({}), width});
    }
    // Appends another sketch's operations mapped by m.
    void add(const Sketch& other, const Affine& m);

    // Renders the design box stretched onto w x h pixels, inset by pad pixels on every side
    // (aspect preserved, centred).
    Canvas render(int w, int h, double pad = 0) const;
    void render_into(Canvas& c, const Affine& design_to_px) const;
    // Empty when the sketch holds cut-outs, which SVG can only express with masks.
    std::string svg() const;

  private:
    struct Op {
        enum Kind { FILL, STROKE, CUT } kind;
        Path path;
        Paint paint;
        double width;
    };
    double w_, h_;
    std::vector<Op> ops_;
};

}  // namespace vel::art
