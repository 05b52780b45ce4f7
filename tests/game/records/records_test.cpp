/*
 * Feeds small JSON literals and strings to the record code and checks what comes out. Actions are
 * accepted or refused whole, amount text becomes an integer, and an economy description is read
 * entry by entry. The tests share no state, but the last one weighs its bag with the Economy it
 * built, so the bag figures depend on the item weights in that JSON.
 */
#include <gtest/gtest.h>

#include "game/records/account.h"
#include "game/records/action.h"
#include "game/records/economy.h"

using namespace vel;

TEST(Records, ActionShapes) {
    EXPECT_EQ(ACTIONS.size(), 31u);
    // The amount 3000000000 is whole yet refused; it lies above 2147483647, the largest signed
    // 32-bit integer.
    struct Case {
        const char* json;
        bool ok;
    } cases[] = {
        {R"({"a":"pay","amount":5})", true},
        {R"({"a":"pay","amount":5.0})", true},  // whole numbers that came through as reals
        {R"({"a":"pay","amount":5.5})", false},
        {R"({"a":"pay","amount":"5"})", false},
        {R"({"a":"pay","amount":3000000000})", false},
        {R"({"a":"pay"})", false},
        {R"({"a":"respawn"})", true},
        {R"({"a":"buy","shop":"departamento","item":"agua","qty":1})", true},
        {R"({"a":"buy","shop":"departamento","item":7,"qty":1})", false},
        {R"({"a":"give","item":"agua","qty":1,"to":3})", true},
        {R"({"a":"give","item":"agua","qty":1,"to":"Ana_Souza"})", false},
        {R"({"a":"nope"})", false},
        {R"({"amount":5})", false},
        {R"([1])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(validate_action(parse_json(c.json)).has_value(), c.ok) << c.json;
    std::string long_text(ACTION_TEXT_MAX + 1, 'x');
    EXPECT_FALSE(validate_action(Json{{"a", "tweet"}, {"text", long_text}}));
}

TEST(Records, AmountText) {
    // Spaces are skipped but a dot ends the whole part, so "10 000" gives 10000 while "$ 1.000"
    // gives 1. Too many digits stop at INT64_MAX instead of wrapping.
    struct Case {
        const char* text;
        int64_t want;
    } cases[] = {{"12.9", 12},
                 {"-5", -5},
                 {"abc", 0},
                 {"", 0},
                 {"$ 1.000", 1},
                 {"10 000", 10000},
                 {"99999999999999999999999", INT64_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(parse_amount_text(c.text), c.want) << c.text;
}

TEST(Records, EconomyDefaultsAndBags) {
    Economy eco(parse_json(R"({
      "spots": {"banco": [[1,2,3], [1,2], "x"]},
      "jobs": [{"id":"a","route":[[0,0,0]]}, {"id":"b","route":[]}, {"id":"a","name":"Dup","route":[[1,1,1]]}],
      "houses": [["h1",1,2,3,2], ["bad",1,2], [5,1,2,3,1]],
      "house_levels": {"2": {"price": 900}},
      "shops": {"s": {"items": {"x": 10, "y": -1}}},
      "items": {"x": {"name": "Xis", "weight": 1.5}, "n": {"weight": -3}},
      "vehicles": {"gol": {"name": "Gol", "price": 3000}},
      "paints": [["a",[1,1,1]]],
      "groups": {"Policia": {"police": true}}
    })"));
    EXPECT_EQ(eco.spots("banco").size(), 1u);  // malformed entries are skipped
    // The repeated "a" stays in the list, so three entries minus "b" leave 2.
    ASSERT_EQ(eco.jobs().size(), 2u);          // a job without a route is dropped
    EXPECT_EQ(eco.job("a")->name, "Emprego");  // first entry with the id wins
    EXPECT_EQ(eco.job("a")->pay, 100);
    // "bad" has too few fields and the third house has a number for its id, so just "h1" remains.
    ASSERT_EQ(eco.houses().size(), 1u);
    EXPECT_EQ(eco.house_price(2), 900);
    EXPECT_EQ(eco.house_price(7), 0);
    // Level 2 sets a price but no vault, so the vault size is the default.
    EXPECT_DOUBLE_EQ(eco.house_vault(2), 100.0);
    EXPECT_EQ(eco.shop_price("s", "x"), 10);
    EXPECT_FALSE(eco.shop_price("s", "y"));  // a negative price is no price
    EXPECT_FALSE(eco.shop_price("t", "x"));
    EXPECT_EQ(eco.item_name("zz"), "zz");
    EXPECT_DOUBLE_EQ(eco.item_weight("n"), 0.0);
    EXPECT_EQ(eco.vehicle_price("gol"), 3000);
    EXPECT_TRUE(eco.group_flag("Policia", "police"));
    EXPECT_FALSE(eco.group_flag("Samu", "police"));
    // The JSON has no such rule, so the caller's fallback comes back.
    EXPECT_EQ(eco.rule_int("start_wallet", 5000), 5000);

    Json bag = Json::object();
    bag_add(bag, "x", 3);
    bag_add(bag, "x", -3);
    EXPECT_FALSE(bag.contains("x"));  // a count that reaches 0 leaves the bag
    bag_add(bag, "x", 2);
    bag["junk"] = "abc";
    EXPECT_EQ(bag_count(bag, "junk"), 0);
    // 2 of "x" at 1.5 each make 3.0; the text count under "junk" adds nothing.
    EXPECT_DOUBLE_EQ(bag_weight(bag, eco), 3.0);

    Json empty = Json::object();
    EXPECT_DOUBLE_EQ(account_max_weight(empty), 30.0);
    EXPECT_DOUBLE_EQ(account_hunger(empty), 100.0);
}
