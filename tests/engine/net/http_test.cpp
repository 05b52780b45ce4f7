/*
 * Runs the streaming download and the one-shot request against a real HTTP server on a loopback
 * port, served from a background thread. Each test builds its own server, which offers one
 * patterned file and endpoints that stall, answer late, trickle or echo a header. The client side
 * advances only as the test thread polls it, and received bodies are compared with the pattern the
 * server keeps in memory. Tearing a server down raises its stop flag first, so that sleeping
 * handlers leave early.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/net/http_request.h"
#include "engine/net/http_stream.h"

namespace vel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The environment variable replaces only the base folder, and "http" is appended in both cases.
// The folder is created if needed but not emptied, so files from an earlier run may still be
// there.
fs::path scratch_dir() {
    const char* env = std::getenv("VELMORA_TEST_SCRATCH");
    fs::path p = env ? fs::path(env) : fs::temp_directory_path() / "velmora_net_test";
    p /= "http";
    fs::create_directories(p);
    return p;
}

// Without the i / 977 term the bytes would repeat every 256 positions, and a chunk lost or
// repeated at such a distance would go unnoticed. Byte 1 is 131, byte 2 is 262 - 256 = 6, and byte
// 977 is 244 where the plain product would give 243.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 131 + i / 977) & 0xff);
    return s;
}

// Sleeps in small slices until `stop` is set or the time is up.
void nap(const std::atomic<bool>& stop, std::chrono::milliseconds total) {
    auto end = std::chrono::steady_clock::now() + total;
    while (!stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
}

// A content server on 127.0.0.1 with an ephemeral port: static files under /files (Range
// requests answered with 206 / 416), plus endpoints that stall, answer late or trickle.
template <class Server>
struct TestServer {
    Server server;
    std::thread thread;
    std::atomic<bool> stop{false};
    int port = 0;
    // 716923 bytes, which is no multiple of the chunk sizes used below, so a download also has to
    // deliver a short remainder.
    std::string data = pattern(700 * 1024 + 123);

    template <class... A>
    explicit TestServer(const std::string& scheme, A&&... args) : server(std::forward<A>(args)...) {
        fs::path dir = scratch_dir() / "files";
        fs::create_directories(dir);
        std::ofstream(dir / "pack.bin", std::ios::binary) << data;
        server.set_mount_point("/files", dir.string());
        server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            // Promises 100000 bytes but sends 10000. The next call comes with a nonzero offset,
            // sleeps, and then returns false to abort the reply.
            res.set_content_provider(100000, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) return sink.write(data.data(), 10000);
                                         nap(stop, 4000ms);
                                         return false;
                                     });
        });
        server.Get("/late", [this](const httplib::Request&, httplib::Response& res) {
            // Four seconds is far beyond the 0.3 and 0.2 second limits the tests set, so the
            // client gives up first.
            nap(stop, 4000ms);
            res.set_content("late", "text/plain");
        });
        server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            // Chunked, so the client learns no total length. Ten bytes go out about every 20 ms
            // until stop is set.
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& s) {
                nap(stop, 20ms);
                return !stop && s.write("0123456789", 10);
            });
        });
        server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("X-Test"), "text/plain");
        });
        // Binding happens before the thread starts, so the port is known here and the url can be
        // built from it.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Holds the constructor until the listener runs, so a test can connect as soon as it has
        // the object.
        while (!server.is_running())
            std::this_thread::sleep_for(1ms);
        url = scheme + "://127.0.0.1:" + std::to_string(port);
    }
    ~TestServer() {
        // The order matters: the flag wakes handlers that are napping, stop() ends the listen
        // loop, and only then can join() return. Destroying a thread that is still joinable would
        // terminate the program.
        stop = true;
        server.stop();
        thread.join();
    }
    std::string url;
};

// Runs a stream to its end, collecting the body and checking every chunk's size.
std::string drain(HttpStream& s, size_t chunk_limit) {
    std::string body;
    std::vector<uint8_t> chunk;
    // The round limit turns a stream that never ends into a failed status check in the caller
    // instead of a hang.
    for (int i = 0; i < 20000; ++i) {
        // The status is taken before the reads, so chunks still buffered when the stream ends are
        // collected before the loop breaks.
        HttpStream::Status st = s.poll(10);
        while (size_t n = s.read(chunk)) {
            EXPECT_LE(n, chunk_limit);
            body.append(chunk.begin(), chunk.end());
        }
        if (st == HttpStream::Status::DONE || st == HttpStream::Status::FAILED) break;
    }
    return body;
}

TEST(HttpStream, DownloadsResumesAndReportsStatus) {
    TestServer<httplib::Server> srv("http");
    const size_t CHUNK = 64 * 1024;
    struct Case {
        const char* name;
        std::string range;  // empty: no Range header
        int status;
        size_t from;  // expected body = data[from:]
    };
    const Case cases[] = {
        {"whole file", "", 200, 0},
        {"resume", "Range: bytes=1000-", 206, 1000},
        {"past the end", "Range: bytes=999999999-", 416, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpStream s;
        HttpStream::Options o;
        o.chunk_bytes = CHUNK;
        o.headers = {"User-Agent: velmora-test", "Accept: */*"};
        if (!c.range.empty()) o.headers.push_back(c.range);
        ASSERT_TRUE(s.open(srv.url + "/files/pack.bin", o));
        std::string body = drain(s, CHUNK);
        EXPECT_EQ(s.status(), HttpStream::Status::DONE) << s.error_text();
        EXPECT_EQ(s.response_code(), c.status);
        // A 416 reply may carry an error body of its own, so only its code is checked.
        if (c.status != 416) {
            EXPECT_EQ(body.size(), srv.data.size() - c.from);
            EXPECT_TRUE(body == srv.data.substr(c.from));
            // The length is that of this reply, not of the whole file: resuming at 1000 gives
            // 716923 - 1000 = 715923.
            EXPECT_EQ(s.content_length(), int64_t(srv.data.size() - c.from));
        }
    }
    // A missing file is a status, not a failure.
    HttpStream s;
    ASSERT_TRUE(s.open(srv.url + "/files/none.bin", {}));
    drain(s, 256 * 1024);
    EXPECT_EQ(s.status(), HttpStream::Status::DONE);
    EXPECT_EQ(s.response_code(), 404);
}

TEST(HttpStream, HoldsTheBodyBackUntilRead) {
    TestServer<httplib::Server> srv("http");
    HttpStream s;
    HttpStream::Options o;
    o.chunk_bytes = 32 * 1024;
    o.stall_timeout = 0.3;  // a reader that is slow is not a stalled server
    ASSERT_TRUE(s.open(srv.url + "/files/pack.bin", o));
    // Polls without reading, so the stream has to stop taking data from the connection once its
    // buffer is full.
    for (int i = 0; i < 100; ++i)
        s.poll(5);
    // One 32 KiB chunk plus 64 KiB of slack is 98304 bytes, well below the 716923 of the file.
    EXPECT_LE(s.buffered(), 32u * 1024 + 64 * 1024);  // bounded while nobody reads
    // Longer than the 0.3 second stall limit. The stream must still be in BODY afterwards, because
    // the pause came from the reader.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(s.poll(0), HttpStream::Status::BODY);
    std::string body = drain(s, 32 * 1024);
    EXPECT_EQ(s.status(), HttpStream::Status::DONE) << s.error_text();
    EXPECT_TRUE(body == srv.data);  // nothing lost or repeated across the pauses
}

TEST(HttpStream, StallsNoReplyCancelAndRefusedConnection) {
    TestServer<httplib::Server> srv("http");
    HttpStream::Options o;
    o.stall_timeout = 0.3;
    {
        HttpStream s;
        ASSERT_TRUE(s.open(srv.url + "/stall", o));
        std::string body = drain(s, o.chunk_bytes);
        EXPECT_EQ(s.error(), HttpStream::Error::STALLED);
        EXPECT_EQ(body.size(), 10000u);  // what arrived before the stall is kept
    }
    {
        HttpStream s;
        ASSERT_TRUE(s.open(srv.url + "/late", o));
        drain(s, o.chunk_bytes);
        // The limit is the same as for the stall above, but here not even the reply headers
        // arrived, which is reported as a different error.
        EXPECT_EQ(s.error(), HttpStream::Error::NO_RESPONSE);
    }
    {
        HttpStream s;
        ASSERT_TRUE(s.open(srv.url + "/trickle", {}));
        std::vector<uint8_t> chunk;
        size_t got = 0;
        // Thirty bytes are three trickled pieces, so this passes only if data can be read while
        // the reply is still open.
        for (int i = 0; i < 400 && got < 30; ++i) {
            s.poll(10);
            got += s.read(chunk);
        }
        EXPECT_GE(got, 30u);
        s.cancel();
        EXPECT_EQ(s.status(), HttpStream::Status::FAILED);
        EXPECT_EQ(s.error(), HttpStream::Error::CANCELLED);
        // Polling after a cancel must leave the final state as it is.
        EXPECT_EQ(s.poll(10), HttpStream::Status::FAILED);
    }
    {
        // A port nobody listens on: take a free one and release it.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so the port is 0 and the system picks a free one, which getsockname
        // then reports. The socket never listens, and a connection to that port after the close is
        // refused.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        int port = ntohs(a.sin_port);
        ::close(fd);
        HttpStream s;
        HttpStream::Options fast;
        fast.connect_timeout = 2;
        ASSERT_TRUE(s.open("http://127.0.0.1:" + std::to_string(port) + "/x", fast));
        drain(s, fast.chunk_bytes);
        EXPECT_EQ(s.error(), HttpStream::Error::CONNECT_FAILED);
    }
    HttpStream s;
    // Either behaviour passes: open() may refuse at once, or accept and then deliver no bytes. The
    // && keeps drain() from running on a stream that did not open.
    EXPECT_FALSE(s.open("file:///etc/passwd", {}) && drain(s, 1024).size() > 0);
    EXPECT_NE(s.status(), HttpStream::Status::DONE);  // only http and https are spoken
}

TEST(HttpStream, HttpsRefusesAnUntrustedCertificate) {
    fs::path dir = scratch_dir();
    std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    // Makes a short-lived self-signed certificate. The address goes into subjectAltName because
    // that is where a client looks when it verifies an IP address, and -nodes leaves the key
    // without a passphrase so the server can load it.
    std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl command unavailable";
    TestServer<httplib::SSLServer> srv("https", cert.c_str(), key.c_str());
    ASSERT_TRUE(srv.server.is_valid());

    HttpStream s;
    // Default options do not know this certificate, so the handshake must fail before any byte of
    // the body is handed over.
    ASSERT_TRUE(s.open(srv.url + "/files/pack.bin", {}));
    std::string body = drain(s, 256 * 1024);
    EXPECT_EQ(s.status(), HttpStream::Status::FAILED);
    EXPECT_EQ(s.error(), HttpStream::Error::TLS_FAILED) << s.error_text();
    EXPECT_TRUE(body.empty());

    // Trusting that certificate explicitly: the same server is accepted, still verified.
    HttpStream::Options trusted;
    trusted.ca_file = cert;
    // Reopens the same stream object, so a failed transfer must not leave state that spoils the
    // next one.
    ASSERT_TRUE(s.open(srv.url + "/files/pack.bin", trusted));
    body = drain(s, 256 * 1024);
    EXPECT_EQ(s.status(), HttpStream::Status::DONE) << s.error_text();
    EXPECT_EQ(body.size(), srv.data.size());

    // The one-shot request gets no ca_file, so it fails too. It still completes, with status 0
    // because no HTTP reply was ever received.
    HttpRequest r;
    HttpResponse got;
    r.completed.connect([&](const HttpResponse& x) { got = x; });
    ASSERT_TRUE(r.request(srv.url + "/echo"));
    while (!r.poll())
        std::this_thread::sleep_for(2ms);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.status, 0);
}

TEST(HttpRequest, CompletesOnPollTimesOutAndCancels) {
    TestServer<httplib::Server> srv("http");
    HttpRequest r;
    int completions = 0;
    HttpResponse last;
    r.completed.connect([&](const HttpResponse& x) {
        ++completions;
        last = x;
    });
    // Polls about every 2 ms until the request is no longer busy. run(3000) gives up after 1500
    // rounds, and the checks that follow then report the missing completion.
    auto run = [&](int max_ms) {
        for (int i = 0; i < max_ms / 2 && r.is_busy(); ++i) {
            r.poll();
            std::this_thread::sleep_for(2ms);
        }
    };

    HttpRequestOptions o;
    o.headers = {"X-Test: ola", "Cache-Control: no-cache"};
    ASSERT_TRUE(r.request(srv.url + "/echo", o));
    EXPECT_FALSE(r.request(srv.url + "/echo", o));  // one at a time
    EXPECT_EQ(completions, 0);                      // only poll() completes
    run(3000);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.status, 200);
    EXPECT_EQ(last.body, "ola");

    ASSERT_TRUE(r.request(srv.url + "/files/missing.json"));
    run(3000);
    EXPECT_EQ(completions, 2);
    // ok says that the exchange finished, not that the server liked the request, so a 404 still
    // has it set.
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.status, 404);

    o.timeout_seconds = 0.2;
    ASSERT_TRUE(r.request(srv.url + "/late", o));
    run(3000);
    EXPECT_EQ(completions, 3);
    EXPECT_FALSE(last.ok);
    EXPECT_TRUE(last.timed_out);

    // The file is far larger than 1000 bytes, and the request must fail with an empty body rather
    // than a truncated one. The timeout is raised so that the size limit, not the clock, ends it.
    o.max_body_bytes = 1000;
    o.timeout_seconds = 10;
    ASSERT_TRUE(r.request(srv.url + "/files/pack.bin", o));
    run(3000);
    EXPECT_EQ(completions, 4);
    EXPECT_FALSE(last.ok);
    EXPECT_TRUE(last.body.empty());

    ASSERT_TRUE(r.request(srv.url + "/trickle"));
    r.poll();
    r.cancel();
    EXPECT_FALSE(r.is_busy());
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(r.poll());
    EXPECT_EQ(completions, 4);  // a cancelled request never completes

    // A listener may start the next request from inside the completion.
    int chained = 0;
    HttpRequest c;
    c.completed.connect([&](const HttpResponse& x) {
        // Only the first completion starts another request, so the count stops at 2. The nested
        // call must be accepted, which means the request is no longer busy by the time its
        // listeners run.
        if (++chained == 1) {
            EXPECT_TRUE(c.request(srv.url + "/echo"));
        }
        EXPECT_TRUE(x.ok);
    });
    ASSERT_TRUE(c.request(srv.url + "/echo"));
    for (int i = 0; i < 2000 && chained < 2; ++i) {
        c.poll();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(chained, 2);
}

}  // namespace
}  // namespace vel
