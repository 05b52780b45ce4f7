// The content server as a downloader and a second operator meet it: ports in use, ranges past
// the end, the packs' content type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <httplib.h>

#include "tools/cdn/content_server.h"

namespace {

// The file is 11 bytes long, with offsets 0 to 10; the ranges and sizes expected below depend on
// that.
std::filesystem::path folder() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    auto p = std::filesystem::path(s ? s : "/tmp") / "cdn";
    std::filesystem::create_directories(p);
    std::ofstream(p / "a.vmp", std::ios::binary) << "hello world";
    return p;
}

}  // namespace

TEST(ContentServer, RefusesATakenPortAndAnswersRangesAndTypes) {
    auto dir = folder();
    vel::cdn::ContentServer first, second;
    int port = first.start(dir.string());
    ASSERT_GT(port, 0);
    // A failed start is reported as port 0, with the first server still holding the port.
    EXPECT_EQ(second.start(dir.string(), "127.0.0.1", port), 0);  // never two on one port
    // This time the port is not the taken one, so the refusal has to come from the missing folder.
    EXPECT_EQ(second.start((dir / "missing").string(), "127.0.0.1", 0), 0);

    httplib::Client c("127.0.0.1", port);
    // Both ends of a range are included: offsets 2, 3 and 4 of "hello world" are "llo".
    auto part = c.Get("/a.vmp", {{"Range", "bytes=2-4"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, "llo");
    EXPECT_EQ(part->get_header_value("Content-Type"), "application/octet-stream");
    // Offset 11 is already one past the end, so it gets 416 and the file's size. "-3" asks for the
    // last three bytes, offsets 8 to 10.
    struct Case {
        const char* range;
        int status;
        const char* content_range;
    } cases[] = {
        {"bytes=100-200", 416, "bytes */11"},
        {"bytes=11-", 416, "bytes */11"},
        {"bytes=-3", 206, "bytes 8-10/11"},
    };
    for (const auto& k : cases) {
        auto r = c.Get("/a.vmp", {{"Range", k.range}});
        ASSERT_TRUE(r) << k.range;
        EXPECT_EQ(r->status, k.status) << k.range;
        EXPECT_EQ(r->get_header_value("Content-Range"), k.content_range) << k.range;
    }
}
