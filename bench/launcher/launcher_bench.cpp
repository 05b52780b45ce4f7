// bench_launcher [MB]: builds a demo tree of about MB megabytes (default 256, half random, half
// compressible), packs it, serves it with velmora-cdn on loopback and measures in one run:
//   - the downloader's transfer rate against curl fetching the same pack files;
//   - unpacking (inflate, checked, temporary file and rename) against writing the same bytes raw;
//   - the longest launcher frame (layout and drawing on the CPU) while the worker downloads.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "engine/core/json.h"
#include "engine/core/log.h"
#include "engine/input/app.h"
#include "engine/os/files.h"
#include "engine/ui/canvas_layer.h"
#include "game/core/asset_path.h"
#include "game/launcher/downloader.h"
#include "game/launcher/launcher.h"
#include "game/launcher/pack_format.h"
#include "game/launcher/pack_installer.h"
#include "tests/game/launcher/noise.h"
#include "tools/cdn/content_server.h"
#include "tools/pack/pack_builder.h"

using namespace vel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::noise;

namespace {

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int mb = argc > 1 ? std::max(8, std::atoi(argv[1])) : 256;
    const std::string dir = fs::temp_directory_path().string() + "/velmora-bench-launcher";
    fs::remove_all(dir);
    setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);

    // The tree: 1 MiB files, every other one random (incompressible).
    if (!os::write_file(dir + "/src/world/world.json", "{}"))
        std::abort();  // the scratch folder must be writable
    for (int i = 0; i < mb; ++i) {
        std::string bytes = i % 2 ? noise(1 << 20, uint32_t(i)) : std::string(1 << 20, char(i));
        if (!os::write_file(dir + fmt::format("/src/models/m{:04}.ktm", i), bytes))
            std::abort();  // the scratch folder must be writable
    }
    std::string error;
    auto packs = pack::build_packs({dir + "/src", dir + "/packs", 64ull << 20}, &error);
    if (!error.empty()) {
        warnf("{}", error);
        return 1;
    }
    cdn::ContentServer server;
    const int port = server.start(dir + "/packs");
    const std::string url = fmt::format("http://127.0.0.1:{}", port);
    const Json manifest = parse_json(*os::read_file(dir + "/packs/manifest.json"));
    int64_t total = 0;
    for (auto& p : packs)
        total += int64_t(p.size);

    // Raw curl, the same files from the same server.
    auto t = Clock::now();
    for (auto& p : packs) {
        std::string cmd = fmt::format("curl -s -o /dev/null {}/{}", url, p.file);
        if (std::system(cmd.c_str()) != 0) return 1;
    }
    const double curl_s = since(t);

    // The downloader in the launcher's frame loop: the frames poll the published state and
    // draw the launcher's layers, as the real download screen does.
    GameOptions download_test;
    download_test.download_test = true;
    if (!os::write_file(dir + "/user/launcher.json", "{\"cdn\": \"" + url + "\"}"))
        std::abort();  // the scratch folder must be writable
    SceneTree tree;
    MainLoop loop(tree);
    loop.event_source = [](std::vector<InputEvent>&) {};
    auto root = std::make_unique<Node>("root");
    Launcher* launcher = root->emplace<Launcher>(LauncherHooks{}, download_test);
    tree.set_root(std::move(root));
    double longest = 0, longest_steady = 0, transfer = 0;
    int frames = 0;
    DrawList2D list;
    t = Clock::now();
    while (launcher->screen() == LauncherScreen::Download && since(t) < 600) {
        auto f = Clock::now();
        loop.iteration(1.0 / 60);
        list.clear();
        draw_canvas_layers(tree.root(), {1280, 720}, list);
        longest = std::max(longest, since(f));
        // The first frames build the font atlases and the pictures' textures.
        if (++frames > 3) longest_steady = std::max(longest_steady, since(f));
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    const double run_s = since(t);

    // The transfer alone, through a fresh downloader whose unpacking is timed apart.
    fs::remove_all(dir + "/user/assets");
    fs::remove_all(dir + "/user/dl");
    {
        Downloader d;
        d.cdn = url;
        d.plan(manifest);
        d.start();
        std::string phase;
        auto mark = Clock::now();
        while ((phase = d.published().phase) != "done" && phase != "error") {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (phase == "download") transfer += since(mark);
            mark = Clock::now();
        }
        d.wait();
    }

    // Unpacking against writing the same bytes raw.
    for (auto& p : packs)
        fs::copy_file(dir + "/packs/" + p.file, dir + "/user/dl/" + p.file,
                      fs::copy_options::overwrite_existing);
    t = Clock::now();
    PackInstaller installer(dir + "/unpacked/");
    int64_t unpacked = 0;
    for (auto& p : packs) {
        installer.install(dir + "/user/dl/" + p.file, {});
        unpacked += int64_t(p.unpacked);
    }
    const double unpack_s = since(t);
    // The same files written raw from memory (their decoding is not timed).
    double raw_s = 0;
    for (auto& p : packs) {
        pack::PackReader r;
        r.open(dir + "/user/dl/" + p.file);
        std::vector<std::pair<std::string, std::string>> files;
        while (auto e = r.next())
            files.emplace_back(e->path, *pack::entry_contents(*e));
        t = Clock::now();
        for (auto& [rel, bytes] : files)
            if (!os::write_file(dir + "/raw/" + rel, bytes))
                std::abort();  // the scratch folder must be writable
        raw_s += since(t);
    }

    const double mib = 1048576.0;
    logf("[bench]", "packs {}  bytes {}  unpacked {}", packs.size(), total, unpacked);
    logf("[bench]", "curl {:.1f} MB/s  downloader {:.1f} MB/s  ratio {:.2f}", total / mib / curl_s,
         total / mib / transfer, curl_s / transfer);
    logf("[bench]",
         "launcher run (download, verify, unpack) {:.2f} s, {} frames, longest frame {:.1f} ms "
         "({:.1f} ms after the first three)",
         run_s, frames, longest * 1000, longest_steady * 1000);
    logf("[bench]", "unpack {:.1f} MB/s  raw write {:.1f} MB/s  ratio {:.2f}",
         unpacked / mib / unpack_s, unpacked / mib / raw_s, raw_s / unpack_s);
    server.stop();
    fs::remove_all(dir);
    return 0;
}
