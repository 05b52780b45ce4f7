// velmora-pack splits a small tree into packs with a manifest; velmora-cdn serves them to a
// plain HTTP client with byte ranges; the packs read back to the same files and digests.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <fmt/format.h>
#include <httplib.h>

#include "engine/core/json.h"
#include "engine/os/files.h"
#include "game/launcher/pack_format.h"
#include "tools/cdn/content_server.h"
#include "tools/pack/pack_builder.h"

using namespace vel;
namespace fs = std::filesystem;

namespace {

// The default folder is fixed and stays after a run, which is why the tests that build packs clear
// their output folder first.
std::string scratch() {
    const char* d = std::getenv("VELMORA_TEST_SCRATCH");
    return d ? d : "/tmp/velmora-pack-test";
}
// Without VELMORA_BIN_DIR the programs are looked up in the current directory.
std::string bin(const char* name) {
    const char* d = std::getenv("VELMORA_BIN_DIR");
    return std::string(d ? d : ".") + "/" + name;
}

// Returns the expected content by relative path. The hidden file is written to disk but left out
// of the map, so a packer that includes it fails the comparison of the two.
std::map<std::string, std::string> make_tree(const std::string& root) {
    fs::remove_all(root);
    std::map<std::string, std::string> files;
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 2654435761u) >> 13);
    files["world/world.json"] = "{\"tiles\":[],\"tile_count\":0}";
    files["world/tiles/24_22.json"] = "{\"instances\":[]}";
    files["models/a.ktm"] = big;
    // The two models hold 300000 and 299000 bytes: either fits under the 400000 limit used below,
    // but not both together.
    files["models/b.ktm"] = big.substr(1000);
    files["textures/t.png"] = std::string(5000, 'p');
    files["readme.txt"] = "top-level file";
    // Nothing here creates folders after remove_all, so the test relies on write_file making them.
    for (auto& [rel, bytes] : files)
        EXPECT_TRUE(os::write_file(root + "/" + rel, bytes)) << rel;
    EXPECT_TRUE(os::write_file(root + "/.citygen-stamp", "hidden"));
    return files;
}

TEST(Pack, SplitsByFolderAndSizeWithTheWorldLast) {
    std::string src = scratch() + "/tree", out = scratch() + "/packs";
    auto files = make_tree(src);
    fs::remove_all(out);
    pack::PackOptions o{src, out, 400000};  // forces models/ into two packs
    std::string error;
    auto packs = pack::build_packs(o, &error);
    ASSERT_TRUE(error.empty()) << error;
    std::vector<std::string> names;
    for (auto& p : packs)
        names.push_back(p.name);
    // The pack named base can only come from readme.txt, the one visible file outside a folder.
    EXPECT_EQ(names, (std::vector<std::string>{"base", "models", "models_2", "textures", "world"}));
    // Read every pack back: same files, nothing hidden, digests as in the manifest.
    auto manifest = parse_json(*os::read_file(out + "/manifest.json"));
    ASSERT_EQ(manifest["packs"].size(), packs.size());
    std::map<std::string, std::string> seen;
    for (auto& m : manifest["packs"]) {
        std::string path = out + "/" + m["file"].get<std::string>();
        EXPECT_EQ(pack::file_sha256(path), m["sha256"].get<std::string>());
        EXPECT_EQ(m["sha256"].get<std::string>().size(), 64u);
        EXPECT_EQ(*os::file_size(path), m["size"].get<uint64_t>());
        pack::PackReader r;
        ASSERT_TRUE(r.open(path));
        uint64_t unpacked = 0;
        while (auto e = r.next()) {
            auto body = pack::entry_contents(*e);
            ASSERT_TRUE(body) << e->path;
            unpacked += body->size();
            seen[e->path] = *body;
        }
        // The loop also ends when next() fails, so the error text is what tells a full read from
        // one cut short.
        EXPECT_TRUE(r.error().empty());
        EXPECT_EQ(unpacked, m["unpacked"].get<uint64_t>());
    }
    // Comparing whole maps finds missing, extra and changed files at once, whichever pack they
    // were in.
    EXPECT_EQ(seen, files);
    // The known digest of a known file.
    ASSERT_TRUE(os::write_file(scratch() + "/abc", "abc"));
    EXPECT_EQ(pack::file_sha256(scratch() + "/abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(pack::file_sha256(scratch() + "/missing"), "");
}

// Starts velmora-cdn on an ephemeral port; returns its pid and port (0 on failure).
std::pair<pid_t, int> start_cdn(const std::string& dir) {
    std::string log = scratch() + "/cdn.log";
    // A log left by an earlier run would still hold its port line, and the polling below could
    // read that before the new server has written its own.
    std::remove(log.c_str());
    pid_t pid = fork();
    if (pid == 0) {
        // The child's standard output goes to the log before execl, and the new program inherits
        // it. The log is how the parent learns the port.
        FILE* f = std::freopen(log.c_str(), "w", stdout);
        (void)f;
        // With port 0 the system picks a free port, so the test does not clash with other servers
        // on the machine.
        execl(bin("velmora-cdn").c_str(), "velmora-cdn", "--dir", dir.c_str(), "--port", "0",
              (char*)nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    // 200 waits of 20 ms give the server about 4 seconds to report its port.
    for (int i = 0; i < 200; ++i) {
        usleep(20000);
        auto text = os::read_file(log);
        size_t at = text ? text->find("[cdn] port ") : std::string::npos;
        // The marker "[cdn] port " is 11 characters long, so at + 11 is the first digit; atoi
        // stops at the end of the number.
        if (at != std::string::npos) return {pid, std::atoi(text->c_str() + at + 11)};
    }
    return {pid, 0};
}

TEST(Cdn, ServesPacksWithRangesAndStopsOnSignal) {
    std::string src = scratch() + "/tree2", out = scratch() + "/served";
    make_tree(src);
    fs::remove_all(out);
    ASSERT_EQ(
        std::system(
            (bin("velmora-pack") + " --src '" + src + "' --out '" + out + "' > /dev/null").c_str()),
        0);
    // The file lies beside the served folder, where "/../secret.txt" would lead. The link reaches
    // the same file from inside; create_symlink throws if the link exists, so the folder had to be
    // cleared first.
    ASSERT_TRUE(os::write_file(scratch() + "/secret.txt", "outside"));
    fs::create_symlink(scratch() + "/secret.txt", out + "/link.txt");
    auto [pid, port] = start_cdn(out);
    ASSERT_GT(port, 0);
    httplib::Client cli("127.0.0.1", port);
    auto manifest = cli.Get("/manifest.json");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->status, 200);
    Json m = parse_json(manifest->body);
    ASSERT_FALSE(m["packs"].empty());
    std::string file = m["packs"][0]["file"].get<std::string>();
    auto whole = os::read_file(out + "/" + file);
    // The size check leaves bytes to compare after the first 10 are skipped below.
    ASSERT_TRUE(whole && whole->size() > 20);

    auto part = cli.Get(("/" + file).c_str(), {{"Range", "bytes=10-"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, whole->substr(10));
    // The range starts 100 bytes past the end of the file, so there is nothing to send and the
    // answer must be 416.
    auto bad =
        cli.Get(("/" + file).c_str(), {{"Range", fmt::format("bytes={}-", whole->size() + 100)}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 416);
    // The downloaded bytes are a pack whose digest matches the manifest.
    auto full = cli.Get(("/" + file).c_str());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->body, *whole);
    ASSERT_TRUE(os::write_file(scratch() + "/got.vmp", full->body));
    EXPECT_EQ(pack::file_sha256(scratch() + "/got.vmp"),
              m["packs"][0]["sha256"].get<std::string>());
    // Nothing outside the directory: dot-dot paths and links leading out are not served.
    for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/link.txt", "/missing.vmp"}) {
        auto r = cli.Get(path);
        // No answer at all counts as a refusal too, as do 404 and 400.
        EXPECT_TRUE(!r || r->status == 404 || r->status == 400) << path;
        if (r) {
            EXPECT_EQ(r->body.find("outside"), std::string::npos) << path;
        }
    }
    // SIGTERM ends a process by default in a way that makes WIFEXITED false, so this passes only
    // if the server catches the signal and exits with 0 by itself. waitpid also reaps the child.
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Cdn, InProcessServerRefusesAMissingDirectory) {
    cdn::ContentServer s;
    // A refused start returns 0 in place of a port, and the same object must still be able to
    // start on a good folder afterwards.
    EXPECT_EQ(s.start(scratch() + "/no-such-dir"), 0);
    std::string dir = scratch() + "/inproc";
    ASSERT_TRUE(os::write_file(dir + "/a.txt", "hello"));
    int port = s.start(dir);
    ASSERT_GT(port, 0);
    httplib::Client cli("127.0.0.1", port);
    auto r = cli.Get("/a.txt");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "hello");
    s.stop();
}

}  // namespace
