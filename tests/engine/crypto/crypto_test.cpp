/*
 * Checks hashing, random bytes and zlib inflation against known answers. SHA-256 is compared with
 * published digests, in one call, in pieces and from a file. The inflate tests compress data with
 * zlib itself and then hand the project's decoder good, damaged and wrongly sized input. It must
 * return exactly the expected bytes or fail.
 */
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/crypto/inflate.h"
#include "engine/crypto/random.h"
#include "engine/crypto/sha256.h"
#include "engine/os/files.h"

using namespace vel;

TEST(Sha256, KnownVectors) {
    struct Case {
        std::string in;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sha256_hex(c.in), c.hex) << c.in;
}

TEST(Sha256, MillionAsStreamedInOddChunksAndReuse) {
    const std::string a(1000000, 'a');
    Sha256 h;
    size_t pos = 0, chunk = 1;
    while (pos < a.size()) {
        // Cuts the last piece to what is left. The + 1 below keeps chunk above zero, so the loop
        // always moves on.
        size_t n = std::min(chunk, a.size() - pos);
        h.update(std::string_view(a).substr(pos, n));
        pos += n;
        chunk = chunk * 3 % 9973 + 1;  // 1, 4, 13, 40 ... odd sizes across block edges
    }
    EXPECT_EQ(h.finish_hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // After finish the object starts over.
    h.update("abc");
    EXPECT_EQ(h.finish_hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    std::string dir = std::string(s ? s : "/tmp/velmora-test") + "/crypto";
    std::filesystem::create_directories(dir);
    // 3 << 20 is 3,145,728 bytes; the file's digest must match that of the same bytes in memory.
    ASSERT_TRUE(os::write_file(dir + "/a.bin", std::string(3 << 20, 'a')));
    EXPECT_EQ(sha256_file_hex(dir + "/a.bin"), sha256_hex(std::string(3 << 20, 'a')));
    // A file that can't be read gives an empty string, not the digest of empty data.
    EXPECT_EQ(sha256_file_hex(dir + "/missing"), "");
}

TEST(SecureRandom, FillsAndDiffers) {
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        auto r = secure_random(24);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->size(), 24u);
        seen.insert(to_hex(*r));
    }
    // A set drops duplicates, so eight entries mean that all draws differed. A chance repeat among
    // 192-bit values is negligible.
    EXPECT_EQ(seen.size(), 8u);
    // Each byte takes two digits, so zero becomes "00".
    EXPECT_EQ(to_hex(std::vector<uint8_t>{0x00, 0xab, 0xff}), "00abff");
}

namespace {
std::vector<uint8_t> deflate(const std::vector<uint8_t>& in) {
    // n goes in as the worst-case capacity and comes back as the real length, to which the buffer
    // is then cut.
    uLongf n = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(n);
    EXPECT_EQ(compress2(out.data(), &n, in.data(), uLong(in.size()), 9), Z_OK);
    out.resize(n);
    return out;
}
}  // namespace

TEST(Inflate, ExactSizeOnly) {
    std::vector<uint8_t> plain(200000);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t((i * 7919) >> 5);
    const std::vector<uint8_t> z = deflate(plain);

    auto ok = inflate_zlib(z, plain.size());
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, plain);

    // Wrong expected sizes: one byte short (the limit holds), one byte long, zero.
    EXPECT_FALSE(inflate_zlib(z, plain.size() - 1));
    EXPECT_FALSE(inflate_zlib(z, plain.size() + 1));
    EXPECT_FALSE(inflate_zlib(z, 0));

    // The limit is never crossed: guard bytes behind the span stay untouched.
    std::vector<uint8_t> buf(plain.size() - 10 + 16, 0xEE);
    EXPECT_FALSE(inflate_zlib_into(z, std::span(buf.data(), plain.size() - 10)));
    for (size_t i = plain.size() - 10; i < buf.size(); ++i)
        ASSERT_EQ(buf[i], 0xEE);

    // Empty data inflates to nothing.
    const std::vector<uint8_t> empty = deflate({});
    auto e = inflate_zlib(empty, 0);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->empty());
}

TEST(Inflate, RejectsCorruptTruncatedAndForeignData) {
    std::vector<uint8_t> plain(5000, 'x');
    for (size_t i = 0; i < plain.size(); i += 3)
        plain[i] = uint8_t(i);
    const std::vector<uint8_t> z = deflate(plain);

    // Takes off the four-byte checksum and the last byte of the compressed body.
    std::vector<uint8_t> truncated(z.begin(), z.end() - 5);
    EXPECT_FALSE(inflate_zlib(truncated, plain.size()));

    std::vector<uint8_t> bad_adler = z;
    // The stream ends with the Adler-32 of the plain data, so the body still decodes and the
    // checksum alone is wrong.
    bad_adler.back() ^= 1;
    EXPECT_FALSE(inflate_zlib(bad_adler, plain.size()));

    std::vector<uint8_t> bad_header = z;
    // The low four bits of the first byte name the method, and zlib's deflate is 8.
    bad_header[0] = 0x00;
    EXPECT_FALSE(inflate_zlib(bad_header, plain.size()));

    std::vector<uint8_t> trailing = z;
    // The stream must use up the whole input; even one extra byte fails.
    trailing.push_back(0);
    EXPECT_FALSE(inflate_zlib(trailing, plain.size()));

    // Raw deflate without the zlib wrapper is not accepted.
    std::vector<uint8_t> raw(z.begin() + 2, z.end() - 4);
    EXPECT_FALSE(inflate_zlib(raw, plain.size()));

    // No input at all is refused, unlike a valid stream that holds nothing.
    EXPECT_FALSE(inflate_zlib({}, 0));
    // Flipped bytes through the body never crash and never pass as the original.
    for (size_t i = 2; i < z.size(); i += 7) {
        std::vector<uint8_t> c = z;
        c[i] ^= 0x5a;
        auto r = inflate_zlib(c, plain.size());
        if (r) {
            EXPECT_EQ(*r, plain);  // only if the flip fell in an unused bit
        }
    }
}
