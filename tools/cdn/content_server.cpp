#include "tools/cdn/content_server.h"

#include <filesystem>

#include <httplib.h>

namespace vel::cdn {
namespace fs = std::filesystem;

ContentServer::ContentServer() = default;
ContentServer::~ContentServer() {
    stop();
}

int ContentServer::start(const std::string& dir, const std::string& host, int port) {
    stop();
    std::error_code ec;
    fs::path root = fs::canonical(dir, ec);
    if (ec || !fs::is_directory(root, ec)) return 0;
    root_ = root.string();
    server_ = std::make_unique<httplib::Server>();
    // Refuse anything whose real location is not inside the root, whatever the mount point
    // would make of it.
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        std::error_code e;
        fs::path p = fs::weakly_canonical(fs::path(root_) / fs::path(req.path).relative_path(), e);
        std::string s = p.string();
        bool inside = !e && (s == root_ ||
                             (s.size() > root_.size() && s.compare(0, root_.size(), root_) == 0 &&
                              s[root_.size()] == '/'));
        if (inside) return httplib::Server::HandlerResponse::Unhandled;
        res.status = 404;
        return httplib::Server::HandlerResponse::Handled;
    });
    if (!server_->set_mount_point("/", root_)) return 0;
    int bound = port == 0 ? server_->bind_to_any_port(host)
                          : (server_->bind_to_port(host, port) ? port : -1);
    if (bound <= 0) {
        server_.reset();
        return 0;
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return bound;
}

void ContentServer::stop() {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace vel::cdn
