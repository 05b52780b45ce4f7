// The game server's operator endpoints and the admin actions they offer.
#include <arpa/inet.h>

#include "engine/core/log.h"
#include "server/backup.h"
#include "server/game_server.h"

namespace vel::server {

// Opens whatever the settings ask for and returns an error text, empty when all is well. A
// negative port turns an endpoint off. A metrics failure returns before the admin interface is
// tried.
std::string GameServer::open_operator_endpoints() {
    std::string dir = cfg_.backup_dir.empty() ? cfg_.data_dir + "/backups" : cfg_.backup_dir;
    // File backups are set up only when the store is not given as a URL. Otherwise `backups_`
    // stays null, which the "backup" action tests for.
    if (!Store::is_url(cfg_.db_path))
        backups_ =
            std::make_unique<Backups>(cfg_.db_path, dir, cfg_.backup_keep, cfg_.backup_hours);
    else if (cfg_.backup_hours > 0)
        logf("[server]", "backups of a PostgreSQL store are taken with pg_dump, not by the server");
    std::string err;
    if (cfg_.metrics_port >= 0) {
        metrics_ =
            MetricsEndpoint::open(cfg_.metrics_bind, cfg_.metrics_port, core_->metrics, &err);
        if (!metrics_) return "metrics: " + err;
        // Logs the port really bound, which differs from the setting when that is 0.
        logf("[server]", "metrics on http://{}:{}/metrics", cfg_.metrics_bind, metrics_->port());
    }
    if (cfg_.admin_port >= 0) {
        admin_ = AdminEndpoint::open(cfg_.admin_bind, cfg_.admin_port, cfg_.admin_secret, &err);
        if (!admin_) return "admin: " + err;
        add_admin_actions();
        logf("[server]", "admin interface on http://{}:{}/admin", cfg_.admin_bind, admin_->port());
    }
    return {};
}

void GameServer::add_admin_actions() {
    // Turns the core's convention, empty text for success, into the JSON answer; an "error" key is
    // what makes the endpoint reply 400.
    auto result = [](const std::string& err) {
        return err.empty() ? Json{{"ok", true}} : Json{{"error", err}};
    };
    auto name_of = [](const Json& body) { return json_str(body, "name"); };
    admin_->add("list", [this](const Json&, const std::string& who) {
        Json list = Json::array();
        for (Player* p : core_->players()) {
            char ip[INET_ADDRSTRLEN] = {};
            // `inet_ntop` reads the address in network byte order, so `p->address` must be held
            // that way.
            in_addr a{p->address};
            inet_ntop(AF_INET, &a, ip, sizeof ip);
            list.push_back(Json{{"id", p->id},
                                {"name", p->acct.name},
                                {"address", ip},
                                {"online_s", int64_t(core_->now() - p->joined_at)}});
        }
        logf("[admin]", "{} listed {} players", who, list.size());
        return Json{{"players", list}};
    });
    // `result` and `name_of` are captured by copy because they are locals of this function, while
    // the actions run long after it has returned.
    admin_->add("kick", [=, this](const Json& b, const std::string& who) {
        return result(core_->kick(name_of(b), who, json_str(b, "reason")));
    });
    admin_->add("ban", [=, this](const Json& b, const std::string& who) {
        return result(core_->ban(name_of(b), who, json_str(b, "reason")));
    });
    admin_->add("unban", [=, this](const Json& b, const std::string& who) {
        return result(core_->unban(name_of(b), who));
    });
    admin_->add("bans", [this](const Json&, const std::string& who) {
        Json list = Json::array();
        for (const auto& b : core_->store().bans())
            list.push_back(
                Json{{"name", b.name}, {"by", b.by}, {"reason", b.reason}, {"at", b.at}});
        logf("[admin]", "{} listed the bans", who);
        return Json{{"bans", list}};
    });
    admin_->add("mute", [=, this](const Json& b, const std::string& who) {
        // A missing or non-numeric "seconds" means ten minutes. The clamp allows 0 to 604800
        // (seven days), so -5 becomes 0, which lifts the mute.
        double seconds = json_at(b, "seconds").is_number() ? b["seconds"].get<double>() : 600;
        return result(core_->mute(name_of(b), std::clamp(seconds, 0.0, 7 * 86400.0), who));
    });
    admin_->add("announce", [=, this](const Json& b, const std::string& who) {
        std::string text = json_str(b, "text");
        if (text.empty()) return result("nothing to announce");
        core_->announce(text, who);
        return result({});
    });
    admin_->add("save", [=, this](const Json&, const std::string& who) {
        core_->save_now(who);
        return result({});
    });
    // Runs on the endpoint's own thread, so a long backup neither holds up the tick nor falls
    // under the five-second wait for queued actions. For the same reason it must stay away from
    // `core_`.
    admin_->add_direct("backup", [this](const Json&, const std::string& who) {
        if (!backups_) return Json{{"error", "backups are for an SQLite store; use pg_dump"}};
        logf("[admin]", "{} asked for a backup", who);
        std::string err;
        std::string file = backups_->take(&err);
        // An empty file name is how `take` reports failure here.
        return file.empty() ? Json{{"error", err}} : Json{{"file", file}};
    });
    admin_->add("stop", [=, this](const Json&, const std::string& who) {
        logf("[admin]", "{} stopped the server", who);
        // Only raises a flag, so the action returns and the operator still gets an answer.
        stop_asked_ = true;
        return result({});
    });
}

}  // namespace vel::server
