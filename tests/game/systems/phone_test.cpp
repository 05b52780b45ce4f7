// The phone and its apps on the test host: the greeting and the grid, the backpack's selection
// across updates, giving to the nearest player, the messages' recipient, typed texts cleaned
// and refused when too long, the police terminal's record, the graphics switch (with the real
// settings file), the identity card, and records of the wrong shape shown as far as readable.
#include <gtest/gtest.h>

#include <string>

#include "engine/os/device.h"
#include "engine/physics/physics_world.h"
#include "engine/ui/scroll_container.h"
#include "game/core/settings.h"
#include "game/custom/custom_menu.h"
#include "game/hud/hud.h"
#include "game/player/player.h"
#include "game/systems/phone.h"
#include "game/systems/phone_text.h"
#include "tests/game/systems/panel_fixture.h"

namespace vel {
namespace {

using test::find_button;
using test::has_text;
using test::texts_of;

// The session never joins a server: its name, id and other players are set by hand, and requests
// are checked in the host's sent list. Game() is shared by the whole process, so SetUp starts it
// again and puts in a small economy before each test.
struct PhoneTest : ::testing::Test {
    void SetUp() override {
        Game().start();
        // Only Policia carries the police flag. Samu is a known group without it, which lets a
        // test tell "in some group" from "in a police group".
        Game().eco["groups"] = Json{{"Policia", {{"police", true}}}, {"Samu", {{"medic", true}}}};
        // Only agua has a "use" entry, so it is the one item here that should offer "Usar".
        Game().eco["items"] = Json{{"agua", {{"name", "Água"}, {"weight", 0.5}, {"use", 1}}},
                                   {"identity", {{"name", "RG"}, {"weight", 0.01}}},
                                   {"radio", {{"name", "Rádio"}, {"weight", 1}}}};
        host.session = &net;
        net.my_name = "Carlos_Silva";
        net.my_id = 3;
        // A host frees the old panel after the press that asked for the rebuild.
        host.on_rebuild = [this] { pending = true; };
    }
    // Fills the content column with one app, as the host's rebuild would.
    void fill(void (Phone::*app)(VBoxContainer&)) {
        // The app is remembered so that refill() and press() can rebuild the same one later.
        app_ = app;
        refill();
    }
    // Empties the column and builds the current app again from Game().account and the phone's own
    // state. Buttons, tiles and fields fetched before this call belong to the old column and must
    // be looked up again.
    void refill() {
        host.clear_content();
        if (app_) (phone.*app_)(*host.content);
    }
    // Replaces the whole record, so a key left out is really missing and its default shows.
    // Nothing on screen changes until the next fill() or refill().
    void account(Json rec) { Game().account = std::move(rec); }
    // Emits the press and rebuilds only once the signal has returned, because rebuilding inside
    // the handler would free the button while it is still emitting. The null check ends this
    // helper only; the calling test carries on after the failure.
    void press(Button* b) {
        ASSERT_NE(b, nullptr);
        b->pressed.emit();
        if (pending) refill();
        pending = false;
    }

    NetSession net;
    test::TestHost host;
    // The phone is constructed with the host, so the host has to be declared before it.
    Phone phone{host};
    void (Phone::*app_)(VBoxContainer&) = nullptr;
    bool pending = false;
};

// Collects the buttons of that name, the starting node included, in tree order. Children are
// pushed in reverse because the stack pops the last one first: for children A and B it pushes B,
// then A, and visits A first. Tests that index tiles[0] or tiles[2] depend on this order.
std::vector<Button*> named(Node& n, const std::string& name) {
    std::vector<Button*> out;
    std::vector<Node*> todo{&n};
    while (!todo.empty()) {
        Node* c = todo.back();
        todo.pop_back();
        if (auto* b = dynamic_cast<Button*>(c); b && b->name() == name) out.push_back(b);
        for (auto it = c->children().rbegin(); it != c->children().rend(); ++it)
            todo.push_back(it->get());
    }
    return out;
}

// Reads the background of the button's first style slot. A style of another kind, or none, gives
// fully transparent black, so callers can compare colours without a null check.
Color fill_of(const Button& b) {
    auto* flat = dynamic_cast<StyleBoxFlat*>(b.style[0].get());
    return flat ? flat->bg_color : Color(0, 0, 0, 0);
}

TEST_F(PhoneTest, GreetingWalletAndTheGridOfApps) {
    struct Case {
        std::string name, greeting;
        Json groups;
        std::vector<std::string> captions;
    };
    // The captions are compared as a list, so their order counts as well as their presence. MDT is
    // added at the end, since the police button comes after the other eleven.
    const std::vector<std::string> eleven = {"Mensagens", "Twitter", "Banco",  "Garagem",
                                             "Mapa",      "Mochila", "Facção", "Ajuda",
                                             "RG",        "Status",  "Ajustes"};
    auto twelve = eleven;
    twelve.push_back("MDT");
    // An empty name drops the comma from the greeting. Samu is a group without the police flag and
    // keeps eleven apps, and groups given as an array grant nothing even though "Policia" is in
    // it.
    const Case cases[] = {
        {"Carlos_Silva", "Olá, Carlos", Json{{"Policia", "Membro"}}, twelve},
        {"", "Olá", Json{{"Samu", "Membro"}}, eleven},
        {"Ana_Souza", "Olá, Ana", Json::object(), eleven},
        {"Ana_Souza", "Olá, Ana", Json::array({"Policia"}), eleven},  // not an object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greeting);
        net.my_name = c.name;
        account(Json{{"wallet", 12500}, {"groups", c.groups}});
        Control root;
        Control* dim = phone.build_phone(root);
        ASSERT_NE(dim, nullptr);
        EXPECT_TRUE(has_text(*dim, c.greeting));
        EXPECT_TRUE(has_text(*dim, "Carteira $ 12.500"));
        EXPECT_TRUE(has_text(*dim, "SOLVARA 5G"));
        const Node* grid = dim->find_child("Apps", true);
        ASSERT_NE(grid, nullptr);
        std::vector<std::string> captions;
        // Empty texts are skipped so that only the captions are left to compare.
        for (const auto& t : texts_of(*grid))
            if (!t.empty()) captions.push_back(t);
        EXPECT_EQ(captions, c.captions);
    }
    // An app's button opens its kind, and every button asked for its menu icon.
    Control root;
    phone.build_phone(root);
    auto* cell = root.find_child("faccao", true);
    ASSERT_NE(cell, nullptr);
    // The named node is the cell around the app; the button is its first child.
    auto* button = dynamic_cast<Button*>(cell->child(0));
    ASSERT_NE(button, nullptr);
    press(button);
    ASSERT_FALSE(host.opened.empty());
    EXPECT_EQ(host.opened.back().first, "faccao");
    EXPECT_NE(std::find(host.menu_icons.begin(), host.menu_icons.end(), "config"),
              host.menu_icons.end());

    // The body keeps 24 px from the right edge, or from a notch that takes that edge.
    for (float notch : {0.0f, 120.0f}) {
        // With no notch the body's left edge is 1280 - 24 - 290 = 966, and with a 120 px notch it
        // is 846. Its height of 600 is centred in 720, which gives a top of (720 - 600) / 2 = 60.
        os::set_safe_insets({0, 0, notch, 0});
        Control screen;
        screen.set_rect({{0, 0}, {1280, 720}});
        phone.build_phone(screen);
        screen.layout_recursive();
        auto* body = screen.find_child_as<Control>("PhoneBody", true);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->global_rect(), Rect2(1280 - 24 - notch - 290, 60, 290, 600)) << notch;
    }
    // The insets are set outside the fixture, so they are put back to zero here or later tests
    // would lay out around the notch.
    os::set_safe_insets({});
}

TEST_F(PhoneTest, BackpackKeepsTheSelectionAcrossUpdatesUntilTheItemIsGone) {
    account(Json{{"weight", 2.5},
                 {"items", {{"agua", 2}, {"identity", 1}, {"radio", 1}}},
                 {"max_weight", 30}});
    fill(&Phone::fill_backpack);
    EXPECT_TRUE(has_text(*host.content, "2.5 / 30 kg"));
    EXPECT_EQ(phone.selected(), "agua");
    EXPECT_TRUE(find_button(*host.content, "Usar"));
    EXPECT_FALSE(find_button(*host.content, "Mostrar"));
    auto tiles = named(*host.content, "Tile");
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_TRUE(has_text(*tiles[0], "2x"));
    EXPECT_TRUE(has_text(*tiles[0], "Água"));
    // The press replaces the column, so the tiles vector is stale from here until it is fetched
    // again below.
    press(tiles[2]);  // rebuilds
    EXPECT_EQ(phone.selected(), "radio");
    EXPECT_TRUE(has_text(*host.content, "Rádio  •  1.00 kg"));
    EXPECT_FALSE(find_button(*host.content, "Usar"));  // the radio has no "use"
    // An account update keeps the third item selected, and its tile is the tinted one.
    account(Json{{"items", {{"agua", 1}, {"identity", 1}, {"radio", 1}}}});
    refill();
    EXPECT_EQ(phone.selected(), "radio");
    tiles = named(*host.content, "Tile");
    ASSERT_EQ(tiles.size(), 3u);
    // The selected tile is recognised by its different opacity; the exact colours are left open.
    EXPECT_NE(fill_of(*tiles[2]).a, fill_of(*tiles[0]).a);
    EXPECT_TRUE(has_text(*host.content, "0.0 / 30 kg"));  // missing weight: 0
    // Used up: the first item is selected; the document can be shown.
    account(Json{{"items", {{"identity", 1}, {"agua", 1}}}});
    refill();
    EXPECT_EQ(phone.selected(), "identity");
    ASSERT_TRUE(find_button(*host.content, "Mostrar"));
    press(find_button(*host.content, "Mostrar"));
    press(find_button(*host.content, "Jogar fora"));
    // Exactly two requests in total, so the earlier press on a tile sent nothing: selecting is
    // local to the phone.
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0], (Json{{"a", "show_id"}}));
    EXPECT_EQ(host.sent[1], (Json{{"a", "drop"}, {"item", "identity"}, {"qty", 1}}));
    // Empty: one line and nothing else.
    account(Json{{"items", Json::object()}});
    refill();
    EXPECT_TRUE(has_text(*host.content, "Sua mochila está vazia."));
    EXPECT_TRUE(named(*host.content, "Tile").empty());
    EXPECT_FALSE(find_button(*host.content, "Entregar"));
}

TEST_F(PhoneTest, GivingGoesToTheNearestOtherPlayerStrictlyWithinFiveMetres) {
    PhysicsWorld world;
    Player me(world);
    me.teleport({10, 0, 10});
    host.player_ = &me;
    account(Json{{"items", {{"agua", 1}}}});
    using Others = std::vector<std::pair<uint16_t, glm::vec3>>;
    // One set of other players and the id that should receive the item. The same row checks
    // nearest_other() directly and then the request or notice that "Entregar" produces.
    struct Case {
        const char* what;
        Others others;
        uint16_t to;  // 0: the notice, nothing sent
    };
    // Distances are from (10, 0, 10). An x of 14.9 is 4.9 m away and accepted, while 15 is exactly
    // 5 m and refused. Id 3 is the session's own id, so id 8 wins from 3 m above. In the tie both
    // stand 2 m away. Id 0 is half a metre away but cannot be a target, because 0 is the answer
    // for "nobody".
    const Case cases[] = {
        {"4.9 m", {{7, {14.9f, 0, 10}}}, 7},
        {"5.0 m", {{7, {15, 0, 10}}}, 0},
        {"nobody", {}, 0},
        {"myself skipped", {{3, {10, 0, 10}}, {8, {10, 3, 10}}}, 8},
        {"the nearer", {{4, {13, 0, 10}}, {9, {11, 0, 10}}}, 9},
        {"a tie: the first found", {{5, {12, 0, 10}}, {6, {8, 0, 10}}}, 5},
        {"id 0 is nobody", {{0, {10.5f, 0, 10}}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The players are written straight into the session's map, so it must be emptied or those
        // of the previous case would still be in reach.
        net.others.clear();
        for (const auto& [id, p] : c.others)
            net.others[id].position = p;
        EXPECT_EQ(phone.nearest_other(), c.to);
        host.sent.clear();
        host.notices.clear();
        fill(&Phone::fill_backpack);
        press(find_button(*host.content, "Entregar"));
        if (c.to == 0) {
            EXPECT_TRUE(host.sent.empty());
            ASSERT_EQ(host.notices.size(), 1u);
            EXPECT_EQ(host.notices[0].first, "Ninguém perto para entregar.");
            EXPECT_EQ(host.notices[0].second, proto::NOTICE_ERROR);
        } else {
            ASSERT_EQ(host.sent.size(), 1u);
            EXPECT_EQ(host.sent[0],
                      (Json{{"a", "give"}, {"item", "agua"}, {"qty", 1}, {"to", c.to}}));
        }
    }
}

TEST_F(PhoneTest, MessagesShowOwnBubblesAndTapsFillTheRecipient) {
    // "f" is the sender and "c" the other side of the conversation. Both entries have Ana_Souza as
    // "c", so a tap on either bubble fills in her name, even on the one Carlos wrote.
    account(Json{{"inbox",
                  {{{"f", "Carlos_Silva"}, {"c", "Ana_Souza"}, {"t", "Oi, tudo bem?"}},
                   {{"f", "Ana_Souza"}, {"c", "Ana_Souza"}, {"t", "Tudo!"}}}}});
    fill(&Phone::fill_messages);
    EXPECT_TRUE(has_text(*host.content, "Você → Ana_Souza"));
    EXPECT_TRUE(has_text(*host.content, "Ana_Souza"));  // the other's header
    EXPECT_TRUE(has_text(*host.content, "Tudo!"));
    auto bubbles = named(*host.content, "BoxButton");
    ASSERT_EQ(bubbles.size(), 2u);
    auto fields = test::fields_of(*host.content);
    ASSERT_EQ(fields.size(), 2u);
    // The field is emptied before each tap, so the second bubble cannot pass on what the first one
    // filled in. A tap asks for no rebuild, which keeps the fields and bubbles usable throughout
    // the loop.
    for (Button* b : bubbles) {
        fields[0]->set_text("");
        press(b);
        EXPECT_EQ(fields[0]->text(), "Ana_Souza");
    }
    // "Enviar" keeps the trimmed recipient, which fills the field of the next panel.
    fields[0]->set_text("  Bruno_Lima ");
    fields[1]->set_text("  até já ");
    press(find_button(*host.content, "Enviar"));
    ASSERT_EQ(host.sent.size(), 1u);
    // Only the recipient is trimmed; the message goes out with its outer spaces.
    EXPECT_EQ(host.sent[0], (Json{{"a", "sms"}, {"to", "Bruno_Lima"}, {"text", "  até já "}}));
    EXPECT_EQ(phone.last_recipient(), "Bruno_Lima");
    refill();
    EXPECT_EQ(test::fields_of(*host.content)[0]->text(), "Bruno_Lima");

    account(Json{{"inbox", Json::array()}});
    refill();
    EXPECT_TRUE(has_text(*host.content, "Nenhuma mensagem ainda."));
}

TEST_F(PhoneTest, TypedTextsAreCleanedAndRefusedWhenLongerThanTheServerTakes) {
    // One typed text and what should be sent under the given key. An empty "sent" marks a refusal,
    // so a case that expects an empty text to be sent cannot be written in this table.
    struct Case {
        const char* what;
        void (Phone::*app)(VBoxContainer&);
        const char* button;
        size_t field;
        std::string typed;
        std::string sent;  // empty: refused with a notice
        std::string key;
    };
    const std::string a200(200, 'a'), a201(201, 'a');
    std::string til140, til141;
    // The letter ã takes two bytes in UTF-8, so 140 of them are 280 bytes. A limit that counted
    // bytes would refuse this text.
    for (int i = 0; i < 140; ++i)
        til140 += "ã";
    til141 = til140 + "ã";
    // In the first case the escape, U+202E and delete characters vanish, the tab becomes one
    // space, and the carriage return and line feed become one space each, hence the two spaces
    // before "êab". The text with three trailing spaces is 203 characters long, yet it is accepted
    // and sent with those spaces.
    const Case cases[] = {
        {"controls go", &Phone::fill_messages, "Enviar", 1, "Oi\x1b[31m\tvocê\r\nê\u202Eab\x7f",
         "Oi[31m você  êab", "text"},
        {"200 letters", &Phone::fill_messages, "Enviar", 1, a200, a200, "text"},
        {"201 letters", &Phone::fill_messages, "Enviar", 1, a201, "", "text"},
        {"trailing spaces are not counted", &Phone::fill_messages, "Enviar", 1, a200 + "   ",
         a200 + "   ", "text"},
        {"140 letters, 280 bytes", &Phone::fill_twitter, "Tweetar", 0, til140, til140, "text"},
        {"141 letters", &Phone::fill_twitter, "Tweetar", 0, til141, "", "text"},
        {"markup is text", &Phone::fill_twitter, "Tweetar", 0, "[b]<i>oi</i>[/b]",
         "[b]<i>oi</i>[/b]", "text"},
        {"a name as typed", &Phone::fill_mdt, "Consultar", 0, " Ana_Souza", " Ana_Souza", "name"},
        {"a name too long", &Phone::fill_mdt, "Consultar", 0, std::string(34, 'A'), "", "name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        account(Json{{"wallet", 1}});
        fill(c.app);
        host.sent.clear();
        host.notices.clear();
        auto fields = test::fields_of(*host.content);
        // Stops before indexing a field that the app did not build.
        ASSERT_GT(fields.size(), c.field);
        // In the messages app field 0 is the recipient and the text under test goes into field 1.
        if (c.app == &Phone::fill_messages) fields[0]->set_text("Ana_Souza");
        fields[c.field]->set_text(c.typed);
        press(find_button(*host.content, c.button));
        if (c.sent.empty()) {
            EXPECT_TRUE(host.sent.empty());
            ASSERT_EQ(host.notices.size(), 1u);
            EXPECT_EQ(host.notices[0].second, proto::NOTICE_ERROR);
            // Compares only the part of the notice that is the same for messages, posts and names.
            EXPECT_NE(host.notices[0].first.find("demais: no máximo"), std::string::npos);
        } else {
            EXPECT_TRUE(host.notices.empty());
            ASSERT_EQ(host.sent.size(), 1u);
            EXPECT_EQ(json_str(host.sent[0], c.key), c.sent);
        }
    }
}

TEST_F(PhoneTest, TextHelpers) {
    struct Date {
        int64_t at;
        const char* date;
    };
    // 86399 is the last second of the first day. -1 has to round down to the day before; cutting
    // towards zero would give 1970-01-01. 951782400 falls on the leap day of a century year, and
    // the two extremes are held to years of four digits.
    for (const Date& d :
         {Date{0, "1970-01-01"}, Date{86399, "1970-01-01"}, Date{86400, "1970-01-02"},
          Date{-1, "1969-12-31"}, Date{951782400, "2000-02-29"}, Date{1709251200, "2024-03-01"},
          Date{INT64_MAX, "9999-12-31"}, Date{INT64_MIN, "0000-01-01"}})
        EXPECT_EQ(phone::utc_date(d.at), d.date) << d.at;
    // The limit of 400 does not include the ellipsis, which is added after the cut.
    EXPECT_EQ(phone::shown(std::string(500, 'x'), 400), std::string(400, 'x') + "…");
    // The byte 0xFF cannot occur in UTF-8, so it is replaced by the three bytes of U+FFFD.
    EXPECT_EQ(phone::shown("ok\xff", 400), "ok\xEF\xBF\xBD");  // a broken byte: the mark
    EXPECT_EQ(phone::first_name("Carlos_Silva"), "Carlos");
    EXPECT_EQ(phone::spaced_name("Pol_Icial"), "Pol Icial");
}

TEST_F(PhoneTest, PoliceRecordWithItsEntriesAndTheFieldPrefilled) {
    fill(&Phone::fill_mdt);
    EXPECT_TRUE(has_text(*host.content, "Digite o nome para ver a ficha criminal."));
    EXPECT_FALSE(has_text(*host.content, "Ficha criminal"));
    EXPECT_EQ(test::fields_of(*host.content)[0]->text(), "");

    // set_mdt() hands over the record but does not redraw, so the refill() below is needed. The
    // empty "groups" string should read as "nenhum", and an "at" of 0 is a real date, 1970-01-01,
    // not a missing one.
    phone.set_mdt(
        Json{{"name", "Ana_Souza"},
             {"wanted", true},
             {"plates", {"ABC1D23", "XYZ9K87"}},
             {"groups", ""},
             {"records",
              {{{"k", "Multa"}, {"t", "Som alto"}, {"by", "Pol_Icial"}, {"at", 0}},
               {{"k", "Prisão"}, {"t", "Roubo"}, {"by", "Pol_Icial"}, {"at", 1709251200}}}}});
    refill();
    EXPECT_EQ(test::fields_of(*host.content)[0]->text(), "Ana_Souza");
    for (const char* t : {"Ana Souza", "PROCURADO", "Placas", "ABC1D23, XYZ9K87", "Grupos: nenhum",
                          "Ficha criminal", "Multa — Som alto  (por Pol Icial, 1970-01-01)",
                          "Prisão — Roubo  (por Pol Icial, 2024-03-01)",
                          "Comandos: /multar Nome valor motivo  •  /prender Nome minutos"})
        EXPECT_TRUE(has_text(*host.content, t)) << t;

    // The new record replaces the old one completely. Without "wanted" and "plates" it reads "Sem
    // mandado" and "-", and "records" given as a string counts as having no entries.
    phone.set_mdt(Json{{"name", "Rui_Alves"}, {"groups", "Policia"}, {"records", "x"}});
    refill();
    for (const char* t : {"Sem mandado", "-", "Grupos: Policia", "Ficha limpa."})
        EXPECT_TRUE(has_text(*host.content, t)) << t;
}

TEST_F(PhoneTest, QualityWhilePerformanceSwitchesStoresAndTurnsAccent) {
    // A host whose graphics switch is the game's: it stores the mode in the settings file.
    struct SettingsHost : test::TestHost {
        void set_performance(bool on) override {
            performance_ = on;
            stored = settings::set_performance(on);
        }
        bool stored = false;
    } sh;
    // The fixture's phone is tied to the fixture's host, so this test needs a phone of its own. It
    // also needs its own refill, because press() and refill() work on that other host.
    Phone p(sh);
    sh.session = &net;
    auto refill_sh = [&] {
        sh.clear_content();
        p.fill_config(*sh.content);
    };
    bool asked = false;
    sh.on_rebuild = [&] { asked = true; };
    // The stored setting and the host's flag are both set to performance, so the test starts from
    // the same state whatever the file held before.
    ASSERT_TRUE(settings::set_performance(true));
    sh.performance_ = true;
    p.fill_config(*sh.content);
    EXPECT_EQ(fill_of(*find_button(*sh.content, "Desempenho (60 FPS)")), CustomMenu::JRED);
    EXPECT_NE(fill_of(*find_button(*sh.content, "Qualidade")), CustomMenu::JRED);
    find_button(*sh.content, "Qualidade")->pressed.emit();
    // The press only asks for a rebuild; the accent moves to the other button when refill_sh()
    // draws the column again.
    EXPECT_TRUE(asked);
    refill_sh();
    EXPECT_FALSE(sh.performance_);
    EXPECT_TRUE(sh.stored);
    EXPECT_FALSE(settings::performance());
    EXPECT_EQ(fill_of(*find_button(*sh.content, "Qualidade")), CustomMenu::JRED);
    EXPECT_NE(fill_of(*find_button(*sh.content, "Desempenho (60 FPS)")), CustomMenu::JRED);
    EXPECT_TRUE(has_text(*sh.content, "Offline  •  0 online"));

    net.server_name = "Solvara RP";
    net.online_count = 42;
    refill_sh();
    EXPECT_TRUE(has_text(*sh.content, "Solvara RP  •  42 online"));
}

TEST_F(PhoneTest, IdentityCardStatusAndFaction) {
    // No record: zeros; no gender: "Masculino".
    net.my_name.clear();
    fill(&Phone::fill_documents);
    for (const char* t : {"REGISTRO GERAL  •  SOLVARA RP", "Cidadão", "Passaporte: 3",
                          "Gênero: Masculino", "$ 0", "0"})
        EXPECT_TRUE(has_text(*host.content, t)) << t;
    net.my_name = "Ana_Souza";
    Game().look = Json{{"gender", "female"}};
    // The second vehicle is a bare number, yet the card shows 2: entries are counted without
    // looking at what they are.
    account(Json{{"wallet", 1500}, {"bank", 22000}, {"vehicles", {Json::object(), 1}}});
    refill();
    for (const char* t : {"Ana Souza", "Gênero: Feminino", "$ 1.500", "$ 22.000", "2"})
        EXPECT_TRUE(has_text(*host.content, t)) << t;

    // 57.5 shows as 57%, so the fraction is dropped and not rounded. Without a HUD the life bar
    // reads 100%.
    account(Json{{"hunger", 29}, {"thirst", 57.5}});
    fill(&Phone::fill_status);
    for (const char* t : {"Vida", "100%", "29%", "57%"})
        EXPECT_TRUE(has_text(*host.content, t)) << t;
    Hud hud;  // the life bar reads the HUD's health
    hud.set_health(37);
    host.hud_ = &hud;
    refill();
    EXPECT_TRUE(has_text(*host.content, "37%"));
    EXPECT_FALSE(has_text(*host.content, "100%"));
    // The HUD is a local of this test, so the host must not keep pointing at it.
    host.hud_ = nullptr;

    fill(&Phone::fill_faction);
    EXPECT_TRUE(has_text(*host.content, "Você não está em uma facção."));
    EXPECT_TRUE(has_text(
        *host.content, "Peça para um líder te recrutar (/recrutar). Chat da facção: /f mensagem."));
    EXPECT_FALSE(find_button(*host.content, "Depositar no cofre"));
    // The order matters: the loop ends with the leader's record, and the steps after it need the
    // "Sacar (líder)" button that only a leader gets.
    for (bool leader : {false, true}) {
        account(Json{{"org",
                      {{"name", "Policia"},
                       {"rank", "Cabo"},
                       {"bank", 9000},
                       {"leader", leader},
                       {"online", Json::array({Json::array({"Ana_Souza", "Cabo"}),
                                               Json::array({"Pol_Icial", "Líder"})})}}}});
        refill();
        for (const char* t : {"Policia", "Cargo: Cabo", "Cofre", "$ 9.000", "Membros online (2)",
                              "Ana Souza  •  Cabo", "Pol Icial  •  Líder"})
            EXPECT_TRUE(has_text(*host.content, t)) << t;
        EXPECT_EQ(find_button(*host.content, "Sacar (líder)") != nullptr, leader);
    }
    host.sent.clear();
    // The fraction is cut, so 12.9 becomes 12. Both requests carry that amount, which shows that
    // the deposit leaves it in place for the withdrawal.
    test::fields_of(*host.content)[0]->set_text("12.9");
    press(find_button(*host.content, "Depositar no cofre"));
    press(find_button(*host.content, "Sacar (líder)"));
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0], (Json{{"a", "org_deposit"}, {"amount", 12}}));
    EXPECT_EQ(host.sent[1], (Json{{"a", "org_withdraw"}, {"amount", 12}}));
}

TEST_F(PhoneTest, HelpHasItsElevenTopics) {
    fill(&Phone::fill_help);
    const auto t = texts_of(*host.content);
    // Eleven topics give 22 texts, title and body in turn. Titles sit at the even indices: t[8] is
    // the fifth topic with its body in t[9], and t[20] is the eleventh.
    ASSERT_EQ(t.size(), 22u);
    EXPECT_EQ(t[0], "Roleta MENU");
    EXPECT_EQ(t[8], "Chat");
    EXPECT_EQ(t[9], "/me ação  •  /do descrição  •  /o mensagem global  •  /rg");
    EXPECT_EQ(t[20], "Crime");
}

TEST_F(PhoneTest, RecordsOfTheWrongShapeShowWhatIsReadable) {
    Json huge = Json::array();
    for (int i = 0; i < 5000; ++i)
        huge.push_back(Json{{"f", "X_Y"}, {"c", "X_Y"}, {"t", std::string(3000, 'z')}});
    // The first record has the wrong type under each key. The second has mostly the right
    // containers with unreadable entries or absurd numbers in them. The third is well formed but
    // huge.
    const Json records[] = {
        Json{{"items", "agua"},
             {"inbox", "x"},
             {"feed", 7},
             {"org", {1, 2}},
             {"groups", nullptr},
             {"weight", "a"},
             {"hunger", "x"},
             {"vehicles", 3}},
        Json{{"items", {{"agua", "2"}, {"radio", -1}, {"identity", 1.5}}},
             {"inbox", {1, "a", nullptr, {{"f", 3}, {"t", {1}}}}},
             {"feed", {{{"n", 5}}, {{"t", std::string(100000, 'y')}}}},
             {"org", {{"name", "Policia"}, {"bank", "x"}, {"online", {1, {2, 3}, {"A_B"}}}}},
             {"max_weight", -5},
             {"weight", 1e300}},
        Json{{"inbox", huge}, {"feed", huge}, {"items", {{std::string(5000, 'k'), 1}}}},
    };
    // The police record is not part of the account, so it is set once and stays the same for each
    // record below.
    phone.set_mdt(
        Json{{"name", 4}, {"plates", {1, "P", nullptr}}, {"records", {1, {{"at", "x"}}}}});
    // This loop has no expectations: it passes when building and laying out each panel neither
    // throws nor crashes.
    for (const Json& rec : records) {
        account(rec);
        for (auto app : {&Phone::fill_backpack, &Phone::fill_documents, &Phone::fill_status,
                         &Phone::fill_faction, &Phone::fill_messages, &Phone::fill_twitter,
                         &Phone::fill_mdt, &Phone::fill_config}) {
            fill(app);
            host.root.layout_recursive();
        }
        Control root;
        phone.build_phone(root);
        root.layout_recursive();
    }
    // A huge list shows its first entries only, and a huge text is cut.
    account(records[2]);
    fill(&Phone::fill_messages);
    EXPECT_EQ(named(*host.content, "BoxButton").size(), Phone::LIST_SHOWN);
    // Each text is 3000 letters long and is cut to 400 plus the ellipsis.
    EXPECT_TRUE(has_text(*host.content, std::string(400, 'z') + "…"));
    fill(&Phone::fill_backpack);
    // The item's key is 5000 letters long and has no entry in the economy, but it still gets its
    // tile.
    EXPECT_EQ(named(*host.content, "Tile").size(), 1u);
    // An absurd weight reads as a number a label can hold.
    account(Json{{"weight", 1e300}, {"max_weight", -5}, {"items", {{"agua", 1}}}});
    fill(&Phone::fill_backpack);
    // The weight is capped at a million, since 1e300 written out would have 301 digits. The limit
    // of -5 is shown as it came.
    EXPECT_TRUE(has_text(*host.content, "1000000.0 / -5 kg"));
}

}  // namespace
}  // namespace vel
