/*
 * Writes and reads packs: "VMP1", a four-byte entry count, then entries back to back, each a
 * two-byte path length, the path, a method byte, the unpacked and stored sizes and the data.
 * Numbers are little-endian. A writer goes through open, add and finish, since the count is filled
 * in only at the end. A reader opens a file or memory, then walks forward with next for whole
 * entries, or with next_header followed by unpack_entry or read_data for data in pieces. Its first
 * format error sticks and ends the walk.
 */
#include "game/launcher/pack_format.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

namespace vel::pack {
namespace {

// The one text error_ takes; next() returns nothing while error_ is set.
constexpr const char* INVALID = "pacote invalido";

// Shifting fixes the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01.
void put_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t get_u32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Applied both when writing and when reading. The length must fit the two-byte field, and ".." is
// refused anywhere, so "a..b" fails too.
bool valid_pack_path(std::string_view path) {
    if (path.empty() || path.size() > 0xFFFF || path.front() == '/' || path.back() == '/')
        return false;
    if (path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos)
        return false;
    for (char c : path)
        if (c == '\\' || c == '\0') return false;
    return true;
}

// Deflate cannot expand beyond about 1032 to 1, so 1,000 stored bytes can yield at most 1,032,000.
// A larger claim is rejected before any inflating.
uint64_t max_unpacked_size(uint64_t stored_size) {
    return stored_size * 1032;
}

namespace {

constexpr size_t CHUNK = 64 * 1024;

// Inflates the pieces pull hands out (an empty piece: no more input) into sink, requiring
// exactly size bytes and a complete stream. Output is handed on one CHUNK at a time.
Unpack inflate_exact(const std::function<std::string_view()>& pull, uint64_t size,
                     const std::function<bool(const char*, size_t)>& sink) {
    // Zeroed fields make zlib use its own allocator and start with no input.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return Unpack::corrupt;
    std::string out(CHUNK, '\0');
    uint64_t produced = 0;
    Unpack result = Unpack::corrupt;
    for (bool done = false; !done;) {
        if (zs.avail_in == 0) {
            std::string_view piece = pull();
            if (piece.empty()) break;  // the input ended before the stream did
            // zlib reads the piece in place, so its bytes must stay put until the next pull; the
            // cast only satisfies the field's non-const type.
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
            zs.avail_in = uInt(piece.size());
        }
        // One piece can fill the output many times. A full buffer may hide more output, so inflate
        // runs again; spare room means the input is used up.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(out.data());
            zs.avail_out = uInt(out.size());
            const int rc = inflate(&zs, Z_NO_FLUSH);
            const size_t n = out.size() - zs.avail_out;
            // Z_BUF_ERROR only says no progress was possible, as when the last call filled the
            // buffer exactly and no input remains, so it is not treated as damage.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                done = true;
                break;
            }
            // produced never exceeds size, so the subtraction cannot wrap. Checking before the
            // sink call keeps excess bytes from being handed on.
            if (n > size - produced) {  // more than the entry states
                done = true;
                break;
            }
            produced += n;
            if (n > 0 && !sink(out.data(), n)) {
                result = Unpack::sink_failed;
                done = true;
                break;
            }
            if (rc == Z_STREAM_END) {
                if (produced == size) result = Unpack::ok;
                done = true;
                break;
            }
            if (rc == Z_BUF_ERROR) break;  // needs more input
        } while (zs.avail_out == 0);
    }
    inflateEnd(&zs);
    return result;
}

}  // namespace

// Needs an entry read with its data, as next(true) gives.
std::optional<std::string> entry_contents(const PackEntry& e) {
    if (e.method != METHOD_ZLIB) return e.data;  // stored bytes are written unchanged
    if (e.unpacked_size > max_unpacked_size(e.data.size())) return std::nullopt;
    // The whole entry is one piece; the second pull returns empty, which ends a truncated stream
    // instead of feeding it the same bytes again.
    bool given = false;
    auto pull = [&]() -> std::string_view {
        if (given) return {};
        given = true;
        return e.data;
    };
    std::string out;
    auto sink = [&](const char* d, size_t n) {
        out.append(d, n);
        return true;
    };
    if (inflate_exact(pull, e.unpacked_size, sink) != Unpack::ok) return std::nullopt;
    return out;
}

// Call right after next_header, while the reader stands at this entry's data. Data left unread
// after an early return is skipped by the following next().
Unpack unpack_entry(PackReader& reader, const PackEntry& e,
                    const std::function<bool(const char*, size_t)>& sink) {
    std::string buf(CHUNK, '\0');
    bool short_read = false;
    auto pull = [&]() -> std::string_view {
        size_t n = reader.read_data(buf.data(), buf.size());
        // read_data returns 0 both at the end of the data and on a failed read; bytes still owed
        // tell the two apart.
        if (n == 0 && reader.data_left() > 0) short_read = true;
        return std::string_view(buf.data(), n);
    };
    if (e.method != METHOD_ZLIB) {
        for (std::string_view piece = pull(); !piece.empty(); piece = pull())
            if (!sink(piece.data(), piece.size())) return Unpack::sink_failed;
        return short_read ? Unpack::corrupt : Unpack::ok;
    }
    if (e.unpacked_size > max_unpacked_size(reader.data_left())) return Unpack::corrupt;
    Unpack r = inflate_exact(pull, e.unpacked_size, sink);
    return short_read && r == Unpack::ok ? Unpack::corrupt : r;
}

std::string zlib_compress(std::string_view bytes) {
    // cap goes in as the worst-case size and comes back as the real one, to which the string is
    // then cut. An empty result can only mean failure, since even empty input compresses to a few
    // bytes.
    uLongf cap = compressBound(uLong(bytes.size()));
    std::string out(cap, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &cap,
                  reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 6) != Z_OK)
        return {};
    out.resize(cap);
    return out;
}

PackWriter::~PackWriter() {
    if (f_) std::fclose(f_);
}

bool PackWriter::open(const std::string& path) {
    if (f_) std::fclose(f_);
    f_ = std::fopen(path.c_str(), "wb");
    count_ = 0;
    ok_ = f_ != nullptr;
    // The count stays zero until finish() overwrites it.
    unsigned char head[8] = {'V', 'M', 'P', '1', 0, 0, 0, 0};
    if (ok_) ok_ = std::fwrite(head, 1, 8, f_) == 8;
    return ok_;
}

bool PackWriter::add(std::string_view path, std::string_view bytes, bool compress) {
    // A refused entry writes nothing and leaves ok_ alone, so later entries can still be added; a
    // failed write clears ok_ and blocks them.
    if (!f_ || !ok_ || !valid_pack_path(path) || bytes.size() >= 0xFFFFFFFFull) return false;
    std::string packed;
    uint8_t method = METHOD_STORED;
    if (compress && !bytes.empty()) {
        packed = zlib_compress(bytes);
        // Compression is kept only when it saves space; otherwise, or if it fails, the bytes are
        // stored as they are.
        if (!packed.empty() && packed.size() < bytes.size()) method = METHOD_ZLIB;
    }
    std::string_view data = method == METHOD_ZLIB ? std::string_view(packed) : bytes;
    unsigned char head[2];
    head[0] = uint8_t(path.size());
    head[1] = uint8_t(path.size() >> 8);
    unsigned char mid[9];
    mid[0] = method;
    put_u32(mid + 1, uint32_t(bytes.size()));
    put_u32(mid + 5, uint32_t(data.size()));
    ok_ = std::fwrite(head, 1, 2, f_) == 2 &&
          std::fwrite(path.data(), 1, path.size(), f_) == path.size() &&
          std::fwrite(mid, 1, 9, f_) == 9 &&
          std::fwrite(data.data(), 1, data.size(), f_) == data.size();
    if (ok_) ++count_;
    return ok_;
}

bool PackWriter::finish() {
    if (!f_) return false;
    unsigned char c[4];
    put_u32(c, count_);
    // Offset 4 is the count, just after the four magic bytes.
    bool ok = ok_ && std::fseek(f_, 4, SEEK_SET) == 0 && std::fwrite(c, 1, 4, f_) == 4;
    // fclose comes first in the expression so the file is closed even after an earlier failure.
    // Its result counts because buffered bytes may only reach the disk here.
    ok = (std::fclose(f_) == 0) && ok;
    f_ = nullptr;
    return ok;
}

PackReader::~PackReader() {
    if (f_) std::fclose(f_);
}

bool PackReader::open(const std::string& path) {
    if (f_) std::fclose(f_);
    in_memory_ = false;
    error_.clear();
    f_ = std::fopen(path.c_str(), "rb");
    if (!f_ || std::fseek(f_, 0, SEEK_END) != 0) {
        error_ = INVALID;
        return false;
    }
    long end = std::ftell(f_);
    std::fseek(f_, 0, SEEK_SET);
    size_ = end < 0 ? 0 : uint64_t(end);
    return read_head();
}

bool PackReader::open_memory(std::string_view bytes) {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    in_memory_ = true;
    mem_ = bytes;
    size_ = bytes.size();
    error_.clear();
    return read_head();
}

bool PackReader::read_head() {
    // Resets to the first entry, so a pack can be walked again from the start.
    pos_ = 0;
    data_left_ = 0;
    error_.clear();
    if (f_ && std::fseek(f_, 0, SEEK_SET) != 0) return false;
    unsigned char head[8];
    if (!read(head, 8) || std::memcmp(head, "VMP1", 4) != 0) {
        error_ = INVALID;
        return false;
    }
    count_ = get_u32(head + 4);
    index_ = 0;
    return true;
}

// pos_ is the position for memory and mirrors the file's own, so both must move together.
bool PackReader::skip(uint64_t n) {
    if (n > left()) return false;
    if (f_ && std::fseek(f_, long(n), SEEK_CUR) != 0) return false;
    pos_ += n;
    return true;
}

uint64_t PackReader::left() const {
    return size_ > pos_ ? size_ - pos_ : 0;
}

bool PackReader::read(void* out, size_t n) {
    // This bound is what keeps the memcpy below inside the buffer.
    if (n > left()) return false;
    if (in_memory_) {
        std::memcpy(out, mem_.data() + pos_, n);
    } else if (!f_ || std::fread(out, 1, n, f_) != n) {
        return false;
    }
    pos_ += n;
    return true;
}

size_t PackReader::read_data(void* out, size_t n) {
    // Capped at the current entry, so a caller cannot run into the next header.
    n = size_t(std::min<uint64_t>(n, data_left_));
    if (n == 0 || !read(out, n)) return 0;
    data_left_ -= n;
    return n;
}

std::optional<PackEntry> PackReader::next_header() {
    std::optional<PackEntry> e = next(false);
    if (e) {
        // Step back over the data next(false) skipped: it is read piece by piece instead.
        data_left_ = e->stored_size;
        if (f_ && std::fseek(f_, -long(data_left_), SEEK_CUR) != 0) {
            error_ = INVALID;
            return std::nullopt;
        }
        // With 100 stored bytes, next(false) ended 100 past the data's start; file position and
        // pos_ both go back by 100, and data_left_ is 100.
        pos_ -= data_left_;
    }
    return e;
}

// An empty result means either the end of the pack, with error_ empty, or a broken one, with
// error_ set.
std::optional<PackEntry> PackReader::next(bool with_data) {
    if (!error_.empty() || index_ >= count_ || (!f_ && !in_memory_)) return std::nullopt;
    auto fail = [&]() -> std::optional<PackEntry> {
        error_ = INVALID;
        return std::nullopt;
    };
    if (data_left_ > 0) {  // what the caller left of the previous entry's data
        const uint64_t n = data_left_;
        data_left_ = 0;
        if (!skip(n)) return fail();
    }
    unsigned char len[2];
    if (!read(len, 2)) return fail();
    PackEntry e;
    // Low byte first: 2C 01 gives a path of 300 bytes.
    e.path.resize(size_t(len[0] | (len[1] << 8)));
    unsigned char mid[9];
    if (!read(e.path.data(), e.path.size()) || !read(mid, 9)) return fail();
    if (!valid_pack_path(e.path)) return fail();
    e.method = mid[0];
    e.unpacked_size = get_u32(mid + 1);
    uint32_t m = get_u32(mid + 5);
    // Checked before the resize below, so a false size cannot allocate more than the pack still
    // holds.
    if (m > left()) return fail();
    e.stored_size = m;
    if (!with_data) {
        if (!skip(m)) return fail();
        ++index_;
        return e;
    }
    e.data.resize(m);
    if (!read(e.data.data(), m)) return fail();
    ++index_;
    return e;
}

}  // namespace vel::pack
