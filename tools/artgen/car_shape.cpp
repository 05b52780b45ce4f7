/*
 * Builds the demo car's body and wheel from formulas, as triangles grouped by material role.
 * Curves along z give heights and widths, section() turns them into half an outline, and
 * build_car_body() joins those outlines along the car, mirrors them and adds boxes for lights and
 * trim. build_car_wheel() turns profiles about the x axis instead. Both work through a Builder,
 * which orients triangles by their vertex normals and hands over the part at the end. car_side()
 * samples the same outlines, so the side view follows the body.
 */
#include "tools/artgen/car_shape.h"

#include <algorithm>
#include <cmath>

namespace vel::art {

namespace {

using F3 = std::array<float, 3>;
constexpr double PI = 3.14159265358979323846;

// Working vector in double precision; values are cut to float when a vertex is stored.
struct P3 {
    double x, y, z;
};
P3 operator-(P3 a, P3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
P3 cross(P3 a, P3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(P3 a, P3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A vector of almost no length has no direction, so it becomes straight up instead of dividing by
// zero and putting NaN into the normals.
P3 unit(P3 a) {
    const double l = std::sqrt(dot(a, a));
    return l > 1e-12 ? P3{a.x / l, a.y / l, a.z / l} : P3{0, 1, 0};
}

// Collects triangles per material role. Triangles are turned to face along their vertices'
// normals, so callers need not care about winding.
class Builder {
  public:
    explicit Builder(std::string name) { part_.name = std::move(name); }

    // The returned index counts within the surface of this role, so it must only be used in
    // triangles of the same role. Equal points are not merged: each call adds a vertex.
    uint32_t vertex(const std::string& role, P3 p, P3 n) {
        CarSurface& s = surface(role);
        n = unit(n);
        s.positions.push_back({float(p.x), float(p.y), float(p.z)});
        s.normals.push_back({float(n.x), float(n.y), float(n.z)});
        return uint32_t(s.positions.size() - 1);
    }

    void tri(const std::string& role, uint32_t a, uint32_t b, uint32_t c) {
        CarSurface& s = surface(role);
        auto P = [&](uint32_t i) {
            return P3{s.positions[i][0], s.positions[i][1], s.positions[i][2]};
        };
        auto N = [&](uint32_t i) { return P3{s.normals[i][0], s.normals[i][1], s.normals[i][2]}; };
        const P3 face = cross(P(b) - P(a), P(c) - P(a));
        // The sum of the three normals needs no scaling, because only the sign of its product with
        // the face matters.
        const P3 n = {N(a).x + N(b).x + N(c).x, N(a).y + N(b).y + N(c).y, N(a).z + N(b).z + N(c).z};
        // The length of face is twice the triangle's area, so this drops areas below about 5e-9.
        // Such triangles have no usable direction to test.
        if (dot(face, face) < 1e-16) return;  // degenerate
        // Swapping two corners reverses the winding, so the triangle ends up counterclockwise when
        // seen from the side its normals point to.
        if (dot(face, n) < 0) std::swap(b, c);
        s.indices.insert(s.indices.end(), {a, b, c});
    }

    // The corners go round the edge in order, and the quad is split along a to c. The halves are
    // tested separately in tri(), so a quad with two equal corners still gives one good triangle.
    void quad(const std::string& role, P3 a, P3 b, P3 c, P3 d, P3 na, P3 nb, P3 nc, P3 nd) {
        const uint32_t ia = vertex(role, a, na), ib = vertex(role, b, nb), ic = vertex(role, c, nc),
                       id = vertex(role, d, nd);
        tri(role, ia, ib, ic);
        tri(role, ia, ic, id);
    }

    // A box with flat faces.
    void box(const std::string& role, P3 lo, P3 hi) {
        // Corners 0 to 3 lie at lo.z and 4 to 7 at hi.z. lo must be the smaller corner on each
        // axis, or the fixed normals below point inwards.
        const P3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                         {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                         {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
        const int f[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3},
                             {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 7, 6, 2}};
        // Row i belongs to face i of the table above. Faces do not share vertices, as a corner
        // needs a different normal on each of its three faces.
        const P3 n[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
        for (int i = 0; i < 6; ++i)
            quad(role, c[f[i][0]], c[f[i][1]], c[f[i][2]], c[f[i][3]], n[i], n[i], n[i], n[i]);
    }

    // Both mirror images (x and -x) of a box given on the +x side.
    void box_pair(const std::string& role, P3 lo, P3 hi) {
        box(role, lo, hi);
        // The x limits swap places as well as sign so that lo stays the smaller one: 0.36 to 0.62
        // becomes -0.62 to -0.36.
        box(role, {-hi.x, lo.y, lo.z}, {-lo.x, hi.y, hi.z});
    }

    // Surface of revolution about the x axis from (x, r) profile points with outward normals.
    void revolve(const std::string& role, const std::vector<std::array<double, 2>>& prof,
                 const std::vector<std::array<double, 2>>& nrm, int seg) {
        // Each span between two profile points becomes a ring of seg quads. nrm needs one entry
        // for each profile point.
        for (size_t i = 0; i + 1 < prof.size(); ++i)
            for (int k = 0; k < seg; ++k) {
                // Angle 0 points along +y and grows towards +z. In the last step t1 is a full
                // turn, which closes the ring.
                const double t0 = 2 * PI * k / seg, t1 = 2 * PI * (k + 1) / seg;
                auto at = [&](size_t j, double t) {
                    return P3{prof[j][0], prof[j][1] * std::cos(t), prof[j][1] * std::sin(t)};
                };
                auto nat = [&](size_t j, double t) {
                    return P3{nrm[j][0], nrm[j][1] * std::cos(t), nrm[j][1] * std::sin(t)};
                };
                quad(role, at(i, t0), at(i, t1), at(i + 1, t1), at(i + 1, t0), nat(i, t0),
                     nat(i, t1), nat(i + 1, t1), nat(i + 1, t0));
            }
    }

    // Moves the part out, so it has to be the last call on a builder. Surfaces that got vertices
    // but no triangles are dropped.
    CarPart take() {
        CarPart p = std::move(part_);
        p.surfaces.erase(std::remove_if(p.surfaces.begin(), p.surfaces.end(),
                                        [](const CarSurface& s) { return s.indices.empty(); }),
                         p.surfaces.end());
        return p;
    }

  private:
    // Finds the surface of a role or adds it, so surfaces keep the order of first use. Adding one
    // may move the others in memory; callers must not hold the reference across a call that can
    // add a role.
    CarSurface& surface(const std::string& role) {
        for (CarSurface& s : part_.surfaces)
            if (s.role == role) return s;
        part_.surfaces.push_back({role, {}, {}, {}});
        return part_.surfaces.back();
    }
    CarPart part_;
};

// Piecewise-linear curve through (z, value) knots, smoothed with a cosine ease per span.
double curve(const std::vector<std::array<double, 2>>& k, double z) {
    // Outside the knots the curve keeps its first or last value. The knots must be sorted by z,
    // with no two at the same z, because the span's length is a divisor.
    if (z <= k.front()[0]) return k.front()[1];
    for (size_t i = 0; i + 1 < k.size(); ++i)
        if (z <= k[i + 1][0]) {
            const double t = (z - k[i][0]) / (k[i + 1][0] - k[i][0]);
            // The ease is level at both ends of a span, so the curve has no kink at a knot. In
            // belt_y, z = 0.525 is midway between -0.55 and 1.6, where s is 0.5 and the height
            // 0.26.
            const double s = 0.5 - 0.5 * std::cos(t * PI);
            return k[i][1] + (k[i + 1][1] - k[i][1]) * s;
        }
    return k.back()[1];
}

// The front is at the negative end of z, and the body is 3.82 long without the bumpers.
constexpr double Z_FRONT = -1.92, Z_REAR = 1.90;

double belt_y(double z) {
    return curve({{Z_FRONT, 0.14}, {-1.6, 0.17}, {-0.55, 0.23}, {1.6, 0.29}, {Z_REAR, 0.27}}, z);
}
// The 0.062 is the rise of the last hood point in section(); the two have to change together, or
// the roof line and the hood no longer meet.
double hood_top(double z) {
    return belt_y(z) + 0.062;
}
double roof_y(double z) {
    const double r = curve({{Z_FRONT, 0.0},
                            {-0.62, 0.27},
                            {0.05, 0.74},
                            {0.6, 0.765},
                            {1.22, 0.735},
                            {1.84, 0.36},
                            {Z_REAR, 0.30}},
                           z);
    // Keeps the roof from dropping below the hood: at the very front the curve gives 0, while the
    // hood is at 0.14 + 0.062 = 0.202.
    return std::max(r, hood_top(z));
}
double half_width(double z) {
    return curve(
        {{Z_FRONT, 0.66}, {-1.75, 0.76}, {-1.3, 0.80}, {1.4, 0.80}, {1.75, 0.77}, {Z_REAR, 0.70}},
        z);
}
double sill_y(double z) {
    double y = curve({{Z_FRONT, -0.30}, {-1.7, -0.40}, {1.7, -0.40}, {Z_REAR, -0.32}}, z);
    // Radius of the wheel arch. Within it the sill follows a circle about the axle: 0.375 above
    // WHEEL_Y at the axle itself and 0.225 above it at a distance of 0.3.
    const double R = 0.375;
    for (double zw : {FRONT_AXLE_Z, REAR_AXLE_Z}) {
        const double d = std::fabs(z - zw);
        // Taking the larger value lets the arch cut into the body but never lower the sill at the
        // ends of the arc.
        if (d < R) y = std::max(y, WHEEL_Y + std::sqrt(R * R - d * d));
    }
    return y;
}
// 0 over the hood and tail, 1 where the cabin stands.
double cabin(double z) {
    return std::clamp((roof_y(z) - hood_top(z)) / 0.22, 0.0, 1.0);
}

enum Zone { HOOD, WINDSHIELD, ROOF, REARGLASS, TAIL };
// The limits lie at or close to knots of roof_y, so glass falls on the sloping parts of the roof
// line. A change to those knots should be matched here.
Zone zone(double z) {
    if (z < -0.60) return HOOD;
    if (z < 0.05) return WINDSHIELD;
    if (z < 1.22) return ROOF;
    if (z < 1.80) return REARGLASS;
    return TAIL;
}

// Five points up to the belt line plus four above it. section() fills exactly these, and
// neighbouring points bound the eight bands of band_role().
constexpr int PROFILE = 9;

// Half cross-section (x >= 0) from the bottom centre to the roof centre.
std::array<std::array<double, 2>, PROFILE> section(double z) {
    const double w = half_width(z), yb = sill_y(z), yt = belt_y(z), yr = roof_y(z), c = cabin(z);
    std::array<std::array<double, 2>, PROFILE> p;
    p[0] = {0, yb};
    p[1] = {w - 0.10, yb};
    // Over a wheel arch yb rises, and the limit of yt - 0.18 keeps this point just below the next
    // one at yt - 0.17.
    p[2] = {w - 0.01, std::min(yb + 0.07, yt - 0.18)};
    p[3] = {w + 0.015, yt - 0.17};
    p[4] = {w - 0.015, yt};
    const std::array<double, 2> hood[4] = {
        {w - 0.07, yt + 0.025}, {w * 0.60, yt + 0.052}, {w * 0.28, yt + 0.06}, {0, yt + 0.062}};
    const std::array<double, 2> cab[4] = {
        {w - 0.075, yt + 0.03}, {w - 0.2, yr - 0.05}, {w - 0.28, yr}, {0, yr + 0.015}};
    // The upper four points slide from the hood shape to the cabin shape as c goes from 0 to 1.
    // Since both shapes have the same number of points, the outlines along the car can be joined
    // point by point.
    for (int i = 0; i < 4; ++i)
        p[5 + i] = {hood[i][0] + (cab[i][0] - hood[i][0]) * c,
                    hood[i][1] + (cab[i][1] - hood[i][1]) * c};
    // High in an arch the limit above can put this point under the sill edge, which would fold the
    // side over; it is raised to the sill instead.
    if (p[2][1] < p[1][1]) p[2][1] = p[1][1];
    return p;
}

// Band i lies between section points i and i + 1: 0 is the underside, 4 ends just above the belt
// line and 7 reaches the roof centre. The lower five do not depend on z.
const char* band_role(int band, double z) {
    static const char* LOWER[5] = {"black", "paint2", "paint1", "paint1", "paint1"};
    if (band < 5) return LOWER[band];
    const Zone zn = zone(z);
    // Dark strips that divide the side windows, by position along the car.
    const bool pillar = (z > 0.72 && z < 0.84) || z > 1.06;
    switch (zn) {
        case HOOD:
        case TAIL:
            return "paint1";
        case WINDSHIELD:
            return band == 5 ? "black" : "glass";
        case ROOF:
            // Under the roof, band 5 is the side window, band 6 its dark upper frame and band 7
            // the painted roof.
            if (band == 5) return pillar ? "black" : "glass";
            return band == 6 ? "black" : "paint1";
        case REARGLASS:
            return band == 5 ? "black" : "glass";
    }
    return "paint1";
}

}  // namespace

CarPart build_car_body() {
    Builder b("body");
    // 96 steps need 97 outlines and are about 0.04 long, which also sets how finely the arches and
    // the window edges are drawn.
    const int stations = 96;
    std::vector<double> zs;
    for (int s = 0; s <= stations; ++s)
        zs.push_back(Z_FRONT + (Z_REAR - Z_FRONT) * s / stations);
    std::vector<std::array<std::array<double, 2>, PROFILE>> sec;
    for (double z : zs)
        sec.push_back(section(z));
    auto point = [&](int s, int i, double side) {
        return P3{sec[s][i][0] * side, sec[s][i][1], zs[s]};
    };
    // The normal comes from the neighbours along the outline and along the car; at the ends the
    // point itself stands in for the missing neighbour. It is worked out on the +x side, where the
    // cross product of up and rearwards points outwards, and then mirrored.
    auto normal = [&](int s, int i, double side) {
        const int s0 = std::max(0, s - 1), s1 = std::min(stations, s + 1);
        const int i0 = std::max(0, i - 1), i1 = std::min(PROFILE - 1, i + 1);
        const P3 dp = point(s, i1, 1) - point(s, i0, 1);
        const P3 dz = point(s1, i, 1) - point(s0, i, 1);
        P3 n = unit(cross(dp, dz));
        // The centre points lie on the mirror plane. With no x part, both halves get the same
        // normal there and the shading shows no seam.
        if (i == PROFILE - 1) n = unit({0, 1, n.z});  // roof centre: no sideways lean
        if (i == 0) n = unit({0, -1, n.z});
        return P3{n.x * side, n.y, n.z};
    };
    for (double side : {1.0, -1.0})
        for (int s = 0; s < stations; ++s) {
            // The material is chosen at the middle of the quad, so a quad has one role even when a
            // zone limit runs through it.
            const double zm = 0.5 * (zs[s] + zs[s + 1]);
            for (int i = 0; i + 1 < PROFILE; ++i)
                b.quad(band_role(i, zm), point(s, i, side), point(s + 1, i, side),
                       point(s + 1, i + 1, side), point(s, i + 1, side), normal(s, i, side),
                       normal(s + 1, i, side), normal(s + 1, i + 1, side), normal(s, i + 1, side));
        }
    // End caps: a fan over the full cross-section.
    for (int s : {0, stations}) {
        const P3 n{0, 0, s == 0 ? -1.0 : 1.0};
        double cy = 0;
        for (int i = 0; i < PROFILE; ++i)
            cy += sec[s][i][1];
        // The centre sits at the average height of the outline points. Its own flat normal, and
        // those of the ring, keep the cap's edge sharp against the sides.
        const uint32_t centre = b.vertex("paint1", {0, cy / PROFILE, zs[s]}, n);
        std::vector<uint32_t> ring;
        for (int i = 0; i < PROFILE; ++i)
            ring.push_back(b.vertex("paint1", point(s, i, 1), n));
        // Goes back down the -x side without the roof and bottom centres, which the first loop has
        // already added: 9 + 7 = 16 points. The remainder below joins the last one to the first.
        for (int i = PROFILE - 2; i >= 1; --i)
            ring.push_back(b.vertex("paint1", point(s, i, -1), n));
        for (size_t i = 0; i < ring.size(); ++i)
            b.tri("paint1", centre, ring[i], ring[(i + 1) % ring.size()]);
    }
    // Front: headlights, grille with its badge, bumper.
    b.box_pair("hlight", {0.36, 0.02, Z_FRONT - 0.015}, {0.62, 0.13, Z_FRONT + 0.03});
    // The front boxes stand out a little and reach back into or up to the body, so no gap shows
    // where the nose curves.
    b.box("black", {-0.34, 0.0, Z_FRONT - 0.012}, {0.34, 0.12, Z_FRONT + 0.03});
    // The badge stands 0.008 further out than the grille, which keeps their front faces out of the
    // same plane.
    b.box("chrome", {-0.06, 0.04, Z_FRONT - 0.02}, {0.06, 0.09, Z_FRONT});
    b.box("chrome", {-0.34, 0.125, Z_FRONT - 0.014}, {0.34, 0.14, Z_FRONT + 0.03});
    b.box("black", {-0.74, -0.36, Z_FRONT - 0.07}, {0.74, -0.12, Z_FRONT + 0.08});
    b.box_pair("hlight", {0.5, -0.3, Z_FRONT - 0.075}, {0.62, -0.25, Z_FRONT - 0.06});
    // Rear: tail lights, plate, bumper, exhaust.
    b.box_pair("tlight", {0.46, 0.05, Z_REAR - 0.03}, {0.68, 0.26, Z_REAR + 0.015});
    b.box("plate", {-0.26, -0.07, Z_REAR - 0.02}, {0.26, 0.05, Z_REAR + 0.012});
    b.box("black", {-0.74, -0.34, Z_REAR - 0.06}, {0.74, -0.12, Z_REAR + 0.08});
    // The exhaust is a single box on the +x side and ends 0.02 behind the bumper.
    b.box("chrome", {0.34, -0.37, Z_REAR - 0.1}, {0.42, -0.31, Z_REAR + 0.1});
    // Sides: mirrors, door handles, rubbing strip.
    b.box_pair("black", {0.79, 0.27, -0.52}, {0.9, 0.36, -0.42});
    b.box_pair("chrome", {0.805, 0.14, 0.26}, {0.83, 0.165, 0.38});
    b.box_pair("black", {0.812, -0.06, -0.86}, {0.825, -0.02, 0.86});
    return b.take();
}

CarPart build_car_wheel() {
    Builder b("wheel");
    const int seg = 36;
    // hw is half the tyre's width and rim_r the radius where tyre and rim meet.
    const double r = WHEEL_RADIUS, hw = 0.095, rim_r = 0.205;
    // Tyre: tread and rounded shoulders, from the inner to the outer face.
    std::vector<std::array<double, 2>> tp = {
        {-hw, rim_r},    {-hw, r - 0.05},         {-hw + 0.018, r - 0.012}, {-hw + 0.045, r},
        {hw - 0.045, r}, {hw - 0.018, r - 0.012}, {hw, r - 0.05},           {hw, rim_r}};
    // One normal for each profile point, shared by the spans on both sides of it, which makes the
    // shoulders look round. They need not have unit length, as vertex() scales them.
    std::vector<std::array<double, 2>> tn = {{-1, 0}, {-1, 0.2},  {-0.6, 0.8}, {0, 1},
                                             {0, 1},  {0.6, 0.8}, {1, 0.2},    {1, 0}};
    b.revolve("tyre", tp, tn, seg);
    // Rim: a dished face with a hub, on the outer (+x) side.
    std::vector<std::array<double, 2>> rp = {{hw + 0.002, rim_r}, {hw - 0.012, rim_r - 0.02},
                                             {hw - 0.03, 0.12},   {hw - 0.02, 0.055},
                                             {hw - 0.004, 0.05},  {hw - 0.004, 0.0}};
    std::vector<std::array<double, 2>> rn = {{0.6, 0.8}, {1, 0.3}, {1, 0.1},
                                             {1, -0.3},  {1, 0},   {1, 0}};
    // The last profile point has radius 0, so the quads there shrink to triangles that close the
    // hub; tri() drops the empty halves.
    b.revolve("rim", rp, rn, seg);
    // Vent holes between the spokes and a closed back.
    for (int k = 0; k < 5; ++k) {
        // Five holes 72 degrees apart, turned by 36 degrees from the +y direction. They are flat
        // black discs laid at the rim, not openings in it.
        const double t = 2 * PI * k / 5 + PI / 5;
        const double cy = 0.135 * std::cos(t), cz = 0.135 * std::sin(t);
        const double x = hw - 0.024;
        const uint32_t c = b.vertex("black", {x, cy, cz}, {1, 0, 0});
        const int n = 12;
        std::vector<uint32_t> ring;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * PI * i / n;
            ring.push_back(b.vertex("black", {x, cy + 0.038 * std::cos(a), cz + 0.03 * std::sin(a)},
                                    {1, 0, 0}));
        }
        for (int i = 0; i < n; ++i)
            b.tri("black", c, ring[i], ring[(i + 1) % n]);
    }
    // The back is a disc facing -x, set 0.01 in from the tyre's inner edge. It uses the same 36
    // steps and radius as that edge, so their corners line up.
    const uint32_t back = b.vertex("black", {-hw + 0.01, 0, 0}, {-1, 0, 0});
    std::vector<uint32_t> ring;
    for (int i = 0; i < seg; ++i) {
        const double a = 2 * PI * i / seg;
        ring.push_back(
            b.vertex("black", {-hw + 0.01, rim_r * std::cos(a), rim_r * std::sin(a)}, {-1, 0, 0}));
    }
    for (int i = 0; i < seg; ++i)
        b.tri("black", back, ring[i], ring[(i + 1) % seg]);
    return b.take();
}

// Gives 121 points of (z, height) from front to rear for each line.
CarSide car_side() {
    CarSide s;
    const int n = 120;
    for (int i = 0; i <= n; ++i) {
        const double z = Z_FRONT + (Z_REAR - Z_FRONT) * i / n;
        const auto p = section(z);
        s.top.push_back({z, p[PROFILE - 1][1]});
        // The bottom line takes the sill height, so the wheel arches show in it.
        s.bottom.push_back({z, p[0][1]});
    }
    return s;
}

}  // namespace vel::art
