// The operator's side of a running server: the metrics endpoint scraped while players come and
// go, the admin interface (login, list, mute, announce, kick, ban across a restart) and online
// backups taken while players trade.
#include <httplib.h>
#include <sqlite3.h>

#include <future>

#include "tests/server/test_support.h"

using namespace vel;
using namespace vel::server;
using namespace vel::test;

namespace {

// Each test starts a TestServer on its own scratch folder, asks it for the ports it got, and joins
// clients as players. The tests then look at the server from outside: scrape and sample read the
// metrics text, admin posts an action and returns the JSON reply, and the last test opens the
// backup file itself. Where an action has to reach the server or another client first, the test
// calls settle before it checks the result.
const std::string SECRET = "s3gredo-de-teste-0123456789";

ServerConfig ops_config(const std::filesystem::path& dir) {
    ServerConfig cfg = fixture_config(dir);
    cfg.metrics_port = cfg.admin_port = 0;  // any free port; the server says which
    cfg.admin_secret = SECRET;
    // The backup test makes three backups and expects two files, so it depends on this number.
    cfg.backup_keep = 2;
    return cfg;
}

// The value of one sample line ("name{labels} value") of a scrape, -1 when absent.
double sample(const std::string& scrape, const std::string& series) {
    size_t at = 0;
    // The space ends the name, so a longer series with the same beginning does not match, nor does
    // the same name followed by labels.
    while ((at = scrape.find(series + " ", at)) != std::string::npos) {
        // Only a match at the start of a line is a sample; the name can also turn up inside a
        // comment line, such as "# HELP name text".
        if (at == 0 || scrape[at - 1] == '\n')
            return std::atof(scrape.c_str() + at + series.size());
        at += series.size();
    }
    return -1;
}

std::string scrape(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(3, 0);
    c.set_read_timeout(10, 0);
    auto r = c.Get("/metrics");
    // A failed scrape gives an empty text, for which sample returns -1, so a check for 0 fails
    // instead of passing by accident.
    return r && r->status == 200 ? r->body : "";
}

Json admin(int port, const std::string& action, const Json& body = Json::object(),
           const std::string& secret = SECRET, int* status = nullptr) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(3, 0);
    c.set_read_timeout(10, 0);
    httplib::Headers h = {{"Authorization", "Bearer " + secret}, {"X-Admin-User", "Op_Teste"}};
    auto r = c.Post("/admin/" + action, h, json_dump(body), "application/json");
    // Status 0 means that no HTTP response came at all.
    if (status) *status = r ? r->status : 0;
    if (!r) return nullptr;
    // The body is parsed whatever the status, so a refused action still yields its "error" text. A
    // body that is not a JSON object becomes null.
    return parse_json_object(r->body).value_or(nullptr);
}

}  // namespace

TEST(Ops, MetricsFollowWhatPlayersDo) {
    auto dir = scratch("ops-metrics");
    ServerConfig cfg = ops_config(dir);
    TestServer server(cfg);
    ASSERT_TRUE(server.server());
    int metrics = server.server()->metrics_port();
    std::string s = scrape(metrics);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(sample(s, "velmora_players_online"), 0);
    EXPECT_EQ(sample(s, "velmora_joins_total"), 0);
    Client ana, old;
    ASSERT_TRUE(ana.join(server.port(), "Ana_Souza"));
    // Refused for its version: below it shows up under that reason, while the online and join
    // counts stay at 1.
    EXPECT_FALSE(old.join(server.port(), "Velho_Jogo", "", 1));
    ana.act(Json{{"a", "deposit"}, {"amount", 100}});
    ana.settle(300);
    s = scrape(metrics);
    EXPECT_EQ(sample(s, "velmora_players_online"), 1);
    EXPECT_EQ(sample(s, "velmora_joins_total"), 1);
    EXPECT_EQ(sample(s, "velmora_refusals_total{reason=\"version\"}"), 1);
    // Commits and ticks depend on timing, so only a lower bound is checked.
    EXPECT_GE(sample(s, "velmora_store_commit_seconds_count"), 1);
    EXPECT_EQ(sample(s, "velmora_store_commit_errors_total"), 0);
    EXPECT_GE(sample(s, "velmora_tick_seconds_count"), 1);
    EXPECT_GT(sample(s, "velmora_sent_bytes_total"), 0);
    EXPECT_GT(sample(s, "velmora_received_bytes_total"), 0);
    double age = sample(s, "velmora_snapshot_age_seconds");
    // This also catches a missing series, which sample reports as -1.
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 5);
    // A flood of requests past the player's rate is counted.
    for (int i = 0; i < 40; ++i)
        ana.c.send_action(Json{{"a", "deposit"}, {"amount", 1}});
    ana.settle(300);
    EXPECT_GT(sample(scrape(metrics), "velmora_budget_refusals_total"), 0);
    ana.c.leave();
    ana.settle(300);
    EXPECT_EQ(sample(scrape(metrics), "velmora_players_online"), 0);
}

TEST(Ops, AdminActsAndBansSurviveARestart) {
    auto dir = scratch("ops-admin");
    ServerConfig cfg = ops_config(dir);
    {
        TestServer server(cfg);
        ASSERT_TRUE(server.server());
        int port = server.server()->admin_port();
        int status = 0;
        // A wrong secret and an empty one must both get 401, before any action is tried with the
        // right one.
        admin(port, "list", Json::object(), "senha-errada-0000000000", &status);
        EXPECT_EQ(status, 401);
        admin(port, "list", Json::object(), "", &status);
        EXPECT_EQ(status, 401);
        Client ana, bruno;
        ASSERT_TRUE(ana.join(server.port(), "Ana_Souza"));
        ASSERT_TRUE(bruno.join(server.port(), "Bruno_Lima"));
        Json list = admin(port, "list");
        ASSERT_TRUE(list.is_object());
        EXPECT_EQ(list["players"].size(), 2u);
        // The command-line client speaks the same interface.
        const char* env = std::getenv("VELMORA_BIN_DIR");
        std::string bin = (env ? env : program_dir()) + "/velmora-admin";
        // The secret goes in through the environment. Stderr is joined to the output, so an error
        // message from the program appears in the failure text, but anything extra printed there
        // also breaks the JSON parse below.
        std::string cmd = "VELMORA_ADMIN_SECRET=" + SECRET + " " + bin +
                          " --url http://127.0.0.1:" + std::to_string(port) +
                          " --as Op_Cli list 2>&1";
        std::string printed;
        if (FILE* f = popen(cmd.c_str(), "r")) {
            char buf[4096];
            while (size_t n = fread(buf, 1, sizeof buf, f))
                printed.append(buf, n);
            EXPECT_EQ(pclose(f), 0) << printed;
        }
        auto listed = parse_json_object(printed);
        ASSERT_TRUE(listed) << printed;
        EXPECT_EQ((*listed)["players"].size(), 2u);
        EXPECT_EQ(admin(port, "kick", {{"name", "Nao_Existe"}}).value("error", ""),
                  "Nao_Existe is not online here");

        admin(port, "announce", {{"text", "Reinicio em 5 minutos"}});
        bruno.settle(300);
        // Must stop the test when empty, since back() on an empty container is undefined.
        ASSERT_FALSE(bruno.c.chats.empty());
        EXPECT_EQ(bruno.c.chats.back().text, "[Aviso] Reinicio em 5 minutos");

        admin(port, "mute", {{"name", "Ana_Souza"}, {"seconds", 60}});
        // Counted after the announcement has arrived, so any increase would be the muted player's
        // line.
        size_t before = bruno.c.chats.size();
        ana.c.send_chat("ola");
        ana.settle(300);
        EXPECT_EQ(bruno.c.chats.size(), before);
        EXPECT_EQ(ana.last_notice(), "Você está silenciado.");

        EXPECT_EQ(admin(port, "ban", {{"name", "Ana_Souza"}, {"reason", "trapaca"}}),
                  parse_json(R"({"ok":true})"));
        ana.settle(500);
        EXPECT_TRUE(ana.c.dropped);
        EXPECT_EQ(admin(port, "list")["players"].size(), 1u);
    }
    // Stored: the restarted server refuses her hello with the reason.
    TestServer again(cfg);
    // The first server was destroyed at the end of the block above, so this one opens the same
    // data folder alone. Its ports may differ and are asked for again.
    ASSERT_TRUE(again.server());
    int port = again.server()->admin_port();
    Client ana;
    EXPECT_FALSE(ana.join(again.port(), "Ana_Souza"));
    EXPECT_EQ(ana.c.rejected.value_or(""),
              "Esta conta esta banida deste servidor. Motivo: trapaca");
    admin(port, "unban", {{"name", "Ana_Souza"}});
    Client back;
    EXPECT_TRUE(back.join(again.port(), "Ana_Souza"));
    EXPECT_EQ(admin(port, "stop"), parse_json(R"({"ok":true})"));
}

TEST(Ops, BackupDuringTradesIsWholeAndAddsUp) {
    auto dir = scratch("ops-backup");
    ServerConfig cfg = ops_config(dir);
    TestServer server(cfg);
    ASSERT_TRUE(server.server());
    int port = server.server()->admin_port();
    Client ana, bruno;
    ASSERT_TRUE(ana.join(server.port(), "Ana_Souza"));
    ASSERT_TRUE(bruno.join(server.port(), "Bruno_Lima"));
    std::vector<std::string> files;
    for (int round = 0; round < 3; ++round) {
        // Runs on its own thread so that the transfers below overlap the backup; the clients are
        // used only on the test's thread.
        auto backup = std::async(std::launch::async, [&] { return admin(port, "backup"); });
        for (int i = 0; i < 30; ++i) {
            // Odd turns send from Ana to Bruno, even ones back. If all go through, a round moves
            // 375 one way (11 + 13 + ... + 39) and 360 the other (10 + 12 + ... + 38), so balances
            // change while their sum does not.
            Client& from = i % 2 ? ana : bruno;
            from.c.send_action(Json{
                {"a", "transfer"}, {"to", i % 2 ? "Bruno_Lima" : "Ana_Souza"}, {"amount", 10 + i}});
            from.settle(5);
        }
        // Waits for the backup, so rounds never overlap and files stays in order from oldest to
        // newest.
        Json r = backup.get();
        ASSERT_TRUE(r.is_object() && r.contains("file")) << json_dump(r);
        files.push_back(r["file"]);
    }
    // Two kept, the newest.
    size_t kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "data" / "backups"))
        kept += e.path().extension() == ".db";
    EXPECT_EQ(kept, 2u);
    ASSERT_TRUE(std::filesystem::exists(files.back()));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(files.back().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Returns the first column of the first row as text, or an empty string when the query fails,
    // which then fails the comparison.
    auto one = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    };
    EXPECT_EQ(one("PRAGMA integrity_check"), "ok");
    // Two players with 5000 + 10000 each make 30000. A backup holding just one side of a transfer
    // would be off by its amount, for example by 25 at i = 15.
    EXPECT_EQ(one("SELECT sum(json_extract(data, '$.wallet') + json_extract(data, '$.bank')) FROM "
                  "accounts"),
              "30000");
    sqlite3_close(db);
}
