/*
 * Checks the byte format that stores a picture together with its smaller levels and a stamp
 * describing the source it was made from. Decoding takes the bytes and the stamp the caller
 * expects now, and gives a chain only if both agree. Encoding refuses a chain whose levels do not
 * follow from its base by returning an empty string.
 */
#include "engine/image/mip_file.h"

#include <gtest/gtest.h>

#include "engine/image/image_ops.h"

using namespace vel;

namespace {

// Bytes step by 7 and wrap at 256, so the 64 bytes of an 8x2 base all differ and a shifted read
// would show.
MipChain gradient_chain(int w, int h) {
    Image base{w, h, 4, {}};
    for (int i = 0; i < w * h * 4; ++i)
        base.pixels.push_back(uint8_t(i * 7));
    MipChain c;
    // The levels are computed from base, so this must come before base is moved away.
    c.levels = mipmap_chain(base);
    c.base = std::move(base);
    return c;
}

TEST(MipFile, RoundTripKeepsEveryLevel) {
    const MipChain c = gradient_chain(8, 2);
    const SourceStamp stamp{1234, 5678};
    const std::string bytes = encode_mip_file(c, stamp);
    // 56 header bytes, then 8x2, 4x1, 2x1 and 1x1 RGBA pixels.
    ASSERT_EQ(bytes.size(), 56u + 4u * (16 + 4 + 2 + 1));
    auto back = decode_mip_file(bytes, stamp);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->base.width, 8);
    EXPECT_EQ(back->base.height, 2);
    EXPECT_EQ(back->base.pixels, c.base.pixels);
    ASSERT_EQ(back->levels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back->levels[i].width, c.levels[i].width);
        EXPECT_EQ(back->levels[i].pixels, c.levels[i].pixels);
    }
}

// A file that is stale, cut short, damaged or foreign reads as nothing, never as a picture.
TEST(MipFile, StaleShortOrDamagedFilesReadAsNothing) {
    const SourceStamp stamp{1234, 5678};
    const std::string good = encode_mip_file(gradient_chain(4, 4), stamp);
    ASSERT_TRUE(decode_mip_file(good, stamp));
    // Each case pairs bytes with the stamp to expect, so one table covers both stale and damaged
    // files.
    struct Case {
        const char* what;
        std::string bytes;
        SourceStamp stamp;
    };
    // Works on a copy, so good stays intact for the other cases. The XOR flips one bit, so the
    // byte is sure to change.
    auto flipped = [&](size_t at) {
        std::string b = good;
        b[at] = char(b[at] ^ 0x40);
        return b;
    };
    // A 4x4 chain takes 56 + 4 * (16 + 4 + 1) = 140 bytes, so size - 30 is byte 110, inside the
    // base pixels. That flip leaves every size valid, so only a check of the content itself can
    // catch it.
    const Case cases[] = {
        {"source size changed", good, {1235, 5678}},
        {"source time changed", good, {1234, 5679}},
        {"cut in the pixels", good.substr(0, good.size() - 1), stamp},
        {"cut in the header", good.substr(0, 20), stamp},
        {"one more byte", good + "x", stamp},
        {"empty", "", stamp},
        {"a pixel byte flipped", flipped(good.size() - 30), stamp},
        {"the width changed", flipped(24), stamp},
        {"the level count changed", flipped(36), stamp},
        {"the magic", flipped(0), stamp},
        {"not one at all", std::string(200, 'x'), stamp},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(decode_mip_file(c.bytes, c.stamp)) << c.what;
}

TEST(MipFile, InconsistentChainsAreNotWritten) {
    MipChain missing_level = gradient_chain(4, 4);
    // Drops the 1x1 level, so the chain stops at 2x2.
    missing_level.levels.pop_back();
    MipChain wrong_size = gradient_chain(4, 4);
    // The level is consistent in itself, 3 * 2 * 4 = 24 bytes, but half of 4x4 is 2x2.
    wrong_size.levels[0] = Image{3, 2, 4, std::vector<uint8_t>(24, 1)};
    MipChain no_base;
    EXPECT_TRUE(encode_mip_file(missing_level, {}).empty());
    EXPECT_TRUE(encode_mip_file(wrong_size, {}).empty());
    EXPECT_TRUE(encode_mip_file(no_base, {}).empty());
    // A single pixel has no levels below it.
    MipChain one{Image{1, 1, 4, {1, 2, 3, 4}}, {}};
    EXPECT_EQ(encode_mip_file(one, {}).size(), 60u);
}

}  // namespace
