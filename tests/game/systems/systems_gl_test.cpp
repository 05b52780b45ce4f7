// The roleplay layer through the GL device under the offscreen driver: a street with a
// department store's ring and a bank's, the store's buttons while the player stands in its
// ring, and the notice column in its three colours, on the desktop layout and on a landscape
// phone; a card open with a notice over it. Pictures go to the scratch folder and to
// VELMORA_SHOT_DIR when set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/core/args.h"
#include "engine/image/png_write.h"
#include "engine/input/input.h"
#include "engine/os/files.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_layer.h"
#include "game/characters/appearance.h"
#include "game/characters/character_body.h"
#include "game/core/profile.h"
#include "game/player/player.h"
#include "game/systems/systems.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/engine/render/test_scene.h"
#include "tests/game/custom/custom_fixture.h"
#include "tests/game/custom/gl_street.h"

namespace vel {
namespace {

struct Street : test::GlStreet {
    Systems* systems = nullptr;

    explicit Street(glm::vec2 screen) : GlStreet(screen) {
        player->set_look(Game().look);
        systems = world->emplace<Systems>();
        SystemsContext c;
        c.player = player;
        c.world = world;
        systems->setup(c);
    }
};

// Pixels in a box whose colour is near c.
int near_colour(const Image& img, glm::ivec2 from, glm::ivec2 to, glm::ivec3 c, int tol = 40) {
    int n = 0;
    for (int y = from.y; y < to.y; y += 2)
        for (int x = from.x; x < to.x; x += 2) {
            const uint8_t* p = img.at(x, y);
            if (std::abs(p[0] - c.r) + std::abs(p[1] - c.g) + std::abs(p[2] - c.b) < tol) ++n;
        }
    return n;
}

class SystemsGL : public test::GLSuite {
  protected:
    static void SetUpTestSuite() { open_gl("systems", 640, 360); }
    void SetUp() override {
        test::GLSuite::SetUp();
        test::use_generated();
        test::fresh_profile("systems_gl");
        Json look = Appearance::default_for("female");
        Game().set_look(look);
        // The packaged catalogue with its generated icons, and two spots of this street.
        static const Json packaged = [] {
            auto text = os::read_file(std::string(VELMORA_SOURCE_DIR) + "/res/config/economy.json");
            Json eco = text ? parse_json(*text) : Json::object();
            if (!eco.is_object()) eco = Json::object();
            art::Output out(test::generated_custom_tree() + "/",
                            test::custom_scratch() + "/unused_res/");
            art::make_icon_art(out, eco);
            EXPECT_EQ(out.error(), "");
            return eco;
        }();
        Game().eco = packaged;
        Game().eco["spots"] = parse_json(R"({"loja": [[0, 0, -3]], "banco": [[5, 0, -9]]})");
        Game().eco["jobs"] = Json::array();
        Game().account = Json{{"wallet", 12500}, {"bank", 40000}};
    }
    void TearDown() override {
        Game().account = Json::object();
        Game().eco = Json::object();
    }
};

TEST_F(SystemsGL, RingsButtonsAndNoticesOnDesktopAndPhone) {
    struct Layout {
        glm::vec2 screen;
        const char* name;
    } layouts[] = {{{1280, 720}, "systems_spot_street.png"},
                   {{2400, 1080}, "systems_spot_street_phone.png"}};
    for (const Layout& l : layouts) {
        Street st(l.screen);
        st.player->teleport({-0.4f, 0, -1.6f});
        st.player->camera_yaw = 0.15f;
        st.frames(20);
        ASSERT_EQ(st.systems->button_texts(),
                  (std::vector<std::string>{"Comprar", "Caixa eletrônico", "Roubar"}));
        st.systems->notify("Você comprou 1x Água por $ 8.", proto::NOTICE_OK);
        st.systems->notify("Você precisa estar na loja para comprar.", proto::NOTICE_ERROR);
        st.systems->notify("Bem-vindo à cidade! Use o celular para ver seus aplicativos.");
        st.frames(15);  // faded in
        const Image img = st.render(*device_, l.name);
        const float k = st.systems->content_scale();
        // The row's accent buttons ("#0DC8E7") 200 px above the bottom, under the player.
        const float bottom = st.systems->layout_size().y;
        const glm::ivec2 row0(int(l.screen.x / 2 - 340 * k), int((bottom - 196) * k)),
            row1(int(l.screen.x / 2 + 340 * k), int((bottom - 150) * k));
        EXPECT_GT(near_colour(img, row0, row1, {13, 200, 231}), 500) << l.name;
        // The notice cards' borders on the left edge of the 460 px column: accent, red, grey.
        const int left = int(l.screen.x / 2 - 230 * k);
        const glm::ivec2 b0(left, int(16 * k)), b1(left + int(5 * k), int(240 * k));
        EXPECT_GT(near_colour(img, b0, b1, {240, 69, 90}), 3) << l.name;
        EXPECT_GT(near_colour(img, b0, b1, {13, 200, 231}), 3) << l.name;
    }
}

TEST_F(SystemsGL, ACardWithANoticeOverIt) {
    Street st({1280, 720});
    st.player->teleport({0, 0, 6});
    st.frames(5);
    st.systems->open("loja", "departamento");
    st.systems->notify("Item indisponível nesta loja.", proto::NOTICE_ERROR);
    st.frames(15);
    const Image img = st.render(*device_, "systems_card.png");
    // The card's paper in the middle, the dimmed street round it.
    const uint8_t* mid = img.at(640, 420);
    EXPECT_LT(mid[0] + mid[1] + mid[2], 120);
    const uint8_t* side = img.at(100, 600);
    EXPECT_LT(side[2], 140);  // the sky and street darkened to half
}

}  // namespace
}  // namespace vel
