// The money panels against the real game server on loopback: one player walks from the store to
// the bank, the dealer, the paint shop and the garage, pressing the panels' buttons; a second
// player receives a transfer. After each answer the record is what the server's rules make of
// it, and money adds up across both players. The car taken out of the garage stands beside the
// player through Driving and goes away when put back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "engine/os/files.h"
#include "game/net/net.h"
#include "game/records/account.h"
#include "game/systems/commerce.h"
#include "tests/game/net/server_fixture.h"
#include "tests/game/systems/commerce_scene.h"
#include "tests/game/systems/panel_fixture.h"

namespace vel {
namespace {

using namespace std::chrono_literals;

// A session with its own device token and the last record and notices it received. Every
// session of the process stores its records in Game().account, so each keeps its own copy.
struct Client {
    NetSession net;
    Json rec = Json::object();
    int records = 0;
    std::vector<std::pair<int, std::string>> notices;
    std::function<void(const Json& fx)> on_effects;

    explicit Client(char token) {
        net.device_token = [token] { return std::string(48, token); };
        net.account_changed.connect([this](const Json& fx) {
            rec = Game().account;
            ++records;
            if (on_effects) on_effects(fx);
        });
        net.notice.connect([this](uint8_t k, const std::string& t) { notices.push_back({k, t}); });
    }
    int64_t wallet() const { return account_wallet(rec); }
    int64_t bank() const { return account_bank(rec); }
};

class CommerceServer : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<test::LoopbackServer>("commerce-server");
        Game().start();
        // The client reads the same economy file as the server.
        const char* scratch = std::getenv("VELMORA_TEST_SCRATCH");
        ASSERT_NE(scratch, nullptr);
        auto text = os::read_file(std::string(scratch) + "/commerce-server/economy.json");
        ASSERT_TRUE(text);
        Game().eco = parse_json(*text);
        ASSERT_TRUE(Game().eco.is_object());
    }
    void TearDown() override {
        for (Client* c : {&ana, &bruno}) {
            c->net.set_local_player(nullptr);
            c->net.leave();
        }
        Game().start();
    }

    // Updates the sessions until cond holds or the time is up.
    bool pump(const std::function<bool()>& cond, std::chrono::duration<double> limit = 5s) {
        auto until = std::chrono::steady_clock::now() + limit;
        auto last = std::chrono::steady_clock::now();
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until) return false;
            const auto now = std::chrono::steady_clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            for (Client* c : {&ana, &bruno})
                c->net.update(dt);
            std::this_thread::sleep_for(4ms);
        }
        return true;
    }
    void wait(std::chrono::duration<double> t) {
        auto until = std::chrono::steady_clock::now() + t;
        pump([&] { return std::chrono::steady_clock::now() > until; }, t + 1s);
    }
    bool join(Client& c, const std::string& name) {
        c.net.join("127.0.0.1", server->port(), name);
        return pump([&] { return c.records > 0; });
    }
    // Walks Ana to a spot; the server moves her trusted position at its bounded speed.
    void go(glm::vec3 spot) {
        scene.person->teleport(spot);
        wait(1.2s);
    }
    // Builds one of Ana's panels from her record.
    void show(void (*fill)(PanelHost&, VBoxContainer&), const std::string& kind,
              const std::string& arg = "") {
        Game().account = ana.rec;
        host.open(kind, arg);
        host.clear_content();
        fill(host, *host.content);
    }
    // Presses a button of the panel and waits for the server's notice and, when the request
    // succeeds, the record after it. The notice is returned.
    std::pair<int, std::string> press(const std::string& text, size_t nth = 0, bool ok = true) {
        Button* b = test::find_button(*host.content, text, nth);
        EXPECT_NE(b, nullptr) << text;
        if (!b) return {};
        const size_t notices = ana.notices.size();
        const int records = ana.records;
        b->pressed.emit();
        EXPECT_TRUE(pump([&] { return ana.notices.size() > notices; })) << text;
        if (ok) {
            EXPECT_TRUE(pump([&] { return ana.records > records; })) << text;
        } else {
            wait(0.3s);
        }
        if (ana.notices.size() <= notices) return {};
        const auto n = ana.notices[notices];
        EXPECT_EQ(n.first, ok ? proto::NOTICE_OK : proto::NOTICE_ERROR) << n.second;
        if (!ok) {
            EXPECT_EQ(ana.records, records) << "a refusal changed the record";
        }
        return n;
    }

    std::unique_ptr<test::LoopbackServer> server;
    Client ana{'a'}, bruno{'b'};
    test::CarScene scene{30.0f, {40, 30, 0}};  // the fixture's city stands at y = 30
    test::TestHost host;
};

TEST_F(CommerceServer, StoreBankDealerPaintAndGarage) {
    host.session = &ana.net;
    host.driving_ = scene.driving;
    host.gps_ = scene.gps;
    // The server's effects reach the vehicle effects as the panel host applies them.
    ana.on_effects = [&](const Json& fx) {
        if (fx.contains("vehicle_out"))
            commerce::vehicle_out(host, json_int(fx, "vehicle_out", -1));
        if (fx.contains("vehicle_in")) commerce::vehicle_in(host, json_int(fx, "vehicle_in", -1));
    };
    ana.net.set_local_player(scene.person);
    ASSERT_TRUE(join(ana, "Ana_Souza"));
    ASSERT_EQ(ana.wallet(), 5000);
    ASSERT_EQ(ana.bank(), 10000);
    wait(0.5s);  // the server takes the position at the store

    // The store: sandwiches are out of stock past 3, water and a radio are bought.
    show(commerce::fill_shop, "loja", "departamento");
    press("x5", 1, false);
    EXPECT_EQ(ana.wallet(), 5000);
    press("Comprar", 0);  // water, $ 10
    EXPECT_EQ(ana.wallet(), 4990);
    EXPECT_EQ(bag_count(json_at(ana.rec, "items"), "agua"), 3);
    press("Comprar", 2);  // the radio, $ 100
    EXPECT_EQ(ana.wallet(), 4890);
    EXPECT_EQ(bag_count(json_at(ana.rec, "items"), "radio"), 1);

    // The bank: a quick amount deposited.
    go({0, 30, 0});
    show(commerce::fill_bank, "banco");
    EXPECT_TRUE(test::has_text(*host.content, "$ 10.000"));
    test::find_button(*host.content, "$ 1.000")->pressed.emit();  // fills the field only
    press("Depositar");
    EXPECT_EQ(ana.wallet(), 3890);
    EXPECT_EQ(ana.bank(), 11000);
    show(commerce::fill_bank, "banco");
    EXPECT_TRUE(test::has_text(*host.content, "$ 11.000"));
    EXPECT_TRUE(test::has_text(*host.content, "$ 3.890"));

    // A transfer to a second player, typed with blanks around the name; money adds up.
    ASSERT_TRUE(join(bruno, "Bruno_Lima"));
    const int64_t before = ana.bank() + bruno.bank();
    const int bruno_records = bruno.records;
    Game().account = ana.rec;
    auto fields = test::fields_of(*host.content);
    ASSERT_EQ(fields.size(), 2u);
    fields[0]->set_text("2500");
    fields[1]->set_text("  Bruno_Lima  ");
    press("Transferir");
    EXPECT_EQ(ana.bank(), 8500);
    ASSERT_TRUE(pump([&] { return bruno.records > bruno_records; }));
    EXPECT_EQ(bruno.bank(), 12500);
    EXPECT_EQ(ana.bank() + bruno.bank(), before);
    EXPECT_EQ(ana.wallet(), 3890);
    // Nobody of that name: refused, nothing moves.
    fields[1]->set_text("Ninguem_Aqui");
    press("Transferir", 0, false);
    EXPECT_EQ(ana.bank(), 8500);
    // Cash for the car.
    fields[0]->set_text("5000");
    press("Sacar");
    EXPECT_EQ(ana.wallet(), 8890);
    EXPECT_EQ(ana.bank(), 3500);

    // The dealer: a black Gol for $ 3.000 goes to the garage.
    go({40, 30, 40});
    show(commerce::fill_dealer, "concessionaria");
    press("Preto");
    EXPECT_EQ(ana.wallet(), 5890);
    const Json& cars = commerce::account_list(ana.rec, "vehicles");
    ASSERT_EQ(cars.size(), 1u);
    EXPECT_EQ(json_str(cars[0], "model"), "gol");
    EXPECT_EQ(json_int(cars[0], "paint", -1), 1);
    EXPECT_FALSE(json_bool(cars[0], "out", true));
    const std::string plate = json_str(cars[0], "plate");
    EXPECT_FALSE(plate.empty());

    // The paint shop: the current colour again is refused, blue costs $ 2.000.
    go({20, 30, 60});
    show(commerce::fill_paint, "pintura");
    EXPECT_TRUE(test::has_text(*host.content, "Gol  •  placa " + plate));
    // The swatches are the buttons without a text.
    ASSERT_NE(test::find_button(*host.content, "", 2), nullptr);
    EXPECT_EQ(test::find_button(*host.content, "", 1)->name(), "Current");
    press("", 1, false);
    press("", 2);
    EXPECT_EQ(json_int(commerce::account_list(ana.rec, "vehicles")[0], "paint", -1), 2);
    EXPECT_EQ(ana.wallet(), 3890);

    // The garage: out beside the player in blue, found on the GPS, and put away again.
    go({0, 30, 40});
    show(commerce::fill_garage, "garagem");
    EXPECT_TRUE(test::has_text(*host.content, "Placa " + plate + "  •  Guardado"));
    press("Retirar");
    EXPECT_TRUE(json_bool(commerce::account_list(ana.rec, "vehicles")[0], "out"));
    ASSERT_EQ(scene.driving->owned.count(0), 1u);
    Vehicle* car = scene.driving->owned.at(0);
    EXPECT_LT(glm::distance(car->global_position(), scene.person->global_position()), 8.0f);
    EXPECT_NEAR(glm::distance(car->paint(), glm::vec3(0.1f, 0.3f, 0.6f)), 0.0f, 1e-5f);
    show(commerce::fill_garage, "garagem");
    EXPECT_TRUE(test::has_text(*host.content, "Placa " + plate + "  •  Na rua"));
    ASSERT_NE(test::find_button(*host.content, "Localizar"), nullptr);
    test::find_button(*host.content, "Localizar")->pressed.emit();
    EXPECT_TRUE(scene.gps->has_waypoint);
    press("Guardar");
    EXPECT_FALSE(json_bool(commerce::account_list(ana.rec, "vehicles")[0], "out", true));
    EXPECT_TRUE(scene.driving->owned.empty());
    // The money of both players: nothing was created or lost on the way.
    EXPECT_EQ(ana.wallet() + ana.bank() + bruno.wallet() + bruno.bank(),
              5000 + 10000 + 5000 + 10000 - 10 - 100 - 3000 - 2000);
}

}  // namespace
}  // namespace vel
