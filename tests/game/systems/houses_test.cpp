// Houses on the test host: the grid and its cells, labels coming and going with the distance,
// which door gets the buttons, the label texts and buttons by ownership, and the vault and
// chest panels built from records, broken ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/physics/physics_world.h"
#include "engine/render/draw2d.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label_3d.h"
#include "game/player/player.h"
#include "game/systems/houses.h"
#include "game/systems/panel_widgets.h"
#include "tests/game/systems/panel_fixture.h"

using namespace vel;
using namespace vel::test;

namespace {

Json economy(Json houses) {
    return Json{{"houses", std::move(houses)},
                {"house_levels", {{"1", {{"price", 45000}}}, {"2", {{"price", 120000}}}}},
                {"items",
                 {{"agua", {{"name", "Água"}, {"weight", 0.5}}},
                  {"radio", {{"name", "Rádio"}, {"weight", 1}}}}}};
}

struct Rig {
    PhysicsWorld physics;
    Player player{physics};
    NetSession net;
    TestHost host;
    Houses houses{host};
    explicit Rig(const Json& eco) {
        Game().start();
        Game().eco = eco;
        host.player_ = &player;
        host.session = &net;
        houses.setup(eco);
    }
    ~Rig() { Game().account = Json::object(); }
    void at(glm::vec3 p) { player.teleport(p); }
    int labels_in_world() const { return int(host.world3d.child_count()); }
};

std::vector<Button*> buttons_of(Node& n) {
    std::vector<Button*> out;
    std::function<void(Node&)> walk = [&](Node& x) {
        if (auto* b = dynamic_cast<Button*>(&x)) out.push_back(b);
        for (const auto& c : x.children())
            walk(*c);
    };
    walk(n);
    return out;
}

}  // namespace

TEST(Houses, CellsFloorTowardMinusInfinity) {
    struct Case {
        double x, z;
        int64_t cx, cz;
    } cases[] = {
        {-0.5, 0.0, -1, 0},       {0.0, -0.5, 0, -1}, {99.9, 100.0, 0, 1},
        {-100.0, -100.1, -1, -2}, {1030, 670, 10, 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Houses::cell_of(c.x, c.z), (std::pair<int64_t, int64_t>{c.cx, c.cz}))
            << c.x << ", " << c.z;
}

TEST(Houses, LabelsFollowTheDistance) {
    // 59 m east, 61 m north and 150 m east of the player (that one in a visited cell).
    Rig r(economy(
        Json::array({Json::array({"near", 59, 30, 0, 1}), Json::array({"far", 0, 30, -61, 2}),
                     Json::array({"beyond", 150, 30, 0, 2})})));
    r.at({0, 30, 0});
    r.houses.scan();
    EXPECT_TRUE(r.houses.has_label(0));
    EXPECT_FALSE(r.houses.has_label(1));
    EXPECT_FALSE(r.houses.has_label(2));
    Label3D* label = r.houses.label(0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Casa nível 1 à venda\n$ 45.000");
    EXPECT_FLOAT_EQ(label->position().x, 59.0f);
    EXPECT_FLOAT_EQ(label->position().y, 31.6f);
    EXPECT_FLOAT_EQ(label->position().z, 0.0f);
    EXPECT_EQ(label->style().size, 40);
    EXPECT_EQ(label->style().outline, 10);
    EXPECT_FLOAT_EQ(label->metres_per_pixel, 0.005f);
    EXPECT_FLOAT_EQ(label->visible_distance, 25.0f);
    EXPECT_EQ(label->style().color, Color(0.85f, 1.0f, 0.9f, 1.0f));
    EXPECT_EQ(r.labels_in_world(), 1);

    // A scan that sees the same doors keeps the same labels.
    r.houses.scan();
    EXPECT_EQ(r.houses.label(0), label);
    EXPECT_EQ(r.labels_in_world(), 1);

    // Two metres west: the first door is 61 m away and its label goes at this scan.
    r.at({-2, 30, 0});
    r.houses.scan();
    EXPECT_FALSE(r.houses.has_label(0));
    EXPECT_EQ(r.labels_in_world(), 0);
}

TEST(Houses, TheDoorVisitedLastGetsTheButtons) {
    // Visiting order: rows of z -1, 0, +1, and within a row x -1, 0, +1; in a cell, list order.
    struct Case {
        const char* what;
        Json houses;
        glm::vec3 at;
        std::optional<int> nearest;
    } cases[] = {
        {"same cell: later in the list",
         Json::array({Json::array({"a", 1, 30, 1, 1}), Json::array({"b", 2, 30, 1, 1})}),
         {1.5f, 30, 1},
         1},
        {"cell x 0 after cell x -1, whatever the list says",
         Json::array({Json::array({"a", 1, 30, 5, 1}), Json::array({"b", -1, 30, 5, 1})}),
         {0, 30, 5},
         0},
        {"row z 0 after row z -1",
         Json::array({Json::array({"a", 50, 30, 1, 1}), Json::array({"b", 50, 30, -1, 1})}),
         {50, 30, 0},
         0},
        {"2.8 m is out of reach",
         Json::array({Json::array({"a", 2.8, 30, 0, 1})}),
         {0, 30, 0},
         std::nullopt},
    };
    for (const auto& c : cases) {
        Rig r(economy(c.houses));
        r.at(c.at);
        EXPECT_EQ(r.houses.scan(), c.nearest.has_value()) << c.what;
        EXPECT_EQ(r.houses.nearest(), c.nearest) << c.what;
        EXPECT_FALSE(r.houses.scan()) << c.what << ": nothing changed";
    }
}

TEST(Houses, OwnershipDecidesTextsAndButtons) {
    Rig r(economy(
        Json::array({Json::array({"h1", 10, 30, 10, 2}), Json::array({"h2", 14, 30, 10, 3})})));
    r.at({10, 30, 10});
    ASSERT_TRUE(r.houses.scan());

    // For sale: the level's price; a level without an entry costs $ 0.
    HBoxContainer row;
    ASSERT_TRUE(r.houses.add_buttons(row));
    auto buttons = buttons_of(row);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), "Comprar casa ($ 120.000)");
    EXPECT_EQ(buttons[0]->font_size, 18);
    EXPECT_EQ(buttons[0]->custom_minimum_size(), glm::vec2(230, 54));
    buttons[0]->pressed.emit();
    ASSERT_EQ(r.host.sent.size(), 1u);
    EXPECT_EQ(r.host.sent[0], (Json{{"a", "house_buy"}, {"id", "h1"}}));
    EXPECT_EQ(r.houses.label_text(1), "Casa nível 3 à venda\n$ 0");

    // Ana_Souza's house, seen by someone else: her name, and no buttons at all.
    Game().account = Json{{"houses_owned", {{"h1", "Ana_Souza"}}}};
    r.houses.refresh_labels();
    EXPECT_EQ(r.houses.label(0)->text(), "Casa de Ana Souza");
    EXPECT_EQ(r.houses.label(1)->text(), "Casa nível 3 à venda\n$ 0");
    for (const char* me : {"Bruno_Lima", "", "Ana Souza", "ana_souza"}) {
        r.net.my_name = me;
        HBoxContainer none;
        EXPECT_FALSE(r.houses.add_buttons(none)) << me;
        EXPECT_EQ(none.child_count(), 0u) << me;
    }

    // Seen by Ana herself: the vault and the sale.
    r.net.my_name = "Ana_Souza";
    HBoxContainer mine;
    ASSERT_TRUE(r.houses.add_buttons(mine));
    buttons = buttons_of(mine);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->text(), "Cofre");
    EXPECT_EQ(buttons[1]->text(), "Vender casa (50%)");
    for (Button* b : buttons)
        EXPECT_EQ(b->custom_minimum_size(), glm::vec2(230, 54));
    buttons[0]->pressed.emit();
    ASSERT_EQ(r.host.opened.size(), 1u);
    EXPECT_EQ(r.host.opened[0].first, "casa");
    buttons[1]->pressed.emit();
    ASSERT_EQ(r.host.sent.size(), 2u);
    EXPECT_EQ(r.host.sent[1], (Json{{"a", "house_sell"}, {"id", "h1"}}));

    // An owner that is no text, or a name of kilobytes: nothing breaks, the label stays short.
    Game().account = Json{{"houses_owned", {{"h1", 42}, {"h2", std::string(20000, 'x')}}}};
    r.houses.refresh_labels();
    EXPECT_EQ(r.houses.label(0)->text(), "Casa nível 2 à venda\n$ 120.000");
    EXPECT_LT(r.houses.label(1)->text().size(), 60u);
    Game().account = Json{{"houses_owned", Json::array({1, 2})}};
    r.houses.refresh_labels();
    EXPECT_EQ(r.houses.label(0)->text(), "Casa nível 2 à venda\n$ 120.000");
}

TEST(Houses, BrokenHouseListsLeaveOutWhatIsUnreadable) {
    Rig r(economy(Json::array({Json::array({"ok", 0, 30, 0, 1}), "casa", Json::array({1, 2}),
                               Json::array({"no_pos", "x", 30, 0, 1}), Json::object()})));
    ASSERT_EQ(r.houses.houses().size(), 1u);
    EXPECT_EQ(r.houses.houses()[0].id, "ok");
    Rig none(Json{{"houses", "nenhuma"}});
    EXPECT_TRUE(none.houses.houses().empty());
    none.at({0, 30, 0});
    EXPECT_FALSE(none.houses.scan());
}

namespace {

// The rows of a section: each row's text and its buttons' texts and requests.
struct Row {
    std::string text;
    std::vector<std::string> buttons;
    std::vector<Json> requests;
};

std::vector<Row> rows_of(TestHost& host) {
    std::vector<Row> rows;
    for (const auto& child : host.content->children()) {
        auto* box = dynamic_cast<PanelBox*>(child.get());
        if (!box) continue;
        Row row;
        for (Button* b : buttons_of(*box)) {
            row.buttons.push_back(b->text());
            const size_t before = host.sent.size();
            b->pressed.emit();
            if (host.sent.size() > before) row.requests.push_back(host.sent.back());
        }
        for (const auto& t : texts_of(*box))
            if (std::find(row.buttons.begin(), row.buttons.end(), t) == row.buttons.end())
                row.text = t;
        rows.push_back(row);
    }
    return rows;
}

// The filled part of the first bar under a node, as a share of its width.
float bar_share(Node& n) {
    auto* bar = dynamic_cast<Control*>(n.find_child("Bar", true));
    if (!bar) return -1;
    bar->set_size({500, 10});
    DrawList2D list;
    Canvas canvas(list);
    bar->draw(canvas);
    if (list.vertices.size() < 8) return 0;  // the track alone
    float right = 0;
    for (size_t i = 4; i < 8; ++i)
        right = std::max(right, list.vertices[i].pos.x);
    return right / 500.0f;
}

}  // namespace

TEST(Houses, VaultPanelListsBothSidesOfTheRecordsHouse) {
    Rig r(economy(
        Json::array({Json::array({"h1", 0, 30, 0, 1}), Json::array({"h2", 40, 30, 0, 1})})));

    // Without a house: one line and nothing else.
    r.houses.fill_vault(*r.host.content);
    EXPECT_EQ(texts_of(*r.host.content), std::vector<std::string>{"Você não tem casa."});

    // Opened at the second house's door: still the house of the record.
    Game().account =
        Json{{"items", {{"agua", 1}, {"radio", 3}, {"bad", "x"}, {"neg", -2}}},
             {"house",
              {{"id", "h1"}, {"vault", {{"radio", 2}}}, {"vault_weight", 2.0}, {"vault_max", 50}}}};
    r.at({40, 30, 0});
    r.houses.scan();
    ASSERT_EQ(r.houses.nearest(), 1);
    r.host.clear_content();
    r.houses.fill_vault(*r.host.content);
    const auto texts = texts_of(*r.host.content);
    EXPECT_EQ(texts[0], "Cofre");
    EXPECT_EQ(texts[1], "2.0 / 50 kg");
    EXPECT_NEAR(bar_share(*r.host.content), 0.04f, 1e-4f);
    EXPECT_TRUE(has_text(*r.host.content, "Mochila  →  guardar"));
    EXPECT_TRUE(has_text(*r.host.content, "Cofre  →  pegar"));
    const auto rows = rows_of(r.host);
    ASSERT_EQ(rows.size(), 3u);
    auto req = [](const char* a, const char* item, int qty) {
        return Json{{"a", a}, {"id", "h1"}, {"item", item}, {"qty", qty}};
    };
    EXPECT_EQ(rows[0].text, "1x Água");
    EXPECT_EQ(rows[0].buttons, (std::vector<std::string>{"1", "1"}));
    EXPECT_EQ(rows[0].requests,
              (std::vector<Json>{req("house_put", "agua", 1), req("house_put", "agua", 1)}));
    EXPECT_EQ(rows[1].text, "3x Rádio");
    EXPECT_EQ(rows[1].buttons, (std::vector<std::string>{"1", "Tudo"}));
    EXPECT_EQ(rows[1].requests,
              (std::vector<Json>{req("house_put", "radio", 1), req("house_put", "radio", 3)}));
    EXPECT_EQ(rows[2].text, "2x Rádio");
    EXPECT_EQ(rows[2].requests,
              (std::vector<Json>{req("house_take", "radio", 1), req("house_take", "radio", 2)}));

    // No vault limit in the record: the divisor is at least 1; an empty vault says so.
    Game().account = Json{{"house", {{"id", "h1"}, {"vault_weight", 0.4}}}};
    r.host.clear_content();
    r.houses.fill_vault(*r.host.content);
    EXPECT_TRUE(has_text(*r.host.content, "0.4 / 0 kg"));
    EXPECT_NEAR(bar_share(*r.host.content), 0.4f, 1e-4f);
    const auto empty = texts_of(*r.host.content);
    EXPECT_EQ(std::count(empty.begin(), empty.end(), "Vazio."), 2);

    // A house that is no object, or one without an id to ask for: no house.
    for (Json house : {Json("h1"), Json{{"id", 7}, {"vault", {{"radio", 1}}}}}) {
        Game().account = Json{{"house", house}};
        r.host.clear_content();
        r.houses.fill_vault(*r.host.content);
        EXPECT_EQ(texts_of(*r.host.content), std::vector<std::string>{"Você não tem casa."});
    }
}

TEST(Houses, ChestPanelShowsIconsAndAFixedCapacity) {
    Rig r(economy(Json::array()));
    Game().account = Json{{"items", {{"agua", 3}}},
                          {"chest", {{"radio", 1}, {std::string(5000, 'z'), 2}}},
                          {"chest_weight", 12.34}};
    r.houses.fill_chest(*r.host.content);
    const auto texts = texts_of(*r.host.content);
    EXPECT_EQ(texts[0], "Baú");
    EXPECT_EQ(texts[1], "12.3 / 100 kg");
    EXPECT_NEAR(bar_share(*r.host.content), 0.1234f, 1e-4f);
    EXPECT_TRUE(has_text(*r.host.content, "Mochila  →  guardar no baú"));
    EXPECT_TRUE(has_text(*r.host.content, "Baú  →  pegar"));
    const auto rows = rows_of(r.host);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "3x Água");
    EXPECT_EQ(rows[0].requests,
              (std::vector<Json>{{{"a", "chest_put"}, {"item", "agua"}, {"qty", 1}},
                                 {{"a", "chest_put"}, {"item", "agua"}, {"qty", 3}}}));
    EXPECT_EQ(rows[1].requests[0], (Json{{"a", "chest_take"}, {"item", "radio"}, {"qty", 1}}));
    // An unlisted item of kilobytes: shown cut, but asked for by its whole id.
    EXPECT_LT(rows[2].text.size(), 80u);
    EXPECT_EQ(json_str(rows[2].requests[1], "item").size(), 5000u);
    EXPECT_EQ(r.host.item_icons,
              (std::vector<std::string>{"agua", "radio", std::string(5000, 'z')}));

    // An empty record: no weight, both sides empty.
    Game().account = Json{{"chest", "nada"}, {"chest_weight", "pesado"}};
    r.host.clear_content();
    r.houses.fill_chest(*r.host.content);
    EXPECT_TRUE(has_text(*r.host.content, "0.0 / 100 kg"));
    const auto empty = texts_of(*r.host.content);
    EXPECT_EQ(std::count(empty.begin(), empty.end(), "Vazio."), 2);
}

TEST(Houses, AnyRecordIsShownAsFarAsItIsReadable) {
    // Records a broken or hostile server could send: every panel and label is built from each
    // without a crash, and what is readable still shows.
    Rig r(economy(Json::array({Json::array({"h1", 0, 30, 0, 1})})));
    r.net.my_name = "Ana_Souza";
    r.at({0, 30, 0});
    r.houses.scan();
    const int64_t huge = std::numeric_limits<int64_t>::max();
    struct Case {
        Json record;
        const char* shown;  // a text the vault or chest panel still shows ("" for none)
    } cases[] = {
        {Json::array({1, 2}), ""},
        {Json("texto"), ""},
        {Json{{"items", Json::array({"agua"})}, {"chest", 7}, {"houses_owned", "h1"}}, ""},
        {Json{{"items", {{"agua", huge}}}}, "9223372036854775807x Água"},
        {Json{{"items", {{"agua", 2.9}}}, {"chest_weight", -5}}, "2x Água"},
        {Json{{"items", {{"agua", Json::object()}, {"radio", 1}}}}, "1x Rádio"},
        {Json{{"house", {{"id", "h1"}, {"vault", Json::array({1})}, {"vault_max", "x"}}}},
         "0.0 / 0 kg"},
        {Json{{"house", {{"id", std::string(3000, 'h')}, {"vault_weight", 1e300}}}}, ""},
        {Json{{"houses_owned", {{"h1", Json::object()}}}, {"chest_weight", 1e300}}, ""},
    };
    for (const auto& c : cases) {
        Game().account = c.record;
        r.houses.refresh_labels();
        EXPECT_FALSE(r.houses.label(0)->text().empty());
        HBoxContainer row;
        r.houses.add_buttons(row);
        r.host.clear_content();
        r.houses.fill_vault(*r.host.content);
        r.houses.fill_chest(*r.host.content);
        if (*c.shown) {
            EXPECT_TRUE(has_text(*r.host.content, c.shown)) << json_dump(c.record);
        }
    }
    // The largest pile is moved whole by "Tudo".
    Game().account = Json{{"items", {{"agua", huge}}}};
    r.host.clear_content();
    r.houses.fill_chest(*r.host.content);
    Button* all = find_button(*r.host.content, "Tudo");
    ASSERT_NE(all, nullptr);
    all->pressed.emit();
    EXPECT_EQ(r.host.sent.back(), (Json{{"a", "chest_put"}, {"item", "agua"}, {"qty", huge}}));
}
