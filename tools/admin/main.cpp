// velmora-admin: see --help.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/json.h"
#include "server/store.h"
#include "server/store_postgres.h"

using namespace vel;

namespace {

// Goes to stdout when asked for and to stderr when no action is given. The default URL and user
// name described here are set in main, so they have to change together.
const char* HELP = R"(velmora-admin: administration of a running velmora-server.

Usage: velmora-admin [options] ACTION [ARGS]
  list                       players online (id, name, address, seconds online)
  kick NAME [REASON]         removes a player from the server
  ban NAME [REASON]          bans an account (stored; every server of the store refuses it)
  unban NAME                 lifts a ban
  bans                       the bans
  mute NAME [SECONDS]        mutes a player's chat (default 600 s; 0 lifts the mute)
  announce TEXT              a line to every player
  save                       saves every player now
  backup                     an online backup of the SQLite store now
  stop                       saves and stops the server
  copy FROM TO               copies a store into an empty one: each an SQLite file or a
                             postgresql:// URL (the server must not be running on FROM)
Options:
  --url URL        the admin interface (default http://127.0.0.1:7790)
  --config FILE    the server's settings file: its admin_secret is used (and its admin port)
  --as NAME        who you are, for the server's log (default $USER)
The secret comes from --config or the VELMORA_ADMIN_SECRET environment variable, never from a
flag (other users could read it in the process list).
)";

// A file that cannot be opened gives an empty string and no error; main then reports it as not
// being a JSON object.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Works on the two stores directly, without the admin interface or its secret. The return value is
// the exit code of the program.
int copy(const std::string& from, const std::string& to) {
    std::string err;
    auto a = server::Store::open(from, server::StoreOptions{}, &err);
    if (!a) {
        std::fprintf(stderr, "velmora-admin: %s: %s\n", server::redact_url(from).c_str(),
                     err.c_str());
        return 1;
    }
    auto b = server::Store::open(to, server::StoreOptions{}, &err);
    if (!b) {
        std::fprintf(stderr, "velmora-admin: %s: %s\n", server::redact_url(to).c_str(),
                     err.c_str());
        return 1;
    }
    err = server::copy_store(*a, *b);
    if (!err.empty()) {
        std::fprintf(stderr, "velmora-admin: copy failed, nothing written: %s\n", err.c_str());
        return 1;
    }
    server::StoreDump d;
    // The counts are read back from the target, so they tell what it holds after the copy.
    b->dump(d);
    std::printf("copied %zu accounts, %zu houses, %zu messages\n", d.accounts.size(),
                d.houses.size(), d.messages.size());
    return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 when the work itself failed (a store, no answer, a refusal by the
// server), 2 for wrong usage, a bad settings file or no secret.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string url = "http://127.0.0.1:7790", secret, who;
    // The environment is read before the flags, so --as and the secret from --config take
    // precedence. getenv returns null for an unset variable, which must not reach std::string.
    if (const char* u = std::getenv("USER")) who = u;
    if (const char* s = std::getenv("VELMORA_ADMIN_SECRET")) secret = s;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A flag that wants a value but stands last matches none of its branches and ends in the
        // unknown flag message.
        bool has_next = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            std::fputs(HELP, stdout);
            return 0;
        } else if (a == "--url" && has_next) {
            url = args[++i];
        } else if (a == "--as" && has_next) {
            who = args[++i];
        } else if (a == "--config" && has_next) {
            // Options apply in the order given: a --url after --config replaces the address taken
            // from the file, and one before it is replaced if the file names an admin port.
            auto cfg = parse_json_object(read_file(args[++i]));
            if (!cfg) {
                std::fprintf(stderr, "velmora-admin: %s is not a JSON object\n", args[i].c_str());
                return 2;
            }
            if (json_at(*cfg, "admin_secret").is_string()) secret = (*cfg)["admin_secret"];
            const Json& port = json_at(*cfg, "admin");
            std::string admin = port.is_number_integer() ? std::to_string(port.get<int>())
                                                         : json_str(*cfg, "admin");
            if (!admin.empty()) {
                // The search runs from the end so that a bracketed IPv6 host keeps its own colons.
                auto colon = admin.rfind(':');
                std::string host =
                    colon == std::string::npos ? "127.0.0.1" : admin.substr(0, colon);
                url = "http://" + host + ":" +
                      (colon == std::string::npos ? admin : admin.substr(colon + 1));
            }
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "velmora-admin: %s: unknown flag (see --help)\n", a.c_str());
            return 2;
        } else {
            // Words that are not options are kept in order wherever they stand, so rest[0] is the
            // action and its arguments follow.
            rest.push_back(a);
        }
    }
    if (rest.empty()) {
        std::fputs(HELP, stderr);
        return 2;
    }
    const std::string action = rest[0];
    // Handled before the secret check, since copying does not contact a server.
    if (action == "copy") {
        if (rest.size() != 3) {
            std::fprintf(stderr, "velmora-admin: copy wants FROM and TO\n");
            return 2;
        }
        return copy(rest[1], rest[2]);
    }
    // A missing argument gives an empty string instead of a read past the end of rest.
    auto arg = [&](size_t i) { return i < rest.size() ? rest[i] : std::string(); };
    // Joins the remaining words with single spaces, so a reason or an announcement needs no
    // quotes: announce Back in ten minutes sends the text "Back in ten minutes".
    auto tail = [&](size_t from) {
        std::string s;
        for (size_t i = from; i < rest.size(); ++i)
            s += (i > from ? " " : "") + rest[i];
        return s;
    };
    // Actions without arguments send this empty object.
    Json body = Json::object();
    if (action == "kick" || action == "ban") {
        body = {{"name", arg(1)}, {"reason", tail(2)}};
    } else if (action == "unban") {
        body = {{"name", arg(1)}};
    } else if (action == "mute") {
        body = {{"name", arg(1)}};
        // The field is sent only when given, which leaves the default length to the server; an
        // explicit 0 is sent as 0.
        if (!arg(2).empty()) body["seconds"] = std::atof(arg(2).c_str());
    } else if (action == "announce") {
        body = {{"text", tail(1)}};
    } else if (action != "list" && action != "bans" && action != "save" && action != "backup" &&
               action != "stop") {
        // A new action without arguments must be added to the condition above, or it ends here
        // before a request is made.
        std::fprintf(stderr, "velmora-admin: unknown action %s (see --help)\n", action.c_str());
        return 2;
    }
    if (secret.empty()) {
        std::fprintf(stderr, "velmora-admin: no secret: give --config or VELMORA_ADMIN_SECRET\n");
        return 2;
    }
    httplib::Client cli(url);
    // An unreachable server is given up after 3 seconds, while a slow action such as a backup has
    // 30 seconds to send its answer.
    cli.set_connection_timeout(3, 0);
    cli.set_read_timeout(30, 0);
    httplib::Headers h = {{"Authorization", "Bearer " + secret}, {"X-Admin-User", who}};
    auto res = cli.Post("/admin/" + action, h, json_dump(body), "application/json");
    // An empty result means that no HTTP response came back. Error statuses do arrive as a
    // response and are handled below.
    if (!res) {
        std::fprintf(stderr, "velmora-admin: no answer from %s\n", url.c_str());
        return 1;
    }
    // The answer may not be JSON, for instance when something else listens on that port; its raw
    // text is printed then.
    auto out = parse_json_object(res->body);
    if (res->status != 200) {
        std::fprintf(stderr, "velmora-admin: %s\n",
                     out ? json_str(*out, "error").c_str() : res->body.c_str());
        return 1;
    }
    std::printf("%s\n", out ? json_dump(*out, 2).c_str() : res->body.c_str());
    return 0;
}
