#pragma once
// A content server on loopback that serves a folder of packs and misbehaves on request: it
// ignores ranges, refuses them with 416, stalls or cuts the connection after some bytes, or
// corrupts the first reply of a file. It records every request (path and Range header) and
// counts the body bytes it sent, so tests can prove what was fetched twice.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/os/files.h"

namespace vel::test {

class PackServer {
  public:
    enum class Fault { NONE, IGNORE_RANGE, REFUSE_RANGE, STALL, CUT, CORRUPT_ONCE };

    struct Request {
        std::string path, range;
    };

    explicit PackServer(std::string dir) : dir_(std::move(dir)) {
        server_.Get(R"(/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            serve(req, res);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PackServer() {
        stop_ = true;
        server_.stop();
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The fault applies to the first `times` requests of any file (0: all of them).
    void set_fault(Fault f, int64_t after_bytes = 0, int times = 1) {
        std::lock_guard lock(mutex_);
        fault_ = f;
        after_ = after_bytes;
        fault_left_ = times == 0 ? 1 << 30 : times;
    }
    // Sleep per 16 KiB sent, to keep a transfer in flight.
    void set_throttle(std::chrono::milliseconds per_block) { throttle_ = per_block; }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int64_t bytes_sent() const { return sent_; }

  private:
    void serve(const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.matches[1];
        const std::string range = req.get_header_value("Range");
        // The ranges are answered here, by hand, so that they can be answered wrongly too.
        const_cast<httplib::Request&>(req).ranges.clear();
        Fault fault;
        int64_t after;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back({path, range});
            fault = fault_left_ > 0 ? fault_ : Fault::NONE;
            if (fault_left_ > 0 && --fault_left_ == 0) fault_ = Fault::NONE;
            after = after_;
        }
        auto body = os::read_file(dir_ + "/" + path);
        if (!body || path.find("..") != std::string::npos) {
            res.status = 404;
            return;
        }
        int64_t from = 0;
        if (!range.empty() && fault != Fault::IGNORE_RANGE) {
            if (fault == Fault::REFUSE_RANGE ||
                std::sscanf(range.c_str(), "bytes=%lld-", (long long*)&from) != 1 || from < 0 ||
                from >= int64_t(body->size())) {
                res.status = 416;
                return;
            }
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                std::to_string(body->size() - 1) + "/" +
                                                std::to_string(body->size()));
        }
        std::string data = body->substr(size_t(from));
        if (fault == Fault::CORRUPT_ONCE && !data.empty()) data[data.size() / 2] ^= 0x5a;
        auto shared = std::make_shared<std::string>(std::move(data));
        res.set_content_provider(
            shared->size(), "application/octet-stream",
            [this, shared, fault, after](size_t offset, size_t length, httplib::DataSink& sink) {
                size_t n = std::min<size_t>(length, 16 * 1024);
                if (fault == Fault::STALL || fault == Fault::CUT) {
                    if (int64_t(offset) >= after) {
                        if (fault == Fault::CUT) return false;
                        while (!stop_)
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                        return false;
                    }
                    n = std::min<size_t>(n, size_t(after - int64_t(offset)));
                }
                if (throttle_.count() > 0) std::this_thread::sleep_for(throttle_);
                if (stop_ || !sink.write(shared->data() + offset, n)) return false;
                sent_ += int64_t(n);
                return true;
            });
    }

    std::string dir_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> sent_{0};
    std::chrono::milliseconds throttle_{0};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    Fault fault_ = Fault::NONE;
    int64_t after_ = 0;
    int fault_left_ = 0;
};

}  // namespace vel::test
