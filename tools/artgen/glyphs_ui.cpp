// Interface, menu and customization pictograms. Launcher glyphs use no cut-outs so that they can
// also be written as SVG.
#include <cmath>

#include "tools/artgen/glyph_kit.h"

namespace vel::art {

// Returns 2n corners, 180 / n degrees apart, starting straight up because y grows downwards. Even
// corners take ro and odd ones ri. With n = 5 that is ten corners 36 degrees apart, the first at
// (c.x, c.y - ro).
Path star_path(V2 c, double ro, double ri, int n) {
    std::vector<V2> pts;
    for (int i = 0; i < 2 * n; ++i) {
        const double a = -1.5707963267948966 + i * 3.141592653589793 / n;
        const double r = (i % 2 == 0) ? ro : ri;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return Path::polygon(pts);
}

// Runs from the bottom point up the left side and down the right as its mirror image about x = 12
// (2.5 pairs with 21.5, 7.3 with 16.7). It is a bare path, so it serves both as a filled stat icon
// and as the outline in pulse; a change here alters both.
Path heart_path() {
    return Path()
        .move_to({12, 20.5})
        .cubic_to({5, 16}, {2.5, 12}, {2.5, 8.5})
        .cubic_to({2.5, 5.5}, {4.8, 3.5}, {7.3, 3.5})
        .cubic_to({9.3, 3.5}, {11, 4.8}, {12, 6.5})
        .cubic_to({13, 4.8}, {14.7, 3.5}, {16.7, 3.5})
        .cubic_to({19.2, 3.5}, {21.5, 5.5}, {21.5, 8.5})
        .cubic_to({21.5, 12}, {19, 16}, {12, 20.5})
        .close();
}

// Mirrored about x = 12 and shared by the plain shield and by badge, which punches a star through
// it, so the middle has to stay wide enough for that star.
Path shield_path() {
    return Path()
        .move_to({12, 2.5})
        .line_to({20, 5.5})
        .line_to({20, 11})
        .cubic_to({20, 16}, {16.5, 19.6}, {12, 21.5})
        .cubic_to({7.5, 19.6}, {4, 16}, {4, 11})
        .line_to({4, 5.5})
        .close();
}

namespace {

void user(const Pen& p) {
    // The head ends at 7.5 + 4.2 = 11.7 and the shoulders start at 13, which leaves a gap that
    // keeps the two shapes apart in one colour.
    p.disc({12, 7.5}, 4.2);
    p.solid(Path()
                .move_to({3.5, 21})
                .cubic_to({3.5, 15.5}, {7.5, 13}, {12, 13})
                .cubic_to({16.5, 13}, {20.5, 15.5}, {20.5, 21})
                .close());
}

void profile(const Pen& p) {
    p.ring({12, 12}, 10);
    p.ring({12, 9.5}, 3.4);
    // The shoulder line's ends lie about 8.8 from the centre, so their round ends merge with the
    // ring, whose inner edge is at 9.
    p.trace(Path()
                .move_to({6.2, 18.6})
                .cubic_to({7.6, 15.8}, {9.6, 14.8}, {12, 14.8})
                .cubic_to({14.4, 14.8}, {16.4, 15.8}, {17.8, 18.6}));
}

void gear(const Pen& p) {
    std::vector<V2> pts;
    for (int k = 0; k < 8; ++k) {
        const double a = k * 45.0;
        // Four corners per tooth: root, tip, tip, root. For k = 0 the angles are -17, -9, 9, 17
        // and the next tooth starts at 45 - 17 = 28, so the angle keeps rising and the outline
        // never crosses itself.
        for (auto [r, da] : {std::pair{8.0, -17.0}, {10.6, -9.0}, {10.6, 9.0}, {8.0, 17.0}}) {
            const double t = (a + da) * 0.017453292519943295;
            pts.push_back({12 + r * std::cos(t), 12 + r * std::sin(t)});
        }
    }
    Path body = Path::polygon(pts);
    // A hole belongs to the path, so the centre opens without a cut-out.
    body.add_hole(Path::circle({12, 12}, 3.4));
    p.solid(body);
}

void cart(const Pen& p) {
    // One stroke makes handle and basket; it ends at (6.2, 7.5), on the slanted side it drew
    // earlier, which closes the basket.
    p.line({{2, 4}, {5, 4}, {7.5, 15}, {18, 15}, {20.5, 7.5}, {6.2, 7.5}});
    p.disc({9, 19.5}, 1.7);
    p.disc({17, 19.5}, 1.7);
}

void play(const Pen& p) {
    // Left open on the right so that the triangle, with its tip at x = 21, can pass through
    // without touching a line.
    p.line({{14, 5}, {4.5, 5}, {4.5, 19}, {14, 19}});
    p.poly({{10, 7.8}, {21, 12}, {10, 16.2}});
}

void back(const Pen& p) {
    p.ring({12, 12}, 10);
    p.line({{13.5, 7.5}, {9, 12}, {13.5, 16.5}});
}

void star(const Pen& p) {
    // The centre sits 0.8 low because a five-pointed star reaches further up than down: this one
    // spans y = 2.3 to about 21.3.
    p.solid(star_path({12, 12.8}, 10.5, 4.4));
}
void arrow_ne(const Pen& p) {
    p.line({{6, 18}, {18, 6}});
    p.line({{9, 6}, {18, 6}, {18, 15}});
}
void chev_l(const Pen& p) {
    p.line({{15, 5}, {8, 12}, {15, 19}});
}
void chev_r(const Pen& p) {
    p.line({{9, 5}, {16, 12}, {9, 19}});
}
void close_x(const Pen& p) {
    p.line({{6, 6}, {18, 18}});
    p.line({{18, 6}, {6, 18}});
}

void discord(const Pen& p) {
    Path body = Path()
                    .move_to({7.5, 5})
                    .cubic_to({9, 4.6}, {10.5, 4.8}, {10.8, 5.8})
                    .line_to({13.2, 5.8})
                    .cubic_to({13.5, 4.8}, {15, 4.6}, {16.5, 5})
                    .cubic_to({19.5, 6}, {21.5, 11}, {21.5, 16.5})
                    .cubic_to({20, 18.2}, {18, 19.2}, {16, 19.4})
                    .line_to({14.8, 17.4})
                    .line_to({9.2, 17.4})
                    .line_to({8, 19.4})
                    .cubic_to({6, 19.2}, {4, 18.2}, {2.5, 16.5})
                    .cubic_to({2.5, 11}, {4.5, 6}, {7.5, 5})
                    .close();
    body.add_hole(Path::ellipse({9, 12.4}, 1.7, 2));
    body.add_hole(Path::ellipse({15, 12.4}, 1.7, 2));
    p.solid(body);
}

void instagram(const Pen& p) {
    p.frame(3, 3, 18, 18, 5.5);
    p.ring({12, 12}, 4.2);
    p.disc({17.2, 6.8}, 1.25);
}

void youtube(const Pen& p) {
    Path body = Path::round_rect(1.5, 5, 21, 14, 4.5);
    body.add_hole(Path::polygon({{10, 8.8}, {10, 15.2}, {15.6, 12}}));
    p.solid(body);
}

void whatsapp(const Pen& p) {
    // Sweeps 330 degrees, with 480 standing for 120 after a full turn. The gap from 120 to 150
    // degrees is at the lower left, where the filled tail covers both open ends.
    p.arc({12.5, 11.5}, 9, 150, 480);
    p.poly({{3, 21.5}, {4.6, 15.6}, {8.6, 19.6}});
    p.with_width(2.4).trace(Path().move_to({9, 8}).cubic_to({8.6, 11.4}, {11.8, 15.2}, {16, 15.2}));
}

// Menu entries and phone apps.
void backpack(const Pen& p) {
    p.frame(5, 7, 14, 14.5, 3.5);
    p.line({{9, 7}, {9, 4.5}, {15, 4.5}, {15, 7}});
    p.frame(8, 13.5, 8, 5, 1.5);
}

void phone(const Pen& p) {
    p.frame(6.5, 2.5, 11, 19, 2.5);
    p.line({{10.5, 5.6}, {13.5, 5.6}});
    p.disc({12, 18.2}, 1.1);
}

void car(const Pen& p) {
    p.line({{6.5, 11}, {8.3, 6}, {15.7, 6}, {17.5, 11}});
    p.frame(3.5, 11, 17, 6.5, 2);
    p.box(5, 16.5, 3.6, 4, 1);
    p.box(15.4, 16.5, 3.6, 4, 1);
    p.disc({7.3, 14.2}, 1.2);
    p.disc({16.7, 14.2}, 1.2);
}

void idcard(const Pen& p) {
    p.frame(2.5, 5, 19, 14, 2.5);
    p.disc({8, 10.6}, 2);
    p.solid(Path().move_to({4.8, 16.6}).cubic_to({5.2, 13.8}, {10.8, 13.8}, {11.2, 16.6}).close());
    p.line({{13.5, 10}, {18.5, 10}});
    p.line({{13.5, 13.8}, {17, 13.8}});
}

void bank(const Pen& p) {
    p.poly({{2.5, 9}, {12, 3.2}, {21.5, 9}});
    // Columns 4 apart with 2-unit strokes leave equal gaps of 2; their round ends reach y = 10.5,
    // short of the roof at 9.
    for (double x : {6.0, 10.0, 14.0, 18.0})
        p.line({{x, 11.5}, {x, 17.5}});
    p.line({{3, 20.2}, {21, 20.2}});
}

void map(const Pen& p) {
    // The folds drawn below join the outline's inner corners at x = 9 and 15, so moving a corner
    // means moving its fold.
    p.loop({{3, 6}, {9, 4}, {15, 6}, {21, 4}, {21, 18}, {15, 20}, {9, 18}, {3, 20}});
    p.line({{9, 4}, {9, 18}});
    p.line({{15, 6}, {15, 20}});
}

void pulse(const Pen& p) {
    // Traced, not filled: with a single ink colour the line across it would vanish in a solid
    // heart.
    p.trace(heart_path());
    p.with_width(1.8).line({{5, 11.5}, {8.5, 11.5}, {10.3, 8.6}, {13, 15}, {15, 11.5}, {19, 11.5}});
}

void chat(const Pen& p) {
    p.frame(3, 4, 18, 13, 4);
    // The tail's top edge lies inside the frame's bottom stroke, y = 16 to 18, so the bubble and
    // tail join.
    p.poly({{7.5, 16}, {7, 21.5}, {12.5, 16.5}});
    p.line({{7.5, 9}, {16.5, 9}});
    p.line({{7.5, 12.4}, {13.5, 12.4}});
}

void bird(const Pen& p) {
    p.solid(Path::ellipse({11.5, 13.5}, 7, 5));
    p.disc({16.8, 8.4}, 3.3);
    p.poly({{19.6, 7}, {23, 7.8}, {19.6, 9.6}});
    p.poly({{6, 12.5}, {1, 8.5}, {2.8, 15.5}});
    // Cut last, so that the wing line goes through the body already filled.
    p.s.cut(Path().move_to({6.5, 11.5}).cubic_to({9, 14.5}, {12.5, 15}, {15, 12.5}), 1.3);
}

void flag(const Pen& p) {
    p.line({{5, 3}, {5, 21}});
    p.poly({{5.5, 4}, {19.5, 4}, {16, 8.5}, {19.5, 13}, {5.5, 13}});
}

void help(const Pen& p) {
    p.ring({12, 12}, 10);
    p.trace(Path()
                .move_to({9, 9.3})
                .cubic_to({9, 6.9}, {10.6, 5.9}, {12.2, 5.9})
                .cubic_to({14, 5.9}, {15.4, 7.1}, {15.4, 8.9})
                .cubic_to({15.4, 11.1}, {12.2, 11.4}, {12.2, 13.6}));
    p.disc({12.2, 17.3}, 1.35);
}

void badge(const Pen& p) {
    Path b = shield_path();
    b.add_hole(star_path({12, 11.8}, 4.6, 2));
    p.solid(b);
}

// Customization screens.
void genders(const Pen& p) {
    p.disc({7.5, 6.8}, 2.7);
    p.box(4.6, 10.5, 5.8, 10.5, 2.4);
    p.disc({16.5, 6.8}, 2.7);
    p.solid(Path()
                .move_to({16.5, 10.5})
                .cubic_to({18.5, 10.5}, {20.5, 17}, {20.5, 21})
                .line_to({12.5, 21})
                .cubic_to({12.5, 17}, {14.5, 10.5}, {16.5, 10.5})
                .close());
}

void shirt(const Pen& p) {
    p.trace(Path()
                .move_to({8, 3.5})
                .cubic_to({9, 6.5}, {15, 6.5}, {16, 3.5})
                .line_to({20, 5.5})
                .line_to({22, 10})
                .line_to({18.5, 11.5})
                .line_to({17.5, 9.5})
                .line_to({17.5, 20.5})
                .line_to({6.5, 20.5})
                .line_to({6.5, 9.5})
                .line_to({5.5, 11.5})
                .line_to({2, 10})
                .line_to({4, 5.5})
                .close());
}

void check(const Pen& p) {
    p.with_width(2.8).line({{4.5, 12.5}, {10, 18}, {20, 6.5}});
}

void male(const Pen& p) {
    p.ring({10, 14}, 5.5);
    // The shaft starts where the ring crosses the 45-degree diagonal: 5.5 x 0.707 is about 3.9,
    // which gives (13.9, 10.1).
    p.line({{14, 10}, {20, 4}});
    p.line({{14.5, 4}, {20, 4}, {20, 9.5}});
}

void female(const Pen& p) {
    p.ring({12, 9}, 5.5);
    p.line({{12, 14.5}, {12, 21.5}});
    p.line({{8.5, 18.2}, {15.5, 18.2}});
}

void face(const Pen& p) {
    p.trace(Path::ellipse({12, 12}, 7, 9));
    p.disc({9.3, 10.5}, 1.1);
    p.disc({14.7, 10.5}, 1.1);
    // From 30 to 150 through 90, which is down, so the mouth curves as a smile.
    p.arc({12, 13.2}, 3.2, 30, 150);
}

void glasses(const Pen& p) {
    p.frame(2.5, 9.5, 8, 6.5, 2.5);
    p.frame(13.5, 9.5, 8, 6.5, 2.5);
    p.line({{10.5, 11.5}, {12, 10.6}, {13.5, 11.5}});
    p.line({{2.5, 11}, {1.2, 8.5}});
    p.line({{21.5, 11}, {22.8, 8.5}});
}

void pants(const Pen& p) {
    p.loop({{6, 3}, {18, 3}, {19.5, 21}, {14, 21}, {12, 10}, {10, 21}, {4.5, 21}});
    p.line({{6.4, 6.6}, {17.6, 6.6}});
}

void boot(const Pen& p) {
    p.loop({{7, 3}, {13, 3}, {13, 12.5}, {19, 14}, {21, 17}, {21, 20.5}, {6, 20.5}, {6, 12}});
    p.line({{6, 17.8}, {21, 17.8}});
}

void cap(const Pen& p) {
    p.solid(Path()
                .move_to({3.5, 15})
                .cubic_to({3.5, 8}, {7.5, 5}, {12, 5})
                .cubic_to({16.5, 5}, {20.5, 8}, {20.5, 15})
                .close());
    p.box(11, 14, 12, 2.8, 1.4);
    p.disc({12, 4.6}, 1.3);
}

void watch(const Pen& p) {
    p.ring({12, 12}, 5.5);
    // The ring spans y = 6.5 to 17.5, exactly where the two strap frames end and begin.
    p.frame(9, 2.5, 6, 4, 1);
    p.frame(9, 17.5, 6, 4, 1);
    p.line({{12, 9.3}, {12, 12}, {14, 13.2}});
}

void dots(const Pen& p) {
    for (double x : {5.0, 12.0, 19.0})
        p.disc({x, 12}, 2.2);
}

void hair(const Pen& p) {
    p.solid(Path()
                .move_to({4.5, 13.5})
                .cubic_to({3.8, 6}, {8, 2.8}, {12.5, 2.8})
                .cubic_to({17.5, 2.8}, {20.8, 6.5}, {19.6, 13.5})
                .cubic_to({18, 10}, {15, 8.6}, {12, 8.3})
                .cubic_to({9, 8.6}, {6.5, 10}, {4.5, 13.5})
                .close());
    p.arc({12, 13.5}, 7.3, 10, 170);
}

void beard(const Pen& p) {
    p.solid(Path()
                .move_to({4.5, 7})
                .cubic_to({4.5, 16}, {8, 21.5}, {12, 21.5})
                .cubic_to({16, 21.5}, {19.5, 16}, {19.5, 7})
                .line_to({17, 7})
                .cubic_to({17, 11}, {15, 12.5}, {12, 12.5})
                .cubic_to({9, 12.5}, {7, 11}, {7, 7})
                .close());
    // Opens the mouth in the filled beard, so it has to follow the fill.
    p.s.cut(Path::ellipse({12, 15.6}, 2.8, 1.1));
}

void eyebrow(const Pen& p) {
    const Pen q = p.with_width(2.6);
    q.trace(Path().move_to({3, 10}).quad_to({7, 5.5}, {11, 8.3}));
    q.trace(Path().move_to({13, 8.3}).quad_to({17, 5.5}, {21, 10}));
    p.disc({7, 14}, 1.7);
    p.disc({17, 14}, 1.7);
}

void lipstick(const Pen& p) {
    p.frame(8, 12, 8, 9.5, 1.5);
    p.poly({{9.3, 11.5}, {9.3, 6.5}, {14.7, 3}, {14.7, 11.5}});
    p.line({{8, 15.2}, {16, 15.2}});
}

void anchor(const Pen& p) {
    p.ring({12, 4.8}, 2.1);
    p.line({{12, 7}, {12, 20.5}});
    p.line({{8, 10.5}, {16, 10.5}});
    // The lowest point is 12.5 + 8 = 20.5, the end of the shaft, so the arms and shaft meet.
    p.arc({12, 12.5}, 8, 15, 165);
    p.line({{2.5, 13.5}, {4.3, 15}, {6.3, 13.8}});
    p.line({{21.5, 13.5}, {19.7, 15}, {17.7, 13.8}});
}

void vest(const Pen& p) {
    p.loop({{8, 3}, {12, 10}, {16, 3}, {19.5, 5}, {19.5, 20.5}, {4.5, 20.5}, {4.5, 5}});
    p.line({{7.2, 13.5}, {10.2, 13.5}});
    p.line({{13.8, 13.5}, {16.8, 13.5}});
}

void belt(const Pen& p) {
    p.line({{1.5, 9}, {22.5, 9}});
    p.line({{1.5, 15}, {22.5, 15}});
    // Clears the strap from x = 7.5 to 16.5 before the buckle is drawn; the buckle's stroke spans
    // 7.6 to 16.4 and fits the gap. Cutting later would erase the buckle.
    p.s.cut(Path::rect(7.5, 6, 9, 12));
    p.frame(8.6, 7, 6.8, 10, 1.4);
    p.line({{12, 10.5}, {12, 13.5}});
}

}  // namespace

// Built on first use and kept until the program ends, so the returned reference stays valid.
// Callers use the quoted name, which can differ from the function: close_x is reached as "close".
// draw_glyph searches this table first.
const GlyphTable& ui_glyphs() {
    static const GlyphTable table = {
        {"user", user},         {"profile", profile},   {"gear", gear},
        {"cart", cart},         {"play", play},         {"back", back},
        {"star", star},         {"arrow_ne", arrow_ne}, {"chev_l", chev_l},
        {"chev_r", chev_r},     {"discord", discord},   {"instagram", instagram},
        {"youtube", youtube},   {"whatsapp", whatsapp}, {"close", close_x},
        {"backpack", backpack}, {"phone", phone},       {"car", car},
        {"idcard", idcard},     {"bank", bank},         {"map", map},
        {"pulse", pulse},       {"chat", chat},         {"bird", bird},
        {"flag", flag},         {"help", help},         {"badge", badge},
        {"genders", genders},   {"shirt", shirt},       {"check", check},
        {"male", male},         {"female", female},     {"face", face},
        {"glasses", glasses},   {"pants", pants},       {"boot", boot},
        {"cap", cap},           {"watch", watch},       {"dots", dots},
        {"hair", hair},         {"beard", beard},       {"eyebrow", eyebrow},
        {"lipstick", lipstick}, {"anchor", anchor},     {"vest", vest},
        {"belt", belt},
    };
    return table;
}

}  // namespace vel::art
