// The launcher's flow headless: a first start against velmora-cdn downloads the packs with the
// download screen's progress and lands on home, a second start downloads nothing; the play
// button checks the name before the join seam is called; offline play hands over after a frame.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/json.h"
#include "engine/input/app.h"
#include "engine/os/files.h"
#include "engine/ui/line_edit.h"
#include "game/core/asset_path.h"
#include "game/core/settings.h"
#include "game/launcher/launcher.h"
#include "game/net/net.h"
#include "tools/cdn/content_server.h"
#include "tools/pack/pack_builder.h"

using namespace vel;
namespace fs = std::filesystem;

namespace {

// One launcher in its own scene tree, with hooks that record instead of acting. The loop holds a
// reference to tree, so tree is declared first and destroyed last. The launcher pointer does not
// own anything: the node belongs to the tree.
struct Harness {
    SceneTree tree;
    MainLoop loop{tree};
    Launcher* launcher = nullptr;
    int games = 0;
    std::vector<std::string> joins;

    explicit Harness(const GameOptions& options = {}) {
        // Supplies no input events, so frames depend only on the time step and on what the test
        // calls.
        loop.event_source = [](std::vector<InputEvent>&) {};
        LauncherHooks h;
        h.start_game = [this] { ++games; };
        h.join = [this](const std::string& host, int port, const std::string& name) {
            joins.push_back(host + ":" + std::to_string(port) + " " + name);
        };
        auto root = std::make_unique<Node>("root");
        // The pointer is taken before root moves into the tree. It stays good because the move
        // hands over ownership and leaves the nodes where they are on the heap.
        launcher = root->emplace<Launcher>(std::move(h), options);
        tree.set_root(std::move(root));
    }
    // Runs frames until done() or the time is up (real seconds).
    template <class F>
    bool run_until(F done, double seconds = 20) {
        // Each pass advances the launcher by 0.01 s and then sleeps 10 ms, which gives work
        // outside the frame, such as the content server, real time to proceed. The default of 20 s
        // is 2000 frames. done() is asked after a frame, so a condition that already holds still
        // costs one frame.
        for (int i = 0; i < int(seconds * 100); ++i) {
            loop.iteration(0.01);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// Base folder for the tests here. Each test adds its own subfolder and empties it first, so files
// from an earlier run can't decide the result.
std::string scratch() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    return std::string(s ? s : "/tmp/velmora-launcher-test") + "/flow";
}

TEST(LauncherFlow, DownloadsThePacksOnceThenGoesHome) {
    const std::string dir = scratch() + "/download";
    fs::remove_all(dir);
    // The user folder is set and AssetPath reset before a launcher is built, so that the launcher
    // starts from this test's empty folder.
    setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);
    AssetPath::reset();
    // world/world.json is the probe file: the failures test below plants the same path to make
    // assets count as present.
    ASSERT_TRUE(os::write_file(dir + "/src/world/world.json", "{}"));
    ASSERT_TRUE(os::write_file(dir + "/src/models/a.ktm", std::string(400000, 'a')));
    std::string error;
    pack::build_packs({dir + "/src", dir + "/packs", 64ull << 20}, &error);
    ASSERT_TRUE(error.empty()) << error;
    cdn::ContentServer server;
    // The port is known only once the server has started, so launcher.json, which holds the
    // address, is written after this.
    const int port = server.start(dir + "/packs");
    ASSERT_GT(port, 0);
    ASSERT_TRUE(os::write_file(dir + "/user/launcher.json",
                               "{\"cdn\": \"http://127.0.0.1:" + std::to_string(port) + "/\"}"));
    GameOptions download_test;
    download_test.download_test = true;
    {
        // The block destroys this launcher before the second one is built, so the second start
        // knows only what the first left on disk.
        Harness h(download_test);
        // gtest allows one stdout capture at a time, so each CaptureStdout needs its
        // GetCapturedStdout before the next one begins.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(h.run_until([&] { return h.launcher->screen() == LauncherScreen::Home; }));
        const std::string out = testing::internal::GetCapturedStdout();
        // The download test reports its way and its result, then quits with status 0.
        EXPECT_NE(out.find("[launcher] download test: download "), std::string::npos) << out;
        EXPECT_NE(out.find("[launcher] download test: ok, arquivos instalados\n"),
                  std::string::npos)
            << out;
        EXPECT_TRUE(quit_requested());
        EXPECT_EQ(h.launcher->exit_code(), 0);
        // The quit request lives outside the Harness. Left set, it would make the second start's
        // quit check pass without that start having quit.
        clear_quit_request();
        EXPECT_TRUE(AssetPath::available());
        // The assets now come from the per-user folder, where the packs were unpacked, and reading
        // a.ktm back below shows its bytes survived the trip.
        EXPECT_EQ(AssetPath::root(), AssetPath::internal_root());
        EXPECT_EQ(os::read_file(AssetPath::p("models/a.ktm")), std::string(400000, 'a'));
    }
    {
        // The packs are installed: the next start goes home without a new state file write.
        auto stamp = fs::last_write_time(dir + "/user/assets/.packs.json");
        Harness h(download_test);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(h.run_until([&] { return h.launcher->screen() == LauncherScreen::Home; }));
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "[launcher] download test: ok, os arquivos ja estao instalados\n"),
                  std::string::npos);
        EXPECT_TRUE(quit_requested());
        EXPECT_EQ(h.launcher->exit_code(), 0);
        clear_quit_request();
        // An equal time stamp shows that the second start left the state file alone.
        EXPECT_EQ(fs::last_write_time(dir + "/user/assets/.packs.json"), stamp);
    }
}

TEST(LauncherFlow, ContentServerFailuresAreShownOnTheDownloadScreen) {
    struct Case {
        const char* what;
        std::string manifest;  // empty: no content server at all
        bool assets;           // the per-user folder already holds the probe file
        LauncherScreen screen;
        std::string detail, toast;
    };
    // Builds one manifest entry. Repeating one digit 64 times gives a string with the length of a
    // SHA-256 in hex, so the hash is well formed though it belongs to no real file.
    auto pack = [](const char* name, const char* file, int64_t unpacked, char digit) {
        return Json{{"name", name},
                    {"file", file},
                    {"size", 1},
                    {"unpacked", unpacked},
                    {"sha256", std::string(64, digit)}};
    };
    // Only the name is repeated here. File and hash differ between the two entries, so it is the
    // double name that makes the list invalid.
    const std::string twice = json_dump(
        Json{{"packs", Json::array({pack("a", "a.vmp", 1, 'a'), pack("a", "b.vmp", 1, 'b')})}});
    // The unpacked size is 2^60 bytes, about a billion GB, while the download itself is stated as
    // 1 byte. The refusal for lack of space therefore has to come from the unpacked size.
    const std::string huge =
        json_dump(Json{{"packs", Json::array({pack("a", "a.vmp", int64_t(1) << 60, 'a')})}});
    const Case cases[] = {
        {"not JSON", "{oops", false, LauncherScreen::Download,
         "Lista de arquivos invalida no servidor.", ""},
        {"a pack twice", twice, false, LauncherScreen::Download,
         "Lista de arquivos invalida no servidor.", ""},
        {"unreachable", "", false, LauncherScreen::Download,
         "Nao foi possivel conectar ao servidor de arquivos.\nVerifique sua internet.", ""},
        {"unreachable with assets", "", true, LauncherScreen::Home, "",
         "Sem conexao com o servidor de arquivos: usando os arquivos ja baixados."},
        {"too large", huge, false, LauncherScreen::Download, "Espaco insuficiente", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = scratch() + "/failures";
        fs::remove_all(dir);
        setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);
        AssetPath::reset();
        if (c.assets) {
            ASSERT_TRUE(os::write_file(dir + "/user/assets/world/world.json", "{}"));
        }
        cdn::ContentServer server;
        int port = 9;  // discard: nothing listens
        // With an empty manifest the server object exists but is never started, and the configured
        // address keeps port 9.
        if (!c.manifest.empty()) {
            ASSERT_TRUE(os::write_file(dir + "/served/manifest.json", c.manifest));
            port = server.start(dir + "/served");
        }
        ASSERT_TRUE(os::write_file(dir + "/user/launcher.json",
                                   "{\"cdn\": \"http://127.0.0.1:" + std::to_string(port) + "\"}"));
        GameOptions download_test;
        download_test.download_test = true;
        Harness h(download_test);
        // Failures are reported on stderr, while the successful runs in the test above are read
        // from stdout.
        testing::internal::CaptureStderr();
        // A failure ends on one of two screens: home when assets are already there, otherwise the
        // download screen with status "ERRO". Waiting for either lets a wrong ending reach the
        // checks below without using up the full 20 s.
        EXPECT_TRUE(h.run_until([&] {
            return h.launcher->screen() == LauncherScreen::Home ||
                   h.launcher->download_status() == "ERRO";
        }));
        const std::string err = testing::internal::GetCapturedStderr();
        // Every failure ends the download test with status 1 and the reason on one line.
        EXPECT_NE(err.find("[launcher] download test failed: "), std::string::npos) << err;
        if (!c.detail.empty()) {
            std::string line = c.detail;
            // The screen breaks the message over two lines but the log keeps it on one, so
            // "arquivos.\nVerifique" is looked up as "arquivos. Verifique".
            std::replace(line.begin(), line.end(), '\n', ' ');
            EXPECT_NE(err.find(line), std::string::npos) << err;
        }
        EXPECT_TRUE(quit_requested());
        // This holds for the case with assets too: the player may go on to the home screen, yet
        // the download test still counts an unreachable server as a failure.
        EXPECT_EQ(h.launcher->exit_code(), 1);
        clear_quit_request();
        EXPECT_EQ(h.launcher->screen(), c.screen);
        if (!c.detail.empty()) {
            // Only the start of the text is compared, so a case can give just the fixed part, as
            // "Espaco insuficiente" does, and leave open what follows it.
            EXPECT_EQ(h.launcher->download_detail_text().substr(0, c.detail.size()), c.detail);
        }
        // Compared in every case, so an empty toast in the table means that none may be showing.
        EXPECT_EQ(h.launcher->toast_text(), c.toast);
    }
}

TEST(LauncherFlow, PlayChecksTheNameAndOfflineHandsOver) {
    const std::string dir = scratch() + "/play";
    fs::remove_all(dir);
    setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);
    AssetPath::reset();
    // Default options and an empty user folder: no content server is configured by this test, and
    // the home screen has to appear within 2 s.
    Harness h;
    EXPECT_TRUE(h.run_until([&] { return h.launcher->screen() == LauncherScreen::Home; }, 2));
    // The space and the small letters break the First_Last form, so play() has to stop before the
    // join hook and leave the state Idle.
    h.launcher->name_field()->set_text("carlos silva");
    h.launcher->play();
    EXPECT_TRUE(h.joins.empty());
    EXPECT_EQ(h.launcher->join_state(), JoinState::Idle);
    // The blanks around the name are trimmed before the check, and the trimmed form is both sent
    // to the server and saved. The address is the default server, as this user folder lists none.
    h.launcher->name_field()->set_text("  Carlos_Silva ");
    h.launcher->play();
    ASSERT_EQ(h.joins.size(), 1u);
    EXPECT_EQ(h.joins[0], "127.0.0.1:7777 Carlos_Silva");
    EXPECT_EQ(settings::player_name(), "Carlos_Silva");
    // Connecting until the session answers.
    EXPECT_EQ(h.launcher->join_state(), JoinState::Connecting);
    // Stands in for the session's answer, because the recording hook never gives one.
    h.launcher->join_failed("O servidor esta cheio.");
    EXPECT_EQ(h.launcher->join_state(), JoinState::Failed);
    // Offline play has to work straight after a failed join, without returning to Idle first.
    h.launcher->play_offline();
    EXPECT_EQ(h.launcher->join_state(), JoinState::Loading);
    EXPECT_EQ(h.games, 0);  // one frame is drawn first
    EXPECT_TRUE(h.run_until([&] { return h.games == 1; }, 1));
}

// On the home screen the news card turns to the next item every 7 s; a toast stays 3.5 s and
// fades out over its last 0.6 s.
TEST(LauncherFlow, NewsTurnsEverySevenSecondsAndToastsFade) {
    const std::string dir = scratch() + "/news";
    fs::remove_all(dir);
    setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);
    ASSERT_TRUE(
        os::write_file(dir + "/user/launcher.json",
                       R"({"news": [{"title": "Um"}, {"title": "Dois"}, {"title": "Tres"}]})"));
    AssetPath::reset();
    Harness h;
    ASSERT_TRUE(h.run_until([&] { return h.launcher->screen() == LauncherScreen::Home; }, 2));
    // Advances simulated time in frames of 0.05 s without sleeping. The frame count is rounded
    // because a quotient such as 6.9 / 0.05 can land just under 138, and cutting it off would lose
    // a frame.
    auto seconds = [&](double s) {
        for (int i = 0; i < int(std::lround(s / 0.05)); ++i)
            h.loop.iteration(0.05);
    };
    // Wait for a turn, so the next one is timed from its start.
    const int first = h.launcher->news_index();
    // Goes one frame at a time so the turn is noticed in the frame it happens. 150 frames are 7.5
    // s, just more than one 7 s interval.
    for (int i = 0; i < 150 && h.launcher->news_index() == first; ++i)
        seconds(0.05);
    const int turned = h.launcher->news_index();
    ASSERT_EQ(turned, (first + 1) % 3);
    // The two steps bracket the interval: at 6.9 s the item must still be the same, and at 7.1 s
    // it must have changed. The modulo covers the wrap from the third item to the first.
    seconds(6.9);
    EXPECT_EQ(h.launcher->news_index(), turned);
    seconds(0.2);
    EXPECT_EQ(h.launcher->news_index(), (turned + 1) % 3);

    h.launcher->toast("Loja em breve!");
    // The fade starts at 2.9 s, and after that the opacity is (3.5 - t) / 0.6. That gives 0.3 /
    // 0.6 = 0.5 at 3.2 s and 0.05 / 0.6 = 0.0833 at 3.45 s. At 2.8 s the toast is still full, and
    // at 3.6 s it is gone.
    const struct {
        double after;  // seconds since the toast came up
        float opacity;
    } fade[] = {{2.8, 1.0f}, {3.2, 0.5f}, {3.45, 0.0833f}, {3.6, 0.0f}};
    double at = 0;
    for (const auto& f : fade) {
        // The table holds times since the toast came up, so only the difference is run: 2.8, 0.4,
        // 0.25 and 0.15 s.
        seconds(f.after - at);
        at = f.after;
        // One frame changes the opacity by 0.05 / 0.6, about 0.083, so a tolerance of 0.02 still
        // catches a fade that is a single frame off.
        EXPECT_NEAR(h.launcher->toast_opacity(), f.opacity, 0.02f) << f.after;
        // The text has to stay as long as the toast is visible and be cleared once the opacity is
        // zero.
        EXPECT_EQ(h.launcher->toast_text().empty(), f.opacity == 0.0f) << f.after;
    }
}

TEST(LauncherFlow, CaptureModeWritesNoSetting) {
    // The pictures type "carlos silva" into the name field and open every panel; the name the
    // player saved and the settings file stay as they were.
    const std::string dir = scratch() + "/shots";
    fs::remove_all(dir);
    setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);
    AssetPath::reset();
    ASSERT_TRUE(settings::set_player_name("Ana_Souza"));
    ASSERT_TRUE(settings::set_launcher_server(0));
    const auto before = os::read_file(settings::path());
    // Without a file here, two failed reads would compare equal at the end and the test would
    // prove nothing.
    ASSERT_TRUE(before);
    GameOptions launcher_shot;
    launcher_shot.launcher_shot = true;
    {
        Harness h(launcher_shot);
        // Capture mode ends by itself, so its quit request is the signal that all pictures are
        // done.
        EXPECT_TRUE(h.run_until([&] { return quit_requested(); }, 10));
        clear_quit_request();
        // Shows that the capture really typed a name, which gives the unchanged settings below
        // their meaning.
        EXPECT_EQ(h.launcher->name_field()->text(), "carlos silva");
    }
    EXPECT_EQ(os::read_file(settings::path()), before);
    EXPECT_EQ(settings::player_name(), "Ana_Souza");
}

}  // namespace

// The whole path against a real velmora-server: the server card answers the status query, the
// name passes, the session joins and the launcher hands over to the game scene online.
TEST(LauncherFlow, JoinsARealGameServerAndHandsOverOnline) {
    const std::string dir = scratch() + "/join";
    fs::remove_all(dir);
    fs::create_directories(dir + "/server");
    setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);
    AssetPath::reset();
    // Deriving the port from the process id keeps test runs side by side apart. The result lies
    // between 20000 and 39999: process 45678 gets 25678.
    const int port = 20000 + int(getpid() % 20000);
    const char* bin_dir = std::getenv("VELMORA_BIN_DIR");
    const std::string server_bin = std::string(bin_dir ? bin_dir : ".") + "/velmora-server";
    const char* res = std::getenv("VELMORA_RES_DIR");
    const std::string economy = std::string(res ? res : "res") + "/config/economy.json";
    // Checked before the fork, so a skipped test leaves no child process behind.
    if (!os::file_exists(server_bin)) GTEST_SKIP() << "velmora-server not built";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string p = std::to_string(port), data = dir + "/server";
        freopen("/dev/null", "w", stdout);
        execl(server_bin.c_str(), server_bin.c_str(), "--bind", "127.0.0.1", "--port", p.c_str(),
              "--data", data.c_str(), "--economy", economy.c_str(), (char*)nullptr);
        // Reached only if execl failed. _exit ends the child at once, without running the test
        // program's exit handlers or flushing its copied output buffers a second time.
        _exit(127);
    }
    ASSERT_TRUE(os::write_file(dir + "/user/launcher.json",
                               "{\"servers\": [{\"name\": \"LOCAL\", \"host\": \"127.0.0.1\", "
                               "\"port\": " +
                                   std::to_string(port) + "}]}"));
    {
        // A harness whose join goes through the real session.
        SceneTree tree;
        MainLoop loop{tree};
        loop.event_source = [](std::vector<InputEvent>&) {};
        int games = 0;
        LauncherHooks hooks;
        // These hooks drive the real session, so the launcher's answers come from Net() signals
        // connected below and not from the test.
        hooks.join = [](const std::string& host, int p, const std::string& name) {
            Net().join(host, uint16_t(p), name);
        };
        hooks.leave = [] { Net().leave(); };
        hooks.start_game = [&] { ++games; };
        auto root = std::make_unique<Node>("root");
        Launcher* launcher = root->emplace<Launcher>(std::move(hooks));
        tree.set_root(std::move(root));
        // Both handlers capture the local launcher by reference, so they are disconnected before
        // this block ends. A later signal would otherwise call into a destroyed object.
        auto ok = Net().joined.connect([&] { launcher->joined(); });
        auto failed =
            Net().join_failed.connect([&](const std::string& r) { launcher->join_failed(r); });
        // Net() is updated by hand after every frame, since the join makes progress only if both
        // run. The wait is at most 1000 frames, at least 10 s of real time, and done() is asked
        // once more at the end so that a success in the last frame counts.
        auto frames_until = [&](auto done) {
            for (int i = 0; i < 1000 && !done(); ++i) {
                loop.iteration(0.01);
                Net().update(0.01);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return done();
        };
        // Also waits for the child to start up: the first queries may go out before the server
        // listens. Joining only after an answer keeps play() from racing the start.
        EXPECT_TRUE(frames_until([&] { return launcher->server_list().statuses()[0].ok; }));
        EXPECT_EQ(launcher->server_list().card_count(0), "0/500");
        launcher->name_field()->set_text("Ana_Souza");
        launcher->play();
        // games rises only through the whole chain: the server accepts, Net().joined fires,
        // launcher->joined() runs, and the launcher calls start_game.
        EXPECT_TRUE(frames_until([&] { return games == 1; }));
        EXPECT_TRUE(Net().is_online());
        Net().joined.disconnect(ok);
        Net().join_failed.disconnect(failed);
        Net().leave();
    }
    // The server runs until it is told to stop, and waitpid then collects it so no zombie process
    // remains.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}
