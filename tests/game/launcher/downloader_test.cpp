// The downloader against real HTTP servers on loopback: velmora-cdn for the plain run, and a
// server that misbehaves on purpose for the faults. Every case checks what ends up on disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "engine/core/json.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "game/core/asset_path.h"
#include "game/launcher/downloader.h"
#include "game/launcher/pack_format.h"
#include "game/launcher/pack_installer.h"
#include "tests/game/launcher/noise.h"
#include "tests/game/launcher/pack_server.h"
#include "tools/cdn/content_server.h"
#include "tools/pack/pack_builder.h"

using namespace vel;
namespace fs = std::filesystem;
using Fault = test::PackServer::Fault;
using test::noise;

namespace {

// Names a folder after the running test, so tests do not share files on disk. It asks gtest for
// the current test, so it must be called from inside one. VELMORA_TEST_SCRATCH moves the whole
// tree elsewhere.
std::string scratch() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(s ? s : "/tmp/velmora-dl-test") + "/" + info->name();
}

// A fresh user folder and a small tree split into several packs (the world pack last).
struct Fixture {
    std::string dir, packs;
    std::map<std::string, std::string> files;
    Json manifest;

    // A test that builds several Fixtures gets the same folder each time, and each new one wipes
    // what the last left, the state file included. Copy out anything needed from an older Fixture
    // before making the next. Child processes inherit VELMORA_USER_DIR, so they install into the
    // same user folder.
    explicit Fixture(std::map<std::string, std::string> tree = {}) {
        dir = scratch();
        fs::remove_all(dir);
        setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);
        AssetPath::reset();
        // Other tests cut or kill the first transfer at 50000 and 60000 bytes, so this tree must
        // keep giving a first pack well above that. Shrinking the noise files would move those
        // faults past its end.
        files = tree.empty() ? std::map<std::string, std::string>{
                                   {"world/world.json", "{\"tiles\":[]}"},
                                   {"custom/custom_data.json", noise(260000, 1)},
                                   {"models/a.ktm", noise(150000, 2)},
                                   {"models/b.ktm", noise(150000, 3)},
                                   {"textures/t.png", std::string(90000, 'p')},
                               }
                             : tree;
        for (auto& [rel, bytes] : files)
            EXPECT_TRUE(os::write_file(dir + "/src/" + rel, bytes));
        packs = dir + "/packs";
        std::string error;
        auto list = pack::build_packs({dir + "/src", packs, 200000}, &error);
        EXPECT_TRUE(error.empty()) << error;
        manifest = parse_json(*os::read_file(packs + "/manifest.json"));
    }

    const Json& pack(size_t i) const { return manifest["packs"][i]; }
    std::string first_pack_file() const { return packs + "/" + pack(0)["file"].get<std::string>(); }

    // Checks the three traces of a complete run: each source file has the same bytes under the
    // install root, the state file maps each pack name to its digest, and the download folder
    // still exists but holds no leftover packs. An unreadable file gives no value, which differs
    // from the expected bytes and so fails the check.
    void expect_installed() const {
        for (auto& [rel, bytes] : files)
            EXPECT_TRUE(os::read_file(AssetPath::internal_root() + rel) == bytes) << rel;
        Json state = Downloader::load_state();
        for (const Json& p : manifest["packs"])
            EXPECT_EQ(json_str(state, p["name"].get<std::string>()), p["sha256"]);
        EXPECT_TRUE(fs::is_empty(Downloader::dl_dir()));
    }
};

struct RunResult {
    Downloader::State end;
    std::set<std::string> errors_seen;  // retry messages published along the way
};

// Runs one download to its end while collecting the messages shown on the way. The short pause and
// stall limit let six failed attempts pass quickly. "plan failed" is a phase made up here, for a
// manifest that plan() refuses.
RunResult download(const std::string& cdn, const Json& manifest,
                   const std::function<void(Downloader&)>& tune = {}) {
    Downloader d;
    d.cdn = cdn;
    d.retry_pause = 0.01;
    d.stall_timeout = 0.5;
    if (tune) tune(d);
    RunResult r;
    if (d.plan(manifest) < 0) {
        r.end.phase = "plan failed";
        return r;
    }
    EXPECT_TRUE(d.start());
    // A retry message is visible only during the pause after a failed attempt. That pause is at
    // least 10 ms against a 2 ms poll, so each message gets several chances to be seen; a pause
    // shorter than the poll would lose some. The loop knows two end phases, and a new one must be
    // added here or it would never end.
    for (;;) {
        Downloader::State s = d.published();
        if (!s.error.empty()) r.errors_seen.insert(s.error);
        if (s.phase == "done" || s.phase == "error") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    d.wait();
    r.end = d.published();
    return r;
}

// A pack written byte by byte, so that entries the writer would refuse can be made.
std::string raw_pack(
    const std::vector<std::tuple<std::string, uint8_t, uint32_t, std::string>>& es) {
    // Writes the low byte first: 258 becomes the bytes 2, 1, 0, 0.
    auto u32 = [](uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    std::string out = "VMP1" + u32(uint32_t(es.size()));
    // An entry is a two-byte path length, the path, a method byte, the unpacked size, the stored
    // size and the data. For "ok/file.txt" holding "hi" that makes 2 + 11 + 1 + 4 + 4 + 2 = 24
    // bytes, after the 8-byte header. The unpacked size is written as given and not compared with
    // the data, which lets a case state a false one.
    for (auto& [path, method, unpacked, data] : es) {
        out += char(path.size()) + std::string(1, char(path.size() >> 8)) + path;
        out += char(method) + u32(unpacked) + u32(uint32_t(data.size())) + data;
    }
    return out;
}

// Size and digest are taken from the bytes as written, so even a malformed pack passes the
// download checks and its fault is met by the installer. The unpacked size is a fixed 1000
// whatever the pack holds.
Json one_pack_manifest(const std::string& dir, const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(os::write_file(dir + "/" + name + ".vmp", bytes));
    Json p = {{"name", name},
              {"file", name + ".vmp"},
              {"size", bytes.size()},
              {"unpacked", 1000},
              {"sha256", pack::file_sha256(dir + "/" + name + ".vmp")}};
    return Json{{"packs", Json::array({p})}};
}

// The command goes through a shell, so its arguments must not contain spaces or shell characters.
// An empty limit leaves just a trailing space, and the child then sees no third argument and sets
// no limit. pclose() waits for the child, so the disk is in its final state on return. A child
// that stops early prints nothing, which gives an empty string here.
std::string run_child(const std::string& cdn, const std::string& manifest_path,
                      const std::string& fsize_limit = {}) {
    std::string cmd = fmt::format("{} {} {} {}", DOWNLOAD_CHILD, cdn, manifest_path, fsize_limit);
    FILE* p = popen(cmd.c_str(), "r");
    char buf[512] = {};
    std::string out;
    while (p && std::fgets(buf, sizeof buf, p))
        out += buf;
    if (p) pclose(p);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

TEST(Downloader, InstallsEveryPackFromVelmoraCdnAndASecondRunFetchesNothing) {
    Fixture fx;
    ASSERT_GE(fx.manifest["packs"].size(), 3u);
    cdn::ContentServer server;
    int port = server.start(fx.packs);
    ASSERT_GT(port, 0);
    const std::string url = fmt::format("http://127.0.0.1:{}/", port);
    RunResult r = download(url, fx.manifest);
    EXPECT_EQ(r.end.phase, "done") << r.end.error;
    EXPECT_EQ(r.end.progress, 1.0);
    EXPECT_TRUE(r.end.error.empty());
    fx.expect_installed();
    EXPECT_TRUE(AssetPath::available());

    // A new Downloader with no server address set: what it knows about finished packs can come
    // only from the disk.
    Downloader again;
    EXPECT_EQ(again.plan(fx.manifest), 0);
    EXPECT_EQ(again.total_bytes, 0);
}

TEST(Downloader, ServerFaultsAreRetriedAndResumedWithoutRefetchingFinishedBytes) {
    // One row per fault. A transfer broken after 50000 bytes must resume with "bytes=50000-",
    // because offsets count from zero and that is the first byte not yet on disk. The REFUSE_RANGE
    // row expects all six attempts to fail.
    struct Case {
        const char* what;
        Fault fault;
        int64_t after;
        int times;
        bool partial_local;        // a 1000-byte start of the first pack is on disk already
        std::string phase;         // expected end
        std::string message;       // in the final error, or among the retry messages
        std::string second_range;  // Range header of the second request ("-": not checked)
    };
    Fixture probe;  // only to learn the first pack's size
    const int64_t first = probe.pack(0)["size"].get<int64_t>();
    const std::string name = probe.pack(0)["name"].get<std::string>();
    // The faults set at 50000 bytes must strike inside the first pack, with plenty of it left to
    // resume.
    ASSERT_GT(first, 100000);
    const Case cases[] = {
        {"200 instead of 206", Fault::IGNORE_RANGE, 0, 1, true, "done", "", "-"},
        {"416", Fault::REFUSE_RANGE, 0, 0, true, "error",
         fmt::format("Falha ao baixar {}: HTTP 416 (tentativa 6 de 6)", name), "bytes=1000-"},
        {"stall", Fault::STALL, 50000, 1, false, "done", "conexao parada (tentativa 1 de 6)",
         "bytes=50000-"},
        {"connection cut", Fault::CUT, 50000, 1, false, "done",
         fmt::format("download incompleto (50000 de {} bytes) (tentativa 1 de 6)", first),
         "bytes=50000-"},
        {"corrupted once", Fault::CORRUPT_ONCE, 0, 1, false, "done",
         "arquivo corrompido (tentativa 1 de 6)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx;
        test::PackServer server(fx.packs);
        server.set_fault(c.fault, c.after, c.times);
        // The start on disk is a true prefix of the pack, so resuming from it can still give the
        // right digest. When the server ignores the range and sends the whole file, the client has
        // to start over: appending to these 1000 bytes would make the file too long and corrupt.
        if (c.partial_local) {
            std::string part = os::read_file(fx.first_pack_file())->substr(0, 1000);
            ASSERT_TRUE(os::write_file(Downloader::dl_dir() + name + ".vmp", part));
        }
        RunResult r = download(server.url(), fx.manifest);
        EXPECT_EQ(r.end.phase, c.phase) << r.end.error;
        if (!c.message.empty()) {
            // A fault that was overcome leaves its message among the retries, while a fatal one
            // leaves it in the final state, so either place counts.
            EXPECT_TRUE(r.end.error == c.message || r.errors_seen.count(c.message)) << r.end.error;
        }
        auto reqs = server.requests();
        ASSERT_FALSE(reqs.empty());
        if (c.partial_local) {
            EXPECT_EQ(reqs[0].range, "bytes=1000-");
        }
        if (c.second_range != "-") {
            ASSERT_GE(reqs.size(), 2u);
            EXPECT_EQ(reqs[1].path, reqs[0].path);
            EXPECT_EQ(reqs[1].range, c.second_range);
        }
        if (c.phase == "done") {
            fx.expect_installed();
            // Only the faulty pack was asked for twice.
            std::map<std::string, int> per_path;
            for (auto& q : reqs)
                ++per_path[q.path];
            // The faulty pack takes two requests, the failed one and the one that finishes it.
            // IGNORE_RANGE is the exception: its first answer already carries the whole file, so
            // one request is enough. The REFUSE_RANGE case ends in "error" and does not get here.
            for (auto& [path, n] : per_path)
                EXPECT_EQ(n, path == reqs[0].path && c.fault != Fault::IGNORE_RANGE ? 2 : 1)
                    << path;
        } else {
            EXPECT_FALSE(AssetPath::available());
            EXPECT_TRUE(Downloader::load_state().empty());
        }
    }
}

// Left at its own pause, a failed attempt waits 1.5 s before the next (then 3 s, 4.5 s ...):
// the second request comes no sooner than that, and not much later.
TEST(Downloader, AFailedAttemptWaitsBeforeTheNext) {
    Fixture fx;
    test::PackServer server(fx.packs);
    server.set_fault(Fault::CORRUPT_ONCE, 0, 1);
    // Set up by hand because download() shortens retry_pause, the very value measured here.
    Downloader d;
    d.cdn = server.url();
    ASSERT_GE(d.plan(fx.manifest), 0);
    ASSERT_TRUE(d.start());
    using clock = std::chrono::steady_clock;
    // A deadline, so that a retry that never comes fails the test instead of hanging it.
    const auto until = clock::now() + std::chrono::seconds(30);
    std::optional<clock::time_point> failed, retried;
    while (!retried && clock::now() < until) {
        if (!failed && !d.published().error.empty()) failed = clock::now();
        if (failed && server.requests().size() >= 2) retried = clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The timing is already known, so the run is cancelled rather than left to fetch the remaining
    // packs.
    d.cancel = true;
    d.wait();
    ASSERT_TRUE(failed && retried);
    const double gap = std::chrono::duration<double>(*retried - *failed).count();
    // The failure is noticed a poll or so late, which makes the measured gap slightly shorter than
    // the real 1.5 s; the lower bound leaves 50 ms for that.
    EXPECT_GE(gap, 1.45);
    EXPECT_LT(gap, 2.5);
}

TEST(Downloader, ABrokenPackOnTheServerFailsAfterEveryAttempt) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::string first_error, last_error;  // {} in first_error: the same as the last
    };
    // A short file: the first attempt ends short, the resumes ask past its end (416).
    const Case cases[] = {
        {"truncated", [](std::string& b) { b.resize(b.size() - 10); },
         "download incompleto ({} de {} bytes)", "HTTP 416"},
        {"corrupted", [](std::string& b) { b[b.size() / 3] ^= 1; }, {}, "arquivo corrompido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx;
        std::string bytes = *os::read_file(fx.first_pack_file());
        const size_t size = bytes.size();
        // The damage is done after the manifest was built, so the manifest still states the good
        // size and digest. Cutting 10 bytes from a pack of N makes the first attempt end at N -
        // 10, and the next one asks from N - 10, exactly the end of the served file, hence the
        // 416. The flipped bit keeps the size and shows only in the digest.
        c.damage(bytes);
        ASSERT_TRUE(os::write_file(fx.first_pack_file(), bytes));
        test::PackServer server(fx.packs);
        RunResult r = download(server.url(), fx.manifest);
        EXPECT_EQ(r.end.phase, "error");
        const std::string name = fx.pack(0)["name"].get<std::string>();
        const std::string first = c.first_error.empty()
                                      ? c.last_error
                                      : fmt::format(fmt::runtime(c.first_error), size - 10, size);
        EXPECT_TRUE(r.errors_seen.count(first + " (tentativa 1 de 6)")) << first;
        EXPECT_EQ(r.end.error,
                  fmt::format("Falha ao baixar {}: {} (tentativa 6 de 6)", name, c.last_error));
        // Six requests are the six attempts at the first pack: once it has failed for good, no
        // later pack is asked for.
        EXPECT_EQ(server.requests().size(), 6u);
        EXPECT_FALSE(AssetPath::available());
    }
}

TEST(Downloader, UnsafeOrBrokenPacksWriteNothing) {
    const std::string good = "ok/file.txt";
    struct Case {
        std::string pack_name;
        std::string bytes;
        std::string error;
    };
    // The text is 17 bytes long, and the case using it states 18, so the data unpacks without
    // error but to the wrong length.
    const std::string z = pack::zlib_compress("hello hello hello");
    // Where a bad path is tested, a good entry comes before it, to show that files already
    // unpacked are not left behind when a later entry is refused. The "VMP2" row differs from the
    // valid empty pack at the end only in its first four bytes. The last size case states 200 MiB
    // for data that unpacks to 200 KiB.
    const std::vector<Case> cases = {
        {"p", raw_pack({{good, 0, 2, "hi"}, {"../x", 0, 1, "x"}}),
         "Falha ao instalar p: pacote invalido"},
        {"p", raw_pack({{good, 0, 2, "hi"}, {"/x", 0, 1, "x"}}),
         "Falha ao instalar p: pacote invalido"},
        {"p", raw_pack({{good, 0, 2, "hi"}, {"a/../b", 0, 1, "x"}}),
         "Falha ao instalar p: pacote invalido"},
        {"p", raw_pack({{good, 0, 2, "hi"}, {"", 0, 1, "x"}}),
         "Falha ao instalar p: pacote invalido"},
        {"p", "VMP2" + std::string(4, '\0'), "Falha ao instalar p: pacote invalido"},
        {"p", raw_pack({{good, 1, 18, z}}),
         "Falha ao instalar p: arquivo corrompido (ok/file.txt)"},
        // Junk claiming the largest size the format can state: refused without a buffer of it.
        {"p", raw_pack({{good, 1, 0xFFFFFFFFu, noise(4 << 20, 7)}}),
         "Falha ao instalar p: arquivo corrompido (ok/file.txt)"},
        {"p", raw_pack({{good, 1, 200u << 20, pack::zlib_compress(noise(200 << 10, 8))}}),
         "Falha ao instalar p: arquivo corrompido (ok/file.txt)"},
        {"../evil", raw_pack({{good, 0, 2, "hi"}}), "Falha ao baixar ../evil: pacote invalido"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Fixture fx(std::map<std::string, std::string>{{"world/world.json", "{}"}});
        const std::string served = fx.dir + "/served";
        fs::create_directories(served);
        // The file keeps a plain name on the server and only the name in the manifest climbs out
        // of the folder, so it is the pack name that gets refused.
        std::string file_name = c.pack_name == "../evil" ? "evil" : c.pack_name;
        Json m = one_pack_manifest(served, file_name, c.bytes);
        m["packs"][0]["name"] = c.pack_name;
        test::PackServer server(served);
        RunResult r = download(server.url(), m);
        EXPECT_EQ(r.end.phase, "error");
        EXPECT_EQ(r.end.error, c.error);
        EXPECT_FALSE(fs::exists(AssetPath::internal_root() + good));
        EXPECT_FALSE(fs::exists(AssetPath::internal_root() + good + PackInstaller::TEMP_SUFFIX));
        // An entry that climbed out of the install root could land in the user folder or one level
        // above it.
        EXPECT_FALSE(fs::exists(fx.dir + "/user/x"));
        EXPECT_FALSE(fs::exists(fx.dir + "/x"));
        EXPECT_TRUE(Downloader::load_state().empty());
        // The name is checked before anything is fetched, so the server must not have been
        // contacted at all.
        if (c.pack_name == "../evil") {
            EXPECT_TRUE(server.requests().empty());
        }
    }
    // A pack of no entries installs nothing and is recorded.
    Fixture fx(std::map<std::string, std::string>{{"world/world.json", "{}"}});
    fs::create_directories(fx.dir + "/served");
    Json m = one_pack_manifest(fx.dir + "/served", "empty", raw_pack({}));
    test::PackServer server(fx.dir + "/served");
    EXPECT_EQ(download(server.url(), m).end.phase, "done");
    EXPECT_EQ(json_str(Downloader::load_state(), "empty"), m["packs"][0]["sha256"]);
}

// One Downloader is planned again and again, so this also checks that each plan replaces the one
// before.
TEST(Downloader, ThePlanFollowsTheStateFileAndRefusesBrokenManifests) {
    Fixture fx;
    Downloader d;
    const int n = int(fx.manifest["packs"].size());
    EXPECT_EQ(d.plan(fx.manifest), n);
    int64_t total = 0, unpacked = 0, largest = 0;
    for (const Json& p : fx.manifest["packs"]) {
        total += p["size"].get<int64_t>();
        unpacked += p["unpacked"].get<int64_t>();
        largest = std::max(largest, p["size"].get<int64_t>());
    }
    EXPECT_EQ(d.total_bytes, total);
    // Just one pack file is counted on top of the unpacked data, the largest, because a pack is
    // deleted once installed. Packs of 200000 and 150000 bytes that unpack to 560000 in total need
    // 560000 + 200000 + 67108864 = 67868864 bytes.
    EXPECT_EQ(d.space_needed(), unpacked + largest + 64 * 1024 * 1024);

    // The first pack installed: it alone is skipped.
    Json state = {{fx.pack(0)["name"].get<std::string>(), fx.pack(0)["sha256"]}};
    ASSERT_TRUE(os::write_file(Downloader::state_path(), json_dump(state)));
    EXPECT_EQ(d.plan(fx.manifest), n - 1);
    EXPECT_EQ(d.fetch_list().front().name, fx.pack(1)["name"]);
    // A state file that cannot be parsed counts as nothing installed: all packs are planned again
    // and no error is raised.
    ASSERT_TRUE(os::write_file(Downloader::state_path(), "not json"));
    EXPECT_EQ(d.plan(fx.manifest), n);

    // The broken manifests are a pack name listed twice, a digest too short for SHA-256 (64 hex
    // digits), a size given as text, "packs" that is not an array, and input that is not an object
    // or not JSON.
    Json twice = fx.manifest;
    twice["packs"].push_back(fx.pack(0));
    Json bad_digest = fx.manifest;
    bad_digest["packs"][0]["sha256"] = "ABC";
    Json bad_size = fx.manifest;
    bad_size["packs"][0]["size"] = "12";
    const Json broken[] = {parse_json("[1,2]"), parse_json("nonsense"), twice, bad_digest, bad_size,
                           Json{{"packs", "x"}}};
    for (const Json& m : broken) {
        EXPECT_EQ(d.plan(m), -1) << json_dump(m);
        // The last good plan had filled the list, so a refused manifest must also clear it, or
        // start() could work from old entries.
        EXPECT_TRUE(d.fetch_list().empty());
    }
    // A manifest without "packs" is valid and means there is nothing to fetch.
    EXPECT_EQ(d.plan(Json::object()), 0);
}

TEST(Downloader, TheProbeFileLandsOnlyAfterEveryOtherPack) {
    // The world pack first, then a pack that fails: the tree must not look installed.
    Fixture fx(
        std::map<std::string, std::string>{{"world/world.json", "{}"}, {"models/m.ktm", "m"}});
    const std::string served = fx.dir + "/served";
    // This comes before the copy below because writing bad.vmp also creates the served folder,
    // which copy_file() needs.
    Json bad = one_pack_manifest(served, "bad", raw_pack({{"../x", 0, 1, "x"}}));
    Json m = fx.manifest;
    Json world;
    for (const Json& p : fx.manifest["packs"])
        if (p["name"] == "world") world = p;
    ASSERT_TRUE(world.is_object());
    fs::copy_file(fx.packs + "/" + world["file"].get<std::string>(),
                  served + "/" + world["file"].get<std::string>());
    m["packs"] = Json::array({world, bad["packs"][0]});
    test::PackServer server(served);
    RunResult r = download(server.url(), m);
    EXPECT_EQ(r.end.error, "Falha ao instalar bad: pacote invalido");
    // The world pack itself is sound and was handled first, yet its probe file must be there under
    // neither its final nor its temporary name. The pack is not recorded either, so a later run
    // fetches it again.
    EXPECT_FALSE(os::file_exists(AssetPath::internal_root() + AssetPath::PROBE));
    EXPECT_FALSE(os::file_exists(AssetPath::internal_root() + AssetPath::PROBE +
                                 std::string(PackInstaller::TEMP_SUFFIX)));
    EXPECT_FALSE(Downloader::load_state().contains("world"));
}

TEST(Downloader, AKilledDownloadResumesWithoutFetchingFinishedBytes) {
    Fixture fx;
    test::PackServer server(fx.packs);
    // Slows the server so that the child is still inside the first pack when it is killed.
    server.set_throttle(std::chrono::milliseconds(20));
    const std::string manifest_path = fx.packs + "/manifest.json";
    const std::string name = fx.pack(0)["name"].get<std::string>();
    const std::string local = Downloader::dl_dir() + name + ".vmp";

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(DOWNLOAD_CHILD, DOWNLOAD_CHILD, server.url().c_str(), manifest_path.c_str(),
              (char*)nullptr);
        // _exit() skips the exit handlers and buffered output copied from the test process, which
        // plain exit() would run a second time.
        _exit(127);
    }
    // Kill it once a good part of the first pack is on disk.
    for (int i = 0; i < 2000 && os::file_size(local).value_or(0) < 60000; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // SIGKILL cannot be caught, so the child gets no chance to tidy up. waitpid() then makes sure
    // it is gone before the partial file is measured.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const int64_t kept = int64_t(os::file_size(local).value_or(0));
    ASSERT_GE(kept, 60000);
    ASSERT_LT(kept, fx.pack(0)["size"].get<int64_t>());
    EXPECT_FALSE(AssetPath::available());

    server.set_throttle(std::chrono::milliseconds(0));
    // Both counters are read once the child is dead, so the checks below see only the second run.
    const size_t before = server.requests().size();
    const int64_t sent_before = server.bytes_sent();
    // Used only to learn the total, since download() makes its own Downloader. The total covers
    // whole packs and ignores the partial file: with 64000 bytes kept out of 600000, the server
    // should send 536000 more.
    Downloader d;
    EXPECT_EQ(d.plan(fx.manifest), int(fx.manifest["packs"].size()));
    RunResult r = download(server.url(), fx.manifest);
    EXPECT_EQ(r.end.phase, "done") << r.end.error;
    auto reqs = server.requests();
    ASSERT_GT(reqs.size(), before);
    EXPECT_EQ(reqs[before].range, fmt::format("bytes={}-", kept));
    EXPECT_EQ(server.bytes_sent() - sent_before, d.total_bytes - kept);
    fx.expect_installed();
}

TEST(Downloader, AFullDiskIsReportedWithNothingHalfInstalled) {
    // A 3 MB file that packs into a few KB: the pack downloads, its file cannot be written.
    std::map<std::string, std::string> tree = {{"world/world.json", "{}"},
                                               {"models/big.ktm", std::string(3 << 20, 'z')}};
    struct Case {
        const char* what;
        std::string limit;
        std::string error_prefix;
    };
    // The limit applies to each file, not to their sum. With 1000000 the small pack fits but its
    // file of 3145728 bytes does not; with 2000 the pack itself is already too large. The two
    // cases thus fail in different steps, with different messages.
    const Case cases[] = {
        {"file too large to unpack", "1000000",
         "error|Falha ao instalar models: sem espaco no aparelho"},
        {"pack too large to download", "2000",
         "error|Falha ao baixar models: sem espaco para salvar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx(tree);
        test::PackServer server(fx.packs);
        std::string out = run_child(server.url(), fx.packs + "/manifest.json", c.limit);
        // Only the start is compared, which leaves room for whatever detail follows the message,
        // such as an attempt count.
        EXPECT_EQ(out.substr(0, c.error_prefix.size()), c.error_prefix) << out;
        EXPECT_FALSE(fs::exists(AssetPath::internal_root() + "models/big.ktm"));
        EXPECT_FALSE(fs::exists(AssetPath::internal_root() + "models/big.ktm.vmtmp"));
        EXPECT_FALSE(AssetPath::available());
        EXPECT_FALSE(Downloader::load_state().contains("models"));
    }
}

}  // namespace
