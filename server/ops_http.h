#pragma once
// The operator's HTTP endpoints, each on a thread of its own: the metrics (GET /metrics,
// Prometheus text, no login) and the admin interface (POST /admin/<action> with a JSON body,
// "Authorization: Bearer <secret>" compared in constant time, "X-Admin-User" naming who acts).
// Admin actions run on the server's thread: `run_queued` is called from its loop; a request
// waits for its turn at most a few seconds.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/json.h"

namespace httplib {
class Server;
}

namespace vel::server {

struct ServerMetrics;

class HttpEndpoint {
  public:
    ~HttpEndpoint();
    int port() const { return port_; }

  protected:
    // Binds addr:port (0 = any free port) and serves on a thread. Error text, empty when it runs.
    std::string start(const std::string& addr, int port);
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    int port_ = 0;
};

class MetricsEndpoint : public HttpEndpoint {
  public:
    // The metrics must outlive the endpoint.
    static std::unique_ptr<MetricsEndpoint> open(const std::string& addr, int port,
                                                 const ServerMetrics& m, std::string* error);
};

class AdminEndpoint : public HttpEndpoint {
  public:
    // One admin action: the request body and who asked; answers a JSON object ({"error": text}
    // on failure). Runs on the server's thread.
    using Action = std::function<Json(const Json& body, const std::string& who)>;
    static std::unique_ptr<AdminEndpoint> open(const std::string& addr, int port,
                                               std::string secret, std::string* error);
    ~AdminEndpoint();
    void add(const std::string& name, Action a);
    // An action that runs on the endpoint's own thread (it must not touch the core).
    void add_direct(const std::string& name, Action a);
    // Runs the actions that arrived; call from the server's thread.
    void run_queued();

  private:
    struct Job {
        std::function<void()> run;
    };
    std::string secret_;
    std::map<std::string, Action> actions_;
    std::map<std::string, Action> direct_;
    std::mutex mu_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool closing_ = false;
};

// Compares two secrets in time that does not depend on where they differ.
bool same_secret(const std::string& a, const std::string& b);

}  // namespace vel::server
