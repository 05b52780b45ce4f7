/*
 * Runs a Player in a real scene tree and physics world and checks how it moves, swims, jumps,
 * looks, respawns, locks, aims, changes its look and sits. A test builds a Scene, sets the
 * player's state directly or sends events through Input or the tree, advances time, then compares
 * positions, velocities and flags. Movement and the camera rig advance with physics steps, while
 * the respawn wait and the character's animation advance with the tree's process call. Input and
 * Args are shared by the whole process, so a Scene resets them before it creates its player.
 */
#include "game/player/player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/args.h"
#include "engine/input/input.h"
#include "game/world/collision_layers.h"
#include "tests/engine/physics/physics_fixture.h"

namespace vel {
namespace {

using test::Soup;

// One physics step in seconds, so steps(60) simulates one second and steps(30) half a second.
constexpr float DT = 1.0f / 60.0f;
constexpr float PI = 3.14159265f;

// The key goes into the shared Input state and stays down until a release event or a reset, so one
// call holds it over many steps.
void set_key(KeyCode key, bool down) {
    Input::get().apply(InputEvent::key_event(key, down));
}

// A world from the soup, a render root and the player standing at `spawn` with its controls
// on, as after the game's world-ready hand-off. The world outlives the tree.
struct Scene {
    // Members are destroyed in reverse order of declaration, so the world has to stay above the
    // tree that holds the player using it.
    PhysicsWorld world;
    SceneTree tree;
    Player* player = nullptr;

    // An empty soup adds no static geometry, which suits tests that never need a floor. The yaw is
    // in degrees, though camera_yaw is in radians: 90 here becomes pi/2 there.
    explicit Scene(const Soup& soup, glm::vec3 spawn = {0, 0.05f, 0}, float yaw = 0.0f) {
        Args::set(std::vector<std::string>{});
        // Without this a key left down by an earlier test would move this player too.
        Input::get().reset();
        if (!soup.empty()) test::add_static(world, soup);
        Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
        player = root->emplace<Player>(world);
        player->set_spawn(spawn, yaw);
        // With the controls off the body neither moves nor falls, so the stepping tests depend on
        // this.
        player->controls_enabled = true;
    }
    ~Scene() { Input::get().reset(); }

    // Advances physics only. Anything timed by the tree's process call, such as the respawn wait,
    // stands still here.
    void steps(int n) {
        for (int i = 0; i < n; ++i)
            tree.physics_process(DT);
    }
    glm::vec3 pos() const { return player->body().position(); }
};

// The floor lies at y = 0 when add_floor gets no height; the swimming test passes -3 instead.
Soup flat_floor() {
    Soup s;
    test::add_floor(s, 40);
    return s;
}

// Each case gets its own scene, so held keys and speed from one cannot leak into the next.
TEST(Player, SpeedsFollowKeysTouchAimAndAutomation) {
    struct Case {
        const char* name;
        std::vector<KeyCode> keys;
        // x is to the right and negative y is forward, so {0, -1} walks toward -z at yaw 0.
        glm::vec2 touch;
        bool sprint, aiming, automated;
        float yaw_degrees;
        // Expected speed in m/s; 0 means the player must stay put and the heading is not checked.
        float speed;
        glm::vec2 dir;  // expected heading in world x, z
    };
    // Each component of a unit diagonal, about 0.707. Two keys must give 5.4 m/s along it, not 5.4
    // on each axis, which would add up to about 7.6.
    const float d = std::sqrt(0.5f);
    // The cases also fix which setting wins: aiming beats sprinting (3.24 is 0.6 of 5.4), and
    // automation silences the keys but leaves touch movement working. A yaw of 90 degrees turns
    // forward from -z to -x.
    const Case cases[] = {
        {"W", {SDL_SCANCODE_W}, {}, false, false, false, 0, 5.4f, {0, -1}},
        {"W+D", {SDL_SCANCODE_W, SDL_SCANCODE_D}, {}, false, false, false, 0, 5.4f, {d, -d}},
        {"Up+Left",
         {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT},
         {},
         false,
         false,
         false,
         0,
         5.4f,
         {-d, -d}},
        {"W+Shift",
         {SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT},
         {},
         false,
         false,
         false,
         0,
         9.6f,
         {0, -1}},
        {"aim+Shift",
         {SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT},
         {},
         false,
         true,
         false,
         0,
         3.24f,
         {0, -1}},
        {"yaw 90", {SDL_SCANCODE_W}, {}, false, false, false, 90, 5.4f, {-1, 0}},
        {"S at yaw 90", {SDL_SCANCODE_S}, {}, false, false, false, 90, 5.4f, {1, 0}},
        {"automated keys",
         {SDL_SCANCODE_W, SDL_SCANCODE_LSHIFT},
         {},
         false,
         false,
         true,
         0,
         0.0f,
         {0, 0}},
        {"automated touch", {}, {0, -1}, false, false, true, 0, 5.4f, {0, -1}},
        {"touch sprint", {}, {0.6f, -0.8f}, true, false, true, 0, 9.6f, {0.6f, -0.8f}},
        {"touch and key add up", {SDL_SCANCODE_D}, {0, -1}, false, false, false, 0, 5.4f, {d, -d}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(flat_floor(), {0, 0.05f, 0}, c.yaw_degrees);
        s.player->automated = c.automated;
        s.player->aiming = c.aiming;
        s.player->set_sprinting(c.sprint);
        s.player->set_touch_move(c.touch);
        for (KeyCode k : c.keys)
            set_key(k, true);
        // The first 40 steps let the body drop the 0.05 m to the floor and reach its speed. Only
        // the next 30 are measured: at 5.4 m/s they cover 2.7 m in 0.5 s.
        s.steps(40);
        glm::vec3 a = s.pos();
        s.steps(30);
        glm::vec3 moved = (s.pos() - a) / (30 * DT);
        // The second component holds world z, so v.y below is not a vertical speed.
        glm::vec2 v(moved.x, moved.z);
        EXPECT_NEAR(glm::length(v), c.speed, 0.05f);
        if (c.speed > 0) {
            EXPECT_NEAR(v.x / c.speed, c.dir.x, 0.02f);
            EXPECT_NEAR(v.y / c.speed, c.dir.y, 0.02f);
        }
        EXPECT_NEAR(s.pos().y, 0.0f, 0.03f);
        EXPECT_TRUE(s.player->is_on_floor());
    }
}

TEST(Player, TouchMoveIsLimitedToLengthOne) {
    Scene s({});
    // This vector has length 5 and must come out with length 1; the shorter one below must pass
    // unchanged, so small deflections still give slow movement.
    s.player->set_touch_move({3, 4});
    EXPECT_NEAR(glm::length(s.player->touch_move), 1.0f, 1e-5f);
    s.player->set_touch_move({0.3f, 0});
    EXPECT_FLOAT_EQ(s.player->touch_move.x, 0.3f);
}

// The limit for stepping up lies between 0.4 m and 0.5 m, and the cases repeat both heights
// running and at 45 degrees because neither may shift it.
TEST(Player, ClimbsKerbsButNotLedgesAndWalksUpRamps) {
    struct Case {
        const char* name;
        float kerb;  // height of a block starting at x = 1.5; 0 means a 30 degree ramp
        bool climbed;
        glm::vec2 touch = {1, 0};  // toward +x at yaw 0
        bool run = false;
    };
    const Case cases[] = {
        {"kerb 0.2 m", 0.2f, true},
        {"kerb 0.4 m", 0.4f, true},
        {"kerb 0.4 m running", 0.4f, true, {1, 0}, true},
        {"kerb 0.4 m at 45 degrees", 0.4f, true, {0.7071f, 0.7071f}},
        {"ledge 0.5 m", 0.5f, false},
        {"ledge 0.5 m running", 0.5f, false, {1, 0}, true},
        {"ledge 0.5 m at 45 degrees", 0.5f, false, {0.7071f, 0.7071f}},
        {"ledge 0.7 m", 0.7f, false},
        {"ramp 30 degrees", 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Soup soup = flat_floor();
        if (c.kerb > 0)
            test::add_box(soup, {1.5f, 0, -5}, {30, c.kerb, 20});
        else
            test::add_ramp(soup, 1.5f, 30, 20, 10);
        Scene s(soup);
        s.player->set_touch_move(c.touch);
        s.player->set_sprinting(c.run);
        float max_rise = 0;
        float last_y = s.pos().y;
        // 90 steps are 1.5 s, enough for about 8 m at 5.4 m/s, so an unblocked player ends well
        // past x = 4. Going one step at a time exposes the largest rise within a single step.
        for (int i = 0; i < 90; ++i) {
            s.steps(1);
            max_rise = std::max(max_rise, s.pos().y - last_y);
            last_y = s.pos().y;
        }
        if (c.kerb > 0 && c.climbed) {
            EXPECT_GT(s.pos().x, 4.0f);
            EXPECT_NEAR(s.pos().y, c.kerb, 0.05f);
            EXPECT_GT(s.player->step_ups(), 0u);
        } else if (c.kerb > 0) {
            // The body's centre has to stop one radius before the face at x = 1.5; 0.05 m is
            // tolerance.
            EXPECT_LT(s.pos().x, 1.5f - Player::RADIUS + 0.05f);
            EXPECT_NEAR(s.pos().y, 0.0f, 0.05f);
        } else {
            // Up the slope by sliding: steadily, without the step-up.
            float x = s.pos().x;
            EXPECT_GT(x, 4.0f);
            // Height of the slope under the player: at x = 4 it is 2.5 * tan(30 degrees), about
            // 1.44 m.
            EXPECT_NEAR(s.pos().y, (x - 1.5f) * std::tan(30 * PI / 180), 0.1f);
            EXPECT_EQ(s.player->step_ups(), 0u);
            // A sudden lift onto the slope would show up as a rise larger than one walking step,
            // about 0.09 m at 5.4 m/s.
            EXPECT_LT(max_rise, Player::WALK_SPEED * DT);
        }
    }
}

TEST(Player, SwimsHoveringUnderTheSurfaceAndCannotJump) {
    Soup soup;
    test::add_floor(soup, 40, -3.0f);  // water 3 m deep over it
    // Starts 0.05 m above the bed, far below the hovering depth, so the body has to rise by
    // itself.
    Scene s(soup, {0, -2.95f, 0});
    // The query returns the surface height at a point, and minus infinity means no water there.
    // The player stays well short of x = 20 in this test.
    s.player->water_level = [](const glm::vec3& p) {
        return p.x < 20 ? 0.0f : -std::numeric_limits<float>::infinity();
    };
    s.steps(1);
    EXPECT_TRUE(s.player->swimming);
    s.steps(180);
    EXPECT_NEAR(s.pos().y, -Player::SWIM_DEPTH, 0.1f);

    set_key(SDL_SCANCODE_SPACE, true);
    float top = s.pos().y;
    // Space is held and a jump is also requested before every step, so neither route can lift the
    // body out of the water at any moment.
    for (int i = 0; i < 60; ++i) {
        s.player->request_jump();
        s.steps(1);
        top = std::max(top, s.pos().y);
    }
    EXPECT_LT(top, -Player::SWIM_DEPTH + 0.15f);
    set_key(SDL_SCANCODE_SPACE, false);

    // Swimming is slower than walking.
    s.player->set_touch_move({1, 0});
    // Half a second to get up to speed before the measured half second.
    s.steps(30);
    float x0 = s.pos().x;
    s.steps(30);
    EXPECT_LT((s.pos().x - x0) / (30 * DT), 0.6f * Player::WALK_SPEED + 0.05f);

    // Without a query there is no water: the body sinks to the floor.
    s.player->water_level = nullptr;
    s.player->set_touch_move({});
    s.steps(120);
    EXPECT_FALSE(s.player->swimming);
    EXPECT_NEAR(s.pos().y, -3.0f, 0.05f);
}

TEST(Player, JumpsOnlyFromTheFloor) {
    Scene s(flat_floor());
    // Lets the body settle from its 0.05 m start, since a jump needs the floor.
    s.steps(5);
    s.player->request_jump();
    s.steps(1);
    EXPECT_FALSE(s.player->jump_queued);
    // Take-off is at 8 m/s and gravity 22 m/s^2, the numbers behind the peak below. One step
    // removes about 0.37, leaving roughly 7.6.
    EXPECT_GT(s.player->velocity().y, 7.0f);
    float peak = 0;
    // The flight lasts about 2 * 8 / 22 = 0.73 s, so one second covers the peak, about 1.45 m, and
    // the landing.
    for (int i = 0; i < 60; ++i) {
        s.steps(1);
        peak = std::max(peak, s.pos().y);
    }
    // v^2 / 2g = 64 / 44
    EXPECT_NEAR(peak, 64.0f / 44.0f, 0.15f);
    EXPECT_TRUE(s.player->is_on_floor());
}

TEST(Player, LookIsClampedAndTheMouseDrivesItOnlyWhenAllowed) {
    Scene s({});
    Player& p = *s.player;
    p.add_look(0, -10000);  // mouse up: look up
    EXPECT_FLOAT_EQ(p.camera_pitch, Player::PITCH_MAX);
    p.add_look(0, 10000);
    EXPECT_FLOAT_EQ(p.camera_pitch, Player::PITCH_MIN);
    p.camera_pitch = 0;
    p.add_look(100, 0);
    // Moving right lowers the yaw: 100 px at 0.0022 rad per px gives -0.22.
    EXPECT_NEAR(p.camera_yaw, -0.22f, 1e-5f);

    InputEvent motion;
    motion.type = InputType::MouseMotion;
    motion.relative = {-50, 10};
    // Mouse motion turns the view only while the pointer is captured, so this must come before the
    // first dispatch.
    Input::get().set_mouse_mode(MouseMode::Captured);
    p.camera_yaw = 0;
    p.automated = false;
    s.tree.dispatch_input(motion);
    EXPECT_NEAR(p.camera_yaw, 50 * Player::MOUSE_SENS, 1e-5f);
    EXPECT_NEAR(p.camera_pitch, -10 * Player::MOUSE_SENS, 1e-5f);

    InputEvent touch_made = motion;  // a mouse event the platform made from a touch
    touch_made.from_touch = true;
    s.tree.dispatch_input(touch_made);
    EXPECT_NEAR(p.camera_yaw, 50 * Player::MOUSE_SENS, 1e-5f);

    p.automated = true;
    // The yaw keeps its earlier value, because an automated player ignores the mouse even when it
    // is captured.
    s.tree.dispatch_input(motion);
    EXPECT_NEAR(p.camera_yaw, 50 * Player::MOUSE_SENS, 1e-5f);

    // Escape toggles the pointer; a left click takes it back.
    p.automated = false;
    InputEvent esc;
    esc.type = InputType::Key;
    esc.key = SDL_SCANCODE_ESCAPE;
    esc.pressed = true;
    s.tree.dispatch_input(esc);
    EXPECT_EQ(Input::get().mouse_mode(), MouseMode::Visible);
    s.tree.dispatch_input(motion);  // not captured: no look
    EXPECT_NEAR(p.camera_yaw, 50 * Player::MOUSE_SENS, 1e-5f);
    InputEvent click;
    click.type = InputType::MouseButton;
    click.button = MouseButton::Left;
    click.pressed = true;
    s.tree.dispatch_input(click);
    EXPECT_EQ(Input::get().mouse_mode(), MouseMode::Captured);
    // Two presses release the pointer and capture it again, so the mode ends where it began.
    s.tree.dispatch_input(esc);
    s.tree.dispatch_input(esc);
    EXPECT_EQ(Input::get().mouse_mode(), MouseMode::Captured);

    // The pivot follows at the next step: pitch up tilts the camera's view up.
    p.camera_pitch = 0.5f;
    s.steps(1);
    // The third basis column points backwards, so its negative is the view direction, whose y is
    // the sine of the pitch.
    glm::vec3 forward = -s.player->camera->global_transform().basis[2];
    EXPECT_NEAR(forward.y, std::sin(0.5f), 1e-4f);
}

TEST(Player, SpawnRespawnAndDisabledControls) {
    Scene s(flat_floor(), {3, 1, 4}, 90);
    Player& p = *s.player;
    EXPECT_FLOAT_EQ(p.camera_yaw, PI / 2);
    EXPECT_EQ(p.spawn_point, glm::vec3(3, 1, 4));
    s.steps(1);
    glm::vec3 f = -p.camera->global_transform().basis[2];
    // The camera also leans with the pitch, so x is divided by the horizontal length. At yaw 90
    // degrees the heading is exactly -x.
    EXPECT_NEAR(f.x / glm::length(glm::vec2(f.x, f.z)), -1.0f, 1e-4f);

    // Disabled: no move, no fall, whatever the input.
    p.controls_enabled = false;
    p.set_touch_move({0, -1});
    glm::vec3 held = s.pos();
    s.steps(60);
    EXPECT_EQ(s.pos(), held);

    p.controls_enabled = true;
    s.steps(60);
    EXPECT_GT(glm::distance(s.pos(), held), 3.0f);
    // Turns away from the spawn heading so that the check below proves respawn() restores it.
    p.camera_yaw = 0;
    p.respawn();
    EXPECT_EQ(s.pos(), glm::vec3(3, 1, 4));
    EXPECT_EQ(p.velocity(), glm::vec3(0));
    EXPECT_FLOAT_EQ(p.camera_yaw, PI / 2);  // the spawn heading comes back
    EXPECT_FALSE(p.controls_enabled);
    // The spawn is 1 m above the floor, so staying there for 30 steps shows that gravity is held
    // off while the controls are disabled.
    s.steps(30);
    EXPECT_EQ(s.pos(), glm::vec3(3, 1, 4));
    // The wait after a respawn counts process time: still running at 0.2 s, over by 0.35 s in
    // total.
    s.tree.process(0.2);
    EXPECT_FALSE(p.controls_enabled);
    s.tree.process(0.15);
    EXPECT_TRUE(p.controls_enabled);

    // A lock taken during the wait holds; unlocking gives the controls back.
    p.respawn();
    p.set_input_locked(true);
    // Longer than the whole wait, so only the lock can still be keeping the controls off.
    s.tree.process(0.5);
    EXPECT_FALSE(p.controls_enabled);
    p.set_input_locked(false);
    EXPECT_TRUE(p.controls_enabled);

    // Falling out of the world brings the player back to the spawn.
    p.teleport({100, -161, 100});
    s.steps(1);
    EXPECT_EQ(s.pos(), glm::vec3(3, 1, 4));
    EXPECT_FALSE(p.controls_enabled);
}

TEST(Player, LockingStopsTheBody) {
    Scene s(flat_floor());
    s.player->set_touch_move({0, -1});
    // Gets the body moving first, so the zero velocity below is the work of the lock. The touch
    // move stays set and must have no effect.
    s.steps(30);
    s.player->set_input_locked(true);
    EXPECT_TRUE(s.player->input_locked());
    EXPECT_FALSE(s.player->controls_enabled);
    EXPECT_EQ(s.player->velocity(), glm::vec3(0));
    glm::vec3 held = s.pos();
    s.steps(30);
    EXPECT_EQ(s.pos(), held);
}

TEST(Player, SpringArmShortensBehindAWallAndIgnoresThePlayer) {
    Soup soup = flat_floor();
    test::add_box(soup, {-5, 0, 2}, {5, 10, 3});  // a wall 2 m behind the camera's heading
    Scene s(soup);
    EXPECT_EQ(static_cast<RenderWorld*>(s.tree.root())->current_camera(), s.player->camera);
    EXPECT_FLOAT_EQ(s.player->camera->fov, Player::FOV);
    EXPECT_FLOAT_EQ(s.player->camera->far, Player::CAMERA_FAR);
    s.steps(1);
    // The arm leans back and up by the pitch; it stops the margin short of the wall face.
    float to_wall = 2.0f / std::cos(0.16f);
    EXPECT_NEAR(s.player->spring_arm->current_length(), to_wall - Player::ARM_MARGIN, 0.02f);
    EXPECT_NEAR(s.player->camera->position().z, to_wall - Player::ARM_MARGIN, 0.02f);

    s.player->camera_yaw = PI;  // arm toward -z: open space, only the player's own body
    s.steps(1);
    EXPECT_NEAR(s.player->spring_arm->current_length(), Player::ARM_LENGTH, 1e-4f);

    // Aiming pulls the arm in, to the side, and narrows the view.
    s.player->aiming = true;
    // Arm length, side offset and field of view are checked after a full second, not straight
    // after aiming is switched on.
    s.steps(60);
    EXPECT_NEAR(s.player->spring_arm->current_length(), Player::AIM_ARM_LENGTH, 0.01f);
    EXPECT_NEAR(s.player->spring_arm->position().x, Player::AIM_SIDE_OFFSET, 0.01f);
    EXPECT_NEAR(s.player->camera->fov, Player::AIM_FOV, 0.1f);
    // And turns the figure to the camera's heading.
    glm::vec3 f = s.player->camera_forward();
    // A model yaw of 0 faces +z while a camera yaw of 0 looks toward -z, so the two differ by pi.
    // Here the camera yaw is pi and the figure's comes out as 0.
    EXPECT_NEAR(s.player->_model_yaw(), std::atan2(f.x, f.z), 0.01f);
}

// A character whose set_look succeeds only while the test's flag is true. It adds a version to the
// look it keeps, so a test can tell the normalized look from the one passed in, and it records
// what the player tells it.
struct FakeCharacter : PlayerCharacter {
    explicit FakeCharacter(bool* accept) : PlayerCharacter("Character"), accept_(accept) {}
    bool set_look(const Json& look) override {
        if (!*accept_) return false;
        shown_ = look;
        shown_["version"] = 1;
        return true;
    }
    Json normalized_look() const override { return shown_; }
    void animate(double, float speed, bool, bool) override { last_speed = speed; }
    void set_seated(bool on) override { seated = on; }
    // No real speed is negative, so a 0 read later proves that animate() ran.
    float last_speed = -1;
    bool seated = false;
    // Not owned: it points at a local of the test, which can change the answer between calls and
    // must outlive the character.
    bool* accept_;
    Json shown_ = Json::object();
};

TEST(Player, LooksReplaceThePlaceholderOnlyWhenBuiltAndMetadataIsTyped) {
    Scene s(flat_floor());
    Player& p = *s.player;
    // The placeholder: a capsule body from 0.155 m to 1.405 m and a head around 1.62 m.
    auto* figure = p.placeholder->find_child_as<MeshInstance3D>("PlaceholderBody");
    ASSERT_TRUE(figure && figure->mesh);
    // The mesh bounds are relative to the mesh node, so its own height is added to compare with
    // heights above the player's origin.
    EXPECT_NEAR(figure->mesh->aabb().min.y + figure->position().y, 0.155f, 1e-4f);
    EXPECT_NEAR(figure->mesh->aabb().max.y + figure->position().y, 1.405f, 1e-4f);
    EXPECT_NEAR(figure->mesh->aabb().max.x, 0.32f, 1e-4f);

    Json look = {{"gender", "m"}};
    EXPECT_FALSE(p.set_look(look));  // no character module: the placeholder stays
    EXPECT_TRUE(p.placeholder->visible());

    bool accept = false;
    p.character_factory = [&] { return std::make_unique<FakeCharacter>(&accept); };
    EXPECT_FALSE(p.set_look(look));
    EXPECT_TRUE(p.placeholder->visible());
    // A refused look must not be stored either.
    EXPECT_TRUE(p.look.empty());
    accept = true;
    EXPECT_TRUE(p.set_look(look));
    EXPECT_FALSE(p.placeholder->visible());
    // The version exists only in the normalized look, so the player stores what the character
    // reports back, not its argument.
    EXPECT_EQ(p.look["version"], 1);
    ASSERT_NE(p.character, nullptr);
    EXPECT_EQ(p.character->parent(), p.visual);
    s.tree.process(0.016);
    EXPECT_FLOAT_EQ(static_cast<FakeCharacter*>(p.character)->last_speed, 0.0f);

    EXPECT_FALSE(p.has_meta(Player::META_WEAPON));
    p.set_meta(Player::META_WEAPON, 3);
    p.set_meta(Player::META_DRIVING, true);
    EXPECT_EQ(p.meta_int(Player::META_WEAPON), 3);
    EXPECT_EQ(p.meta_bool(Player::META_DRIVING), true);
    // Reading a key as the wrong type gives no value rather than a conversion, the same result as
    // for an absent key.
    EXPECT_EQ(p.meta_bool(Player::META_WEAPON), std::nullopt);
    EXPECT_EQ(p.meta_bool(Player::META_CUFFED), std::nullopt);
    // The typed views read the same values, absent ones as 0 / false.
    EXPECT_EQ(p.weapon(), 3);
    EXPECT_TRUE(p.driving());
    EXPECT_FALSE(p.cuffed());
    p.set_cuffed(true);
    p.set_weapon(5);
    // The typed setters write the same metadata that the generic getters read.
    EXPECT_EQ(p.meta_bool(Player::META_CUFFED), true);
    EXPECT_EQ(p.meta_int(Player::META_WEAPON), 5);

    p._set_model_yaw(1.0f);
    EXPECT_NEAR(p._model_yaw(), 1.0f, 1e-5f);
}

// In a seat the player leaves the world's collision, stops, hides and the figure sits; riding
// carries the body along; standing up undoes all of it at the exit point.
TEST(Player, SeatRideAndStandUp) {
    Scene s(flat_floor());
    Player& p = *s.player;
    bool accept = true;
    p.character_factory = [&] { return std::make_unique<FakeCharacter>(&accept); };
    ASSERT_TRUE(p.set_look({{"gender", "f"}}));
    auto* figure = static_cast<FakeCharacter*>(p.character);
    s.steps(5);
    // Casts a 6 m ray across the player at 0.9 m height, filtered to the player layer, so a hit
    // means that the body is in the collision world.
    auto body_in_world = [&] {
        const glm::vec3 at = s.pos() + glm::vec3(0, 0.9f, 0);
        return s.world
            .ray_cast(at + glm::vec3(3, 0, 0), at - glm::vec3(3, 0, 0), QueryFilter(LAYER_PLAYER))
            .has_value();
    };
    EXPECT_TRUE(body_in_world());
    // Set beforehand so that seat() has something to clear.
    p.aiming = true;

    p.seat();
    EXPECT_TRUE(p.seated());
    EXPECT_EQ(p.meta_bool(Player::META_DRIVING), true);
    EXPECT_FALSE(p.aiming);
    EXPECT_FALSE(p.visible());
    EXPECT_FALSE(p.controls_enabled);
    EXPECT_FALSE(p.is_processing());
    EXPECT_TRUE(figure->seated);
    EXPECT_FALSE(body_in_world());

    p.ride({10, 0.05f, 0}, 1.0f);
    EXPECT_EQ(s.pos(), glm::vec3(10, 0.05f, 0));
    EXPECT_FLOAT_EQ(p.camera_yaw, 1.0f);
    // 1 + pi is 4.14159, which wraps to -2.14159 once 2 pi is taken off.
    EXPECT_NEAR(p._model_yaw(), -2.14159f, 1e-4f);  // facing the other way: 1 + pi

    // Another camera takes over during the ride, so stand_up() has to make the player's own camera
    // current again.
    s.tree.root()->emplace<Camera3D>("ChaseCamera")->make_current();
    EXPECT_FALSE(p.camera->is_current());
    p.stand_up({0, 0.05f, 5}, 0.5f);
    EXPECT_FALSE(p.seated());
    // The key stays present with the value false; it is not removed.
    EXPECT_EQ(p.meta_bool(Player::META_DRIVING), false);
    EXPECT_EQ(s.pos(), glm::vec3(0, 0.05f, 5));
    EXPECT_EQ(p.velocity(), glm::vec3(0));
    EXPECT_FLOAT_EQ(p.camera_yaw, 0.5f);
    EXPECT_TRUE(p.visible());
    EXPECT_TRUE(p.controls_enabled);
    EXPECT_TRUE(p.is_processing());
    EXPECT_FALSE(figure->seated);
    EXPECT_TRUE(p.camera->is_current());
    EXPECT_TRUE(body_in_world());
}

}  // namespace
}  // namespace vel
