/*
 * Works out the data and resource directories from environment variables, the platform and the
 * location of the binary, and does the string work on paths. user_data_dir and res_dir try their
 * sources in order, the override variable first, and end through with_slash or a literal "/", so
 * user_path and res_path can simply append. Nothing is cached and no directory is checked for
 * existence.
 */
#include "engine/os/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#ifdef __ANDROID__
#include <SDL.h>
#endif

namespace vel::os {
namespace {

// An empty string stays empty; adding a slash would turn "no path" into the root directory.
std::string with_slash(std::string s) {
    if (!s.empty() && s.back() != '/') s.push_back('/');
    return s;
}

// Unset and empty variables look the same to the callers, so an empty override counts as none.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string home_dir() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    // Without HOME, the user database entry for the real user id decides.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

}  // namespace

std::string user_data_dir() {
    if (std::string o = env("VELMORA_USER_DIR"); !o.empty()) return with_slash(o);
#ifdef __ANDROID__
    if (const char* p = SDL_AndroidGetInternalStoragePath()) return with_slash(p);
#endif
    std::string xdg = env("XDG_DATA_HOME");
    // Relative values are invalid for XDG variables and are ignored.
    if (!xdg.empty() && xdg.front() == '/') return with_slash(xdg) + "velmora/";
    return with_slash(home_dir()) + ".local/share/velmora/";
}

std::string executable_dir() {
    std::vector<char> buf(4096);
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string exe(buf.data(), size_t(n));
    size_t slash = exe.rfind('/');
    // slash + 1 keeps the slash: "/opt/g/run" gives "/opt/g/".
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string res_dir() {
    if (std::string o = env("VELMORA_RES_DIR"); !o.empty()) return with_slash(o);
#ifdef __ANDROID__
    // The APK's assets are unpacked here at start (unpack_packaged_resources).
    if (const char* p = SDL_AndroidGetInternalStoragePath()) return with_slash(p) + "res/";
#endif
    std::string dir = executable_dir();
    return dir.empty() ? std::string("res/") : dir + "res/";
}

std::string user_path(std::string_view rel) {
    return user_data_dir() + std::string(rel);
}
std::string res_path(std::string_view rel) {
    return res_dir() + std::string(rel);
}

std::string join_path(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    std::string out(a);
    // Leading slashes of b are dropped so that it stays below a: "x/" and "/y" give "x/y".
    while (!b.empty() && b.front() == '/')
        b.remove_prefix(1);
    if (out.back() != '/') out.push_back('/');
    out += b;
    return out;
}

std::string parent_dir(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // "/x" has the root as its parent; an empty result would mean that there is no folder part.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace vel::os
