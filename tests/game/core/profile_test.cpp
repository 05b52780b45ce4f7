/*
 * Checks the player profile kept by the shared Game() object: device token, money, look, economy
 * data and account items. start() plays the part of a new run, dropping what is in memory and
 * reading the files again, so tests write a file, call start() and look at the result. Online
 * behaviour is simulated through the net_is_online and net_action hooks and the account record.
 */
#include "game/core/profile.h"

#include <sys/stat.h>

#include "engine/os/files.h"
#include "scratch.h"

using vel::Game;
using vel::Json;
using vel::ProfileStore;
using vel::test::put;

namespace {
// Game() outlives each test, so it is brought back to a known state both before and after.
struct ProfileTest : ::testing::Test {
    void SetUp() override {
        dir = vel::test::fresh_user_dir();
        restart();
    }
    void TearDown() override { restart(); }
    // The hooks and the signal hold lambdas that capture a test's local variables by reference.
    // They are removed before start() so that nothing can call into variables that are gone.
    void restart() {
        Game().net_is_online = nullptr;
        Game().net_action = nullptr;
        Game().look_loaded.disconnect_all();
        Game().start();
    }
    std::string dir;
};

// 48 lower-case hex digits, which is 24 bytes; upper case does not pass.
bool is_hex48(const std::string& t) {
    return t.size() == 48 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

TEST_F(ProfileTest, TokenShorterThanSixteenCharsIsReplaced) {
    struct Case {
        std::string stored;
        bool kept;
    } cases[] = {
        {"", false},
        {"123456789012345", false},        // 15
        {"  123456789012345 \n", false},   // 15 after trimming
        {"1234567890123456", true},        // 16
        {" 1234567890123456789\n", true},  // longer, trimmed
        {"ççççççççççççççç", false},        // 15 characters in 30 bytes
    };
    // The length is counted after trimming and in characters: fifteen "ç" take 30 bytes but are
    // still one short of sixteen.
    for (const Case& c : cases) {
        put(ProfileStore::token_path(), c.stored);
        Game().start();
        std::string t = Game().device_token();
        if (c.kept) {
            std::string trimmed = c.stored;
            // Kept tokens are not blank, so both searches find a character.
            trimmed.erase(0, trimmed.find_first_not_of(" \n"));
            trimmed.erase(trimmed.find_last_not_of(" \n") + 1);
            EXPECT_EQ(t, trimmed);
        } else {
            EXPECT_TRUE(is_hex48(t)) << c.stored;
            // A replacement is written back, otherwise the next start would make yet another
            // token.
            EXPECT_EQ(vel::os::read_file(ProfileStore::token_path()), t);
        }
        EXPECT_EQ(Game().device_token(), t);  // cached
        // put() creates the file with ordinary permissions, so a kept token must have its file
        // narrowed to the owner as well.
        EXPECT_EQ(vel::os::file_mode(ProfileStore::token_path()), mode_t(0600)) << c.stored;
    }
}

TEST_F(ProfileTest, NewTokenIsOwnerOnlyStableAndUnique) {
    std::string t = Game().device_token();
    ASSERT_TRUE(is_hex48(t));
    EXPECT_EQ(vel::os::file_mode(ProfileStore::token_path()), mode_t(0600));
    Game().start();
    EXPECT_EQ(Game().device_token(), t);  // the next start reads the same one
    // The directory is named after the test, so this empties the same one and the token file is
    // gone.
    vel::test::fresh_user_dir();
    Game().start();
    EXPECT_NE(Game().device_token(), t);

    // An unwritable data directory still yields a token for this run.
    if (geteuid() != 0) {
        std::string d = vel::test::fresh_user_dir() + "/user";
        chmod(d.c_str(), 0500);
        Game().start();
        EXPECT_TRUE(is_hex48(Game().device_token()));
        // Write permission returns so that the directory can be used and cleared again.
        chmod(d.c_str(), 0700);
    }
}

TEST_F(ProfileTest, OfflineMoneyNeverGoesBelowZero) {
    EXPECT_EQ(Game().money(), 5000);
    Game().add_money(-3000);
    EXPECT_EQ(Game().money(), 2000);
    Game().start();
    Game().add_money(-6000);
    // 5000 - 6000 stops at 0, and the shortfall is not remembered: the next gain of 250 shows as
    // 250.
    EXPECT_EQ(Game().money(), 0);
    Game().add_money(250);
    EXPECT_EQ(Game().money(), 250);
    Game().add_money(INT64_MAX);
    // The first call already overflows from 250 and stops at the maximum; the second starts from
    // the maximum itself.
    Game().add_money(INT64_MAX);  // saturates rather than wrapping negative
    EXPECT_EQ(Game().money(), INT64_MAX);
    Game().start();
    EXPECT_EQ(Game().money(), 5000);  // the offline wallet is never saved
}

TEST_F(ProfileTest, OnlinePaymentGoesThroughTheSession) {
    std::vector<Json> sent;
    // The two hooks stand in for a session and record each request.
    Game().net_is_online = [] { return true; };
    Game().net_action = [&](const Json& r) { sent.push_back(r); };
    Game().account = Json{{"wallet", 1000}, {"bank", 5}};
    Game().add_money(-300);
    ASSERT_EQ(sent.size(), 1u);
    // The request carries the amount as a positive number.
    EXPECT_EQ(sent[0], (Json{{"a", "pay"}, {"amount", 300}}));
    // The local account copy is lowered at once, 1000 - 300, without waiting for an answer.
    EXPECT_EQ(Game().money(), 700);
    Game().add_money(-900);
    EXPECT_EQ(Game().money(), 0);  // shown as 0 until the server's next record
    // The payment of 900 is sent although only 700 was shown, so the server has the final word.
    EXPECT_EQ(sent.size(), 2u);

    // Gains online are not sent; the offline wallet takes them but the account shows.
    Game().add_money(100);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(Game().money(), 0);

    // Online without an account record: the request goes, no wallet changes.
    Game().account = Json::object();
    Game().add_money(-50);
    EXPECT_EQ(sent.size(), 3u);
    // 5000 from the start plus the 100 gained above; the payment of 50 left this wallet alone.
    EXPECT_EQ(Game().money(), 5100);
    // A record without "wallet" shows the offline wallet.
    Game().account = Json{{"bank", 1}};
    EXPECT_EQ(Game().money(), 5100);

    // Not online: the offline rules, nothing sent.
    Game().net_is_online = [] { return false; };
    Game().account = Json::object();
    Game().add_money(-100);
    EXPECT_EQ(sent.size(), 3u);
    // 5100 - 100: offline the payment comes out of the local wallet.
    EXPECT_EQ(Game().money(), 5000);
}

TEST_F(ProfileTest, LooksAreSavedAndServerLookNotifiesOnlyTheFirstTime) {
    int loaded = 0;
    Game().look_loaded.connect([&] { ++loaded; });
    EXPECT_FALSE(Game().has_character());

    Game().server_look(Json{{"skin", 2}});  // no "gender": ignored
    EXPECT_FALSE(Game().has_character());
    // An ignored look must not reach the disk either.
    EXPECT_FALSE(vel::os::file_exists(ProfileStore::profile_path()));
    EXPECT_EQ(loaded, 0);

    Json look{{"gender", "f"}, {"hair", {{"id", 3}}}};
    Game().server_look(look);
    EXPECT_TRUE(Game().has_character());
    EXPECT_EQ(loaded, 1);
    Game().server_look(Json{{"gender", "m"}});
    EXPECT_EQ(loaded, 1);  // saved, but a character already existed
    // The later look replaces the first even though it raises no signal.
    EXPECT_EQ(Game().look["gender"], "m");

    // set_look keeps its own copy.
    look["hair"]["id"] = 9;
    Game().set_look(look);
    look["hair"]["id"] = 1;
    EXPECT_EQ(Game().look["hair"]["id"], 9);

    Game().start();
    EXPECT_EQ(Game().look, (Json{{"gender", "f"}, {"hair", {{"id", 9}}}}));
    auto saved = vel::os::read_file(ProfileStore::profile_path());
    ASSERT_TRUE(saved);
    // The exact text matters here: compact JSON with the look as its only key.
    EXPECT_EQ(*saved, R"({"look":{"gender":"f","hair":{"id":9}}})");
}

TEST_F(ProfileTest, BrokenFilesGiveEmptyDefaults) {
    struct Case {
        const char* profile;
        bool character;
    } cases[] = {
        {"{\"look\": {\"gender\": \"m\"}}", true},
        {"{\"look\": {\"gender\"", false},
        {"[1, 2]", false},
        {"{\"look\": \"m\"}", false},
        {"{}", false},
    };
    // Besides the good file, these are cut-off JSON, an array at the top, a look that is not an
    // object, and no look at all.
    for (const Case& c : cases) {
        put(ProfileStore::profile_path(), c.profile);
        Game().start();
        EXPECT_EQ(Game().has_character(), c.character) << c.profile;
    }
    put(ProfileStore::economy_path(), "not json");
    Game().start();
    EXPECT_TRUE(Game().eco.empty());
    // An unknown item is answered with a record holding its id as the name, so callers can show
    // something without economy data.
    EXPECT_EQ(Game().item("water"), (Json{{"name", "water"}}));
}

TEST_F(ProfileTest, EconomyItemsAndAccountItems) {
    put(ProfileStore::economy_path(), R"({"items": {"water": {"name": "Agua", "price": 5}}})");
    Game().start();
    EXPECT_EQ(Game().item("water"), (Json{{"name", "Agua"}, {"price", 5}}));
    EXPECT_EQ(Game().item("bread"), (Json{{"name", "bread"}}));
    EXPECT_TRUE(Game().items().empty());
    Game().account = Json{{"items", {{"water", 2}, {"bread", 1}}}};
    EXPECT_EQ(Game().items().size(), 2u);
    // A key-sorted object would put "bread" first.
    EXPECT_EQ(Game().items().begin().key(), "water");  // display order kept
    Game().account = Json{{"items", "bad"}};
    EXPECT_TRUE(Game().items().empty());
}

// Dots group the thousands and the minus sign stands before the "$". The lowest int64_t has no
// positive counterpart in that type, so its digits cannot come from plain negation.
TEST(ProfileFmt, MoneyText) {
    struct Case {
        int64_t amount;
        const char* text;
    } cases[] = {
        {0, "$ 0"},          {999, "$ 999"},
        {1000, "$ 1.000"},   {12000, "$ 12.000"},
        {-1500, "-$ 1.500"}, {1000000, "$ 1.000.000"},
        {-7, "-$ 7"},        {INT64_MIN, "-$ 9.223.372.036.854.775.808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileStore::fmt(c.amount), c.text) << c.amount;
}
