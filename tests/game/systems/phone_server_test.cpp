// The phone's apps against the real game server on loopback, two players in one process (each
// session with its own device token): a message reaching the other's inbox and the sender's
// pause the server keeps, a post in the feed, the police terminal answered for a police player
// and refused to a civilian, the backpack's use, give and drop adding up across the two, and a
// faction deposit that the other member sees.
#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"
#include "game/core/profile.h"
#include "game/net/net.h"
#include "game/player/player.h"
#include "game/systems/phone.h"
#include "tests/game/net/server_fixture.h"
#include "tests/game/systems/panel_fixture.h"
#include "tests/game/systems/phone_fixture.h"

namespace vel {
namespace {

using test::Citizen;
using test::find_button;
using test::has_text;
using test::pump;

struct PhoneServer : ::testing::Test {
    void SetUp() override {
        Game().start();
        // The client's copy of the server's groups.
        Game().eco["groups"] = Json{{"Policia", {{"police", true}}}, {"Samu", {{"medic", true}}}};
    }
    void join(Citizen& c) { ASSERT_TRUE(test::join(c, server.port())) << c.name; }
    test::LoopbackServer server{"phone-server"};
};

bool inbox_has(const Json& rec, const std::string& from, const std::string& text) {
    const Json& inbox = json_at(rec, "inbox");
    if (!inbox.is_array()) return false;
    for (const Json& m : inbox)
        if (json_str(m, "f") == from && json_str(m, "t") == text) return true;
    return false;
}

TEST_F(PhoneServer, AMessageReachesTheOtherInboxAndAPostTheFeed) {
    Citizen carlos("Carlos_Silva"), ana("Ana_Souza");
    join(carlos);
    join(ana);

    carlos.show(&Phone::fill_messages);
    auto fields = test::fields_of(*carlos.host.content);
    ASSERT_EQ(fields.size(), 2u);
    fields[0]->set_text(" Ana_Souza ");
    fields[1]->set_text("Oi Ana, passa no banco?");
    find_button(*carlos.host.content, "Enviar")->pressed.emit();
    ASSERT_TRUE(pump({&carlos, &ana}, [&] {
        return inbox_has(ana.rec, "Carlos_Silva", "Oi Ana, passa no banco?") &&
               inbox_has(carlos.rec, "Carlos_Silva", "Oi Ana, passa no banco?");
    }));
    EXPECT_TRUE(ana.saw("Nova mensagem de Carlos Silva."));
    EXPECT_TRUE(carlos.saw("Mensagem enviada."));
    // Both ends show the conversation: the sender's own bubble names the recipient.
    carlos.show(&Phone::fill_messages);
    EXPECT_TRUE(has_text(*carlos.host.content, "Você → Ana_Souza"));
    EXPECT_EQ(test::fields_of(*carlos.host.content)[0]->text(), "Ana_Souza");
    ana.show(&Phone::fill_messages);
    EXPECT_TRUE(has_text(*ana.host.content, "Carlos_Silva"));
    EXPECT_TRUE(has_text(*ana.host.content, "Oi Ana, passa no banco?"));

    // The server keeps a pause between two messages of one sender: refused, nothing arrives.
    carlos.show(&Phone::fill_messages);
    fields = test::fields_of(*carlos.host.content);
    fields[1]->set_text("De novo");
    find_button(*carlos.host.content, "Enviar")->pressed.emit();
    ASSERT_TRUE(
        pump({&carlos, &ana}, [&] { return carlos.saw("Espere um pouco para mandar outra."); }));
    EXPECT_FALSE(inbox_has(ana.rec, "Carlos_Silva", "De novo"));

    // A post in the feed, shown with its author.
    ana.show(&Phone::fill_twitter);
    EXPECT_TRUE(has_text(*ana.host.content, "Ninguém tweetou ainda."));
    test::fields_of(*ana.host.content)[0]->set_text("Bom dia, Solvara!");
    find_button(*ana.host.content, "Tweetar")->pressed.emit();
    ASSERT_TRUE(pump({&carlos, &ana}, [&] {
        const Json& feed = json_at(ana.rec, "feed");
        return feed.is_array() && !feed.empty() && json_str(feed.back(), "n") == "Ana_Souza";
    }));
    ana.show(&Phone::fill_twitter);
    EXPECT_TRUE(has_text(*ana.host.content, "@Ana_Souza"));
    EXPECT_TRUE(has_text(*ana.host.content, "Bom dia, Solvara!"));
}

TEST_F(PhoneServer, PoliceTerminalAnswersPoliceAndRefusesCivilians) {
    Citizen pol("Pol_Icial"), ana("Ana_Souza");
    join(pol);
    join(ana);
    Game().account = pol.rec;
    EXPECT_TRUE(pol.phone.is_police());
    Game().account = ana.rec;
    EXPECT_FALSE(ana.phone.is_police());

    pol.show(&Phone::fill_mdt);
    test::fields_of(*pol.host.content)[0]->set_text("Ana_Souza");
    find_button(*pol.host.content, "Consultar")->pressed.emit();
    const int before = pol.records;
    ASSERT_TRUE(pump({&pol, &ana}, [&] { return pol.records > before; }));
    pol.show(&Phone::fill_mdt);
    for (const char* t : {"Ana Souza", "Sem mandado", "Placas", "-", "Grupos: nenhum",
                          "Ficha criminal", "Ficha limpa."})
        EXPECT_TRUE(has_text(*pol.host.content, t)) << t;
    EXPECT_EQ(test::fields_of(*pol.host.content)[0]->text(), "Ana_Souza");

    ana.show(&Phone::fill_mdt);
    test::fields_of(*ana.host.content)[0]->set_text("Pol_Icial");
    find_button(*ana.host.content, "Consultar")->pressed.emit();
    ASSERT_TRUE(pump({&pol, &ana}, [&] { return ana.saw("Acesso restrito à polícia."); }));
    ana.show(&Phone::fill_mdt);
    EXPECT_TRUE(has_text(*ana.host.content, "Digite o nome para ver a ficha criminal."));
}

int64_t count(const Json& rec, const char* item) {
    return json_int(json_at(rec, "items"), item, 0);
}

TEST_F(PhoneServer, BackpackUseGiveAndDropAddUpAcrossTwoPlayers) {
    // The server's item entries, as the client reads them.
    Game().eco["items"] = Json{{"agua", {{"name", "Água"}, {"weight", 0.5}, {"use", 1}}},
                               {"identity", {{"name", "RG"}, {"weight", 0}}}};
    Citizen carlos("Carlos_Silva"), ana("Ana_Souza");
    join(carlos);
    join(ana);
    ASSERT_EQ(count(carlos.rec, "agua"), 2);
    ASSERT_EQ(count(ana.rec, "agua"), 2);
    PhysicsWorld world;
    Player carlos_body(world), ana_body(world);
    carlos_body.teleport({1, 30, 0});
    ana_body.teleport({3.5f, 30, 0});
    carlos.net.set_local_player(&carlos_body);
    carlos.host.player_ = &carlos_body;
    ana.net.set_local_player(&ana_body);
    ASSERT_TRUE(pump({&carlos, &ana}, [&] {
        auto it = carlos.net.others.find(ana.net.my_id);
        return it != carlos.net.others.end() && std::abs(it->second.position.x - 3.5f) < 0.1f;
    }));

    carlos.show(&Phone::fill_backpack);
    ASSERT_EQ(carlos.phone.selected(), "agua");
    find_button(*carlos.host.content, "Usar")->pressed.emit();
    ASSERT_TRUE(pump({&carlos, &ana}, [&] { return count(carlos.rec, "agua") == 1; }));
    carlos.show(&Phone::fill_backpack);
    find_button(*carlos.host.content, "Entregar")->pressed.emit();
    ASSERT_TRUE(pump({&carlos, &ana}, [&] { return count(ana.rec, "agua") == 3; }));
    EXPECT_TRUE(ana.saw("Carlos Silva te entregou 1x Água."));
    pump({&carlos, &ana}, [&] { return count(carlos.rec, "agua") == 0; });
    EXPECT_EQ(count(carlos.rec, "agua") + count(ana.rec, "agua"), 3);  // one was drunk

    // The water is gone: the document is selected, and dropping it empties the backpack.
    carlos.show(&Phone::fill_backpack);
    EXPECT_EQ(carlos.phone.selected(), "identity");
    find_button(*carlos.host.content, "Jogar fora")->pressed.emit();
    ASSERT_TRUE(pump({&carlos, &ana}, [&] { return count(carlos.rec, "identity") == 0; }));
    carlos.show(&Phone::fill_backpack);
    EXPECT_TRUE(has_text(*carlos.host.content, "Sua mochila está vazia."));
    carlos.net.set_local_player(nullptr);
    ana.net.set_local_player(nullptr);
}

TEST_F(PhoneServer, AFactionDepositIsSeenByAnotherMember) {
    Citizen pol("Pol_Icial"), ana("Ana_Souza");
    join(pol);
    join(ana);
    ana.show(&Phone::fill_faction);
    EXPECT_TRUE(has_text(*ana.host.content, "Você não está em uma facção."));

    // The leader recruits through the chat command the faction hint names.
    pol.net.send_chat("/recrutar Ana_Souza");
    ASSERT_TRUE(
        pump({&pol, &ana}, [&] { return json_str(json_at(ana.rec, "org"), "name") == "Policia"; }));
    ana.show(&Phone::fill_faction);
    EXPECT_TRUE(has_text(*ana.host.content, "Cargo: Membro"));
    EXPECT_FALSE(find_button(*ana.host.content, "Sacar (líder)"));
    test::fields_of(*ana.host.content)[0]->set_text("500");
    find_button(*ana.host.content, "Depositar no cofre")->pressed.emit();
    ASSERT_TRUE(
        pump({&pol, &ana}, [&] { return json_int(json_at(ana.rec, "org"), "bank") == 500; }));
    EXPECT_EQ(json_int(ana.rec, "wallet"), 4500);

    // The leader's next record carries the vault with her deposit, and she is listed online.
    pol.show(&Phone::fill_faction);
    test::fields_of(*pol.host.content)[0]->set_text("100");
    find_button(*pol.host.content, "Depositar no cofre")->pressed.emit();
    ASSERT_TRUE(
        pump({&pol, &ana}, [&] { return json_int(json_at(pol.rec, "org"), "bank") == 600; }));
    pol.show(&Phone::fill_faction);
    for (const char* t : {"$ 600", "Ana Souza  •  Membro", "Membros online (2)"})
        EXPECT_TRUE(has_text(*pol.host.content, t)) << t;
    test::fields_of(*pol.host.content)[0]->set_text("250");
    find_button(*pol.host.content, "Sacar (líder)")->pressed.emit();
    ASSERT_TRUE(
        pump({&pol, &ana}, [&] { return json_int(json_at(pol.rec, "org"), "bank") == 350; }));
    EXPECT_EQ(json_int(pol.rec, "wallet"), 5000 - 100 + 250);
}

}  // namespace
}  // namespace vel
