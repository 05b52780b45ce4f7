// The phone and every app through the GL device under the offscreen driver, filled from a real
// server's record: a police player who bought a few things, leads a faction with a second
// member, exchanged messages and posts with her and looked her up in the police terminal. The
// home grid and each app at 1280 x 720 and on a 2400 x 1080 phone (the layer's content scale
// as the game sets it), with the generated fonts and icons. Pictures go to the scratch folder
// and to VELMORA_SHOT_DIR when set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "engine/image/png_write.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_layer.h"
#include "game/custom/custom_menu.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/systems/panel_widgets.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/game/net/server_fixture.h"
#include "tests/game/systems/icon_host.h"
#include "tests/game/systems/phone_fixture.h"

namespace vel {
namespace {

std::string scratch_dir() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    return std::string(s ? s : "/tmp/velmora-test") + "/phone";
}

struct Shot {
    const char* kind;
    const char* title;
    const char* subtitle;
    void (Phone::*fill)(VBoxContainer&);  // null: the phone itself
};

const Shot SHOTS[] = {
    {"celular", "", "", nullptr},
    {"mochila", "Mochila", "Seus itens", &Phone::fill_backpack},
    {"documentos", "Documentos", "Identidade do cidadão", &Phone::fill_documents},
    {"status", "Status", "Vida, fome e sede", &Phone::fill_status},
    {"config", "Configurações", "Gráfico e jogo", &Phone::fill_config},
    {"faccao", "Facção", "Membros, cofre e cargos", &Phone::fill_faction},
    {"mensagens", "Mensagens", "Converse com quem está na cidade", &Phone::fill_messages},
    {"twitter", "Twitter", "O que está acontecendo na cidade", &Phone::fill_twitter},
    {"mdt", "MDT", "Computador da polícia", &Phone::fill_mdt},
    {"ajuda", "Ajuda", "Sistemas e comandos da cidade", &Phone::fill_help},
};

glm::vec3 px(const Image& img, glm::vec2 p) {
    const uint8_t* c = img.at(int(p.x), int(p.y));
    return glm::vec3(c[0], c[1], c[2]) / 255.0f;
}

bool near_colour(glm::vec3 a, const Color& b, float tol) {
    return std::abs(a.r - b.r) < tol && std::abs(a.g - b.g) < tol && std::abs(a.b - b.b) < tol;
}

class PhoneGL : public test::GLSuite {
  protected:
    static void SetUpTestSuite() { open_gl("phone", 640, 360); }
};

TEST_F(PhoneGL, TheHomeGridAndEveryAppFromARealRecord) {
    ASSERT_EQ(test::use_generated_icons(scratch_dir()), "");
    Game().start();
    // The test server's groups, in the client's economy.
    Game().eco["groups"] = Json{{"Policia", {{"police", true}}}, {"Samu", {{"medic", true}}}};
    test::LoopbackServer server("phone-gl");
    test::Citizen pol("Pol_Icial", std::make_unique<test::IconHost>()), ana("Ana_Souza");
    ASSERT_TRUE(test::join(pol, server.port()));
    ASSERT_TRUE(test::join(ana, server.port()));
    auto both = [&](const std::function<bool()>& cond) { return test::pump({&pol, &ana}, cond); };

    // Shopping at the department store.
    PhysicsWorld physics;
    Player body(physics);
    body.teleport({40, 30, 0});
    pol.net.set_local_player(&body);
    auto t0 = std::chrono::steady_clock::now();
    both([&] { return std::chrono::steady_clock::now() - t0 > std::chrono::milliseconds(1500); });
    const std::pair<const char*, int> buys[] = {{"sanduiche", 3}, {"radio", 1}, {"pistola", 1}};
    for (const auto& [item, qty] : buys) {
        const size_t n = pol.notices.size();
        pol.host.request(
            Json{{"a", "buy"}, {"shop", "departamento"}, {"item", item}, {"qty", qty}});
        ASSERT_TRUE(both([&] { return pol.notices.size() > n; }));
        EXPECT_NE(pol.notices.back().find("Você comprou"), std::string::npos) << pol.notices.back();
    }
    // A faction with a second member and a vault.
    pol.net.send_chat("/recrutar Ana_Souza");
    ASSERT_TRUE(both([&] { return !json_at(ana.rec, "org").empty(); }));
    ana.host.request(Json{{"a", "org_deposit"}, {"amount", 1500}});
    ASSERT_TRUE(both([&] { return json_int(json_at(ana.rec, "org"), "bank") == 1500; }));
    pol.host.request(Json{{"a", "org_deposit"}, {"amount", 2500}});
    ASSERT_TRUE(both([&] { return json_int(json_at(pol.rec, "org"), "bank") == 4000; }));
    // Messages both ways, two posts, a fine and the police record that shows it.
    ana.host.request(
        Json{{"a", "sms"}, {"to", "Pol_Icial"}, {"text", "Preciso de reforço na praça, rápido!"}});
    ASSERT_TRUE(both([&] { return json_at(pol.rec, "inbox").size() == 1; }));
    // The reply through the app, so that the recipient stays in its field.
    pol.show(&Phone::fill_messages);
    auto fields = test::fields_of(*pol.host.content);
    ASSERT_EQ(fields.size(), 2u);
    fields[0]->set_text("Ana_Souza");
    fields[1]->set_text("A caminho. Cinco minutos.");
    test::find_button(*pol.host.content, "Enviar")->pressed.emit();
    ASSERT_TRUE(both([&] { return json_at(pol.rec, "inbox").size() == 2; }));
    ana.host.request(Json{{"a", "tweet"}, {"text", "Trânsito parado na avenida da praia"}});
    ASSERT_TRUE(both([&] { return json_at(ana.rec, "feed").size() == 1; }));
    pol.host.request(
        Json{{"a", "tweet"},
             {"text", "Blitz na saída da cidade hoje à noite. Tenham os documentos em mãos."}});
    ASSERT_TRUE(both([&] { return json_at(pol.rec, "feed").size() == 2; }));
    pol.net.send_chat("/multar Ana_Souza 300 Estacionar na calçada");
    ASSERT_TRUE(both([&] { return pol.saw("Multa de $ 300 aplicada a Ana Souza."); }));
    const int before = pol.records;
    pol.host.request(Json{{"a", "mdt"}, {"name", "Ana_Souza"}});
    ASSERT_TRUE(both([&] { return pol.records > before; }));

    for (glm::vec2 screen : {glm::vec2(1280, 720), glm::vec2(2400, 1080)}) {
        const float s = ui_scale(screen);
        for (const Shot& shot : SHOTS) {
            SCOPED_TRACE(shot.kind);
            Game().account = pol.rec;
            SceneTree tree;
            Node* root = tree.set_root(std::make_unique<RenderWorld>("Game"));
            auto* layer = root->emplace<CanvasLayer>(24, "Systems");
            layer->set_content_scale(s);
            auto* overlay = layer->emplace<Control>("Overlay");
            overlay->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
            overlay->mouse_filter = MouseFilter::Ignore;
            Control* panel = nullptr;
            if (!shot.fill) {
                panel = pol.phone.build_phone(*overlay);
            } else {
                PanelCard card = PanelWidgets::_card(*overlay, shot.title, shot.subtitle,
                                                     ProfileStore::fmt(Game().money()), [] {});
                (pol.phone.*shot.fill)(*card.content);
                panel = card.root;
            }
            ASSERT_NE(panel, nullptr);
            Viewport vp(int(screen.x), int(screen.y), false);
            vp.clear_color = {0.32f, 0.42f, 0.50f, 1};  // a daylight street stands behind
            for (int pass = 0; pass < 3; ++pass)        // wrapped labels settle on the second pass
                layer->layout(screen);
            vp.canvas.clear();
            layer->draw(vp.canvas);
            device_->begin_frame();
            device_->render(vp);
            device_->end_frame();
            Image img;
            ASSERT_TRUE(device_->read_pixels(vp, img));
            const std::string name =
                fmt::format("phone_{}_{}x{}.png", shot.kind, int(screen.x), int(screen.y));
            std::filesystem::create_directories(scratch_dir() + "/shots");
            write_png(img, scratch_dir() + "/shots/" + name);
            if (const char* dir = std::getenv("VELMORA_SHOT_DIR")) {
                std::filesystem::create_directories(dir);
                write_png(img, std::string(dir) + "/" + name);
            }

            if (!shot.fill) {
                // The body at the right edge, dark, centred vertically; the street dimmed left
                // of it; the first app's button in the accent colour.
                const float right = screen.x - Phone::EDGE_MARGIN * s;
                const glm::vec3 inside = px(img, {right - 40 * s, screen.y * 0.5f + 200 * s});
                EXPECT_LT(inside.r + inside.g + inside.b, 0.25f);
                const glm::vec3 street = px(img, {screen.x * 0.25f, screen.y * 0.5f});
                EXPECT_NEAR(street.b, 0.50f * 0.65f, 0.05f);
                EXPECT_TRUE(near_colour(px(img, {right + 4 * s, screen.y * 0.5f}),
                                        Color(0.32f * 0.65f, 0.42f * 0.65f, 0.50f * 0.65f), 0.05f));
                auto* first = dynamic_cast<Control*>(panel->find_child("mensagens", true));
                ASSERT_NE(first, nullptr);
                // global_rect() is in window pixels: the layer scale included.
                const Rect2 r = first->child(0)
                                    ? static_cast<Control*>(first->child(0))->global_rect()
                                    : Rect2();
                const glm::vec3 app = px(img, r.position + glm::vec2(6, 28) * s);
                EXPECT_TRUE(near_colour(app, CustomMenu::JRED, 0.08f))
                    << r.position.x << "," << r.position.y << ": " << app.r << " " << app.g << " "
                    << app.b;
            }
        }
    }
    pol.net.set_local_player(nullptr);
}

}  // namespace
}  // namespace vel
