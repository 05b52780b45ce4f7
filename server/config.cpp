/*
 * Turns command-line arguments and optional JSON settings files into a filled ServerConfig, and
 * divides the connection table between joined and unjoined connections. Apart from the faction
 * leaders, both sources go through one setter that takes a key and its value as text, so a range
 * check there holds for file and flag alike. Failures travel up as text, gaining the file path or
 * flag on the way, and an empty string means success. Parsing stops at the first error with
 * earlier settings already written, so a config returned with an error is only partly filled.
 */
#include "server/config.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "engine/core/json.h"

namespace vel::server {

// Nothing ties this literal to ServerConfig's defaults, the ranges in apply or the flag table, so
// a change to any of them has to be repeated here by hand.
const char* server_help_text() {
    return R"(velmora-server: the authoritative Velmora roleplay game server.

Usage: velmora-server [options]
  --config FILE        JSON settings file (keys: name, bind, port, max_players, time, data, db,
                       economy, sync, compress_snapshots, compress_replies, perf_log and the
                       limits below with underscores, leaders {faction: [names]}); flags
                       override it
  --name TEXT          server name shown to players (default "Velmora RP")
  --bind ADDR          IPv4 address to listen on (default 0.0.0.0)
  --port N             game port, UDP (default 7777); the status query answers on N + 1
  --max-players N      most players online, 1 to 4000 (default 500)
  --time H|real|none   time of day sent to clients: fixed hours 0-24, the real clock, or none
  --data DIR           data directory (default ./data); the database lives there
  --db FILE|URL        database: an SQLite file (default DIR/velmora.db) or a
                       postgresql://user@host/db URL shared by several servers (settings file
                       key db or db_url; put the password in the settings file or ~/.pgpass)
  --server-id TEXT     this server's name in account leases (default host:port)
  --lease-seconds S    an account lease not renewed for S seconds may be taken over (default 30)
  --metrics [ADDR:]PORT
                       Prometheus metrics over HTTP at /metrics (default off; address 127.0.0.1)
  --admin [ADDR:]PORT  admin interface over HTTP (default off; address 127.0.0.1); needs
                       admin_secret in the settings file
  --backup-hours H     online backup of an SQLite store every H hours (default 0 = on demand)
  --backup-keep N      backups kept (default 7)
  --backup-dir DIR     folder of the backups (default DIR/backups)
  --economy FILE       economy file (default res/config/economy.json, else the one packaged
                       beside the program)
  --sync full|normal   SQLite synchronous mode (default full)
  --compress-snapshots yes|no
                       range-code datagrams carrying snapshots (default no: sent raw;
                       clients accept both)
  --compress-replies yes|no
                       range-code the other datagrams (default no: on a full server the
                       coder costs more CPU than all else for a few bytes a player)
  --perf-log SECONDS   period of the [perf] log line, 0 = off (default 10)
  --snapshot-threads N threads besides the main one that build the snapshots, 0 to 16
                       (default 2)
  --hello-timeout S    seconds a new connection has to say hello (default 3)
  --half-open-timeout S
                       seconds a connection has to finish the handshake (default 2)
  --half-open-per-address N
                       handshakes of one address under way; the oldest is reset (default 8)
  --pending-per-address N
                       connections of one address without a hello yet; a newer one closes
                       the oldest (default 4)
  --accounts-per-address N
                       new accounts one address may create per hour (default 60)
  --accounts-per-minute N
                       new accounts of everyone per minute (default 60)
  --queries-per-address N
                       status replies to one address per second (default 5)
  --queries-per-second N
                       status replies to everyone per second (default 500)
  --commits-per-second N
                       writes of player requests per second, server-wide (default 400)
  --commits-per-account N
                       writes of one account's requests per second (default 2, bursts of 10)
  --messages-per-second N
                       text messages and posts per second, server-wide (default 20)
  --ooc-per-second N   global /o chat lines per second, server-wide (default 4)
  --help               this text
Stops cleanly on SIGINT or SIGTERM.
)";
}

namespace {

// The whole string must be a number: "80" passes, while "80x", " 80", "+80" and an empty string
// fail. A value too large for int fails through r.ec. Callers return an error on false and never
// read out then.
bool to_int(const std::string& s, int& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// stod throws on text without a number and on values beyond double's range, hence the catch. used
// counts the characters read: "2h" gives 1 against a size of 2 and is refused, though out already
// holds 2, so out counts only when the result is true.
bool to_double(const std::string& s, double& out) {
    try {
        size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

// Keeps the two time fields from contradicting each other: every value but real clears real_clock,
// so --time 12 overrides a "real" from the settings file.
std::string set_time(const std::string& v, ServerConfig& cfg) {
    if (v == "real") {
        cfg.real_clock = true;
        return {};
    }
    cfg.real_clock = false;
    if (v == "none") {
        cfg.time_of_day = -1;
        return {};
    }
    double h;
    if (!to_double(v, h) || h < 0 || h > 24) return "--time wants hours 0-24, real or none";
    cfg.time_of_day = h;
    return {};
}

// Finds the field of a plain integer limit, so that apply can give them all one range check. A
// limit that needs another range wants its own branch in apply, ahead of this lookup; a null
// result ends there as an unknown setting.
int* int_limit(const std::string& key, ServerConfig& cfg) {
    if (key == "pending_per_address") return &cfg.pending_per_address;
    if (key == "half_open_per_address") return &cfg.half_open_per_address;
    if (key == "queries_per_second") return &cfg.queries_per_second;
    if (key == "commits_per_account") return &cfg.commits_per_account;
    if (key == "ooc_per_second") return &cfg.ooc_per_second;
    if (key == "accounts_per_address") return &cfg.accounts_per_address;
    if (key == "accounts_per_minute") return &cfg.accounts_per_minute;
    if (key == "queries_per_address") return &cfg.queries_per_address;
    if (key == "commits_per_second") return &cfg.commits_per_second;
    if (key == "messages_per_second") return &cfg.messages_per_second;
    return nullptr;
}

// Checked branches, time apart, validate before they assign, so a refused value leaves its field
// as it was. Paths and the bind address are taken unchecked; an empty db or backup_dir is replaced
// by its default at the end of parse_config.
std::string apply(const std::string& key, const std::string& v, ServerConfig& cfg) {
    int n = 0;
    double d = 0;
    if (key == "name") {
        // The size is in bytes, so an accented letter in UTF-8 uses up two of the 64.
        if (v.empty() || v.size() > 64) return "server name must be 1 to 64 bytes";
        cfg.name = v;
    } else if (key == "bind") {
        cfg.bind = v;
    } else if (key == "port") {
        // The top is 65534, not 65535, because the status query needs port N + 1.
        if (!to_int(v, n) || n < 1 || n > 65534) return "port must be 1 to 65534";
        cfg.port = n;
    } else if (key == "max_players") {
        // At 4000 players peer_shares still finds 79 of ENet's 4095 peers for connections that
        // have not joined, after its 16 spare ones.
        if (!to_int(v, n) || n < 1 || n > 4000) return "max players must be 1 to 4000";
        cfg.max_players = n;
    } else if (key == "time") {
        return set_time(v, cfg);
    } else if (key == "data") {
        cfg.data_dir = v;
    } else if (key == "db" || key == "db_url") {
        cfg.db_path = v;
    } else if (key == "server_id") {
        if (v.empty() || v.size() > 64) return "server id must be 1 to 64 bytes";
        cfg.server_id = v;
    } else if (key == "lease_seconds") {
        if (!to_double(v, d) || d < 1 || d > 3600) return "lease must be 1 to 3600 s";
        cfg.lease_seconds = d;
    } else if (key == "metrics" || key == "admin") {
        std::string& bind = key == "metrics" ? cfg.metrics_bind : cfg.admin_bind;
        int& port = key == "metrics" ? cfg.metrics_port : cfg.admin_port;
        auto colon = v.rfind(':');
        std::string p = colon == std::string::npos ? v : v.substr(colon + 1);
        // Checked before the address is stored, so a refused value changes neither field. 0 passes
        // and asks for any free port; -1, the off state, can only come from the default.
        if (!to_int(p, n) || n < 0 || n > 65535) return key + " wants [ADDR:]PORT";
        if (colon != std::string::npos) bind = v.substr(0, colon);
        port = n;
    } else if (key == "admin_secret") {
        // Reached from a settings file only, as the flag table has no row for it; a flag would
        // show the secret in the process list.
        if (v.size() < 16) return "admin secret must be at least 16 characters";
        cfg.admin_secret = v;
    } else if (key == "backup_hours") {
        if (!to_double(v, d) || d < 0) return "backup period must be >= 0";
        cfg.backup_hours = d;
    } else if (key == "backup_keep") {
        if (!to_int(v, n) || n < 1 || n > 1000) return "backups kept must be 1 to 1000";
        cfg.backup_keep = n;
    } else if (key == "backup_dir") {
        cfg.backup_dir = v;
    } else if (key == "economy") {
        cfg.economy_path = v;
        // Recorded separately because the path alone cannot tell the default from the same path
        // given on purpose.
        cfg.economy_given = true;
    } else if (key == "sync") {
        if (v != "full" && v != "normal") return "sync must be full or normal";
        cfg.full_sync = v == "full";
    } else if (key == "compress_snapshots" || key == "compress_replies") {
        // true and false are accepted because a JSON boolean from the settings file arrives as
        // that text.
        if (v != "yes" && v != "no" && v != "true" && v != "false")
            return key + " must be yes or no";
        (key == "compress_snapshots" ? cfg.compress_snapshots : cfg.compress_replies) =
            v == "yes" || v == "true";
    } else if (key == "perf_log") {
        if (!to_double(v, d) || d < 0) return "perf log period must be >= 0";
        cfg.perf_log_seconds = d;
    } else if (key == "hello_timeout") {
        if (!to_double(v, d) || d < 0.5 || d > 60) return "hello timeout must be 0.5 to 60 s";
        cfg.hello_timeout = d;
    } else if (key == "half_open_timeout") {
        if (!to_double(v, d) || d < 0.5 || d > 30) return "half-open timeout must be 0.5 to 30 s";
        cfg.half_open_timeout = d;
    } else if (key == "snapshot_threads") {
        if (!to_int(v, n) || n < 0 || n > 16) return "snapshot threads must be 0 to 16";
        cfg.snapshot_threads = n;
    } else if (auto* limit = int_limit(key, cfg)) {
        // Zero is refused, so none of these limits can be switched off by setting it to 0.
        if (!to_int(v, n) || n < 1 || n > 1000000) return key + " must be 1 to 1000000";
        *limit = n;
    } else {
        return "unknown setting " + key;
    }
    return {};
}

// Feeds the file to apply key by key. An unknown key is an error, so a misspelt setting is
// reported instead of silently keeping its default.
std::string load_file(const std::string& path, ServerConfig& cfg) {
    std::ifstream in(path);
    if (!in) return "cannot read config file " + path;
    std::stringstream ss;
    ss << in.rdbuf();
    auto j = parse_json_object(ss.str());
    if (!j) return "config file " + path + " is not a JSON object";
    for (auto it = j->begin(); it != j->end(); ++it) {
        if (it.key() == "leaders") {
            if (!it.value().is_object()) return "leaders must be an object";
            // A wrong container type is an error, but entries that are not valid player names are
            // skipped silently. A faction left without a valid name gets no entry in cfg.leaders,
            // and a second settings file adds to the lists instead of replacing them.
            for (auto f = it.value().begin(); f != it.value().end(); ++f) {
                if (!f.value().is_array()) return "leaders of " + f.key() + " must be a list";
                for (const Json& n : f.value())
                    if (n.is_string() && proto::valid_name(n.get<std::string>()))
                        cfg.leaders[f.key()].push_back(n.get<std::string>());
            }
            continue;
        }
        // Strings are taken bare, since dumping them would add quotes; other values are dumped, so
        // 7777 becomes "7777". apply thus sees the same text a flag would give it.
        std::string v =
            it.value().is_string() ? it.value().get<std::string>() : json_dump(it.value());
        std::string err = apply(it.key(), v, cfg);
        if (!err.empty()) return path + ": " + err;
    }
    return {};
}

}  // namespace

// With 500 players room is 128, split 64 and 64, and slots is 500 + 128 + 16 = 644. With 4000 only
// 79 peers are left, so pending gets 39, half_open 40, and slots reaches 4095. The lower bound of
// 2 keeps one place for each kind however large max_players is.
PeerShares peer_shares(const ServerConfig& cfg) {
    constexpr int ENET_PEERS = 4095, SHARE = 64, SPARE = 16;
    PeerShares s;
    int room = std::max(2, std::min(2 * SHARE, ENET_PEERS - SPARE - cfg.max_players));
    s.pending = room / 2;
    s.half_open = room - s.pending;
    s.slots = std::min(ENET_PEERS, cfg.max_players + room + SPARE);
    return s;
}

// Makes two passes, files and then flags, each from left to right, so the last of several files or
// repeated flags wins.
std::string parse_config(const std::vector<std::string>& args, ServerConfig& cfg) {
    // The config file first, so that flags override it wherever it appears.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--config") {
            std::string err = load_file(args[i + 1], cfg);
            if (!err.empty()) return err;
        }
    // apply knows only the underscore keys, so a new setting needs a branch there as well as a row
    // here; without the row it can be set from a file alone.
    static const std::pair<const char*, const char*> FLAGS[] = {
        {"--name", "name"},
        {"--bind", "bind"},
        {"--port", "port"},
        {"--max-players", "max_players"},
        {"--time", "time"},
        {"--data", "data"},
        {"--db", "db"},
        {"--economy", "economy"},
        {"--server-id", "server_id"},
        {"--lease-seconds", "lease_seconds"},
        {"--metrics", "metrics"},
        {"--admin", "admin"},
        {"--backup-hours", "backup_hours"},
        {"--backup-keep", "backup_keep"},
        {"--backup-dir", "backup_dir"},
        {"--sync", "sync"},
        {"--perf-log", "perf_log"},
        {"--snapshot-threads", "snapshot_threads"},
        {"--compress-snapshots", "compress_snapshots"},
        {"--compress-replies", "compress_replies"},
        {"--hello-timeout", "hello_timeout"},
        {"--half-open-timeout", "half_open_timeout"},
        {"--half-open-per-address", "half_open_per_address"},
        {"--pending-per-address", "pending_per_address"},
        {"--queries-per-second", "queries_per_second"},
        {"--commits-per-account", "commits_per_account"},
        {"--ooc-per-second", "ooc_per_second"},
        {"--accounts-per-address", "accounts_per_address"},
        {"--accounts-per-minute", "accounts_per_minute"},
        {"--queries-per-address", "queries_per_address"},
        {"--commits-per-second", "commits_per_second"},
        {"--messages-per-second", "messages_per_second"}};
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Ends the parse with later flags unchecked and the default paths unset. The returned text
        // is empty as on success, so the caller has to test show_help as well.
        if (a == "--help" || a == "-h") {
            cfg.show_help = true;
            return {};
        }
        // The first pass has read this file; both words are stepped over so that neither is looked
        // up as a flag.
        if (a == "--config") {
            ++i;
            continue;
        }
        std::string flag = a, value;
        bool has_value = false;
        // Only the first '=' splits, so a value such as a database URL may contain more of them.
        // This form can also carry a value that starts with two dashes, which the separate form
        // takes for a flag.
        if (auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            flag = a.substr(0, eq);
            value = a.substr(eq + 1);
            has_value = true;
        }
        const char* key = nullptr;
        for (const auto& [f, k] : FLAGS)
            if (flag == f) key = k;
        if (!key) return a + ": unknown flag (see --help)";
        // "--port --name X" therefore reports a missing value for --port. A single dash passes:
        // "--perf-log -5" reaches apply, which refuses it by range.
        if (!has_value) {
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
                return a + " needs a value";
            value = args[++i];
        }
        std::string err = apply(key, value, cfg);
        if (!err.empty()) return flag + ": '" + value + "': " + err;
    }
    // Filled in last because data_dir may come from any file or flag: --data /srv/v gives
    // /srv/v/velmora.db, wherever it stands among the arguments.
    if (cfg.db_path.empty()) cfg.db_path = cfg.data_dir + "/velmora.db";
    if (cfg.backup_dir.empty()) cfg.backup_dir = cfg.data_dir + "/backups";
    return {};
}

}  // namespace vel::server
