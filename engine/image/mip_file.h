#pragma once
// A decoded picture with its whole mipmap chain, stored as one file that reads back with no
// decoding: what a texture cache keeps beside the compressed originals. The file is tied to
// its source by a stamp (the source's size and modification time); a stamp that differs, a
// short file, a foreign one or one whose bytes do not match their checksum reads as nothing,
// so a stale or damaged file is never taken for the picture. Pure functions, any thread.
//
// Layout, little-endian: "VMIP", u32 version 1, u64 source size, i64 source time (ns), u32
// width, u32 height, u32 channels, u32 levels (the base included), u64 pixel bytes, u64
// checksum of the pixel bytes; then the pixels of the base and of each level after it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image/image.h"

namespace vel {

struct MipChain {
    Image base;
    std::vector<Image> levels;  // each half the previous one, down to 1 x 1
};

struct SourceStamp {
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    bool operator==(const SourceStamp&) const = default;
};

inline constexpr size_t MIP_FILE_HEADER = 56;

// The file's bytes; empty when the chain is inconsistent (a level of the wrong size or
// channel count, or a base that is not a valid image).
std::string encode_mip_file(const MipChain& chain, const SourceStamp& stamp);
// The chain when the bytes are a whole, intact file made for exactly this stamp.
std::optional<MipChain> decode_mip_file(std::string_view bytes, const SourceStamp& stamp);

}  // namespace vel
