/*
 * Pulls an HTTP body through a bounded buffer while tracking how far the connection has come.
 * open() starts a transfer; poll() runs curl, whose callbacks watch the headers, fill buffer_ and
 * stamp last_activity_; read() empties the buffer and lets a paused transfer go on. The phase in
 * status_ decides how most failures are classified. A transfer that ended well sets finished_, and
 * DONE follows only when the buffer is drained. fail() keeps the buffered bytes, close() discards
 * them.
 */
#include "engine/net/http_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/net/curl_setup.h"

namespace vel {

using namespace net_detail;

namespace {

double seconds_between(std::chrono::steady_clock::time_point a,
                       std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

HttpStream::HttpStream() = default;

HttpStream::~HttpStream() {
    close();
    if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

bool HttpStream::open(const std::string& url, const Options& options) {
    close();
    CURL* easy = new_transfer(multi_, url, options.ca_file);
    if (!easy) return false;
    options_ = options;
    // The floor matters: with 0, on_body would pause on an empty buffer and read() would never
    // take anything.
    options_.chunk_bytes = std::max<size_t>(options_.chunk_bytes, 1024);
    // At least 1 ms, because curl takes 0 as its own default limit: 0.0004 s truncates to 0 and
    // becomes 1.
    long connect_ms = std::max(1L, long(options_.connect_timeout * 1000.0));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connect_ms);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpStream::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    if (!start_transfer(multi_, easy, options_.headers, header_list_, &HttpStream::on_body, this))
        return false;
    // The callbacks use easy_, but they run only from poll() or read(), so setting it after
    // start_transfer is early enough.
    easy_ = easy;
    status_ = Status::CONNECTING;
    opened_at_ = last_activity_ = Clock::now();
    return true;
}

void HttpStream::close() {
    // The transfer goes first, since curl may use the header list for as long as the handle
    // exists.
    end_transfer(multi_, easy_);
    curl_slist_free_all(header_list_);
    header_list_ = nullptr;
    status_ = Status::IDLE;
    error_ = Error::NONE;
    error_text_.clear();
    response_code_ = 0;
    content_length_ = -1;
    buffer_.clear();
    paused_ = finished_ = false;
}

// Leaves buffer_ alone so that read() can still deliver what arrived; the header list stays until
// close().
void HttpStream::fail(Error e, std::string text) {
    end_transfer(multi_, easy_);
    status_ = Status::FAILED;
    error_ = e;
    error_text_ = std::move(text);
}

void HttpStream::cancel() {
    if (status_ == Status::IDLE || status_ == Status::DONE || status_ == Status::FAILED) return;
    fail(Error::CANCELLED, "cancelled");
}

size_t HttpStream::on_header(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<HttpStream*>(self);
    size_t n = size * count;
    s->last_activity_ = Clock::now();
    // A header line proves that the connection is up, even if update_connect_state() has not
    // noticed it yet.
    if (s->status_ == Status::CONNECTING) s->status_ = Status::REQUESTING;
    // The blank line ends a header block; interim 1xx blocks are followed by the real one.
    bool blank = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
    if (blank && s->status_ == Status::REQUESTING) {
        long code = 0;
        curl_easy_getinfo(static_cast<CURL*>(s->easy_), CURLINFO_RESPONSE_CODE, &code);
        // After a 100 the status stays REQUESTING and the next block is examined; a 200 or 404
        // starts the body phase.
        if (code >= 200) {
            s->response_code_ = int(code);
            curl_off_t len = -1;
            curl_easy_getinfo(static_cast<CURL*>(s->easy_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T,
                              &len);
            s->content_length_ = int64_t(len);
            s->status_ = Status::BODY;
        }
    }
    return n;
}

size_t HttpStream::on_body(char* data, size_t size, size_t count, void* self) {
    auto* s = static_cast<HttpStream*>(self);
    size_t n = size * count;
    // Tested before appending, so the buffer may pass chunk_bytes by one delivery: with a chunk of
    // 1024 and 1000 bytes held, 500 more are still taken, and the delivery after that pauses.
    if (s->buffer_.size() >= s->options_.chunk_bytes) {
        s->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes again after unpausing
    }
    s->buffer_.insert(s->buffer_.end(), data, data + n);
    s->last_activity_ = Clock::now();
    return n;
}

// Derives the phase from curl's timers: the connect time is non-zero once the TCP connection
// stands, the app-connect time once the TLS handshake is done. HTTPS needs both, plain HTTP only
// the first.
void HttpStream::update_connect_state() {
    if (status_ != Status::CONNECTING || !easy_) return;
    curl_off_t connect = 0, app = 0;
    curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_CONNECT_TIME_T, &connect);
    curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_APPCONNECT_TIME_T, &app);
    char* scheme = nullptr;
    curl_easy_getinfo(static_cast<CURL*>(easy_), CURLINFO_SCHEME, &scheme);
    bool tls = scheme && (std::strcmp(scheme, "HTTPS") == 0 || std::strcmp(scheme, "https") == 0);
    if (connect > 0 && (!tls || app > 0)) {
        status_ = Status::REQUESTING;
        // The stall limit counts from the connection, not from open().
        last_activity_ = Clock::now();
    }
}

HttpStream::Status HttpStream::poll(int wait_ms) {
    if (!easy_) {
        if (finished_ && buffer_.empty()) status_ = Status::DONE;
        return status_;
    }
    CURLM* multi = static_cast<CURLM*>(multi_);
    // The first pass handles what is ready and may then wait; the second handles what arrived
    // during the wait.
    for (int pass = 0; pass < 2 && easy_; ++pass) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE || msg->easy_handle != easy_) continue;
            CURLcode code = msg->data.result;
            // One perform call can both connect and fail, so the phase is brought up to date
            // before it selects the error.
            update_connect_state();
            if (code == CURLE_OK) {
                status_ = Status::BODY;  // also for a reply without body
                end_transfer(multi_, easy_);
                finished_ = true;
            } else if (is_tls_failure(code)) {
                fail(Error::TLS_FAILED, describe(code));
            } else if (status_ == Status::CONNECTING) {
                fail(code == CURLE_OPERATION_TIMEDOUT ? Error::CONNECT_TIMEOUT
                                                      : Error::CONNECT_FAILED,
                     describe(code));
            } else if (status_ == Status::REQUESTING) {
                fail(Error::NO_RESPONSE, describe(code));
            } else {
                fail(Error::TRANSFER_FAILED, describe(code));
            }
            // Each branch above has freed the handle, so neither msg nor the loop may be used
            // further.
            break;
        }
        if (!easy_) break;
        update_connect_state();
        // While paused, the body cannot move until read() is called, so waiting would only delay
        // the caller.
        if (pass == 0 && wait_ms > 0 && !paused_)
            curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr);
        else
            break;
    }

    if (easy_) {
        auto now = Clock::now();
        if (status_ == Status::CONNECTING &&
            seconds_between(opened_at_, now) > options_.connect_timeout) {
            // With a stall_timeout of 20, 21 silent seconds give NO_RESPONSE in REQUESTING and
            // STALLED in BODY.
            fail(Error::CONNECT_TIMEOUT, "connection timed out");
        } else if ((status_ == Status::REQUESTING || status_ == Status::BODY) && !paused_ &&
                   buffer_.empty() &&
                   seconds_between(last_activity_, now) > options_.stall_timeout) {
            fail(status_ == Status::REQUESTING ? Error::NO_RESPONSE : Error::STALLED,
                 status_ == Status::REQUESTING ? "no reply" : "transfer stalled");
        }
    }
    if (!easy_ && finished_ && buffer_.empty()) status_ = Status::DONE;
    return status_;
}

size_t HttpStream::read(std::vector<uint8_t>& out) {
    // With 1500 bytes buffered and a chunk of 1024, two calls return 1024 and then 476.
    size_t n = std::min(buffer_.size(), options_.chunk_bytes);
    out.assign(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(n));
    if (paused_ && easy_ && buffer_.size() < options_.chunk_bytes) {
        // Cleared before unpausing, because curl_easy_pause may call on_body from inside, which
        // can set it again.
        paused_ = false;
        last_activity_ = Clock::now();  // we held the server back, it did not stall
        curl_easy_pause(static_cast<CURL*>(easy_), CURLPAUSE_CONT);
    }
    if (!easy_ && finished_ && buffer_.empty()) status_ = Status::DONE;
    return n;
}

}  // namespace vel
