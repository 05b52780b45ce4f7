/*
 * Serves metrics and operator commands over HTTP, each endpoint listening on its own thread.
 * Metrics are rendered right in the request handler. An admin request is checked for its secret
 * and body, then either runs directly in the handler or becomes a job in a queue guarded by `mu_`.
 * The server's loop empties that queue with `run_queued`, and the handler waits on a future for
 * the answer. Shutdown closes the queue first, runs what is left and only then stops the listener.
 */
#include "server/ops_http.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <chrono>
#include <future>

#include "engine/core/log.h"
#include "server/game_server.h"
#include "server/metrics.h"

namespace vel::server {

bool same_secret(const std::string& a, const std::string& b) {
    // Digests of equal length, so neither the length nor the first differing byte shows.
    unsigned char da[SHA256_DIGEST_LENGTH], db[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(a.data()), a.size(), da);
    SHA256(reinterpret_cast<const unsigned char*>(b.data()), b.size(), db);
    // An empty first argument never matches, whatever the second is. The admin handler passes an
    // empty text when the header has no "Bearer " prefix.
    return !a.empty() && CRYPTO_memcmp(da, db, sizeof da) == 0;
}

// `stop` makes `listen_after_bind` return, which lets the join finish. The thread is not joinable
// if `start` failed or if `~AdminEndpoint` has already joined it.
HttpEndpoint::~HttpEndpoint() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string HttpEndpoint::start(const std::string& addr, int port) {
    http_->set_read_timeout(5, 0);
    http_->set_write_timeout(5, 0);
    http_->set_payload_max_length(64 * 1024);
    // Binding happens on the caller's thread, so a port in use is reported as an error text before
    // any thread exists. Both ways leave -1 in `port_` on failure.
    if (port == 0)
        port_ = http_->bind_to_any_port(addr);
    else
        port_ = http_->bind_to_port(addr, port) ? port : -1;
    if (port_ <= 0) return "cannot listen on " + addr + ":" + std::to_string(port);
    thread_ = std::thread([this] { http_->listen_after_bind(); });
    return {};
}

std::unique_ptr<MetricsEndpoint> MetricsEndpoint::open(const std::string& addr, int port,
                                                       const ServerMetrics& m, std::string* error) {
    std::unique_ptr<MetricsEndpoint> e(new MetricsEndpoint());
    e->http_ = std::make_unique<httplib::Server>();
    e->http_->Get("/metrics", [&m](const httplib::Request&, httplib::Response& res) {
        res.set_content(m.render(mono_seconds()), "text/plain; version=0.0.4; charset=utf-8");
    });
    std::string err = e->start(addr, port);
    if (!err.empty()) {
        if (error) *error = err;
        return nullptr;
    }
    return e;
}

std::unique_ptr<AdminEndpoint> AdminEndpoint::open(const std::string& addr, int port,
                                                   std::string secret, std::string* error) {
    if (secret.size() < 16) {
        if (error)
            *error =
                "the admin interface needs admin_secret (16 characters or more) "
                "in the settings file";
        return nullptr;
    }
    std::unique_ptr<AdminEndpoint> e(new AdminEndpoint());
    e->secret_ = std::move(secret);
    e->http_ = std::make_unique<httplib::Server>();
    // A plain pointer is enough: the object stays at the same heap address when the `unique_ptr`
    // is returned, and its destructor joins the thread before the members go.
    AdminEndpoint* self = e.get();
    e->http_->Post(R"(/admin/([a-z_]+))", [self](const httplib::Request& req,
                                                 httplib::Response& res) {
        auto reply = [&](int status, const Json& body) {
            res.status = status;
            res.set_content(json_dump(body), "application/json");
        };
        std::string auth = req.get_header_value("Authorization");
        const std::string bearer = "Bearer ";
        // `rfind` from position 0 is a prefix test: "Bearer abc" gives "abc", and "abc" alone
        // gives an empty text.
        std::string given = auth.rfind(bearer, 0) == 0 ? auth.substr(bearer.size()) : "";
        if (!same_secret(given, self->secret_)) {
            // The text given is never logged: it may be a mistyped secret.
            logf("[admin]", "refused a request from {}: wrong secret", req.remote_addr);
            return reply(401, Json{{"error", "wrong secret"}});
        }
        // Who acts, as the log will show it: printable ASCII only, so a header cannot forge
        // log lines.
        std::string who;
        // Spaces are dropped as well, so "night shift" is logged as "nightshift"; anything past 64
        // characters is cut.
        for (char ch : req.get_header_value("X-Admin-User"))
            if (ch > ' ' && ch < 127 && who.size() < 64) who += ch;
        if (who.empty()) who = "admin@" + req.remote_addr;
        std::string name = req.matches[1];
        // Parsing without exceptions turns bad JSON into a discarded value, which is no object and
        // gets the 400 below. An empty body counts as {}.
        Json body = req.body.empty() ? Json::object() : Json::parse(req.body, nullptr, false);
        if (!body.is_object()) return reply(400, Json{{"error", "the body must be a JSON object"}});
        // Direct actions are looked up first, so they win over a queued action of the same name.
        if (auto d = self->direct_.find(name); d != self->direct_.end()) {
            Json out = d->second(body, who);
            return reply(out.contains("error") ? 400 : 200, out);
        }
        auto action = self->actions_.find(name);
        if (action == self->actions_.end())
            return reply(404, Json{{"error", "unknown action " + name}});
        // The job shares ownership of the promise and holds copies of the body and name, so it
        // does not depend on this handler still waiting.
        auto result = std::make_shared<std::promise<Json>>();
        auto fut = result->get_future();
        auto job = std::make_shared<Job>();
        job->run = [result, fn = action->second, body, who] { result->set_value(fn(body, who)); };
        {
            // `closing_` is read under the same lock that guards the push. A job therefore either
            // enters before the destructor's last `run_queued` or is refused.
            std::lock_guard lk(self->mu_);
            if (self->closing_) return reply(503, Json{{"error", "the server is stopping"}});
            self->queue_.push_back(job);
        }
        if (fut.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            std::lock_guard lk(self->mu_);
            // Takes back a job that is still queued, so it does not run after the caller was told
            // of the timeout.
            std::erase(self->queue_, job);
            return reply(503, Json{{"error", "the server did not answer in time"}});
        }
        Json out = fut.get();
        reply(out.contains("error") ? 400 : 200, out);
    });
    std::string err = e->start(addr, port);
    if (!err.empty()) {
        if (error) *error = err;
        return nullptr;
    }
    return e;
}

// The waiting handlers must get their answers before `stop` and the join, or shutdown would last
// until their five seconds ran out. The thread is joined here, not just in the base class, because
// the handlers use members of this class.
AdminEndpoint::~AdminEndpoint() {
    {
        std::lock_guard lk(mu_);
        closing_ = true;
    }
    run_queued();  // nobody waits past the server's last loop
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
}

void AdminEndpoint::add(const std::string& name, Action a) {
    actions_[name] = std::move(a);
}

void AdminEndpoint::add_direct(const std::string& name, Action a) {
    direct_[name] = std::move(a);
}

// The queue is swapped out under the lock and run without it, so handlers can still queue jobs
// during a slow action. Those wait for the next call.
void AdminEndpoint::run_queued() {
    std::deque<std::shared_ptr<Job>> jobs;
    {
        std::lock_guard lk(mu_);
        jobs.swap(queue_);
    }
    for (auto& j : jobs)
        j->run();
}

}  // namespace vel::server
