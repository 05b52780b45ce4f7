// The money panels on the test host, from hand-made records and economy files: the bank's quick
// amounts, typed amounts and the trimmed transfer name; garage rows and the "Localizar" rule
// over a real Driving and GPS; the paint a car comes out in; the dealer's label colours and
// frames; the paint shop's current swatch; shop rows and shops that do not exist; records
// holding wrong types.
#include "game/systems/commerce.h"

#include <gtest/gtest.h>

#include "game/custom/custom_menu.h"
#include "tests/game/systems/commerce_scene.h"
#include "tests/game/systems/panel_fixture.h"

namespace vel {
namespace {

using test::TestHost;

// Every case starts from an empty record and economy.
class Commerce : public ::testing::Test {
  protected:
    void SetUp() override {
        Game().account = Json::object();
        Game().eco = Json::object();
    }
    // Game() outlives the fixture, so the record and economy are emptied here too and nothing
    // leaks into later tests of the same process.
    void TearDown() override {
        Game().account = Json::object();
        Game().eco = Json::object();
    }
    // A new host comes with each test, so the requests, notices and icons it collects start empty.
    // Tests that fill several panels in a row clear what they need themselves.
    TestHost host;
    VBoxContainer& content() { return *host.content; }
    // Presses the nth button carrying this text, counted from 0, so nth 1 is the second row's
    // button when rows repeat a label. A failed ASSERT returns only from this helper: the calling
    // test runs on and fails at its next check of host.sent.
    void press(const std::string& text, size_t nth = 0) {
        Button* b = test::find_button(content(), text, nth);
        ASSERT_NE(b, nullptr) << text;
        b->pressed.emit();
    }
};

// Gives null when the style is missing or is another kind of style box, so callers assert the
// result before they read colours or borders from it.
const StyleBoxFlat* flat(const StyleBoxRef& s) {
    return dynamic_cast<const StyleBoxFlat*>(s.get());
}

TEST_F(Commerce, BankQuickAmountsTypedAmountsAndTransfer) {
    Game().account = Json{{"wallet", 2500}, {"bank", 12000}};
    commerce::fill_bank(host, content());
    for (const char* t : {"Saldo no banco", "$ 12.000", "Carteira", "$ 2.500", "Valor",
                          "Transferir para (Nome_Sobrenome)",
                          "Depósito e saque só no banco ou no caixa eletrônico das lojas. "
                          "Transferência funciona em qualquer lugar."})
        EXPECT_TRUE(test::has_text(content(), t)) << t;
    // The amount field comes before the name field. Both references stay valid to the end of the
    // test because the panel is filled once and not cleared.
    auto fields = test::fields_of(content());
    ASSERT_EQ(fields.size(), 2u);
    LineEdit& amount = *fields[0];
    LineEdit& to = *fields[1];
    EXPECT_EQ(amount.placeholder, "0");
    EXPECT_EQ(to.placeholder, "Nome_Sobrenome");

    // The quick buttons put the plain number into the field.
    const std::pair<const char*, const char*> quick[] = {{"$ 100", "100"},
                                                         {"$ 500", "500"},
                                                         {"$ 1.000", "1000"},
                                                         {"$ 5.000", "5000"},
                                                         {"$ 10.000", "10000"}};
    // Each press has to replace the field's text and not append to it: after "$ 100", the "$ 500"
    // button must leave "500", not "100500".
    for (auto [label, number] : quick) {
        press(label);
        EXPECT_EQ(amount.text(), number) << label;
    }
    // The last quick button left 10000 in the field, and that is the amount sent. A count of
    // exactly one request also shows that the quick buttons send nothing by themselves.
    press("Depositar");
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent.back(), (Json{{"a", "deposit"}, {"amount", 10000}}));

    // Typed amounts are read as whole numbers.
    const std::pair<const char*, int64_t> typed[] = {{"12.9", 12}, {"-5", -5}, {"abc", 0}};
    // The fraction is cut off, a negative amount is sent with its sign, and text without a number
    // becomes 0. The panel still sends a request in all three cases, so judging the amount is left
    // to the receiver.
    for (auto [text, value] : typed) {
        amount.set_text(text);
        press("Sacar");
        EXPECT_EQ(host.sent.back(), (Json{{"a", "withdraw"}, {"amount", value}})) << text;
    }

    amount.set_text("500");
    to.set_text("  Bruno_Lima \t");
    press("Transferir");
    EXPECT_EQ(host.sent.back(), (Json{{"a", "transfer"}, {"to", "Bruno_Lima"}, {"amount", 500}}));
    EXPECT_TRUE(host.notices.empty());  // the panel adds no texts of its own
}

TEST_F(Commerce, BankRecordWithWrongTypesShowsZero) {
    // Neither value is a number: the wallet is a string and the bank balance an array. Filling the
    // panel must get through both without throwing.
    Game().account = Json{{"wallet", "lots"}, {"bank", Json::array()}};
    commerce::fill_bank(host, content());
    EXPECT_TRUE(test::has_text(content(), "$ 0"));
}

TEST_F(Commerce, GarageRows) {
    // Only "gol" is listed, so the "fusca" row below has no display name to look up and must show
    // its model key.
    Game().eco = Json{{"vehicles", {{"gol", {{"name", "Gol"}, {"price", 3000}}}}}};
    struct Case {
        const char* what;
        Json cars;
        std::vector<std::string> shown, absent;
        Json sent;  // the request of the row's last button (null: no button)
    };
    // In the last case the entry 5 is no object and gets no row, yet it still counts as position
    // 0, so the car after it must send vehicle 1. A renumbered row would ask the server for the
    // wrong car. That car's "out" is the string "yes", which is not a boolean and reads as false,
    // hence "Guardado" and a garage_out request.
    const Case cases[] = {
        {"no cars", Json::array(), {"Você não tem veículos."}, {"Retirar", "Guardar"}, nullptr},
        {"a missing list", nullptr, {"Você não tem veículos."}, {}, nullptr},
        {"a list of the wrong type", "x", {"Você não tem veículos."}, {}, nullptr},
        {"stored",
         Json::array({{{"model", "gol"}, {"plate", "ABC1D23"}, {"out", false}}}),
         {"Gol", "Placa ABC1D23  •  Guardado", "Retirar"},
         {"Você não tem veículos.", "Guardar", "Localizar"},
         {{"a", "garage_out"}, {"vehicle", 0}}},
        {"out but never spawned here",
         Json::array({{{"model", "gol"}, {"plate", "XYZ"}, {"out", true}}}),
         {"Placa XYZ  •  Na rua", "Guardar"},
         {"Localizar", "Retirar"},
         {{"a", "garage_in"}, {"vehicle", 0}}},
        {"a model the economy does not list, no plate",
         Json::array({{{"model", "fusca"}}}),
         {"fusca", "Placa -  •  Guardado"},
         {},
         {{"a", "garage_out"}, {"vehicle", 0}}},
        {"wrong types: the unreadable entry keeps the next car's index",
         Json::array({5, {{"model", 3}, {"plate", 7}, {"out", "yes"}}}),
         {"-", "Placa -  •  Guardado"},
         {"Você não tem veículos."},
         {{"a", "garage_out"}, {"vehicle", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The panel and the requests are emptied for each case. Otherwise texts of the previous
        // rows would break the checks for absent texts, and the count of one request would not
        // hold.
        host.clear_content();
        host.sent.clear();
        Game().account = Json{{"wallet", 1}};
        // A null list stands for a record without the "vehicles" key at all, which differs from
        // the case with an empty array.
        if (!c.cars.is_null()) Game().account["vehicles"] = c.cars;
        commerce::fill_garage(host, content());
        for (const auto& t : c.shown)
            EXPECT_TRUE(test::has_text(content(), t)) << t;
        for (const auto& t : c.absent)
            EXPECT_FALSE(test::has_text(content(), t)) << t;
        EXPECT_TRUE(test::has_text(
            content(), "Retire e guarde o veículo perto de uma garagem (ícone P no mapa)."));
        if (c.sent.is_null()) continue;
        // The expected request decides which button to press: a car that is out offers "Guardar",
        // a stored one "Retirar".
        const std::string last = c.sent["a"] == "garage_in" ? "Guardar" : "Retirar";
        press(last);
        ASSERT_EQ(host.sent.size(), 1u);
        EXPECT_EQ(host.sent[0], c.sent);
    }
    EXPECT_EQ(host.menu_icons.front(), "garagem");
}

TEST_F(Commerce, CarsComeOutInTheirPaintAndAreFoundOnTheGps) {
    test::CarScene scene;
    host.driving_ = scene.driving;
    host.gps_ = scene.gps;
    const Json paints3 =
        Json::array({{"Branco", {1, 1, 1}}, {"Preto", {0, 0, 0}}, {"Azul", {0.1, 0.3, 0.6}}});
    // Car 0 names its paint and is stored; car 1 has no paint and is marked as out. The same pair
    // serves the colour cases and the GPS part further down.
    const Json two_cars =
        Json::array({{{"model", "gol"}, {"paint", 1}}, {{"model", "gol"}, {"out", true}}});
    struct Case {
        const char* what;
        int64_t index;
        Json cars, paints;
        glm::vec3 colour;
    };
    // The colour expected when the paint number leads to no colour: the list is missing, is too
    // short, or its entry holds only a name.
    const glm::vec3 fallback{0.08f, 0.32f, 0.62f};
    // Two lookups follow each other, from the car to its paint number and from there to the
    // colour. Index 3 has no car in a list of two, so the number is 2; among three paints that is
    // Azul, while a list of two ends at 1 and gives the fallback.
    const Case cases[] = {
        {"its own paint", 0, two_cars, paints3, {0, 0, 0}},
        {"no paint: paint 2", 1, two_cars, paints3, {0.1f, 0.3f, 0.6f}},
        {"past the list of cars: paint 2", 3, two_cars, paints3, {0.1f, 0.3f, 0.6f}},
        {"paint 2 past the paints: the fallback", 3, two_cars,
         Json::array({{"Branco", {1, 1, 1}}, {"Preto", {0, 0, 0}}}), fallback},
        {"a paint entry without a colour", 1, two_cars,
         Json::array({{"Branco", {1, 1, 1}}, {"Preto", {0, 0, 0}}, {"Azul"}}), fallback},
        {"no paints at all", 0, two_cars, nullptr, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game().account = Json{{"vehicles", c.cars}};
        Game().eco = c.paints.is_null() ? Json::object() : Json{{"paints", c.paints}};
        // The spawned car is kept in Driving's owned map under its index in the record, which is
        // how vehicle_in finds it again. The count is asserted first because at() throws on a
        // missing key.
        commerce::vehicle_out(host, c.index);
        ASSERT_EQ(scene.driving->owned.count(int(c.index)), 1u);
        Vehicle* car = scene.driving->owned.at(int(c.index));
        EXPECT_NEAR(glm::distance(car->paint(), c.colour), 0.0f, 1e-5f);
        EXPECT_LT(glm::distance(car->global_position(), scene.person->global_position()), 8.0f);
        // Putting the car away leaves the map without it, so the next case, which may use the same
        // index, has to spawn its own car in its own colour.
        commerce::vehicle_in(host, c.index);
        EXPECT_EQ(scene.driving->owned.count(int(c.index)), 0u);
    }

    // Car 1 is out and standing beside the player: it can be found on the GPS.
    Game().account = Json{{"vehicles", two_cars}};
    Game().eco = Json{{"paints", paints3}};
    // The car must be spawned before the panel is filled. The "out" flag in the record alone gives
    // no "Localizar" button, as the row for a car never spawned here shows in GarageRows.
    commerce::vehicle_out(host, 1);
    commerce::fill_garage(host, content());
    EXPECT_TRUE(test::has_text(content(), "Guardar"));
    press("Localizar");
    const glm::vec3 p = scene.driving->owned.at(1)->global_position();
    EXPECT_TRUE(scene.gps->has_waypoint);
    EXPECT_NEAR(scene.gps->waypoint.x, p.x, 1e-3f);
    // The waypoint is a flat map position: its x is the world x and its y is the world z negated,
    // so a car at z = 5 is marked at y = -5.
    EXPECT_NEAR(scene.gps->waypoint.y, -p.z, 1e-3f);
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], std::make_pair(std::string("Veículo marcado no GPS."), 1));

    // Put away, the card built again has no "Localizar"; an old card's button does nothing.
    Button* old = test::find_button(content(), "Localizar");
    commerce::vehicle_in(host, 1);
    EXPECT_TRUE(scene.driving->owned.empty());
    // The button was built while the car existed and is pressed after the car is gone. Its handler
    // therefore has to look the car up at the moment of the press; a car pointer kept from the
    // time of filling would be stale.
    old->pressed.emit();
    EXPECT_EQ(host.notices.size(), 1u);
    host.clear_content();
    commerce::fill_garage(host, content());
    EXPECT_FALSE(test::has_text(content(), "Localizar"));

    // Indices that are no key of any record spawn nothing.
    for (int64_t bad : {int64_t(-1), int64_t(1) << 40}) {
        // The large index does not fit an int. Its low 32 bits are all zero, so narrowing it
        // before the range check would turn it into car 0 and spawn that one.
        commerce::vehicle_out(host, bad);
        EXPECT_TRUE(scene.driving->owned.empty()) << bad;
    }
}

TEST_F(Commerce, DealerColourGrid) {
    Game().eco = Json{{"vehicles", {{"gol", {{"name", "Gol"}, {"price", 35000}}}}},
                      {"paints", Json::array({{"Branco", {1, 1, 1}},
                                              {"Preto", {0, 0, 0}},
                                              {"Prata", {0.62, 0.64, 0.67}},
                                              {"Azul", {0.08, 0.32, 0.62}},
                                              {"Amarelo", {0.85, 0.65, 0.1}}})}};
    commerce::fill_dealer(host, content());
    EXPECT_TRUE(test::has_text(content(), "Gol"));
    EXPECT_TRUE(test::has_text(content(), "$ 35.000"));
    EXPECT_TRUE(
        test::has_text(content(), "Toque na cor para comprar. O carro vai para a sua garagem."));
    struct Case {
        const char* name;
        Color fill;
        bool dark_label;  // luminance 0.6 or above
    };
    // The order must match the paints above, since the position i is also the paint number
    // expected in the request. With the weights 0.2126, 0.7152 and 0.0722 for red, green and blue,
    // Azul comes to about 0.29 and gets a white label, while Prata and Amarelo lie just above the
    // limit of 0.6.
    const Case cases[] = {
        {"Branco", {1, 1, 1}, true},
        {"Preto", {0, 0, 0}, false},
        {"Prata", {0.62f, 0.64f, 0.67f}, true},  // 0.638
        {"Azul", {0.08f, 0.32f, 0.62f}, false},
        {"Amarelo", {0.85f, 0.65f, 0.1f}, true},  // 0.653
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Button* b = test::find_button(content(), c.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->font_color[0], c.dark_label ? CustomMenu::ON_ACCENT : Color(1, 1, 1, 1));
        EXPECT_EQ(b->custom_minimum_size(), glm::vec2(130, 64));
        // All three styles must be flat boxes before the lines below read through the pointers.
        ASSERT_TRUE(flat(b->style[0]) && flat(b->style[1]) && flat(b->style[2]));
        EXPECT_EQ(flat(b->style[0])->bg_color, c.fill);
        EXPECT_EQ(flat(b->style[1])->bg_color, c.fill.lightened(0.1f));
        EXPECT_EQ(flat(b->style[2])->bg_color, c.fill.darkened(0.1f));
        EXPECT_EQ(flat(b->style[1])->border_color, CustomMenu::JRED);
        EXPECT_TRUE(flat(b->style[1])->has_border());
        b->pressed.emit();
        EXPECT_EQ(host.sent.back(),
                  (Json{{"a", "buy_vehicle"}, {"model", "gol"}, {"paint", int64_t(i)}}));
    }
    // The loop above has asserted that this button exists, so its parent can be asked for
    // directly.
    auto* grid = dynamic_cast<GridContainer*>(test::find_button(content(), "Branco")->parent());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns, 4);

    // Without a "gol" entry: its defaults.
    Game().eco = Json::object();
    // The old grid must go first, because its "Gol" label would satisfy the check below even if
    // the default name were missing.
    host.clear_content();
    commerce::fill_dealer(host, content());
    EXPECT_TRUE(test::has_text(content(), "Gol"));
    EXPECT_TRUE(test::has_text(content(), "$ 0"));
}

TEST_F(Commerce, PaintShopFramesTheCurrentPaint) {
    Game().eco = Json{
        {"paints",
         Json::array({{"Branco", {1, 1, 1}}, {"Preto", {0, 0, 0}}, {"Azul", {0.1, 0.3, 0.6}}})}};
    // No cars: an empty list.
    Game().account = Json{{"vehicles", Json::array()}};
    // With no cars the panel adds no child at all, not even a hint, so the next fill can use the
    // same container without clearing it.
    commerce::fill_paint(host, content());
    EXPECT_EQ(content().child_count(), 0u);

    // The first car lacks a paint and the second lacks a model. The second is still titled "Gol",
    // the default for a missing model.
    Game().account = Json{{"vehicles", Json::array({{{"model", "gol"}, {"plate", "AAA1A11"}},
                                                    {{"plate", "BBB2B22"}, {"paint", 0}}})}};
    commerce::fill_paint(host, content());
    EXPECT_TRUE(test::has_text(content(), "Gol  •  placa AAA1A11"));
    EXPECT_TRUE(test::has_text(content(), "Gol  •  placa BBB2B22"));
    std::vector<Button*> swatches;
    // Swatches carry no text, so searching for the empty text collects them. Two cars with three
    // paints each give six, car by car in paint order.
    test::collect_buttons(content(), "", swatches);
    ASSERT_EQ(swatches.size(), 6u);
    for (size_t k = 0; k < swatches.size(); ++k) {
        // For example, k = 4 is car 1 with paint 1. The framed swatches are k = 2, for the first
        // car's default paint, and k = 3, for the second car's paint 0.
        const size_t car = k / 3, paint = k % 3;
        const bool current = car == 0 ? paint == 2 : paint == 0;  // missing paint counts as 2
        SCOPED_TRACE(k);
        const StyleBoxFlat* s = flat(swatches[k]->style[0]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(swatches[k]->custom_minimum_size(), glm::vec2(48, 40));
        EXPECT_FLOAT_EQ(s->border_width[0], current ? 3.0f : 1.0f);
        EXPECT_EQ(s->border_color == CustomMenu::JRED, current);
    }
    swatches[4]->pressed.emit();
    EXPECT_EQ(host.sent.back(), (Json{{"a", "repaint"}, {"vehicle", 1}, {"paint", 1}}));
}

TEST_F(Commerce, ShopRows) {
    // The items are deliberately uneven: "radio" has no description, "bad" has a price that is a
    // string, and "ghost" is sold but missing from the item list.
    Game().eco = Json{{"shops",
                       {{"departamento",
                         {{"title", "Loja de Departamento"},
                          {"items", {{"agua", 10}, {"radio", 1500}, {"bad", "x"}, {"ghost", 5}}}}},
                        {"broken", 3}}},
                      {"items",
                       {{"agua", {{"name", "Água"}, {"desc", "Garrafa 500 ml"}, {"weight", 0.5}}},
                        {"radio", {{"name", "Rádio"}, {"weight", 1}}}}}};
    // fill_shop takes the shop's key from the argument the host was opened with, so open has to
    // come before the fill.
    host.open("loja", "departamento");
    commerce::fill_shop(host, content());
    // Weights are shown with two decimals, 0.5 as "0.50 kg". A missing description leaves the text
    // before the separator empty, and an unlisted item shows its key as name and weighs 0.
    for (const char* t : {"Água", "Garrafa 500 ml  •  0.50 kg", "$ 10", "Rádio", "  •  1.00 kg",
                          "$ 1.500", "ghost", "  •  0.00 kg", "$ 5"})
        EXPECT_TRUE(test::has_text(content(), t)) << t;
    EXPECT_FALSE(test::has_text(content(), "bad"));  // a price that is no number
    // Rows keep the order of the economy file; sorted by key, "ghost" would come before "radio".
    // The skipped "bad" asks for no icon either.
    EXPECT_EQ(host.item_icons, (std::vector<std::string>{"agua", "radio", "ghost"}));
    // Each row has its own pair of buttons, "Comprar" for one piece and "x5" for five, so position
    // 1 is the radio and position 0 the water.
    press("x5", 1);
    press("Comprar", 0);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0],
              (Json{{"a", "buy"}, {"shop", "departamento"}, {"item", "radio"}, {"qty", 5}}));
    EXPECT_EQ(host.sent[1],
              (Json{{"a", "buy"}, {"shop", "departamento"}, {"item", "agua"}, {"qty", 1}}));

    // A key the economy does not list, or a shop that is no object: nothing to sell.
    for (const char* key : {"nenhuma", "broken"}) {
        // Rows left from the shop before would be counted as children of this one.
        host.clear_content();
        host.open("loja", key);
        commerce::fill_shop(host, content());
        EXPECT_EQ(content().child_count(), 0u) << key;
    }
}

}  // namespace
}  // namespace vel
