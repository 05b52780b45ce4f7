// Houses and the chest against the real game server on loopback: two players at a door, one
// buys the house and the other sees it taken; items go into the vault and the chest and come
// back, adding up; a refused purchase changes nothing; the sale gives half the price back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "engine/physics/physics_world.h"
#include "engine/ui/label_3d.h"
#include "game/core/profile.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/records/account.h"
#include "game/systems/houses.h"
#include "game/systems/panel_widgets.h"
#include "tests/game/net/server_fixture.h"
#include "tests/game/systems/panel_fixture.h"

using namespace vel;
using namespace vel::test;

namespace {

// The economy file the loopback server was started with: the client reads the same catalogue.
Json server_economy(const std::string& scratch_name) {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    std::filesystem::path p = s ? s : std::filesystem::temp_directory_path() / "velmora-server";
    std::ifstream in(p / scratch_name / "economy.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return parse_json(ss.str());
}

// One player of the test: a session of its own, a body standing somewhere, a panel host and the
// houses part. Both sessions write the process's one account record, so each keeps its own
// copy and puts it back before its panels are built.
struct Citizen {
    PhysicsWorld physics;
    Player body{physics};
    NetSession net;
    TestHost host;
    Houses houses{host};
    Json record = Json::object();
    int records = 0;
    std::vector<std::pair<int, std::string>> notices;

    Citizen(const std::string& name, glm::vec3 at, const Json& eco, uint16_t port) {
        net.device_token = [name] {
            std::string t = "tok-" + name;
            t.resize(48, '0');
            return t;
        };
        net.account_changed.connect([this](const Json&) {
            record = Game().account;
            ++records;
        });
        net.notice.connect([this](uint8_t k, const std::string& t) { notices.push_back({k, t}); });
        host.session = &net;
        host.player_ = &body;
        houses.setup(eco);
        body.teleport(at);
        net.set_local_player(&body);
        net.join("127.0.0.1", port, name);
    }
    ~Citizen() { net.set_local_player(nullptr); }
    // Makes this player's record the one the panels read.
    void mine() { Game().account = record; }
    const Json& items() const { return json_at(record, "items"); }
    const Json& vault() const { return json_at(json_at(record, "house"), "vault"); }
    int64_t wallet() const { return json_int(record, "wallet", -1); }
};

bool pump(std::vector<Citizen*> who, const std::function<bool()>& cond, double timeout_s) {
    using clock = std::chrono::steady_clock;
    const auto until = clock::now() + std::chrono::duration<double>(timeout_s);
    auto last = clock::now();
    while (!cond()) {
        if (clock::now() > until) return false;
        const auto now = clock::now();
        for (Citizen* c : who)
            c->net.update(std::chrono::duration<double>(now - last).count());
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    return true;
}
void wait(std::vector<Citizen*> who, double seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    pump(
        who,
        [&] {
            return std::chrono::steady_clock::now() - t0 > std::chrono::duration<double>(seconds);
        },
        seconds + 1);
}

// The button of a row under a section's caption ("Mochila  →  guardar"...) whose text is
// row_text, in the panel the host's content column holds.
Button* row_button(TestHost& host, const std::string& caption, const std::string& row_text,
                   const std::string& button) {
    std::string section;
    for (const auto& child : host.content->children()) {
        if (auto* l = dynamic_cast<Label*>(child.get())) section = l->text();
        auto* box = dynamic_cast<PanelBox*>(child.get());
        if (box && section == caption && has_text(*box, row_text)) return find_button(*box, button);
    }
    return nullptr;
}

void show_vault(Citizen& c) {
    c.mine();
    c.host.clear_content();
    c.houses.fill_vault(*c.host.content);
}
void show_chest(Citizen& c) {
    c.mine();
    c.host.clear_content();
    c.houses.fill_chest(*c.host.content);
}

// Presses a button and waits for the record that answers it.
bool press_and_wait(std::vector<Citizen*> all, Button* b, const std::function<bool()>& done) {
    if (!b) return false;
    b->pressed.emit();
    return pump(all, done, 5);
}

}  // namespace

TEST(HousesServer, BuyStoreTakeAndSellAHouseWithAnotherPlayerWatching) {
    LoopbackServer server("houses-loop");
    Game().start();
    const Json eco = server_economy("houses-loop");
    ASSERT_TRUE(eco.is_object());
    Game().eco = eco;
    // The fixture's first house: "h1" at (-40, 30, 40), level 1 for $ 1.000, a 20 kg vault.
    const glm::vec3 door{-40, 30, 40};
    Citizen ana("Ana_Souza", door + glm::vec3(1, 0, 0), eco, server.port());
    Citizen bruno("Bruno_Lima", door + glm::vec3(0, 0, 1.5f), eco, server.port());
    std::vector<Citizen*> all{&ana, &bruno};
    ASSERT_TRUE(pump(
        all, [&] { return ana.records > 0 && bruno.records > 0; }, 8));
    wait(all, 0.5);  // both positions reach the server

    // At the door, for sale: the label gives the price and the button buys.
    ana.mine();
    ASSERT_TRUE(ana.houses.scan());
    ASSERT_EQ(ana.houses.nearest(), 0);
    ASSERT_TRUE(ana.houses.has_label(0));
    EXPECT_EQ(ana.houses.label(0)->text(), "Casa nível 1 à venda\n$ 1.000");
    HBoxContainer row;
    ASSERT_TRUE(ana.houses.add_buttons(row));
    Button* buy = find_button(row, "Comprar casa ($ 1.000)");
    ASSERT_NE(buy, nullptr);
    const int64_t start = ana.wallet();
    ASSERT_TRUE(press_and_wait(all, buy, [&] {
        return json_str(json_at(ana.record, "houses_owned"), "h1") == "Ana_Souza" &&
               json_str(json_at(bruno.record, "houses_owned"), "h1") == "Ana_Souza";
    }));
    EXPECT_EQ(ana.wallet(), start - 1000);
    EXPECT_EQ(json_str(json_at(ana.record, "house"), "id"), "h1");
    ana.mine();
    ana.houses.refresh_labels();
    EXPECT_EQ(ana.houses.label(0)->text(), "Casa de Ana Souza");
    HBoxContainer owner_row;
    ASSERT_TRUE(ana.houses.add_buttons(owner_row));
    EXPECT_EQ(texts_of(owner_row), (std::vector<std::string>{"Cofre", "Vender casa (50%)"}));

    // The other player sees it taken, gets no buttons, and a purchase he forces is refused
    // with the server's notice, changing nothing.
    bruno.mine();
    ASSERT_TRUE(bruno.houses.scan());
    EXPECT_EQ(bruno.houses.label(0)->text(), "Casa de Ana Souza");
    HBoxContainer none;
    EXPECT_FALSE(bruno.houses.add_buttons(none));
    const int64_t bruno_wallet = bruno.wallet();
    bruno.host.request({{"a", "house_buy"}, {"id", "h1"}});
    ASSERT_TRUE(pump(
        all, [&] { return !bruno.notices.empty(); }, 5));
    EXPECT_EQ(bruno.notices.back(),
              (std::pair<int, std::string>{proto::NOTICE_ERROR, "Essa casa já tem dono."}));
    EXPECT_EQ(bruno.wallet(), bruno_wallet);

    // Into the vault: all the water, then the document; the backpack and the vault add up.
    const int64_t water = bag_count(ana.items(), "agua");
    ASSERT_GE(water, 2);
    show_vault(ana);
    EXPECT_TRUE(has_text(*ana.host.content, "0.0 / 20 kg"));
    ASSERT_TRUE(press_and_wait(
        all, row_button(ana.host, "Mochila  →  guardar", fmt::format("{}x Água", water), "Tudo"),
        [&] { return bag_count(ana.vault(), "agua") == water; }));
    EXPECT_EQ(bag_count(ana.items(), "agua"), 0);
    show_vault(ana);
    ASSERT_TRUE(press_and_wait(all, row_button(ana.host, "Mochila  →  guardar", "1x RG", "1"),
                               [&] { return bag_count(ana.vault(), "identity") == 1; }));
    EXPECT_EQ(bag_count(ana.items(), "identity"), 0);
    show_vault(ana);
    EXPECT_TRUE(has_text(*ana.host.content, fmt::format("{:.1f} / 20 kg", 0.5 * double(water))));
    const auto full = texts_of(*ana.host.content);
    EXPECT_EQ(std::count(full.begin(), full.end(), "Vazio."), 1);  // the backpack's side

    // A full vault's sale is refused, and nothing moves.
    ana.notices.clear();
    ana.host.request({{"a", "house_sell"}, {"id", "h1"}});
    ASSERT_TRUE(pump(
        all, [&] { return !ana.notices.empty(); }, 5));
    EXPECT_EQ(ana.notices.back().second, "Esvazie o cofre antes de vender a casa.");
    EXPECT_EQ(json_str(json_at(ana.record, "house"), "id"), "h1");

    // Back out: one water, then the rest, then the document.
    ASSERT_TRUE(press_and_wait(
        all, row_button(ana.host, "Cofre  →  pegar", fmt::format("{}x Água", water), "1"),
        [&] { return bag_count(ana.items(), "agua") == 1; }));
    EXPECT_EQ(bag_count(ana.vault(), "agua") + bag_count(ana.items(), "agua"), water);
    show_vault(ana);
    ASSERT_TRUE(
        press_and_wait(all,
                       row_button(ana.host, "Cofre  →  pegar", fmt::format("{}x Água", water - 1),
                                  water - 1 == 1 ? "1" : "Tudo"),
                       [&] { return bag_count(ana.items(), "agua") == water; }));
    show_vault(ana);
    ASSERT_TRUE(press_and_wait(all, row_button(ana.host, "Cofre  →  pegar", "1x RG", "1"),
                               [&] { return bag_count(ana.items(), "identity") == 1; }));
    show_vault(ana);
    EXPECT_TRUE(has_text(*ana.host.content, "0.0 / 20 kg"));

    // The sale: half the price back, the house free again for everyone.
    ana.mine();
    HBoxContainer sell_row;
    ana.houses.scan();
    ASSERT_TRUE(ana.houses.add_buttons(sell_row));
    ASSERT_TRUE(press_and_wait(all, find_button(sell_row, "Vender casa (50%)"), [&] {
        return json_at(ana.record, "houses_owned").count("h1") == 0 &&
               json_at(bruno.record, "houses_owned").count("h1") == 0;
    }));
    EXPECT_EQ(ana.wallet(), start - 1000 + 500);
    ana.mine();
    ana.houses.refresh_labels();
    EXPECT_EQ(ana.houses.label(0)->text(), "Casa nível 1 à venda\n$ 1.000");
    show_vault(ana);
    EXPECT_EQ(texts_of(*ana.host.content), std::vector<std::string>{"Você não tem casa."});
    EXPECT_EQ(bruno.wallet(), bruno_wallet);
}

TEST(HousesServer, TheChestTakesAndGivesBack) {
    LoopbackServer server("houses-chest");
    Game().start();
    const Json eco = server_economy("houses-chest");
    Game().eco = eco;
    // The fixture's chest spot stands at (60, 30, 20).
    Citizen lia("Lia_Costa", {60, 30, 21}, eco, server.port());
    std::vector<Citizen*> all{&lia};
    ASSERT_TRUE(pump(
        all, [&] { return lia.records > 0; }, 8));
    wait(all, 0.5);

    const int64_t water = bag_count(lia.items(), "agua");
    ASSERT_GE(water, 2);
    show_chest(lia);
    EXPECT_TRUE(has_text(*lia.host.content, "0.0 / 100 kg"));
    ASSERT_TRUE(press_and_wait(
        all,
        row_button(lia.host, "Mochila  →  guardar no baú", fmt::format("{}x Água", water), "Tudo"),
        [&] { return bag_count(json_at(lia.record, "chest"), "agua") == water; }));
    EXPECT_EQ(bag_count(lia.items(), "agua"), 0);
    show_chest(lia);
    EXPECT_TRUE(has_text(*lia.host.content, fmt::format("{:.1f} / 100 kg", 0.5 * double(water))));
    EXPECT_TRUE(has_text(*lia.host.content, fmt::format("{}x Água", water)));

    ASSERT_TRUE(press_and_wait(
        all, row_button(lia.host, "Baú  →  pegar", fmt::format("{}x Água", water), "1"),
        [&] { return bag_count(lia.items(), "agua") == 1; }));
    EXPECT_EQ(bag_count(json_at(lia.record, "chest"), "agua") + bag_count(lia.items(), "agua"),
              water);

    // Too far from the chest: the server's notice, and the record stays as it was.
    const Json before = lia.record;
    lia.body.teleport({60, 30, 60});
    wait(all, 1.0);
    lia.notices.clear();
    show_chest(lia);
    row_button(lia.host, "Mochila  →  guardar no baú", "1x Água", "1")->pressed.emit();
    ASSERT_TRUE(pump(
        all, [&] { return !lia.notices.empty(); }, 5));
    EXPECT_EQ(lia.notices.back(),
              (std::pair<int, std::string>{proto::NOTICE_ERROR, "Você precisa estar no baú."}));
    EXPECT_EQ(json_at(lia.record, "chest"), json_at(before, "chest"));
    EXPECT_EQ(lia.items(), json_at(before, "items"));
}
