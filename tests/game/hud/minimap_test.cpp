// The minimap and the map screen headless: the map mapping's rotation and scale, the tiles a
// view asks for, blip priority and clipping at the rim, the north badge, change detection and
// the every-third-frame refresh; the map screen's pan and zoom bounds, taps (buttons, blip
// snapping, clearing the waypoint), pinch, the graphics toggle, and touches while it is open.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/core/args.h"
#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/render/texture.h"
#include "game/hud/blips.h"
#include "game/hud/gps.h"
#include "game/hud/hud.h"
#include "game/hud/map_draw.h"
#include "game/hud/map_screen.h"
#include "game/hud/minimap.h"
#include "game/player/player.h"
#include "game/player/weapon_wheel.h"

namespace vel {
namespace {

constexpr float PI = std::numbers::pi_v<float>;

void expect_near(glm::vec2 a, glm::vec2 b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
}

TEST(MinimapMapping, RotationAndScale) {
    const glm::vec2 c{232, 144}, p{100, 200};
    const float k = 464.0f / 760.0f;
    struct Case {
        glm::vec2 g;
        float yaw;
        glm::vec2 expected;
        const char* what;
    };
    const Case cases[] = {
        {{100, 300}, 0, c + glm::vec2(0, -100 * k), "north is up at yaw 0"},
        {{200, 200}, 0, c + glm::vec2(100 * k, 0), "east is right at yaw 0"},
        {{200, 200}, PI / 2, c + glm::vec2(0, 100 * k), "facing west: east is down"},
        {{200, 200}, -PI / 2, c + glm::vec2(0, -100 * k), "facing east: east is up"},
        {{100, 300}, PI, c + glm::vec2(0, 100 * k), "facing south: north is down"},
        {p, 1.234f, c, "the player is the centre"},
    };
    for (const Case& cs : cases)
        expect_near(radar::to_view(cs.g, p, cs.yaw, k, c), cs.expected, 1e-3f, cs.what);
}

TEST(MinimapMapping, TilesAskedFor) {
    EXPECT_EQ(radar::tile_path(7), "radar/radar07.png");
    EXPECT_EQ(radar::tile_path(143), "radar/radar143.png");
    const glm::vec2 vs = MapDrawer::VIEW_SIZE;
    // The centre of tile (row 5, col 5): 760 m wide plus one tile of margin each side.
    auto r = radar::tile_range({-500, 2300}, 760, vs);
    EXPECT_EQ(r, (std::array<int, 4>{4, 7, 4, 7}));
    // The north-west corner: clamped at 0.
    r = radar::tile_range({-5990, 7790}, 760, vs);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[2], 0);
    // Far outside the square: nothing at all.
    for (glm::vec2 far : {glm::vec2(-9000, 0), glm::vec2(0, 12000), glm::vec2(1e7f, -1e7f)}) {
        r = radar::tile_range(far, 760, vs);
        EXPECT_TRUE(r[1] < r[0] || r[3] < r[2]) << far.x << " " << far.y;
    }
    // Just within half a view plus a tile of the edge: the border column only.
    r = radar::tile_range({6000 + 380 + 900, 0}, 760, vs);
    EXPECT_EQ(r[0], 11);
    EXPECT_EQ(r[1], 11);
}

// Category 0 priority 3, category 1 priority 2, category 2 beyond the list (priority 1).
void load_catalogue(std::string blips_json) {
    Image px{16, 16, 4, std::vector<uint8_t>(16 * 16 * 4, 255)};
    BlipCatalogue::get().load(
        R"({"cell": 8, "cols": 2, "cats": [{"prio": 3, "label": "a"}, {"prio": 2}], "blips": )" +
            blips_json + "}",
        std::make_shared<Texture>(px));
}

TEST(MinimapBlipsLayout, PriorityAndRimClipping) {
    // Player at the origin, yaw 0, 760 m across: s = 232/760 px per metre. Inner rectangle is
    // 106 x 62 px around the centre: about 347 m east-west, 203 m north-south.
    load_catalogue(R"([[100, 50, 1, 1, "inside"], [0, 1000, 1, 0, "far north"],
        [0, 600, 1, 0, "near north"], [1500, 0, 1, 1, "prio 2 east"],
        [9000, 0, 1, 0, "beyond reach"], [-800, 0, 1, 2, "prio 1 west"],
        [0, -300, 1, 0, "south"], [1, 2, 3, "bad"], "junk"])");
    const BlipCatalogue& cat = BlipCatalogue::get();
    ASSERT_EQ(cat.list.size(), 7u) << "malformed entries are skipped";
    EXPECT_EQ(cat.priority(0), 3);
    EXPECT_EQ(cat.priority(2), 1);
    const auto marks = minimap::layout_blips(cat, {0, 0}, 0, 760);
    ASSERT_EQ(marks.size(), 2u);
    // The inside blip as a 17 px icon at its place.
    const float s = 232.0f / 760.0f;
    EXPECT_EQ(marks[0].category, 1);
    EXPECT_EQ(marks[0].size, 17.0f);
    expect_near(marks[0].point, glm::vec2(116 + 100 * s, 72 - 50 * s), 1e-3f, "inside");
    // Of the priority-3 blips outside (north 600, north 1000, south 300) only the nearest
    // (south) gets a 12 px marker on the inner rim.
    EXPECT_EQ(marks[1].category, 0);
    EXPECT_EQ(marks[1].size, 12.0f);
    expect_near(marks[1].point, glm::vec2(116, 72 + 62), 1e-3f, "edge marker on the rim");
    // Facing east the wide axis runs north-south: the south blip (91 px right) is inside and
    // the nearer north blip gets the marker, on the left rim.
    const auto turned = minimap::layout_blips(cat, {0, 0}, -PI / 2, 760);
    ASSERT_EQ(turned.size(), 3u);
    EXPECT_EQ(turned[1].size, 17.0f);
    expect_near(turned[1].point, glm::vec2(116 + 300 * s, 72), 1e-3f, "south is right");
    EXPECT_EQ(turned[2].size, 12.0f);
    expect_near(turned[2].point, glm::vec2(116 - 106, 72), 1e-3f, "north marker, left rim");
    // Without an atlas no icons are drawn but the blips stay for taps.
    BlipCatalogue::get().load(R"({"blips": [[0, 0, 1, 0, "a"]]})", nullptr);
    EXPECT_EQ(BlipCatalogue::get().list.size(), 1u);
    // Not an object: empty.
    BlipCatalogue::get().load("[1, 2]", nullptr);
    EXPECT_TRUE(BlipCatalogue::get().list.empty());
}

TEST(MinimapMarks, NorthBadgeAndPill) {
    struct Case {
        float yaw;
        glm::vec2 top_left;
        const char* what;
    };
    const Case cases[] = {
        {0, {106, 4}, "facing north: top rim"},
        {-PI / 2, {4, 62}, "facing east: left rim"},
        {PI / 2, {208, 62}, "facing west: right rim"},
        {PI, {106, 120}, "facing south: bottom rim"},
        // 45 degrees: dir (0.707, -0.707); the 58 px half-height decides.
        {PI / 4, {116 + 58 - 10, 72 - 58 - 10}, "north-east: on the top edge"},
    };
    for (const Case& c : cases)
        expect_near(minimap::north_badge(c.yaw), c.top_left, 1e-3f, c.what);
    EXPECT_EQ(minimap::pill_text(false, 5000), "GPS");
    EXPECT_EQ(minimap::pill_text(true, 1609.344f), "1.00 mi");
    EXPECT_EQ(minimap::pill_text(true, 0), "0.00 mi");
}

// A player, its GPS (on a missing mask: straight routes) and a minimap.
struct MinimapRig {
    PhysicsWorld world;
    SceneTree tree;
    Player* player = nullptr;
    Gps* gps = nullptr;
    Minimap* map = nullptr;
    uint64_t frame = 0;
    MinimapRig() {
        Args::set(std::vector<std::string>{});
        Node* root = tree.set_root(std::make_unique<Node>("Root"));
        player = root->emplace<Player>(world);
        gps = root->emplace<Gps>();
        gps->setup(player, "/nonexistent/roads.png");
        gps->wait_for_grid();
        map = root->emplace<Minimap>();
        map->setup(player, gps);
    }
    int run(int frames, float turn = 0, glm::vec3 step = glm::vec3(0)) {
        int painted = 0;
        for (int i = 0; i < frames; ++i) {
            player->camera_yaw += turn;
            player->set_global_position(player->global_position() + step);
            painted += map->update(frame++, 1.0f, 0.0f, nullptr) ? 1 : 0;
        }
        return painted;
    }
};

TEST(MinimapRefresh, OnlyAfterAChange) {
    MinimapRig rig;
    EXPECT_EQ(rig.run(3), 1) << "the first frame counts as a change";
    EXPECT_EQ(rig.run(60), 0) << "standing still: never";
    // 0.002 rad per frame: dirty only once the turn since the last change passes 0.003.
    rig.run(1, 0.002f);
    EXPECT_FALSE(rig.map->drawer()->dirty);
    rig.run(1, 0.002f);
    EXPECT_TRUE(rig.map->drawer()->dirty);
    rig.run(3);
    EXPECT_FALSE(rig.map->drawer()->dirty);
    // Walking 1 m per frame: a change every second frame, a paint at most every third.
    EXPECT_EQ(rig.run(30, 0, {0, 0, -1}), 10);
    // A new route marks it dirty.
    rig.run(3);
    rig.gps->set_waypoint({500, 500});
    EXPECT_TRUE(rig.map->drawer()->dirty);
    // A new night blend too.
    rig.run(3);
    rig.map->update(rig.frame++, 1.0f, 0.5f, nullptr);
    EXPECT_TRUE(rig.map->drawer()->dirty);
    EXPECT_NEAR(rig.map->drawer()->ocean_color.b, 0.88f + (0.055f - 0.88f) * 0.5f, 1e-4f);
}

// The minimap shows 760 m across its 232 px: a blip 100 m east and 50 m north of the player
// lands 30.5 px right of and 15.3 px above the centre.
TEST(MinimapRefresh, BlipsAtTheMinimapsScale) {
    load_catalogue(R"([[100, 50, 1, 1, "east"]])");
    MinimapRig rig;
    rig.run(3);
    DrawList2D list;
    Canvas canvas(list);
    rig.map->blips()->draw(canvas);
    const auto& drawn = rig.map->blips()->drawn();
    ASSERT_EQ(drawn.size(), 1u);
    const glm::vec2 p = radar::player_map_point(*rig.player);
    const float s = 232.0f / 760.0f;
    expect_near(drawn[0].point,
                glm::vec2(116, 72) + (glm::vec2(100, -50) - p * glm::vec2(1, -1)) * s, 1e-2f,
                "760 m across");
}

// --- map screen ------------------------------------------------------------------------------

struct MapRig {
    PhysicsWorld world;
    SceneTree tree;
    Player* player = nullptr;
    Gps* gps = nullptr;
    MapScreen* screen = nullptr;
    bool perf = false;
    MapRig() {
        Args::set(std::vector<std::string>{});
        Node* root = tree.set_root(std::make_unique<Node>("Root"));
        player = root->emplace<Player>(world);
        player->set_global_position({100, 0, -200});  // map (100, 200)
        gps = root->emplace<Gps>();
        gps->setup(player, "/nonexistent/roads.png");
        gps->wait_for_grid();
        screen = root->emplace<MapScreen>();
        screen->setup(gps, player, nullptr);
        screen->performance = [this] { return perf; };
        screen->set_performance = [this](bool on) { perf = on; };
        screen->set_rect(Rect2(0, 0, 1280, 720));
        screen->open();
    }
    void press(glm::vec2 p, int finger = 0) { touch(InputType::TouchPress, p, finger); }
    void drag(glm::vec2 p, int finger = 0) { touch(InputType::TouchDrag, p, finger); }
    void release(glm::vec2 p, int finger = 0) { touch(InputType::TouchRelease, p, finger); }
    void touch(InputType t, glm::vec2 p, int finger) {
        InputEvent ev;
        ev.type = t;
        ev.position = p;
        ev.finger = finger;
        EXPECT_TRUE(screen->gui_input(ev, p));
    }
    void tap(glm::vec2 p) {
        press(p);
        release(p);
    }
};

// Names that would cover each other: the higher priority (then the earlier) is kept, names
// that merely touch both stay.
TEST(MapScreenView, BlipNamesNeverOverlap) {
    using L = MapScreen::Label;
    struct Case {
        std::vector<L> labels;
        std::vector<bool> kept;
    } cases[] = {
        {{{Rect2(0, 0, 80, 20), 1}, {Rect2(40, 10, 80, 20), 3}}, {false, true}},
        {{{Rect2(0, 0, 80, 20), 2}, {Rect2(40, 10, 80, 20), 2}}, {true, false}},
        {{{Rect2(0, 0, 80, 20), 1}, {Rect2(80, 0, 80, 20), 1}, {Rect2(0, 20, 80, 20), 1}},
         {true, true, true}},
        // The important middle one pushes out both neighbours; unimportant, it goes alone.
        {{{Rect2(0, 0, 80, 20), 1}, {Rect2(60, 0, 80, 20), 5}, {Rect2(120, 0, 80, 20), 1}},
         {false, true, false}},
        {{{Rect2(0, 0, 80, 20), 5}, {Rect2(60, 0, 80, 20), 1}, {Rect2(120, 0, 80, 20), 1}},
         {true, false, true}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapScreen::fit_labels(c.labels), c.kept) << c.labels.size();
}

TEST(MapScreenView, PanAndZoomBounds) {
    MapRig rig;
    MapScreen& s = *rig.screen;
    expect_near(s.center, {100, 200}, 1e-3f, "opens on the player");
    EXPECT_FLOAT_EQ(s.meters_per_px, 6.0f);
    EXPECT_FLOAT_EQ(MapScreen::icon_size(6.0f), 22.8f);
    // Blip names appear once the map is closer than 2.2 m per pixel.
    for (auto [mpp, shown] : {std::pair{6.0f, false}, {2.25f, false}, {2.15f, true}})
        EXPECT_EQ(MapScreen::names_shown(mpp), shown) << mpp;
    // The wheel keeps the map point under the pointer.
    const glm::vec2 at{300, 500};
    const glm::vec2 under = s.to_map(at);
    InputEvent wheel;
    wheel.type = InputType::MouseWheel;
    wheel.wheel = {0, 1};
    s.gui_input(wheel, at);
    EXPECT_FLOAT_EQ(s.meters_per_px, 6.0f * 0.85f);
    expect_near(s.to_map(at), under, 1e-2f, "wheel up about the pointer");
    // Zoom stays within 0.8 .. 14; icons 28 px closest, 16 px farthest.
    for (int i = 0; i < 40; ++i)
        s.zoom(0.5f, at);
    EXPECT_FLOAT_EQ(s.meters_per_px, 0.8f);
    EXPECT_FLOAT_EQ(MapScreen::icon_size(s.meters_per_px), 28.0f);
    EXPECT_TRUE(MapScreen::names_shown(s.meters_per_px));
    for (int i = 0; i < 40; ++i)
        s.zoom(2.0f, at);
    EXPECT_FLOAT_EQ(s.meters_per_px, 14.0f);
    EXPECT_FLOAT_EQ(MapScreen::icon_size(s.meters_per_px), 16.0f);
    // A long drag cannot take the centre off the map square.
    rig.press({640, 360});
    for (int i = 1; i <= 50; ++i)
        rig.drag({640 + 40.0f * i, 360 - 40.0f * i});
    rig.release({2640, -1640});
    EXPECT_FLOAT_EQ(s.center.x, MapScreen::X0);
    EXPECT_FLOAT_EQ(s.center.y, MapScreen::Y1 - MapScreen::SIZE);
    EXPECT_FALSE(rig.gps->has_waypoint) << "a drag is no tap";
    // The buttons zoom about the centre; reopening keeps the zoom and re-centres.
    const glm::vec2 c = s.center;
    rig.tap(s.zoom_in_rect().center());
    EXPECT_FLOAT_EQ(s.meters_per_px, 14.0f * 0.7f);
    expect_near(s.center, c, 1e-2f, "zoom button keeps the centre");
    s.close();
    s.open();
    EXPECT_FLOAT_EQ(s.meters_per_px, 14.0f * 0.7f);
    expect_near(s.center, {100, 200}, 1e-3f, "re-centred");
}

TEST(MapScreenView, TwoFingerPinch) {
    MapRig rig;
    MapScreen& s = *rig.screen;
    const glm::vec2 mid{640, 360};
    const glm::vec2 under = s.to_map(mid);
    rig.press(mid - glm::vec2(50, 0), 0);
    rig.press(mid + glm::vec2(50, 0), 1);
    rig.drag(mid + glm::vec2(150, 0), 1);  // spread 100 -> 200 px... about a moving midpoint
    rig.drag(mid - glm::vec2(100, 0), 0);  // spread 200 -> 250, midpoint back near the centre
    EXPECT_LT(s.meters_per_px, 6.0f * 0.5f);
    rig.release(mid + glm::vec2(150, 0), 1);
    rig.release(mid - glm::vec2(100, 0), 0);
    EXPECT_FALSE(rig.gps->has_waypoint) << "a pinch is no tap";
    // The map point between the fingers stays near them.
    expect_near(s.to_screen(under), mid + glm::vec2(25, 0), 2.0f, "pinch about the midpoint");
}

TEST(MapScreenView, TapsSetSnapAndClear) {
    MapRig rig;
    MapScreen& s = *rig.screen;
    // Two blips 10 px and 20 px right of the tap point (6 m per px).
    const glm::vec2 tap_pt{400, 400};
    const glm::vec2 g = s.to_map(tap_pt);
    load_catalogue("[[" + std::to_string(g.x + 120) + ", " + std::to_string(g.y) +
                   ", 1, 0, \"Far\"], [" + std::to_string(g.x + 60) + ", " + std::to_string(g.y) +
                   ", 1, 1, \"Banco\"]]");
    // 14 px of movement is still a tap: it snaps to the nearer blip.
    rig.press(tap_pt);
    rig.drag(tap_pt + glm::vec2(0, 14));
    rig.release(tap_pt);
    ASSERT_TRUE(rig.gps->has_waypoint);
    expect_near(rig.gps->waypoint, g + glm::vec2(60, 0), 1e-2f, "the 10 px blip");
    EXPECT_EQ(s.destination, "Banco");
    EXPECT_EQ(s.info_text().rfind("Banco: ", 0), 0u);
    EXPECT_NE(s.info_text().find(" mi pela pista  (toque no marcador para remover)"),
              std::string::npos);
    // A tap within 26 px of the waypoint clears it, though a blip lies under the tap.
    rig.tap(s.to_screen(rig.gps->waypoint) + glm::vec2(0, 20));
    EXPECT_FALSE(rig.gps->has_waypoint);
    EXPECT_EQ(s.destination, "");
    EXPECT_EQ(s.info_text(), "Toque no mapa para marcar o destino");
    // Far from every blip: the tapped map point, no name.
    rig.tap({900, 200});
    ASSERT_TRUE(rig.gps->has_waypoint);
    expect_near(rig.gps->waypoint, s.to_map({900, 200}), 1e-2f, "the tapped point");
    EXPECT_EQ(s.info_text().rfind("Destino: ", 0), 0u);
    // 15 px of movement is a pan, no tap.
    const glm::vec2 wp = rig.gps->waypoint;
    rig.press({200, 600});
    rig.drag({215, 600});
    rig.release({215, 600});
    EXPECT_EQ(rig.gps->waypoint, wp);
    // The graphics button, twice: back to the first mode.
    EXPECT_EQ(s.graphics_text(), "Grafico: Qualidade");
    rig.tap(s.graphics_rect().center());
    EXPECT_TRUE(rig.perf);
    EXPECT_EQ(s.graphics_text(), "Grafico: Desempenho (60 FPS)");
    rig.tap(s.graphics_rect().center());
    EXPECT_FALSE(rig.perf);
    // Mouse events made from touches are ignored; the close button closes.
    InputEvent fake;
    fake.type = InputType::MouseButton;
    fake.button = MouseButton::Left;
    fake.pressed = true;
    fake.from_touch = true;
    EXPECT_TRUE(s.gui_input(fake, s.close_rect().center()));
    fake.pressed = false;
    EXPECT_TRUE(s.gui_input(fake, s.close_rect().center()));
    EXPECT_TRUE(s.is_open());
    rig.tap(s.close_rect().center());
    EXPECT_FALSE(s.is_open());
}

TEST(MapScreenView, HudOpensItFromTheMinimapAndClaimsTouches) {
    Args::set(std::vector<std::string>{});
    PhysicsWorld world;
    SceneTree tree;
    Node* root = tree.set_root(std::make_unique<Node>("Root"));
    auto* player = root->emplace<Player>(world);
    auto* hud = root->emplace<Hud>();
    hud->setup(player, nullptr, nullptr);
    hud->layout({1280, 720});
    const glm::vec2 free_spot{640, 500};
    EXPECT_FALSE(hud->wants_touch(free_spot));
    EXPECT_FALSE(hud->covers_screen());
    InputEvent press;
    press.type = InputType::TouchPress;
    press.position = {100, 80};
    EXPECT_TRUE(hud->minimap()->gui_input(press, {82, 62}));
    EXPECT_TRUE(hud->map_view()->is_open());
    EXPECT_TRUE(hud->wants_touch(free_spot));
    EXPECT_TRUE(hud->covers_screen()) << "the touch layer hides while the map is open";
    hud->map_view()->close();
    EXPECT_FALSE(hud->covers_screen());
    // The wheel's "mapa" entry opens it too; other entries leave it closed.
    hud->wheel()->menu_selected.emit("celular");
    EXPECT_FALSE(hud->map_view()->is_open());
    hud->wheel()->menu_selected.emit("mapa");
    EXPECT_TRUE(hud->map_view()->is_open());
}

}  // namespace
}  // namespace vel
