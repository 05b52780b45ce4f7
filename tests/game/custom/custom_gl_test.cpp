// The customization screens through the GL device under the offscreen driver, on the generated
// characters: every mode at 1280 x 720 with a garment changed (the preview must change the
// pixels where the character stands), the phone layouts at 2400 x 1080 and 1600 x 720, the cart
// with two lines, the ring with its title and buttons in the street, and the creation screen a
// new player meets. Pictures go to the scratch folder and to VELMORA_SHOT_DIR when set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/args.h"
#include "engine/image/png_write.h"
#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_layer.h"
#include "game/characters/appearance.h"
#include "game/characters/character_body.h"
#include "game/custom/custom_places.h"
#include "game/custom/custom_screen.h"
#include "game/player/player.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/engine/render/test_scene.h"
#include "tests/game/custom/custom_fixture.h"
#include "tests/game/custom/gl_street.h"

namespace vel {
namespace {

struct Street : test::GlStreet {
    CustomPlaces* places = nullptr;

    explicit Street(glm::vec2 screen) : GlStreet(screen) {
        places = world->emplace<CustomPlaces>();
        PlacesContext c;
        c.player = player;
        c.world = world;
        places->setup(c);
    }
};

// Mean colour difference (0..765) over the part of the picture right of the menu panel.
double difference(const Image& a, const Image& b) {
    double sum = 0;
    int n = 0;
    for (int y = a.height / 10; y < a.height * 95 / 100; y += 2)
        for (int x = a.width * 40 / 100; x < a.width * 85 / 100; x += 2) {
            const uint8_t *p = a.at(x, y), *q = b.at(x, y);
            sum += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
            ++n;
        }
    return n ? sum / n : 0;
}

class CustomGL : public test::GLSuite {
  protected:
    static void SetUpTestSuite() { open_gl("custom", 640, 360); }
    void SetUp() override {
        test::GLSuite::SetUp();
        test::use_generated();
    }
    void with_character(const std::string& name) {
        test::fresh_profile(name);
        Json look = Appearance::default_for("male");
        look["hair"] = "hair_1_black";
        look["eyebrown"] = "eyebrown_1";
        Game().set_look(look);
    }
};

TEST_F(CustomGL, EveryModeShowsTheChangedGarment) {
    struct Case {
        const char* mode;
        int tab, row, step;
        double min_change;  // a tattoo on an arm is a small patch of the whole body
    } cases[] = {
        {"create", 1, 0, 1, 0.5}, {"clothing", 0, 0, 1, 0.5}, {"acessorie", 0, 0, 1, 0.5},
        {"barber", 0, 0, 1, 0.5}, {"tattoo", 0, 0, 1, 0.05},  {"police", 2, 0, 1, 0.5},
    };
    for (const auto& c : cases) {
        with_character(std::string("gl_") + c.mode);
        Street st({1280, 720});
        ASSERT_TRUE(st.player->set_look(Game().look));
        st.places->open(c.mode);
        CustomScreen* s = st.places->screen();
        ASSERT_NE(s, nullptr) << c.mode;
        if (std::string(c.mode) == "create") s->show_editor_step();
        st.frames(40);
        ASSERT_NE(s->menu(), nullptr) << c.mode;
        s->menu()->select_tab(c.tab);
        st.frames(40);
        const Image before = st.render(*device_, std::string("custom_") + c.mode + "_before.png");
        s->menu()->step_row(c.row, c.step);
        st.frames(3);
        const Image after = st.render(*device_, std::string("custom_") + c.mode + "_1280x720.png");
        EXPECT_GT(difference(before, after), c.min_change) << c.mode;
        s->close();
        if (std::string(c.mode) == "create") s->confirm_creation();
        st.frames(2);
    }
}

TEST_F(CustomGL, PhoneLayoutsAndTheCartWithTwoLines) {
    for (glm::vec2 size : {glm::vec2(2400, 1080), glm::vec2(1600, 720)}) {
        with_character("gl_phone");
        Street st(size);
        st.player->set_look(Game().look);
        st.places->open("clothing");
        CustomScreen* s = st.places->screen();
        st.frames(40);
        const Image before = st.render(*device_, "custom_phone_before.png");
        s->menu()->step_row(0, 1);
        s->menu()->select_tab(1);
        s->menu()->step_row(0, 1);
        st.frames(40);
        const std::string name = "custom_clothing_" + std::to_string(int(size.x)) + "x" +
                                 std::to_string(int(size.y)) + ".png";
        const Image after = st.render(*device_, name);
        EXPECT_GT(difference(before, after), 0.5);
        ASSERT_EQ(s->menu()->cart_texts().size(), 2u);
        EXPECT_EQ(s->menu()->main_button()->text(), "Finalizar compra ($ 210)");
        // The main button in the accent colour at the panel's foot, scaled to the screen.
        const float k = st.places->content_scale();
        EXPECT_FLOAT_EQ(k, size.x > 2000 ? 1.5f : 1.0f);
        const Rect2 r = s->menu()->main_button()->global_rect();  // window pixels
        const uint8_t* px = after.at(int(r.position.x + 20 * k), int(r.position.y + 6 * k));
        EXPECT_LT(px[0], 60);
        EXPECT_GT(px[2], 180);
        EXPECT_LE(r.position.y + r.size.y, size.y);  // nothing cut off at the bottom
        if (size.x == 1600) Street::save(after, "custom_cart_two_lines.png");
        s->close();
        st.frames(2);
    }
}

TEST_F(CustomGL, RingTitleAndButtonsInTheStreet) {
    with_character("gl_ring");
    const std::string res = test::custom_scratch() + "/ring_res";
    std::filesystem::remove_all(res);
    std::filesystem::create_directories(res + "/config");
    for (const char* p : {"shaders", "ui"})
        std::filesystem::create_directory_symlink(test::custom_res() + p, res + "/" + p);
    test::put_file(
        res + "/config/places.json",
        R"([{"kind": "clothing", "pos": [0, 1, -3]}, {"kind": "barber", "pos": [5, 1, -9]}])");
    setenv("VELMORA_RES_DIR", res.c_str(), 1);
    Street st({1280, 720});
    st.player->set_look(Game().look);
    // From a few metres off: the floating titles, no buttons yet.
    st.player->teleport({-1.0f, 0, 2.5f});
    st.player->camera_yaw = 0.2f;
    st.frames(30);
    EXPECT_TRUE(st.places->button_texts().empty());
    st.render(*device_, "custom_ring_title.png");
    st.player->teleport({-0.9f, 0, -1.0f});
    st.frames(30);
    ASSERT_EQ(st.places->button_texts(), (std::vector<std::string>{"Roupas", "Acessórios"}));
    const Image img = st.render(*device_, "custom_ring_street.png");
    // The buttons in the accent colour at the top centre; the blue ring in the lower half.
    const uint8_t* b = img.at(640 - 190, 262);
    EXPECT_LT(b[0], 60);
    EXPECT_GT(b[2], 180);
    int blue = 0;
    for (int y = 360; y < 720; y += 3)
        for (int x = 300; x < 980; x += 3) {
            const uint8_t* p = img.at(x, y);
            if (p[2] > p[0] + 50 && p[2] > p[1] + 20) ++blue;
        }
    EXPECT_GT(blue, 40);
}

TEST_F(CustomGL, TheCreationScreenANewPlayerMeets) {
    test::fresh_profile("gl_new");
    Street st({1280, 720});
    st.places->world_ready();
    st.frames(40);
    CustomScreen* s = st.places->screen();
    ASSERT_NE(s, nullptr);
    const Image gender = st.render(*device_, "custom_creation_gender.png");
    s->pick_gender("female");
    st.frames(10);
    const Image female = st.render(*device_, "custom_creation_gender_female.png");
    EXPECT_GT(difference(gender, female), 0.2);  // the other body stands there
    s->show_editor_step();
    st.frames(40);
    st.render(*device_, "custom_creation_editor.png");
    s->confirm();
    st.frames(10);
    st.render(*device_, "custom_creation_confirm.png");
    s->confirm_creation();
    st.frames(2);
    EXPECT_TRUE(Game().has_character());
}

}  // namespace
}  // namespace vel
