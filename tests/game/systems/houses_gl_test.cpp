// Houses through the GL device under the offscreen driver, filled from a real server's records:
// a door in the street with its floating label and the button row (for sale, then the owner's),
// and the vault and chest cards over the street, at 1280 x 720 and on a 2400 x 1080 phone.
// Pictures go to the scratch folder and to VELMORA_SHOT_DIR when set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "engine/core/args.h"
#include "engine/image/image_decode.h"
#include "engine/image/png_write.h"
#include "engine/input/input.h"
#include "engine/os/files.h"
#include "engine/physics/physics_world.h"
#include "engine/render/material.h"
#include "engine/render/render_nodes.h"
#include "engine/render/viewport.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label_3d.h"
#include "game/core/asset_path.h"
#include "game/custom/custom_menu.h"
#include "game/custom/ui_kit.h"
#include "game/player/player.h"
#include "game/player/ui_draw.h"
#include "game/records/account.h"
#include "game/systems/houses.h"
#include "game/systems/panel_widgets.h"
#include "tests/engine/render/gl_suite.h"
#include "tests/engine/render/test_scene.h"
#include "tests/game/net/server_fixture.h"
#include "tests/game/systems/panel_fixture.h"
#include "tools/artgen/art_sets.h"
#include "tools/artgen/output.h"

namespace vel {
namespace {

std::string scratch_dir() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    return s ? s : (std::filesystem::temp_directory_path() / "velmora-houses").string();
}

Json read_json(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return parse_json(ss.str());
}

// Fonts from the system's font packages and the item icons of the packaged catalogue, written
// by the art generator into the test's own resources and asset root.
void generated_art() {
    namespace fs = std::filesystem;
    const std::string res = scratch_dir() + "/res/", assets = scratch_dir() + "/assets/";
    fs::remove_all(res);
    fs::remove_all(assets);
    fs::create_directories(res);
    for (const char* part : {"shaders", "config"})
        fs::create_directory_symlink(std::string(VELMORA_SOURCE_DIR) + "/res/" + part, res + part);
    art::Output out(assets, res);
    art::copy_fonts(out, "/usr/share/fonts");
    art::make_icon_art(out,
                       read_json(std::string(VELMORA_SOURCE_DIR) + "/res/config/economy.json"));
    ASSERT_EQ(out.error(), "");
    setenv("VELMORA_ASSET_ROOT", assets.c_str(), 1);
    setenv("VELMORA_RES_DIR", res.c_str(), 1);
    AssetPath::reset();
    UIKit::reset();
}

// The test host with item icons decoded like the game's: once per item, failures kept.
class IconHost : public test::TestHost {
  public:
    TextureRef _item_icon(const std::string& id) override {
        auto [it, fresh] = icons_.try_emplace(id);
        if (!fresh) return it->second;
        const std::string rel = json_str(profile().item(id), "icon");
        if (rel.empty()) return nullptr;
        if (auto bytes = os::read_file(AssetPath::p(rel))) {
            const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
            if (auto img = decode_webp({data, bytes->size()}))
                it->second = std::make_shared<Texture>(std::move(*img));
        }
        return it->second;
    }

  private:
    std::map<std::string, TextureRef> icons_;
};

struct Street {
    PhysicsWorld physics;
    SceneTree tree;
    RenderWorld* world = nullptr;
    Player* player = nullptr;
    CanvasLayer* layer = nullptr;
    Control* overlay = nullptr;
    std::map<int, std::unique_ptr<Viewport>> viewports;

    Street() {
        Args::set(std::vector<std::string>{});
        Input::get().reset();
        world = static_cast<RenderWorld*>(tree.set_root(std::make_unique<RenderWorld>("Game")));
        test::add_daylight(*world);
        StandardMaterialParams gp;
        gp.albedo = {0.33f, 0.33f, 0.35f, 1};
        gp.roughness = 0.95f;
        auto* ground = world->emplace<MeshInstance3D>("Road");
        ground->mesh = test::make_ground(make_standard_material(gp), 200.0f, 0.0f, 8);
        ground->set_position({0, 30, 0});
        player = world->emplace<Player>(physics);
        layer = world->emplace<CanvasLayer>(24, "Systems");
        overlay = layer->emplace<Control>("Overlay");
        overlay->set_anchors_and_offsets_preset(LayoutPreset::FullRect);
        overlay->mouse_filter = MouseFilter::Ignore;
    }
    ~Street() { Input::get().reset(); }

    // A house front: painted walls, a roof and a dark door, with the door point at `door`.
    void house(glm::vec3 door, glm::vec4 paint) {
        StandardMaterialParams wp, rp, dp;
        wp.albedo = paint;
        rp.albedo = {0.45f, 0.22f, 0.18f, 1};
        dp.albedo = {0.25f, 0.16f, 0.10f, 1};
        auto* b = world->emplace<MeshInstance3D>("House");
        b->mesh = test::make_building(make_standard_material(wp), make_standard_material(rp),
                                      {3.5f, 1.6f, 3.0f});
        b->set_position(door + glm::vec3(0, 0, -3.4f));
        auto* d = world->emplace<MeshInstance3D>("Door");
        d->mesh = test::make_building(make_standard_material(dp), make_standard_material(dp),
                                      {0.55f, 1.05f, 0.05f});
        d->set_position(door + glm::vec3(0, 0, -0.38f));
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            tree.process(1.0 / 60.0);
            tree.flush_deletions();
        }
    }
    Image render(RenderDevice& device, glm::vec2 size, const std::string& name) {
        auto& vp = viewports[int(size.x)];
        if (!vp) vp = std::make_unique<Viewport>(int(size.x), int(size.y));
        vp->clear_color = {0.55f, 0.70f, 0.88f, 1.0f};
        world->viewport = vp.get();
        vp->scene = &world->scene();
        layer->set_content_scale(ui_scale(size));
        Image img = test::render_passes(tree, *world, *vp, device, size, 2);
        save(img, name);
        return img;
    }
    static void save(const Image& img, const std::string& name) {
        const std::string dir = scratch_dir() + "/shots";
        std::filesystem::create_directories(dir);
        write_png(img, dir + "/" + name);
        if (const char* shots = std::getenv("VELMORA_SHOT_DIR")) {
            std::filesystem::create_directories(shots);
            write_png(img, std::string(shots) + "/" + name);
        }
    }
};

// The door buttons as the panel host lays them out: a row centred near the bottom, 12 px apart.
HBoxContainer* door_row(Street& st, Houses& houses) {
    while (st.overlay->child_count() > 0)
        st.overlay->remove_child(st.overlay->child(0));
    auto* row = st.overlay->emplace<HBoxContainer>("SpotButtons");
    row->separation = 12;
    if (!houses.add_buttons(*row)) return row;
    const glm::vec2 size = row->get_minimum_size();
    UIKit::place(*row, 0.5f, 1.0f, {-size.x / 2, -size.y - 90}, size);
    return row;
}

PanelCard card(Street& st, const std::string& title, const std::string& subtitle) {
    while (st.overlay->child_count() > 0)
        st.overlay->remove_child(st.overlay->child(0));
    return PanelWidgets::_card(*st.overlay, title, subtitle, ProfileStore::fmt(Game().money()), {});
}

bool near(const uint8_t* p, const Color& c, int tol) {
    return std::abs(p[0] - int(c.r * 255)) < tol && std::abs(p[1] - int(c.g * 255)) < tol &&
           std::abs(p[2] - int(c.b * 255)) < tol;
}

// Pixels of the labels' pale green (brighter green than red and blue, light) in a box.
int label_pixels(const Image& img, Rect2 box) {
    int n = 0;
    for (int y = int(box.position.y); y < int(box.end().y); ++y)
        for (int x = int(box.position.x); x < int(box.end().x); ++x) {
            const uint8_t* p = img.at(x, y);
            if (p[1] > 200 && p[0] > 170 && p[0] < p[1] - 15 && p[2] < p[1] - 8) ++n;
        }
    return n;
}

// Light pixels of the text of the first label with that text: it is drawn, not just there.
int text_pixels(const Image& img, Node& n, const std::string& text) {
    std::function<Label*(Node&)> find = [&](Node& x) -> Label* {
        if (auto* l = dynamic_cast<Label*>(&x); l && l->text() == text) return l;
        for (const auto& c : x.children())
            if (Label* l = find(*c)) return l;
        return nullptr;
    };
    Label* l = find(n);
    if (!l) return -1;
    const Rect2 r = l->global_rect();
    int count = 0;
    for (int y = int(r.position.y); y < int(r.end().y); ++y)
        for (int x = int(r.position.x); x < int(std::min(r.end().x, float(img.width))); ++x)
            if (img.at(x, y)[0] > 200 && img.at(x, y)[1] > 200) ++count;
    return count;
}

// The centre of the first button with that text, in window pixels.
glm::vec2 centre_of(Node& n, const std::string& text) {
    Button* b = test::find_button(n, text);
    if (!b) return {-1, -1};
    const Rect2 r = b->global_rect();
    return r.position + r.size * 0.5f;
}

class HousesGL : public test::GLSuite {
  protected:
    static void SetUpTestSuite() { open_gl("houses", 640, 360); }
};

TEST_F(HousesGL, DoorVaultAndChestFromARealServer) {
    generated_art();
    test::LoopbackServer server("houses-gl");
    Game().start();
    // The server's catalogue, with the packaged catalogue's icons for the items it shares.
    Json eco = read_json(scratch_dir() + "/houses-gl/economy.json");
    ASSERT_TRUE(eco.is_object());
    const Json packaged = read_json(std::string(VELMORA_SOURCE_DIR) + "/res/config/economy.json");
    for (auto it = eco["items"].begin(); it != eco["items"].end(); ++it) {
        const std::string icon = json_str(json_at(json_at(packaged, "items"), it.key()), "icon");
        if (!icon.empty()) it.value()["icon"] = icon;
    }
    Game().eco = eco;

    Street st;
    const glm::vec3 door{-40, 30, 40};                    // the fixture's "h1", level 1 for $ 1.000
    const glm::vec3 store{40, 30, 0}, chest{60, 30, 20};  // its department store and chest
    st.house(door, {0.86f, 0.74f, 0.52f, 1});
    st.house(door + glm::vec3(9, 0, 0), {0.55f, 0.72f, 0.80f, 1});
    st.house(chest, {0.75f, 0.55f, 0.62f, 1});
    IconHost host;
    NetSession net;
    host.session = &net;
    host.player_ = st.player;
    host.world_ = st.world;
    Houses houses(host);
    houses.setup(eco);
    st.player->teleport(store + glm::vec3(0, 0, 1));
    st.player->camera_yaw = 0.1f;
    net.set_local_player(st.player);
    net.device_token = [] { return std::string(48, 'e'); };
    int records = 0;
    net.account_changed.connect([&](const Json&) { ++records; });
    net.join("127.0.0.1", server.port(), "Ana_Souza");
    auto pump = [&](const std::function<bool()>& cond, double timeout) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until) return false;
            net.update(0.004);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        return true;
    };
    auto pause = [&](double s) {
        const auto t0 = std::chrono::steady_clock::now();
        pump(
            [&] {
                return std::chrono::steady_clock::now() - t0 > std::chrono::duration<double>(s);
            },
            s + 1);
    };
    // Presses the "1" button of the first row with that text and waits for the record.
    auto press_one = [&](VBoxContainer& content, const std::string& row_text) {
        Button* b = nullptr;
        for (const auto& child : content.children())
            if (!b && test::has_text(*child, row_text)) b = test::find_button(*child, "1");
        if (!b) return false;
        const int before = records;
        b->pressed.emit();
        return pump([&] { return records > before; }, 5);
    };
    auto water = [] { return bag_count(Game().items(), "agua"); };
    ASSERT_TRUE(pump([&] { return records > 0; }, 8));
    pause(0.5);
    // Five more waters from the store, so the panels show piles as well as single items.
    const int start_water = int(water());
    host.request({{"a", "buy"}, {"shop", "departamento"}, {"item", "agua"}, {"qty", 5}});
    ASSERT_TRUE(pump([&] { return water() == start_water + 5; }, 5));

    const std::vector<glm::vec2> sizes{{1280, 720}, {2400, 1080}};
    auto tag = [](glm::vec2 s) { return fmt::format("{}x{}", int(s.x), int(s.y)); };

    // The personal chest: a water and the document go in; the card shows both sides.
    st.player->teleport(chest + glm::vec3(0, 0, 2));
    pause(1.5);
    auto chest_card = [&] {
        PanelCard c = card(st, "Baú Pessoal", "Guarde itens com segurança");
        houses.fill_chest(*c.content);
        return c;
    };
    {
        PanelCard c = chest_card();
        ASSERT_TRUE(press_one(*c.content, fmt::format("{}x Água", water())));
    }
    {
        PanelCard c = chest_card();
        ASSERT_TRUE(press_one(*c.content, "1x RG"));
    }
    ASSERT_EQ(bag_count(json_at(Game().account, "chest"), "agua"), 1) << json_dump(Game().account);
    for (glm::vec2 size : sizes) {
        PanelCard c = chest_card();
        EXPECT_TRUE(test::has_text(*c.content, "0.5 / 100 kg"));
        EXPECT_TRUE(test::find_button(*c.content, "Tudo"));
        const Image img = st.render(*device_, size, "houses_chest_" + tag(size) + ".png");
        const Rect2 r = c.card->global_rect();
        EXPECT_LE(r.end().y, size.y) << tag(size);
        EXPECT_GT(text_pixels(img, *c.content, "1x RG"), 20) << tag(size);
        // The water's icon is drawn in its 40 px slot: not the row's flat background.
        auto* icon = dynamic_cast<Control*>(c.content->find_child("Icon", true));
        ASSERT_NE(icon, nullptr);
        const Rect2 ir = icon->global_rect();
        int coloured = 0;
        for (int y = int(ir.position.y); y < int(ir.end().y); y += 2)
            for (int x = int(ir.position.x); x < int(ir.end().x); x += 2) {
                const uint8_t* p = img.at(x, y);
                if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40) ++coloured;
            }
        EXPECT_GT(coloured, 10) << tag(size);
    }

    // At the door, for sale: the price over the door and the buy button.
    while (st.overlay->child_count() > 0)
        st.overlay->remove_child(st.overlay->child(0));
    st.player->teleport(door + glm::vec3(1.6f, 0, 2.0f));
    pause(3.0);
    houses.scan();
    ASSERT_EQ(houses.nearest(), 0);
    st.frames(2);
    for (glm::vec2 size : sizes) {
        door_row(st, houses);
        const Image img = st.render(*device_, size, "houses_door_for_sale_" + tag(size) + ".png");
        EXPECT_GT(label_pixels(img, {{size.x * 0.2f, 0}, {size.x * 0.6f, size.y * 0.55f}}), 100)
            << tag(size);
        const glm::vec2 c = centre_of(*st.overlay, "Comprar casa ($ 1.000)");
        ASSERT_GE(c.x, 0);
        EXPECT_TRUE(near(img.at(int(c.x), int(c.y) - 18), CustomMenu::JRED, 40)) << tag(size);
    }

    // Bought: the owner's name over the door, and the vault and sale buttons.
    Button* buy = test::find_button(*st.overlay, "Comprar casa ($ 1.000)");
    ASSERT_NE(buy, nullptr);
    buy->pressed.emit();
    ASSERT_TRUE(pump(
        [&] { return json_str(json_at(Game().account, "houses_owned"), "h1") == "Ana_Souza"; }, 5));
    houses.refresh_labels();
    st.frames(2);
    for (glm::vec2 size : sizes) {
        door_row(st, houses);
        const Image img = st.render(*device_, size, "houses_door_owner_" + tag(size) + ".png");
        EXPECT_TRUE(test::has_text(*st.overlay, "Vender casa (50%)"));
        const glm::vec2 c = centre_of(*st.overlay, "Cofre");
        ASSERT_GE(c.x, 0);
        EXPECT_TRUE(near(img.at(int(c.x), int(c.y) - 18), CustomMenu::JRED, 40)) << tag(size);
        const Rect2 row = static_cast<Control*>(st.overlay->child(0))->global_rect();
        EXPECT_LE(row.end().y, size.y);
        EXPECT_GE(row.position.x, 0);
    }

    // Two waters into the vault, one press at a time, from the vault card's own buttons.
    auto vault_card = [&] {
        PanelCard c = card(st, "Minha casa", "Cofre da casa");
        houses.fill_vault(*c.content);
        return c;
    };
    for (int i = 0; i < 2; ++i) {
        PanelCard c = vault_card();
        ASSERT_TRUE(press_one(*c.content, fmt::format("{}x Água", water()))) << i;
    }
    ASSERT_EQ(bag_count(json_at(json_at(Game().account, "house"), "vault"), "agua"), 2);
    for (glm::vec2 size : sizes) {
        PanelCard c = vault_card();
        EXPECT_TRUE(test::has_text(*c.content, "1.0 / 20 kg"));
        const Image img = st.render(*device_, size, "houses_vault_" + tag(size) + ".png");
        const Rect2 r = c.card->global_rect();
        EXPECT_GE(r.position.y, 0) << tag(size);
        EXPECT_LE(r.end().y, size.y) << tag(size);
        EXPECT_GT(text_pixels(img, *c.content, "2x Água"), 20) << tag(size);
        const glm::vec2 inside = r.position + glm::vec2(10, r.size.y - 10);
        EXPECT_TRUE(near(img.at(int(inside.x), int(inside.y)), CustomMenu::PAPER, 12)) << tag(size);
    }
    net.set_local_player(nullptr);
    net.leave();
}

}  // namespace
}  // namespace vel
