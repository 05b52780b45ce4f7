#pragma once
// A small asynchronous HTTP(S) request, for short replies (configuration files, manifests).
//
// request() starts a transfer and returns at once; poll(), called once per frame on the
// owner's thread, drives it without blocking and, when it has ended, emits `completed` inside
// that call, exactly once per request. cancel() (or destroying the object) drops a running
// request without completing it. One request at a time per object.
//
// TLS is always verified against the system's trusted roots (or `ca_file`). Redirects are not
// followed: a 3xx reply completes with that status. Replies larger than max_body_bytes fail.
// Single-threaded: every call on the same thread.
#include <string>
#include <vector>

#include "engine/core/signal.h"

struct curl_slist;

namespace vel {

struct HttpResponse {
    bool ok = false;  // the transfer completed (any HTTP status)
    int status = 0;   // HTTP status code, 0 when no reply arrived
    std::string body;
    std::string error;  // why the transfer failed, when !ok
    bool timed_out = false;
};

struct HttpRequestOptions {
    std::string method = "GET";
    std::vector<std::string> headers;  // "Name: value" lines
    double timeout_seconds = 10.0;     // whole transfer
    std::string body;                  // for methods that send one
    std::string ca_file;               // trust these roots instead of the system's
    size_t max_body_bytes = 16u << 20;
};

class HttpRequest {
  public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // False when a request is already running or the transfer cannot be set up (nothing will
    // complete then).
    bool request(const std::string& url, const HttpRequestOptions& options = {});
    void cancel();
    bool is_busy() const { return easy_ != nullptr; }

    // Drives the transfer; returns true when it completed in this call (after `completed`).
    bool poll();

    Signal<const HttpResponse&> completed;

  private:
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    void finish(int curl_code);

    void* multi_ = nullptr;
    void* easy_ = nullptr;
    ::curl_slist* header_list_ = nullptr;
    std::string body_;
    std::string send_body_;
    size_t max_body_ = 0;
    bool too_large_ = false;
};

}  // namespace vel
