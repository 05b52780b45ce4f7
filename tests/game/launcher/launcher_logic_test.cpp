// The launcher's configuration merge, its texts, and the server status query against a real
// UDP responder on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/json.h"
#include "engine/net/udp_socket.h"
#include "game/launcher/launcher_config.h"
#include "game/launcher/server_list.h"

using namespace vel;
using namespace vel::launcher;

namespace {

TEST(LauncherConfig, VersionLineFromTheBuild) {
    EXPECT_EQ(version_line(), "versao 0.1.0  \u2022  protocolo 2");
}

TEST(LauncherConfig, StoredNameProblems) {
    struct Case {
        std::string stored, problem;
    };
    // Bytes that can't be printed appear as \x escapes, and a name of 70 characters is cut to 64
    // with "..." added, so a damaged settings file can't garble or flood the message. The explicit
    // length 11 counts the bytes of the name with the control characters.
    const Case cases[] = {
        {"Carlos_Silva", ""},
        {"", "no roleplay name yet (give --name=First_Last once)"},
        {"carlos silva",
         "the stored roleplay name 'carlos silva' is not First_Last (give --name=First_Last once)"},
        {std::string("Ana\x01_\xffSouza", 11),
         "the stored roleplay name 'Ana\\x01_\\xffSouza' is not First_Last (give "
         "--name=First_Last once)"},
        {std::string(70, 'a'), "the stored roleplay name '" + std::string(64, 'a') +
                                   "...' is not First_Last (give --name=First_Last once)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stored_name_problem(c.stored), c.problem) << c.stored;
}

TEST(LauncherConfig, MergesThreeSourcesShallowly) {
    // Each key shows a different rule: "title" is taken from the cache, "news" is replaced and not
    // joined, and "cdn" comes from the user's file.
    const Json packaged = {
        {"title", "A"}, {"cdn", "http://packaged"}, {"news", Json::array({1, 2})}};
    const Json cache = {{"title", "B"}, {"cdn", "http://cache"}, {"news", Json::array({3})}};
    const Json user = {{"cdn", "http://user"}};
    Json c = merge_config(packaged, cache, user);
    EXPECT_EQ(c["title"], "B");
    EXPECT_EQ(c["cdn"], "http://user");
    EXPECT_EQ(c["news"], Json::array({3}));  // arrays replace whole
    // The cache never changes "cdn"; broken sources add nothing; no servers gives the default.
    c = merge_config(packaged, cache, parse_json("[1]"));
    // "[1]" is valid JSON but not an object, so the user source drops out. The address then falls
    // back to the packaged one, passing over the cache.
    EXPECT_EQ(c["cdn"], "http://packaged");
    ASSERT_EQ(c["servers"].size(), 1u);
    EXPECT_EQ(c["servers"][0]["name"], "SERVIDOR #1");
    EXPECT_EQ(c["servers"][0]["host"], "127.0.0.1");
    EXPECT_EQ(c["servers"][0]["port"], 7777);

    struct {
        const char* cdn;
        bool configured;
    } cdns[] = {{"http://127.0.0.1:8080", true},
                {"https://cdn.local/", true},
                {"http://SEU_IP:8080", false},
                {"ftp://x", false},
                {"", false}};
    // An address counts only with an http or https scheme and a real host, so the placeholder
    // SEU_IP is treated like an empty one.
    for (auto& t : cdns)
        EXPECT_EQ(cdn_configured(Json{{"cdn", t.cdn}}), t.configured) << t.cdn;
}

TEST(LauncherConfig, DownloadTextsAndCarousel) {
    EXPECT_EQ(format_size(1073741824ll * 2), "2.00 GB");
    EXPECT_EQ(format_size(5 * 1048576), "5 MB");
    const int64_t mb = 1048576;
    struct {
        std::string phase;
        int64_t done, total;
        double speed;
        std::string error, expect;
    } cases[] = {
        {"download", 0, 100 * mb, 500, "", "0 MB de 100 MB  \u2022  0.0 MB/s"},
        {"download", 0, 95 * mb, double(mb), "",
         "0 MB de 95 MB  \u2022  1.0 MB/s  \u2022  2 min restantes"},
        {"download", 0, 45 * mb + mb * 7 / 10, double(mb), "",
         "0 MB de 46 MB  \u2022  1.0 MB/s  \u2022  45 s restantes"},
        {"verify", 0, 95 * mb, double(mb), "x", "0 MB de 95 MB  \u2022  1.0 MB/s"},
        {"download", 0, 10 * mb, 100, "conexao parada (tentativa 1 de 6)",
         "0 MB de 10 MB  \u2022  0.0 MB/s\nReconectando: conexao parada (tentativa 1 de 6)"},
    };
    // At 500 bytes/s the speed shows as 0.0 and no remaining time is given. 95 MB at 1 MB/s is 95
    // s, shown as 2 min. 45.7 MB is shown as 46 MB but as 45 s, so the size is rounded and the
    // seconds are cut. The verify phase shows neither a remaining time nor the error passed in.
    for (auto& c : cases)
        EXPECT_EQ(download_detail(c.phase, c.done, c.total, c.speed, c.error), c.expect);
    EXPECT_EQ(link_soon_toast("youtube"), "Link do Youtube em breve.");
    // Stepping wraps at both ends: back from 0 gives 2, and forward from 2 gives 0.
    EXPECT_EQ(step_index(0, -1, 3), 2);
    EXPECT_EQ(step_index(2, 1, 3), 0);
    EXPECT_EQ(news_dots(1, 3), "\u25CB \u25CF \u25CB");
}

// Answers status queries on a loopback port: "players" per query, after a delay.
struct Responder {
    UdpSocket sock;
    std::thread thread;
    std::atomic<bool> stop{false};
    Responder(std::string reply, int delay_ms) {
        // Port 0 lets the system pick a free port, so the responders never collide. The socket is
        // open before the thread starts using it.
        EXPECT_TRUE(sock.open(0, true));
        thread = std::thread([this, reply, delay_ms] {
            while (!stop) {
                if (auto d = sock.receive()) {
                    // Anything but the exact query text is ignored, so a wrong query shows up as a
                    // missing answer.
                    if (std::string(d->data.begin(), d->data.end()) != "VMQ?") continue;
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                    sock.send_to(d->from, reply);
                }
                // Keeps the idle loop from spinning and still lets it notice stop within about a
                // millisecond.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~Responder() {
        // stop has to be set before the join, or the loop would never end. Joining here also means
        // the thread is done before the socket member is destroyed.
        stop = true;
        thread.join();
    }
    // Status queries go to the port above the game port. A socket bound to 40001 therefore reports
    // 40000, and the list then queries 40001.
    int game_port() const { return sock.local_port() - 1; }
};

TEST(ServerList, QueriesEveryServerAndTotalsTheAnswers) {
    // The four answers cover a full reply, one without "max", one that comes after the 3 s limit,
    // and one that isn't JSON.
    Responder a("{\"players\":12,\"max\":100}", 0), b("{\"players\":30}", 0),
        late("{\"players\":99}", 3500), junk("not json", 0);
    auto entry = [](const std::string& host, int port) {
        return Json{{"name", "S"}, {"host", host}, {"port", port}};
    };
    ServerList list;
    list.set_servers(
        Json::array({entry("127.0.0.1", a.game_port()), entry("127.0.0.1", b.game_port()),
                     entry("127.0.0.1", late.game_port()), entry("SEU_IP", 7777),
                     entry("127.0.0.1", junk.game_port())}));
    EXPECT_EQ(list.count_line(0), "--/500");
    int64_t t = 0;
    list.start_cycle(t);
    // The placeholder host is offline as soon as the cycle starts, before any poll.
    EXPECT_EQ(list.count_line(3), "offline");
    // Poll on a simulated clock until the slow server's time is up.
    for (; t <= 3100; t += 10) {
        // The clock moves 10 ms per pass and the sleep matches it, so the responder threads, which
        // run in real time, get the time to answer that the list believes has passed.
        list.poll(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(list.statuses()[0].ok);
    EXPECT_EQ(list.card_count(0), "12/100");
    EXPECT_EQ(list.card_count(1), "30/500");  // no "max": the configured limit stays
    EXPECT_FLOAT_EQ(list.card_fill(0), 0.12f);
    EXPECT_EQ(list.card_count(2), "offline");  // answered after 3 s: never read
    EXPECT_EQ(list.card_count(4), "--/500");   // not JSON: nothing changed
    // 12 + 30: the late server and the one with the broken reply add nothing.
    EXPECT_EQ(list.total_players(), 42);
    EXPECT_NE(list.count_line(0).find("12/100  \u2022  "), std::string::npos);
}

}  // namespace
