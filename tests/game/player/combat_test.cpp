// Combat on a small world: the player before a wall, the wheel's live weapons, and a HUD double
// that counts hit markers and card redraws.
#include "game/player/combat.h"

#include <gtest/gtest.h>

#include "engine/input/app.h"
#include "engine/input/input.h"
#include "game/player/player.h"
#include "game/player/weapon_wheel.h"
#include "game/world/collision_layers.h"
#include "tests/engine/physics/physics_fixture.h"

namespace vel {
namespace {

// A test run: keyboard and mouse are ignored (no mouse capture).
GameOptions test_run() {
    GameOptions o;
    o.test = true;
    return o;
}

constexpr double DT = 1.0 / 60.0;

struct HudDouble : CombatHud {
    int hits = 0, refreshes = 0;
    WeaponWheel* wheel = nullptr;
    void show_hit() override { ++hits; }
    void _refresh_weapon() override { ++refreshes; }
    WeaponWheel* weapon_wheel() override { return wheel; }
    void set_combat(Combat*) override {}
};

struct Target : Damageable {
    std::vector<float> amounts;
    void take_damage(float amount, const glm::vec3&) override { amounts.push_back(amount); }
};

// The player at the origin facing -z with a level camera; a wall whose near face lies at
// z = -wall_z, optionally a damageable target body in front of it.
struct Range {
    PhysicsWorld world;
    SceneTree tree;
    Player* player = nullptr;
    Combat* combat = nullptr;
    WeaponWheel wheel;
    HudDouble hud;
    Target target;

    explicit Range(float wall_z = 12.0f, bool with_target = false) {
        Input::get().reset();
        set_time_scale(1.0);
        test::Soup floor, wall;
        test::add_floor(floor, 60, 0);
        test::add_box(wall, {-30, 0, -wall_z - 1}, {30, 12, -wall_z});
        test::add_static(world, floor);
        test::add_static(world, wall);
        if (with_target) {
            test::Soup t;
            test::add_box(t, {-1, 0, -6.5f}, {1, 4, -6});
            test::add_static(world, t, LAYER_WORLD, BodyUser{DAMAGEABLE_USER, &target});
        }
        Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
        player = root->emplace<Player>(world, test_run());
        player->set_spawn({0, 0.05f, 0}, 0);
        player->camera_pitch = 0;
        player->controls_enabled = true;
        for (int i = 0; i < 30; ++i)
            tree.physics_process(DT);  // the rig settles
        combat = root->emplace<Combat>();
        hud.wheel = &wheel;
        combat->setup(player, &hud, &wheel, &world);
    }
    ~Range() { Input::get().reset(); }

    void select(int i) {
        wheel.open();
        wheel.hover = i;
        wheel.close(true);
    }
    void frames(int n, bool held) {
        for (int i = 0; i < n; ++i) {
            combat->set_trigger(held);
            tree.process(DT);
        }
    }
    // n separate presses, each held one frame and released until the weapon is ready again.
    void presses(int n) {
        for (int i = 0; i < n; ++i) {
            frames(1, true);
            frames(int(wheel.weapon().rate / DT) + 2, false);
        }
    }
};

TEST(Combat, AmmunitionAndReload) {
    Range r;
    r.select(1);  // the pistol, 17 / 83
    // Held for a second: one shot only.
    r.frames(60, true);
    EXPECT_EQ(r.wheel.weapon().clip, 16);
    r.frames(1, false);
    r.presses(15);
    r.frames(1, true);
    EXPECT_EQ(r.wheel.weapon().clip, 0);
    EXPECT_TRUE(r.combat->is_reloading());  // started by the last round
    r.frames(70, false);                    // 1.17 s of the 1.2 s reload
    EXPECT_TRUE(r.combat->is_reloading());
    EXPECT_EQ(r.wheel.weapon().clip, 0);
    r.frames(3, false);  // 1.22 s
    EXPECT_FALSE(r.combat->is_reloading());
    EXPECT_EQ(r.wheel.weapon().clip, 17);
    EXPECT_EQ(r.wheel.weapon().reserve, 66);

    struct Case {
        int clip, reserve;
        bool reloads;
        int clip_after, reserve_after;
    } cases[] = {
        {5, 3, true, 8, 0},     // the shotgun's 8 round magazine takes all 3
        {8, 20, false, 8, 20},  // a full magazine: nothing
        {0, 0, false, 0, 0},    // nothing left
    };
    for (const Case& c : cases) {
        Range s;
        s.select(4);
        WeaponRecord& w = s.wheel.weapon();
        w.clip = c.clip;
        w.reserve = c.reserve;
        s.combat->start_reload(w);
        EXPECT_EQ(s.combat->is_reloading(), c.reloads);
        s.frames(80, false);
        EXPECT_EQ(w.clip, c.clip_after);
        EXPECT_EQ(w.reserve, c.reserve_after);
    }
    // With no rounds at all the trigger spends nothing and shows nothing.
    Range e;
    e.select(1);
    e.wheel.weapon().clip = 0;
    e.wheel.weapon().reserve = 0;
    e.frames(10, true);
    EXPECT_EQ(e.combat->shots_fired(), 0u);
    EXPECT_EQ(e.combat->flash_energy(), 0.0f);
}

TEST(Combat, WeaponChangeCancelsReloadAndFistHasNoAmmunition) {
    Range r;
    r.select(2);  // SMG
    r.wheel.weapon().clip = 10;
    r.combat->start_reload(r.wheel.weapon());
    ASSERT_TRUE(r.combat->is_reloading());
    r.frames(20, false);
    r.select(3);  // the rifle: the SMG's reload is cancelled, its rounds stay in the reserve
    EXPECT_FALSE(r.combat->is_reloading());
    r.frames(80, false);
    EXPECT_EQ(r.wheel.weapons[2].clip, 10);
    EXPECT_EQ(r.wheel.weapons[2].reserve, 60);
    EXPECT_EQ(r.wheel.weapons[3].clip, 30);
    // The fist: -1 stays -1, no flash, no recoil, and a hit only within 2.2 m past the player.
    r.select(0);
    const float pitch = r.player->camera_pitch;
    r.presses(3);
    EXPECT_EQ(r.wheel.weapon().clip, -1);
    EXPECT_EQ(r.wheel.weapon().reserve, -1);
    EXPECT_FALSE(r.combat->is_reloading());
    EXPECT_EQ(r.player->camera_pitch, pitch);
    EXPECT_EQ(r.hud.hits, 0);  // the wall is 12 m away
    Range near(2.0f);
    near.select(0);
    near.frames(1, true);
    EXPECT_EQ(near.hud.hits, 1);
    EXPECT_EQ(near.combat->flash_energy(), 0.0f);
    EXPECT_EQ(near.combat->live_sparks(), 1);
}

TEST(Combat, AutomaticAndSingleFireUnderTheRate) {
    struct Case {
        int weapon;
        int frames;
        uint64_t shots;
    } cases[] = {
        {2, 60, 12},  // SMG: every fifth frame at 60 fps (0.075 s)
        {3, 60, 9},   // rifle, 0.11 s: every seventh frame
        {1, 60, 1},   // pistol: once per press
        {4, 120, 1},  // shotgun: once per press
    };
    for (const Case& c : cases) {
        Range r;
        r.select(c.weapon);
        r.frames(c.frames, true);
        EXPECT_EQ(r.combat->shots_fired(), c.shots) << WEAPONS[size_t(c.weapon)].id;
    }
    // The open wheel holds the trigger back; closing it while held fires an automatic weapon at
    // once and a semi-automatic one only after a new press.
    for (int weapon : {3, 1}) {
        Range r;
        r.select(weapon);
        r.wheel.open();
        r.frames(10, true);
        EXPECT_EQ(r.combat->shots_fired(), 0u);
        r.wheel.close(false);
        r.frames(1, true);
        EXPECT_EQ(r.combat->shots_fired(), weapon == 3 ? 1u : 0u);
        r.frames(1, false);
        r.frames(1, true);
        EXPECT_EQ(r.combat->shots_fired(), weapon == 3 ? 1u : 1u);
    }
}

TEST(Combat, SpreadBoundsHalvedWhileAiming) {
    for (bool aiming : {false, true}) {
        Range r;
        r.select(4);  // the shotgun: 8 rays, spread 0.06
        r.player->aiming = aiming;
        const float bound = aiming ? 0.03f : 0.06f;
        float widest = 0;
        for (int shot = 0; shot < 6; ++shot) {
            r.wheel.weapon().clip = 8;
            const Transform3D cam = r.player->camera->global_transform();
            r.combat->fire(r.wheel.weapon());
            ASSERT_EQ(r.combat->last_directions().size(), 8u);
            const glm::vec3 f = glm::normalize(-cam.basis[2]);
            for (const glm::vec3& d : r.combat->last_directions()) {
                const float along = glm::dot(d, f);
                for (const glm::vec3& axis :
                     {glm::normalize(cam.basis[0]), glm::normalize(cam.basis[1])}) {
                    const float off = std::abs(glm::dot(d, axis) / along);
                    EXPECT_LE(off, bound + 1e-4f);
                    widest = std::max(widest, off);
                }
            }
            r.player->camera_pitch = 0;  // undo the recoil for the next shot
            r.tree.physics_process(DT);
        }
        EXPECT_GT(widest, bound * 0.7f) << "the spread is used";
        EXPECT_EQ(r.wheel.weapon().clip, 7);  // one cartridge per shot
    }
}

TEST(Combat, HitsSparksFlashAndRecoil) {
    // Recoil lifts the view by 26 px of mouse motion for single shots, 14 for automatic fire.
    for (auto [weapon, rise] : {std::pair{1, 26}, {4, 26}, {2, 14}, {3, 14}}) {
        Range s;
        s.select(weapon);
        const float before = s.player->camera_pitch;
        s.frames(1, true);
        EXPECT_NEAR(s.player->camera_pitch - before, rise * 0.0022f, 1e-5f) << weapon;
    }
    Range r(12.0f, true);
    r.select(1);
    r.frames(1, true);
    // The target in front of the wall took the ray's damage and the marker showed.
    EXPECT_EQ(r.target.amounts, std::vector<float>{Combat::DAMAGE});
    EXPECT_EQ(r.hud.hits, 1);
    EXPECT_GT(r.hud.refreshes, 0);
    EXPECT_EQ(r.combat->flash_energy(), Combat::FLASH_ENERGY);
    EXPECT_EQ(r.combat->live_sparks(), 1);
    const glm::vec3 spark = r.combat->spark(0)->global_position();
    EXPECT_NEAR(spark.z, -6 + 0.03f, 0.05f);  // just off the target's face
    r.frames(4, false);  // 0.067 s: the flash is out, the spark still shrinking
    EXPECT_EQ(r.combat->flash_energy(), 0.0f);
    EXPECT_EQ(r.combat->live_sparks(), 1);
    r.frames(4, false);  // 0.13 s
    EXPECT_EQ(r.combat->live_sparks(), 0);
    EXPECT_FALSE(r.combat->spark(0)->visible());
    // A long frame (a slow machine) still draws the spark and the flash it lit once.
    r.combat->fire(r.wheel.weapon());
    r.tree.process(0.25);
    EXPECT_EQ(r.combat->live_sparks(), 1);
    EXPECT_EQ(r.combat->flash_energy(), Combat::FLASH_ENERGY);
    r.tree.process(0.25);
    EXPECT_EQ(r.combat->live_sparks(), 0);
    EXPECT_FALSE(r.combat->spark(0)->visible());
    // The wall alone: sparks but no marker; the pool of 12 is used in turn.
    Range w;
    w.select(2);
    for (int i = 0; i < 14; ++i)
        w.combat->fire(w.wheel.weapon());
    EXPECT_EQ(w.hud.hits, 0);
    EXPECT_EQ(w.combat->live_sparks(), Combat::SPARKS);
}

// Records what the player hands its figure.
struct FigureDouble : PlayerCharacter {
    FigureDouble() : PlayerCharacter("Figure") {}
    CharacterAction last;
    bool set_look(const Json&) override { return true; }
    Json normalized_look() const override { return Json::object(); }
    void animate(double, float, bool, bool) override {}
    void set_action(const CharacterAction& a) override { last = a; }
};

TEST(Combat, FillsTheFiguresAction) {
    Range r;
    r.player->character_factory = [] { return std::make_unique<FigureDouble>(); };
    ASSERT_TRUE(r.player->set_look(Json::object()));
    auto* figure = static_cast<FigureDouble*>(r.player->character);
    const CharacterAction& a = r.player->character_action;
    r.select(1);  // the pistol, aimed upwards
    r.player->aiming = true;
    r.player->camera_pitch = 0.2f;
    r.frames(2, false);
    EXPECT_EQ(a.weapon_id, "pistol");
    EXPECT_EQ(a.aim, 1.0f);
    EXPECT_FLOAT_EQ(a.aim_pitch, 0.2f);
    EXPECT_EQ(a.reload, 0.0f);
    EXPECT_EQ(figure->last.weapon_id, "pistol");  // through the player's own update
    EXPECT_EQ(figure->last.aim, 1.0f);
    // A reload runs from 0 to 1 and is back to 0 once done.
    r.wheel.weapon().clip = 3;
    r.combat->start_reload(r.wheel.weapon());
    r.frames(1, false);
    const float early = a.reload;
    r.frames(int(Combat::RELOAD_TIME / DT) / 2, false);
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, a.reload);
    EXPECT_LT(a.reload, 1.0f);
    EXPECT_GT(figure->last.reload, 0.0f);
    r.frames(int(Combat::RELOAD_TIME / DT), false);
    EXPECT_EQ(a.reload, 0.0f);
    // Not aiming: the stance goes; the fist swings one arm per blow, then rests.
    r.player->aiming = false;
    r.select(0);
    r.frames(1, true);
    EXPECT_EQ(a.weapon_id, "fist");
    EXPECT_EQ(a.aim, 0.0f);
    EXPECT_GT(a.punch, 0.0f);
    const float side = a.punch_side;
    r.frames(int(r.wheel.weapon().rate / DT) / 2, false);
    EXPECT_NEAR(a.punch, 0.5f, 0.05f);
    r.frames(int(r.wheel.weapon().rate / DT), false);
    EXPECT_EQ(a.punch, 0.0f);
    r.frames(1, true);
    EXPECT_EQ(a.punch_side, -side);
    // Another weapon ends the swing.
    r.select(1);
    r.frames(1, false);
    EXPECT_EQ(a.punch, 0.0f);
}

TEST(Combat, SuspendedWhileDriving) {
    Range r;
    r.select(2);
    r.player->set_meta(Player::META_DRIVING, true);
    r.frames(20, true);
    EXPECT_EQ(r.combat->shots_fired(), 0u);
    r.player->set_meta(Player::META_DRIVING, false);
    r.frames(1, true);
    EXPECT_EQ(r.combat->shots_fired(), 1u);
}

}  // namespace
}  // namespace vel
