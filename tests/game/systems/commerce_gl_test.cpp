// The money panels through the GL device under the offscreen driver, filled from a real game
// server's record (wallet, bank balance, two cars: one out, one in the garage) and the packaged
// economy with the generated item and menu icons: the shop, the bank, the garage, the dealer
// and the paint shop as cards at 1280 x 720 and on a 2400 x 1080 phone. Pictures go to the
// scratch folder and to VELMORA_SHOT_DIR when set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "engine/core/args.h"
#include "engine/image/png_write.h"
#include "engine/input/input.h"
#include "engine/os/files.h"
#include "engine/physics/physics_world.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_layer.h"
#include "game/custom/custom_menu.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/records/account.h"
#include "game/systems/commerce.h"
#include "game/systems/panel_widgets.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/game/net/server_fixture.h"
#include "tests/game/systems/icon_host.h"
#include "tests/game/systems/panel_fixture.h"

namespace vel {
namespace {

using namespace std::chrono_literals;

std::string scratch_dir() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    return std::string(s ? s : "/tmp/velmora-test") + "/commerce_gl";
}

struct Kind {
    const char* name;  // of the picture
    const char* kind;
    const char* arg;
    void (*fill)(PanelHost&, VBoxContainer&);
};
const Kind KINDS[] = {
    {"shop", "loja", "departamento", commerce::fill_shop},
    {"bank", "banco", "", commerce::fill_bank},
    {"garage", "garagem", "", commerce::fill_garage},
    {"dealer", "concessionaria", "", commerce::fill_dealer},
    {"paint", "pintura", "", commerce::fill_paint},
};

// The card's title and subtitle, as the panel host gives them.
std::pair<std::string, std::string> titles(const Kind& k) {
    const std::string kind = k.kind;
    if (kind == "loja")
        return {json_str(json_at(json_at(Game().eco, "shops"), k.arg), "title", "Loja"),
                "Selecione o item que deseja comprar"};
    if (kind == "banco") return {"Banco", "Saldo, depósito e transferência"};
    if (kind == "garagem") return {"Garagem", "Seus veículos"};
    if (kind == "concessionaria") return {"Concessionária", "Escolha a cor do seu novo Gol"};
    return {"Pintura", "$2.000 por pintura"};
}

glm::vec3 pixel(const Image& img, glm::vec2 p) {
    const uint8_t* c = img.at(int(p.x), int(p.y));
    return glm::vec3(c[0], c[1], c[2]) / 255.0f;
}

class CommerceGL : public test::GLSuite {
  protected:
    static void SetUpTestSuite() { open_gl("commerce", 640, 360); }
};

TEST_F(CommerceGL, PanelsFromAServerRecordAtTwoSizes) {
    Args::set(std::vector<std::string>{});
    Input::get().reset();
    ASSERT_EQ(test::use_generated_icons(scratch_dir()), "");
    Game().start();  // the packaged economy
    ASSERT_TRUE(json_at(Game().eco, "shops").is_object());

    // A record from the real server: cash moved to the bank, two cars bought, one taken out.
    test::LoopbackServer server("commerce-gl");
    NetSession net;
    int records = 0;
    net.account_changed.connect([&](const Json&) { ++records; });
    PhysicsWorld world;
    Player player(world);
    player.teleport({0, 30, 0});
    net.set_local_player(&player);
    auto pump = [&](const std::function<bool()>& cond, std::chrono::duration<double> limit) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!cond() && std::chrono::steady_clock::now() < until) {
            net.update(0.004);
            std::this_thread::sleep_for(4ms);
        }
        return cond();
    };
    auto act = [&](const Json& req) {
        const int before = records;
        net.action(req);
        return pump([&] { return records > before; }, 5s);
    };
    auto go = [&](glm::vec3 p) {
        player.teleport(p);
        pump([] { return false; }, 1.2s);  // the server follows at its bounded speed
    };
    net.join("127.0.0.1", server.port(), "Ana_Souza");
    ASSERT_TRUE(pump([&] { return records > 0; }, 5s));
    go({0, 30, 0});
    ASSERT_TRUE(act(Json{{"a", "withdraw"}, {"amount", 3000}}));
    go({40, 30, 40});
    ASSERT_TRUE(act(Json{{"a", "buy_vehicle"}, {"model", "gol"}, {"paint", 0}}));
    ASSERT_TRUE(act(Json{{"a", "buy_vehicle"}, {"model", "gol"}, {"paint", 2}}));
    go({0, 30, 40});
    ASSERT_TRUE(act(Json{{"a", "garage_out"}, {"vehicle", 1}}));
    const Json rec = Game().account;
    EXPECT_EQ(account_wallet(rec), 2000);
    EXPECT_EQ(account_bank(rec), 7000);
    ASSERT_EQ(commerce::account_list(rec, "vehicles").size(), 2u);
    net.set_local_player(nullptr);
    net.leave();
    Game().account = rec;

    const std::string dir = scratch_dir() + "/shots";
    std::filesystem::create_directories(dir);
    const char* shots = std::getenv("VELMORA_SHOT_DIR");
    for (glm::vec2 size : {glm::vec2(1280, 720), glm::vec2(2400, 1080)}) {
        for (const Kind& k : KINDS) {
            SCOPED_TRACE(k.name);
            test::IconHost host;
            host.open(k.kind, k.arg);
            SceneTree tree;
            Node* root = tree.set_root(std::make_unique<Node>("Game"));
            auto* layer = root->emplace<CanvasLayer>(24, "Systems");
            layer->set_content_scale(ui_scale(size));
            auto* surface = layer->emplace<Control>("Surface");
            surface->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
            const auto [title, subtitle] = titles(k);
            PanelCard card =
                PanelWidgets::_card(*surface, title, subtitle, Game().fmt(Game().money()), {});
            k.fill(host, *card.content);

            Viewport vp(int(size.x), int(size.y), false);
            vp.clear_color = {0.30f, 0.36f, 0.42f, 1};  // the street behind the dimmer
            Image img;
            for (int pass = 0; pass < 2; ++pass) {  // the first lays the layer out
                vp.canvas.clear();
                draw_canvas_layers(root, size, vp.canvas);
                device_->begin_frame();
                device_->render(vp);
                device_->end_frame();
            }
            ASSERT_TRUE(device_->read_pixels(vp, img));
            const std::string file =
                fmt::format("commerce_{}_{}x{}.png", k.name, int(size.x), int(size.y));
            write_png(img, dir + "/" + file);
            if (shots) {
                std::filesystem::create_directories(shots);
                write_png(img, std::string(shots) + "/" + file);
            }

            // The card on paper in the middle of the screen, the accent rule under its header.
            const Rect2 c = card.card->global_rect();
            EXPECT_NEAR(c.size.x, 620 * ui_scale(size), 1.0f);
            const glm::vec3 paper =
                pixel(img, c.position + glm::vec2(c.size.x * 0.5f, c.size.y - 6 * ui_scale(size)));
            EXPECT_NEAR(paper.r, CustomMenu::PAPER.r, 0.05f);
            EXPECT_NEAR(paper.b, CustomMenu::PAPER.b, 0.05f);
            const std::string kind = k.kind;
            if (kind == "loja") {
                // The first row's icon was decoded and drawn: its square is not one flat colour.
                Control* icon = dynamic_cast<Control*>(card.content->child(0)->child(0)->child(0));
                ASSERT_NE(icon, nullptr);
                const Rect2 r = icon->global_rect();
                EXPECT_NEAR(r.size.x, 52 * ui_scale(size), 1.0f);
                float lo = 1, hi = 0;
                for (float t = 0.2f; t < 0.8f; t += 0.05f) {
                    const glm::vec3 p = pixel(img, r.position + r.size * glm::vec2(t, 0.5f));
                    lo = std::min(lo, p.g), hi = std::max(hi, p.g);
                }
                EXPECT_GT(hi - lo, 0.15f) << "the item icon is missing";
            }
            if (kind == "concessionaria") {
                // Each colour button shows its paint.
                for (size_t i = 0; i < 4; ++i) {
                    Button* b = test::find_button(*card.content,
                                                  commerce::paint_name(Game().eco, int64_t(i)));
                    ASSERT_NE(b, nullptr);
                    const glm::vec3 want = commerce::paint_color(Game().eco, int64_t(i));
                    const glm::vec3 got = pixel(img, b->global_rect().position + glm::vec2(10, 10));
                    EXPECT_LT(glm::distance(got, want), 0.06f) << i;
                }
            }
        }
    }
    Input::get().reset();
}

}  // namespace
}  // namespace vel
