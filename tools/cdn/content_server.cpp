#include "tools/cdn/content_server.h"

#include <sys/socket.h>

#include <filesystem>
#include <string>

#include <httplib.h>

namespace vel::cdn {
namespace fs = std::filesystem;

namespace {
// Whether any of the requested ranges ((first, last), -1 for an open end) holds a byte of a
// file of that size.
bool any_range_fits(const httplib::Ranges& ranges, uint64_t size) {
    for (const auto& [first, last] : ranges) {
        if (first < 0 ? last > 0 && size > 0 : uint64_t(first) < size) return true;
    }
    return false;
}
}  // namespace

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
        if (!inside) {
            res.status = 404;
            return httplib::Server::HandlerResponse::Handled;
        }
        // A range past the end is answered here, so that the 416 says how long the file is.
        uint64_t size = fs::is_regular_file(p, e) ? fs::file_size(p, e) : 0;
        if (!e && !req.ranges.empty() && !any_range_fits(req.ranges, size)) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Address reuse after a restart, but never a second server on a port in use.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_->set_file_extension_and_mimetype_mapping("vmp", "application/octet-stream");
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
