/*
 * Picks one asset directory and builds paths under it. The root is found by testing the internal
 * and then the external candidate for the probe file, with the packaged directory as fallback, and
 * is kept in a global guarded by the mutex. A new external directory therefore has no effect on a
 * root already chosen until reset() clears it.
 */
#include "game/core/asset_path.h"

#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "engine/os/files.h"
#include "engine/os/paths.h"

namespace vel {
namespace {

std::mutex g_mutex;
std::string g_root;      // empty while unresolved
std::string g_external;  // desktop override of the external candidate

std::string with_slash(std::string s) {
    // Empty stays empty, since it means no candidate; a slash added here would name the filesystem
    // root.
    if (!s.empty() && s.back() != '/') s.push_back('/');
    return s;
}

bool has_probe(const std::string& root) {
    return !root.empty() && os::file_exists(root + AssetPath::PROBE);
}

}  // namespace

std::string AssetPath::internal_root() {
    return os::user_data_dir() + "assets/";
}

std::string AssetPath::external_root() {
#ifdef __ANDROID__
    return fmt::format("/storage/emulated/0/Android/data/{}/files/assets/", PACKAGE);
#else
    std::lock_guard lock(g_mutex);
    if (!g_external.empty()) return g_external;
    const char* env = std::getenv("VELMORA_EXTERNAL_DIR");
    return env && *env ? with_slash(env) : std::string();
#endif
}

std::string AssetPath::packaged_root() {
    const char* env = std::getenv("VELMORA_ASSET_ROOT");
    if (env && *env) return with_slash(env);
    return os::res_dir() + "assets/";
}

void AssetPath::set_external_dir(std::string dir) {
    std::lock_guard lock(g_mutex);
    g_external = with_slash(std::move(dir));
}

std::string AssetPath::root() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_root.empty()) return g_root;
    }
    // Probing runs unlocked: outside Android external_root() takes this same non-recursive mutex
    // and would deadlock.
    std::string chosen = packaged_root();
    for (const std::string& candidate : {internal_root(), external_root()})
        if (has_probe(candidate)) {
            chosen = candidate;
            break;
        }
    std::lock_guard lock(g_mutex);
    // Another thread may have stored a root meanwhile; the first one stored wins.
    if (g_root.empty()) g_root = chosen;
    return g_root;
}

std::string AssetPath::p(std::string_view rel) {
    return root() + std::string(rel);
}

bool AssetPath::available() {
    return has_probe(root());
}

void AssetPath::reset() {
    std::lock_guard lock(g_mutex);
    g_root.clear();
}

}  // namespace vel
