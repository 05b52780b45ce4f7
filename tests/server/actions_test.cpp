// The action vocabulary against the real server: a table of requests, accepted and refused,
// played by clients that walk between the fixture's service spots.
#include <functional>

#include "tests/server/test_support.h"

using namespace vel;
using namespace vel::server;
using namespace vel::proto;
using namespace vel::test;

namespace {

// Notice kinds are used as they come from the protocol. play treats values of zero and up as "a
// notice must arrive", so the two extra outcomes below are negative.
constexpr int OK = NOTICE_OK, ERR = NOTICE_ERROR, INFO = NOTICE_INFO;
constexpr int NONE = -1;    // answered by an account record only
// play asserts nothing by itself for this kind; the effect has to be checked on another client
// afterwards.
constexpr int SILENT = -2;  // nothing comes back to the sender

// One row of a table: go to `at`, send `req`, expect an answer of `kind`, then run `check` on the
// client if there is one.
struct Step {
    const char* what;
    std::array<float, 3> at;
    Json req;
    int kind;
    std::function<void(Client&)> check = nullptr;
};

// Runs the rows in order on one client, so each row starts from the money, items and place the
// previous one left. The first row sets the client down directly and later rows walk. Pass placed
// = true for a client that already stands somewhere, so that it walks from there.
void play(Client& c, const std::vector<Step>& steps, bool placed = false) {
    for (const auto& s : steps) {
        if (!placed) {
            c.place(s.at[0], s.at[1], s.at[2]);
            placed = true;
        } else {
            c.walk(s.at[0], s.at[1], s.at[2]);
        }
        // Taken after the move and before the request, so notices caused by walking are not
        // mistaken for the answer. The notice at index `before` is then the first one that
        // followed the request.
        size_t before = c.c.notices.size();
        int accounts = c.c.accounts;
        if (s.kind == SILENT) {
            // Sent directly and followed by a fixed pause, because there is no answer to wait for.
            c.c.send_action(s.req);
            c.settle(150);
        } else {
            c.act(s.req);
        }
        // The trace lasts until the end of this loop pass, so failures inside `check` also carry
        // the row's name.
        SCOPED_TRACE(s.what);
        if (s.kind >= 0) {
            // Guards the index on the next line. A fatal failure leaves play, so the remaining
            // rows of this table do not run, but the calling test goes on.
            ASSERT_GT(c.c.notices.size(), before) << "no notice";
            EXPECT_EQ(c.c.notices[before].kind, s.kind) << c.c.notices[before].text;
        } else if (s.kind == NONE) {
            EXPECT_EQ(c.c.notices.size(), before) << c.last_notice();
            EXPECT_GT(c.c.accounts, accounts);
        }
        // A refused request must leave the account as it was, so a record sent along with the
        // error counts as a failure too.
        if (s.kind == ERR) {
            EXPECT_EQ(c.c.accounts, accounts) << "a refusal sent a record";
        }
        if (s.check) s.check(c);
    }
}

// Service spots as x, height, z. They must agree with the places in fixture_config, and they lie
// far enough apart for a neighbouring spot to serve as the "away from it" case.
const std::array<float, 3> BANK{0, 30, 0}, SHOP{40, 30, 0}, CHEST{60, 30, 20}, NOWHERE{20, 30, 20},
    GARAGE{0, 30, 40}, DEALER{40, 30, 40}, MECHANIC{20, 30, 60}, H1{-40, 30, 40}, H2{-40, 30, 60},
    JOB{20, 30, -20}, JOB_P0{40, 30, -20}, RACE{-20, 30, -20}, RACE_P0{-30, 30, -20},
    BLACK{-40, 30, 0}, HOSPITAL{0, 30, -40};

Json A(const char* name) {
    return Json{{"a", name}};
}
// The action name is written last, so it wins over an "a" already present in the extra fields.
Json A(const char* name, Json extra) {
    Json j = extra;
    j["a"] = name;
    return j;
}

}  // namespace

// One server and one city state serve the whole test, so the order of the tables matters. The
// transfer is later seen in ben's balance, and the robberies end up in the record that the police
// client looks up.
TEST(ServerActions, Table) {
    auto dir = scratch("actions");
    TestServer server(fixture_config(dir));
    Client ben;  // the other party of transfers, messages and gifts
    ASSERT_TRUE(ben.join(server.port(), "Ben_Eficiario"));
    ben.place(100, 30, 100);

    Client m;
    ASSERT_TRUE(m.join(server.port(), "Mon_Ey"));
    // Money and goods add up from row to row, and refused rows must not disturb them. The sandwich
    // rows show this: asking for 5 fails, 3 are then sold, and 1 more fails, so the stock was 3
    // and the failed request took nothing from it.
    play(m,
         {
             {"deposit away from the bank", NOWHERE, A("deposit", {{"amount", 100}}), ERR},
             {"deposit of zero", BANK, A("deposit", {{"amount", 0}}), ERR},
             {"negative deposit", BANK, A("deposit", {{"amount", -5}}), ERR},
             {"deposit above the wallet", BANK, A("deposit", {{"amount", 6000}}), ERR},
             {"deposit", BANK, A("deposit", {{"amount", 1000}}), OK,
              [](Client& c) {
                  // A new account holds 5000 in the wallet and 10000 in the bank, the starting
                  // point for the sums in the later tables as well.
                  EXPECT_EQ(c.wallet(), 4000);
                  EXPECT_EQ(c.bank(), 11000);
              }},
             {"withdraw", BANK, A("withdraw", {{"amount", 500}}), OK,
              [](Client& c) { EXPECT_EQ(c.wallet(), 4500); }},
             {"withdraw above the balance", BANK, A("withdraw", {{"amount", 999999}}), ERR},
             {"amount as text", BANK, A("deposit", {{"amount", "100"}}), ERR},
             {"amount with a fraction", BANK, A("deposit", {{"amount", 1.5}}), ERR},
             {"unknown action", BANK, A("hack"), ERR},
             {"pay", BANK, A("pay", {{"amount", 200}}), NONE,
              [](Client& c) { EXPECT_EQ(c.wallet(), 4300); }},
             {"pay above the wallet", BANK, A("pay", {{"amount", 1000000}}), ERR},
             {"transfer to nobody", BANK, A("transfer", {{"to", "Nao_Existe"}, {"amount", 10}}),
              ERR},
             {"transfer to self", BANK, A("transfer", {{"to", "Mon_Ey"}, {"amount", 10}}), ERR},
             {"transfer, trimmed name", NOWHERE,
              A("transfer", {{"to", " Ben_Eficiario "}, {"amount", 300}}), OK,
              [](Client& c) { EXPECT_EQ(c.bank(), 10200); }},
             {"buy away from the shop", BANK,
              A("buy", {{"shop", "departamento"}, {"item", "agua"}, {"qty", 1}}), ERR},
             {"buy", SHOP, A("buy", {{"shop", "departamento"}, {"item", "agua"}, {"qty", 5}}), OK,
              [](Client& c) {
                  // Two bottles come with a new account and five are bought. At 10 each the wallet
                  // goes from 4300 to 4250, and seven at 0.5 make up the full weight of 3.5.
                  EXPECT_EQ(c.item("agua"), 7);
                  EXPECT_EQ(c.wallet(), 4250);
                  EXPECT_DOUBLE_EQ(json_real(c.c.account, "weight", 0), 3.5);
              }},
             {"buy too heavy", SHOP,
              A("buy", {{"shop", "departamento"}, {"item", "pedra"}, {"qty", 5}}), ERR},
             {"buy unlisted item", SHOP,
              A("buy", {{"shop", "departamento"}, {"item", "c4"}, {"qty", 1}}), ERR},
             {"buy zero", SHOP, A("buy", {{"shop", "departamento"}, {"item", "agua"}, {"qty", 0}}),
              ERR},
             {"buy beyond the stock", SHOP,
              A("buy", {{"shop", "departamento"}, {"item", "sanduiche"}, {"qty", 5}}), ERR},
             {"buy from the stock", SHOP,
              A("buy", {{"shop", "departamento"}, {"item", "sanduiche"}, {"qty", 3}}), OK},
             {"stock sold out", SHOP,
              A("buy", {{"shop", "departamento"}, {"item", "sanduiche"}, {"qty", 1}}), ERR},
             {"cash machine of the store", SHOP, A("withdraw", {{"amount", 100}}), OK},
             {"use a drink", SHOP, A("use", {{"item", "agua"}}), OK,
              [](Client& c) { EXPECT_EQ(c.item("agua"), 6); }},
             {"use food heals", SHOP, A("use", {{"item", "sanduiche"}}), OK,
              [](Client& c) { EXPECT_EQ(c.c.fx["health"], 10); }},
             {"use an unusable item", SHOP, A("use", {{"item", "identity"}}), ERR},
             {"use an item not owned", SHOP, A("use", {{"item", "c4"}}), ERR},
             {"drop", SHOP, A("drop", {{"item", "agua"}, {"qty", 1}}), INFO,
              [](Client& c) { EXPECT_EQ(c.item("agua"), 5); }},
             {"chest away from it", SHOP, A("chest_put", {{"item", "agua"}, {"qty", 2}}), ERR},
             {"chest put", CHEST, A("chest_put", {{"item", "agua"}, {"qty", 2}}), OK,
              [](Client& c) {
                  // The chest weighs its contents by the same 0.5 per bottle. The pocket drops
                  // from 5 to 3 here and is back at 4 once one bottle is taken out.
                  EXPECT_EQ(json_int(c.c.account["chest"], "agua", 0), 2);
                  EXPECT_DOUBLE_EQ(json_real(c.c.account, "chest_weight", 0), 1.0);
              }},
             {"chest take too many", CHEST, A("chest_take", {{"item", "agua"}, {"qty", 5}}), ERR},
             {"chest take", CHEST, A("chest_take", {{"item", "agua"}, {"qty", 1}}), OK,
              [](Client& c) { EXPECT_EQ(c.item("agua"), 4); }},
         });
    // The 300 reaches ben in a record of his own, not as an answer to a request, so the test waits
    // for 10000 + 300 instead of reading the balance at once.
    ASSERT_TRUE(ben.wait([&] { return ben.bank() == 10300; }, 3));

    Client car;
    ASSERT_TRUE(car.join(server.port(), "Car_Owner"));
    // The prices are chosen so that the wallet runs dry in steps: the car leaves 2000, too little
    // for a second one, and the repaint leaves nothing for another.
    play(car,
         {
             {"dealer: bad paint", DEALER, A("buy_vehicle", {{"model", "gol"}, {"paint", 9}}), ERR},
             {"dealer: bad model", DEALER, A("buy_vehicle", {{"model", "ferrari"}, {"paint", 0}}),
              ERR},
             {"dealer", DEALER, A("buy_vehicle", {{"model", "gol"}, {"paint", 1}}), OK,
              [](Client& c) {
                  // Protects the [0] below. A fatal failure here leaves only this lambda, and play
                  // carries on with the next row.
                  ASSERT_EQ(c.c.account["vehicles"].size(), 1u);
                  EXPECT_FALSE(json_str(c.c.account["vehicles"][0], "plate").empty());
                  // 5000 - 3000. The next purchase is refused although the bank was never touched,
                  // so the dealer takes money from the wallet alone.
                  EXPECT_EQ(c.wallet(), 2000);
              }},
             {"dealer: no money", DEALER, A("buy_vehicle", {{"model", "gol"}, {"paint", 1}}), ERR},
             {"garage away from it", DEALER, A("garage_out", {{"vehicle", 0}}), ERR},
             {"garage: no such car", GARAGE, A("garage_out", {{"vehicle", 5}}), ERR},
             {"garage out", GARAGE, A("garage_out", {{"vehicle", 0}}), OK,
              [](Client& c) {
                  // Vehicles are addressed by their position in the account's list, so 0 is the
                  // first car and a valid answer, not a missing value.
                  EXPECT_EQ(c.c.fx["vehicle_out"], 0);
                  EXPECT_EQ(c.c.account["vehicles"][0]["out"], true);
              }},
             {"garage out twice", GARAGE, A("garage_out", {{"vehicle", 0}}), ERR},
             {"garage in", GARAGE, A("garage_in", {{"vehicle", 0}}), OK,
              [](Client& c) { EXPECT_EQ(c.c.fx["vehicle_in"], 0); }},
             {"repaint away from the mechanic", GARAGE,
              A("repaint", {{"vehicle", 0}, {"paint", 2}}), ERR},
             {"repaint", MECHANIC, A("repaint", {{"vehicle", 0}, {"paint", 2}}), OK,
              [](Client& c) {
                  EXPECT_EQ(c.c.account["vehicles"][0]["paint"], 2);
                  // The repaint costs the whole remaining 2000, which is why the following row is
                  // refused for lack of money.
                  EXPECT_EQ(c.wallet(), 0);
              }},
             {"repaint without money", MECHANIC, A("repaint", {{"vehicle", 0}, {"paint", 0}}), ERR},
         });

    Client home;
    ASSERT_TRUE(home.join(server.port(), "Casa_Dono"));
    // Buys, uses and sells one house. The water goes into the vault and out again around a refused
    // sale, since the house can be sold only once the vault is empty.
    play(home,
         {
             {"house away from the door", BANK, A("house_buy", {{"id", "h1"}}), ERR},
             {"house: unknown", H1, A("house_buy", {{"id", "h9"}}), ERR},
             {"house buy", H1, A("house_buy", {{"id", "h1"}}), OK,
              [](Client& c) {
                  // The price is 1000, and the sale further down returns 500 of it: 4000 + 500 =
                  // 4500.
                  EXPECT_EQ(c.wallet(), 4000);
                  EXPECT_EQ(c.c.account["house"]["id"], "h1");
                  // This map goes from house id to owner name and is part of other players'
                  // records too, as the check on ben after this table shows.
                  EXPECT_EQ(c.c.account["houses_owned"]["h1"], "Casa_Dono");
                  // Room for 20, yet a single bottle is enough to block the sale below: "full" in
                  // that row means "not empty".
                  EXPECT_EQ(c.c.account["house"]["vault_max"], 20);
              }},
             {"a second house", H2, A("house_buy", {{"id", "h2"}}), ERR},
             {"vault of a house not owned", H2,
              A("house_put", {{"id", "h2"}, {"item", "agua"}, {"qty", 1}}), ERR},
             {"vault put", H1, A("house_put", {{"id", "h1"}, {"item", "agua"}, {"qty", 1}}), OK,
              [](Client& c) { EXPECT_EQ(c.c.account["house"]["vault"]["agua"], 1); }},
             {"sell with a full vault", H1, A("house_sell", {{"id", "h1"}}), ERR},
             {"vault take", H1, A("house_take", {{"id", "h1"}, {"item", "agua"}, {"qty", 1}}), OK},
             {"house sell", H1, A("house_sell", {{"id", "h1"}}), OK,
              [](Client& c) {
                  EXPECT_EQ(c.wallet(), 4500);
                  EXPECT_TRUE(c.c.account["house"].empty());
              }},
         });
    // Ownership changes reach everyone's record.
    EXPECT_FALSE(json_at(ben.c.account, "houses_owned").contains("h1"));

    Client w;
    ASSERT_TRUE(w.join(server.port(), "Tra_Balhador"));
    // A delivery job pays at each point and runs until it is stopped, while the race ends by
    // itself at its first point. Only one job can be active, so the stop has to come before the
    // race start.
    play(w, {
                {"job away from its spot", BANK, A("job_start", {{"job", "entrega"}}), ERR},
                {"unknown job", JOB, A("job_start", {{"job", "nada"}}), ERR},
                {"job start", JOB, A("job_start", {{"job", "entrega"}}), OK,
                 [](Client& c) {
                     // The index names the next point to reach, so it begins at 0 and moves to 1
                     // once the first point is accepted.
                     EXPECT_EQ(c.c.fx["job"]["id"], "entrega");
                     EXPECT_EQ(c.c.fx["job"]["idx"], 0);
                     EXPECT_EQ(c.c.fx["work_vehicle"], true);
                 }},
                {"second job", JOB, A("job_start", {{"job", "entrega"}}), ERR},
                {"point not reached", JOB, A("job_point"), ERR},
                {"point", JOB_P0, A("job_point"), OK,
                 [](Client& c) {
                     EXPECT_EQ(c.c.fx["job"]["idx"], 1);
                     // The pay for a point is added to the running total and to the wallet at the
                     // same moment: 5000 + 100.
                     EXPECT_EQ(c.c.fx["job"]["earned"], 100);
                     EXPECT_EQ(c.wallet(), 5100);
                 }},
                {"job stop", JOB_P0, A("job_stop"), INFO,
                 [](Client& c) {
                     // An empty job object, not an absent key, tells the client that the job is
                     // over.
                     EXPECT_TRUE(c.c.fx["job"].empty());
                     EXPECT_EQ(c.c.fx["work_vehicle"], false);
                 }},
                {"stop without a job", JOB_P0, A("job_stop"), ERR},
                {"race start", RACE, A("job_start", {{"job", "corrida"}}), OK},
                {"race finish", RACE_P0, A("job_point"), OK,
                 [](Client& c) {
                     EXPECT_TRUE(c.c.fx["job"].empty());
                     // 5100 from the delivery plus 500 for the race. The job is cleared without a
                     // job_stop.
                     EXPECT_EQ(c.wallet(), 5600);
                 }},
            });

    Client crook;
    ASSERT_TRUE(crook.join(server.port(), "Cri_Minoso"));
    // Split into three tables because the weapon in hand belongs to the client's state, not to an
    // action, and has to change between rows.
    play(crook, {
                    {"rob without a weapon", SHOP, A("rob"), ERR},
                });
    // The client now claims to hold a weapon. The server still refuses the robbery until a pistol
    // is in the inventory, so the claim alone is not enough.
    crook.st.weapon = 1;
    crook.c.send_state(crook.st);
    // Leaves the server time to take in the new state before the next request relies on it.
    crook.settle(50);
    play(crook,
         {
             {"rob with a pistol not carried", SHOP, A("rob"), ERR},
             {"buy a pistol", SHOP,
              A("buy", {{"shop", "departamento"}, {"item", "pistola"}, {"qty", 1}}), OK},
         },
         true);
    // Dirty money has to exist before it can be laundered, and the C4 has to be bought before the
    // bank can be robbed, so these rows cannot be reordered.
    play(
        crook,
        {
            {"rob", SHOP, A("rob"), OK, [](Client& c) { EXPECT_GT(c.item("dinheiro_sujo"), 0); }},
            {"rob again", SHOP, A("rob"), ERR},
            {"bank without C4", BANK, A("rob_bank"), ERR},
            {"launder away from the market", BANK, A("launder"), ERR},
            {"buy C4", BLACK, A("buy", {{"shop", "mercadonegro"}, {"item", "c4"}, {"qty", 1}}), OK},
            {"launder", BLACK, A("launder"), OK,
             [](Client& c) {
                 // Laundering converts the whole amount at once, which is why a second attempt
                 // finds nothing and is refused.
                 EXPECT_EQ(c.item("dinheiro_sujo"), 0);
                 EXPECT_GT(c.wallet(), 4500);
             }},
            {"launder with nothing", BLACK, A("launder"), ERR},
            {"bank robbery", BANK, A("rob_bank"), OK,
             [](Client& c) {
                 // The charge is used up by the robbery, so each bank robbery needs a new one.
                 EXPECT_EQ(c.item("c4"), 0);
                 EXPECT_GE(c.item("dinheiro_sujo"), 5000);
             }},
        },
        true);

    Client t, cop;
    ASSERT_TRUE(t.join(server.port(), "Tel_Efone"));
    ASSERT_TRUE(cop.join(server.port(), "Pol_Icial"));
    // Close to the bank spot, where the rows of the police table are played.
    cop.place(1, 30, -1);
    ben.walk(100, 30, 100);
    play(t,
         {
             {"sms to nobody", BANK, A("sms", {{"to", "Nao_Existe"}, {"text", "oi"}}), ERR},
             {"sms", BANK, A("sms", {{"to", "Ben_Eficiario"}, {"text", "oi Ben"}}), OK,
              [](Client& c) {
                  // back() on an empty inbox would be invalid, so this stops the lambda first.
                  ASSERT_FALSE(c.c.account["inbox"].empty());
                  // The sender keeps a copy of the message, with the other party under "c".
                  EXPECT_EQ(c.c.account["inbox"].back()["c"], "Ben_Eficiario");
              }},
             {"empty tweet", BANK, A("tweet", {{"text", "   "}}), ERR},
             {"tweet", BANK, A("tweet", {{"text", "Olá cidade"}}), OK,
              [](Client& c) {
                  // The newest entry is last in the feed. The next tweet is refused although its
                  // text is different, so the limit is on how soon it follows, not on repetition.
                  ASSERT_FALSE(c.c.account["feed"].empty());
                  EXPECT_EQ(c.c.account["feed"].back()["t"], "Olá cidade");
              }},
             {"tweet flood", BANK, A("tweet", {{"text", "de novo"}}), ERR},
             {"mdt by a civilian", BANK, A("mdt", {{"name", "Cri_Minoso"}}), ERR},
             {"faction vault without a faction", BANK, A("org_deposit", {{"amount", 10}}), ERR},
             {"give to nobody", BANK, A("give", {{"item", "agua"}, {"qty", 1}, {"to", 999}}), ERR},
             {"respawn on one's feet", BANK, A("respawn"), ERR},
         });
    // The message reaches ben outside any request of his, so the inbox is polled before its last
    // entry is read.
    ASSERT_TRUE(ben.wait([&] { return !json_at(ben.c.account, "inbox").empty(); }, 3));
    // On the receiving side the sender's name is stored under "f".
    EXPECT_EQ(ben.c.account["inbox"].back()["f"], "Tel_Efone");

    // Relies on the earlier tables: the crook must already have robbed the shop and the bank, or
    // the lookup would find neither a wanted flag nor two records.
    play(cop,
         {
             {"mdt",
              {1, 30, -1},
              A("mdt", {{"name", "Cri_Minoso"}}),
              NONE,
              [](Client& c) {
                  // The lookup result arrives as an effect beside an account record and not as a
                  // notice, hence the NONE kind for this row.
                  const Json& r = c.c.fx["mdt"];
                  EXPECT_EQ(r["name"], "Cri_Minoso");
                  EXPECT_EQ(r["wanted"], true);
                  // A lower bound, so further entries in the record do not break the test.
                  EXPECT_GE(r["records"].size(), 2u);
              }},
             {"mdt of nobody", {1, 30, -1}, A("mdt", {{"name", "Nao_Existe"}}), ERR},
             {"faction deposit",
              {1, 30, -1},
              A("org_deposit", {{"amount", 100}}),
              OK,
              [](Client& c) { EXPECT_EQ(c.c.account["org"]["bank"], 100); }},
             {"faction withdraw above the vault",
              {1, 30, -1},
              A("org_withdraw", {{"amount", 500}}),
              ERR},
             {"faction withdraw",
              {1, 30, -1},
              A("org_withdraw", {{"amount", 60}}),
              OK,
              [](Client& c) { EXPECT_EQ(c.c.account["org"]["bank"], 40); }},
         },
         true);

    // Giving needs the other player at hand.
    Client g;
    ASSERT_TRUE(g.join(server.port(), "Gi_Ver"));
    // About 1.4 from ben, who stands at (100, 100). The later row at x = 120 is about 20 away and
    // is refused.
    g.place(101, 30, 101);
    // Read before the gift, because ben's count is compared with this value plus one.
    int64_t ben_water = ben.item("agua");
    // The giver starts with two bottles, so one is left after the gift. The refused gift then has
    // to fail on distance, since there is still a bottle to give.
    play(g,
         {
             {"give",
              {101, 30, 101},
              A("give", {{"item", "agua"}, {"qty", 1}, {"to", ben.id()}}),
              OK,
              [](Client& c) { EXPECT_EQ(c.item("agua"), 1); }},
             {"give too far",
              {120, 30, 101},
              A("give", {{"item", "agua"}, {"qty", 1}, {"to", ben.id()}}),
              ERR},
             {"show id", {101, 30, 101}, A("show_id"), SILENT},
         },
         true);
    ASSERT_TRUE(ben.wait([&] { return ben.item("agua") == ben_water + 1; }, 3));
    // The shown ID produces no record to wait for, so a short pause lets the chat line arrive.
    ben.settle(100);
    bool shown = false;
    // Searches the whole chat log, since other lines may have come before or after, and asks for
    // both the kind and the text to match.
    for (const auto& l : ben.c.chats)
        if (l.kind == CHAT_ME && l.text.find("mostra o RG") != std::string::npos) shown = true;
    EXPECT_TRUE(shown);
}
