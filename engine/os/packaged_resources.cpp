#include <string>

#include "engine/os/paths.h"

#ifdef __ANDROID__
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#endif

namespace vel::os {

#ifdef __ANDROID__
namespace {

// Reads a whole file from the APK's assets (SDL opens "assets/" paths relative to the APK).
bool read_apk_asset(const std::string& rel, std::string& out) {
    SDL_RWops* rw = SDL_RWFromFile(rel.c_str(), "rb");
    if (!rw) return false;
    Sint64 size = SDL_RWsize(rw);
    if (size < 0 || size > (Sint64(1) << 30)) {
        SDL_RWclose(rw);
        return false;
    }
    out.resize(size_t(size));
    size_t got = size ? SDL_RWread(rw, out.data(), 1, out.size()) : 0;
    SDL_RWclose(rw);
    return got == out.size();
}

// A listed name is a relative path inside the resources: no "..", no leading "/".
bool safe_relative(const std::string& rel) {
    if (rel.empty() || rel.front() == '/') return false;
    for (const auto& part : std::filesystem::path(rel))
        if (part == "..") return false;
    return true;
}

}  // namespace

bool unpack_packaged_resources(std::string* error) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::string list;
    if (!read_apk_asset("res_files.txt", list)) return fail("the APK has no res_files.txt");
    std::istringstream lines(list);
    std::string stamp;
    std::getline(lines, stamp);
    const fs::path dir = fs::path(res_dir()).parent_path();  // without the trailing "/"
    std::ifstream old(dir / ".stamp");
    std::string have;
    std::getline(old, have);
    if (!stamp.empty() && have == stamp) return true;

    // Unpack into a fresh folder beside the old one and swap, so a failed copy keeps the old.
    const fs::path tmp = dir.parent_path() / "res.new";
    std::error_code ec;
    fs::remove_all(tmp, ec);
    for (std::string rel; std::getline(lines, rel);) {
        if (rel.empty()) continue;
        if (!safe_relative(rel)) return fail("res_files.txt lists an unsafe path: " + rel);
        std::string bytes;
        if (!read_apk_asset(rel, bytes)) return fail("cannot read " + rel + " from the APK");
        fs::create_directories((tmp / rel).parent_path(), ec);
        std::ofstream f(tmp / rel, std::ios::binary);
        if (!f.write(bytes.data(), std::streamsize(bytes.size())))
            return fail("cannot write " + (tmp / rel).string());
    }
    std::ofstream(tmp / ".stamp") << stamp << "\n";
    fs::remove_all(dir, ec);
    fs::rename(tmp, dir, ec);
    if (ec) return fail("cannot move the resources into place: " + ec.message());
    return true;
}
#else
bool unpack_packaged_resources(std::string* error) {
    (void)error;
    return true;
}
#endif

}  // namespace vel::os
