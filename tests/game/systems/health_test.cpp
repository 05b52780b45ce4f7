// Health on the test host with a real HUD and player: damage and death, the unconscious screen
// and its countdown, revive, cuffs, hood, teleports (out of a car too) and the spawn choice.
#include "game/systems/health.h"

#include <gtest/gtest.h>

#include "engine/ui/style_box.h"
#include "game/core/profile.h"
#include "game/custom/custom_menu.h"
#include "tests/game/systems/commerce_scene.h"
#include "tests/game/systems/health_scene.h"

namespace vel {
namespace {

using test::find_button;
using test::has_text;
using test::HealthScene;
using test::texts_of;

bool is_accent(const Button& b) {
    auto* s = dynamic_cast<const StyleBoxFlat*>(b.style[0].get());
    return s && s->bg_color == CustomMenu::JRED;
}

TEST(Health, DamageAndHealingOnTheHudScale) {
    struct Case {
        float start;
        double delta;
        float shown;
        bool dead;
    } cases[] = {
        {40, -50, 0, true},    // below zero: clamped, and dead
        {50, -50, 0, true},    // exactly zero counts
        {30, -30, 0, true},    // 0.3 x 100 is not exactly 30 in floats
        {60, -50, 10, false},  // hurt only
        {90, 30, 100, false},  // healing stops at full
    };
    for (const Case& c : cases) {
        HealthScene s;
        Health h(s.host);
        s.hud->set_health(c.start);
        h.change_health(c.delta);
        EXPECT_NEAR(s.hp(), c.shown, 0.01) << c.start << " " << c.delta;
        EXPECT_EQ(h.dead(), c.dead) << c.start << " " << c.delta;
        EXPECT_EQ(s.player->input_locked(), c.dead);
        EXPECT_EQ(h.unconscious() != nullptr, c.dead);
    }
}

TEST(Health, DeadPlayerIgnoresHealingUntilRevived) {
    HealthScene s;
    Health h(s.host);
    h.change_health(-100);
    ASSERT_TRUE(h.dead());
    h.change_health(100);
    h.change_health(-20);
    EXPECT_TRUE(h.dead());
    EXPECT_NEAR(s.hp(), 0, 0.01);
    h.revive();
    EXPECT_FALSE(h.dead());
    EXPECT_EQ(h.unconscious(), nullptr);
    EXPECT_FALSE(s.player->input_locked());
    EXPECT_NEAR(s.hp(), 100, 0.01);
    h.set_armor(40);
    EXPECT_NEAR(s.hud->stat_values[1], 0.4f, 1e-4);
}

TEST(Health, UnconsciousScreenAndItsCountdown) {
    HealthScene s;
    Health h(s.host);
    h.change_health(-100);
    Control* screen = h.unconscious();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->mouse_filter, MouseFilter::Stop);
    EXPECT_TRUE(has_text(*screen, "Você está desacordado"));
    EXPECT_TRUE(has_text(*screen, "Chame um paramédico (/192) ou aguarde para ir ao hospital"));
    ASSERT_TRUE(find_button(*screen, "Chamar paramédico"));
    Button* go = h.hospital_button();
    ASSERT_TRUE(go);
    EXPECT_EQ(go->text(), "Ir ao hospital (30)");
    EXPECT_TRUE(go->is_disabled());
    EXPECT_GE(go->custom_minimum_size().x, 240);
    EXPECT_GE(go->custom_minimum_size().y, 50);

    // Frames of 1/60 s: the text counts whole seconds up, the button waits the full 30 s.
    struct Step {
        double until;  // seconds since death
        const char* text;
        bool disabled;
    } steps[] = {
        {0.5, "Ir ao hospital (30)", true}, {1.2, "Ir ao hospital (29)", true},
        {29.5, "Ir ao hospital (1)", true}, {29.98, "Ir ao hospital (1)", true},
        {30.05, "Ir ao hospital", false},   {31, "Ir ao hospital", false},
    };
    double t = 0;
    for (const Step& st : steps) {
        while (t + 1e-9 < st.until) {
            h.countdown(1.0 / 60.0);
            t += 1.0 / 60.0;
        }
        EXPECT_EQ(go->text(), st.text) << st.until;
        EXPECT_EQ(go->is_disabled(), st.disabled) << st.until;
    }

    // Offline: calling a paramedic sends and shows nothing; the hospital revives at once.
    find_button(*screen, "Chamar paramédico")->pressed.emit();
    EXPECT_TRUE(s.host.notices.empty());
    EXPECT_TRUE(s.host.sent.empty());
    go->pressed.emit();
    EXPECT_FALSE(h.dead());
    EXPECT_EQ(h.unconscious(), nullptr);
    EXPECT_NEAR(s.hp(), 100, 0.01);
    EXPECT_TRUE(s.host.sent.empty());
    h.countdown(1.0 / 60.0);                        // the pressed button goes with the next frame
    EXPECT_EQ(s.host.overlay().child_count(), 1u);  // the host's content column only
}

TEST(Health, DamageReviveAndTeleportInOneUpdate) {
    HealthScene s;
    Health h(s.host);
    s.player->velocity() = {3, 0, 4};
    h.change_health(-100);
    h.revive();
    h.teleport(Json::array({10.0, 5.0, -3.0}));
    EXPECT_FALSE(h.dead());
    EXPECT_NEAR(s.hp(), 100, 0.01);
    const glm::vec3 p = s.player->global_position();
    EXPECT_NEAR(p.x, 10, 1e-4);
    EXPECT_NEAR(p.y, 6, 1e-4);
    EXPECT_NEAR(p.z, -3, 1e-4);
    EXPECT_EQ(s.player->velocity(), glm::vec3(0));
    // Anything but three numbers leaves the player where it is.
    // Nor does a point far outside any map.
    for (const char* bad : {"[1, 2]", "[1, 2, 3, 4]", "[1, \"2\", 3]", "{}", "null", "7",
                            "[1e300, 0, 0]", "[0, 0, -2000000]"}) {
        h.teleport(parse_json(bad));
        EXPECT_NEAR(s.player->global_position().x, 10, 1e-4) << bad;
    }
}

TEST(Health, DeathClosesTheOpenPanel) {
    HealthScene s;
    Health h(s.host);
    s.host.open("banco");
    h.change_health(-150);
    EXPECT_EQ(s.host.closes, 1);
    EXPECT_FALSE(s.host.is_open());
    h.change_health(-10);  // dead already: nothing closes twice, no second screen
    EXPECT_EQ(s.host.closes, 1);
    EXPECT_EQ(s.host.overlay().child_count(), 2u);  // the content column and one screen
}

TEST(Health, CuffsOutlastRevive) {
    HealthScene s;
    Health h(s.host);
    h.set_cuffed(true);
    EXPECT_TRUE(s.player->input_locked());
    EXPECT_TRUE(s.player->cuffed());
    h.change_health(-100);
    h.revive();
    EXPECT_TRUE(s.player->input_locked());
    h.set_cuffed(false);
    EXPECT_FALSE(s.player->input_locked());
    EXPECT_FALSE(s.player->cuffed());
    // The cuffs coming off an unconscious player do not let them walk.
    h.set_cuffed(true);
    h.change_health(-100);
    h.set_cuffed(false);
    EXPECT_TRUE(s.player->input_locked());
    h.revive();
    EXPECT_FALSE(s.player->input_locked());
}

TEST(Health, HoodCoversTheScreenButLetsTouchesThrough) {
    HealthScene s;
    Health h(s.host);
    h.set_hood(false);
    EXPECT_EQ(h.hood(), nullptr);
    h.set_hood(true);
    Control* hood = h.hood();
    ASSERT_TRUE(hood);
    h.set_hood(true);
    EXPECT_EQ(h.hood(), hood);
    EXPECT_EQ(s.host.overlay().child_count(), 2u);  // the content column and one hood
    EXPECT_EQ(texts_of(*hood), std::vector<std::string>{"Você está encapuzado"});
    // Neither the cover nor anything on it takes a touch.
    std::vector<Control*> all{hood};
    for (size_t i = 0; i < all.size(); ++i)
        for (const auto& c : all[i]->children())
            if (auto* cc = dynamic_cast<Control*>(c.get())) all.push_back(cc);
    for (Control* c : all)
        EXPECT_EQ(c->mouse_filter, MouseFilter::Ignore) << c->name();
    h.set_hood(false);
    EXPECT_EQ(h.hood(), nullptr);
    h.countdown(0.016);
    EXPECT_EQ(s.host.overlay().child_count(), 1u);
}

TEST(Health, WithoutHudOrPlayerNothingBreaks) {
    test::TestHost host;
    Health h(host);
    h.change_health(-500);
    EXPECT_FALSE(h.dead());
    h.set_armor(10);
    h.revive();
    h.set_cuffed(true);
    h.teleport(Json::array({1, 2, 3}));
    h.countdown(1);
    EXPECT_FALSE(h.dead());
}

TEST(Health, SpawnChoiceOptions) {
    struct Case {
        const char* account;
        std::vector<std::string> names;
    } cases[] = {
        {R"({"wallet": 1})", {"Ficar aqui", "Praça Central", "Aeroporto", "Dunmar", "Brevik"}},
        {R"({"last_pos": [5, 6, 7], "house": {"id": "h1", "pos": [-40, 30, 40]}})",
         {"Última posição", "Minha casa", "Ficar aqui", "Praça Central", "Aeroporto", "Dunmar",
          "Brevik"}},
        // A stored position of another length, and an empty house, are not offered.
        {R"({"last_pos": [5, 6], "house": {}})",
         {"Ficar aqui", "Praça Central", "Aeroporto", "Dunmar", "Brevik"}},
        {R"({"last_pos": [5, 6, 7, 8], "house": "h1"})",
         {"Ficar aqui", "Praça Central", "Aeroporto", "Dunmar", "Brevik"}},
    };
    for (const Case& c : cases) {
        HealthScene s;
        Game().account = parse_json(c.account);
        Health h(s.host);
        h.fill_spawn(*s.host.content);
        EXPECT_EQ(texts_of(*s.host.content), c.names) << c.account;
        for (size_t i = 0; i < c.names.size(); ++i) {
            Button* b = find_button(*s.host.content, c.names[i]);
            ASSERT_TRUE(b);
            EXPECT_EQ(is_accent(*b), i == 0) << c.names[i];
            EXPECT_EQ(b->font_size, 17);
            EXPECT_GE(b->custom_minimum_size().y, 52);
            EXPECT_EQ(b->h_size_flags, SIZE_EXPAND_FILL);
        }
    }
    Game().account = Json::object();
}

TEST(Health, SpawnChoicePressClosesAndMoves) {
    struct Case {
        const char* press;
        glm::vec3 at;  // where the player stands afterwards
    } cases[] = {
        {"Aeroporto", {-1037.0f, 15.0f, 2737.0f}},
        {"Última posição", {5, 7, 7}},
        {"Ficar aqui", {0, 0.05f, 0}},
        {"Minha casa", {0, 0.05f, 0}},  // a house without a usable position
    };
    for (const Case& c : cases) {
        HealthScene s;
        Game().account = parse_json(R"({"last_pos": [5, 6, 7], "house": {"id": "h1"}})");
        Health h(s.host);
        s.host.open("spawn");
        h.fill_spawn(*s.host.content);
        Button* b = find_button(*s.host.content, c.press);
        ASSERT_TRUE(b) << c.press;
        b->pressed.emit();
        EXPECT_EQ(s.host.closes, 1) << c.press;
        const glm::vec3 p = s.player->global_position();
        EXPECT_NEAR(glm::distance(p, c.at), 0, 1e-3) << c.press;
    }
    Game().account = Json::object();
}

TEST(Health, TeleportWhileDrivingLeavesTheCar) {
    test::CarScene cars;
    test::TestHost host;
    host.player_ = cars.person;
    host.driving_ = cars.driving;
    Vehicle* car = cars.driving->spawn_owned(0);
    ASSERT_TRUE(car);
    cars.driving->enter_car(car);
    ASSERT_TRUE(cars.driving->is_driving());
    const glm::vec3 parked = car->global_position();
    Health h(host);
    h.teleport(Json::array({50.0, 0.0, 60.0}));
    EXPECT_FALSE(cars.driving->is_driving());
    EXPECT_FALSE(cars.person->driving());
    EXPECT_NEAR(glm::distance(cars.person->global_position(), glm::vec3(50, 1, 60)), 0, 1e-3);
    EXPECT_NEAR(glm::distance(car->global_position(), parked), 0, 0.05);
    EXPECT_EQ(cars.driving->owned.count(0), 1u);
}

}  // namespace
}  // namespace vel
