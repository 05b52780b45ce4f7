// Touch controls with synthetic touches on a 1280 x 720 layout: the stick's dead zone, shaping
// and sprint at the edge, the look drag, the buttons, several fingers at once, and presses an
// overlay claims.
#include "game/player/touch_controls.h"

#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "game/player/combat.h"
#include "game/player/player.h"

namespace vel {
namespace {

// A test run: keyboard and mouse are ignored (no mouse capture).
GameOptions test_run() {
    GameOptions o;
    o.test = true;
    return o;
}

constexpr double DT = 1.0 / 60.0;

struct Router : TouchRouter {
    Rect2 claimed{0, 0, 0, 0};
    bool wants_touch(glm::vec2 p) override { return claimed.contains(p); }
};

struct Pad {
    PhysicsWorld world;
    SceneTree tree;
    Player* player = nullptr;
    Combat* combat = nullptr;
    TouchControls* tc = nullptr;
    Router router;

    Pad() {
        Input::get().reset();
        Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
        player = root->emplace<Player>(world, test_run());
        combat = root->emplace<Combat>();
        combat->setup(player, nullptr, nullptr, &world);
        tc = root->emplace<TouchControls>();
        tc->set_layout_rect(Rect2(0, 0, 1280, 720));
        tc->setup(player);
        tc->set_router(&router);
        tc->set_combat(combat);
    }
    ~Pad() { Input::get().reset(); }
    void ev(InputType t, int finger, glm::vec2 p) {
        InputEvent e;
        e.type = t;
        e.finger = finger;
        e.position = p;
        tc->touch_input(e, p, p);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            tree.process(DT);
    }
};

TEST(TouchControls, StickDeadZoneShapingAndFollow) {
    struct Case {
        float deflection;  // of the radius, to the right
        float shaped;
    } cases[] = {{0.1f, 0.0f}, {0.139f, 0.0f}, {0.5f, 0.34f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        Pad p;
        const glm::vec2 at(200, 500);
        p.ev(InputType::TouchPress, 0, at);
        ASSERT_EQ(p.tc->stick_finger(), 0);
        EXPECT_EQ(p.tc->stick_center(), at);
        p.ev(InputType::TouchDrag, 0, at + glm::vec2(c.deflection * TouchControls::JOY_RADIUS, 0));
        EXPECT_NEAR(glm::length(p.tc->stick_shaped()), c.shaped, 0.01f) << c.deflection;
        EXPECT_NEAR(glm::length(p.player->touch_move), c.shaped, 0.01f);
    }
    Pad p;
    // A press near the edge puts the centre 94 px in; a drag 200 px away pulls it along, so
    // turning back responds at once.
    p.ev(InputType::TouchPress, 0, {60, 660});
    EXPECT_EQ(p.tc->stick_center(), glm::vec2(94, 626));
    p.ev(InputType::TouchDrag, 0, {294, 626});
    EXPECT_EQ(p.tc->stick_center(), glm::vec2(294 - 78, 626));
    p.ev(InputType::TouchDrag, 0, {294 - 78 - 39, 626});
    EXPECT_LT(p.player->touch_move.x, -0.3f);
    p.ev(InputType::TouchRelease, 0, {0, 0});
    EXPECT_FALSE(p.tc->stick_finger());
    EXPECT_EQ(p.player->touch_move, glm::vec2(0));
}

TEST(TouchControls, StickZoneIsTheLowerLeft) {
    // The stick takes a press left of 0.42 W (537.6 px) and below 0.3 H (216 px); a press just
    // outside is a look drag (right of 0.38 W) or nothing.
    const struct {
        glm::vec2 at;
        bool stick, look;
    } cases[] = {{{530, 400}, true, false},
                 {{545, 400}, false, true},
                 {{200, 222}, true, false},
                 {{200, 210}, false, false}};
    for (const auto& c : cases) {
        Pad p;
        p.ev(InputType::TouchPress, 0, c.at);
        EXPECT_EQ(p.tc->stick_finger().has_value(), c.stick) << c.at.x << "," << c.at.y;
        EXPECT_EQ(p.tc->look_finger().has_value(), c.look) << c.at.x << "," << c.at.y;
    }
}

TEST(TouchControls, SprintAtTheEdgeAfterHoldTime) {
    Pad p;
    p.ev(InputType::TouchPress, 0, {200, 500});
    p.ev(InputType::TouchDrag, 0, {200, 500 - 78});  // full forward
    p.frames(20);                                    // 0.33 s
    EXPECT_FALSE(p.player->sprinting);
    p.frames(2);  // 0.367 s
    EXPECT_TRUE(p.player->sprinting);
    EXPECT_TRUE(p.tc->stick_sprinting());
    p.ev(InputType::TouchDrag, 0, {200, 500 - 0.9f * 78});  // back to 0.9: stops at once
    p.frames(1);
    EXPECT_FALSE(p.player->sprinting);
    // The run button keeps the sprint; releasing it ends the sprint even at the edge, and the
    // stick sprints again only after leaving the edge and coming back.
    const auto run = TouchControls::button_place(TouchControls::RUN, {1280, 720});
    p.ev(InputType::TouchDrag, 0, {200, 500 - 78});
    p.frames(25);
    p.ev(InputType::TouchPress, 1, run.center);
    EXPECT_TRUE(p.player->sprinting);
    p.ev(InputType::TouchRelease, 1, run.center);
    EXPECT_FALSE(p.player->sprinting);
    p.frames(30);
    EXPECT_FALSE(p.player->sprinting);
    p.ev(InputType::TouchDrag, 0, {200, 500 - 40});
    p.frames(1);
    p.ev(InputType::TouchDrag, 0, {200, 500 - 78});
    p.frames(25);
    EXPECT_TRUE(p.player->sprinting);
}

TEST(TouchControls, ButtonsLookDragAndTwoFingers) {
    Pad p;
    const glm::vec2 scr(1280, 720);
    const auto shoot = TouchControls::button_place(TouchControls::SHOOT, scr);
    const auto aim = TouchControls::button_place(TouchControls::AIM, scr);
    const auto jump = TouchControls::button_place(TouchControls::JUMP, scr);
    // The four discs sit where a right thumb finds them on a 1280 x 720 screen.
    const struct {
        TouchControls::Button b;
        glm::vec2 center;
        float radius;
    } places[] = {{TouchControls::SHOOT, {1164, 604}, 50},
                  {TouchControls::AIM, {1034, 646}, 36},
                  {TouchControls::RUN, {1054, 528}, 33},
                  {TouchControls::JUMP, {1208, 474}, 33}};
    for (const auto& c : places) {
        const auto bp = TouchControls::button_place(c.b, scr);
        EXPECT_EQ(bp.center, c.center) << int(c.b);
        EXPECT_EQ(bp.radius, c.radius) << int(c.b);
    }
    // 58 px from the shoot button's centre still hits it (radius 50 + 10).
    p.ev(InputType::TouchPress, 0, shoot.center + glm::vec2(-58, 0));
    EXPECT_EQ(p.tc->shoot_finger(), 0);
    EXPECT_TRUE(p.combat->trigger());
    // Dragging the shoot finger turns the view (look sensitivity 0.0042 rad per px).
    const float yaw = p.player->camera_yaw;
    p.ev(InputType::TouchDrag, 0, shoot.center + glm::vec2(-48, 0));
    EXPECT_NEAR(p.player->camera_yaw - yaw, -10 * 0.0042f, 1e-5f);
    // A second finger on the stick at the same time.
    p.ev(InputType::TouchPress, 1, {200, 500});
    EXPECT_EQ(p.tc->stick_finger(), 1);
    p.ev(InputType::TouchDrag, 1, {200, 430});
    EXPECT_LT(p.player->touch_move.y, -0.5f);
    p.ev(InputType::TouchRelease, 0, shoot.center);
    EXPECT_FALSE(p.combat->trigger());
    EXPECT_EQ(p.tc->stick_finger(), 1);  // the stick finger is untouched
    // Aim toggles combat's aiming; looking while aiming turns at 0.55 of the rate.
    p.ev(InputType::TouchPress, 2, aim.center);
    EXPECT_TRUE(p.player->aiming);
    p.ev(InputType::TouchRelease, 2, aim.center);
    p.ev(InputType::TouchPress, 2, {900, 300});
    EXPECT_EQ(p.tc->look_finger(), 2);
    const float pitch = p.player->camera_pitch;
    p.ev(InputType::TouchDrag, 2, {900, 310});
    EXPECT_NEAR(pitch - p.player->camera_pitch, 10 * 0.0042f * 0.55f, 1e-5f);
    // A third finger in the stick zone while the stick is held does nothing (left of 0.38 W).
    p.ev(InputType::TouchPress, 3, {300, 600});
    EXPECT_EQ(p.tc->stick_finger(), 1);
    EXPECT_EQ(p.tc->look_finger(), 2);
    // Jump queues a jump.
    p.ev(InputType::TouchPress, 4, jump.center);
    EXPECT_TRUE(p.player->jump_queued);
}

TEST(TouchControls, PressesTheOverlayClaimsAndDisabled) {
    Pad p;
    p.router.claimed = Rect2(0, 300, 400, 400);  // a panel over the stick zone
    p.ev(InputType::TouchPress, 0, {200, 500});
    EXPECT_FALSE(p.tc->stick_finger());
    // A finger that started on the overlay and moves onto the stick area is never the stick's.
    p.router.claimed = Rect2(0, 0, 0, 0);
    p.ev(InputType::TouchDrag, 0, {220, 520});
    EXPECT_FALSE(p.tc->stick_finger());
    EXPECT_EQ(p.player->touch_move, glm::vec2(0));
    p.ev(InputType::TouchRelease, 0, {220, 520});
    p.tc->enabled = false;
    p.ev(InputType::TouchPress, 0, {200, 500});
    EXPECT_FALSE(p.tc->stick_finger());
}

TEST(TouchControls, MouseActsAsOneFingerInThePhoneLayout) {
    auto mouse = [](InputType t, glm::vec2 p, bool pressed = false,
                    MouseButton b = MouseButton::Left) {
        InputEvent e;
        e.type = t;
        e.position = p;
        e.relative = {3, 4};
        e.pressed = pressed;
        e.button = t == InputType::MouseButton ? b : MouseButton::None;
        return e;
    };
    MouseAsFinger f;
    std::vector<InputEvent> ev = {
        mouse(InputType::MouseMotion, {5, 5}),          // hovering: no finger
        mouse(InputType::MouseButton, {10, 20}, true),  // finger down
        mouse(InputType::MouseMotion, {13, 24}),        // drag
        mouse(InputType::MouseButton, {13, 24}, true, MouseButton::Right),
        mouse(InputType::MouseButton, {13, 24}, false),  // finger up
    };
    f.translate(ev);
    const std::vector<InputType> want = {
        InputType::MouseMotion,  InputType::TouchPress,  InputType::MouseButton,
        InputType::TouchDrag,    InputType::MouseMotion, InputType::MouseButton,
        InputType::TouchRelease, InputType::MouseButton,
    };
    ASSERT_EQ(ev.size(), want.size());
    for (size_t i = 0; i < ev.size(); ++i) {
        EXPECT_EQ(ev[i].type, want[i]) << i;
        const bool touch = ev[i].type == InputType::TouchPress ||
                           ev[i].type == InputType::TouchDrag ||
                           ev[i].type == InputType::TouchRelease;
        if (touch) {
            EXPECT_EQ(ev[i].finger, 0);
        } else {
            EXPECT_TRUE(ev[i].from_touch) << i;  // synthesised, as a phone's system marks it
        }
    }
    EXPECT_EQ(ev[1].position, glm::vec2(10, 20));
    EXPECT_EQ(ev[3].relative, glm::vec2(3, 4));
}

}  // namespace
}  // namespace vel
