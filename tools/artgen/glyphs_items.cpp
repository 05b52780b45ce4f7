// Backpack item and HUD stat pictograms.
#include "tools/artgen/glyph_kit.h"

namespace vel::art {

namespace {

// Draws f into a scratch sketch and adds it turned by deg about the box centre.
void turned(const Pen& p, double deg, void (*f)(const Pen&)) {
    // f draws upright in its own 24 x 24 sketch with the same ink and width, so its coordinates
    // stay axis-aligned and a cut it makes goes into the scratch sketch, not into p.s. The factor
    // is pi / 180.
    Sketch tmp(24, 24);
    f(Pen{tmp, p.ink, p.w});
    p.s.add(tmp, Affine::rotate_about(deg * 0.017453292519943295, {12, 12}));
}

void bottle(const Pen& p) {
    p.box(10, 1.8, 4, 2.6, 0.6);
    // The outline's top stroke covers y = 4 to 6 at the usual width of 2, so it overlaps the cap,
    // which ends at 1.8 + 2.6 = 4.4, and no gap shows.
    p.loop(
        {{10, 5}, {14, 5}, {14, 7}, {16.5, 9.5}, {16.5, 20.5}, {7.5, 20.5}, {7.5, 9.5}, {10, 7}});
    p.box(7.5, 12.5, 9, 4, 0);
}

void can(const Pen& p) {
    p.frame(7, 3.5, 10, 17.5, 2.2);
    p.line({{7.5, 7}, {16.5, 7}});
    p.line({{7.5, 17.5}, {16.5, 17.5}});
    p.box(7, 10, 10, 4.5, 0);
}

void cup(const Pen& p) {
    p.loop({{4.5, 9}, {16.5, 9}, {15, 20.5}, {6, 20.5}});
    // Sweeping from -80 to 80 passes through 0, which is right, so the handle bulges away from the
    // cup and its ends run into the wall's stroke.
    p.arc({16.6, 13}, 3, -80, 80);
    const Pen q = p.with_width(1.6);
    q.trace(Path().move_to({8.5, 7}).cubic_to({7.5, 5.6}, {9.8, 4.6}, {8.8, 2.6}));
    q.trace(Path().move_to({12.5, 7}).cubic_to({11.5, 5.6}, {13.8, 4.6}, {12.8, 2.6}));
}

void burger(const Pen& p) {
    p.solid(Path()
                .move_to({3.5, 11})
                .cubic_to({3.5, 5.5}, {8, 3.8}, {12, 3.8})
                .cubic_to({16, 3.8}, {20.5, 5.5}, {20.5, 11})
                .close());
    // Cut after the dome is filled, as a cut takes away ink that is already there. The layers
    // below stay apart by gaps of 1.6 and 1.4 units (11 to 12.6, 15.6 to 17).
    for (V2 c : {V2{9, 7.6}, V2{13, 6.4}, V2{15.8, 8.6}})
        p.s.cut(Path::ellipse(c, 0.9, 0.55));
    p.box(2.8, 12.6, 18.4, 3, 1.5);
    p.box(3.5, 17, 17, 3.8, 1.9);
}

void sandwich(const Pen& p) {
    p.loop({{3.5, 19}, {20.5, 19}, {7, 5.5}});
    const Pen q = p.with_width(1.7);
    q.line({{5.5, 15.5},
            {7.5, 14.3},
            {9.5, 15.5},
            {11.5, 14.3},
            {13.5, 15.5},
            {15.5, 14.3},
            {17.5, 15.5}});
}

void radio(const Pen& p) {
    p.frame(7, 7, 10, 15, 2);
    p.line({{9.5, 7}, {9.5, 1.8}});
    p.line({{9.8, 11}, {14.2, 11}});
    p.line({{9.8, 13.8}, {14.2, 13.8}});
    p.disc({12, 18.2}, 1.4);
}

void bullets(const Pen& p) {
    // Rounds 4 wide at a pitch of 6 leave gaps of 2 and span x = 4 to 20, centred in the box.
    for (double x : {4.0, 10.0, 16.0}) {
        p.solid(Path()
                    .move_to({x, 10.5})
                    .cubic_to({x, 7}, {x + 1, 5}, {x + 2, 3.5})
                    .cubic_to({x + 3, 5}, {x + 4, 7}, {x + 4, 10.5})
                    .close());
        p.box(x, 11.6, 4, 9.4, 0.8);
    }
}

void bandage_flat(const Pen& p) {
    Path band = Path::round_rect(1.5, 8, 21, 8, 4);
    // The hole leaves 0.8-unit strips above and below, and the dots are drawn inside it.
    band.add_hole(Path::rect(8.5, 8.8, 7, 6.4));
    p.solid(band);
    for (V2 c : {V2{10.3, 10.6}, V2{13.7, 10.6}, V2{10.3, 13.4}, V2{13.7, 13.4}})
        p.disc(c, 0.7);
}
void bandage(const Pen& p) {
    turned(p, -45, bandage_flat);
}

void medkit(const Pen& p) {
    p.box(3, 7, 18, 13.5, 2.5);
    p.line({{9, 7}, {9, 4.5}, {15, 4.5}, {15, 7}});
    // Two 2.8 x 8.3 bars cross at (12, 13.75), the centre of the case: 3 + 18 / 2 and 7 + 13.5 /
    // 2. If the case moves, both bars must follow.
    p.s.cut(Path::rect(10.6, 9.6, 2.8, 8.3));
    p.s.cut(Path::rect(7.85, 12.35, 8.3, 2.8));
}

void pill_flat(const Pen& p) {
    p.frame(3, 8.5, 18, 7, 3.5);
    // The rectangle squares off the rounded right end, so the filled half stops at a straight line
    // at x = 12, the middle of the outline.
    p.solid(Path::round_rect(3, 8.5, 9, 7, 3.5).add(Path::rect(7, 8.5, 5, 7)));
}
void pill(const Pen& p) {
    turned(p, -45, pill_flat);
}

void syringe_flat(const Pen& p) {
    p.frame(5, 9.5, 11, 5, 1);
    p.line({{16, 12}, {20, 12}});
    p.line({{20, 9}, {20, 15}});
    p.line({{5, 12}, {1.2, 12}});
    const Pen q = p.with_width(1.3);
    q.line({{8.5, 9.5}, {8.5, 11.5}});
    q.line({{11.5, 9.5}, {11.5, 11.5}});
}
void syringe(const Pen& p) {
    turned(p, -45, syringe_flat);
}

void wrench_flat(const Pen& p) {
    p.with_width(2.8).ring({12, 6}, 4.2);
    // Opens the ring's upper half into a jaw. The handle comes afterwards and starts at y = 9.2,
    // inside the ring's lower stroke, so the two join.
    p.s.cut(Path::rect(10.2, 0, 3.6, 6));
    p.box(10.5, 9.2, 3, 13, 1.5);
}
void wrench(const Pen& p) {
    turned(p, 45, wrench_flat);
}

void fuelcan(const Pen& p) {
    p.loop({{5, 6.5}, {14, 6.5}, {19, 10.5}, {19, 21}, {5, 21}});
    p.frame(6.5, 2.5, 5, 3.5, 1);
    p.line({{15, 7}, {18.2, 3.5}});
    const Pen q = p.with_width(1.5);
    q.line({{7.8, 10.5}, {16.2, 18.5}});
    q.line({{16.2, 10.5}, {7.8, 18.5}});
}

void bomb(const Pen& p) {
    p.box(2.5, 9.5, 19, 11, 1.5);
    // The window must be cut before the smaller box goes in, or that box would be cut away too.
    p.s.cut(Path::round_rect(12, 11.8, 7.2, 5.8, 1));
    p.box(13.3, 13.2, 4.6, 3, 0.4);
    const Pen q = p.with_width(1.6);
    q.trace(Path().move_to({6, 9.5}).cubic_to({6, 5.5}, {10, 6.5}, {11, 3}));
    q.trace(Path().move_to({9, 9.5}).cubic_to({9, 6.5}, {13, 7}, {15, 3.5}));
}

void hood(const Pen& p) {
    p.solid(Path()
                .move_to({12, 2.5})
                .cubic_to({6, 2.5}, {3.5, 7}, {4, 13})
                .line_to({5, 21})
                .line_to({19, 21})
                .line_to({20, 13})
                .cubic_to({20.5, 7}, {18, 2.5}, {12, 2.5})
                .close());
    p.s.cut(Path::ellipse({9.3, 11}, 1.9, 1.25));
    p.s.cut(Path::ellipse({14.7, 11}, 1.9, 1.25));
}

void key(const Pen& p) {
    p.ring({7, 12}, 4);
    p.line({{11, 12}, {21.5, 12}});
    p.line({{17, 12}, {17, 15.6}});
    p.line({{20.5, 12}, {20.5, 14.6}});
}

void cuffs(const Pen& p) {
    p.ring({7, 15}, 4.3);
    p.ring({17, 15}, 4.3);
    p.line({{8.6, 10.8}, {10.6, 7.5}, {13.4, 7.5}, {15.4, 10.8}});
}

void money(const Pen& p) {
    p.solid(Path()
                .move_to({9, 6})
                .line_to({15, 6})
                .cubic_to({20, 10}, {21, 14}, {20, 18})
                .cubic_to({19.5, 20.5}, {17, 21.5}, {12, 21.5})
                .cubic_to({7, 21.5}, {4.5, 20.5}, {4, 18})
                .cubic_to({3, 14}, {4, 10}, {9, 6})
                .close());
    p.poly({{9, 6.4}, {8, 2.5}, {12, 4}, {16, 2.5}, {15, 6.4}});
    // The curve and the bar are cut as lines, 1.6 and 1.4 wide, so the symbol shows the background
    // through the single ink colour.
    p.s.cut(Path()
                .move_to({14.2, 11.6})
                .cubic_to({13.2, 10.4}, {9.9, 10.4}, {9.9, 12.5})
                .cubic_to({9.9, 14.6}, {14.1, 14}, {14.1, 16.3})
                .cubic_to({14.1, 18.4}, {10.8, 18.4}, {9.7, 17.2}),
            1.6);
    p.s.cut(Path::polyline({{12, 9.2}, {12, 19.8}}), 1.4);
}

// HUD stats.
void heart(const Pen& p) {
    p.solid(heart_path());
}
void shield(const Pen& p) {
    p.solid(shield_path());
}
void bolt(const Pen& p) {
    p.poly({{14, 1.8}, {4.5, 13.5}, {10.8, 13.5}, {9.5, 22.2}, {19.5, 9.6}, {13.2, 9.6}});
}
void eye(const Pen& p) {
    p.trace(Path()
                .move_to({2, 12})
                .cubic_to({5, 6.5}, {9, 5}, {12, 5})
                .cubic_to({15, 5}, {19, 6.5}, {22, 12})
                .cubic_to({19, 17.5}, {15, 19}, {12, 19})
                .cubic_to({9, 19}, {5, 17.5}, {2, 12})
                .close());
    p.disc({12, 12}, 3.4);
}

}  // namespace

// Built on the first call and kept for the program's life, so references and names taken from it
// stay valid. A glyph can be drawn by name once it has a row here; row order sets the order in
// glyph_names().
const GlyphTable& item_glyphs() {
    static const GlyphTable table = {
        {"bottle", bottle},     {"can", can},     {"cup", cup},         {"burger", burger},
        {"sandwich", sandwich}, {"radio", radio}, {"bullets", bullets}, {"bandage", bandage},
        {"medkit", medkit},     {"pill", pill},   {"syringe", syringe}, {"wrench", wrench},
        {"fuelcan", fuelcan},   {"bomb", bomb},   {"hood", hood},       {"key", key},
        {"cuffs", cuffs},       {"money", money}, {"heart", heart},     {"shield", shield},
        {"bolt", bolt},         {"eye", eye},
    };
    return table;
}

}  // namespace vel::art
