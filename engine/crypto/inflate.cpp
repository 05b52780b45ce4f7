#include "engine/crypto/inflate.h"

#include <algorithm>
#include <climits>

#include <zlib.h>

namespace vel {

bool inflate_zlib_into(std::span<const uint8_t> in, std::span<uint8_t> out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;  // windowBits 15: the zlib header is required
    const uint8_t* src = in.data();
    size_t src_left = in.size();
    uint8_t* dst = out.data();
    size_t dst_left = out.size();
    // Once the caller's buffer is full, one spare byte of our own tells a stream that would
    // produce more: the caller's memory is never written past its end.
    uint8_t spare = 0;
    bool on_spare = false;
    bool ok = false;
    for (;;) {
        if (zs.avail_in == 0 && src_left > 0) {
            zs.next_in = const_cast<Bytef*>(src);
            zs.avail_in = uInt(std::min<size_t>(src_left, UINT_MAX));
            src += zs.avail_in;
            src_left -= zs.avail_in;
        }
        if (zs.avail_out == 0) {
            if (on_spare) break;  // the spare byte was written: longer than expected
            if (dst_left > 0) {
                zs.next_out = dst;
                zs.avail_out = uInt(std::min<size_t>(dst_left, UINT_MAX));
                dst += zs.avail_out;
                dst_left -= zs.avail_out;
            } else {
                on_spare = true;
                zs.next_out = &spare;
                zs.avail_out = 1;
            }
        }
        int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            const bool filled = dst_left == 0 && (on_spare ? zs.avail_out == 1 : zs.avail_out == 0);
            ok = filled && zs.avail_in == 0 && src_left == 0;
            break;
        }
        if (rc == Z_OK) continue;
        // No progress: out of input means a truncated stream; a full output buffer is refilled
        // (or reported too long) at the top of the loop.
        if (rc == Z_BUF_ERROR && zs.avail_out == 0) continue;
        break;  // truncated, corrupt, or asking for a preset dictionary
    }
    inflateEnd(&zs);
    return ok;
}

std::optional<std::vector<uint8_t>> inflate_zlib(std::span<const uint8_t> in,
                                                 size_t expected_size) {
    std::vector<uint8_t> out(expected_size);
    if (!inflate_zlib_into(in, out)) return std::nullopt;
    return out;
}

}  // namespace vel
