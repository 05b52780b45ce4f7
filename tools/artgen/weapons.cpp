/*
 * Builds one-ink silhouettes out of overlapping solid shapes, each drawn by a plain function that
 * writes through a Pen into a Sketch. weapon_sketch() finds the entry for a name, makes a sketch
 * with that entry's design box, hands it to the entry's function and returns it. Details such as
 * finger gaps and grip grooves are cuts, so they must come after the shapes they bite into. A
 * sketch that holds cuts gives an empty svg().
 */
#include "tools/artgen/weapons.h"

#include "tools/artgen/glyph_kit.h"

namespace vel::art {

namespace {

void fist(const Pen& p) {
    const double tops[4] = {5.2, 4.4, 4.8, 5.8};
    for (int i = 0; i < 4; ++i)
        p.box(4.3 + i * 4.15, tops[i], 4.1, 8.5, 2.05);
    p.box(4.3, 9, 16.5, 10.5, 3.6);
    p.box(2.2, 10.8, 9.5, 4.8, 2.4);
    for (int i = 1; i < 4; ++i) {
        // Centres the gap on the seam between two neighbouring fingers: for i = 1, x is 4.3 + 4.15
        // - 0.05 = 8.4, which is where the first finger ends (4.3 + 4.1).
        const double x = 4.3 + i * 4.15 - 0.05;
        p.s.cut(Path::polyline({{x, 6.2}, {x, 10.5}}), 0.7);
    }
    p.s.cut(Path::polyline({{4.5, 15.9}, {11.5, 15.9}}), 0.7);
    p.box(7.4, 18.6, 11, 3.6, 1);
}

void pistol(const Pen& p) {
    p.box(4, 4, 40, 8.5, 1.2);
    p.box(40, 2.6, 2.4, 2, 0.4);
    p.box(6, 2.6, 3, 2, 0.4);
    p.box(20, 12, 17, 3.4, 0.8);
    p.poly({{9, 12}, {21, 12}, {21.5, 14.5}, {18.5, 27.5}, {8, 27.5}, {7, 25.5}, {10, 14.5}});
    p.with_width(2.2).trace(Path().move_to({21, 14.5}).cubic_to({21, 21}, {27.5, 21}, {28.5, 15}));
    for (double x : {8.0, 10.0, 12.0, 14.0})
        p.s.cut(Path::polyline({{x, 5.4}, {x, 10.8}}), 0.8);
}

void smg(const Pen& p) {
    p.box(12, 6, 32, 9, 1.5);
    p.box(44, 8.3, 10, 3.4, 0.5);
    p.box(53.5, 7.4, 4.5, 5.2, 0.8);
    p.box(15, 4, 6, 2.4, 0.5);
    p.box(38, 4, 3, 2.4, 0.5);
    p.poly({{20.5, 15}, {27, 15}, {26, 25.5}, {20, 25.5}});
    p.box(31, 15, 5.2, 12, 0.8);
    p.box(2, 7, 10.5, 2.3, 0.6);
    p.box(2, 12.2, 11, 2.3, 0.6);
    p.box(2, 7, 2.4, 7.5, 0.6);
    p.with_width(1.8).trace(
        Path().move_to({27, 16.5}).cubic_to({27.5, 21}, {30.5, 21.5}, {31, 19}));
}

void rifle(const Pen& p) {
    p.box(18, 7, 30, 7.5, 1.2);
    p.box(47, 7.6, 15, 6.2, 1);
    p.box(61.5, 9.4, 8.5, 2.4, 0.4);
    p.poly({{66, 9.4}, {66.5, 5.8}, {68, 5.8}, {68.5, 9.4}});
    p.poly({{2, 8.2}, {18.5, 7.6}, {18.5, 14}, {8, 17.8}, {2, 17.8}});
    p.poly({{26, 14.2}, {31.5, 14.2}, {29.5, 23.5}, {24, 23.5}});
    p.poly({{34, 14.2}, {40.5, 14.2}, {43, 24.5}, {37, 25.5}});
    p.box(23, 3.4, 15, 2.6, 0.6);
    p.box(25, 5.5, 2, 2, 0);
    p.box(35, 5.5, 2, 2, 0);
    for (double x : {50.0, 53.5, 57.0})
        p.s.cut(Path::polyline({{x, 9.2}, {x, 12.2}}), 1.0);
}

void shotgun(const Pen& p) {
    p.box(30, 6, 44, 3.2, 0.6);
    p.box(30, 10, 34, 3, 0.6);
    p.box(43, 8.6, 15, 6, 1.6);
    p.box(21, 5.4, 15, 8.8, 1.5);
    p.poly({{2, 9.5}, {22, 6.5}, {22, 13.8}, {10, 17.5}, {2, 19}});
    p.with_width(1.8).trace(Path().move_to({25, 14}).cubic_to({25, 19}, {31, 19.5}, {32, 14}));
    for (double x : {46.0, 49.0, 52.0, 55.0})
        p.s.cut(Path::polyline({{x, 9.8}, {x, 13.4}}), 0.9);
}

struct Entry {
    std::string_view name;
    double w, h;
    void (*draw)(const Pen&);
};

// The sizes are the design boxes in which the draw functions place their fixed coordinates, so a
// shape that grows may need a larger box. The shotgun barrel ends at 30 + 44 = 74 of 76.
const Entry WEAPONS[] = {
    {"fist", 24, 24, fist},   {"pistol", 48, 30, pistol},   {"smg", 60, 28, smg},
    {"rifle", 72, 26, rifle}, {"shotgun", 76, 22, shotgun},
};

}  // namespace

// Names match exactly, case included.
std::optional<Sketch> weapon_sketch(std::string_view name, Color ink) {
    for (const Entry& e : WEAPONS)
        if (e.name == name) {
            Sketch s(e.w, e.h);
            e.draw(Pen{s, ink});
            return s;
        }
    return std::nullopt;
}

}  // namespace vel::art
