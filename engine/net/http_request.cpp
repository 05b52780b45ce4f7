/*
 * Runs one HTTP request at a time on a curl multi handle that is kept between requests. request()
 * configures the transfer, poll() moves it forward and on_body collects the reply; once curl
 * reports the end, finish() builds the response, frees the transfer and emits the signal. A
 * non-null easy_ marks a running request, and cancel() resets it.
 */
#include "engine/net/http_request.h"

#include "engine/net/curl_setup.h"

namespace vel {

using namespace net_detail;

HttpRequest::HttpRequest() = default;

HttpRequest::~HttpRequest() {
    cancel();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

size_t HttpRequest::on_body(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<HttpRequest*>(self);
    size_t n = size * count;
    // With a limit of 10 and 8 bytes held, 2 more are accepted but 3 are not. The short return
    // value makes curl end with a write error, so finish() sees a failed transfer.
    if (r->body_.size() + n > r->max_body_) {
        r->too_large_ = true;
        return 0;  // aborts the transfer
    }
    r->body_.append(data, n);
    return n;
}

bool HttpRequest::request(const std::string& url, const HttpRequestOptions& o) {
    if (easy_) return false;
    CURL* easy = new_transfer(multi_, url, o.ca_file);
    if (!easy) return false;
    body_.clear();
    too_large_ = false;
    max_body_ = o.max_body_bytes;
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, o.method.c_str());
    if (o.method == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (!o.body.empty()) {
        // curl does not copy POSTFIELDS data, so the bytes stay in a member until cancel() clears
        // them.
        send_body_ = o.body;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, send_body_.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(send_body_.size()));
    }
    // curl takes 0 as no limit, so a timeout of zero or less never expires; 2.5 gives 2500 ms.
    long timeout_ms = o.timeout_seconds > 0 ? long(o.timeout_seconds * 1000.0) : 0;
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms);
    if (!start_transfer(multi_, easy, o.headers, header_list_, &HttpRequest::on_body, this))
        return false;
    easy_ = easy;
    return true;
}

void HttpRequest::cancel() {
    if (!easy_) return;
    end_transfer(multi_, easy_);
    curl_slist_free_all(header_list_);
    header_list_ = nullptr;
    send_body_.clear();
}

bool HttpRequest::poll() {
    if (!easy_) return false;
    CURLM* multi = static_cast<CURLM*>(multi_);
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
            // finish() frees the handle, and a listener may already have started another request,
            // so the loop must not go on.
            finish(int(msg->data.result));
            return true;
        }
    }
    return false;
}

void HttpRequest::finish(int curl_code) {
    CURLcode code = static_cast<CURLcode>(curl_code);
    HttpResponse r;
    long status = 0;
    // The status has to be read while the handle still exists, before cancel() below.
    curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_RESPONSE_CODE, &status);
    r.status = int(status);
    r.ok = code == CURLE_OK;
    r.timed_out = code == CURLE_OPERATION_TIMEDOUT;
    if (too_large_)
        r.error = "reply too large";
    else if (!r.ok)
        r.error = describe(code);
    if (r.ok) r.body = std::move(body_);
    body_.clear();
    // Release the transfer first: a listener may start the next request right away.
    cancel();
    completed.emit(r);
}

}  // namespace vel
