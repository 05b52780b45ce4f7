#pragma once
// A streaming HTTP(S) client for large downloads, driven step by step by its own thread.
//
// Meant for a worker thread (the asset downloader): every call on one thread; the object may
// be created on one thread and used on another. Nothing blocks longer than the wait given to
// poll(). The body is held back, not buffered whole: at most about one chunk is kept until
// read() takes it, so memory stays bounded however large the file is.
//
//   open(url, options)      starts connecting; false when the transfer cannot even start
//   poll(wait_ms)           drives the transfer, waiting up to wait_ms for network activity
//   status()                CONNECTING -> REQUESTING (connected, request sent, waiting for the
//                           reply) -> BODY (status code known, body flowing) -> DONE; or
//                           FAILED with error()
//   read(out)               takes up to chunk_bytes of body that has arrived (0 when none yet);
//                           bytes received before a failure can still be read
//   cancel()                drops the transfer at once; status() becomes FAILED / CANCELLED
//
// Time limits: connect_timeout for resolving and connecting (TLS handshake included); then
// stall_timeout without any byte from the server (waiting for the reply, or in the body while
// nothing is buffered) fails the transfer as STALLED / NO_RESPONSE. Bytes held back because the
// caller has not read them do not count as a stall.
//
// TLS is always verified against the system's trusted roots (or `ca_file`); an untrusted
// certificate fails with TLS_FAILED. Redirects are not followed (their status is reported).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct curl_slist;

namespace vel {

class HttpStream {
  public:
    enum class Status { IDLE, CONNECTING, REQUESTING, BODY, DONE, FAILED };
    enum class Error {
        NONE,
        CONNECT_FAILED,   // host not found, refused, unreachable
        CONNECT_TIMEOUT,  // not connected within connect_timeout
        TLS_FAILED,       // handshake failed or the certificate is not trusted
        NO_RESPONSE,      // connected, but no reply within stall_timeout
        STALLED,          // the body stopped for stall_timeout
        TRANSFER_FAILED,  // the connection broke mid-transfer
        CANCELLED,
    };

    struct Options {
        std::vector<std::string> headers;  // "Name: value" lines, e.g. "Range: bytes=1000-"
        double connect_timeout = 15.0;
        double stall_timeout = 20.0;
        size_t chunk_bytes = 256 * 1024;
        std::string ca_file;  // trust these roots instead of the system's
    };

    HttpStream();
    ~HttpStream();
    HttpStream(const HttpStream&) = delete;
    HttpStream& operator=(const HttpStream&) = delete;

    bool open(const std::string& url, const Options& options);
    Status poll(int wait_ms = 0);
    size_t read(std::vector<uint8_t>& out);
    void cancel();
    void close();  // back to IDLE, ready for another open()

    Status status() const { return status_; }
    Error error() const { return error_; }
    std::string error_text() const { return error_text_; }
    int response_code() const { return response_code_; }
    // Declared body length, -1 when the server did not say.
    int64_t content_length() const { return content_length_; }
    size_t buffered() const { return buffer_.size(); }

  private:
    using Clock = std::chrono::steady_clock;
    static size_t on_body(char* data, size_t size, size_t count, void* self);
    static size_t on_header(char* data, size_t size, size_t count, void* self);
    void fail(Error e, std::string text);
    void update_connect_state();

    void* multi_ = nullptr;
    void* easy_ = nullptr;
    ::curl_slist* header_list_ = nullptr;
    Options options_;
    Status status_ = Status::IDLE;
    Error error_ = Error::NONE;
    std::string error_text_;
    int response_code_ = 0;
    int64_t content_length_ = -1;
    std::vector<uint8_t> buffer_;
    bool paused_ = false;
    bool finished_ = false;  // the transfer ended well; DONE once the buffer is drained
    Clock::time_point opened_at_, last_activity_;
};

}  // namespace vel
