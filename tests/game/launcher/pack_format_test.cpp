/*
 * Checks the pack format from both sides: packs made by PackWriter are read back, and byte strings
 * built by hand supply entries that the writer refuses or that lie about their size. Entries are
 * read in two ways. next() delivers an entry with its data, which entry_contents unpacks in one
 * go, while next_header() delivers it without data and unpack_entry then streams the contents from
 * the same reader to a callback. Both ways must agree on what is corrupt, and neither may trust a
 * stated size enough to allocate it.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "game/launcher/pack_format.h"
#include "tests/game/launcher/noise.h"

using namespace vel::pack;

namespace {

// Returns a path inside the scratch folder and creates the folder, but not the file, so a name
// never written can serve as a missing pack.
std::string scratch(const char* name) {
    const char* d = std::getenv("VELMORA_TEST_SCRATCH");
    std::string dir = d ? d : "/tmp";
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return dir + "/" + name;
}

// Opened as binary so the bytes arrive unchanged. A file that can't be opened gives an empty
// string.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Bytes of one hand-built entry, for cases the writer refuses to produce.
std::string raw_pack(std::string_view path, uint8_t method, uint32_t size, std::string_view data,
                     uint32_t count = 1) {
    // The layout is the 4-byte magic, the entry count in 4 bytes, the path length in 2, the path,
    // the method in 1, the unpacked size in 4, the data length in 4, then the data. Numbers go
    // lowest byte first, so a count of 2 is 02 00 00 00.
    std::string b = "VMP1";
    for (int i = 0; i < 4; ++i)
        b.push_back(char(count >> (8 * i)));
    b.push_back(char(path.size()));
    b.push_back(char(path.size() >> 8));
    b += path;
    // The unpacked size is whatever the caller claims, while the data length is always the true
    // one. The count is free as well, so a pack can promise more entries than it holds.
    b.push_back(char(method));
    for (int i = 0; i < 4; ++i)
        b.push_back(char(size >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        b.push_back(char(data.size() >> (8 * i)));
    b += data;
    return b;
}

}  // namespace

TEST(PackFormat, PathRules) {
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"world/world.json", true},
        {"a", true},
        {"", false},
        {"/x", false},
        {"../x", false},
        {"a/../b", false},
        {"a..b", false},
        {"a\\b", false},
        {"a//b", false},
        {"a/", false},
        {"models/x.ktm", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(valid_pack_path(c.path), c.ok) << c.path;
    // The length is given because a plain C string would end at the zero byte and test only "a".
    EXPECT_FALSE(valid_pack_path(std::string_view("a\0b", 3)));
}

TEST(PackFormat, WriteAndReadBackFromFileAndMemory) {
    const std::string path = scratch("round.vmp");
    std::string big(200000, '\0');
    // The values repeat every 13 bytes, so the data shrinks well and the size check further down
    // has something to show.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = char((i * 7) % 13);
    PackWriter w;
    ASSERT_TRUE(w.open(path));
    EXPECT_TRUE(w.add("world/world.json", "{}"));
    EXPECT_TRUE(w.add("models/big.ktm", big));
    EXPECT_TRUE(w.add("empty.txt", ""));
    // A refused path must not spoil the pack: finish() still succeeds, and the reader finds 3
    // entries.
    EXPECT_FALSE(w.add("../evil", "x"));
    ASSERT_TRUE(w.finish());

    // The first pass reads from the file and the second from memory, with the same expectations
    // for both.
    for (int mem = 0; mem < 2; ++mem) {
        std::string bytes = slurp(path);
        PackReader r;
        ASSERT_TRUE(mem ? r.open_memory(bytes) : r.open(path));
        ASSERT_EQ(r.count(), 3u);
        auto a = r.next();
        auto b = r.next();
        auto c = r.next();
        ASSERT_TRUE(a && b && c);
        EXPECT_FALSE(r.next());
        // next() comes back empty both at the end and on a broken pack, so only the empty error
        // text marks a proper end.
        EXPECT_TRUE(r.error().empty());
        EXPECT_EQ(a->path, "world/world.json");
        EXPECT_EQ(b->method, METHOD_ZLIB);
        EXPECT_LT(b->data.size(), big.size());
        EXPECT_EQ(entry_contents(*b), big);
        EXPECT_EQ(entry_contents(*c), "");
    }
}

TEST(PackFormat, BrokenPacksAreRefused) {
    // The text has 17 bytes, so a stated size of 17 is right, 18 makes the stream end short and 16
    // makes it run over.
    std::string z = zlib_compress("hello hello hello");
    struct Case {
        const char* what;
        std::string bytes;
        bool entry_ok;     // next() hands out an entry
        bool contents_ok;  // and it unpacks
    } cases[] = {
        {"good zlib", raw_pack("a.txt", 1, 17, z), true, true},
        {"stored", raw_pack("a.txt", 0, 3, "abc"), true, true},
        {"dot dot", raw_pack("../x", 0, 1, "x"), false, false},
        {"absolute", raw_pack("/x", 0, 1, "x"), false, false},
        {"empty path", raw_pack("", 0, 1, "x"), false, false},
        {"inflates short", raw_pack("a.txt", 1, 18, z), true, false},
        {"inflates long", raw_pack("a.txt", 1, 16, z), true, false},
        {"huge stated size", raw_pack("a.txt", 1, 0xFFFFFFFFu, z), true, false},
        {"garbage stream", raw_pack("a.txt", 1, 5, "12345"), true, false},
        {"data past the end", raw_pack("a.txt", 0, 3, "abc").substr(0, 25), false, false},
    };
    // In the last case the whole pack is 27 bytes: 8 of header, 16 before the data and 3 of data.
    // Cutting it at 25 leaves one data byte where three are stated, so next() itself has to refuse
    // it.
    for (const auto& c : cases) {
        PackReader r;
        // Opening succeeds for every case, because paths and lengths are checked only when next()
        // reaches the entry.
        ASSERT_TRUE(r.open_memory(c.bytes)) << c.what;
        auto e = r.next();
        EXPECT_EQ(bool(e), c.entry_ok) << c.what;
        if (!e) {
            EXPECT_EQ(r.error(), "pacote invalido") << c.what;
            continue;
        }
        EXPECT_EQ(bool(entry_contents(*e)), c.contents_ok) << c.what;
    }
    PackReader r;
    EXPECT_FALSE(r.open_memory("VMP2\0\0\0\0"));
    EXPECT_EQ(r.error(), "pacote invalido");
    EXPECT_FALSE(r.open(scratch("missing.vmp")));
    // A count larger than the entries present ends with an error, not a read past the end.
    std::string two = raw_pack("a", 0, 1, "x", 2);
    ASSERT_TRUE(r.open_memory(two));
    EXPECT_TRUE(r.next());
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.error(), "pacote invalido");
}

namespace {

long peak_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux this is the highest resident size so far, in KiB. It never falls, so a large buffer
    // still shows after it has been freed.
    return u.ru_maxrss;
}

}  // namespace

// What an entry claims costs nothing until the stream really yields it: junk claiming 200 MiB
// or the 32-bit maximum fails after reading the junk, both in memory and streamed from a file,
// and the streamed path hands out pieces of at most 64 KiB.
TEST(PackFormat, ClaimedSizesNeverBecomeBuffers) {
    using vel::test::noise;
    struct Case {
        const char* what;
        std::string data;
        uint32_t claimed;
        bool ok;
    } cases[] = {
        {"junk claiming 200 MiB", zlib_compress(noise(200 << 10, 1)), 200u << 20, false},
        {"junk claiming the 32-bit maximum", noise(4 << 20, 2), 0xFFFFFFFFu, false},
        {"stream claiming the 32-bit maximum", zlib_compress(noise(4 << 20, 3)), 0xFFFFFFFFu,
         false},
        {"more than deflate can reach", zlib_compress(std::string(1000, 'a')), 1u << 20, false},
        {"zeros told truly", zlib_compress(std::string(8 << 20, '\0')), 8u << 20, true},
    };
    const std::string path = scratch("hostile.vmp");
    // Taken once the inputs exist, so later growth comes from reading them. The limit at the end
    // is 96 MiB, well above the 8 MiB that is truly unpacked and well below the claimed 200 MiB.
    const long before = peak_rss_kib();
    // Deflate expands at most about 1032 to 1, so the few bytes that 1000 equal letters shrink to
    // can't yield the claimed 1 MiB. The 8 MiB of zeros come close to that ratio honestly and must
    // still be accepted.
    for (const auto& c : cases) {
        PackEntry e{"a.bin", METHOD_ZLIB, c.claimed, uint32_t(c.data.size()), c.data};
        auto body = entry_contents(e);
        EXPECT_EQ(bool(body), c.ok) << c.what;
        EXPECT_EQ(body ? body->size() : 0, c.ok ? c.claimed : 0) << c.what;
        // Frees the contents so they don't add to the memory peak of the streamed half.
        body.reset();

        // Joins two entries into one pack: the first call writes a count of 2, and substr(8) drops
        // the second pack's magic and count so that its entry follows directly.
        std::string bytes = raw_pack("a.bin", METHOD_ZLIB, c.claimed, c.data, 2) +
                            raw_pack("b.txt", METHOD_STORED, 2, "hi").substr(8);
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_TRUE(f);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            // Closing writes out the buffered bytes before the reader opens the same path.
            std::fclose(f);
        }
        PackReader r;
        ASSERT_TRUE(r.open(path));
        auto h = r.next_header();
        ASSERT_TRUE(h) << c.what;
        // The header comes without data, which stays in the file until unpack_entry reads it.
        EXPECT_TRUE(h->data.empty());
        uint64_t total = 0;
        size_t biggest = 0;
        Unpack u = unpack_entry(r, *h, [&](const char*, size_t n) {
            total += n;
            biggest = std::max(biggest, n);
            return true;
        });
        EXPECT_EQ(u, c.ok ? Unpack::ok : Unpack::corrupt) << c.what;
        EXPECT_LE(biggest, size_t(64 << 10)) << c.what;
        // Pieces may already have been handed out before a stream proves corrupt, so the total
        // means something only on success.
        if (c.ok) {
            EXPECT_EQ(total, c.claimed) << c.what;
        }
        // Whatever was left of the entry is skipped: the next one reads whole.
        auto next = r.next_header();
        ASSERT_TRUE(next) << c.what;
        EXPECT_EQ(next->path, "b.txt");
        std::string stored;
        // A stored entry goes through the same callback, and its bytes must arrive unchanged.
        EXPECT_EQ(unpack_entry(r, *next,
                               [&](const char* d, size_t n) {
                                   stored.append(d, n);
                                   return true;
                               }),
                  Unpack::ok);
        EXPECT_EQ(stored, "hi");
    }
    // The inputs themselves take about 17 MiB; a buffer of any claimed size would show here.
    EXPECT_LT(peak_rss_kib() - before, 96 * 1024);
}
