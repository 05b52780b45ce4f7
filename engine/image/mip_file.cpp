/*
 * Packs a base image and its mipmap levels into one checksummed byte string and unpacks it again.
 * Both directions derive the level sizes from the base with level_sizes(), so the file stores only
 * a level count and the pixels follow with no sizes between them. Decoding goes from cheap tests
 * to dear ones: header fields, stamp, dimensions, total length, then the checksum over all pixels.
 * Only after these is an image allocated.
 */
#include "engine/image/mip_file.h"

#include <algorithm>
#include <cstring>

#include "engine/image/image_decode.h"
#include "engine/image/image_ops.h"

namespace vel {
namespace {

constexpr char MAGIC[4] = {'V', 'M', 'I', 'P'};
constexpr uint32_t VERSION = 1;

// 64-bit FNV-1a over 8-byte words (the tail byte by byte): fast, and any flipped or shifted
// byte changes it.
uint64_t checksum(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        // Multiplying carries a change only towards higher bits; the shift below brings high bits
        // back down. Both steps are reversible, so a change confined to one word can't cancel out
        // within it.
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < bytes.size(); ++i)
        h = (h ^ uint8_t(bytes[i])) * 0x100000001b3ull;
    return h;
}

// Writes the low bytes of v, least significant first, whatever the machine's order: 258 in 4 bytes
// becomes 2, 1, 0, 0.
void put(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(char(uint8_t(v >> (8 * i))));
}

// The reverse of put(). It checks no bounds, so the caller must know that at + bytes lies within
// the input.
uint64_t get(std::string_view in, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(uint8_t(in[at + size_t(i)])) << (8 * i);
    return v;
}

// The sizes of the chain below w x h: halving, rounding down, at least 1, to 1 x 1.
std::vector<std::pair<int, int>> level_sizes(int w, int h) {
    std::vector<std::pair<int, int>> out;
    // Runs until both sides are 1, the shorter one waiting at 1: 5 x 3 gives 2 x 1, then 1 x 1.
    // This must match the rounding of mipmap_chain(), or its chains would be refused.
    while (w > 1 || h > 1) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        out.emplace_back(w, h);
    }
    return out;
}

}  // namespace

std::string encode_mip_file(const MipChain& chain, const SourceStamp& stamp) {
    const Image& b = chain.base;
    if (!image_valid(b)) return {};
    const auto sizes = level_sizes(b.width, b.height);
    // A chain cut short or with extra levels is refused, which also keeps the index into
    // chain.levels below within range.
    if (sizes.size() != chain.levels.size()) return {};
    uint64_t pixel_bytes = b.pixels.size();
    for (size_t i = 0; i < sizes.size(); ++i) {
        const Image& l = chain.levels[i];
        if (l.width != sizes[i].first || l.height != sizes[i].second || l.channels != b.channels ||
            !image_valid(l))
            return {};
        pixel_bytes += l.pixels.size();
    }
    std::string pixels;
    pixels.reserve(size_t(pixel_bytes));
    pixels.append(reinterpret_cast<const char*>(b.pixels.data()), b.pixels.size());
    for (const Image& l : chain.levels)
        pixels.append(reinterpret_cast<const char*>(l.pixels.data()), l.pixels.size());

    std::string out;
    out.reserve(MIP_FILE_HEADER + pixels.size());
    out.append(MAGIC, 4);
    put(out, VERSION, 4);
    put(out, stamp.size, 8);
    // The signed time is stored as its 64-bit pattern and cast back on reading, so times before
    // the epoch survive.
    put(out, uint64_t(stamp.mtime_ns), 8);
    put(out, uint32_t(b.width), 4);
    put(out, uint32_t(b.height), 4);
    put(out, uint32_t(b.channels), 4);
    // Counts the base too. A 4 x 2 RGB chain has 3 levels and 24 + 6 + 3 = 33 pixel bytes, making
    // a file of 56 + 33 = 89 bytes.
    put(out, uint32_t(1 + chain.levels.size()), 4);
    put(out, pixel_bytes, 8);
    put(out, checksum(pixels), 8);
    out += pixels;
    return out;
}

std::optional<MipChain> decode_mip_file(std::string_view in, const SourceStamp& stamp) {
    // Once the length covers the header, the fixed offsets read below all lie inside the input.
    if (in.size() < MIP_FILE_HEADER || std::memcmp(in.data(), MAGIC, 4) != 0) return std::nullopt;
    if (get(in, 4, 4) != VERSION) return std::nullopt;
    if (get(in, 8, 8) != stamp.size || int64_t(get(in, 16, 8)) != stamp.mtime_ns)
        return std::nullopt;
    const uint64_t w = get(in, 24, 4), h = get(in, 28, 4), ch = get(in, 32, 4);
    const uint64_t levels = get(in, 36, 4), pixel_bytes = get(in, 40, 8);
    // Limiting the sides and channels before they are multiplied keeps the sums far from overflow
    // and lets w and h be cast to int.
    if (w == 0 || h == 0 || w > uint64_t(MAX_IMAGE_SIDE) || h > uint64_t(MAX_IMAGE_SIDE) ||
        ch < 1 || ch > 4)
        return std::nullopt;
    const auto sizes = level_sizes(int(w), int(h));
    if (levels != sizes.size() + 1) return std::nullopt;
    uint64_t expected = w * h * ch;
    for (const auto& [lw, lh] : sizes)
        expected += uint64_t(lw) * uint64_t(lh) * ch;
    // The length must match exactly, so trailing bytes fail as well. This equality is what lets
    // take() copy without bounds checks.
    if (pixel_bytes != expected || in.size() - MIP_FILE_HEADER != expected) return std::nullopt;
    const std::string_view pixels = in.substr(MIP_FILE_HEADER);
    if (checksum(pixels) != get(in, 48, 8)) return std::nullopt;

    MipChain chain;
    size_t at = 0;
    // Copies the next image and advances the shared offset at, so calls must follow file order:
    // the base, then the levels from largest to smallest.
    auto take = [&](int iw, int ih) {
        Image img{iw, ih, int(ch), {}};
        const size_t n = size_t(iw) * size_t(ih) * size_t(ch);
        img.pixels.assign(reinterpret_cast<const uint8_t*>(pixels.data()) + at,
                          reinterpret_cast<const uint8_t*>(pixels.data()) + at + n);
        at += n;
        return img;
    };
    chain.base = take(int(w), int(h));
    chain.levels.reserve(sizes.size());
    for (const auto& [lw, lh] : sizes)
        chain.levels.push_back(take(lw, lh));
    return chain;
}

}  // namespace vel
