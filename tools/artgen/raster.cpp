/*
 * Draws antialiased vector shapes into a float canvas. Paths keep their curves already flattened
 * to points, fill_mask() turns them into coverage per pixel, and Canvas blends a Paint through
 * that mask. Strokes are first turned into filled shapes by stroke_outline() and then go the same
 * way. Canvas pixels hold colour already multiplied by alpha while Color and Paint do not, so
 * painting multiplies on the way in and to_image() divides on the way out.
 */
#include "tools/artgen/raster.h"

#include <algorithm>
#include <cmath>

namespace vel::art {

namespace {

constexpr double PI = 3.14159265358979323846;

float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Shoelace formula. Only the sign matters to the callers, as it tells the direction: the points
// (0,0), (1,0), (1,1), (0,1) give +1, the reverse order -1.
double signed_area(const std::vector<V2>& p) {
    double a = 0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const V2& u = p[i];
        const V2& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5;
}

// Coverage accumulation: every edge adds its signed area to the cells it crosses; a running sum
// along each row then gives the coverage. Rows carry two spare cells for edges clamped to the
// right border.
class Accumulator {
  public:
    Accumulator(int w, int h) : w_(w), h_(h), stride_(w + 2), acc_(size_t(stride_) * h, 0.0f) {}

    // Adds one edge. Horizontal edges span no height and contribute nothing; the others are turned
    // to run downwards, with dir keeping the original direction as a sign.
    void line(V2 p0, V2 p1) {
        if (p0.y == p1.y) return;
        double dir = 1.0;
        if (p0.y > p1.y) {
            std::swap(p0, p1);
            dir = -1.0;
        }
        // An edge left of the canvas still has to switch on the coverage of its rows, so it is
        // moved to column 0 and not dropped. One at the right border writes to cells w and w + 1,
        // the two spare ones.
        p0.x = std::clamp(p0.x, 0.0, double(w_));
        p1.x = std::clamp(p1.x, 0.0, double(w_));
        const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
        double x = p0.x;
        int y_start = int(std::floor(std::max(p0.y, 0.0)));
        // Slides x along the edge to row 0. Starting at y = -2 with a slope of 0.5, x moves by 1.
        if (p0.y < 0) x -= p0.y * dxdy;
        const int y_end = std::min(h_, int(std::ceil(p1.y)));
        for (int y = y_start; y < y_end; ++y) {
            float* row = acc_.data() + size_t(y) * stride_;
            // Height of the edge inside this row, less than 1 in the rows where it starts or ends.
            const double dy = std::min(double(y + 1), p1.y) - std::max(double(y), p0.y);
            const double xnext = std::clamp(x + dxdy * dy, 0.0, double(w_));
            const double d = dy * dir;
            const double xa = std::min(x, xnext), xb = std::max(x, xnext);
            const double xa_floor = std::floor(xa);
            const int xa_i = int(xa_floor);
            const double xb_ceil = std::ceil(xb);
            const int xb_i = int(xb_ceil);
            // The edge stays within one pixel column. Upright at x = 2.25 over a full row it adds
            // 0.75 to cell 2 and 0.25 to cell 3, so the running sum is 0.75 at pixel 2 and 1 from
            // there on.
            if (xb_i <= xa_i + 1) {
                const double xmf = 0.5 * (x + xnext) - xa_floor;
                row[xa_i] += float(d - d * xmf);
                row[xa_i + 1] += float(d * xmf);
            } else {
                // The edge crosses several columns, and s is the share of its height per column.
                // From x = 0 to 2 in a full row, a0 and am are 0.25 each and the middle cell gets
                // 0.5, so the sums read 0.25, 0.75, 1.
                const double s = 1.0 / (xb - xa);
                const double xa_f = xa - xa_floor;
                const double a0 = 0.5 * s * (1.0 - xa_f) * (1.0 - xa_f);
                const double xb_f = xb - xb_ceil + 1.0;
                const double am = 0.5 * s * xb_f * xb_f;
                row[xa_i] += float(d * a0);
                if (xb_i == xa_i + 2) {
                    row[xa_i + 1] += float(d * (1.0 - a0 - am));
                } else {
                    // With three or more columns the inner cells get s each, and the one before
                    // the last takes what is missing. From 0 to 4 the cells are 0.125, 0.25, 0.25,
                    // 0.25, 0.125. They must add up to d, or the error would smear along the rest
                    // of the row.
                    const double a1 = s * (1.5 - xa_f);
                    row[xa_i + 1] += float(d * (a1 - a0));
                    for (int xi = xa_i + 2; xi < xb_i - 1; ++xi)
                        row[xi] += float(d * s);
                    const double a2 = a1 + (xb_i - xa_i - 3) * s;
                    row[xb_i - 1] += float(d * (1.0 - a2 - am));
                }
                row[xb_i] += float(d * am);
            }
            x = xnext;
        }
    }

    Mask finish() const {
        Mask m(w_, h_);
        for (int y = 0; y < h_; ++y) {
            const float* row = acc_.data() + size_t(y) * stride_;
            double sum = 0;
            for (int x = 0; x < w_; ++x) {
                sum += row[x];
                // The absolute value makes both drawing directions fill. Overlapping shapes of
                // equal direction sum to more than 1 and are clamped, while opposite directions
                // cancel to 0, which is how holes work.
                m.v[size_t(y) * w_ + x] = clamp01(float(std::fabs(sum)));
            }
        }
        return m;
    }

  private:
    int w_, h_, stride_;
    std::vector<float> acc_;
};

// Arcs are flattened in design units before they are scaled to pixels, so the step count does
// not depend on the radius: 128 steps per turn keep the error under a quarter pixel for circles
// up to several hundred pixels.
int arc_steps(double sweep) {
    // A quarter turn gets 32 steps; very short arcs still get 4.
    return std::max(4, int(std::ceil(std::fabs(sweep) / (2 * PI) * 128)));
}

}  // namespace

Color hex(uint32_t rgb, float a) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, a};
}

// Blends the plain components, alpha included. t is not clamped here, so Paint::at() does that
// before calling.
Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Color with_alpha(Color c, float a) {
    return {c.r, c.g, c.b, a};
}

// Square root of the area factor: 3 for an even scaling by 3, but 2 for a stretch of 4 by 1.
// Lengths such as a gradient radius can only follow an uneven scaling on average.
double Affine::scale() const {
    return std::sqrt(std::fabs(a * d - b * c));
}

Affine Affine::rotate(double t) {
    const double cs = std::cos(t), sn = std::sin(t);
    return {cs, sn, -sn, cs, 0, 0};
}

// The centre is moved to the origin first, because rotate() turns about the origin, and moved back
// afterwards.
Affine Affine::rotate_about(double t, V2 c) {
    return translate(-c.x, -c.y).then(rotate(t)).then(translate(c.x, c.y));
}

// The result applies this transform first and n second. Scaling by 2 and then shifting by 10 sends
// x = 3 to 16; the other order would give 26.
Affine Affine::then(const Affine& n) const {
    return {n.a * a + n.c * b, n.b * a + n.d * b,       n.a * c + n.c * d,
            n.b * c + n.d * d, n.a * e + n.c * f + n.e, n.b * e + n.d * f + n.f};
}

Path& Path::move_to(V2 p) {
    contours_.push_back({{p}, false});
    return *this;
}

Path& Path::line_to(V2 p) {
    // After close() a new point opens a new contour, so a finished shape is never extended by
    // accident.
    if (contours_.empty() || contours_.back().closed) return move_to(p);
    contours_.back().pts.push_back(p);
    return *this;
}

Path& Path::quad_to(V2 c, V2 p) {
    // Without an open contour the curve starts at its control point, so there is a point to read
    // in the next line.
    if (contours_.empty() || contours_.back().closed) move_to(c);
    // Taken by value, since push_back() below may move the points to new memory.
    const V2 s = contours_.back().pts.back();
    const int n = 24;
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        contours_.back().pts.push_back(s * (u * u) + c * (2 * u * t) + p * (t * t));
    }
    return *this;
}

Path& Path::cubic_to(V2 c1, V2 c2, V2 p) {
    if (contours_.empty() || contours_.back().closed) move_to(c1);
    const V2 s = contours_.back().pts.back();
    const int n = 32;
    // Starts at 1, as the point for t = 0 is already the end of the contour.
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, u = 1 - t;
        contours_.back().pts.push_back(s * (u * u * u) + c1 * (3 * u * u * t) +
                                       c2 * (3 * u * t * t) + p * (t * t * t));
    }
    return *this;
}

// Both end points are included and reached with line_to(), so an arc is joined to the current
// contour by a straight line. round_rect() gets its sides that way.
Path& Path::arc(V2 c, double rx, double ry, double a0, double a1) {
    const int n = arc_steps(a1 - a0);
    for (int i = 0; i <= n; ++i) {
        const double t = a0 + (a1 - a0) * i / n;
        line_to({c.x + rx * std::cos(t), c.y + ry * std::sin(t)});
    }
    return *this;
}

Path& Path::close() {
    if (!contours_.empty()) contours_.back().closed = true;
    return *this;
}

Path& Path::add(const Path& o) {
    contours_.insert(contours_.end(), o.contours_.begin(), o.contours_.end());
    return *this;
}

Path Path::rect(double x, double y, double w, double h) {
    return polygon({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}});
}

Path Path::round_rect(double x, double y, double w, double h, double r) {
    // The radius is limited to half the shorter side: 10 by 4 with radius 5 uses 2. Larger corners
    // would overlap.
    r = std::clamp(r, 0.0, std::min(w, h) * 0.5);
    if (r <= 0) return rect(x, y, w, h);
    Path p;
    p.arc({x + w - r, y + r}, r, r, -PI / 2, 0);
    p.arc({x + w - r, y + h - r}, r, r, 0, PI / 2);
    p.arc({x + r, y + h - r}, r, r, PI / 2, PI);
    p.arc({x + r, y + r}, r, r, PI, 1.5 * PI);
    return p.close();
}

Path Path::circle(V2 c, double r) {
    return ellipse(c, r, r);
}

Path Path::ellipse(V2 c, double rx, double ry) {
    Path p;
    const int n = arc_steps(2 * PI);
    // Stops one step before the full turn, because close() already leads back to the first point.
    for (int i = 0; i < n; ++i) {
        const double t = 2 * PI * i / n;
        p.line_to({c.x + rx * std::cos(t), c.y + ry * std::sin(t)});
    }
    return p.close();
}

Path Path::polygon(const std::vector<V2>& pts) {
    Path p;
    for (const V2& q : pts)
        p.line_to(q);
    return p.close();
}

Path Path::polyline(const std::vector<V2>& pts) {
    Path p;
    for (const V2& q : pts)
        p.line_to(q);
    return p;
}

Path Path::transformed(const Affine& m) const {
    Path out = *this;
    for (Contour& c : out.contours_)
        for (V2& q : c.pts)
            q = m.apply(q);
    return out;
}

Path Path::reversed() const {
    Path out = *this;
    for (Contour& c : out.contours_)
        std::reverse(c.pts.begin(), c.pts.end());
    return out;
}

// Makes each hole run against the first contour, so that their coverage cancels when filled. The
// outer shape therefore has to be in the path before its holes; with an empty path a positive
// direction is assumed.
Path& Path::add_hole(const Path& hole) {
    const double outer = contours_.empty() ? 1.0 : signed_area(contours_.front().pts);
    for (Contour c : hole.contours_) {
        if ((signed_area(c.pts) > 0) == (outer > 0)) std::reverse(c.pts.begin(), c.pts.end());
        c.closed = true;
        contours_.push_back(std::move(c));
    }
    return *this;
}

// Builds the stroke from one rectangle per segment plus discs at joins and ends. The pieces
// overlap, so add_oriented() gives them all the same direction; with mixed directions they would
// cancel and leave gaps.
Path stroke_outline(const Path& path, double width) {
    const double hw = width * 0.5;
    // Stroking runs in pixel space, so the join discs can follow their pixel size.
    const int disc_steps = std::clamp(int(hw * 3), 12, 96);
    auto disc = [&](V2 c) {
        std::vector<V2> pts;
        for (int i = 0; i < disc_steps; ++i) {
            const double t = 2 * PI * i / disc_steps;
            pts.push_back({c.x + hw * std::cos(t), c.y + hw * std::sin(t)});
        }
        return pts;
    };
    Path out;
    auto add_oriented = [&](std::vector<V2> poly) {
        if (signed_area(poly) < 0) std::reverse(poly.begin(), poly.end());
        out.add(Path::polygon(poly));
    };
    for (const Path::Contour& c : path.contours()) {
        // Repeated points are left out, because a segment of length 0 would divide by zero when
        // its normal is computed.
        std::vector<V2> pts;
        for (const V2& q : c.pts)
            if (pts.empty() || std::hypot(q.x - pts.back().x, q.y - pts.back().y) > 1e-9)
                pts.push_back(q);
        // A closed contour that repeats its first point at the end would produce the same empty
        // segment at the wrap-around.
        if (c.closed && pts.size() > 2 &&
            std::hypot(pts.front().x - pts.back().x, pts.front().y - pts.back().y) < 1e-9)
            pts.pop_back();
        // A contour that shrinks to one point is drawn as a round dot.
        if (pts.size() == 1) {
            add_oriented(disc(pts[0]));
            continue;
        }
        const size_t n = pts.size();
        // A closed contour has one more segment, from the last point back to the first.
        const size_t segs = c.closed ? n : n - 1;
        for (size_t i = 0; i < segs; ++i) {
            const V2 a = pts[i], b = pts[(i + 1) % n];
            const double len = std::hypot(b.x - a.x, b.y - a.y);
            // Vector at right angles to the segment with half the stroke width as its length;
            // added and subtracted it gives the four corners.
            const V2 nrm{-(b.y - a.y) / len * hw, (b.x - a.x) / len * hw};
            add_oriented({a + nrm, b + nrm, b - nrm, a - nrm});
        }
        // Joins (and caps) as discs: only where the direction changes or the line ends, so long
        // flattened curves do not pile up thousands of discs.
        for (size_t i = 0; i < n; ++i) {
            const bool end = !c.closed && (i == 0 || i == n - 1);
            if (!end) {
                const V2 p = pts[(i + n - 1) % n], q = pts[i], r = pts[(i + 1) % n];
                const V2 u = q - p, v = r - q;
                const double cross = u.x * v.y - u.y * v.x;
                const double dot = u.x * v.x + u.y * v.y;
                // Turns below 0.02 radians, about 1.1 degrees, need no disc. atan2 is used because
                // the cross product alone is also 0 when the line doubles back on itself, where
                // the angle is pi and the disc is needed.
                if (std::fabs(std::atan2(cross, dot)) < 0.02) continue;
            }
            add_oriented(disc(pts[i]));
        }
    }
    return out;
}

// The last point is always joined to the first, so an open contour is filled as if it were closed.
Mask fill_mask(const Path& path, int w, int h) {
    Accumulator acc(w, h);
    for (const Path::Contour& c : path.contours()) {
        const size_t n = c.pts.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i)
            acc.line(c.pts[i], c.pts[(i + 1) % n]);
    }
    return acc.finish();
}

// Cells are paired by their index, so both masks need the same width for rows to line up. Cells
// beyond the shorter one keep their value.
void mask_multiply(Mask& m, const Mask& by) {
    for (size_t i = 0; i < m.v.size() && i < by.v.size(); ++i)
        m.v[i] *= by.v[i];
}

void mask_subtract(Mask& m, const Mask& cut) {
    // Works with partial coverage too: 0.8 cut by 0.25 leaves 0.6.
    for (size_t i = 0; i < m.v.size() && i < cut.v.size(); ++i)
        m.v[i] *= 1.0f - cut.v[i];
}

Paint Paint::transformed(const Affine& m) const {
    Paint p = *this;
    p.p0 = m.apply(p0);
    p.p1 = m.apply(p1);
    p.r = r * m.scale();
    return p;
}

Color Paint::at(double x, double y) const {
    switch (kind) {
        case SOLID:
            return c0;
        case LINEAR: {
            const V2 d = p1 - p0;
            const double l2 = d.x * d.x + d.y * d.y;
            // Projects the point onto the line from p0 to p1. For p0 = (0,6) and p1 = (0,122) a
            // point at y = 64 gives 0.5. If both ends coincide, t is 0 and the first colour is
            // used.
            const double t = l2 > 0 ? ((x - p0.x) * d.x + (y - p0.y) * d.y) / l2 : 0;
            return mix(c0, c1, clamp01(float(t)));
        }
        case RADIAL: {
            const double t = std::hypot(x - p0.x, y - p0.y) / (r > 0 ? r : 1);
            return mix(c0, c1, clamp01(float(t)));
        }
    }
    return c0;
}

Canvas::Canvas(int w, int h) : w_(w), h_(h), px_(size_t(w) * h * 4, 0.0f) {}

void Canvas::fill(const Path& path, const Paint& paint) {
    paint_mask(fill_mask(path, w_, h_), paint);
}

// Shortcut for upright rectangles that needs no mask. Coverage is the overlap in x times the
// overlap in y, so a left edge at 1.25 covers pixel 1 by 0.75.
void Canvas::fill_rect(double x, double y, double w, double h, const Paint& paint) {
    const double x1 = x + w, y1 = y + h;
    const int ix0 = std::max(0, int(std::floor(x))), iy0 = std::max(0, int(std::floor(y)));
    const int ix1 = std::min(w_, int(std::ceil(x1))), iy1 = std::min(h_, int(std::ceil(y1)));
    for (int py = iy0; py < iy1; ++py) {
        const double cy = std::min(y1, py + 1.0) - std::max(y, double(py));
        for (int px = ix0; px < ix1; ++px) {
            const double cx = std::min(x1, px + 1.0) - std::max(x, double(px));
            const float cov = float(std::clamp(cx * cy, 0.0, 1.0));
            if (cov <= 0) continue;
            const Color c = paint.at(px + 0.5, py + 0.5);
            const float a = clamp01(c.a * cov);
            float* p = px_.data() + (size_t(py) * w_ + px) * 4;
            // Source-over blending: the new colour is multiplied by its alpha, and the old pixel
            // keeps the remaining share. p[3] has to follow the same formula, or the division in
            // to_image() would give wrong colours.
            p[0] = c.r * a + p[0] * (1 - a);
            p[1] = c.g * a + p[1] * (1 - a);
            p[2] = c.b * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
}

void Canvas::stroke(const Path& path, double width, const Paint& paint) {
    paint_mask(fill_mask(stroke_outline(path, width), w_, h_), paint);
}

// Coverage, opacity and the paint's own alpha are multiplied into one alpha. The paint is sampled
// at the pixel centre, and only the area shared by mask and canvas is touched.
void Canvas::paint_mask(const Mask& m, const Paint& paint, float opacity) {
    for (int y = 0; y < h_ && y < m.h; ++y) {
        for (int x = 0; x < w_ && x < m.w; ++x) {
            const float cov = m.at(x, y) * opacity;
            if (cov <= 0.0f) continue;
            const Color c = paint.at(x + 0.5, y + 0.5);
            const float a = clamp01(c.a * cov);
            float* p = px_.data() + (size_t(y) * w_ + x) * 4;
            p[0] = c.r * a + p[0] * (1 - a);
            p[1] = c.g * a + p[1] * (1 - a);
            p[2] = c.b * a + p[2] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
}

void Canvas::erase(const Mask& m) {
    for (int y = 0; y < h_ && y < m.h; ++y)
        for (int x = 0; x < w_ && x < m.w; ++x) {
            // All four channels shrink together, which keeps the colour of a half-erased pixel
            // unchanged.
            const float k = 1.0f - m.at(x, y);
            float* p = px_.data() + (size_t(y) * w_ + x) * 4;
            for (int i = 0; i < 4; ++i)
                p[i] *= k;
        }
}

void Canvas::draw(const Canvas& src, int dx, int dy, float opacity) {
    for (int y = 0; y < src.h_; ++y) {
        const int ty = y + dy;
        if (ty < 0 || ty >= h_) continue;
        for (int x = 0; x < src.w_; ++x) {
            const int tx = x + dx;
            if (tx < 0 || tx >= w_) continue;
            const float* s = src.px_.data() + (size_t(y) * src.w_ + x) * 4;
            float* p = px_.data() + (size_t(ty) * w_ + tx) * 4;
            const float a = s[3] * opacity;
            // The source is already multiplied by its alpha, so only opacity is applied; a second
            // multiplication would darken soft edges.
            for (int i = 0; i < 3; ++i)
                p[i] = s[i] * opacity + p[i] * (1 - a);
            p[3] = a + p[3] * (1 - a);
        }
    }
}

// Blurs a shifted copy of the canvas alpha and lays it behind what is already drawn. It sees only
// the content present at the time of the call, so it belongs after the drawing. A radius of 3
// gives r = 2, a box of 5 pixels.
void Canvas::drop_shadow(double radius, int dx, int dy, Color tint) {
    std::vector<float> a(size_t(w_) * h_, 0.0f);
    for (int y = 0; y < h_; ++y)
        for (int x = 0; x < w_; ++x) {
            const int sx = x - dx, sy = y - dy;
            if (sx >= 0 && sy >= 0 && sx < w_ && sy < h_)
                a[size_t(y) * w_ + x] = px_[(size_t(sy) * w_ + sx) * 4 + 3];
        }
    // Three box passes approximate a Gaussian.
    const int r = std::max(1, int(std::lround(radius / 1.7)));
    std::vector<float> tmp(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h_; ++y) {
            // Sliding sum: it is filled once for x = 0, then each step drops the cell on the left
            // and takes in one on the right, so the cost per pixel does not grow with r. Cells
            // outside the canvas count as 0.
            double sum = 0;
            for (int x = -r; x <= r; ++x)
                sum += (x >= 0 && x < w_) ? a[size_t(y) * w_ + x] : 0;
            for (int x = 0; x < w_; ++x) {
                tmp[size_t(y) * w_ + x] = float(sum / (2 * r + 1));
                const int out = x - r, in = x + r + 1;
                if (out >= 0) sum -= a[size_t(y) * w_ + out];
                if (in < w_) sum += a[size_t(y) * w_ + in];
            }
        }
        // The same along the columns, reading tmp and writing a, so that every pass ends with its
        // result in a.
        for (int x = 0; x < w_; ++x) {
            double sum = 0;
            for (int y = -r; y <= r; ++y)
                sum += (y >= 0 && y < h_) ? tmp[size_t(y) * w_ + x] : 0;
            for (int y = 0; y < h_; ++y) {
                a[size_t(y) * w_ + x] = float(sum / (2 * r + 1));
                const int out = y - r, in = y + r + 1;
                if (out >= 0) sum -= tmp[size_t(out) * w_ + x];
                if (in < h_) sum += tmp[size_t(in) * w_ + x];
            }
        }
    }
    for (size_t i = 0; i < a.size(); ++i) {
        float* p = px_.data() + i * 4;
        // The shadow only gets the share that the pixel leaves open. With pixel alpha 0.6 and
        // shadow alpha 0.35 it adds 0.14; opaque pixels do not change.
        const float sa = clamp01(a[i] * tint.a) * (1 - p[3]);
        p[0] += tint.r * sa;
        p[1] += tint.g * sa;
        p[2] += tint.b * sa;
        p[3] += sa;
    }
}

// Converts to 8 bits with plain colours, as image files expect. Fully transparent pixels become
// black, which avoids dividing by an alpha of 0.
Image Canvas::to_image() const {
    Image img;
    img.width = w_;
    img.height = h_;
    img.channels = 4;
    img.pixels.resize(size_t(w_) * h_ * 4);
    for (size_t i = 0; i < size_t(w_) * h_; ++i) {
        const float* p = px_.data() + i * 4;
        const float a = clamp01(p[3]);
        uint8_t* o = img.pixels.data() + i * 4;
        for (int k = 0; k < 3; ++k)
            o[k] = uint8_t(std::lround(clamp01(a > 0 ? p[k] / a : 0.0f) * 255.0f));
        o[3] = uint8_t(std::lround(a * 255.0f));
    }
    return img;
}

Image Canvas::to_rgb(Color bg) const {
    Image img;
    img.width = w_;
    img.height = h_;
    img.channels = 3;
    img.pixels.resize(size_t(w_) * h_ * 3);
    const float bgc[3] = {bg.r, bg.g, bg.b};
    for (size_t i = 0; i < size_t(w_) * h_; ++i) {
        const float* p = px_.data() + i * 4;
        for (int k = 0; k < 3; ++k)
            img.pixels[i * 3 + k] =
                uint8_t(std::lround(clamp01(p[k] + bgc[k] * (1 - clamp01(p[3]))) * 255.0f));
    }
    return img;
}

}  // namespace vel::art
