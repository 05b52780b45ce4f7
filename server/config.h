#pragma once
// Server settings: an optional JSON config file (--config FILE) overridden by command-line
// flags. `parse_config` never exits; it returns an error text or sets `show_help`.
#include <map>
#include <string>
#include <vector>

#include "game/net/protocol.h"

namespace vel::server {

struct ServerConfig {
    std::string name = "Velmora RP";
    std::string bind = "0.0.0.0";
    int port = proto::PORT;
    int max_players = 500;
    // Hours of the day sent in the welcome; negative = no time. real_clock uses the local clock.
    double time_of_day = -1.0;
    bool real_clock = false;
    std::string data_dir = "data";
    std::string db_path;  // default data_dir/velmora.db; a postgresql:// URL for a shared store
    // Shared store: the name of this server in account leases (default host:port), and how long
    // a lease lasts without renewal before another server may take the account over.
    std::string server_id;
    double lease_seconds = 30;
    // Operator interfaces, on loopback unless told otherwise; port -1 = off, 0 = any free port.
    std::string metrics_bind = "127.0.0.1";
    int metrics_port = -1;
    std::string admin_bind = "127.0.0.1";
    int admin_port = -1;
    std::string admin_secret;  // settings file only; the admin interface needs one
    // Online backups of an SQLite store: every backup_hours (0 = only on demand), the newest
    // backup_keep files kept in backup_dir (default data_dir/backups).
    double backup_hours = 0;
    int backup_keep = 7;
    std::string backup_dir;
    std::string economy_path = "res/config/economy.json";
    bool economy_given = false;  // set by --economy or the file; else the packaged one may serve
    bool full_sync = true;       // synchronous=FULL: committed outcomes survive a power loss too
    // Outgoing datagrams are sent raw unless these are set (clients read both): the range
    // coder saves about a third of the bytes at a CPU cost that dominates a full server.
    bool compress_snapshots = false;  // datagrams carrying a snapshot
    bool compress_replies = false;    // all the others
    double perf_log_seconds = 10.0;   // period of the "[perf]" line, 0 = off
    int snapshot_threads = 2;         // threads besides the main one that build snapshots
    // Abuse limits. One public address may be shared by many phones (carrier NAT), so these
    // aim at connections that never say hello and at account creation, never at players in.
    // A client says hello within milliseconds of its connection; the timeout leaves room for a
    // couple of resends on a poor mobile link.
    double hello_timeout = 3.0;      // seconds to say hello
    double half_open_timeout = 2.0;  // seconds to finish ENet's handshake
    int half_open_per_address = 8;   // handshakes of one address under way (the oldest goes)
    int pending_per_address = 4;     // connections of one address without a hello (the oldest goes)
    int accounts_per_address = 60;   // new accounts of one address per hour (also the burst)
    int accounts_per_minute = 60;    // new accounts of everyone per minute (also the burst)
    int queries_per_address = 5;     // status replies to one address per second (burst x2)
    int queries_per_second = 500;    // status replies to everyone per second
    int commits_per_second = 400;    // writes of player requests, server-wide (burst x1)
    int commits_per_account = 2;     // of those, one account's per second (burst x5)
    int messages_per_second = 20;    // of those, text messages and posts (burst x1)
    int ooc_per_second = 4;          // global "/o" lines of everyone per second (burst x2)
    // Faction leaders set by the operator: faction name -> player names.
    std::map<std::string, std::vector<std::string>> leaders;
    bool show_help = false;
};

// How the server's connection table is shared out: the joined players, connections waiting
// for their hello (a bounded share, so that they never crowd out joining players) and ENet
// handshakes under way, within ENet's limit of 4095 peers.
struct PeerShares {
    int pending = 0, half_open = 0, slots = 0;
};
PeerShares peer_shares(const ServerConfig& cfg);

// Parses the user arguments (without the program name). Returns an error text, empty on success.
std::string parse_config(const std::vector<std::string>& args, ServerConfig& cfg);
const char* server_help_text();

}  // namespace vel::server
