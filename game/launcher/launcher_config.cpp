/*
 * Layers three JSON objects into the launcher's configuration and turns configuration values and
 * download figures into short display and log texts. load_config reads each file through
 * read_object, which gives an empty object on failure, and hands the results to merge_config,
 * where later layers win and the server list ends up non-empty. The other functions work from
 * their arguments and build constants, share no state and can be called in any order.
 */
#include "game/launcher/launcher_config.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "game/net/protocol.h"

namespace vel::launcher {

namespace {

Json read_object(const std::string& path) {
    auto text = os::read_file(path, 4u << 20);
    if (!text) return Json::object();
    auto obj = parse_json_object(*text);
    return obj ? *obj : Json::object();
}

}  // namespace

// Values are replaced whole, not merged inside: if the packaged "links" hold discord and youtube
// and the user's hold only discord, the result has no youtube.
Json merge_config(const Json& packaged, const Json& cache, const Json& user) {
    Json c = packaged.is_object() ? packaged : Json::object();
    if (cache.is_object())
        for (auto it = cache.begin(); it != cache.end(); ++it)
            if (it.key() != "cdn") c[it.key()] = it.value();
    if (user.is_object())
        for (auto it = user.begin(); it != user.end(); ++it)
            c[it.key()] = it.value();
    // From here on the list has at least one entry: a missing, empty or non-array value becomes a
    // single local server on the protocol's port.
    const Json& servers = json_at(c, "servers");
    if (!servers.is_array() || servers.empty())
        c["servers"] = Json::array({Json{{"name", "SERVIDOR #1"},
                                         {"host", "127.0.0.1"},
                                         {"port", int(proto::PORT)},
                                         {"max", 500},
                                         {"platform", "PC / Mobile"}}});
    return c;
}

Json load_config() {
    return merge_config(read_object(os::res_path("config/launcher.json")),
                        read_object(os::user_path("launcher_cache.json")),
                        read_object(os::user_path("launcher.json")));
}

bool cdn_configured(const Json& config) {
    const std::string cdn = json_str(config, "cdn");
    return cdn.rfind("http", 0) == 0 && cdn.find("SEU_IP") == std::string::npos;
}

std::string format_size(int64_t bytes) {
    if (bytes >= 1073741824) return fmt::format("{:.2f} GB", double(bytes) / 1073741824.0);
    return fmt::format("{:.0f} MB", double(bytes) / 1048576.0);
}

std::string download_detail(const std::string& phase, int64_t downloaded, int64_t total,
                            double speed, const std::string& error) {
    std::string eta;
    // The speed floor also keeps the division away from zero. With 300 MiB left at 2 MiB/s, 150 s
    // is 2.5 minutes, rounded up to 3; 60 s or less is shown in seconds.
    if (phase == "download" && speed > 1000) {
        const double left = double(total - downloaded) / speed;
        eta = left > 60 ? fmt::format("  \u2022  {} min restantes", int(std::ceil(left / 60.0)))
                        : fmt::format("  \u2022  {} s restantes", int(left));
    }
    std::string line = fmt::format("{} de {}  \u2022  {:.1f} MB/s{}", format_size(downloaded),
                                   format_size(total), speed / 1048576.0, eta);
    if (phase == "download" && !error.empty()) line += "\nReconectando: " + error;
    return line;
}

std::string link_soon_toast(const std::string& social) {
    std::string n = social;
    if (!n.empty() && n[0] >= 'a' && n[0] <= 'z') n[0] = char(n[0] - 'a' + 'A');
    return "Link do " + n + " em breve.";
}

int step_index(int index, int step, int count) {
    if (count <= 0) return 0;
    // In C++ % keeps the dividend's sign, so count is added before a second modulo: index 0, step
    // -1, count 5 gives -1, then 4.
    return ((index + step) % count + count) % count;
}

std::string news_dots(int index, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i) s += " ";
        s += i == index ? "\u25CF" : "\u25CB";
    }
    return s;
}

std::string version_line() {
    return fmt::format("versao {}  \u2022  protocolo {}", VELMORA_VERSION, proto::VERSION);
}

std::string stored_name_problem(std::string_view stored) {
    if (proto::valid_name(stored)) return {};
    if (stored.empty()) return "no roleplay name yet (give --name=First_Last once)";
    std::string shown;
    for (const char ch : stored.substr(0, 64)) {
        // Where char is signed, a byte such as 0xc3 is negative; the cast makes it 195, so the
        // range test and the hex output see the real byte value.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f)
            shown += char(c);
        else
            shown += fmt::format("\\x{:02x}", c);
    }
    if (stored.size() > 64) shown += "...";
    return fmt::format(
        "the stored roleplay name '{}' is not First_Last (give --name=First_Last once)", shown);
}

}  // namespace vel::launcher
